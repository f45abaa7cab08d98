/*
 * Steps one breakable object per call and works out how far a point is faded by its distance from
 * the camera. An object goes from live to hiding to ended and never back here; visible is cleared
 * first, so each early return leaves the object undrawn. camera_fade_alpha stands apart from this
 * and keeps nothing between calls.
 */
#include "client/effects/shards/breakables.hpp"

#include "client/effects/ground_spray/ground_spray_fx.hpp"
#include "data/effect/water_burst.hpp"
#include "data/native/native_operators.hpp"
#include "world/model/pose.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat BREAKABLE_DRAW_DISTANCE{0x45DAC000u};  // 7000
constexpr std::int16_t BREAKABLE_HALF_ARC = 0x3000;
constexpr std::int8_t BREAKABLE_HIDE_FRAMES = 2;

constexpr NativeFloat FADE_FAR{0x457A0000u};        // 4000
constexpr NativeFloat FADE_BAND{0x43C80000u};       // 400
constexpr NativeFloat FADE_WIDE_FAR{0x45DAC000u};   // 7000
constexpr NativeFloat FADE_WIDE_BAND{0x44160000u};  // 600
constexpr NativeFloat FADE_VISIBLE{0x3D4CCCCDu};    // 0.05

}  // namespace

data::CollectibleEvents step_breakable_object(BreakableObject& object, const data::ViewFrame& view,
                                              std::span<const NativeVec4> points, data::Mt19937& stream) {
    object.visible = false;
    if (object.ended) return {};
    if (object.hiding) {
        // A countdown of 2 goes to 1, then 0, then ended: three calls without motion, events or
        // drawing after the one that found the object gone.
        if (object.hide_countdown < 1) object.ended = true;
        else --object.hide_countdown;
        return {};
    }
    const PointBearing bearing = nearest_point_bearing(view.space, object.position, points, object.state.heading);
    const data::CollectibleEvents events =
        data::update_field_collectibles(object.state, object.kind, bearing.distance, bearing.heading, stream);
    const bool in_view = data::within_view_arc(view, object.position, BREAKABLE_HALF_ARC);
    const bool hidden = object.state.mode == data::COLLECTIBLE_GONE;
    // The motion has already run by now, so an object too far away to draw still moves and still
    // returns its events.
    if (data::native_less(BREAKABLE_DRAW_DISTANCE, bearing.distance) || hidden) {
        if (hidden) {
            object.hiding = true;
            object.hide_countdown = BREAKABLE_HIDE_FRAMES;
        }
        return events;
    }
    object.visible = in_view;
    // The clip keeps its place while the object is out of view. An object without a scene can be
    // visible but has no clip to advance.
    if (in_view && object.scene) world::advance_clip_cursor(object.clip, *object.scene);
    return events;
}

CameraFadeResult camera_fade_alpha(const CameraFadeParams& params, const NativeVec4& point, NativeFloat alpha,
                                   bool near_test, const data::CoordinateSpace& space) {
    using namespace data::native_operators;
    NativeFloat c = data::NATIVE_ONE;
    bool near = false;
    if (params.mode != 3) {
        const data::FalloffEmitter emitter{.position = params.reference,
                                           .radius_blend0 = params.radius_at_0,
                                           .radius_blend8192 = params.radius_at_8192,
                                           .inner_radius = params.wide ? FADE_WIDE_FAR : FADE_FAR,
                                           .width = params.wide ? FADE_WIDE_BAND : FADE_BAND,
                                           .blend = params.angle};
        // A set flag skips the near fade.
        std::uint8_t flag = near_test && params.camera_kind != 1 ? 0 : 1;
        const bool ring = space.kind != data::COORDINATE_PLAIN;
        c = data::distance_falloff(emitter, point, flag, ring ? std::optional{space.origin} : std::nullopt);
        // near means that the near fade was skipped, not that the point is close: such a point
        // keeps its own alpha and counts as visible whatever the far fade gives.
        near = flag == 1;
    }
    const NativeFloat faded = alpha * c;
    // With the near fade on, alpha 1 and a falloff of 0.04 give 0.04, below 0.05 and so not
    // visible.
    return {faded, near ? alpha : faded, near || !data::native_less(faded, FADE_VISIBLE)};
}

}  // namespace ostwend::client
