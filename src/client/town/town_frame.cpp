#include "client/town/town_frame.hpp"

#include "client/town/lathrim_town.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "platform/logging.hpp"
#include "world/town/town_effects.hpp"

#include <mutex>

namespace ostwend::client {

namespace {

draw::Matrix4 host_matrix(const data::NativeMat4& m) {
    draw::Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = data::host_single(m[r][c]);
    return out;
}

}  // namespace

draw::DrawList update_town_frame(TownMode& town) {
    static std::once_flag noted;
    std::call_once(noted, [] {
        platform::Logger("ostwend_client::town")
            .info("the town frame draws the town and the standing player only: input, crowds, remote players, the "
                  "minimap, the field UI and fades are not built yet");
    });
    world::update_camera_view(town.camera, town.motion.position);
    const auto& slot = world::active_camera_slot(town.camera);
    const draw::Matrix4 view = host_matrix(town.camera.screen);
    desktop::ShadowView shadow_view{.view_projection = view, .window = {0.0f, 0.0f, 512.0f, 448.0f}};
    desktop::Layers layers = desktop::new_layers({0.0f, 0.0f, -1.0f, 0.0f}, shadow_view);
    world::TownView town_view;
    town_view.projection = town.camera.screen;
    town_view.eye = slot.a;
    town_view.player_position = town.motion.position;
    town_view.camera = {.eye = slot.a, .target = slot.b};
    if (town.town.town) town.town.town->present(town.town.base, layers, view, town_view);
    town.town.base.sound_cues.clear();

    world::PlayerStateRecord record;
    record.motion_state = world::clamp_motion_state(static_cast<std::int16_t>(town.motion.clock.state));
    record.frame = town.motion.clock.frame;
    record.position = {data::host_single(town.motion.position[0]), data::host_single(town.motion.position[1]),
                       data::host_single(town.motion.position[2])};
    record.angles = {0.0f, 0.0f, data::host_single(town.motion.rotation[2])};
    if (town.avatar.scene) {
        world::present_avatar_motion(layers, 1.0f, 0.0f,
                                     {.rig = town.town.base.light_rig, .avatar = town.avatar, .view = view,
                                      .record = record});
    }
    return desktop::finish_layers(std::move(layers));
}

}  // namespace ostwend::client
