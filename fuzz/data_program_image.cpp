// Input: a little-endian u32 n, then n bytes of executable and the rest as an overlay. Both are
// loaded, the overlay placed when it fits, and reads made at the addresses the headers name.

#include "data/disc/exe.hpp"
#include "program_pair_input.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    auto input = split_program_pair(data, size);
    if (!input) return 0;
    const std::vector<std::uint8_t>& exe_bytes = input->executable;
    std::vector<std::uint8_t>& overlay_bytes = input->overlay;

    auto exe = load_program_image(exe_bytes);
    auto overlay = load_program_overlay(std::move(overlay_bytes));
    const auto probe = [](const ProgramImage& image, std::uint32_t address) {
        (void)read_program_u32(image, address);
        (void)read_program_bytes(image, address, 64);
        (void)read_program_cstring(image, address);
    };
    if (exe) {
        for (const LoadRecord& r : exe->records) {
            probe(*exe, r.start);
            probe(*exe, r.end - 1);
        }
        for (const auto& [start, end] : exe->zero_regions) probe(*exe, start);
    }
    if (overlay) {
        probe(overlay->image, overlay->load_address);
        if (exe) {
            auto placed = place_overlay(*exe, overlay->image);
            if (placed) probe(*placed, overlay->load_address);
        }
    }
    return 0;
}
