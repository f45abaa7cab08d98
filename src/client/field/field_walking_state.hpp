#pragma once

// What the field UI keeps of the character's walking each step: whether the stick rests, the selection waiting
// for the stick and the pointer's hover latch. Walking drops a waiting selection.

#include <cstdint>

namespace ostwend::client {

inline constexpr std::uint8_t WALKING_STICK_PUSHED = 64;

struct FieldWalkingState {
    std::uint8_t stick_idle = 0;
    std::uint32_t pending_selection = 0;  // 0 or 1
    std::uint8_t hover_latch = 0;
    std::uint8_t selection_cancelled = 0;  // raised when walking drops a waiting selection
    friend constexpr bool operator==(const FieldWalkingState&, const FieldWalkingState&) = default;
};

/// Walking (moving, or driven by the server) clears the idle flag, the waiting selection and the latch; else the
/// idle flag is 1 below a push and the waiting selection's word while pushed, the latch cleared with no selection.
void apply_walking_state(FieldWalkingState& state, bool walking, std::uint8_t raw_power);

}  // namespace ostwend::client
