#pragma once

// The shadow casters a step records: each shadow-casting model's volume joins a caster group of the builder's
// current shadow set.

#include <functional>
#include <memory>
#include <optional>

#include "desktop/shadow.hpp"
#include "draw/draw_callback.hpp"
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

/// Where cache_shadow_group put a volume: the parameters it was built with and its polygons in the caster.
struct ShadowPlacement {
    ShadowParams params;
    draw::ShadowCaster* caster = nullptr;
    std::uint64_t begin = 0;
};

/// The first half of cache_shadow_group with an updater: the volume appended to its caster; none when the
/// builder records no shadows.
std::optional<ShadowPlacement> place_shadow_volume(Layers& layers, const ShadowMesh& mesh, float scale,
                                                   const draw::Matrix4& model);

/// The second half: the rebuild job of the placed volume.
void add_shadow_rebuild(Layers& layers, const ShadowPlacement& placed, draw::DrawCallback job);

/// The builder's pool for callback closures.
draw::CallbackPool& shadow_callback_pool(Layers& layers);

/// cache_shadow_group with an updater, the mesh shared rather than copied and the job's closure (with the
/// update, any callable of (float, ShadowParams&)) in a block of the builder's pool.
template <typename Update>
void cache_shadow_group_shared(Layers& layers, std::shared_ptr<const ShadowMesh> mesh, float scale,
                               const draw::Matrix4& model, Update update) {
    const std::optional<ShadowPlacement> placed = place_shadow_volume(layers, *mesh, scale, model);
    if (!placed) return;
    add_shadow_rebuild(layers, *placed,
                       draw::DrawCallback::for_rebuild(
                           shadow_callback_pool(layers),
                           [mesh = std::move(mesh), update = std::move(update), params = placed->params](
                               float t, std::vector<draw::ShadowPolygon>& out) {
                               ShadowParams blended = params;
                               update(t, blended);
                               out = build_shadow_volume(*mesh, blended);
                           }));
}

/// Takes the casters of a request that has been drawn, emptied, for later steps' casters to fill again, so
/// that their polygon storage lasts across steps.
void keep_shadow_casters(Layers& layers, draw::ShadowRequest& request);

}  // namespace ostwend::desktop
