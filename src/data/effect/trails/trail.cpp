/*
 * Keeps a ribbon trail as a fixed pool of segments linked by index, from the newest at the head to
 * the oldest at the tail. update_trail_segment works out the point colours and empties the pool;
 * extend_trail then adds a segment at the head and may insert spline segments behind it, while
 * fade_trail ages the list and unlinks what has run out. A life of 0 marks a free slot, and
 * in_use, head and tail must change together with the links. Points are wrapped around the field
 * ring by word rules or by vector forms that give way to those rules when a lane saturates.
 */
#include "data/effect/trails/trail.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/trails/trail_colours.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_narrow.hpp"
#include "data/native/native_operators.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::data {
namespace {

constexpr NativeFloat TRAIL_INFINITY{0x7F800000u};
constexpr NativeFloat TRAIL_RAMP_OPACITY{0x3F333333u};  // 0.7
constexpr NativeFloat TRAIL_FADE{0x3ECCCCCDu};          // 0.4
constexpr NativeFloat TRAIL_THREE{0x40400000u};
constexpr NativeFloat TRAIL_HALF_RING{0x46BB8000u};  // 24000
constexpr NativeFloat TRAIL_RING{0x473B8000u};       // 48000

// The high byte is the opacity, 0x80 in each entry, which fade_trail later scales down.
constexpr std::array<std::uint32_t, 8> TRAIL_FIXED{
    0x80FFFFFFu, 0x80FFFF00u, 0x800080FFu, 0x80FF0000u, 0x800000FFu, 0x8000FF00u, 0x8000FFFFu, 0x80FF00FFu,
};

// Point arrays hold four entries and callers read entry count − 1, so a count outside 1..4 has to
// stop here.
std::size_t trail_count(const TrailDefinition& definition) {
    if (definition.point_count < 1 || definition.point_count > 4) invariant_failure("trail point count out of range");
    return static_cast<std::size_t>(definition.point_count);
}

// The component taken to the copy within half a ring of the origin's.
NativeFloat trail_wrap_component(NativeFloat value, NativeFloat origin) {
    // For value 47000 and origin 1000, d is 46000, which turns to −2000 and gives −1000. At most
    // one ring is added or taken, and a distance of exactly 24000 stays as it is.
    NativeFloat d = native_minus(value, origin);
    if (native_less(d, native_negate(TRAIL_HALF_RING))) d = native_plus(d, TRAIL_RING);
    else if (native_less(TRAIL_HALF_RING, d)) d = native_minus(d, TRAIL_RING);
    // The sum is made even when no turn was needed. Both operations round, so returning the value
    // itself could give different bits.
    return native_plus(origin, d);
}

void trail_wrap_point(NativeVec4& p, const CoordinateSpace& space) {
    p[0] = trail_wrap_component(p[0], space.origin[0]);
    p[1] = trail_wrap_component(p[1], space.origin[1]);
}

#if defined(__x86_64__)
#define OSTWEND_TRAIL_WIDE __attribute__((target("avx512f"), always_inline)) inline
/// The words with a zero exponent made the signed zeros they stand for.
OSTWEND_TRAIL_WIDE __m512i trail_flushed(__m512i x) {
    // Selects the lanes whose exponent bits are all clear; the AND then leaves only their sign.
    const __mmask16 zero = _mm512_testn_epi32_mask(x, _mm512_set1_epi32(0x7F800000));
    return _mm512_mask_and_epi32(x, zero, x, _mm512_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT)));
}
/// a + b rounded toward zero, flushed as native_plus flushes it; lanes at the largest magnitude or past it
/// (where the word rule must make the word) are added to `bad`.
OSTWEND_TRAIL_WIDE __m512i trail_wide_add(__m512i a, __m512i b, __mmask16& bad) {
    const __m512 x = rz_lanes::add(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b));
    const __m512i r = trail_flushed(_mm512_castps_si512(x));
    // Rounding toward zero turns an overflow into the largest finite number, so a lane holding
    // 0x7F7FFFFF may be a true sum or a cut one. Both are reported.
    bad |= _mm512_cmpge_epu32_mask(_mm512_and_epi32(r, _mm512_set1_epi32(0x7FFFFFFF)), _mm512_set1_epi32(0x7F7FFFFF));
    return r;
}
/// native_less's order key of flushed words: the signed magnitude.
OSTWEND_TRAIL_WIDE __m512i trail_key(__m512i x) {
    // Negating the magnitude of negative words lets an integer compare order them as numbers: −1.0
    // becomes −0x3F800000, below 0x3F800000 for 1.0, and both zeros become 0.
    const __m512i magnitude = _mm512_and_epi32(x, _mm512_set1_epi32(0x7FFFFFFF));
    const __mmask16 negative = _mm512_cmplt_epi32_mask(x, _mm512_setzero_si512());
    return _mm512_mask_sub_epi32(magnitude, negative, _mm512_setzero_si512(), magnitude);
}
#undef OSTWEND_TRAIL_WIDE

