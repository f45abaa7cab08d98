#pragma once

// Model records (kind 0x0800): the framing walk and the decoder into meshes.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>

namespace ostwend::data {

/// Model flag bits (after the version rule).
inline constexpr std::uint16_t MODEL_FLAG_COLOURS_DROPPED = 0x0001;
inline constexpr std::uint16_t MODEL_FLAG_DEFORMABLE = 0x0002;
inline constexpr std::uint16_t MODEL_FLAG_WEIGHTED = 0x0004;
inline constexpr std::uint16_t MODEL_FLAG_SHADOW = 0x0008;
inline constexpr std::uint16_t MODEL_FLAG_NO_NORMALS = 0x0040;
inline constexpr std::uint16_t MODEL_FLAG_NO_COLOURS = 0x0200;
inline constexpr std::uint16_t MODEL_FLAG_NO_UVS = 0x0400;

/// The member offset just past the model payload that starts at `payload`, or none when it cannot be framed.
std::optional<std::uint64_t> measure_model_record(Bytes member, std::uint64_t payload, std::uint16_t version);

/// The model of the 0x0800 record at `record_start`; Format errors prefixed "Lathrim model geometry: ".
std::expected<WbxModel, AssetError> decode_model_record(const WbxIndex& index, std::uint64_t record_start);

}  // namespace ostwend::data
