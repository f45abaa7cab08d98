#pragma once

// A scene's light rig: the lighting animation record with its light channels and ambient colour.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>

namespace ostwend::data {

/// The lights and the last ambient colour of the 0x0700 record at the member offset; Format errors prefixed
/// "Lathrim scene lighting: " or, from the shared readers, "Lathrim animation source: ".
std::expected<LightingAnimation, AssetError> decode_lighting_animation(const WbxIndex& index, std::uint64_t offset);

/// Red (bits 0–7), green (8–15) and blue (16–23) scaled to 0..1.
NativeVec3 rgb_word_to_colour(std::uint32_t word);

}  // namespace ostwend::data
