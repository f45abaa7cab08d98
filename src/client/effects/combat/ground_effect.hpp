#pragma once

// The ground effect of a combat command at one of four ring points: its sound and a tiered ground spray.

#include <cstdint>
#include <vector>

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "data/effect/random_streams.hpp"

namespace ostwend::client {

/// Index 0..3 picks the ring point (3 is the centre). An index above 3 is logged and changes nothing.
void update_ground_effect(FieldEffectState& state, std::uint32_t element, std::uint8_t mode, std::uint8_t index,
                          const NativeVec4& position, data::LcgStream& random, std::vector<FieldSoundCue>& cues);

}  // namespace ostwend::client
