/*
 * Draws the transfer sparkles of the local character and the remote players, then ages the effect
 * by one frame. The position map starts with the local character, the remote players in draw
 * distance are collected into it, and the draw call looks owners up there.
 */
#include "client/field/field_transfer_effect.hpp"

#include "client/effects/transfer/position_maps.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_statues_pond.hpp"
#include "client/field/remote_players.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"

namespace ostwend::client {

void draw_field_transfer_effect(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                                std::span<const world::LightEntry> lights) {
    TransferEffect& effect = scene.transfer_effect;
    // Only the drawing depends on there being sparkles. The ageing below runs on every call, since
    // markers and timers must move on without them.
    if (!effect.sparkles.empty()) {
        const data::NativeVec4& p = scene.motion.position;
        const std::array<float, 3> local{data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])};
        OwnerPositions positions{{transfer_local(), local}};
        collect_transfer_owners(scene.remote_players, field_effect_view(scene).space, local, scene.draw_distance,
                                positions);
        world::LightRig rig;
        rig.lights.assign(lights.begin(), lights.end());
        draw_transfer_effect(effect, layers, view.view, positions, rig);
    }
    age_transfer_sparkles(effect);
}

}  // namespace ostwend::client