/// trail_wrap_point for the first `count` points of a segment at once, in one register of their sixteen words
/// (the x and y lanes wrapped, the others kept); false, with nothing changed, where a lane needs the word rule.
__attribute__((target("avx512f"))) bool trail_wrap_points_wide(std::array<NativeVec4, 4>& points, std::size_t count,
                                                               const CoordinateSpace& space) {
    // Each point takes four lanes, of which 0x3333 picks x and y. For a count of 2 the second mask
    // is 0xFF, which leaves 0x33.
    const __mmask16 lanes = static_cast<__mmask16>(0x3333u & ((1u << (4 * count)) - 1u));
    const __m512i words = _mm512_loadu_si512(points.data());
    // The arguments run from the highest lane down, so each row reads w, z, y, x and the origin's
    // x lands in lane 0 of its point.
    const __m512i xy = _mm512_set_epi32(0, 0, static_cast<int>(space.origin[1].bits), static_cast<int>(space.origin[0].bits),
                                        0, 0, static_cast<int>(space.origin[1].bits), static_cast<int>(space.origin[0].bits),
                                        0, 0, static_cast<int>(space.origin[1].bits), static_cast<int>(space.origin[0].bits),
                                        0, 0, static_cast<int>(space.origin[1].bits), static_cast<int>(space.origin[0].bits));
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT));
    const __m512i origin = trail_flushed(xy);
    __mmask16 bad = 0;
    // The subtraction is an addition of the origin with its sign flipped, so one helper covers
    // both the sum and the saturation check.
    __m512i d = trail_wide_add(trail_flushed(words), _mm512_xor_epi32(origin, sign), bad);
    const __m512i key = trail_key(d);
    const __mmask16 below = _mm512_cmplt_epi32_mask(key, _mm512_set1_epi32(-static_cast<int>(TRAIL_HALF_RING.bits)));
    const __mmask16 above = _mm512_cmplt_epi32_mask(_mm512_set1_epi32(static_cast<int>(TRAIL_HALF_RING.bits)), key);
    const __m512i ring = _mm512_set1_epi32(static_cast<int>(TRAIL_RING.bits));
    // The turn is plus one ring in lanes below, minus one ring in lanes above and zero in the
    // rest.
    const __m512i turn = _mm512_mask_mov_epi32(_mm512_mask_xor_epi32(ring, above, ring, sign), static_cast<__mmask16>(~(below | above)),
                                               _mm512_setzero_si512());
    __mmask16 turned_bad = 0;
    // The turned sum is made in all lanes, so its saturation goes to a separate mask. Only lanes
    // that take the turned value add it to the result's faults.
    const __m512i turned = trail_wide_add(d, turn, turned_bad);
    d = _mm512_mask_mov_epi32(d, below | above, turned);
    bad |= turned_bad & (below | above);
    const __m512i wrapped = trail_wide_add(origin, d, bad);
    // Saturation in z, w or points past the count does not matter. Returning before the store lets
    // the caller start again from the original words.
    if ((bad & lanes) != 0) return false;
    _mm512_storeu_si512(points.data(), _mm512_mask_mov_epi32(words, lanes, wrapped));
    return true;
}
#endif

