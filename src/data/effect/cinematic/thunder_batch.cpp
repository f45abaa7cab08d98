#include "data/effect/cinematic/thunder_batch.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_events.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ostwend::data {

// Named apart, as the unity build shares one anonymous namespace among the cinematic modules.
namespace {
namespace thunder_lanes {

constexpr std::uint32_t INNER = THUNDER_POINTS - 2;
constexpr std::uint32_t BARRAGE_STEPS = 60;
constexpr NativeFloat FADE_STEP{0x3D888889u};     // 0.06666667
constexpr NativeFloat QUARTER_BACK{0xBFC90FDBu};  // −1.5707964
constexpr NativeFloat DROP{0x42C80000u};          // 100 between inner points

// Far enough in that no square, sum or quotient of the step can reach the end of the range.
bool moderate(const NativeVec4& q) {
    return std::ranges::all_of(q, [](NativeFloat v) { return native_exponent(v) < 127 + 60; });
}

ThunderPoint thunder_point(const NativeVec4& field, const RingReference& ring) {
    return {field, ring.mode == COORDINATE_PLAIN ? field : field_ring_delta(ring.origin, field)};
}

bool batched(const DelayedThunder& t, const RingReference& ring) {
    if (t.finished || (t.tier == 4 && t.counter < BARRAGE_STEPS)) return false;
    if (ring.mode != COORDINATE_PLAIN && !moderate(ring.origin)) return false;
    return std::ranges::all_of(t.falls, [](const FallingThunder& f) {
        return f.finished || (moderate(f.start) && moderate(f.end));
    });
}

// The inner points' heights: −i × 100 − 100.
const std::array<NativeFloat, INNER> HEIGHTS = [] {
    std::array<NativeFloat, INNER> h{};
    for (std::uint32_t i = 0; i < INNER; ++i)
        h[i] = native_minus(native_negate(native_mul(native_i32_to_f32(static_cast<std::int32_t>(i)), DROP)),
                                  DROP);
    return h;
}();

const NativeMat4 QUARTER = vu_rotate_matrix(native_identity_matrix(), 2, QUARTER_BACK);

/// A segment's transform from its angles and scaled length, one turn or product at a time.
NativeMat4 segment_one_by_one(const NativeHostUnit& unit, NativeFloat pitch, NativeFloat heading,
                              NativeFloat scaled_length, const NativeVec4& at) {
    static constexpr std::array<std::uint32_t, 2> axes{1, 2};
    const std::array<NativeFloat, 2> angles{pitch, heading};
    std::array<NativeMat4, 2> turns;
    vu_rotation_matrices(unit, axes, angles, turns);
    NativeMat4 m = native_identity_matrix();
    m[0][0] = NativeFloat{0x40400000u};  // 3.0
    m[1][1] = scaled_length;
    m[2][2] = NativeFloat{0x40400000u};
    m = vu_mat4_mul(unit, QUARTER, m);
    m = vu_turn_matrix(unit, m, turns[0]);
    m = vu_turn_matrix(unit, m, turns[1]);
    m = vu_mat4_mul(unit, QUARTER, m);
    m[3] = at;
    return m;
}

#if defined(__x86_64__)

#define THUNDER_LANES __attribute__((target("avx512f"), always_inline)) inline
#define THUNDER_KERNEL __attribute__((target("avx512f")))

using Lanes = __m512;

// The unit's operations on sixteen lanes, as assembly so that the compiler neither folds them at its own
// rounding nor moves them out of the scope.
THUNDER_LANES Lanes add(Lanes a, Lanes b) {
    Lanes r;
    asm volatile("vaddps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
THUNDER_LANES Lanes sub(Lanes a, Lanes b) {
    Lanes r;
    asm volatile("vsubps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
THUNDER_LANES Lanes mul(Lanes a, Lanes b) {
    Lanes r;
    asm volatile("vmulps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
THUNDER_LANES Lanes div(Lanes a, Lanes b) {
    Lanes r;
    asm volatile("vdivps %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
    return r;
}
THUNDER_LANES Lanes root(Lanes a) {
    Lanes r;
    asm volatile("vsqrtps %1, %0" : "=v"(r) : "v"(a));
    return r;
}

THUNDER_LANES Lanes word(std::uint32_t bits) { return _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int>(bits))); }
THUNDER_LANES __m512i bits_of(Lanes a) { return _mm512_castps_si512(a); }
THUNDER_LANES Lanes load(const std::uint32_t* p) { return _mm512_castsi512_ps(_mm512_loadu_si512(p)); }
THUNDER_LANES void store(std::uint32_t* p, Lanes a) { _mm512_storeu_si512(p, bits_of(a)); }
THUNDER_LANES __m512i exponents(Lanes a) { return _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, bits_of(a), 23), _mm512_set1_epi32(0xFF)); }
THUNDER_LANES __mmask16 zero_exponent(Lanes a) { return _mm512_cmpeq_epi32_mask(exponents(a), _mm512_setzero_si512()); }
THUNDER_LANES __mmask16 sign_set(Lanes a) { return _mm512_cmplt_epi32_mask(bits_of(a), _mm512_setzero_si512()); }
THUNDER_LANES Lanes magnitude(Lanes a) { return _mm512_castsi512_ps(_mm512_and_si512(bits_of(a), _mm512_set1_epi32(0x7FFFFFFF))); }
THUNDER_LANES Lanes flipped(Lanes a) { return _mm512_castsi512_ps(_mm512_xor_si512(bits_of(a), _mm512_set1_epi32(static_cast<int>(0x80000000u)))); }
THUNDER_LANES Lanes signs(Lanes a) { return _mm512_castsi512_ps(_mm512_and_si512(bits_of(a), _mm512_set1_epi32(static_cast<int>(0x80000000u)))); }
THUNDER_LANES Lanes pick(__mmask16 m, Lanes when_clear, Lanes when_set) { return _mm512_mask_blend_ps(m, when_clear, when_set); }

/// The root of |x| as native_sqrt and the unit's root make it: a zero root keeps x's sign alone.
THUNDER_LANES Lanes native_root(Lanes x) {
    const Lanes r = root(magnitude(x));
    return pick(_mm512_cmpeq_epi32_mask(bits_of(r), _mm512_setzero_si512()), r, signs(x));
}

/// R(axis, a)'s words as vu_rotation_matrices makes them: cos, +sin and −sin, each lane a small argument.
struct Turn {
    Lanes c, plus, minus;
};

THUNDER_LANES Turn turn_of(Lanes a) {
    const Lanes zero = _mm512_setzero_ps();
    const __mmask16 negative = sign_set(a) & ~zero_exponent(a);
    const Lanes half_pi = word(NATIVE_HALF_PI.bits);
    const Lanes b = pick(negative, sub(half_pi, a), add(half_pi, a));
    const Lanes b2 = mul(b, b);
    const Lanes c = add(add(add(add(b, mul(mul(b, word(0xBE2AAAA4)), b2)), mul(mul(mul(b, word(0x3C08873E)), b2), b2)),
                            mul(mul(mul(mul(b, word(0xB94FB21F)), b2), b2), b2)),
                        mul(mul(mul(mul(mul(b, word(0x362E9C14)), b2), b2), b2), b2));
    Lanes s = native_root(sub(word(NATIVE_ONE.bits), mul(c, c)));
    s = pick(negative, add(zero, s), sub(zero, s));
    return {add(zero, c), add(zero, s), sub(zero, s)};
}

struct Matrix {
    Lanes e[4][4];
};

/// Rows of m through t, each column summed in order: vu_mat4_mul(t, m) where every product stays in range.
THUNDER_LANES Matrix through(const Matrix& m, const Matrix& t) {
    Matrix out;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            out.e[i][j] = add(add(add(mul(m.e[i][0], t.e[0][j]), mul(m.e[i][1], t.e[1][j])), mul(m.e[i][2], t.e[2][j])),
                              mul(m.e[i][3], t.e[3][j]));
    return out;
}

THUNDER_LANES Matrix about_y(const Turn& r) {
    const Lanes o = _mm512_setzero_ps(), one = word(NATIVE_ONE.bits);
    return {{{r.c, o, r.minus, o}, {o, one, o, o}, {r.plus, o, r.c, o}, {o, o, o, one}}};
}
THUNDER_LANES Matrix about_z(const Turn& r) {
    const Lanes o = _mm512_setzero_ps(), one = word(NATIVE_ONE.bits);
    return {{{r.c, r.plus, o, o}, {r.minus, r.c, o, o}, {o, o, one, o}, {o, o, o, one}}};
}

THUNDER_LANES __mmask16 below(__m512i x, std::uint32_t w) { return _mm512_cmplt_epi32_mask(x, _mm512_set1_epi32(static_cast<int>(w))); }
/// c + w × tail, a step of the arctangent's sums.
THUNDER_LANES Lanes term(std::uint32_t c, Lanes w, Lanes tail) { return add(word(c), mul(w, tail)); }

/// The arctangent of x (positive, its word within [0x31000000, 0x507FFFFF]) as the library reduces and sums it.
THUNDER_LANES Lanes atan_lanes(Lanes x) {
    const __m512i ix = bits_of(x);
    const __mmask16 plain = below(ix, 0x3EE00000);
    const __mmask16 id0 = below(ix, 0x3F300000) & ~plain;
    const __mmask16 id1 = below(ix, 0x3F980000) & ~below(ix, 0x3F300000);
    const __mmask16 id2 = below(ix, 0x401C0000) & ~below(ix, 0x3F980000);
    const Lanes one = word(NATIVE_ONE.bits), one_half = word(0x3FC00000);
    Lanes num = word(NATIVE_MINUS_ONE.bits);
    Lanes den = x;
    num = pick(id2, num, sub(x, one_half));
    den = pick(id2, den, add(mul(x, one_half), one));
    num = pick(id1, num, sub(x, one));
    den = pick(id1, den, add(x, one));
    num = pick(id0, num, sub(add(x, x), one));
    den = pick(id0, den, add(x, word(NATIVE_TWO.bits)));
    const Lanes r = pick(plain, div(num, den), x);
    const Lanes z = mul(r, r);
    const Lanes w = mul(z, z);
    const Lanes s1 = mul(z, term(0x3EAAAAAB, w, term(0x3E124924, w, term(0x3DBA2E6E, w, term(0x3D886B34, w, term(0x3D4BDA59, w, word(0x3C8569D7)))))));
    const Lanes s2 = mul(w, term(0xBE4CCCCC, w, term(0xBDE38E38, w, term(0xBD9D8795, w, term(0xBD6EF16A, w, word(0xBD15A221))))));
    const Lanes t = mul(r, add(s1, s2));
    // The reduction's id 0 to 3 picks atan(0.5), atan(1), atan(1.5) or π/2, high and low.
    const __m512i id = _mm512_mask_blend_epi32(id0, _mm512_mask_blend_epi32(id1, _mm512_mask_blend_epi32(id2, _mm512_set1_epi32(3), _mm512_set1_epi32(2)), _mm512_set1_epi32(1)), _mm512_setzero_si512());
    const Lanes hi = _mm512_maskz_permutexvar_ps(0xFFFF, id, _mm512_castsi512_ps(_mm512_setr_epi32(0x3EED6338, 0x3F490FDA, 0x3F7B985D, 0x3FC90FDA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    const Lanes lo = _mm512_maskz_permutexvar_ps(0xFFFF, id, _mm512_castsi512_ps(_mm512_setr_epi32(0x31AC3769, 0x33222167, 0x33140FB4, 0x33A22168, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)));
    return pick(plain, sub(hi, sub(sub(t, lo), r)), sub(r, t));
}

/// native_atan2(unit, y, x) in the lanes the quotient's arctangent serves; the others are set in `special`.
THUNDER_LANES Lanes atan2_lanes(Lanes y, Lanes x, __mmask16& special) {
    const __m512i mag_y = bits_of(magnitude(y)), mag_x = bits_of(magnitude(x));
    const __m512i k = _mm512_maskz_srai_epi32(0xFFFF, _mm512_sub_epi32(mag_y, mag_x), 23);
    special = _mm512_cmpeq_epi32_mask(bits_of(x), _mm512_set1_epi32(0x3F800000)) | zero_exponent(y) | zero_exponent(x) |
              _mm512_cmpgt_epi32_mask(k, _mm512_set1_epi32(60)) |
              (sign_set(x) & _mm512_cmplt_epi32_mask(k, _mm512_set1_epi32(-60)));
    const Lanes q = magnitude(div(y, x));
    special |= _mm512_cmpgt_epi32_mask(bits_of(q), _mm512_set1_epi32(0x507FFFFF)) |
               _mm512_cmplt_epi32_mask(bits_of(q), _mm512_set1_epi32(0x31000000));
    const Lanes z = atan_lanes(q);
    const Lanes pi = word(0x40490FDA);
    const Lanes z_lo = sub(z, word(0x34222168));
    const __mmask16 sy = sign_set(y), sx = sign_set(x);
    Lanes r = pick(sy, z, flipped(z));
    r = pick(sx & ~sy, r, sub(pi, z_lo));
    return pick(sx & sy, r, sub(z_lo, pi));
}

/// heading_of: the arctangent turned a quarter and brought into (−π, π].
THUNDER_LANES Lanes heading_lanes(Lanes atan) {
    const Lanes pi = word(0x40490FDB), two_pi = word(NATIVE_TWO_PI.bits);
    const Lanes h = add(atan, word(NATIVE_HALF_PI.bits));
    const __mmask16 over = _mm512_cmp_ps_mask(pi, h, _CMP_LT_OQ) & ~zero_exponent(h);
    const Lanes lowered = sub(h, two_pi);
    const Lanes g = pick(over, h, lowered);
    const __mmask16 under = _mm512_cmp_ps_mask(g, flipped(pi), _CMP_LT_OQ) & ~zero_exponent(g);
    return pick(under, g, add(g, two_pi));
}

/// r × range × 2^-31 in double, rounded to nearest, then narrowed toward zero: scale_random of eight draws.
THUNDER_LANES void scale_draws(const std::uint32_t* r, double range, std::uint32_t* out) {
    const __m512d v = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r)));
    const __m512d p = _mm512_maskz_mul_round_pd(0xFF, v, _mm512_set1_pd(range), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d s = _mm512_maskz_mul_round_pd(0xFF, p, _mm512_set1_pd(0x1p-31), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_castps_si256(_mm512_maskz_cvt_roundpd_ps(0xFF, s, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}

/// Lanes a kernel call takes: a few registers' worth, so that their chains overlap.
constexpr std::size_t BLOCK = 64;

/// A block of inner points: their draws, heights and bolts' origins in; their relative positions out.
struct PointLanes {
    alignas(64) std::uint32_t r1[BLOCK], r2[BLOCK], height[BLOCK], origin[4][BLOCK], out[4][BLOCK];
};

/// A block of segments: their end points' relatives and the fields' heights in; the angles, the scaled length,
/// the transform's first three rows and which lanes need the one-by-one forms (1 pitch, 2 heading, 4 length) out.
struct SegmentLanes {
    alignas(64) std::uint32_t a[3][BLOCK], b[3][BLOCK], a_z[BLOCK], b_z[BLOCK];
    alignas(64) std::uint32_t pitch[BLOCK], heading[BLOCK], scaled[BLOCK], rows[12][BLOCK], special[BLOCK];
};

THUNDER_KERNEL void inner_points(PointLanes& p, std::size_t n) {
    alignas(64) std::uint32_t jitter[BLOCK], angle[BLOCK];
    for (std::size_t i = 0; i < n; i += 8) {
        scale_draws(p.r1 + i, 100.0, jitter + i);
        scale_draws(p.r2 + i, 3.1415927410125732, angle + i);
    }
    const Lanes zero = _mm512_setzero_ps(), one = word(NATIVE_ONE.bits);
    for (std::size_t i = 0; i < n; i += 16) {
    const Lanes j = load(jitter + i), h = load(p.height + i);
    const Turn r = turn_of(load(angle + i));
    // (j, 0, h, 1) through R(z): rows (c, s, 0, 0), (−s, c, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1).
    const Lanes v[4]{
        add(add(add(mul(j, r.c), mul(zero, r.minus)), mul(h, zero)), mul(one, zero)),
        add(add(add(mul(j, r.plus), mul(zero, r.c)), mul(h, zero)), mul(one, zero)),
        add(add(add(mul(j, zero), mul(zero, zero)), mul(h, one)), mul(one, zero)),
        add(add(add(mul(j, zero), mul(zero, zero)), mul(h, zero)), mul(one, one)),
    };
    for (std::size_t k = 0; k < 4; ++k) store(p.out[k] + i, add(v[k], load(p.origin[k] + i)));
    }
}

THUNDER_KERNEL void segment_turns(SegmentLanes& s, std::size_t n) {
    const Lanes zero = _mm512_setzero_ps(), one = word(NATIVE_ONE.bits), three = word(0x40400000u);
    Matrix quarter;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) quarter.e[i][j] = word(QUARTER[i][j].bits);
    for (std::size_t i = 0; i < n; i += 16) {
    const Lanes dx = sub(load(s.b[0] + i), load(s.a[0] + i));
    const Lanes dy = sub(load(s.b[1] + i), load(s.a[1] + i));
    const Lanes dz = sub(load(s.b[2] + i), load(s.a[2] + i));
    const Lanes ground = add(mul(dx, dx), mul(dy, dy));
    const Lanes across = native_root(ground);
    const Lanes scaled = mul(native_root(add(ground, mul(dz, dz))), word(0x3A91A2B4u));
    __mmask16 pitch_special = 0, heading_special = 0;
    const Lanes pitch = atan2_lanes(sub(load(s.a_z + i), load(s.b_z + i)), across, pitch_special);
    const Lanes heading = heading_lanes(atan2_lanes(dy, dx, heading_special));
    // With the points in moderate range every product of the chain stays a plain sum without underflow while
    // the scaled length lies in range; a lane outside it (which such points should not give) is made one by one.
    const __m512i e = exponents(scaled);
    const __mmask16 length_special = ~zero_exponent(scaled) & (_mm512_cmplt_epi32_mask(e, _mm512_set1_epi32(80)) |
                                                               _mm512_cmpgt_epi32_mask(e, _mm512_set1_epi32(175)));
    __m512i flags = _mm512_maskz_mov_epi32(pitch_special, _mm512_set1_epi32(1));
    flags = _mm512_or_si512(flags, _mm512_maskz_mov_epi32(heading_special, _mm512_set1_epi32(2)));
    flags = _mm512_or_si512(flags, _mm512_maskz_mov_epi32(length_special, _mm512_set1_epi32(4)));
    _mm512_store_si512(s.special + i, flags);
    store(s.pitch + i, pitch);
    store(s.heading + i, heading);
    store(s.scaled + i, scaled);
    const Matrix d{{{three, zero, zero, zero}, {zero, scaled, zero, zero}, {zero, zero, three, zero}, {zero, zero, zero, one}}};
    const Matrix m = through(through(through(through(d, quarter), about_y(turn_of(pitch))), about_z(turn_of(heading))), quarter);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c) store(s.rows[4 * r + c] + i, m.e[r][c]);
    }
}

#undef THUNDER_LANES
#undef THUNDER_KERNEL

#endif

}  // namespace thunder_lanes
}  // namespace

bool ThunderBatch::host_side_by_side() {
#if defined(__x86_64__)
    return native_detail::host_rounds_toward_zero;
#else
    return false;
#endif
}

bool ThunderBatch::gather(CinematicWorld& world, std::uint64_t owner, DelayedThunder& thunder,
                          const NativeVec4& moved_position, const RingReference& ring, bool moved,
                          const ViewFrame& view, const CinematicDraw& draw, std::vector<ThunderEvent>& events) {
    if (!side_by_side_ || !thunder_lanes::batched(thunder, ring)) return false;
    if (moved) thunder.target = moved_position;
    if (thunder.tier == 4) ++thunder.counter;
    bool stepped = false;
    for (std::size_t i = 0; i < THUNDER_FALLS; ++i) {
        FallingThunder& fall = thunder.falls[i];
        if (fall.finished) continue;
        stepped = true;
        const std::uint32_t count = std::min(fall.segment_count, THUNDER_SEGMENTS);
        falls_.push_back({owner, i, world.outputs.size(), count, static_cast<std::uint32_t>(draws_.size() / 2),
                          ring.mode != COORDINATE_PLAIN, ring.origin, nullptr});
        // The segments keep the fade they were drawn with; their transforms come when the batch finishes.
        for (std::uint32_t j = 0; j < count; ++j) world.outputs.emplace_back(ThunderSegment{{}, fall.fade, i});
        fall.points[0] = thunder_lanes::thunder_point(fall.start, ring);
        fall.points[THUNDER_POINTS - 1] = thunder_lanes::thunder_point(fall.end, ring);
        if (!draw.owner) cinematic_draw(draw);  // an owner-less program stops where its first draw would
        const std::size_t first = draws_.size();
        draws_.resize(first + 2 * thunder_lanes::INNER);
        draw.source->next_cinematic_randoms(*draw.owner, draw.local, std::span(draws_).subspan(first));
        if (fall.segment_count < THUNDER_SEGMENTS && ++fall.segment_count == THUNDER_SEGMENTS)
            fall.state = THUNDER_GROWN;
        if (fall.state == THUNDER_GROWN) fall.state = THUNDER_FADING;
        if (fall.state == THUNDER_FADING) {
            fall.fade = native_minus(fall.fade, thunder_lanes::FADE_STEP);
            if (native_less(fall.fade, NATIVE_ZERO)) {
                fall.fade = NATIVE_ZERO;
                fall.finished = true;
            }
        }
        if (!thunder.landed[i] && fall.state == THUNDER_FADING)
            delayed_thunder_landing(thunder, i, moved_position, moved, view, events);
    }
    if (!stepped) thunder.finished = true;
    return true;
}

void ThunderBatch::finish(CinematicWorld& world, std::size_t outputs_kept) {
    if (falls_.empty()) return;
    // The owners' records stay put through the step: an owner's program object lives until the step is over.
    DelayedThunder* thunder = nullptr;
    std::uint64_t owner = 0;
    for (Fall& f : falls_) {
        if (thunder == nullptr || f.owner != owner) {
            owner = f.owner;
            thunder = std::get_if<DelayedThunder>(&cinematic_owner_entry(world.delayed_owners, owner).state);
            if (thunder == nullptr) invariant_failure("internal error: entered unreachable code: batched thunder owner");
        }
        f.fall = &thunder->falls[f.index];
    }
#if defined(__x86_64__)
    // The inner points a block at a time, then the segments, whose ends they are.
    thunder_lanes::PointLanes p{};
    std::array<ThunderPoint*, thunder_lanes::BLOCK> point_at{};
    std::size_t lane = 0;
    const auto place_points = [&] {
        thunder_lanes::inner_points(p, lane);
        for (std::size_t l = 0; l < lane; ++l) {
            NativeVec4 relative;
            for (std::size_t k = 0; k < 4; ++k) relative[k] = NativeFloat{p.out[k][l]};
            *point_at[l] = {relative, relative};
        }
        lane = 0;
    };
    {
        const NativeHostUnit unit;
        for (const Fall& f : falls_) {
            const NativeVec4& origin = f.fall->points[0].relative;
            for (std::uint32_t i = 0; i < thunder_lanes::INNER; ++i) {
                p.r1[lane] = draws_[2 * (f.points + i)];
                p.r2[lane] = draws_[2 * (f.points + i) + 1];
                p.height[lane] = thunder_lanes::HEIGHTS[i].bits;
                for (std::size_t k = 0; k < 4; ++k) p.origin[k][lane] = origin[k].bits;
                point_at[lane] = &f.fall->points[i + 1];
                if (++lane == thunder_lanes::BLOCK) place_points();
            }
        }
        if (lane != 0) place_points();
    }
    // Turned back onto the ring outside the unit, as the bolt's own step does.
    for (const Fall& f : falls_)
        if (f.ring)
            for (std::uint32_t i = 1; i <= thunder_lanes::INNER; ++i)
                f.fall->points[i].field = field_ring_offset(f.origin, f.fall->points[i].relative);

    const NativeHostUnit unit;
    thunder_lanes::SegmentLanes s{};
    std::array<const ThunderPoint*, thunder_lanes::BLOCK> segment_at{};
    std::array<ThunderSegment*, thunder_lanes::BLOCK> output_at{};
    const auto make_segments = [&] {
        thunder_lanes::segment_turns(s, lane);
        for (std::size_t l = 0; l < lane; ++l) {
            const ThunderPoint& a = *segment_at[l];
            const ThunderPoint& b = *(segment_at[l] + 1);
            NativeMat4& out = output_at[l]->transform;
            const std::uint32_t special = s.special[l];
            if (special == 0) {
                for (std::size_t r = 0; r < 3; ++r)
                    for (std::size_t c = 0; c < 4; ++c) out[r][c] = NativeFloat{s.rows[4 * r + c][l]};
                out[3] = a.field;
                continue;
            }
            NativeFloat pitch{s.pitch[l]};
            NativeFloat heading{s.heading[l]};
            if (special & 1) {
                const NativeFloat dx = native_minus(b.relative[0], a.relative[0]);
                const NativeFloat dy = native_minus(b.relative[1], a.relative[1]);
                const NativeFloat across = native_sqrt(native_plus(native_mul(dx, dx), native_mul(dy, dy)));
                pitch = native_atan2(unit, native_minus(a.field[2], b.field[2]), across);
            }
            if (special & 2) heading = heading_between(unit, a.relative, b.relative);
            out = thunder_lanes::segment_one_by_one(unit, pitch, heading, NativeFloat{s.scaled[l]}, a.field);
        }
        lane = 0;
    };
    for (const Fall& f : falls_) {
        const FallingThunder& fall = *f.fall;
        for (std::uint32_t j = 0; j < f.count && f.output + j < outputs_kept; ++j) {
            auto* segment = std::get_if<ThunderSegment>(&world.outputs[f.output + j]);
            if (segment == nullptr) invariant_failure("internal error: entered unreachable code: batched thunder segment");
            const ThunderPoint& a = fall.points[j];
            const ThunderPoint& b = fall.points[j + 1];
            for (std::size_t k = 0; k < 3; ++k) {
                s.a[k][lane] = a.relative[k].bits;
                s.b[k][lane] = b.relative[k].bits;
            }
            s.a_z[lane] = a.field[2].bits;
            s.b_z[lane] = b.field[2].bits;
            segment_at[lane] = &a;
            output_at[lane] = segment;
            if (++lane == thunder_lanes::BLOCK) make_segments();
        }
    }
    if (lane != 0) make_segments();
#endif
    falls_.clear();
    draws_.clear();
}

}  // namespace ostwend::data
