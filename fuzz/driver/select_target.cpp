// Runs the fuzz target its program's name gives: fuzz_<target> and replay_<target> are links to the program that
// holds the targets of the target's library. libFuzzer and the replayer call LLVMFuzzerInitialize before any input.

#include "driver/targets.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

int (*chosen)(const std::uint8_t*, std::size_t) = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string_view name = *argc > 0 ? (*argv)[0] : "";
    name.remove_prefix(name.find_last_of('/') + 1);
    for (const std::string_view prefix : {"fuzz_", "replay_"})
        if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    for (std::size_t i = 0; i < ostwend::fuzz::target_count; ++i)
        if (name == ostwend::fuzz::targets[i].name) chosen = ostwend::fuzz::targets[i].entry;
    if (chosen == nullptr) {
        std::fprintf(stderr, "%s holds no fuzz target named \"%.*s\"; run it through the link of one of:\n",
                     *argc > 0 ? (*argv)[0] : "this program", static_cast<int>(name.size()), name.data());
        for (std::size_t i = 0; i < ostwend::fuzz::target_count; ++i)
            std::fprintf(stderr, "  %s\n", ostwend::fuzz::targets[i].name);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return chosen(data, size); }
