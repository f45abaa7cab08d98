#include "client/version.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    std::puts(ostwend::client::version_banner().c_str());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-V" || arg == "--version") return 0;
    }
    std::fputs("ostwend: this build runs only --version so far\n", stderr);
    return 2;
}
