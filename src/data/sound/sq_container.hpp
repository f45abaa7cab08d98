#pragma once

// The one SQ sequence layout the system plays: a version chunk, a sequence header naming a single MIDI chunk, and
// one MIDI block at 480 ticks per quarter note whose events begin at byte 74.

#include "data/core/asset_error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace ostwend::data::sound {

inline constexpr std::string_view SEQUENCE_CONTAINER_ERROR = "unsupported or truncated Lathrim sequence container";
/// Where the event data of a validated sequence begins.
inline constexpr std::size_t SEQUENCE_EVENT_OFFSET = 74;
/// The first eight bytes of an SQ file and of an HD header (creator and Vers tag as stored).
inline constexpr std::string_view VERS_CHUNK_TAG = "IECSsreV";
/// Bytes 16..24 of an SQ file (creator and Sequ tag as stored).
inline constexpr std::string_view SEQU_CHUNK_TAG = "IECSuqeS";

/// The same buffer when it is exactly the supported layout; otherwise a Format error with
/// `SEQUENCE_CONTAINER_ERROR`, and the buffer is released.
std::expected<std::vector<std::uint8_t>, AssetError> validate_sequence_container(std::vector<std::uint8_t> file);

}  // namespace ostwend::data::sound
