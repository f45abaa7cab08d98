#include "data/effect/cinematic/thunder_batch.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_events.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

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
constexpr NativeFloat TORUS_HALF{0x46BB8000u};    // 24000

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

/// A thunder's points in lanes: twenty a fall (its start, its inner points, its end), its falls one after
/// another, in whole registers.
constexpr std::size_t FALL_LANES = THUNDER_POINTS;
constexpr std::size_t LANES = 128;
static_assert(FALL_LANES * THUNDER_FALLS <= LANES && THUNDER_SEGMENTS * THUNDER_FALLS <= LANES);

struct LaneTable {
    alignas(64) std::array<std::uint32_t, LANES> fall{};    // which of the stepped falls
    alignas(64) std::array<std::uint32_t, LANES> height{};  // an inner point's height
    std::array<std::uint16_t, LANES / 16> first{};          // the starts of each register
    std::array<std::uint16_t, LANES / 16> last{};           // the ends
};

const LaneTable LANE_TABLE = [] {
    LaneTable t;
    for (std::size_t l = 0; l < LANES; ++l) {
        const std::size_t point = l % FALL_LANES;
        const auto bit = static_cast<std::uint16_t>(1u << (l % 16));
        t.fall[l] = static_cast<std::uint32_t>(l / FALL_LANES);
        if (point == 0) t.first[l / 16] |= bit;
        else if (point == FALL_LANES - 1) t.last[l / 16] |= bit;
        else t.height[l] = HEIGHTS[point - 1].bits;
    }
    return t;
}();

static_assert(sizeof(ThunderPoint) == 32 && std::is_trivially_copyable_v<ThunderPoint>);
static_assert(sizeof(NativeMat4) == 64);

/// The falls a thunder steps this time, in order.
struct SteppedFalls {
    std::size_t count = 0;
    std::array<FallingThunder*, THUNDER_FALLS> fall{};
    std::array<std::uint64_t, THUNDER_FALLS> index{};      // which of the thunder's falls
    std::array<std::uint32_t, THUNDER_FALLS> segments{};   // drawn this step
    std::array<NativeFloat, THUNDER_FALLS> fade{};         // the segments' fade
    /// r1, r2 of each point lane (an end's stay zero), as far as the falls' registers reach.
    alignas(64) std::array<std::uint32_t, 2 * LANES> draws;
    /// Each fall's start and end relative to the ring, and its start's field words, a word a lane.
    alignas(64) std::array<std::array<std::uint32_t, 16>, 4> start{}, end{}, start_field{};
};

#if defined(__x86_64__)

#define THUNDER_LANES __attribute__((target("avx512f"), always_inline)) inline
// Each kernel kept out of line: inlined into one another they measured a quarter slower (their registers spill).
#define THUNDER_KERNEL __attribute__((target("avx512f"), noinline))

using Lanes = __m512;

