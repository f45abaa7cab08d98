#pragma once

// The impacts that effect commands queue for the frame to start later, as tables of requests.

#include <array>
#include <cstdint>

#include "client/effects/combat/field_effect_state.hpp"

namespace ostwend::client {

/// The 36-byte block of an impact command: a selector, two bytes, then two positions.
struct ImpactCommandBlock {
    std::uint16_t selector = 0;
    std::array<std::uint8_t, 2> bytes{};
    NativeVec4 a{};
    NativeVec4 b{};
    friend constexpr bool operator==(const ImpactCommandBlock&, const ImpactCommandBlock&) = default;
};

/// Three requests per selector 0 or 1 (none for another); the third carries a direction record as its B.
void queue_impact_triple(FieldEffectState& state, std::uint32_t selector, const NativeVec4& a, const NativeVec4& b);

/// The requests of a block by its selector and the element; counts are floor(parameter × 5 / 2).
void queue_command_impacts(FieldEffectState& state, std::uint32_t element, std::uint8_t parameter,
                           const ImpactCommandBlock& block);

}  // namespace ostwend::client