/// trail_wrap_component on the scope's members, which agree with the word rules.
NativeFloat trail_wrap_component(const NativeHostUnit& unit, NativeFloat value, NativeFloat origin) {
    // Must keep the same steps in the same order as the word version, because each intermediate
    // result is rounded.
    NativeFloat d = unit.minus(value, origin);
    if (native_less(d, native_negate(TRAIL_HALF_RING))) d = unit.plus(d, TRAIL_RING);
    else if (native_less(TRAIL_HALF_RING, d)) d = unit.minus(d, TRAIL_RING);
    return unit.plus(origin, d);
}

#if defined(__x86_64__)
#define OSTWEND_TRAIL_EIGHT __attribute__((target("avx2,fma"), always_inline)) inline
/// a + b on the scope's rounding, which reads and makes zero-exponent words as signed zeros as native_plus does;
/// lanes at the largest magnitude or past it (where the word rule must make the word) are added to `bad`.
OSTWEND_TRAIL_EIGHT __m256i trail_eight_add(__m256i a, __m256i b, __m256i& bad) {
    const __m256 x = unit_lanes::add(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b));
    bad = _mm256_or_si256(bad, unit_lanes::saturated(x));
    return _mm256_castps_si256(x);
}
/// native_less's order key of flushed words: the signed magnitude.
OSTWEND_TRAIL_EIGHT __m256i trail_eight_key(__m256i x) {
    const __m256i magnitude = _mm256_and_si256(x, _mm256_set1_epi32(0x7FFFFFFF));
    // The shift gives all ones for a negative word, so the XOR and subtraction negate its
    // magnitude. A negative zero comes out as 0, equal to a positive one.
    const __m256i negative = _mm256_srai_epi32(x, 31);
    return _mm256_sub_epi32(_mm256_xor_si256(magnitude, negative), negative);
}
#undef OSTWEND_TRAIL_EIGHT

/// trail_wrap_points_wide in eight lanes, inside a scope: the x and y words of the four points in one register;
/// false, with nothing changed, where a lane needs the word rule.
__attribute__((target("avx2,fma"))) bool trail_wrap_points_eight(std::array<NativeVec4, 4>& points, std::size_t count,
                                                                 const CoordinateSpace& space) {
    // Points 0 and 2 in the low half, 1 and 3 in the high half.
    const __m256i front = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points[0].data()));
    const __m256i back = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(points[2].data()));
    // Each load covers two neighbouring points, and the unpack keeps the low x and y pair from
    // each half. This gives the pair order 0, 2, 1, 3, which the lane mask and lane_of below must
    // match.
    const __m256i words = _mm256_unpacklo_epi64(front, back);
    // The constants are the point number of each lane. A count of 3 enables points 0, 2 and 1 and
    // leaves out the last pair.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3));
    const __m256i origin = _mm256_set1_epi64x(static_cast<long long>(native_pack_pair(space.origin[0].bits, space.origin[1].bits)));
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(NATIVE_SIGN_BIT));
    __m256i bad = _mm256_setzero_si256();
    __m256i d = trail_eight_add(words, _mm256_xor_si256(origin, sign), bad);
    const __m256i key = trail_eight_key(d);
    // AVX2 compares signed integers only for equality and greater-than, so the less-than test has
    // its operands swapped.
    const __m256i below = _mm256_cmpgt_epi32(_mm256_set1_epi32(-static_cast<int>(TRAIL_HALF_RING.bits)), key);
    const __m256i above = _mm256_cmpgt_epi32(key, _mm256_set1_epi32(static_cast<int>(TRAIL_HALF_RING.bits)));
    const __m256i moved = _mm256_or_si256(below, above);
    const __m256i ring = _mm256_set1_epi32(static_cast<int>(TRAIL_RING.bits));
    const __m256i turn = _mm256_and_si256(moved, _mm256_xor_si256(ring, _mm256_and_si256(above, sign)));
    __m256i turned_bad = _mm256_setzero_si256();
    const __m256i turned = trail_eight_add(d, turn, turned_bad);
    d = _mm256_blendv_epi8(d, turned, moved);
    // Only lanes that were moved inherit the saturation of the turned sum.
    bad = _mm256_or_si256(bad, _mm256_and_si256(turned_bad, moved));
    const __m256i wrapped = trail_eight_add(origin, d, bad);
    if (!_mm256_testz_si256(bad, lanes)) return false;
    alignas(32) std::array<std::uint64_t, 4> pairs;
    _mm256_store_si256(reinterpret_cast<__m256i*>(pairs.data()), wrapped);
    static constexpr std::array<std::size_t, 4> lane_of{0, 2, 1, 3};  // the pair each point's words are in
    for (std::size_t j = 0; j < count; ++j) {
        points[j][0] = NativeFloat{native_pair_x(pairs[lane_of[j]])};
        points[j][1] = NativeFloat{native_pair_y(pairs[lane_of[j]])};
    }
    return true;
}
#endif

