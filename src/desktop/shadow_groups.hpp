#pragma once

// The shadow casters a step records: each shadow-casting model's volume joins a caster group of the builder's
// current shadow set.

#include <functional>
#include <memory>

#include "desktop/shadow.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

struct Layers;

/// Rewrites a model's shadow parameters for a blend factor between two game steps (0 to 1).
using ShadowUpdater = std::shared_ptr<const std::function<void(float, ShadowParams&)>>;

/// Adds the model's shadow volume to the caster of the builder's current weight in its current shadow set;
/// with an updater also a rebuild job, so that blending rebuilds the volume. Does nothing unless the builder
/// records shadows with a weight above 0 and a current set whose mode is not 0.
void cache_shadow_group(Layers& layers, const ShadowMesh& mesh, float scale, const draw::Matrix4& model,
                        ShadowUpdater updater = nullptr);

/// Takes the casters of a request that has been drawn, emptied, for later steps' casters to fill again, so
/// that their polygon storage lasts across steps.
void keep_shadow_casters(Layers& layers, draw::ShadowRequest& request);

}  // namespace ostwend::desktop
