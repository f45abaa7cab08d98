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

using unit_lanes::add;
using unit_lanes::div;
using unit_lanes::mul;
using unit_lanes::root;
using unit_lanes::sub;

/// Every point's relative and field words, a fall's twenty lanes at 20 × its place (the field words of a plain
/// space are its relative ones).
struct PointWords {
    alignas(64) std::uint32_t relative[4][LANES + 32];
    alignas(64) std::uint32_t field[4][LANES + 32];
};

/// Sixteen lanes to a register (AVX-512): the primitives the kernels of thunder_lanes.inc work in.
namespace sixteen {

#define THUNDER_LANES __attribute__((target("avx512f"), always_inline)) inline
// Each kernel kept out of line: inlined into one another they measured a quarter slower (their registers spill).
#define THUNDER_KERNEL __attribute__((target("avx512f"), noinline))

constexpr std::size_t WIDTH = 16;
using Lanes = __m512;
using Ints = __m512i;
using Mask = __mmask16;

THUNDER_LANES Lanes zeros() { return _mm512_setzero_ps(); }
THUNDER_LANES Lanes word(std::uint32_t bits) { return _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int>(bits))); }
THUNDER_LANES Ints bits_of(Lanes a) { return _mm512_castps_si512(a); }
THUNDER_LANES Lanes load(const std::uint32_t* p) { return _mm512_castsi512_ps(_mm512_loadu_si512(p)); }
THUNDER_LANES Ints load_words(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
THUNDER_LANES void store(std::uint32_t* p, Lanes a) { _mm512_storeu_si512(p, bits_of(a)); }
THUNDER_LANES Ints exponents(Lanes a) { return _mm512_and_si512(_mm512_srli_epi32(bits_of(a), 23), _mm512_set1_epi32(0xFF)); }
THUNDER_LANES Mask zero_exponent(Lanes a) { return _mm512_cmpeq_epi32_mask(exponents(a), _mm512_setzero_si512()); }
THUNDER_LANES Mask sign_set(Lanes a) { return _mm512_cmplt_epi32_mask(bits_of(a), _mm512_setzero_si512()); }
THUNDER_LANES Lanes magnitude(Lanes a) { return _mm512_castsi512_ps(_mm512_and_si512(bits_of(a), _mm512_set1_epi32(0x7FFFFFFF))); }
THUNDER_LANES Lanes flipped(Lanes a) { return _mm512_castsi512_ps(_mm512_xor_si512(bits_of(a), _mm512_set1_epi32(static_cast<int>(0x80000000u)))); }
THUNDER_LANES Lanes signs(Lanes a) { return _mm512_castsi512_ps(_mm512_and_si512(bits_of(a), _mm512_set1_epi32(static_cast<int>(0x80000000u)))); }
THUNDER_LANES Lanes pick(Mask m, Lanes when_clear, Lanes when_set) { return _mm512_mask_blend_ps(m, when_clear, when_set); }
THUNDER_LANES Mask equal(Ints x, std::uint32_t w) { return _mm512_cmpeq_epi32_mask(x, _mm512_set1_epi32(static_cast<int>(w))); }
THUNDER_LANES Mask below(Ints x, std::uint32_t w) { return _mm512_cmplt_epi32_mask(x, _mm512_set1_epi32(static_cast<int>(w))); }
THUNDER_LANES Mask above(Ints x, std::uint32_t w) { return _mm512_cmpgt_epi32_mask(x, _mm512_set1_epi32(static_cast<int>(w))); }
THUNDER_LANES Mask both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
THUNDER_LANES Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
THUNDER_LANES Mask except(Mask a, Mask b) { return static_cast<Mask>(a & ~b); }
THUNDER_LANES Mask ordered_less(Lanes a, Lanes b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
THUNDER_LANES std::uint32_t lane_bits(Mask m) { return m; }
/// The lanes whose bit is set in the low sixteen bits.
THUNDER_LANES Mask lanes_of_bits(std::uint32_t bits) { return static_cast<Mask>(bits); }
/// (y − x) >> 23, arithmetic: the exponents' difference of two magnitudes, less one where x's fraction is larger.
THUNDER_LANES Ints exponent_gap(Ints y, Ints x) { return _mm512_srai_epi32(_mm512_sub_epi32(y, x), 23); }
/// Lane l of the table at which[l].
THUNDER_LANES Lanes lane_of(Ints which, Lanes table) { return _mm512_permutexvar_ps(which, table); }

/// words[id] a lane, id 0 where id0 is set, else 1 where id1 is, else 2 where id2 is, else 3.
THUNDER_LANES Lanes reduction_words(Mask id0, Mask id1, Mask id2, const std::array<std::uint32_t, 4>& words) {
    const __m512i id = _mm512_mask_blend_epi32(id0, _mm512_mask_blend_epi32(id1, _mm512_mask_blend_epi32(id2, _mm512_set1_epi32(3), _mm512_set1_epi32(2)), _mm512_set1_epi32(1)), _mm512_setzero_si512());
    const __m512i table = _mm512_setr_epi32(static_cast<int>(words[0]), static_cast<int>(words[1]), static_cast<int>(words[2]),
                                            static_cast<int>(words[3]), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm512_permutexvar_ps(id, _mm512_castsi512_ps(table));
}

/// r × range × 2^-31 in double, rounded to nearest, then narrowed toward zero: scale_random of eight draws.
THUNDER_LANES __m256 scaled_half(__m256i r, double range) {
    const __m512d p = _mm512_mul_round_pd(_mm512_cvtepi32_pd(r), _mm512_set1_pd(range), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512d s = _mm512_mul_round_pd(p, _mm512_set1_pd(0x1p-31), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    return _mm512_cvt_roundpd_ps(s, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

THUNDER_LANES Lanes scaled_draws(Ints r, double range) {
    const __m256 lo = scaled_half(_mm512_castsi512_si256(r), range);
    const __m256 hi = scaled_half(_mm512_extracti64x4_epi64(r, 1), range);
    return _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(lo)), _mm256_castps_pd(hi), 1));
}

/// The r1 and r2 draws of sixteen point lanes, which lie interleaved from p on.
THUNDER_LANES void draws_apart(const std::uint32_t* p, Ints& even, Ints& odd) {
    const __m512i lo = load_words(p), hi = load_words(p + 16);
    const __m512i even_lanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    even = _mm512_permutex2var_epi32(lo, even_lanes, hi);
    odd = _mm512_permutex2var_epi32(lo, _mm512_add_epi32(even_lanes, _mm512_set1_epi32(1)), hi);
}

/// native_less(a, b) lane by lane: zero-exponent words are zeros of either sign.
THUNDER_LANES __m512i order_key(Lanes x) {
    const __m512i m = _mm512_maskz_mov_epi32(static_cast<Mask>(~zero_exponent(x)), bits_of(magnitude(x)));
    return _mm512_mask_sub_epi32(m, sign_set(x), _mm512_setzero_si512(), m);
}
THUNDER_LANES Mask less(Lanes a, Lanes b) { return _mm512_cmplt_epi32_mask(order_key(a), order_key(b)); }

/// Four words of sixteen lanes as sixteen quads: quad 4q + e in block q of out[e].
THUNDER_LANES void quads(const Lanes (&x)[4], Lanes (&out)[4]) {
    const Lanes t0 = _mm512_unpacklo_ps(x[0], x[1]), t1 = _mm512_unpackhi_ps(x[0], x[1]);
    const Lanes t2 = _mm512_unpacklo_ps(x[2], x[3]), t3 = _mm512_unpackhi_ps(x[2], x[3]);
    out[0] = _mm512_shuffle_ps(t0, t2, 0x44);
    out[1] = _mm512_shuffle_ps(t0, t2, 0xEE);
    out[2] = _mm512_shuffle_ps(t1, t3, 0x44);
    out[3] = _mm512_shuffle_ps(t1, t3, 0xEE);
}

/// The points of sixteen lanes, their relative and field words, as sixteen records' words from `at` on.
THUNDER_LANES void put_points(const Lanes (&relative_words)[4], const Lanes (&field_words)[4], std::uint32_t* at) {
    Lanes relative[4], field[4];
    quads(relative_words, relative);
    if (&field_words == &relative_words) std::copy(std::begin(relative), std::end(relative), std::begin(field));
    else quads(field_words, field);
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

/// A fall's segment words from lane `from` of the points into lane `to` of the segments, no lane past its count.
THUNDER_LANES void copy_fall_segments(std::uint32_t (&a)[3][LANES], std::uint32_t (&b)[3][LANES], std::uint32_t (&at)[4][LANES],
                                      const std::uint32_t (&relative)[4][LANES + 32], const std::uint32_t (&fields)[4][LANES + 32],
                                      std::size_t from, std::size_t to, std::uint32_t count) {
    for (std::uint32_t h = 0; h < count; h += 16) {
        const auto m = static_cast<Mask>(count - h >= 16 ? 0xFFFFu : (1u << (count - h)) - 1u);
        for (std::size_t k = 0; k < 3; ++k) {
            _mm512_mask_storeu_epi32(a[k] + to + h, m, _mm512_maskz_loadu_epi32(m, relative[k] + from + h));
            _mm512_mask_storeu_epi32(b[k] + to + h, m, _mm512_maskz_loadu_epi32(m, relative[k] + from + h + 1));
        }
        for (std::size_t k = 0; k < 4; ++k)
            _mm512_mask_storeu_epi32(at[k] + to + h, m, _mm512_maskz_loadu_epi32(m, fields[k] + from + h));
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

/// The first `count` lanes' transforms (sixteen words a lane, row by row) onto the outputs as their segments.
THUNDER_LANES void put_segments(const Lanes (&w)[16], std::size_t count, const std::uint8_t* lane_fall,
                                const SteppedFalls& falls, std::vector<CinematicOutput>& outputs) {
    alignas(64) std::array<std::uint32_t, 16> transforms[16];
    put_transforms(w, transforms);
    for (std::size_t l = 0; l < count; ++l) {
        const std::size_t s = lane_fall[l];
        outputs.emplace_back(std::in_place_type<ThunderSegment>, std::bit_cast<NativeMat4>(transforms[l]), falls.fade[s],
                             falls.index[s]);
    }
}

#include "data/effect/cinematic/thunder_lanes.inc"

#undef THUNDER_LANES
#undef THUNDER_KERNEL

}  // namespace sixteen

/// Eight lanes to a register (AVX2).
namespace eight {

#define THUNDER_LANES __attribute__((target("avx2,fma"), always_inline)) inline
#define THUNDER_KERNEL __attribute__((target("avx2,fma"), noinline))

constexpr std::size_t WIDTH = 8;
using Lanes = __m256;
using Ints = __m256i;
/// All ones in the lanes where a condition holds.
using Mask = __m256i;

THUNDER_LANES __m256i ints(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
THUNDER_LANES Lanes zeros() { return _mm256_setzero_ps(); }
THUNDER_LANES Lanes word(std::uint32_t bits) { return _mm256_castsi256_ps(ints(bits)); }
THUNDER_LANES Ints bits_of(Lanes a) { return _mm256_castps_si256(a); }
THUNDER_LANES Lanes load(const std::uint32_t* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
THUNDER_LANES Ints load_words(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
THUNDER_LANES void store(std::uint32_t* p, Lanes a) { _mm256_storeu_ps(reinterpret_cast<float*>(p), a); }
THUNDER_LANES Mask both(Mask a, Mask b) { return _mm256_and_si256(a, b); }
THUNDER_LANES Mask either(Mask a, Mask b) { return _mm256_or_si256(a, b); }
THUNDER_LANES Mask except(Mask a, Mask b) { return _mm256_andnot_si256(b, a); }
THUNDER_LANES Mask equal(Ints x, std::uint32_t w) { return _mm256_cmpeq_epi32(x, ints(w)); }
THUNDER_LANES Mask below(Ints x, std::uint32_t w) { return _mm256_cmpgt_epi32(ints(w), x); }
THUNDER_LANES Mask above(Ints x, std::uint32_t w) { return _mm256_cmpgt_epi32(x, ints(w)); }
THUNDER_LANES Ints exponents(Lanes a) { return _mm256_and_si256(_mm256_srli_epi32(bits_of(a), 23), ints(0xFF)); }
THUNDER_LANES Mask zero_exponent(Lanes a) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(bits_of(a), ints(0x7F800000)), _mm256_setzero_si256());
}
THUNDER_LANES Mask sign_set(Lanes a) { return _mm256_srai_epi32(bits_of(a), 31); }
THUNDER_LANES Lanes magnitude(Lanes a) { return _mm256_castsi256_ps(_mm256_and_si256(bits_of(a), ints(0x7FFFFFFF))); }
THUNDER_LANES Lanes flipped(Lanes a) { return _mm256_castsi256_ps(_mm256_xor_si256(bits_of(a), ints(0x80000000u))); }
THUNDER_LANES Lanes signs(Lanes a) { return _mm256_castsi256_ps(_mm256_and_si256(bits_of(a), ints(0x80000000u))); }
THUNDER_LANES Lanes pick(Mask m, Lanes when_clear, Lanes when_set) {
    return _mm256_blendv_ps(when_clear, when_set, _mm256_castsi256_ps(m));
}
THUNDER_LANES Mask ordered_less(Lanes a, Lanes b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
THUNDER_LANES std::uint32_t lane_bits(Mask m) { return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
/// The lanes whose bit is set in the low eight bits.
THUNDER_LANES Mask lanes_of_bits(std::uint32_t bits) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(ints(bits), bit), bit);
}
THUNDER_LANES Ints exponent_gap(Ints y, Ints x) { return _mm256_srai_epi32(_mm256_sub_epi32(y, x), 23); }
THUNDER_LANES Lanes lane_of(Ints which, Lanes table) { return _mm256_permutevar8x32_ps(table, which); }

THUNDER_LANES Lanes reduction_words(Mask id0, Mask id1, Mask id2, const std::array<std::uint32_t, 4>& words) {
    __m256i id = ints(3);
    id = _mm256_blendv_epi8(id, ints(2), id2);
    id = _mm256_blendv_epi8(id, ints(1), id1);
    id = _mm256_blendv_epi8(id, _mm256_setzero_si256(), id0);
    const __m256i table = _mm256_setr_epi32(static_cast<int>(words[0]), static_cast<int>(words[1]), static_cast<int>(words[2]),
                                            static_cast<int>(words[3]), 0, 0, 0, 0);
    return _mm256_permutevar8x32_ps(_mm256_castsi256_ps(table), id);
}

/// Double operations on the scope's rounding, kept inside it.
THUNDER_LANES __m256d scope_mul(__m256d a, __m256d b) {
    __m256d r;
    asm volatile("vmulpd %2, %1, %0" : "=x"(r) : "x"(a), "x"(b));
    return r;
}
/// a × b − p, exact where p is a × b rounded.
THUNDER_LANES __m256d product_residual(__m256d a, __m256d b, __m256d p) {
    asm volatile("vfmsub213pd %2, %1, %0" : "+x"(a) : "x"(b), "x"(p));
    return a;
}
THUNDER_LANES __m128 scope_narrow(__m256d a) {
    __m128 r;
    asm volatile("vcvtpd2ps %1, %0" : "=x"(r) : "x"(a));
    return r;
}

/// r × range × 2^-31 of four draws: the product rounded to nearest from its truncation and exact residual (the
/// scope truncates), the power of two exact, then narrowed toward zero; scale_random's words.
THUNDER_LANES __m128 scaled_quarter(__m128i r, double range) {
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

THUNDER_LANES Lanes scaled_draws(Ints r, double range) {
    return _mm256_set_m128(scaled_quarter(_mm256_extracti128_si256(r, 1), range),
                           scaled_quarter(_mm256_castsi256_si128(r), range));
}

THUNDER_LANES void draws_apart(const std::uint32_t* p, Ints& even, Ints& odd) {
    const Lanes lo = load(p), hi = load(p + 8);
    even = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0x88)), 0xD8);
    odd = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, 0xDD)), 0xD8);
}

THUNDER_LANES __m256i order_key(Lanes x) {
    const __m256i m = _mm256_andnot_si256(zero_exponent(x), bits_of(magnitude(x)));
    const __m256i s = sign_set(x);
    return _mm256_sub_epi32(_mm256_xor_si256(m, s), s);
}
THUNDER_LANES Mask less(Lanes a, Lanes b) { return _mm256_cmpgt_epi32(order_key(b), order_key(a)); }

THUNDER_LANES __m128 lanes_half(Lanes x, int h) { return h == 0 ? _mm256_castps256_ps128(x) : _mm256_extractf128_ps(x, 1); }

/// The points of eight lanes, their relative and field words, as eight records' words from `at` on.
THUNDER_LANES void put_points(const Lanes (&relative)[4], const Lanes (&field)[4], std::uint32_t* at) {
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

/// A fall's segment words, as many as three registers hold.
constexpr std::size_t SEGMENT_COPY = 24;
static_assert(SEGMENT_COPY >= THUNDER_SEGMENTS && (THUNDER_FALLS - 1) * THUNDER_SEGMENTS + SEGMENT_COPY <= LANES &&
              FALL_LANES * (THUNDER_FALLS - 1) + 1 + SEGMENT_COPY <= LANES + 32);
THUNDER_LANES void copy_segment_lanes(std::uint32_t* to, const std::uint32_t* from) {
    for (std::size_t i = 0; i < SEGMENT_COPY; i += 8) store(to + i, load(from + i));
}

/// A fall's segment words from lane `from` of the points into lane `to` of the segments, in whole registers past
/// its count: the next fall's copies and the padding after the last overwrite them.
THUNDER_LANES void copy_fall_segments(std::uint32_t (&a)[3][LANES], std::uint32_t (&b)[3][LANES], std::uint32_t (&at)[4][LANES],
                                      const std::uint32_t (&relative)[4][LANES + 32], const std::uint32_t (&fields)[4][LANES + 32],
                                      std::size_t from, std::size_t to, std::uint32_t) {
    for (std::size_t k = 0; k < 3; ++k) {
        copy_segment_lanes(a[k] + to, relative[k] + from);
        copy_segment_lanes(b[k] + to, relative[k] + from + 1);
    }
    for (std::size_t k = 0; k < 4; ++k) copy_segment_lanes(at[k] + to, fields[k] + from);
}

/// The first `count` lanes' transforms straight into their outputs, a row of four lanes at a time.
THUNDER_LANES void put_segments(const Lanes (&w)[16], std::size_t count, const std::uint8_t* lane_fall,
                                const SteppedFalls& falls, std::vector<CinematicOutput>& outputs) {
    std::array<ThunderSegment*, 8> segments{};
    for (std::size_t l = 0; l < count; ++l) {
        const std::size_t s = lane_fall[l];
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

#include "data/effect/cinematic/thunder_lanes.inc"

#undef THUNDER_LANES
#undef THUNDER_KERNEL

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
    if (sixteen_) thunder_lanes::sixteen::make_falls(falls, ring, world.outputs);
    else thunder_lanes::eight::make_falls(falls, ring, world.outputs);
    return true;
#else
    (void)world, (void)thunder, (void)moved_position, (void)ring, (void)moved, (void)view, (void)draw, (void)events;
    return false;
#endif
}

}  // namespace ostwend::data