/// trail_wrap_point for the first `count` points.
void trail_wrap_points(std::array<NativeVec4, 4>& points, std::size_t count, const CoordinateSpace& space) {
#if defined(__x86_64__)
    // A refused wide attempt has written nothing, so the loop below can wrap the same points from
    // the start.
    if (native_detail::host_rounds_toward_zero && trail_wrap_points_wide(points, count, space)) return;
#endif
    for (std::size_t j = 0; j < count; ++j) trail_wrap_point(points[j], space);
}

// Bit 0 of the kind means that the space needs no wrapping; callers then leave the points alone.
bool trail_plain(const CoordinateSpace& space) { return (space.kind & 1u) != 0; }

// Leaves the segment marked free, and its points keep their old contents. Whoever takes it must
// set the life before taking another, or the same slot is found again.
void trail_reset_segment(TrailSegment& s, const std::array<std::uint32_t, 4>& colours) {
    s.life = 0;
    s.alpha = NATIVE_ONE;
    s.interpolated = 0;
    s.colours = colours;
    s.next.reset();
    s.prev.reset();
}

NativeFloat trail_life_word(std::int32_t life) { return native_i32_to_f32(life); }

}  // namespace

Trail new_trail(const TrailDefinition& definition) {
    Trail trail;
    trail.definition = definition;
    // Each added segment can bring up to subdivisions inserted ones and lives for life fades. A
    // life of 10 with 3 subdivisions gives 10 × 4 = 40 slots.
    const std::size_t pool =
        definition.life < 2 ? 1 : std::size_t{definition.life} * (std::size_t{definition.subdivisions} + 1);
    trail.segments.resize(pool);
    update_trail_segment(trail, 0);
    return trail;
}

// Gives each point a colour by its place along the axis where the first and last points lie
// furthest apart, then empties the trail. Changing the colour therefore drops the segments in use.
void update_trail_segment(Trail& trail, std::uint64_t colour_index) {
    const TrailDefinition& def = trail.definition;
    const std::size_t count = trail_count(def);
    const NativeVec4& first = def.points[0];
    const NativeVec4& last = def.points[count - 1];
    std::array<NativeFloat, 3> spread{};
    for (std::size_t a = 0; a < 3; ++a) spread[a] = native_abs(native_minus(last[a], first[a]));
    std::size_t axis = 2;
    // Absolute values have a clear sign bit, so their words compare like the numbers. Equal
    // spreads prefer x, then y, then z.
    if (spread[0].bits >= spread[1].bits && spread[0].bits >= spread[2].bits) axis = 0;
    else if (spread[1].bits >= spread[0].bits && spread[1].bits >= spread[2].bits) axis = 1;
    const NativeFloat d = spread[axis];

    std::array<NativeFloat, 4> t{NATIVE_ONE, NATIVE_ONE, NATIVE_ONE, NATIVE_ONE};
    // A spread too small to be a number (zero exponent) is taken as none, not divided by.
    if (native_exponent(d) != 0) {
        const double span = native_widen_flushed(d);
        for (std::size_t j = 0; j < count; ++j) {
            // With first at 2 and last at 6, a point at 3 gets (3 − 2) / 4 = 0.25. The division
            // runs in double and is narrowed once.
            t[j] = native_narrow_toward_zero(native_widen_flushed(native_minus(def.points[j][axis], first[axis])) / span);
        }
    } else {
        // The points in use share one t here, so they also share one colour.
        for (std::size_t j = 0; j < count; ++j) t[j] = TRAIL_INFINITY;
    }
    for (std::size_t j = 0; j < 4; ++j) trail.colours[j] = trail_point_colour(def.flags, colour_index, t[j]);

    for (TrailSegment& s : trail.segments) trail_reset_segment(s, trail.colours);
    trail.head.reset();
    trail.tail.reset();
    trail.in_use = 0;
}

