#include "world/town/homebrew_cairnhold.hpp"

#include "world/character/player_camera.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world {
namespace {

using data::native_div;
using data::native_less;
using data::native_minus;
using data::native_mul;
using data::native_plus;

constexpr NativeFloat CAIRNHOLD_PROBE_SPAN{0x44FA0000u};   // 2000
constexpr NativeFloat CAIRNHOLD_EYE_CLEARANCE{0x42A00000u}; // 80
constexpr NativeFloat CAIRNHOLD_EYE_GAP{0x41200000u};       // 10
constexpr NativeFloat CAIRNHOLD_NEAREST_EYE{0x3DCCCCCDu};   // 0.1
constexpr NativeFloat CAIRNHOLD_PROBES{0x41400000u};        // 12
constexpr std::uint32_t CAIRNHOLD_GROUND_PROBE_MASK = 0x20000001u;

}  // namespace

void clear_camera_over_terrain(FollowCamera& camera, CollisionWorld& world, const NativeVec4& player) {
    CameraSlot& slot = camera.slot1;
    if (camera.mode != 1 || slot.orbit_state != ORBIT_STEERED) return;
    const NativeVec4 p = slot.b;
    NativeVec4 c = orbit_camera_position(p, slot.angles[0], slot.angles[2], slot.distance);

    // The ground under the line from the target to the eye: the eye stays 80 above its slope from the target.
    const NativeFloat top = native_plus(p[2], CAIRNHOLD_PROBE_SPAN);
    const NativeFloat bottom = native_minus(p[2], CAIRNHOLD_PROBE_SPAN);
    for (std::uint32_t k = 1; k <= 12; ++k) {
        const NativeFloat t = native_div(data::native_i32_to_f32(static_cast<std::int32_t>(k)), CAIRNHOLD_PROBES);
        const NativeFloat qx = native_plus(p[0], native_mul(t, native_minus(c[0], p[0])));
        const NativeFloat qy = native_plus(p[1], native_mul(t, native_minus(c[1], p[1])));
        const NearestHit ground = segment_hit(world, {qx, qy, top, data::NATIVE_ONE}, {qx, qy, bottom, data::NATIVE_ONE},
                                              CAIRNHOLD_GROUND_PROBE_MASK, 1);
        if (!ground.found) continue;
        const NativeFloat rise = native_minus(native_plus(ground.point[2], CAIRNHOLD_EYE_CLEARANCE), p[2]);
        const NativeFloat candidate = native_plus(p[2], native_div(rise, t));
        if (native_less(c[2], candidate)) c[2] = candidate;
    }

    // In front of whatever blocks the view, never nearer the target than 0.1.
    const CollisionSettings& settings = world.settings;
    const NearestHit blocked = segment_hit(world, p, c, settings.camera_segment_mask, settings.camera_segment_flag);
    if (blocked.found) {
        const NativeVec4 d = data::native_normalize3(
            {native_minus(blocked.point[0], p[0]), native_minus(blocked.point[1], p[1]),
             native_minus(blocked.point[2], p[2])});
        NativeFloat reach = native_minus(blocked.distance, CAIRNHOLD_EYE_GAP);
        if (native_less(reach, CAIRNHOLD_NEAREST_EYE)) reach = CAIRNHOLD_NEAREST_EYE;
        const NativeVec4 step = data::native_vec4_scale(d, reach);
        c = {native_plus(p[0], step[0]), native_plus(p[1], step[1]), native_plus(p[2], step[2]),
             native_plus(p[3], step[3])};
    }

    // Out of the surfaces around the eye.
    NativeVec4 push{};
    const NearestHit touched = sweep_move(world, push, c, settings.camera_sphere_radius, settings.camera_sphere_mask,
                                          settings.camera_sphere_flag, true);
    if (touched.found) c = {native_plus(c[0], push[0]), native_plus(c[1], push[1]), native_plus(c[2], push[2]), c[3]};

    slot.a = {c[0], c[1], c[2], data::NATIVE_ONE};
    update_camera_view(camera, player);
}

}  // namespace ostwend::world
