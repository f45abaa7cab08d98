#pragma once

// A synthetic "xasc00" scene member holding the numeric texture, with every part of it open to change.

#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

struct NumericTextureSpec {
    std::uint32_t object = 2;
    std::uint32_t palette = 1;
    std::uint8_t format = data::PIXEL_FORMAT_PSMT4;
    std::uint8_t width_log2 = 8;
    std::uint8_t height_log2 = 8;
    std::uint32_t levels = 1;
};

/// By default the one texture the number pop-ups accept: 256 x 256, 4-bit, one level, palette 1 of 16 colours.
struct NumericMemberSpec {
    std::string member = "xasc00";
    std::vector<std::string> names{"MDL_xasc00", "PAL_xasc00", "TEX_xasc00"};
    std::vector<NumericTextureSpec> textures{NumericTextureSpec{}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> palettes{{1, 16}};  // object, entry count
};

data::SceneResource numeric_member(const NumericMemberSpec& spec = {});
/// The same member as the container's bytes, for an archive.
std::vector<std::uint8_t> numeric_member_bytes(const NumericMemberSpec& spec = {});

}  // namespace ostwend::support
