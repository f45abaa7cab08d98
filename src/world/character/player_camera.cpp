/*
 * Keeps one player camera by writing eye and target points into slots and then turning the chosen
 * pair into view and screen matrices. A reset fills the three slots alike; after that the free
 * camera and the orbit write slot 1, while the cinematic and town cameras write slot 3 and switch
 * the mode. Recentring is shared state: the toggle code starts it and glides slot 1 home, and
 * meanwhile the orbit code ignores zoom and stick input and uses the glided values. The view
 * updates read what the slots hold, so a step's slot changes must come before them. Angles exist
 * both as 16-bit turns, where 65536 is a full circle and overflow wraps, and as radians derived
 * from those.
 */
#include "world/character/player_camera.hpp"

#include <algorithm>
#include <cstdlib>

#include "data/field/field_torus.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_fmod.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_vec3.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world {
namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec3;
using data::NativeVec4;

constexpr NativeFloat CAM_ZERO{0};
constexpr NativeFloat CAM_ONE{0x3F800000u};
constexpr NativeFloat CAM_RESET_LIFT{0x42F00000u};   // 120
constexpr NativeFloat CAM_FIXED_LIFT{0x42C80000u};   // 100
constexpr NativeFloat CAM_HOME_PITCH{0x3E1470B4u};   // the game angle 1512
constexpr std::uint16_t CAM_HOME_PITCH16 = 1512;
constexpr NativeFloat CAM_HOME_DISTANCE{0x44728000u};  // 970
constexpr NativeFloat CAM_LOOK_AHEAD{0x438C0000u};     // 280
constexpr NativeFloat CAM_NEAREST{0x438C0000u};        // 280
constexpr NativeFloat CAM_FARTHEST{0x44F3C000u};       // 1950
constexpr NativeFloat CAM_PITCH_FLOOR{0x44600000u};    // 896
// Twice the zoom range, 2 * (1950 - 280), so that the pitch floor falls to exactly half at the
// nearest distance.
constexpr NativeFloat CAM_PITCH_SPAN{0x4550C000u};     // 3340
constexpr NativeFloat CAM_GROUND_STEP{0x43960000u};    // 300
constexpr NativeFloat CAM_GROUND_CLEARANCE{0x42480000u};  // 50
constexpr NativeFloat CAM_WALL_CLEARANCE{0x41200000u};    // 10
constexpr NativeFloat CAM_WALL_MINIMUM{0x3DCCCCCDu};      // 0.1
constexpr NativeFloat CAM_TWO{0x40000000u};
constexpr NativeFloat CAM_FREE_YAW_RATE{0x40200000u};  // 2.5
constexpr NativeFloat CAM_ANALOG_DEAD{0x42800000u};    // 64
constexpr NativeFloat CAM_ANALOG_OFFSET{0x42000000u};  // 32
constexpr NativeFloat CAM_ANALOG_RATE{0x3ECCCCCDu};    // 0.4
constexpr NativeFloat CAM_PRESSURE_MID{0x43000000u};   // 128
constexpr NativeFloat CAM_PRESSURE_RATE{0x3F400000u};  // 0.75
constexpr NativeFloat CAM_NO_PRESSURE{0x42BE8000u};    // 95.25
constexpr NativeFloat CAM_ZOOM_STEP{0x41F00000u};      // 30
constexpr NativeFloat CAM_QUARTER{0x3E800000u};
constexpr NativeFloat CAM_DISTANCE_SNAP{0x40800000u};  // 4
constexpr NativeFloat CAM_FIXED_REACH{0x43FA0000u};    // 500
constexpr NativeFloat CAM_FIXED_PITCH{0x3E060A92u};
constexpr NativeFloat CAM_FIXED_YAW{0x3FAF7641u};
constexpr std::int32_t CAM_FREE_PITCH_LIMIT = 7936;
// One unit below an eighth of a turn, which keeps the orbit just under 45 degrees.
constexpr std::int32_t CAM_ORBIT_PITCH_LIMIT = 8191;

