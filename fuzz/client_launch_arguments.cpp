// Reads a command line made of the input's NUL-separated words over the default launch options.

#include "client/shell/data_root.hpp"
#include "client/shell/launch_options.hpp"
#include "client/settings/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back().push_back(static_cast<char>(data[i]));
        }
    }
    auto options = ostwend::client::launch_defaults(ostwend::client::Settings{}, ostwend::client::DataRoot{});
    (void)ostwend::client::read_launch_arguments(words, options);
    return 0;
}
