#pragma once

// One sound order of a game step, queued by the scenes and taken from the running mode after the step.

#include <array>
#include <cstdint>

namespace ostwend::client {

struct SoundRequest {
    std::int32_t kind = 0;      // 0..18; -1 ends a list early
    std::uint32_t a = 0;        // a signed integer, or for kind 17 the bits of a single-precision value
    std::int64_t b = 0;
    std::array<std::uint32_t, 4> emitter_data{};  // where the sound comes from (kinds 1 and 3)
    std::array<std::uint8_t, 8> emitter_extra{};
    std::int64_t effect = 0;    // sound-effect bank entry (kinds 0, 1, 3)
    std::array<std::uint8_t, 16> effect_params{};
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;

    friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};

}  // namespace ostwend::client