NativeFloat cam_i(std::int32_t n) { return data::native_i32_to_f32(n); }

// The cast folds negative and over-full angles into one turn, so headings can be subtracted and
// compared modulo 65536.
std::uint16_t cam_angle16(NativeFloat radians) { return static_cast<std::uint16_t>(data::radians_to_angle16(radians)); }

// The two square roots may differ in their last bits, so angles meant to match must be computed
// with the same mode.
NativeFloat cam_root(std::uint8_t mode, NativeFloat x) {
    return mode <= 1 ? data::native_libm_sqrt(x) : data::native_sqrt(x);
}

// The exponent lowered by two; what leaves the range is a signed zero.
NativeFloat cam_quartered(NativeFloat x) {
    // With an exponent of 2 or less the subtraction below would reach exponent zero or borrow from
    // the sign bit, so the result is flushed to zero with its sign kept.
    if (data::native_exponent(x) <= 2) return {x.bits & data::NATIVE_SIGN_BIT};
    // Taking 2 from the exponent field divides by four without touching the mantissa: 300 is
    // 0x43960000 and becomes 0x42960000, which is 75.
    return {x.bits - 0x01000000u};
}

NativeFloat cam_negated(NativeFloat x) {
    // A zero exponent counts as zero here: the mantissa bits are dropped and just the flipped sign
    // remains.
    if (data::native_exponent(x) == 0) return {(x.bits ^ data::NATIVE_SIGN_BIT) & data::NATIVE_SIGN_BIT};
    return data::native_negate(x);
}

// The caller supplies w because the offset has none; some callers keep the point's own w and
// others force it to one.
NativeVec4 cam_add3(const NativeVec4& a, const NativeVec3& d, NativeFloat w) {
    return {data::native_plus(a[0], d[0]), data::native_plus(a[1], d[1]), data::native_plus(a[2], d[2]), w};
}

// The eye and target the view is built from.
std::pair<NativeVec4, NativeVec4> cam_view_points(const FollowCamera& camera) {
    // Mode 1 passes its points through the camera rig, so the drawn eye can differ from slot1.a.
    // The other modes use their slot's points as stored.
    switch (camera.mode) {
        case 1: return data::camera_eye_and_target(camera.rig_state.rig, camera.slot1.a, camera.slot1.b, true);
        case 2: return {camera.slot2.a, camera.slot2.b};
        case 3: return {camera.slot3.a, camera.slot3.b};
        default: return {camera.slot1.a, camera.slot1.b};
    }
}

void cam_finish_view(FollowCamera& camera, const NativeVec4& eye, const NativeVec4& target) {
    camera.view = data::look_at_matrix(eye, target);
    const NativeMat4 projection = player_screen_projection();
    // The screen matrix is the view combined row by row with the projection, so it must be rebuilt
    // whenever the view changes.
    for (std::size_t r = 0; r < 4; ++r) camera.screen[r] = data::native_vec4_mul_mat4(projection, camera.view[r]);
}

// The 16-bit pitch and heading are the source here and the radians are derived. Call this after
// changing either one, or orbit_camera_position will be fed stale angles.
void cam_set_slot_angles(CameraSlot& slot) {
    slot.angles[0] = data::angle16_to_radians(slot.pitch);
    slot.angles[2] = data::angle16_to_radians(slot.heading);
}

}  // namespace

NativeMat4 player_screen_projection() {
    // The last column copies view depth into w, so dividing by w gives the perspective. The first
    // two entries of the third row then become a constant offset on screen x and y.
    return {NativeVec4{NativeFloat{0x441A827Au}, CAM_ZERO, CAM_ZERO, CAM_ZERO},
            NativeVec4{CAM_ZERO, NativeFloat{0x443442E3u}, CAM_ZERO, CAM_ZERO},
            NativeVec4{NativeFloat{0x45000000u}, NativeFloat{0x44FFFFFFu}, NativeFloat{0xC4FFE07Fu}, CAM_ONE},
            NativeVec4{CAM_ZERO, CAM_ZERO, NativeFloat{0x4F00003Fu}, CAM_ZERO}};
}