// Fixed colours win when both flags are set, and with neither flag the colour is 0. The index is
// checked first, whichever flag applies.
std::uint32_t trail_point_colour(std::uint8_t flags, std::uint64_t colour_index, NativeFloat t) {
    if (colour_index >= TRAIL_FIXED.size()) invariant_failure("trail colour index out of range");
    if (flags & TRAIL_FIXED_COLOURS) return TRAIL_FIXED[colour_index];
    if (flags & TRAIL_RAMP_COLOURS)
        return trail_segment_colour(t, native_mul(t, TRAIL_RAMP_OPACITY), trail_base_colour(colour_index));
    return 0;
}

// Takes the first free slot, or recycles the oldest segment when the pool is full. In the second
// case in_use stays the same, as one segment leaves and one enters.
std::size_t take_trail_segment(Trail& trail) {
    std::size_t taken = trail.segments.size();
    for (std::size_t i = 0; i < trail.segments.size(); ++i) {
        if (trail.segments[i].life == 0) {
            taken = i;
            break;
        }
    }
    if (taken < trail.segments.size()) {
        ++trail.in_use;
    } else {
        if (!trail.tail) invariant_failure("trail pool full without a tail");
        taken = *trail.tail;
        // The tail moves to the next newer segment before the reset below clears that link.
        trail.tail = trail.segments[taken].next;
        if (trail.tail) trail.segments[*trail.tail].prev.reset();
    }
    trail_reset_segment(trail.segments[taken], trail.colours);
    return taken;
}

// Adds the definition's points, transformed by the frame, as the new head. With smoothing, it also
// fills the gap between the two segments before the head, so the curve trails one segment behind
// and the new one serves as a control point.
void extend_trail(Trail& trail, const NativeMat4& frame, const CoordinateSpace& space) {
    const TrailDefinition& def = trail.definition;
    const std::size_t count = trail_count(def);
    std::vector<TrailSegment>& seg = trail.segments;

    const std::size_t f = take_trail_segment(trail);
    if (!trail.tail) trail.tail = f;
    if (trail.head) seg[*trail.head].next = f;
    seg[f].prev = trail.head;
    trail.head = f;

    // The life must be set before the smoothing below takes more slots, since a life of 0 would
    // let this one be handed out again.
    seg[f].life = static_cast<std::int16_t>(def.life);
    for (std::size_t j = 0; j < count; ++j) seg[f].points[j] = native_vec4_mul_mat4(frame, def.points[j]);

    // The spline needs four segments: the new one, the two that bound the gap and one beyond them.
    if ((def.flags & TRAIL_SMOOTHING) == 0 || trail.in_use <= 3) return;
    const std::size_t e0 = seg[f].prev.value_or(f);
    const std::size_t d = seg[e0].prev.value_or(e0);
    // c is whatever is linked behind d; once an earlier call has filled that gap, it is an
    // inserted segment.
    const std::size_t c = seg[d].prev.value_or(d);
    const std::uint16_t steps = def.subdivisions;
    if (steps == 0) return;
    // With 3 subdivisions the step is 1/4 and t takes 0.25, 0.5 and 0.75. The ends are left out
    // because e0 and d already stand there.
    const NativeFloat step = native_div(NATIVE_ONE, native_i32_to_f32(std::int32_t{steps} + 1));
    std::size_t e = e0;
    for (std::int32_t v = 1; v <= steps; ++v) {
        const NativeFloat t = native_mul(native_i32_to_f32(v), step);
        const std::size_t n = take_trail_segment(trail);
        // Links n between the last placed segment and d, giving e0, n1, n2 and so on to d. The
        // take resets the links of n, so they are written after it.
        seg[e].prev = n;
        seg[d].next = n;
        seg[n].next = e;
        seg[n].prev = d;

        const std::int32_t life_e = seg[e].life;
        const std::int32_t life_d = seg[d].life;
        // Blends from the life of e toward that of d: lives 10 and 6 at t = 0.5 give 8. As e moves
        // on with each insertion, later lives start from the last inserted segment.
        const NativeFloat life =
            native_minus(trail_life_word(life_e), native_mul(t, trail_life_word(life_e - life_d)));
        // At least 1, because 0 would mark a linked segment as free.
        seg[n].life = static_cast<std::int16_t>(std::max(native_f32_to_i32(life), 1));
        seg[n].interpolated = 1;

        for (std::size_t j = 0; j < count; ++j) {
            if (!trail_plain(space)) {
                // The four control points must lie on the same side of the ring's seam. With
                // origin 23900, a point at −23900 becomes 24100; blended unwrapped, it would pull
                // the curve across the field. The stored points themselves are changed.
                for (const std::size_t k : {c, d, e0, f}) trail_wrap_point(seg[k].points[j], space);
            }
            seg[n].points[j] = trail_spline_point(def.flags, def.tension, t,
                                                  {seg[f].points[j], seg[e0].points[j], seg[d].points[j], seg[c].points[j]});
        }
        e = n;
    }
}

