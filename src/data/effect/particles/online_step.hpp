#pragma once

// One frame of an online particle: the emitter's end, the motion rule of its id or the tracks of its record,
// the drawn position on the field ring, the model animation, distance and fade alpha, age, pattern and fade
// level, and what is left to draw.

#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_types.hpp"

#include <cstdint>
#include <optional>

namespace ostwend::data {

/// What a step reads besides the particle.
struct OnlineParticleStepInput {
    NativeVec3 follow{};    // the emitter's follow position; zero once the emitter is gone
    NativeVec3 listener{};  // distance fading is measured from here
    std::uint8_t emitter_state = 0;  // 2 finishing, 3 ended
    CoordinateSpace space{};
    std::optional<std::uint8_t> anchor_kind;
    const ParticleAnimation* animation = nullptr;  // given exactly for resource 86
    const ViewArc* view_arc = nullptr;  // the view worked out once for the frame; else the step's own view
};

/// from + (float(min(steps, count)) × (to − from)) ÷ float(steps).
NativeFloat online_particle_progress(const OnlineParticle& particle, NativeFloat from, NativeFloat to,
                                     std::int16_t steps);

/// The orbit rule: the drawn point turns round the centre by `step` every frame.
void online_particle_orientation(OnlineParticle& particle, std::int16_t step, NativeFloat centre_x,
                                 NativeFloat centre_y);

/// Runs the enabled tracks of a record particle.
void advance_online_particle_track(OnlineParticle& particle, const NativeVec3& follow);

/// One step, culled by the view's arc.
OnlineParticleDraw step_online_particle(OnlineParticle& particle, const OnlineParticleStepInput& input,
                                        const ViewFrame& view);

/// One step with every particle in view.
OnlineParticleDraw step_online_particle_unculled(OnlineParticle& particle, const OnlineParticleStepInput& input);

/// What the particle would draw one step on, stepped on a copy from the camera's eye (its follow point and its
/// emitter's state as given); none when that step draws nothing.
std::optional<OnlineParticleDraw> online_particle_pose(const OnlineParticle& particle, const ViewFrame& camera,
                                                       const NativeVec3& follow, std::uint8_t emitter_state,
                                                       std::optional<std::uint8_t> anchor_kind);

}  // namespace ostwend::data