// The reference points into the camera, so writing through it changes that slot.
CameraSlot& active_camera_slot(FollowCamera& camera) {
    return camera.mode == 2 ? camera.slot2 : camera.mode == 3 ? camera.slot3 : camera.slot1;
}

const CameraSlot& active_camera_slot(const FollowCamera& camera) {
    return camera.mode == 2 ? camera.slot2 : camera.mode == 3 ? camera.slot3 : camera.slot1;
}

NativeVec4 orbit_camera_position(const NativeVec4& target, NativeFloat pitch, NativeFloat yaw, NativeFloat distance) {
    using namespace data::native_operators;
    // Flipping the top bit adds half a turn, which puts the eye behind the direction of view. With
    // yaw 0, pitch 0 and distance 970 the eye lands at y + 970 and looks towards negative y. A
    // positive pitch raises the eye.
    const NativeFloat turned = data::angle16_to_radians(cam_angle16(yaw) ^ 0x8000);
    const data::NativeSinCos p = data::native_sin_cos(pitch);
    const data::NativeSinCos y = data::native_sin_cos(turned);
    const NativeFloat r = distance * p.cos;
    return {target[0] + r * y.sin, target[1] - r * y.cos, target[2] + distance * p.sin, target[3]};
}

void reset_player_camera(FollowCamera& camera, const NativeVec4& position, const NativeVec4& rotation,
                         std::uint8_t orbit_state, const CameraControls& controls) {
    const NativeVec4 target{position[0], position[1], data::native_plus(position[2], CAM_RESET_LIFT), position[3]};
    const std::uint16_t heading = cam_angle16(rotation[2]);
    const NativeFloat yaw = data::angle16_to_radians(heading);
    const NativeVec4 eye = orbit_camera_position(target, CAM_HOME_PITCH, yaw, CAM_HOME_DISTANCE);
    // This clears everything, including the matrices, the rig, recentring and the freeze flags, so
    // a view update must follow before the matrices are used. The controls are read after this
    // line and therefore must not be a reference to this camera's own controls.
    camera = FollowCamera{};
    CameraSlot slot;
    slot.a = eye;
    slot.b = target;
    slot.angles = {CAM_HOME_PITCH, CAM_ZERO, yaw, CAM_ZERO};
    slot.distance = CAM_HOME_DISTANCE;
    slot.heading = heading;
    slot.pitch = CAM_HOME_PITCH16;
    // Zero means that no state was chosen and falls back to the steered orbit.
    slot.orbit_state = orbit_state == 0 ? ORBIT_STEERED : orbit_state;
    // Equal slots mean that every mode starts from the same valid eye and target.
    camera.slot1 = camera.slot2 = camera.slot3 = slot;
    camera.controls = controls;
    camera.mode = 1;
}

void update_camera_view(FollowCamera& camera, const NativeVec4& player) {
    using namespace data::native_operators;
    const auto [eye, target] = cam_view_points(camera);
    const auto near_player = [&](const NativeVec4& p) {
        // Subtracting and re-adding the player is not a no-op in floating point, since low bits
        // can be rounded away. Simplifying it could change the matrices. Height is passed through
        // untouched.
        return NativeVec4{(p[0] - player[0]) + player[0], (p[1] - player[1]) + player[1], p[2], CAM_ONE};
    };
    cam_finish_view(camera, near_player(eye), near_player(target));
}

void update_camera_view_wrapped(FollowCamera& camera, const NativeVec4& player) {
    const auto [eye, target] = cam_view_points(camera);
    const auto near_player = [&](const NativeVec4& p) {
        // Eye and target are both placed relative to the player through the field's wrapping, so
        // that a view across the seam does not stretch over the whole field.
        return data::wrap_field_position(data::wrap_field_delta(p, player), player);
    };
    cam_finish_view(camera, near_player(eye), near_player(target));
}

