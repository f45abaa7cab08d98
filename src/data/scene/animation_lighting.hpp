#pragma once

// Animated lights: the light sub-records (0x0603, 0x0605, 0x0607, 0x0609) of a lighting record decoded
// into curves, sampled into light matrices, colours, intensities and extra parameters.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <cstdint>
#include <expected>

namespace ostwend::data {

/// True for the four light sub-record kinds.
bool is_light_channel_kind(std::uint16_t kind);

/// The light of one sub-record payload; Format errors of the shared readers ("Lathrim animation source: ")
/// or "Lathrim scene lighting: colour requires caller scratch; no implicit colour fallback".
std::expected<LightChannel, AssetError> decode_light_channel(std::uint16_t kind, Bytes payload,
                                                             std::uint32_t frame_count, std::uint64_t object_count);

/// The light at a 24.8 time.
LightSample sample_light_channel(const LightChannel& light, std::uint32_t time);

/// A packed light colour (RGB up to 0x00FFFFFF, HSV above) scaled, as red, green, blue.
NativeVec3 light_colour(std::uint32_t word, NativeFloat scale);

}  // namespace ostwend::data
