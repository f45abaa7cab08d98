// Input: a little-endian u32 n, then n bytes of executable and the rest as an overlay. Both are
// loaded, the overlay placed when it fits, and reads made at the addresses the headers name.

#include "data/disc/exe.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    if (size < 4) return 0;
    const std::size_t n = std::min<std::size_t>(size - 4, data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24));
    const std::vector<std::uint8_t> exe_bytes(data + 4, data + 4 + n);
    std::vector<std::uint8_t> overlay_bytes(data + 4 + n, data + size);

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
