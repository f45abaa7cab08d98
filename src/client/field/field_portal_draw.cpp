/*
 * Runs the portal pass of a field frame. Settled portals and those on the other side are skipped
 * whole: neither stepped, tested nor drawn. Each remaining circle is first animated, then moved
 * near the character and tested for touch, and last drawn there under the lights copied into the
 * rig.
 */
#include "client/field/field_portal_draw.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/portal_states.hpp"

#include "world/character/player_camera.hpp"
#include "world/field/magic_circle.hpp"

namespace ostwend::client {

namespace {

constexpr std::uint16_t PORTAL_DRAW_SETTLED = 5;

}  // namespace

bool portal_on_scene_side(std::uint32_t scene_word, const PortalRecord& record) {
    // The key is read lowest byte first. Scene word 0x502 has filter byte 2, so key bytes 1, 5, 0,
    // 0 give tag 0x501, which passes: it is odd, and both words hold 5 above their low byte.
    const std::uint32_t tag = std::uint32_t{record.key[0]} | std::uint32_t{record.key[1]} << 8 |
                              std::uint32_t{record.key[2]} << 16 | std::uint32_t{record.key[3]} << 24;
    switch (scene_word & 0xFFu) {
        case 0: return (tag & 1u) == 0;
        case 1: return true;
        default: return (tag & 1u) != 0 && (tag >> 8) == (scene_word >> 8);
    }
}

void present_field_portals(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                           std::span<const world::LightEntry> lights, world::LightRig& rig) {
    if (!scene.portals) return;
    PortalState& portals = *scene.portals;
    const bool surface = scene.area_kind == AREA_SURFACE;
    const world::CameraSlot& slot = world::active_camera_slot(scene.camera);
    const world::CameraRecord camera{.setups = {world::CameraSetup{.eye = slot.a, .target = slot.b}, {}, {}}};
    rig.lights.assign(lights.begin(), lights.end());
    world::CirclePortalParticleRules rules;
    for (PortalItem& item : portals.items) {
        if (item.record.state == PORTAL_DRAW_SETTLED || !portal_on_scene_side(portals.scene_word, item.record)) continue;
        // Off the surface the offsets are plain differences; on it the ring's shortest ones.
        world::update_magic_circle(item.circle, portals.assets, rules, item.circle.position, slot.a, !surface, true);
        // The touch test and the drawing share this position, so a circle reacts where it is seen.
        // If two are touched in one pass, the later one's notice overwrites the earlier.
        const data::NativeVec4 at = bring_near(surface, scene.motion.position, item.circle.position);
        // The circle the character steps onto is named in the next status report.
        if (world::check_portal(item.animation, item.touched, at, scene.motion.position, !surface))
            scene.outgoing_notice = portal_notice(item.record);
        world::present_magic_circle(item.circle, portals.assets, layers, view.view, camera, at, item.circle.angles, rig);
    }
}

}  // namespace ostwend::client
