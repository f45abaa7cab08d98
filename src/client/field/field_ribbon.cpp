/*
 * Keeps the local character's ribbon bound to its avatar and runs it for a step. A fresh binding
 * replaces the held one when it succeeded. For drawing, the scene's motion, holds and exit phase
 * are condensed into a player record, which updates the ribbon before its strips are drawn.
 */
#include "client/field/field_ribbon.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"
#include "world/character/avatar.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace ostwend::client {
namespace {

constexpr std::uint16_t FIELDRIB_LAST_STATE = 25;

}  // namespace

void take_field_ribbon(PlayerRibbon& ribbon, std::expected<PlayerRibbon, std::string> fresh) {
    if (fresh) {
        rebind_player_ribbon(ribbon, std::move(*fresh));
        return;
    }
    // The flag is shared by the whole process: the first failed binding is a warning and later
    // ones go to debug, so repeated failures do not flood the log.
    static std::atomic<bool> warned{false};
    static const platform::Logger log("ostwend_client::lathrim_field");
    if (!warned.exchange(true)) log.warn("{}; the ribbon stays as it was", fresh.error());
    else log.debug("{}; the ribbon stays as it was", fresh.error());
}

RibbonPlayer local_ribbon_player(const FieldScene& scene) {
    const world::MotionClock& clock = scene.motion.clock;
    const data::NativeVec4& p = scene.motion.position;
    // Used for the clip lookup alone: state 30 looks up binding 25, while the record's motion
    // still says 30.
    const std::uint16_t state = std::min(clock.state, FIELDRIB_LAST_STATE);
    const world::Avatar& avatar = scene.avatar;
    // The order of the tests matters, since each bound is checked before the index it covers is
    // used.
    const bool drawn = avatar.body.scene && avatar.scene && state < avatar.clip_bindings.size() &&
                       avatar.clip_bindings[state] < avatar.scene->clips.size();
    const bool held = scene.action_hold.flag != 0 || scene.server_hold.flag != 0;
    RibbonPlayer player{
        .position = {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2])},
        .angles = {0.0f, 0.0f, data::host_single(scene.motion.rotation[2])},
        .motion = clock.state,
        .pose = clock.frame,
        .kind_gate = 1,
        .flags = {static_cast<std::uint8_t>(drawn ? 1 : 0), static_cast<std::uint8_t>(held ? 0 : 1),
                  static_cast<std::uint8_t>(scene.exit_phase.phase == EXIT_NONE ? 1 : 0), 1}};
    return player;
}

void draw_local_ribbon(FieldScene& scene, desktop::Layers& layers, const data::NativeMat4& world_to_screen) {
    if (scene.ribbon.hands.empty()) return;
    // On a surface the character's x and y are the point the ribbon wraps around; elsewhere
    // wrapping is off.
    const RibbonWrap wrap{.no_wrap = static_cast<std::uint8_t>(scene.area_kind == AREA_SURFACE ? 0 : 1),
                          .x = scene.motion.position[0],
                          .y = scene.motion.position[1]};
    update_player_ribbon(scene.ribbon, scene.avatar, local_ribbon_player(scene), world_to_screen, wrap);
    draw_player_ribbon(scene.ribbon, layers);
}

}  // namespace ostwend::client
