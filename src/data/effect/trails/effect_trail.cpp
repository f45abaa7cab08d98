/*
 * Steps a trail record through its phases and turns its state into blades to draw.
 * step_trail_record drives it: the first step sets the colours and then runs like the ones after
 * it, and a running step advances the swing, the sine envelope, the position and the count.
 * trail_frame then reads the record, so the point and angles given to trail_blades reflect the
 * step just made.
 */
#include "data/effect/trails/effect_trail.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/effect/trails/trail_colours.hpp"
#include "data/native/native_trig.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat TRAIL_SWING_STEP{0x3E75C28Fu};  // 0.24
constexpr NativeFloat TRAIL_BYTE_UNIT_WORD{0x3B808081u};  // 1/255
constexpr NativeFloat TRAIL_HEAD_OPACITY{0x3F333333u};  // 0.7
constexpr NativeFloat TRAIL_FORTY{0x42200000u};
constexpr NativeFloat TRAIL_TWENTY{0x41A00000u};
constexpr NativeFloat TRAIL_TEN{0x41200000u};
constexpr NativeFloat TRAIL_ONE_AND_HALF{0x3FC00000u};

NativeFloat trail_channel(std::uint32_t colour, unsigned shift) {
    return native_mul(native_i32_to_f32(static_cast<std::int32_t>((colour >> shift) & 0xFFu)), TRAIL_BYTE_UNIT_WORD);
}

// The head is the base colour at full ramp and 0.7 opacity, the tail its zero end. head_rgb is
// unpacked from the finished head_colour, so it must be set after it.
void trail_colour(EffectTrail& t) {
    const std::uint32_t base = trail_base_colour(t.colour_index);
    t.head_colour = trail_segment_colour(NATIVE_ONE, TRAIL_HEAD_OPACITY, base);
    t.tail_colour = trail_segment_colour(NATIVE_ZERO, NATIVE_ZERO, base);
    t.head_rgb = {trail_channel(t.head_colour, 0), trail_channel(t.head_colour, 8), trail_channel(t.head_colour, 16),
                  NATIVE_ZERO};
}

void trail_run(EffectTrail& t, const TrailAnchor& anchor) {
    t.swing = normalize_yaw(native_plus(t.swing, TRAIL_SWING_STEP));
    // The envelope reads the angle before this step advances it, so a trail that starts at angle 0
    // has no length on its first step.
    const NativeFloat s = native_sin_cos(t.envelope_angle).sin;
    t.envelope = {s, native_mul(s, TRAIL_FORTY), native_mul(s, TRAIL_TWENTY), native_mul(s, TRAIL_TEN),
                  native_mul(s, TRAIL_ONE_AND_HALF)};
    if (anchor.mode != TRAIL_ANCHOR_KEEP) {
        const NativeVec4 d = field_ring_delta(anchor.point, t.position);
        t.position[0] = native_plus(anchor.point[0], d[0]);
        t.position[1] = native_plus(anchor.point[1], d[1]);
    }
    // A duration of 0 divides by zero, which the console answers with the signed maximum.
    t.envelope_angle = native_plus(t.envelope_angle, native_div(NATIVE_PI, native_i32_to_f32(t.duration)));
    // The test uses the count before the increment: with duration 10 and a count from 0, the
    // twelfth run sees 11 and ends the phase. The sum is made unsigned so that 32767 wraps without
    // signed overflow.
    const std::int16_t old = t.count;
    t.count = static_cast<std::int16_t>(static_cast<std::uint16_t>(old) + 1u);
    if (t.duration < old) {
        t.phase = TRAIL_ENDING;
        t.count = 0;
    }
}

}  // namespace

TrailFrame trail_frame(const EffectTrail& trail, const NativeVec4& attachment) {
    return {.point = {.position = trail.position,
                      .colour_a = trail.head_colour,
                      .colour_b = trail.tail_colour,
                      .length = trail.envelope[1],
                      .tilt = trail.swing,
                      .alpha_scale = trail.envelope[4],
                      .height_factor = NATIVE_HALF,
                      .width_factor = NATIVE_HALF,
                      .taper = NATIVE_ONE},
            .angles = {attachment[0], attachment[1], attachment[2]}};
}

TrailSegments step_trail_record(EffectTrail& trail, const NativeVec4& attachment, const TrailAnchor& anchor) {
    if (!trail.active) return std::nullopt;
    switch (trail.phase) {
    case TRAIL_NEW:
        trail_colour(trail);
        trail.phase = TRAIL_RUNNING;
        trail_run(trail, anchor);
        break;
    case TRAIL_RUNNING: trail_run(trail, anchor); break;
    case TRAIL_ENDING: trail.active = false; break;  // the last set is still drawn
    default: break;
    }
    // The ending step skips trail_run, so it draws the previous step's values again with the
    // current attachment.
    const TrailFrame frame = trail_frame(trail, attachment);
    return trail_blades(frame.point, frame.angles);
}

}  // namespace ostwend::data