NativeVec4 camera_forward(const FollowCamera& camera, std::uint16_t mode, const NativeVec4& rotation) {
    using namespace data::native_operators;
    // Mode 1 returns its stored angles as they are and ignores the rotation. The mode argument
    // decides, not camera.mode, so a slot can be measured before the camera switches to it.
    if (mode == 1) return camera.slot1.angles;
    const CameraSlot& slot = mode == 2 ? camera.slot2 : mode == 3 ? camera.slot3 : camera.slot1;
    const NativeFloat dx = slot.b[0] - slot.a[0];
    const NativeFloat dy = slot.b[1] - slot.a[1];
    const NativeFloat h = cam_root(camera.sqrt_mode, dx * dx + dy * dy);
    // Pitch is positive when the eye is above the target. Yaw 0 looks along negative y: dx = 0, dy
    // = -100 gives atan2(0, 100) = 0, and dx = 100, dy = 0 gives a quarter turn.
    return {data::native_atan2(slot.a[2] - slot.b[2], h), rotation[1], data::native_atan2(dx, cam_negated(dy)),
            rotation[3]};
}

// The same arithmetic as camera_forward, but on loose points. Pass the camera's own sqrt_mode to
// get matching angles.
NativeVec4 camera_angles(const NativeVec4& eye, const NativeVec4& target, std::uint8_t sqrt_mode) {
    using namespace data::native_operators;
    const NativeFloat dx = target[0] - eye[0];
    const NativeFloat dy = target[1] - eye[1];
    const NativeFloat h = cam_root(sqrt_mode, dx * dx + dy * dy);
    return {data::native_atan2(eye[2] - target[2], h), CAM_ZERO, data::native_atan2(dx, cam_negated(dy)), CAM_ZERO};
}

void cinematic_focus_camera(FollowCamera& camera, const NativeVec4& eye, const NativeVec4& target,
                            const NativeVec4& rotation) {
    camera.slot3.a = eye;
    camera.slot3.b = target;
    // Reads the eye and target back from slot 3, so both must be stored first.
    camera.slot3.angles = camera_forward(camera, 3, rotation);
    camera.mode = 3;
}

void update_camera_heading(FollowCamera& camera, const NativeVec4& followed, NativeVec4& heading_state,
                           const PadSample& pad) {
    using namespace data::native_operators;
    // The free camera belongs to mode 1; in other modes neither the slot nor the caller's heading
    // state changes.
    if (camera.mode != 1) return;
    CameraSlot& slot = camera.slot1;
    // Freezing stops the stick input, but the slot is still rebuilt below from heading_state, so
    // the camera keeps following the point.
    if (camera.heading_frozen == 0) {
        const NativeFloat m = cam_i(pad.right_magnitude);
        const data::NativeSinCos t = data::native_sin_cos(pad.right_angle);
        // The step is 2.5 * magnitude * sine in 16-bit units: magnitude 100 pushed fully sideways
        // turns 250 units, about 1.4 degrees. The cast wraps the sum around the circle.
        const auto yaw16 = static_cast<std::uint16_t>(data::radians_to_angle16(heading_state[2]) +
                                                      data::native_f32_to_i32((CAM_FREE_YAW_RATE * m) * t.sin));
        // Narrowing to signed 16 bits must come before the clamp: a slightly negative pitch held
        // as 65000 becomes -536 instead of being clamped to the upper limit.
        const auto sum = static_cast<std::int16_t>(data::radians_to_angle16(heading_state[0]) +
                                                   data::native_f32_to_i32(m * t.cos));
        const std::int32_t pitch16 = std::clamp<std::int32_t>(sum, -CAM_FREE_PITCH_LIMIT, CAM_FREE_PITCH_LIMIT);
        heading_state = {data::angle16_to_radians(pitch16), CAM_ZERO, data::angle16_to_radians(yaw16), heading_state[3]};
        slot.heading = yaw16;
    }
    const NativeFloat a = heading_state[0];
    const NativeFloat b = heading_state[2];
    slot.angles[0] = a;
    slot.angles[2] = b;
    slot.working_pitch = a;
    slot.working_yaw = b;
    // Distance and pitch are parked at their home values, so a switch back to the steered orbit
    // begins from there with the current heading.
    slot.distance = CAM_HOME_DISTANCE;
    slot.pitch = CAM_HOME_PITCH16;
    slot.a = followed;
    const data::NativeSinCos sa = data::native_sin_cos(a);
    const data::NativeSinCos sb = data::native_sin_cos(b);
    // A unit vector along the view. Here a positive pitch raises the point looked at, whereas in
    // the orbit it raises the eye.
    const NativeVec3 along{sa.cos * sb.sin, cam_negated(sa.cos * sb.cos), sa.sin};
    slot.b = cam_add3(followed, data::native_vec3_scale(along, CAM_LOOK_AHEAD), followed[3]);
}

