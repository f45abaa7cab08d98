#pragma once

// The frame's particles as draw commands: the animated model particle posed object by object, the static model
// particles as clumps with their nodes, lights and palette swaps, every other resource as an EFF sprite, blended
// between steps or plain. Particles on actors whose class the viewer hides are left out.

#include "client/effects/particles/particle_fx.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct LightRig;
}

namespace ostwend::client {

inline constexpr std::int16_t PARTICLE_MODEL_LAYER = 20;

/// The generations of the instances on a classed actor (tag 2, non-zero key kind) that the viewer's word
/// hides: class below 19 reads its high byte, 20..34 its low byte; 0 shows, 1 hides the viewer's own actor
/// only, anything else hides. Without a viewer only a byte of 2 hides. Ascending.
std::vector<std::uint64_t> hidden_particle_generations(std::span<const data::ParticleInstance> instances,
                                                       const std::optional<ParticleViewer>& viewer);

/// Pushes every draw entry of the particle world's last step; `view` is the camera's GS screen matrix, which the
/// sprites take as it is and the models through the frame's pixel view. With `interpolate_sprites` (the frame's
/// sprite interpolation) and a camera held, a sprite whose pool record still holds its particle is drawn with a
/// callback toward the pose of its next step.
void draw_particle_entries(const ParticleFx& fx, desktop::Layers& layers, const data::CameraRotation& camera,
                           const data::NativeMat4& view, const world::LightRig& lights, bool interpolate_sprites);

}  // namespace ostwend::client
