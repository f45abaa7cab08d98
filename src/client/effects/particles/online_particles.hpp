#pragma once

// Actors' online effects: the lasting look of a status type 0..34, made of particles attached to the actor and,
// for most types, an effect slot that keeps emitting round it. Each field step keeps the running effects in line
// with the step's actor rows: actors that left the rows stop, actors new to them start.

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/particle_fx.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace ostwend::client {

inline constexpr std::uint8_t ONLINE_EFFECT_NONE = 255;
inline constexpr std::uint16_t ONLINE_SLOT_EMIT = 65514;
inline constexpr std::uint16_t ONLINE_SLOT_AFTER_TRACK = 65515;
inline constexpr std::uint16_t ONLINE_SLOT_TRACK = 65516;

/// One actor of the step with its effect type (255: none). The key is server data, compared as a whole.
struct ActorEffectRow {
    data::FrameTargetKey actor{};
    std::uint8_t type = ONLINE_EFFECT_NONE;
    std::array<std::uint8_t, 7> rest{};
};

/// Stops the effects of actors no row lists with a type, then starts those of the rows' new actors, in row
/// order. A kept actor whose type changed keeps its effect; a type of 35 to 254 starts nothing.
void sync_online_effect_particles(ParticleFx& fx, FieldEffectState& effects, std::span<const ActorEffectRow> rows);

}  // namespace ostwend::client