NativeFloat camera_zoom_input(const CameraControls& controls, const PadSample& pad) {
    using namespace data::native_operators;
    if (controls.scheme != 0) {
        const NativeFloat v = cam_i(pad.right_magnitude) * data::native_sin_cos(pad.right_angle).cos;
        // The dead zone covers magnitudes up to and including 64. Beyond it 32 is taken off before
        // scaling, so the change starts near 12.8 instead of zero; an input of 100 gives (100 -
        // 32) * 0.4 = 27.2.
        if (!data::native_less(CAM_ANALOG_DEAD, data::native_abs(v))) return CAM_ZERO;
        const NativeFloat moved = data::native_sign(v) ? v + CAM_ANALOG_OFFSET : v - CAM_ANALOG_OFFSET;
        const NativeFloat change = moved * CAM_ANALOG_RATE;
        return (controls.invert_y & 1u) != 0 ? cam_negated(change) : change;
    }
    const bool out_button = (pad.buttons & 0x02u) != 0;
    const bool in_button = (pad.buttons & 0x08u) != 0;
    if (!out_button && !in_button) return CAM_ZERO;
    // When both buttons are down, zooming out wins and its pressure is used.
    const std::uint8_t pressure = out_button ? pad.pressure[1] : pad.pressure[0];
    NativeFloat c = CAM_ZERO;
    // A reading of zero on a pressed button counts as a full press: 95.25 equals 0.75 * (255 -
    // 128). Readings from 1 to 128 add nothing to the base step of 30, and 200 gives 30 + 54 = 84.
    if (pressure == 0)
        c = CAM_NO_PRESSURE;
    else if (pressure > 128)
        c = CAM_PRESSURE_RATE * cam_i(pressure - 128);
    const NativeFloat change = CAM_ZOOM_STEP + c;
    return in_button && !out_button ? cam_negated(change) : change;
}