using unit_lanes::add;
using unit_lanes::div;
using unit_lanes::mul;
using unit_lanes::root;
using unit_lanes::sub;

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
THUNDER_LANES __m256 scaled_half(__m256i r, double range) {
    const __m512d p = _mm512_mul_round_pd(_mm512_cvtepi32_pd(r), _mm512_set1_pd(range), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d s = _mm512_mul_round_pd(p, _mm512_set1_pd(0x1p-31), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm512_cvt_roundpd_ps(s, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

THUNDER_LANES Lanes scaled_draws(__m512i r, double range) {
    const __m256 lo = scaled_half(_mm512_castsi512_si256(r), range);
    const __m256 hi = scaled_half(_mm512_extracti64x4_epi64(r, 1), range);
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}

THUNDER_LANES __m512i load_words(const std::uint32_t* p) { return _mm512_loadu_si512(p); }

/// native_less(a, b) lane by lane: zero-exponent words are zeros of either sign.
THUNDER_LANES __m512i order_key(Lanes x) {
    const __m512i m = _mm512_maskz_mov_epi32(~zero_exponent(x), bits_of(magnitude(x)));
    return _mm512_mask_sub_epi32(m, sign_set(x), _mm512_setzero_si512(), m);
}
THUNDER_LANES __mmask16 less(Lanes a, Lanes b) { return _mm512_cmplt_epi32_mask(order_key(a), order_key(b)); }

/// field_ring_offset's fold of one axis: base + delta, moved back by one length across the seam.
THUNDER_LANES Lanes torus_position(Lanes delta, NativeFloat base) {
    const Lanes s = add(word(base.bits), delta);
    if (native_less(base, TORUS_HALF))
        return pick(less(word(TORUS_HALF.bits), delta), s, add(s, word(0xC73B8000u)));  // −48000
    return pick(less(delta, word(native_negate(TORUS_HALF).bits)), s, add(s, word(0x473B8000u)));
}

/// Four words of sixteen lanes as sixteen quads: quad 4q + e in block q of out[e].
THUNDER_LANES void quads(const Lanes (&x)[4], Lanes (&out)[4]) {
    const Lanes t0 = _mm512_unpacklo_ps(x[0], x[1]), t1 = _mm512_unpackhi_ps(x[0], x[1]);
    const Lanes t2 = _mm512_unpacklo_ps(x[2], x[3]), t3 = _mm512_unpackhi_ps(x[2], x[3]);
    out[0] = _mm512_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm512_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm512_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm512_shuffle_ps(t1, t3, 0xEE);
}

/// The points of sixteen lanes, their field and relative quads, as sixteen records' words from `at` on.
THUNDER_LANES void put_points(const Lanes (&relative)[4], const Lanes (&field)[4], std::uint32_t* at) {
    // Blocks 0 and 1, or 2 and 3, of a field quad and a relative one: the records of lanes e and e + 4, or
    // e + 8 and e + 12.
    const __m512i low = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    const __m512i high = _mm512_add_epi32(low, _mm512_set1_epi32(8));
    for (std::size_t e = 0; e < 4; ++e) {
        const Lanes pair[2]{_mm512_permutex2var_ps(field[e], low, relative[e]),
                            _mm512_permutex2var_ps(field[e], high, relative[e])};
        for (std::size_t h = 0; h < 2; ++h) {
            _mm256_store_ps(reinterpret_cast<float*>(at + 8 * (8 * h + e)), _mm512_castps512_ps256(pair[h]));
            _mm256_store_ps(reinterpret_cast<float*>(at + 8 * (8 * h + e + 4)),
                             _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(pair[h]), 1)));
        }
    }
}

/// Sixteen lanes of sixteen words each as the sixteen transforms they make: lane o into out[o].
THUNDER_LANES void put_transforms(const Lanes (&w)[16], std::array<std::uint32_t, 16> (&out)[16]) {
    Lanes t[16], u[16];
    for (std::size_t i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_ps(w[2 * i], w[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_ps(w[2 * i], w[2 * i + 1]);
    }
    // u[4i + e]: in block q, words 4i to 4i + 3 of lane 4q + e.
    for (std::size_t i = 0; i < 4; ++i) {
        u[4 * i] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        u[4 * i + 1] = _mm512_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
        u[4 * i + 2] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        u[4 * i + 3] = _mm512_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
    for (std::size_t e = 0; e < 4; ++e) {
        const Lanes v0 = _mm512_shuffle_f32x4(u[e], u[4 + e], 0x88), v1 = _mm512_shuffle_f32x4(u[e], u[4 + e], 0xDD);
        const Lanes v2 = _mm512_shuffle_f32x4(u[8 + e], u[12 + e], 0x88), v3 = _mm512_shuffle_f32x4(u[8 + e], u[12 + e], 0xDD);
        const Lanes q[4]{_mm512_shuffle_f32x4(v0, v2, 0x88), _mm512_shuffle_f32x4(v1, v3, 0x88),
                         _mm512_shuffle_f32x4(v0, v2, 0xDD), _mm512_shuffle_f32x4(v1, v3, 0xDD)};
        for (std::size_t b = 0; b < 4; ++b) _mm512_store_ps(reinterpret_cast<float*>(out[4 * b + e].data()), q[b]);
    }
}

/// m × −1 + 0: the negated word, a zero made +0.
THUNDER_LANES Lanes negated(Lanes m) { return add(mul(m, word(NATIVE_MINUS_ONE.bits)), _mm512_setzero_ps()); }

/// Every point's relative and field words, a fall's twenty lanes at 20 × its place (the field words of a plain
/// space are its relative ones).
struct PointWords {
    alignas(64) std::uint32_t relative[4][LANES + 32];
    alignas(64) std::uint32_t field[4][LANES + 32];
};

/// The stepped falls' points, their inner ones into their records.
THUNDER_KERNEL void make_points(const SteppedFalls& falls, const RingReference& ring, PointWords& words) {
    const Lanes zero = _mm512_setzero_ps(), one = word(NATIVE_ONE.bits);
    const bool on_ring = ring.mode != COORDINATE_PLAIN;
    const std::size_t point_lanes = FALL_LANES * falls.count;
    auto& relative = words.relative;
    auto& field_words = words.field;
    // The points' records, laid out as a fall's.
    alignas(64) std::uint32_t points[8 * LANES];
    Lanes start[4], end[4], start_field[4];
    for (std::size_t k = 0; k < 4; ++k) {
        start[k] = _mm512_castsi512_ps(load_words(falls.start[k].data()));
        end[k] = _mm512_castsi512_ps(load_words(falls.end[k].data()));
        start_field[k] = _mm512_castsi512_ps(load_words(falls.start_field[k].data()));
    }
    const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd = _mm512_add_epi32(even, _mm512_set1_epi32(1));
    for (std::size_t first = 0; first < point_lanes; first += 16) {
        const std::size_t r = first / 16;
        const __m512i lo = load_words(falls.draws.data() + 2 * first), hi = load_words(falls.draws.data() + 2 * first + 16);
        const Lanes jitter = scaled_draws(_mm512_permutex2var_epi32(lo, even, hi), 100.0);
        const Turn turn = turn_of(scaled_draws(_mm512_permutex2var_epi32(lo, odd, hi), 3.1415927410125732));
        const __m512i which = load_words(LANE_TABLE.fall.data() + first);
        Lanes origin[4];
        for (std::size_t k = 0; k < 4; ++k) origin[k] = _mm512_permutexvar_ps(which, start[k]);
        // (jitter, 0, height, 1) through R(z) by the angle, plus the start: the products by the turn's zeros and
        // ones leave these words.
        Lanes p[4]{add(add(mul(jitter, turn.c), zero), origin[0]), add(add(mul(jitter, turn.plus), zero), origin[1]),
                   add(_mm512_castsi512_ps(load_words(LANE_TABLE.height.data() + first)), origin[2]), add(one, origin[3])};
        const __mmask16 starts = LANE_TABLE.first[r], ends = LANE_TABLE.last[r];
        for (std::size_t k = 0; k < 4; ++k) {
            p[k] = pick(starts, p[k], origin[k]);
            p[k] = pick(ends, p[k], _mm512_permutexvar_ps(which, end[k]));
            store(relative[k] + first, p[k]);
        }
        Lanes rq[4], fq[4];
        quads(p, rq);
        if (on_ring) {
            Lanes f[4]{p[0], p[1], p[2], p[3]};
            // Turned back onto the ring: (x, y, the height, 1.0); a start keeps its own words.
            f[0] = torus_position(p[0], ring.origin[0]);
            f[1] = torus_position(p[1], ring.origin[1]);
            f[3] = one;
            for (std::size_t k = 0; k < 4; ++k) {
                f[k] = pick(starts, f[k], _mm512_permutexvar_ps(which, start_field[k]));
                store(field_words[k] + first, f[k]);
            }
            quads(f, fq);
        } else {
            std::copy(std::begin(rq), std::end(rq), std::begin(fq));
        }
        put_points(rq, fq, points + 8 * first);
    }
    for (std::size_t s = 0; s < std::min(falls.count, THUNDER_FALLS); ++s)
        std::memcpy(static_cast<void*>(&falls.fall[s]->points[1]), points + 8 * (FALL_LANES * s + 1), INNER * sizeof(ThunderPoint));
}

/// The stepped falls' segments onto the outputs, in order.
THUNDER_KERNEL void make_segments(const NativeHostUnit& unit, const SteppedFalls& falls, const RingReference& ring,
                                  const PointWords& words, std::vector<CinematicOutput>& outputs) {
    const Lanes zero = _mm512_setzero_ps();
    const auto& relative = words.relative;
    const auto& fields = ring.mode != COORDINATE_PLAIN ? words.field : words.relative;
    // Each segment joins point j to point j + 1 of its fall: the falls' drawn segments one after another.
    alignas(64) std::uint32_t a[3][LANES], b[3][LANES], at[4][LANES];
    std::array<std::uint8_t, LANES> lane_fall{};
    std::array<std::size_t, THUNDER_FALLS> first_lane{};
    std::size_t segment_lanes = 0;
    for (std::size_t s = 0; s < falls.count; ++s) {
        const std::uint32_t count = falls.segments[s];
        first_lane[s] = segment_lanes;
        const std::size_t from = FALL_LANES * s;
        for (std::uint32_t h = 0; h < count; h += 16) {
            const auto m = static_cast<__mmask16>(count - h >= 16 ? 0xFFFFu : (1u << (count - h)) - 1u);
            const std::size_t to = segment_lanes + h;
            for (std::size_t k = 0; k < 3; ++k) {
                _mm512_mask_storeu_epi32(a[k] + to, m, _mm512_maskz_loadu_epi32(m, relative[k] + from + h));
                _mm512_mask_storeu_epi32(b[k] + to, m, _mm512_maskz_loadu_epi32(m, relative[k] + from + h + 1));
            }
            for (std::size_t k = 0; k < 4; ++k)
                _mm512_mask_storeu_epi32(at[k] + to, m, _mm512_maskz_loadu_epi32(m, fields[k] + from + h));
        }
        std::fill_n(lane_fall.begin() + static_cast<std::ptrdiff_t>(segment_lanes), count, static_cast<std::uint8_t>(s));
        segment_lanes += count;
    }

    // In stages over all the lanes, so that the registers' long chains overlap.
    alignas(64) std::uint32_t pitches[LANES], headings[LANES], lengths[LANES], rows[8][LANES];
    std::array<std::uint16_t, LANES / 16> pitch_special{}, heading_special{}, length_special{};
    for (std::size_t first = 0; first < segment_lanes; first += 16) {
        const Lanes dx = sub(load(b[0] + first), load(a[0] + first));
        const Lanes dy = sub(load(b[1] + first), load(a[1] + first));
        const Lanes dz = sub(load(b[2] + first), load(a[2] + first));
        const Lanes ground = add(mul(dx, dx), mul(dy, dy));
        const Lanes across = native_root(ground);
        const Lanes scaled = mul(native_root(add(ground, mul(dz, dz))), word(0x3A91A2B4u));
        __mmask16 pitch_lanes = 0, heading_lanes_special = 0;
        // A point's field height is its relative one.
        store(pitches + first, atan2_lanes(sub(load(a[2] + first), load(b[2] + first)), across, pitch_lanes));
        store(headings + first, heading_lanes(atan2_lanes(dy, dx, heading_lanes_special)));
        store(lengths + first, scaled);
        // With the points in moderate range every product of the chain stays a plain sum without underflow while
        // the scaled length lies in range; a lane outside it (which such points should not give) is made one by one.
        const __m512i e = exponents(scaled);
        length_special[first / 16] = ~zero_exponent(scaled) & (_mm512_cmplt_epi32_mask(e, _mm512_set1_epi32(80)) |
                                                                _mm512_cmpgt_epi32_mask(e, _mm512_set1_epi32(175)));
        pitch_special[first / 16] = pitch_lanes;
        heading_special[first / 16] = heading_lanes_special;
    }
    // diag(3, length, 3, 1), the quarter back, the pitch about Y, the heading about Z and the quarter back again:
    // of the sixteen products a word the zeros and ones of the factors leave these.
    const Lanes three = word(0x40400000u), minus_three = word(0xC0400000u);
    for (std::size_t first = 0; first < segment_lanes; first += 16) {
        const Turn p = turn_of(load(pitches + first)), h = turn_of(load(headings + first));
        const Lanes scaled = load(lengths + first);
        const Lanes row1_0 = add(mul(scaled, p.c), zero), row2_0 = add(mul(three, p.plus), zero);
        const Lanes w[8]{
            add(mul(minus_three, h.c), zero), negated(add(mul(minus_three, h.minus), zero)),
            add(mul(row1_0, h.plus), zero),   negated(add(mul(row1_0, h.c), zero)),
            add(mul(scaled, p.minus), zero),  add(mul(row2_0, h.plus), zero),
            negated(add(mul(row2_0, h.c), zero)), add(mul(three, p.c), zero),
        };
        for (std::size_t k = 0; k < 8; ++k) store(rows[k] + first, w[k]);
    }
    for (std::size_t first = 0; first < segment_lanes; first += 16) {
        const Lanes w[16]{
            load(rows[0] + first), load(rows[1] + first), zero, zero,
            load(rows[2] + first), load(rows[3] + first), load(rows[4] + first), zero,
            load(rows[5] + first), load(rows[6] + first), load(rows[7] + first), zero,
            load(at[0] + first),   load(at[1] + first),   load(at[2] + first),   load(at[3] + first),
        };
        alignas(64) std::array<std::uint32_t, 16> transforms[16];
        put_transforms(w, transforms);
        const std::size_t count = std::min<std::size_t>(16, segment_lanes - first);
        for (std::size_t l = 0; l < count; ++l) {
            const std::size_t s = lane_fall[first + l];
            outputs.emplace_back(std::in_place_type<ThunderSegment>, std::bit_cast<NativeMat4>(transforms[l]),
                                 falls.fade[s], falls.index[s]);
        }
    }

    const std::size_t placed = outputs.size() - segment_lanes;
    for (std::size_t first = 0; first < segment_lanes; first += 16) {
        const std::size_t r = first / 16;
        const std::uint32_t special = pitch_special[r] | heading_special[r] | length_special[r];
        if (special == 0) continue;
        for (std::size_t l = 0; l < std::min<std::size_t>(16, segment_lanes - first); ++l) {
            if ((special >> l & 1u) == 0) continue;
            const std::size_t lane = first + l;
            const std::size_t s = lane_fall[lane];
            const ThunderPoint& pa = falls.fall[s]->points[lane - first_lane[s]];
            const ThunderPoint& pb = falls.fall[s]->points[lane - first_lane[s] + 1];
            NativeFloat lane_pitch{pitches[lane]};
            NativeFloat lane_heading{headings[lane]};
            if (pitch_special[r] >> l & 1u) {
                const NativeFloat ddx = native_minus(pb.relative[0], pa.relative[0]);
                const NativeFloat ddy = native_minus(pb.relative[1], pa.relative[1]);
                const NativeFloat lane_across = native_sqrt(native_plus(native_mul(ddx, ddx), native_mul(ddy, ddy)));
                lane_pitch = native_atan2(unit, native_minus(pa.field[2], pb.field[2]), lane_across);
            }
            if (heading_special[r] >> l & 1u) lane_heading = heading_between(unit, pa.relative, pb.relative);
            std::get<ThunderSegment>(outputs[placed + lane]).transform =
                segment_one_by_one(unit, lane_pitch, lane_heading, NativeFloat{lengths[lane]}, pa.field);
        }
    }
}

/// The stepped falls' inner points into their records, then their segments onto the outputs.
THUNDER_KERNEL void make_falls(const SteppedFalls& falls, const RingReference& ring, std::vector<CinematicOutput>& outputs) {
    const NativeHostUnit unit;
    PointWords words;
    make_points(falls, ring, words);
    make_segments(unit, falls, ring, words, outputs);
}

#undef THUNDER_LANES
#undef THUNDER_KERNEL

/// The same kernels eight lanes to a register (AVX2), inside the scope: the unit rounds toward zero and reads and
/// makes zero-exponent words as zeros, and the points' moderate range keeps every step from saturating.
namespace eight {

#define THUNDER_LANES8 __attribute__((target("avx2,fma"), always_inline)) inline
#define THUNDER_KERNEL8 __attribute__((target("avx2,fma"), noinline))

using Lanes = __m256;
/// All ones in the lanes where a condition holds.
using Mask = __m256i;

THUNDER_LANES8 __m256i ints(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
THUNDER_LANES8 Lanes word(std::uint32_t bits) { return _mm256_castsi256_ps(ints(bits)); }
THUNDER_LANES8 __m256i bits_of(Lanes a) { return _mm256_castps_si256(a); }
THUNDER_LANES8 Lanes load(const std::uint32_t* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
THUNDER_LANES8 __m256i load_words(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
THUNDER_LANES8 void store(std::uint32_t* p, Lanes a) { _mm256_storeu_ps(reinterpret_cast<float*>(p), a); }
THUNDER_LANES8 Mask except(Mask a, Mask b) { return _mm256_andnot_si256(b, a); }
THUNDER_LANES8 Mask below(__m256i x, std::uint32_t w) { return _mm256_cmpgt_epi32(ints(w), x); }
THUNDER_LANES8 Mask above(__m256i x, std::uint32_t w) { return _mm256_cmpgt_epi32(x, ints(w)); }
THUNDER_LANES8 __m256i exponents(Lanes a) { return _mm256_and_si256(_mm256_srli_epi32(bits_of(a), 23), ints(0xFF)); }
THUNDER_LANES8 Mask zero_exponent(Lanes a) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(bits_of(a), ints(0x7F800000)), _mm256_setzero_si256());
}
THUNDER_LANES8 Mask sign_set(Lanes a) { return _mm256_srai_epi32(bits_of(a), 31); }
THUNDER_LANES8 Lanes magnitude(Lanes a) { return _mm256_castsi256_ps(_mm256_and_si256(bits_of(a), ints(0x7FFFFFFF))); }
THUNDER_LANES8 Lanes flipped(Lanes a) { return _mm256_castsi256_ps(_mm256_xor_si256(bits_of(a), ints(0x80000000u))); }
THUNDER_LANES8 Lanes signs(Lanes a) { return _mm256_castsi256_ps(_mm256_and_si256(bits_of(a), ints(0x80000000u))); }
THUNDER_LANES8 Lanes pick(Mask m, Lanes when_clear, Lanes when_set) {
    return _mm256_blendv_ps(when_clear, when_set, _mm256_castsi256_ps(m));
}
/// The lanes whose bit is set in the low eight bits.
THUNDER_LANES8 Mask lane_bits(std::uint32_t bits) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(ints(bits), bit), bit);
}
THUNDER_LANES8 std::uint8_t lanes_set(Mask m) { return static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }

THUNDER_LANES8 Lanes native_root(Lanes x) {
    const Lanes r = root(magnitude(x));
    return pick(_mm256_cmpeq_epi32(bits_of(r), _mm256_setzero_si256()), r, signs(x));
}

struct Turn {
    Lanes c, plus, minus;
};

THUNDER_LANES8 Turn turn_of(Lanes a) {
    const Lanes zero = _mm256_setzero_ps();
    const Mask negative = except(sign_set(a), zero_exponent(a));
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

THUNDER_LANES8 Lanes term(std::uint32_t c, Lanes w, Lanes tail) { return add(word(c), mul(w, tail)); }

THUNDER_LANES8 Lanes atan_lanes(Lanes x) {
    const __m256i ix = bits_of(x);
    const Mask plain = below(ix, 0x3EE00000);
    const Mask id0 = except(below(ix, 0x3F300000), plain);
    const Mask id1 = except(below(ix, 0x3F980000), below(ix, 0x3F300000));
    const Mask id2 = except(below(ix, 0x401C0000), below(ix, 0x3F980000));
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
    __m256i id = ints(3);
    id = _mm256_blendv_epi8(id, ints(2), id2);
    id = _mm256_blendv_epi8(id, ints(1), id1);
    id = _mm256_blendv_epi8(id, _mm256_setzero_si256(), id0);
    const Lanes hi = _mm256_permutevar8x32_ps(_mm256_castsi256_ps(_mm256_setr_epi32(0x3EED6338, 0x3F490FDA, 0x3F7B985D, 0x3FC90FDA, 0, 0, 0, 0)), id);
    const Lanes lo = _mm256_permutevar8x32_ps(_mm256_castsi256_ps(_mm256_setr_epi32(0x31AC3769, 0x33222167, 0x33140FB4, 0x33A22168, 0, 0, 0, 0)), id);
    return pick(plain, sub(hi, sub(sub(t, lo), r)), sub(r, t));
}

THUNDER_LANES8 Lanes atan2_lanes(Lanes y, Lanes x, Mask& special) {
    const __m256i mag_y = bits_of(magnitude(y)), mag_x = bits_of(magnitude(x));
    const __m256i k = _mm256_srai_epi32(_mm256_sub_epi32(mag_y, mag_x), 23);
    special = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(bits_of(x), ints(0x3F800000)), zero_exponent(y)),
                              _mm256_or_si256(zero_exponent(x), above(k, 60)));
    special = _mm256_or_si256(special, _mm256_and_si256(sign_set(x), below(k, static_cast<std::uint32_t>(-60))));
    const Lanes q = magnitude(div(y, x));
    special = _mm256_or_si256(special, _mm256_or_si256(above(bits_of(q), 0x507FFFFF), below(bits_of(q), 0x31000000)));
    const Lanes z = atan_lanes(q);
    const Lanes pi = word(0x40490FDA);
    const Lanes z_lo = sub(z, word(0x34222168));
    const Mask sy = sign_set(y), sx = sign_set(x);
    Lanes r = pick(sy, z, flipped(z));
    r = pick(except(sx, sy), r, sub(pi, z_lo));
    return pick(_mm256_and_si256(sx, sy), r, sub(z_lo, pi));
}

THUNDER_LANES8 Lanes heading_lanes(Lanes atan) {
    const Lanes pi = word(0x40490FDB), two_pi = word(NATIVE_TWO_PI.bits);
    const Lanes h = add(atan, word(NATIVE_HALF_PI.bits));
    const Mask over = except(_mm256_castps_si256(_mm256_cmp_ps(pi, h, _CMP_LT_OQ)), zero_exponent(h));
    const Lanes g = pick(over, h, sub(h, two_pi));
    const Mask under = except(_mm256_castps_si256(_mm256_cmp_ps(g, flipped(pi), _CMP_LT_OQ)), zero_exponent(g));
    return pick(under, g, add(g, two_pi));
}

/// Double operations on the scope's rounding, kept inside it.
THUNDER_LANES8 __m256d scope_mul(__m256d a, __m256d b) {
    __m256d r;
    asm volatile("vmulpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
/// a × b − p, exact where p is a × b rounded.
THUNDER_LANES8 __m256d product_residual(__m256d a, __m256d b, __m256d p) {
    asm volatile("vfmsub213pd %2, %1, %0" : "+x"(a) : "x"(b), "x"(p));
    return a;
}
THUNDER_LANES8 __m128 scope_narrow(__m256d a) {
    __m128 r;
    asm volatile("vcvtpd2ps %1, %0" : "=x"(r) : "x"(a));
    return r;
}

/// r × range × 2^-31 of four draws: the product rounded to nearest from its truncation and exact residual (the
/// scope truncates), the power of two exact, then narrowed toward zero; scale_random's words.
THUNDER_LANES8 __m128 scaled_quarter(__m128i r, double range) {
    const __m256d x = _mm256_cvtepi32_pd(r), k = _mm256_set1_pd(range);
    const __m256d p = scope_mul(x, k);
    const __m256d excess = _mm256_andnot_pd(_mm256_set1_pd(-0.0), product_residual(x, k, p));
    // The next double away from zero; of a zero, a denormal that the scope reads as zero, so that it stays.
    const __m256d next = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(p), _mm256_set1_epi64x(1)));
    const __m256d half = _mm256_mul_pd(_mm256_sub_pd(next, p), _mm256_set1_pd(0.5));
    const __m256i lowest = _mm256_set1_epi64x(1);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(p), lowest), lowest));
    const __m256d up = _mm256_or_pd(_mm256_cmp_pd(excess, half, _CMP_GT_OQ),
                                    _mm256_and_pd(_mm256_cmp_pd(excess, half, _CMP_EQ_OQ), odd));
    return scope_narrow(_mm256_mul_pd(_mm256_blendv_pd(p, next, up), _mm256_set1_pd(0x1p-31)));
}

THUNDER_LANES8 Lanes scaled_draws(__m256i r, double range) {
    return _mm256_set_m128(scaled_quarter(_mm256_extracti128_si256(r, 1), range),
                           scaled_quarter(_mm256_castsi256_si128(r), range));
}

THUNDER_LANES8 __m256i order_key(Lanes x) {
    const __m256i m = _mm256_andnot_si256(zero_exponent(x), bits_of(magnitude(x)));
    const __m256i s = sign_set(x);
    return _mm256_sub_epi32(_mm256_xor_si256(m, s), s);
}
THUNDER_LANES8 Mask less(Lanes a, Lanes b) { return _mm256_cmpgt_epi32(order_key(b), order_key(a)); }

THUNDER_LANES8 Lanes torus_position(Lanes delta, NativeFloat base) {
    const Lanes s = add(word(base.bits), delta);
    if (native_less(base, TORUS_HALF))
        return pick(less(word(TORUS_HALF.bits), delta), s, add(s, word(0xC73B8000u)));  // −48000
    return pick(less(delta, word(native_negate(TORUS_HALF).bits)), s, add(s, word(0x473B8000u)));
}

THUNDER_LANES8 __m128 lanes_half(Lanes x, int h) { return h == 0 ? _mm256_castps256_ps128(x) : _mm256_extractf128_ps(x, 1); }

/// The points of eight lanes, their field and relative words, as eight records' words from `at` on.
THUNDER_LANES8 void put_points(const Lanes (&relative)[4], const Lanes (&field)[4], std::uint32_t* at) {
    for (int h = 0; h < 2; ++h) {
        __m128 f0 = lanes_half(field[0], h), f1 = lanes_half(field[1], h), f2 = lanes_half(field[2], h),
               f3 = lanes_half(field[3], h);
        __m128 r0 = lanes_half(relative[0], h), r1 = lanes_half(relative[1], h), r2 = lanes_half(relative[2], h),
               r3 = lanes_half(relative[3], h);
        _MM_TRANSPOSE4_PS(f0, f1, f2, f3);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 f[4]{f0, f1, f2, f3}, r[4]{r0, r1, r2, r3};
        for (std::size_t e = 0; e < 4; ++e) {
            float* record = reinterpret_cast<float*>(at + 8 * (4 * static_cast<std::size_t>(h) + e));
            _mm256_storeu_ps(record, _mm256_set_m128(r[e], f[e]));
        }
    }
}

THUNDER_LANES8 Lanes negated(Lanes m) { return add(mul(m, word(NATIVE_MINUS_ONE.bits)), _mm256_setzero_ps()); }

THUNDER_KERNEL8 void make_points(const SteppedFalls& falls, const RingReference& ring, PointWords& words) {
    const Lanes zero = _mm256_setzero_ps(), one = word(NATIVE_ONE.bits);
    const bool on_ring = ring.mode != COORDINATE_PLAIN;
    const std::size_t point_lanes = FALL_LANES * falls.count;
    auto& relative = words.relative;
    auto& field_words = words.field;
    alignas(64) std::uint32_t points[8 * LANES];
    static_assert(THUNDER_FALLS <= 8);
    Lanes start[4], end[4], start_field[4];
    for (std::size_t k = 0; k < 4; ++k) {
        start[k] = load(falls.start[k].data());
        end[k] = load(falls.end[k].data());
        start_field[k] = load(falls.start_field[k].data());
    }
    for (std::size_t first = 0; first < point_lanes; first += 8) {
        const Lanes lo = load(falls.draws.data() + 2 * first), hi = load(falls.draws.data() + 2 * first + 8);
        const __m256i even = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8);
        const __m256i odd = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8);
        const Lanes jitter = scaled_draws(even, 100.0);
        const Turn turn = turn_of(scaled_draws(odd, 3.1415927410125732));
        const __m256i which = load_words(LANE_TABLE.fall.data() + first);
        Lanes origin[4];
        for (std::size_t k = 0; k < 4; ++k) origin[k] = _mm256_permutevar8x32_ps(start[k], which);
        Lanes p[4]{add(add(mul(jitter, turn.c), zero), origin[0]), add(add(mul(jitter, turn.plus), zero), origin[1]),
                   add(load(LANE_TABLE.height.data() + first), origin[2]), add(one, origin[3])};
        const Mask starts = lane_bits(LANE_TABLE.first[first / 16] >> (first % 16));
        const Mask ends = lane_bits(LANE_TABLE.last[first / 16] >> (first % 16));
        for (std::size_t k = 0; k < 4; ++k) {
            p[k] = pick(starts, p[k], origin[k]);
            p[k] = pick(ends, p[k], _mm256_permutevar8x32_ps(end[k], which));
            store(relative[k] + first, p[k]);
        }
        if (on_ring) {
            Lanes f[4]{torus_position(p[0], ring.origin[0]), torus_position(p[1], ring.origin[1]), p[2], one};
            for (std::size_t k = 0; k < 4; ++k) {
                f[k] = pick(starts, f[k], _mm256_permutevar8x32_ps(start_field[k], which));
                store(field_words[k] + first, f[k]);
            }
            put_points(p, f, points + 8 * first);
        } else {
            put_points(p, p, points + 8 * first);
        }
    }
    for (std::size_t s = 0; s < std::min(falls.count, THUNDER_FALLS); ++s)
        std::memcpy(static_cast<void*>(&falls.fall[s]->points[1]), points + 8 * (FALL_LANES * s + 1), INNER * sizeof(ThunderPoint));
}

