/*
 * Animates a ring of quads around a position and hands back its geometry step by step. The caller
 * keeps the OrbitRing state; each step first updates its angles, sizes and alpha factor, then
 * builds the quads from those values, drawing jitter from the caller's random stream. Colours and
 * base height are set on the first active step, before any update reads them. Once the running
 * stage has ended, a last step clears the active flag yet still returns quads, and later calls
 * return nothing.
 */
#include "client/effects/ring/orbit_ring.hpp"

#include "data/effect/random_streams.hpp"
#include "data/effect/trails/trail_colours.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_trig.hpp"

#include <algorithm>
#include <bit>

namespace ostwend::client {

namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec4;

constexpr NativeFloat SPIN_STEP{0x3E3851ECu};   // 0.18
constexpr NativeFloat PHASE_A_STEP{0x3D80ADFDu};  // 2 pi / 100
constexpr NativeFloat PHASE_B_STEP{0x3D00ADFDu};  // pi / 100
constexpr NativeFloat QUARTER_TURN_BACK{0xBFC90FDBu};  // -pi/2
constexpr NativeFloat SEGMENT_ANGLE{0x3EC90FDBu};  // pi/8
constexpr NativeFloat TWO_PI{0x40C90FDBu};
constexpr double PI_WIDE = 3.1415927410125732;
constexpr std::uint32_t RING_COLOUR = 0x802AFFFFu;
constexpr std::uint16_t RUNNING_STEPS = 51;  // frame_count at which the running stage ends

NativeFloat word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }
double wide(NativeFloat v) { return std::bit_cast<float>(v.bits); }
bool nonzero(NativeFloat v) { return (v.bits & data::NATIVE_MAGNITUDE) != 0; }

// Once down by 2 pi above pi, then once up below -pi; an exact zero is left alone.
NativeFloat wrap_angle(NativeFloat a) {
    // One correction is enough for the spin: from 3.1, a step of 0.18 gives 3.28, which wraps to
    // about -3.00. Pi itself stays as it is, since the comparison is strict.
    if (!nonzero(a)) return a;
    if (wide(a) > PI_WIDE) a = data::native_minus(a, TWO_PI);
    if (wide(a) < -PI_WIDE) a = data::native_plus(a, TWO_PI);
    return a;
}

// A draw of the stream as a signed fraction of the amplitude, brought back toward zero from double.
NativeFloat jitter(data::Mt19937& random, NativeFloat amplitude) {
    // The signed reading spans -2^31 to 2^31 - 1, so scaling by 2^-31 keeps the result within plus
    // or minus the amplitude: a draw of 0x40000000 gives half of it.
    const auto s = static_cast<std::int32_t>(data::mt19937_next_u32(random));
    return data::native_narrow_toward_zero(static_cast<double>(s) * data::native_widen_flushed(amplitude) * 0x1p-31);
}

