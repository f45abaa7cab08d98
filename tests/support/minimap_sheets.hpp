#pragma once

// Scene containers of indexed sheets for the minimap tests and benchmarks: each sheet is a PSMT8 texture with
// a 256-entry palette of its own.

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

struct MinimapSheet {
    std::string texture_name;
    std::uint8_t width_log2 = 4;
    std::uint8_t height_log2 = 4;
    std::vector<std::uint8_t> pixels;  // level 0; zero-filled to the sheet's size when shorter
    bool palette = true;
    bool grey_palette = false;  // entry e is (e, e, e, 0x80)
};

/// Object ids: sheet i's texture is 2i (named as given), its palette 2i + 1 ("PAL_<i>"). Palette entry e is
/// (e, 255 - e, e / 2, 0x80).
std::vector<std::uint8_t> minimap_sheet_member(const std::vector<MinimapSheet>& sheets);

}  // namespace ostwend::support