/// A fall's segment words, as many as three registers hold.
constexpr std::size_t SEGMENT_COPY = 24;
static_assert(SEGMENT_COPY >= THUNDER_SEGMENTS && (THUNDER_FALLS - 1) * THUNDER_SEGMENTS + SEGMENT_COPY <= LANES &&
              FALL_LANES * (THUNDER_FALLS - 1) + 1 + SEGMENT_COPY <= LANES + 32);
THUNDER_LANES8 void copy_segment_lanes(std::uint32_t* to, const std::uint32_t* from) {
    for (std::size_t i = 0; i < SEGMENT_COPY; i += 8) store(to + i, load(from + i));
}

THUNDER_KERNEL8 void make_segments(const NativeHostUnit& unit, const SteppedFalls& falls, const RingReference& ring,
                                   const PointWords& words, std::vector<CinematicOutput>& outputs) {
    const Lanes zero = _mm256_setzero_ps();
    const auto& relative = words.relative;
    const auto& fields = ring.mode != COORDINATE_PLAIN ? words.field : words.relative;
    alignas(64) std::uint32_t a[3][LANES], b[3][LANES], at[4][LANES];
    std::array<std::uint8_t, LANES> lane_fall{};
    std::array<std::size_t, THUNDER_FALLS> first_lane{};
    std::size_t segment_lanes = 0;
    for (std::size_t s = 0; s < falls.count; ++s) {
        const std::uint32_t count = falls.segments[s];
        first_lane[s] = segment_lanes;
        const std::size_t from = FALL_LANES * s;
        // Whole registers past the fall's segments: the next fall's copies and the padding below overwrite them.
        for (std::size_t k = 0; k < 3; ++k) {
            copy_segment_lanes(a[k] + segment_lanes, relative[k] + from);
            copy_segment_lanes(b[k] + segment_lanes, relative[k] + from + 1);
        }
        for (std::size_t k = 0; k < 4; ++k) copy_segment_lanes(at[k] + segment_lanes, fields[k] + from);
        std::fill_n(lane_fall.begin() + static_cast<std::ptrdiff_t>(segment_lanes), count, static_cast<std::uint8_t>(s));
        segment_lanes += count;
    }
    // The last register's spare lanes compute on zeros, their words unused.
    const std::size_t padded = (segment_lanes + 7) / 8 * 8;
    for (auto* w : {a[0], a[1], a[2], b[0], b[1], b[2]}) std::fill(w + segment_lanes, w + padded, 0u);

    alignas(64) std::uint32_t pitches[LANES], headings[LANES], lengths[LANES], rows[8][LANES];
    std::array<std::uint8_t, LANES / 8> pitch_special{}, heading_special{}, length_special{};
    for (std::size_t first = 0; first < segment_lanes; first += 8) {
        const Lanes dx = sub(load(b[0] + first), load(a[0] + first));
        const Lanes dy = sub(load(b[1] + first), load(a[1] + first));
        const Lanes dz = sub(load(b[2] + first), load(a[2] + first));
        const Lanes ground = add(mul(dx, dx), mul(dy, dy));
        const Lanes across = native_root(ground);
        const Lanes scaled = mul(native_root(add(ground, mul(dz, dz))), word(0x3A91A2B4u));
        Mask pitch_lanes, heading_lanes_special;
        store(pitches + first, atan2_lanes(sub(load(a[2] + first), load(b[2] + first)), across, pitch_lanes));
        store(headings + first, heading_lanes(atan2_lanes(dy, dx, heading_lanes_special)));
        store(lengths + first, scaled);
        const __m256i e = exponents(scaled);
        length_special[first / 8] = lanes_set(except(_mm256_or_si256(below(e, 80), above(e, 175)), zero_exponent(scaled)));
        pitch_special[first / 8] = lanes_set(pitch_lanes);
        heading_special[first / 8] = lanes_set(heading_lanes_special);
    }
    const Lanes three = word(0x40400000u), minus_three = word(0xC0400000u);
    for (std::size_t first = 0; first < segment_lanes; first += 8) {
        const Turn p = turn_of(load(pitches + first)), h = turn_of(load(headings + first));
        const Lanes scaled = load(lengths + first);
        const Lanes row1_0 = add(mul(scaled, p.c), zero), row2_0 = add(mul(three, p.plus), zero);
        const Lanes w[8]{
            add(mul(minus_three, h.c), zero), negated(add(mul(minus_three, h.minus), zero)),
            add(mul(row1_0, h.plus), zero),   negated(add(mul(row1_0, h.c), zero)),
            add(mul(scaled, p.minus), zero),  add(mul(row2_0, h.plus), zero),
            negated(add(mul(row2_0, h.c), zero)), add(mul(three, p.c), zero),
        };
        for (std::size_t k = 0; k < 8; ++k) store(rows[k] + first, w[k]);
    }
    // Each register's transforms go straight into their outputs, a row of four lanes at a time.
    if (outputs.capacity() < outputs.size() + segment_lanes)
        outputs.reserve(std::max(2 * outputs.capacity(), outputs.size() + segment_lanes));
    for (std::size_t first = 0; first < segment_lanes; first += 8) {
        const Lanes w[16]{
            load(rows[0] + first), load(rows[1] + first), zero, zero,
            load(rows[2] + first), load(rows[3] + first), load(rows[4] + first), zero,
            load(rows[5] + first), load(rows[6] + first), load(rows[7] + first), zero,
            load(at[0] + first),   load(at[1] + first),   load(at[2] + first),   load(at[3] + first),
        };
        const std::size_t count = std::min<std::size_t>(8, segment_lanes - first);
        std::array<ThunderSegment*, 8> segments{};
        for (std::size_t l = 0; l < count; ++l) {
            const std::size_t s = lane_fall[first + l];
            segments[l] = &std::get<ThunderSegment>(
                outputs.emplace_back(std::in_place_type<ThunderSegment>, NativeMat4{}, falls.fade[s], falls.index[s]));
        }
        for (std::size_t row = 0; row < 4; ++row) {
            for (int h = 0; h < 2; ++h) {
                __m128 q0 = lanes_half(w[4 * row], h), q1 = lanes_half(w[4 * row + 1], h), q2 = lanes_half(w[4 * row + 2], h),
                       q3 = lanes_half(w[4 * row + 3], h);
                _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
                const __m128 q[4]{q0, q1, q2, q3};
                for (std::size_t e = 0; e < 4; ++e) {
                    const std::size_t l = 4 * static_cast<std::size_t>(h) + e;
                    if (l < count) _mm_storeu_ps(reinterpret_cast<float*>(segments[l]->transform[row].data()), q[e]);
                }
            }
        }
    }

    const std::size_t placed = outputs.size() - segment_lanes;
    for (std::size_t first = 0; first < segment_lanes; first += 8) {
        const std::size_t r = first / 8;
        const std::uint32_t special = pitch_special[r] | heading_special[r] | length_special[r];
        if (special == 0) continue;
        for (std::size_t l = 0; l < std::min<std::size_t>(8, segment_lanes - first); ++l) {
            if ((special >> l & 1u) == 0) continue;
            const std::size_t lane = first + l;
            const std::size_t s = lane_fall[lane];
            const ThunderPoint& pa = falls.fall[s]->points[lane - first_lane[s]];
            const ThunderPoint& pb = falls.fall[s]->points[lane - first_lane[s] + 1];
            NativeFloat lane_pitch{pitches[lane]};
            NativeFloat lane_heading{headings[lane]};
            if (pitch_special[r] >> l & 1u) {
                const NativeFloat ddx = native_minus(pb.relative[0], pa.relative[0]);
                const NativeFloat ddy = native_minus(pb.relative[1], pa.relative[1]);
                const NativeFloat lane_across = native_sqrt(native_plus(native_mul(ddx, ddx), native_mul(ddy, ddy)));
                lane_pitch = native_atan2(unit, native_minus(pa.field[2], pb.field[2]), lane_across);
            }
            if (heading_special[r] >> l & 1u) lane_heading = heading_between(unit, pa.relative, pb.relative);
            std::get<ThunderSegment>(outputs[placed + lane]).transform =
                segment_one_by_one(unit, lane_pitch, lane_heading, NativeFloat{lengths[lane]}, pa.field);
        }
    }
}