// Ages the segments from head to tail by one step, dims their colours and unlinks those whose life
// has run out.
void fade_trail(Trail& trail) {
    if (trail.in_use == 0) return;
    const std::size_t count = trail_count(trail.definition);
    const NativeFloat delta = native_div(TRAIL_FADE, native_i32_to_f32(trail.definition.life));
    std::vector<TrailSegment>& seg = trail.segments;
    std::optional<std::size_t> at = trail.head;
    // Kept apart because in_use falls during the walk; it also bounds the loop.
    const std::uint64_t walked = trail.in_use;
    for (std::uint64_t i = 0; i < walked && at; ++i) {
        TrailSegment& s = seg[*at];
        const std::size_t here = *at;
        at = s.prev;

        s.alpha = native_minus(s.alpha, delta);
        if (native_less(s.alpha, NATIVE_ZERO)) s.alpha = NATIVE_ZERO;
        for (std::size_t j = 0; j < count; ++j) {
            const std::int32_t opacity = static_cast<std::int32_t>(s.colours[j] >> 24);
            const std::int32_t faded = std::clamp(native_f32_to_i32(native_mul(native_i32_to_f32(opacity), s.alpha)), 0, 255);
            // The dimmed opacity is stored back, so the fade compounds. With a life of 4 the
            // alphas are 0.9 then 0.8, leaving about 0.72 of the starting opacity after two calls.
            s.colours[j] = (s.colours[j] & 0xFFFFFFu) | (static_cast<std::uint32_t>(faded) << 24);
        }
        const std::int16_t before = s.life;
        s.life = static_cast<std::int16_t>(before - 1);
        // A life of 2 drops to 1 and stays, while a life of 1 is released in this call.
        if (before > 1) continue;
        s.life = 0;
        --trail.in_use;
        // Joins the neighbours around the released slot. Its own links stay as they were until it
        // is taken again.
        if (s.next) seg[*s.next].prev = s.prev;
        if (s.prev) seg[*s.prev].next = s.next;
        if (trail.head == here) trail.head = s.prev;
        if (trail.tail == here) trail.tail = s.next;
    }
}

void wrap_trail_points(Trail& trail, const CoordinateSpace& space) {
    if (trail_plain(space)) return;
#if defined(__x86_64__)
    if (!native_detail::host_rounds_toward_zero && native_detail::host_eight_lanes) {
        // Eight lanes on the scope's rounding, one scope for every segment.
        const std::size_t count = trail_count(trail.definition);
        // The scope must last for the whole loop: trail_wrap_points_eight takes no unit and relies
        // on the rounding in force.
        const NativeHostUnit unit;
        for (TrailSegment& s : trail.segments) {
            // Free slots are skipped. Where the vector form refuses, it has left the points
            // unchanged for the loop below.
            if (s.life == 0 || trail_wrap_points_eight(s.points, count, space)) continue;
            for (std::size_t j = 0; j < count; ++j)
                for (std::size_t k = 0; k < 2; ++k) s.points[j][k] = trail_wrap_component(unit, s.points[j][k], space.origin[k]);
        }
        return;
    }
#endif
    for (TrailSegment& s : trail.segments) {
        if (s.life == 0) continue;
        const std::size_t count = trail_count(trail.definition);
        trail_wrap_points(s.points, count, space);
    }
}

