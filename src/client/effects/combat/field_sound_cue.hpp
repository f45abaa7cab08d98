#pragma once

// A positional sound the effects raise during a frame; the field frame turns the list into sound requests.

#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::client {

inline constexpr std::uint8_t CUE_NO_OPTION = 0;
inline constexpr std::uint8_t CUE_WITH_OPTION = 1;
inline constexpr std::uint8_t CUE_LIST_END = 2;  // read as the end of a cue list, never written

struct FieldSoundCue {
    std::uint64_t sound = 0;
    data::NativeVec4 position{};
    std::uint8_t option_tag = CUE_NO_OPTION;
    std::uint8_t option_value = 0;
    std::uint8_t emitter_mode = 0;  // bit 0: the emitter is placed relative to the player
    friend constexpr bool operator==(const FieldSoundCue&, const FieldSoundCue&) = default;
};

}  // namespace ostwend::client