THUNDER_KERNEL8 void make_falls(const SteppedFalls& falls, const RingReference& ring, std::vector<CinematicOutput>& outputs) {
    const NativeHostUnit unit;
    PointWords words;
    eight::make_points(falls, ring, words);
    eight::make_segments(unit, falls, ring, words, outputs);
}

#undef THUNDER_LANES8
#undef THUNDER_KERNEL8

}  // namespace eight

#endif

}  // namespace thunder_lanes
}  // namespace

bool ThunderBatch::host_side_by_side() {
#if defined(__x86_64__)
    return native_detail::host_rounds_toward_zero || native_detail::host_eight_lanes;
#else
    return false;
#endif
}

bool ThunderBatch::host_sixteen_lanes() {
#if defined(__x86_64__)
    return native_detail::host_rounds_toward_zero;
#else
    return false;
#endif
}

ThunderBatch::ThunderBatch(bool side_by_side, bool eight_lanes) : side_by_side_(side_by_side && host_side_by_side()) {
#if defined(__x86_64__)
    sixteen_ = native_detail::host_rounds_toward_zero && !(eight_lanes && native_detail::host_eight_lanes);
#else
    (void)eight_lanes;
#endif
}

bool ThunderBatch::step(CinematicWorld& world, DelayedThunder& thunder, const NativeVec4& moved_position,
                        const RingReference& ring, bool moved, const ViewFrame& view, const CinematicDraw& draw,
                        std::vector<ThunderEvent>& events) const {
#if defined(__x86_64__)
    if (!side_by_side_ || !thunder_lanes::batched(thunder, ring)) return false;
    if (moved) thunder.target = moved_position;
    if (thunder.tier == 4) ++thunder.counter;
    thunder_lanes::SteppedFalls falls;
    for (std::size_t i = 0; i < THUNDER_FALLS; ++i) {
        FallingThunder& fall = thunder.falls[i];
        if (fall.finished) continue;
        const std::size_t s = falls.count++;
        falls.fall[s] = &fall;
        falls.index[s] = i;
        falls.segments[s] = std::min(fall.segment_count, THUNDER_SEGMENTS);
        falls.fade[s] = fall.fade;
        fall.points[0] = thunder_lanes::thunder_point(fall.start, ring);
        fall.points[THUNDER_POINTS - 1] = thunder_lanes::thunder_point(fall.end, ring);
        for (std::size_t k = 0; k < 4; ++k) {
            falls.start[k][s] = fall.points[0].relative[k].bits;
            falls.end[k][s] = fall.points[THUNDER_POINTS - 1].relative[k].bits;
            falls.start_field[k][s] = fall.start[k].bits;
        }
        if (!draw.owner) cinematic_draw(draw);  // an owner-less program stops where its first draw would
        const std::span<std::uint32_t> draws = std::span(falls.draws).subspan(2 * thunder_lanes::FALL_LANES * s);
        draws[0] = draws[1] = draws[2 * thunder_lanes::FALL_LANES - 2] = draws[2 * thunder_lanes::FALL_LANES - 1] = 0;
        draw.source->next_cinematic_randoms(*draw.owner, draw.local, draws.subspan(2, 2 * thunder_lanes::INNER));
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
    if (falls.count == 0) {
        thunder.finished = true;
        return true;
    }
    const std::size_t point_lanes = thunder_lanes::FALL_LANES * falls.count;
    std::fill(falls.draws.begin() + static_cast<std::ptrdiff_t>(2 * point_lanes),
              falls.draws.begin() + static_cast<std::ptrdiff_t>(2 * ((point_lanes + 15) / 16 * 16)), 0u);
    if (sixteen_) thunder_lanes::make_falls(falls, ring, world.outputs);
    else thunder_lanes::eight::make_falls(falls, ring, world.outputs);
    return true;
#else
    (void)world, (void)thunder, (void)moved_position, (void)ring, (void)moved, (void)view, (void)draw, (void)events;
    return false;
#endif
}

}  // namespace ostwend::data
