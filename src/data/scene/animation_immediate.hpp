#pragma once

// The light second reading of a 0x0700 animation record: sparse object poses and 0x0502 word records with
// the frame each was recorded at.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <cstdint>
#include <expected>

namespace ostwend::data {

/// The immediate records of the animation record at the member offset; Format errors prefixed
/// "Lathrim immediate animation: ".
std::expected<ImmediateAnimation, AssetError> decode_immediate_animation(Bytes member, std::uint64_t offset);

}  // namespace ostwend::data