NativeVec4 trail_spline_point(std::uint8_t flags, NativeFloat tension, NativeFloat t,
                              const std::array<NativeVec4, 4>& p) {
    using namespace native_operators;
    // Only x, y and z are interpolated; w stays 1 so the result is a point.
    NativeVec4 out{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    const NativeFloat t2 = t * t;
    const NativeFloat t3 = t2 * t;
    if (flags & TRAIL_BEZIER) {
        const NativeFloat u = NATIVE_ONE - t;
        const NativeFloat u2 = u * u;
        // At t = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125. This curve runs from p0 to p3,
        // unlike the Hermite one.
        const std::array<NativeFloat, 4> weight{u2 * u, (TRAIL_THREE * t) * u2, (TRAIL_THREE * t2) * u, t3};
        for (std::size_t a = 0; a < 3; ++a)
            out[a] = ((weight[0] * p[0][a] + weight[1] * p[1][a]) + weight[2] * p[2][a]) + weight[3] * p[3][a];
        return out;
    }
    // Hermite basis from p1 to p2 with the cardinal tangents (1 − a)(p2 − p0)/2 and (1 − a)(p3 − p1)/2.
    const NativeFloat s = (NATIVE_ONE - tension) * NATIVE_HALF;
    // At t = 0.5 the four factors are 0.5, 0.125, 0.5 and −0.125. The grouping is part of the
    // result, since each operation rounds.
    const NativeFloat h00 = ((NATIVE_TWO * t3) - (TRAIL_THREE * t2)) + NATIVE_ONE;
    const NativeFloat h10 = (t3 - (NATIVE_TWO * t2)) + t;
    const NativeFloat h01 = (TRAIL_THREE * t2) - (NATIVE_TWO * t3);
    const NativeFloat h11 = t3 - t2;
    for (std::size_t a = 0; a < 3; ++a) {
        // A tension of 1 makes s zero, which removes both tangents and leaves a plain blend of p1
        // and p2.
        const NativeFloat m1 = s * (p[2][a] - p[0][a]);
        const NativeFloat m2 = s * (p[3][a] - p[1][a]);
        out[a] = ((h00 * p[1][a] + h10 * m1) + h01 * p[2][a]) + h11 * m2;
    }
    return out;
}

// Other kinds use the frame as it is. An offset attachment turns about axis 2, then 1, then 0,
// carries the three rotation rows through the frame and puts the transformed offset in the last
// row. Rotations do not commute, so the order matters.
NativeMat4 attachment_frame(const NativeMat4& frame, const TrailAttachment& attachment) {
    if (attachment.kind != TRAIL_OFFSET_ATTACHMENT) return frame;
    const NativeVec4 p = native_vec4_mul_mat4(frame, attachment.offset);
    NativeMat4 r = vu_rotate_matrix(native_identity_matrix(), 2, attachment.angles[2]);
    r = vu_rotate_matrix(r, 1, attachment.angles[1]);
    r = vu_rotate_matrix(r, 0, attachment.angles[0]);
    NativeMat4 out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = vu_vec4_mul_mat4(frame, r[i]);
    out[3] = p;
    return out;
}

// With one point the tip is that point; otherwise it is the midpoint of the last two, so a count
// of 3 averages points 1 and 2.
NativeVec4 trail_tip_point(const NativeMat4& frame, std::span<const NativeVec4> points, std::size_t count) {
    if (count == 0 || count > points.size()) invariant_failure("trail tip needs a point");
    const NativeVec4 a = native_vec4_mul_mat4(frame, points[count - 1]);
    if (count == 1) return a;
    const NativeVec4 b = native_vec4_mul_mat4(frame, points[count - 2]);
    return {native_mul(native_plus(a[0], b[0]), NATIVE_HALF), native_mul(native_plus(a[1], b[1]), NATIVE_HALF),
            native_mul(native_plus(a[2], b[2]), NATIVE_HALF), NATIVE_ONE};
}

}  // namespace ostwend::data