// Scales the top byte and keeps the lower 24 bits: alpha 128 with factor 0.5 becomes 64. The clamp
// turns a negative factor into alpha 0 instead of letting it wrap to a large one.
std::uint32_t faded(std::uint32_t colour, NativeFloat factor) {
    const NativeFloat alpha = data::native_mul(data::native_i32_to_f32(static_cast<std::int32_t>(colour >> 24)), factor);
    const std::int32_t a = std::clamp(data::native_f32_to_i32(alpha), 0, 255);
    return (colour & 0x00FFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
}

void running_update(OrbitRing& ring, const data::CoordinateSpace& origin) {
    using data::native_minus;
    using data::native_mul;
    using data::native_plus;
    ring.spin = wrap_angle(native_plus(ring.spin, SPIN_STEP));
    // The sine is taken before the phase advances, and alpha, offset, width, scale and both
    // jitters share it, so they swell and shrink together.
    const NativeFloat sa = data::native_sin_cos(ring.phase_a).sin;
    ring.alpha_factor = native_mul(sa, data::NATIVE_HALF);
    if (origin.kind != data::COORDINATE_PLAIN) {
        // Re-expresses the first two coordinates relative to the origin; the third is rebuilt
        // below from the base height.
        const NativeVec4 d = data::field_ring_delta(origin.origin, ring.position);
        ring.position[0] = native_plus(origin.origin[0], d[0]);
        ring.position[1] = native_plus(origin.origin[1], d[1]);
    }
    const data::NativeSinCos b = data::native_sin_cos(ring.phase_b);
    ring.tilt = native_mul(b.sin, data::NATIVE_HALF_PI);
    // Swings between 70 below and 50 above the base height; phase 0 gives the top.
    ring.position[2] = native_plus(native_minus(ring.base_height, word(10.0f)), native_mul(b.cos, word(60.0f)));
    // At a sine of 1 the offset is 90, the width 60 and the outer scale 3, so the outer edge is
    // 180 wide; at 0 they are 30, 30 and 1.
    ring.outer_offset = native_plus(native_mul(sa, word(60.0f)), word(30.0f));
    ring.width = native_plus(native_mul(sa, word(30.0f)), word(30.0f));
    ring.outer_scale = native_plus(native_mul(sa, data::NATIVE_TWO), data::NATIVE_ONE);
    ring.offset_jitter = native_mul(sa, word(0.2f));
    ring.tilt_jitter = native_mul(sa, word(0.1f));
    ring.phase_a = native_plus(ring.phase_a, PHASE_A_STEP);
    ring.phase_b = native_plus(ring.phase_b, PHASE_B_STEP);
    // Counting from 0, 51 updates raise the counter to 51 and the 52nd moves the stage on.
    if (ring.frame_count >= RUNNING_STEPS) {
        ++ring.stage;
        ring.frame_count = 0;
    } else {
        ++ring.frame_count;
    }
}

RingQuads build_quads(const OrbitRing& ring, data::Mt19937& random) {
    using data::native_mul;
    using data::native_plus;
    const NativeMat4 identity = data::native_identity_matrix();
    NativeMat4 m = data::vu_rotate_matrix(identity, 0, ring.spin);
    m = data::vu_rotate_matrix(m, 1, QUARTER_TURN_BACK);
    m = data::vu_rotate_matrix(m, 2, data::NATIVE_ZERO);
    const NativeMat4 q = data::vu_rotate_matrix(identity, 1, ring.tilt);
    const NativeFloat h = native_mul(ring.width, data::NATIVE_HALF);
    const NativeFloat minus_h = data::native_minus(data::NATIVE_ZERO, h);
    const NativeFloat p_low = native_mul(minus_h, ring.outer_scale);
    const NativeFloat p_high = native_mul(h, ring.outer_scale);
    const std::uint32_t inner = faded(ring.inner_colour, ring.alpha_factor);
    const std::uint32_t outer = faded(ring.outer_colour, ring.alpha_factor);
    const NativeFloat amp_offset = native_mul(ring.outer_offset, ring.offset_jitter);
    const NativeFloat amp_tilt = native_mul(ring.tilt, ring.tilt_jitter);
    RingQuads quads{};
    for (std::size_t i = 0; i < ORBIT_QUADS; ++i) {
        NativeFloat o = ring.outer_offset;
        // Offset is drawn before tilt, and a zero jitter factor draws nothing. Changing either
        // shifts the stream for every later draw.
        if (nonzero(ring.offset_jitter)) o = native_plus(o, jitter(random, amp_offset));
        o = native_plus(data::NATIVE_ZERO, o);
        const NativeMat4 a = nonzero(ring.tilt_jitter) ? data::vu_rotate_matrix(q, 1, jitter(random, amp_tilt)) : q;
        // An index of 9 gives 9 pi/8, wrapped to -7 pi/8.
        const NativeFloat theta =
            wrap_angle(native_mul(data::native_i32_to_f32(static_cast<std::int32_t>(i)), SEGMENT_ANGLE));
        const NativeMat4 x = data::vu_rotate_matrix(identity, 0, theta);
        NativeMat4 t{};
        for (std::size_t r = 0; r < 3; ++r) t[r] = data::vu_vec4_mul_mat4(m, x[r]);
        // The position goes in after the rotations, so they turn the quad about the ring's centre
        // without moving that centre.
        t[3] = ring.position;
        const auto corner = [&](NativeFloat y, NativeFloat z, bool tilted) {
            const NativeVec4 p{data::NATIVE_ZERO, y, z, data::NATIVE_ONE};
            return data::native_vec4_mul_mat4(t, tilted ? data::native_vec4_mul_mat4(a, p) : p);
        };
        // Corners alternate inner and outer edge, and the colours must keep the same order.
        quads[i] = {.corners = {corner(minus_h, data::NATIVE_ZERO, false), corner(p_low, o, true),
                                corner(h, data::NATIVE_ZERO, false), corner(p_high, o, true)},
                    .colours = {inner, outer, inner, outer}};
    }
    return quads;
}

}  // namespace

OrbitRing start_orbit_ring(const data::NativeVec4& position) { return OrbitRing{.position = position}; }

std::optional<RingQuads> step_idol_orbit(OrbitRing& ring, data::Mt19937& random, const data::CoordinateSpace& origin) {
    if (ring.active != 1) return std::nullopt;
    if (ring.stage == ORBIT_NOT_STARTED) {
        ring.inner_colour = data::trail_segment_colour(data::NATIVE_ONE, word(0.4f), RING_COLOUR);
        ring.outer_colour = data::trail_segment_colour(data::NATIVE_ZERO, data::NATIVE_ZERO, RING_COLOUR);
        ring.stage = ORBIT_RUNNING;
        // Saved before the first update, which overwrites this coordinate; reading it later would
        // make the height drift.
        ring.base_height = ring.position[2];
        running_update(ring, origin);
    } else if (ring.stage == ORBIT_FINAL) {
        ring.active = 0;
    } else {
        running_update(ring, origin);
    }
    return build_quads(ring, random);
}

}  // namespace ostwend::client