void steer_orbit_camera(FollowCamera& camera, const NativeVec4& target, const PadSample& pad, bool field,
                        SurfaceQuery& surfaces) {
    using namespace data::native_operators;
    CameraSlot& slot = camera.slot1;
    // During a recentre toggle_camera_mode owns pitch, heading and distance. Applying input here
    // as well would work against its glide.
    if (camera.recentring == 0) {
        NativeFloat distance = slot.distance + camera_zoom_input(camera.controls, pad);
        if (!data::native_less(CAM_NEAREST, distance)) distance = CAM_NEAREST;
        else if (data::native_less(CAM_FARTHEST, distance)) distance = CAM_FARTHEST;
        slot.distance = distance;
        // The recentre's turn flag ends once the left stick is at rest and the upper four bits of
        // held are clear.
        if (pad.held < 16 && pad.left_magnitude == 0) slot.turn_flag = 0;

        const NativeFloat m = cam_i(pad.right_magnitude);
        const data::NativeSinCos t = data::native_sin_cos(pad.right_angle);
        const std::int32_t yaw_step = data::native_f32_to_i32((CAM_TWO * m) * t.sin);
        slot.heading = static_cast<std::uint16_t>(camera.controls.invert_x != 0 ? slot.heading + yaw_step
                                                                                : slot.heading - yaw_step);
        // Pitch is stored unsigned, so it is sign-extended before any arithmetic or comparison.
        std::int32_t pitch = static_cast<std::int16_t>(slot.pitch);
        if (camera.controls.scheme != 0) {
            pitch = CAM_HOME_PITCH16;
        } else {
            const std::int32_t pitch_step = data::native_f32_to_i32((CAM_TWO * m) * t.cos);
            pitch = static_cast<std::int16_t>(camera.controls.invert_y != 0 ? pitch + pitch_step : pitch - pitch_step);
            pitch = std::min(pitch, CAM_ORBIT_PITCH_LIMIT);
        }
        // The lowest pitch allowed rises with distance: 448 at 280, about 633 at 970 and 896 at
        // 1950. It is applied after the upper limit, and the fixed home pitch of 1512 lies above
        // it at every distance.
        const NativeFloat floor =
            CAM_PITCH_FLOOR - (CAM_PITCH_FLOOR * (CAM_FARTHEST - slot.distance)) / CAM_PITCH_SPAN;
        if (data::native_less(cam_i(pitch), floor)) pitch = data::native_f32_to_i32(floor);
        slot.pitch = static_cast<std::uint16_t>(pitch);
        cam_set_slot_angles(slot);
    }

    NativeVec4 eye = orbit_camera_position(target, slot.angles[0], slot.angles[2], slot.distance);
    if (field) {
        const NativeVec3 d{eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
        // These folds give the angle to the nearest axis, from 0 to 8192. Dividing 300 by its
        // cosine makes each probe advance 300 along the dominant axis: 300 on an axis and about
        // 424 on a diagonal. The cosine stays above 0.7, so the division is well defined.
        std::int32_t g = slot.heading & 0x7FFF;
        if (g > 16384) g -= 16384;
        if (g > 8192) g = 16384 - g;
        NativeFloat s = CAM_GROUND_STEP / data::native_sin_cos(data::angle16_to_radians(g)).cos;
        const NativeFloat length = data::native_sqrt(data::native_dot3(d, d));
        const NativeFloat planar = data::native_sqrt(d[0] * d[0] + d[1] * d[1]);
        // When the whole orbit is shorter than one probe, a quarter step still samples the ground
        // in between.
        if (data::native_less(planar, s)) s = cam_quartered(s);
        const NativeVec3 flat = data::native_length3({d[0], d[1], CAM_ZERO});
        const NativeVec3 step{flat[0] * s, flat[1] * s, s * data::native_tan(slot.angles[0])};
        const NativeFloat l = data::native_sqrt(data::native_dot3(step, step));
        std::int32_t n = data::native_f32_to_i32(length / l);
        // A last probe less than a quarter step from the eye is dropped, because the eye is tested
        // separately. At distance 970, home pitch and heading 0, a step is about 303: three fit,
        // the remainder of 60 is under 76, and two remain. A count of zero or below skips the
        // loop.
        if (data::native_less(data::native_fmod(length, l), cam_quartered(l))) --n;
        bool grounded = false;
        NativeVec4 p = target;
        // Probing runs outwards from the target, so the first rise in the ground stops the camera
        // on the near side of it.
        for (std::int32_t k = 0; k < n && !grounded; ++k) {
            p = cam_add3(p, step, p[3]);
            const NativeFloat h = surfaces.fallback_height(p[0], p[1]);
            if (data::native_less(p[2] - CAM_GROUND_CLEARANCE, h)) {
                eye = {p[0], p[1], h + CAM_GROUND_CLEARANCE, CAM_ONE};
                grounded = true;
            }
        }
        // With nothing in between, the eye keeps its place and is lifted just enough to stay 50
        // above the ground.
        if (!grounded) {
            const NativeFloat h = surfaces.fallback_height(eye[0], eye[1]);
            if (data::native_less(eye[2] - CAM_GROUND_CLEARANCE, h)) {
                eye[2] = h + CAM_GROUND_CLEARANCE;
                eye[3] = CAM_ONE;
            }
        }
    }
    // Runs after the ground correction so that the moved eye is the one tested against walls.
    if (const NearestHit hit = surfaces.segment_hit(target, eye); hit.found) {
        const NativeVec3 towards = data::native_length3(
            {hit.point[0] - target[0], hit.point[1] - target[1], hit.point[2] - target[2]});
        NativeFloat reach = hit.distance - CAM_WALL_CLEARANCE;
        // Keeps a small gap between eye and target; if they coincided, the view would have no
        // direction. A hit at 200 gives a reach of 190, and one at 5 gives 0.1.
        if (data::native_less(reach, CAM_WALL_MINIMUM)) reach = CAM_WALL_MINIMUM;
        eye = cam_add3(target, data::native_vec3_scale(towards, reach), target[3]);
    }
    // Outside fields the eye is finally pushed out of nearby surfaces by the offset the sweep
    // returns, if there is one.
    if (!field)
        if (const auto push = surfaces.sweep(eye)) eye = cam_add3(eye, {(*push)[0], (*push)[1], (*push)[2]}, CAM_ONE);
    // Just the corrected eye is stored. Distance and angles keep the wanted orbit, so the camera
    // moves back out by itself once the obstacle is gone.
    slot.a = eye;
    slot.b = target;
}

void toggle_camera_mode(FollowCamera& camera, const PadSample& pad, NativeFloat player_heading, bool allow, bool force,
                        std::uint32_t& state_out) {
    using namespace data::native_operators;
    CameraSlot& slot = camera.slot1;
    bool handle = true;
    // Forcing changes a free orbit to steered and then still handles the buttons; in any other
    // state it skips them. The forced change does not write state_out, so the caller must
    // initialise it.
    if (force) {
        if (camera.mode == 1 && slot.orbit_state == ORBIT_FREE)
            slot.orbit_state = ORBIT_STEERED;
        else
            handle = false;
    }
    if (handle) {
        if (allow && camera.mode == 1 && camera.heading_frozen == 0 && camera.recentring == 0 &&
            camera.input_block == 0 && (pad.pressed & (1u << 10)) != 0) {
            if (slot.orbit_state == ORBIT_FREE) {
                slot.orbit_state = ORBIT_STEERED;
                state_out = ORBIT_STEERED;
            } else if (slot.orbit_state == ORBIT_STEERED) {
                slot.orbit_state = ORBIT_FREE;
                state_out = ORBIT_FREE;
                slot.working_pitch = CAM_ZERO;
                slot.working_yaw = CAM_ZERO;
            }
            slot.turn_flag = 0;
        }
        // Schemes above 1 get an empty mask, which disables the recentre button.
        const std::uint32_t button = camera.controls.scheme == 0 ? 1u << 2 : camera.controls.scheme == 1 ? 1u << 9 : 0u;
        if ((pad.pressed & button) != 0 && camera.mode != 2 && camera.mode != 3 && slot.orbit_state == ORBIT_STEERED &&
            camera.recentring == 0) {
            camera.recentre_target = cam_angle16(player_heading);
            camera.recentring = 1;
            // The left stick's direction is latched at the moment the recentre starts.
            if (pad.left_magnitude != 0) {
                slot.turn_flag = 1;
                slot.turn_angle = pad.left_angle;
            }
        }
    }
    // A glide already under way advances on each call, even when button handling was skipped.
    if (camera.recentring == 0 || active_camera_slot(camera).orbit_state != ORBIT_STEERED) return;

    // The signed 16-bit difference picks the shorter way round: from 65000 to 1000 it is +1536,
    // not -64000.
    const std::int32_t turn = static_cast<std::int16_t>(camera.recentre_target - slot.heading);
    // Snaps once 131 units or fewer remain, since the integer division rounds down.
    if (std::abs(turn) / 4 <= 32) {
        slot.heading = camera.recentre_target;
    } else {
        // Moves a quarter of the remaining turn, at most 5120 units a step, so a half turn starts
        // at about 28 degrees per step.
        const std::int32_t size = std::clamp(std::abs(turn), 128, 20480) / 4;
        slot.heading = static_cast<std::uint16_t>(slot.heading + (turn < 0 ? -size : size));
    }
    const std::int32_t pitch = static_cast<std::int16_t>(slot.pitch);
    const std::int32_t rise = CAM_HOME_PITCH16 - pitch;
    // Also a quarter of the way: 5000 has a rise of -3488 and becomes 4128. Within 128 it snaps
    // home.
    slot.pitch = static_cast<std::uint16_t>(std::abs(rise) <= 128 ? CAM_HOME_PITCH16 : pitch + (rise >> 2));
    const NativeFloat gap = CAM_HOME_DISTANCE - slot.distance;
    // From 1950 the gap is -980, so the next distance is 1705.
    slot.distance = data::native_less(CAM_DISTANCE_SNAP, data::native_abs(gap)) ? slot.distance + gap * CAM_QUARTER
                                                                                : CAM_HOME_DISTANCE;
    cam_set_slot_angles(slot);
    // Exact comparison works because each of the three values snaps to its goal. Without the snaps
    // the glide might not end, and the orbit input would stay blocked.
    if (slot.heading == camera.recentre_target && slot.pitch == CAM_HOME_PITCH16 && slot.distance == CAM_HOME_DISTANCE)
        camera.recentring = 0;
}

void set_town_fixed_camera(FollowCamera& camera, const NativeVec4& point, NativeVec4& rotation) {
    using namespace data::native_operators;
    camera.mode = 3;
    const NativeVec4 target{point[0], point[1], point[2] + CAM_FIXED_LIFT, point[3]};
    // The caller's rotation is changed in place, so passing the same variable again without
    // resetting it applies the offsets a second time.
    rotation[1] = rotation[1] - CAM_FIXED_PITCH;
    rotation[2] = rotation[2] - CAM_FIXED_YAW;
    // One correction by a full turn is enough as long as the yaw is less than a turn outside the
    // range from -pi to pi.
    if (data::native_less(data::NATIVE_PI, rotation[2]))
        rotation[2] = rotation[2] - data::NATIVE_TWO_PI;
    else if (data::native_less(rotation[2], data::native_negate(data::NATIVE_PI)))
        rotation[2] = rotation[2] + data::NATIVE_TWO_PI;
    NativeMat4 m = data::native_identity_matrix();
    // The rotations are applied in the order x, y, z, and changing that order would move the eye.
    // The eye is then 500 units from the raised target along the rotated x axis.
    for (std::uint32_t axis = 0; axis < 3; ++axis) m = data::vu_rotate_matrix(m, axis, rotation[axis]);
    const NativeVec4 reach = data::native_vec4_mul_mat4(m, {CAM_FIXED_REACH, CAM_ZERO, CAM_ZERO, CAM_ONE});
    camera.slot3.a = {reach[0] + target[0], reach[1] + target[1], reach[2] + target[2], CAM_ONE};
    camera.slot3.b = target;
    // Slot 3 must already hold the eye and target. The angles come from those points, with y and w
    // taken from the adjusted rotation.
    camera.slot3.angles = camera_forward(camera, 3, rotation);
}

}  // namespace ostwend::world
