// Input: an executable mapped by its load segments, then reads at each segment's edges and in its zero tail.

#include "gen/main_program.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::gen;
    auto program = map_main_program(std::vector<std::uint8_t>(data, data + size), "QUIL_00.ELF");
    if (!program) return 0;
    for (const LoadSegment& s : program->segments) {
        (void)read_main_program(*program, s.load_address, 16);
        (void)read_main_program(*program, s.load_address + s.file_size, 16);
        // A whole segment up to 1 MiB: the callers read records, and a header may claim 4 GiB of memory.
        (void)read_main_program(*program, s.load_address, std::min<std::uint64_t>(s.memory_size, 1u << 20));
        (void)read_main_program_labelled(*program, s.load_address + s.memory_size - 4, 8, "edge");
    }
    return 0;
}
