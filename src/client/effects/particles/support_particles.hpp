#pragma once

// The effect entries of the combat effects that work on particles: support effects round an actor, an actor's
// online track particles, the flash particle, the emitter of a replaced resource and the pending spark the
// particle cast reserves. Each step says whether its entry keeps running.

#include "client/effects/particles/particle_fx.hpp"

#include <array>
#include <cstdint>

namespace ostwend::client {

/// What an entry step works with: the particle state and the frame's actor lookup.
struct SupportContext {
    ParticleFx& fx;
    const data::FrameTargetLookup& actors;
};

inline constexpr std::int16_t SUPPORT_LISTED = 1;

struct SupportEffect {
    data::FrameTargetKey actor{};
    std::int16_t form = 0;        // SUPPORT_LISTED: the listed id's particles; otherwise counted
    std::uint16_t listed = 178;   // 178..180
    std::int32_t limit = 0;       // counted form
    data::NativeFloat value;      // handed to the particle list
    std::int32_t spawned = 0;
    std::uint16_t step = 0;
    std::uint16_t age = 0;
    bool done = false;
};

/// One step of a support effect; false once its actor left or it is done (a step that sets done still answers
/// true). Listed effects run for ages 0..121, counted ones spawn particle 211 every fourth step up to the limit
/// and end after age 31 at the latest.
bool start_support_effect(SupportContext& context, SupportEffect& effect);

struct TrackEffect {
    data::FrameTargetKey actor{};
    std::int16_t track = 0;  // −20 (65516) ends after step 10
    std::uint16_t step = 0;
    std::uint8_t kind = 0;   // the online effect type
    bool done = false;
};

/// One step of an online track: its particles of the step on the actor; false once the actor left or done.
bool step_track_effect(SupportContext& context, TrackEffect& effect);

/// A flash particle (resource 155 with the flag, else 10) in a free pool record; nothing when the pool is full.
void spawn_flash_particle(SupportContext& context, const data::NativeVec4& point, bool flag);

/// An emitter of particle 119 with the resource in its place, fixed at the point; its generation.
std::uint64_t register_replaced_emitter(SupportContext& context, const data::NativeVec4& point,
                                        std::uint16_t resource);

/// The pool record a particle cast reserved for its spark, with the point and the two bytes of the cast.
struct PendingSpark {
    std::uint64_t pending = 0;  // 1: a record is reserved
    std::uint64_t slot = 0;
    data::NativeVec3 point{};
    ParticleFx* fx = nullptr;
    std::array<std::uint8_t, 2> parameters{};
};

inline constexpr std::int32_t SPARK_CHECK_WORD = 5422896;
inline constexpr std::array<std::int16_t, 2> SPARK_CHECK_HALVES{1024, 113};

struct SparkRecord {
    data::NativeVec3 first{};
    data::NativeVec3 second{};
    data::NativeFloat word;
    std::int32_t check = SPARK_CHECK_WORD;
    std::array<std::int16_t, 2> checks = SPARK_CHECK_HALVES;
};

/// Fills the reserved record with the spark (particle 65520, resource 102). Only the cast step makes these
/// records: a record not reserved, another slot or other check words stop the program.
void fill_pending_spark(PendingSpark& pending, std::uint64_t slot, const SparkRecord& spark);

}  // namespace ostwend::client
