/*
 * Decodes flat sprite records from a scene member and projects one of their patterns through a
 * matrix into a screen quad. A lookup finds the record's frame, the decoder copies its fields
 * after checking the length, and projection then works on that copy alone. The corners are
 * projected one value at a time, four lanes at once or two sprites at once. The wide passes only
 * report an outcome for words they cannot handle, and their callers then redo that sprite by the
 * per-value form. Alpha and sheet coordinates come from helpers shared by these paths.
 */
#include "data/effect/eff_record.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_operators.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/view/screen_projection.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <fmt/format.h>

namespace ostwend::data {
namespace {

constexpr std::uint64_t EFF_FIXED_BYTES = 36;
// Pattern i starts 36 + 8·i bytes after the id word. Its first six bytes are read as u, v and
// level; the last two are skipped.
constexpr std::uint64_t EFF_PATTERN_BYTES = 8;
constexpr NativeFloat EFF_NEAREST_W{0x41000000u};    // 8
constexpr NativeFloat EFF_FARTHEST_W{0x49800000u};   // 1048576
constexpr float EFF_DRAWING_AREA = 4095.0f;
constexpr std::uint32_t EFF_SHEET_EXPONENT_DROP = 12;  // / 4096

}  // namespace

std::expected<const WbxRecord*, AssetError> find_eff_frame(std::span<const WbxRecord> records, Bytes member,
                                                           std::uint32_t id, std::uint64_t min_payload) {
    for (const WbxRecord& record : records) {
        if (record.kind != WBX_KIND_0E00 || record.in_frame_section) continue;
        const std::uint64_t payload = record.start + EFF_RECORD_HEADER_BYTES;
        // The id is read before the record's length is looked at, so even a record too short to
        // match must have a readable id word.
        const auto word = read_le_u32_at(member, payload);
        if (!word) return std::unexpected(word.error());
        if (*word != id) continue;
        // The first test guards the subtraction, which is unsigned and would wrap to a huge length
        // for an end before the payload. Passing over a short record lets a later one with the
        // same id still match.
        if (record.end < payload || record.end - payload < min_payload) continue;
        return &record;
    }
    return nullptr;
}

std::expected<EffRecord, AssetError> find_eff_record(const WbxIndex& index, std::uint32_t id) {
    const Bytes member = index.member();
    const WbxSection section = parse_record_section(index);
    // No minimum payload is asked for, so a short record with this id is reported as truncated
    // below instead of being skipped in favour of a later one.
    const auto frame = find_eff_frame(section.records, member, id);
    if (!frame) return std::unexpected(frame.error());
    if (*frame == nullptr) return std::unexpected(AssetError::format(fmt::format("missing Lathrim EFF object {}", id)));

    const WbxRecord& record = **frame;
    const std::uint64_t at = record.start + EFF_RECORD_HEADER_BYTES;
    // The count has to be known first because it fixes the length: 3 patterns need 36 + 8·3 = 60
    // bytes. Being 16 bits wide, it cannot overflow the 64-bit length.
    const auto count = read_le_u16_at(member, at + 14);
    if (!count) return std::unexpected(count.error());
    const std::uint64_t length = EFF_FIXED_BYTES + EFF_PATTERN_BYTES * *count;
    // Refusing a count of 0 keeps the decoded pattern list from ever being empty.
    if (*count == 0 || record.end < at || record.end - at < length)
        return std::unexpected(AssetError::format("Lathrim EFF has missing or truncated patterns"));
    // The test above holds the length to the record's own extent; this read holds it to the
    // member's bytes.
    const auto body = read_bytes_at(member, at, length);
    if (!body) return std::unexpected(body.error());

    // Every field lies inside the checked body.
    const Bytes b = *body;
    EffRecord out;
    out.id = id;
    out.texture = load_le_u32(b, 4);
    out.blend = load_le_u16(b, 8);
    out.x0 = NativeFloat{load_le_u32(b, 16)};
    out.y0 = NativeFloat{load_le_u32(b, 20)};
    out.x1 = NativeFloat{load_le_u32(b, 24)};
    out.y1 = NativeFloat{load_le_u32(b, 28)};
    out.width = load_le_u16(b, 32);
    out.height = load_le_u16(b, 34);
    out.patterns.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t p = EFF_FIXED_BYTES + EFF_PATTERN_BYTES * i;
        out.patterns.push_back({load_le_u16(b, p), load_le_u16(b, p + 2), load_le_u16(b, p + 4)});
    }
    return out;
}

std::pair<NativeFloat, NativeFloat> pattern_coords(std::int32_t u, std::int32_t v) {
    const auto sheet = [](std::int32_t n) {
        const NativeFloat x = native_i32_to_f32(n);
        // Zero has an exponent field of 0, and lowering that would borrow into the sign bit. Any
        // other integer has a field of at least 127, so it goes on to the subtraction.
        if (native_exponent(x) <= EFF_SHEET_EXPONENT_DROP) return NativeFloat{x.bits & NATIVE_SIGN_BIT};
        // The exponent field starts at bit 23, so this divides by 2^12 and leaves the mantissa
        // alone: 64 is 0x42800000 and becomes 0x3C800000, which is 64 / 4096 = 0.015625.
        return NativeFloat{x.bits - (EFF_SHEET_EXPONENT_DROP << 23)};
    };
    return {sheet(u), sheet(v)};
}

namespace {

/// The pattern's alpha, or none for a pattern past the list, a negative alpha or m33 outside the depth range.
template <typename Mul>
std::optional<std::uint8_t> eff_sprite_alpha(const EffPattern& p, const NativeMat4& m, NativeFloat level_scale,
                                             Mul mul) {
    // A level of 4096 at scale 1 gives 4096 >> 5 = 128, and 8160 is the first to give 255. The
    // shift rounds down, so a product of -1 stays -1 and is refused. The caller passes in the
    // multiply so that each form keeps to its own arithmetic.
    const std::int32_t t = native_f32_to_i32(mul(native_i32_to_f32(p.level), level_scale)) >> 5;
    if (t < 0) return std::nullopt;
    // Host compares: a NaN word is out of range.
    const float m33 = host_single(m[3][3]);
    // The range test is negated as a whole because both compares are false for a NaN; testing for
    // below or above the range instead would let it through.
    if (!(m33 >= host_single(EFF_NEAREST_W) && m33 <= host_single(EFF_FARTHEST_W))) return std::nullopt;
    return static_cast<std::uint8_t>(std::min(t, 255));
}

/// The corners' sheet coordinates, shared by both forms.
void eff_sprite_sheet(const EffRecord& record, const EffPattern& p, EffSpriteQuad& quad) {
    for (std::size_t k = 0; k < 4; ++k) {
        // Bit 0 of k picks the right edge and bit 1 the bottom, so k = 2 is (u, v + height). The
        // projection code must number its corners the same way. The sums are 32-bit, so u + width
        // cannot wrap at 65536.
        const bool right = (k & 1) != 0, bottom = (k & 2) != 0;
        EffSpriteCorner& c = quad.corners[k];
        std::tie(c.s, c.t) = pattern_coords(std::int32_t{p.u} + (right ? record.width : 0),
                                            std::int32_t{p.v} + (bottom ? record.height : 0));
    }
}

#if defined(__x86_64__)

// The four corners a lane each, on the host unit of the caller's NativeHostUnit scope. Assembly, so that the
// compiler neither folds an operation at its own rounding nor moves it out of the scope.
[[gnu::always_inline]] inline __m128 corner_lanes_mul(__m128 a, __m128 b) {
    // The instruction takes its rounding and flush modes from the SSE control register, which the
    // operand list does not mention.
    asm volatile("mulps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
[[gnu::always_inline]] inline __m128 corner_lanes_add(__m128 a, __m128 b) {
    asm volatile("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
[[gnu::always_inline]] inline __m128 corner_lanes_div(__m128 a, __m128 b) {
    asm volatile("divps %1, %0" : "+x"(a) : "x"(b));
    return a;
}
// Copies the bits as they are into every lane; nothing is converted or rounded.
[[gnu::always_inline]] inline __m128 corner_word(NativeFloat x) {
    return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(x.bits)));
}
[[gnu::always_inline]] inline __m128 corner_words(NativeFloat a, NativeFloat b, NativeFloat c, NativeFloat d) {
    return _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(a.bits), static_cast<int>(b.bits),
                                           static_cast<int>(c.bits), static_cast<int>(d.bits)));
}
/// All ones in the lanes whose magnitude word is at least `bound`.
[[gnu::always_inline]] inline __m128i corner_lanes_at_least(__m128 x, std::uint32_t bound) {
    const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
    // With the sign cleared, words order as integers by magnitude, infinities and NaNs above every
    // finite value. SSE2 has no at-least compare for integers, hence greater than bound - 1: for
    // 0x7F7FFFFF, a negative infinity becomes 0x7F800000 and is flagged.
    return _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(static_cast<int>(bound - 1)));
}

/// Words below 2^63: products of two stay below 2^126 and the corner's sum below 2^128, so the matrix stage
/// never saturates.
constexpr std::uint32_t CORNER_INPUT_BOUND = 0x5F000000u;
/// The largest finite magnitude: a lane there or beyond saturated, or read an exponent of 255 as no number.
constexpr std::uint32_t CORNER_UNUSUAL = 0x7F7FFFFFu;

// Drawn means that all four screen positions were written. Refused drops the sprite. Unusual
// decides nothing, so the sprite has to be projected again by the per-value form.
enum class CornerLanes { Drawn, Refused, Unusual };

/// The corners' screen words in four lanes. Unusual where an input word is 2^63 or more, or a quotient,
/// product or scaled depth saturates: there the host unit may part from the word rules, and the caller makes
/// the quad one value at a time.
CornerLanes project_corner_lanes(const EffRecord& record, const NativeMat4& m, EffSpriteQuad& quad) {
    // Lane k is corner k: x alternates with bit 0 and y follows bit 1, matching the order in which
    // the sheet coordinates are filled.
    const __m128 x = corner_words(record.x0, record.x1, record.x0, record.x1);
    const __m128 y = corner_words(record.y0, record.y0, record.y1, record.y1);
    const auto row = [&](std::size_t k) { return _mm_loadu_ps(reinterpret_cast<const float*>(m[k].data())); };
    __m128i unusual = _mm_or_si128(corner_lanes_at_least(x, CORNER_INPUT_BOUND),
                                   corner_lanes_at_least(y, CORNER_INPUT_BOUND));
    for (std::size_t k = 0; k < 4; ++k)
        unusual = _mm_or_si128(unusual, corner_lanes_at_least(row(k), CORNER_INPUT_BOUND));

    // Column j of (x, y, 0, 1)·m for every corner, the terms summed in order as the word rules sum them.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = corner_word(NATIVE_ONE);
    __m128 q[4];
    for (std::size_t j = 0; j < 4; ++j) {
        __m128 acc = corner_lanes_add(corner_lanes_mul(x, corner_word(m[0][j])),
                                      corner_lanes_mul(y, corner_word(m[1][j])));
        // The zero term is kept although it adds nothing to the value: adding +0 to a sum of -0
        // can change its sign, and the words are meant to match the per-value form bit for bit.
        acc = corner_lanes_add(acc, corner_lanes_mul(zero, corner_word(m[2][j])));
        q[j] = corner_lanes_add(acc, corner_lanes_mul(one, corner_word(m[3][j])));
    }
    // One reciprocal and then multiplications, as in the per-value form; dividing each column
    // directly rounds once instead of twice and could differ in the last bit. A q[3] of zero gives
    // an infinity, which the test below reports as Unusual.
    const __m128 r = corner_lanes_div(one, q[3]);
    const __m128 sx = corner_lanes_mul(q[0], r), sy = corner_lanes_mul(q[1], r), sz = corner_lanes_mul(q[2], r);
    const __m128 sixteen = corner_word(NativeFloat{0x41800000u});
    const __m128 z16 = corner_lanes_mul(sz, sixteen);
    // The scaled depth needs its own test because the factor 16 can overflow where sz did not:
    // 2^125 becomes 2^129. The column sums need none, as the input bound already limits them.
    for (const __m128 v : {r, sx, sy, sz, z16})
        unusual = _mm_or_si128(unusual, corner_lanes_at_least(v, CORNER_UNUSUAL));
    // This has to come before the area test, which would refuse a saturated corner before the
    // per-value form could decide it.
    if (_mm_movemask_epi8(unusual) != 0) return CornerLanes::Unusual;

    // Strictly inside: the lanes are normal singles or zeros here, which host compares read as the words.
    const __m128 area = _mm_set1_ps(EFF_DRAWING_AREA);
    const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(sx, zero), _mm_cmplt_ps(sx, area)),
                                     _mm_and_ps(_mm_cmpgt_ps(sy, zero), _mm_cmplt_ps(sy, area)));
    if (_mm_movemask_ps(inside) != 0xF) return CornerLanes::Refused;

    // Inside the area x·16 and y·16 are exact and below 2^16; a depth of 2^31 and more saturates to the largest
    // integer of its sign (the truncating conversion gives the negative one for both).
    const __m128i cx = _mm_cvttps_epi32(corner_lanes_mul(sx, sixteen));
    const __m128i cy = _mm_cvttps_epi32(corner_lanes_mul(sy, sixteen));
    const __m128i beyond = _mm_castps_si128(_mm_cmpge_ps(z16, _mm_set1_ps(2147483648.0f)));
    // The conversion returns 0x80000000 for whatever does not fit. The mask is all ones only for
    // depths of 2^31 and up, so the exclusive or turns 3e9 into 0x7FFFFFFF, while -3e9 keeps
    // 0x80000000.
    const __m128i cz = _mm_xor_si128(_mm_cvttps_epi32(z16), beyond);
    alignas(16) std::array<std::int32_t, 4> xs, ys, zs;
    _mm_store_si128(reinterpret_cast<__m128i*>(xs.data()), cx);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys.data()), cy);
    _mm_store_si128(reinterpret_cast<__m128i*>(zs.data()), cz);
    for (std::size_t k = 0; k < 4; ++k) {
        quad.corners[k].x = xs[k];
        quad.corners[k].y = ys[k];
        quad.corners[k].z = zs[k];
    }
    return CornerLanes::Drawn;
}

// Two sprites of one record at once, a sprite a half of each 256-bit register (AVX2), each lane the chain of
// its four-lane pass; each sprite's outcome is the four-lane pass's own.
#define OSTWEND_CORNERS8 __attribute__((target("avx2,fma"), always_inline)) inline
// The first sprite takes the low half, lanes 0 to 3, and the second lanes 4 to 7; the unpacking at
// the end relies on this.
OSTWEND_CORNERS8 __m256 corner_pair_words(NativeFloat a, NativeFloat b) {
    return _mm256_setr_m128(corner_word(a), corner_word(b));
}
OSTWEND_CORNERS8 __m256i corner_pair_at_least(__m256 x, std::uint32_t bound) {
    const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_cmpgt_epi32(magnitude, _mm256_set1_epi32(static_cast<int>(bound - 1)));
}
OSTWEND_CORNERS8 __m256 corner_pair_rows(const NativeVec4& a, const NativeVec4& b) {
    return _mm256_setr_m128(_mm_loadu_ps(reinterpret_cast<const float*>(a.data())),
                            _mm_loadu_ps(reinterpret_cast<const float*>(b.data())));
}
#undef OSTWEND_CORNERS8

// The target attribute lets AVX2 and FMA instructions be emitted with no check here, so the caller
// must test the host first. There is no early return as in the four-lane pass: both halves run to
// the end and each gets its own outcome.
__attribute__((target("avx2,fma"))) std::array<CornerLanes, 2> project_corner_pair(
    const EffRecord& record, const std::array<const NativeMat4*, 2>& m, std::array<EffSpriteQuad*, 2> quads) {
    const NativeMat4& a = *m[0];
    const NativeMat4& b = *m[1];
    const __m256 x = _mm256_setr_m128(corner_words(record.x0, record.x1, record.x0, record.x1),
                                      corner_words(record.x0, record.x1, record.x0, record.x1));
    const __m256 y = _mm256_setr_m128(corner_words(record.y0, record.y0, record.y1, record.y1),
                                      corner_words(record.y0, record.y0, record.y1, record.y1));
    // Both sprites share the record's rectangle, so an x or y word over the bound flags both
    // halves.
    __m256i unusual = _mm256_or_si256(corner_pair_at_least(x, CORNER_INPUT_BOUND), corner_pair_at_least(y, CORNER_INPUT_BOUND));
    // A half's rows are its own sprite's: each half is flagged by its own words alone.
    for (std::size_t k = 0; k < 4; ++k)
        unusual = _mm256_or_si256(unusual, corner_pair_at_least(corner_pair_rows(a[k], b[k]), CORNER_INPUT_BOUND));

    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(NATIVE_ONE.bits)));
    __m256 q[4];
    for (std::size_t j = 0; j < 4; ++j) {
        // Multiply and add stay separate calls, since a fused operation would round once and could
        // part from the four-lane result.
        __m256 acc = unit_lanes::add(unit_lanes::mul(x, corner_pair_words(a[0][j], b[0][j])),
                                     unit_lanes::mul(y, corner_pair_words(a[1][j], b[1][j])));
        acc = unit_lanes::add(acc, unit_lanes::mul(zero, corner_pair_words(a[2][j], b[2][j])));
        q[j] = unit_lanes::add(acc, unit_lanes::mul(one, corner_pair_words(a[3][j], b[3][j])));
    }
    const __m256 r = unit_lanes::div(one, q[3]);
    const __m256 sx = unit_lanes::mul(q[0], r), sy = unit_lanes::mul(q[1], r), sz = unit_lanes::mul(q[2], r);
    const __m256 sixteen = _mm256_castsi256_ps(_mm256_set1_epi32(0x41800000));
    const __m256 z16 = unit_lanes::mul(sz, sixteen);
    for (const __m256 v : {r, sx, sy, sz, z16}) unusual = _mm256_or_si256(unusual, corner_pair_at_least(v, CORNER_UNUSUAL));

    const __m256 area = _mm256_set1_ps(EFF_DRAWING_AREA);
    // A flagged half may hold infinities or NaNs here. Its compares and conversions still run, but
    // their results are ignored below.
    const __m256 inside = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(sx, zero, _CMP_GT_OQ), _mm256_cmp_ps(sx, area, _CMP_LT_OQ)),
                                        _mm256_and_ps(_mm256_cmp_ps(sy, zero, _CMP_GT_OQ), _mm256_cmp_ps(sy, area, _CMP_LT_OQ)));
    const __m256i cx = _mm256_cvttps_epi32(unit_lanes::mul(sx, sixteen));
    const __m256i cy = _mm256_cvttps_epi32(unit_lanes::mul(sy, sixteen));
    const __m256i beyond = _mm256_castps_si256(_mm256_cmp_ps(z16, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ));
    const __m256i cz = _mm256_xor_si256(_mm256_cvttps_epi32(z16), beyond);
    alignas(32) std::array<std::int32_t, 8> xs, ys, zs;
    _mm256_store_si256(reinterpret_cast<__m256i*>(xs.data()), cx);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ys.data()), cy);
    _mm256_store_si256(reinterpret_cast<__m256i*>(zs.data()), cz);
    const auto unusual_bytes = static_cast<std::uint32_t>(_mm256_movemask_epi8(unusual));
    const auto inside_bits = static_cast<std::uint32_t>(_mm256_movemask_ps(inside));
    std::array<CornerLanes, 2> out{};
    for (std::size_t h = 0; h < 2; ++h) {
        // The byte mask has 16 bits per sprite and the inside mask 4. With nothing flagged and
        // inside_bits 0xF7, sprite 0 reads 0x7 and is refused, while sprite 1 reads 0xF and is
        // drawn. Unusual is tested first here too.
        if (((unusual_bytes >> (16 * h)) & 0xFFFFu) != 0) {
            out[h] = CornerLanes::Unusual;
        } else if (((inside_bits >> (4 * h)) & 0xFu) != 0xFu) {
            out[h] = CornerLanes::Refused;
        } else {
            out[h] = CornerLanes::Drawn;
            for (std::size_t k = 0; k < 4; ++k) {
                quads[h]->corners[k].x = xs[4 * h + k];
                quads[h]->corners[k].y = ys[4 * h + k];
                quads[h]->corners[k].z = zs[4 * h + k];
            }
        }
    }
    return out;
}

#endif

}  // namespace

std::optional<EffSpriteQuad> project_eff_sprite_per_value(const EffRecord& record, std::size_t pattern,
                                                          const NativeMat4& m, NativeFloat level_scale) {
    if (pattern >= record.patterns.size()) return std::nullopt;
    const EffPattern& p = record.patterns[pattern];
    const auto alpha =
        eff_sprite_alpha(p, m, level_scale, [](NativeFloat a, NativeFloat b) { return native_mul(a, b); });
    if (!alpha) return std::nullopt;

    EffSpriteQuad quad;
    quad.alpha = *alpha;
    std::array<NativeVec4, 4> points;
    for (std::size_t k = 0; k < 4; ++k) {
        const bool right = (k & 1) != 0, bottom = (k & 2) != 0;
        points[k] = {right ? record.x1 : record.x0, bottom ? record.y1 : record.y0, NATIVE_ZERO, NATIVE_ONE};
    }
    std::array<NativeVec4, 4> projected;
    native_vec4s_mul_mat4(m, points, projected);
    for (std::size_t k = 0; k < 4; ++k) {
        const NativeVec4& q = projected[k];
        const NativeFloat r = native_div(NATIVE_ONE, q[3]);
        const NativeFloat sx = native_mul(q[0], r), sy = native_mul(q[1], r), sz = native_mul(q[2], r);
        // Strictly inside, so that a corner whose quotient saturated (a NaN to the host) is dropped too.
        const auto inside = [](NativeFloat s) { return host_single(s) > 0.0f && host_single(s) < EFF_DRAWING_AREA; };
        // One corner outside drops the whole sprite; nothing is clipped to the area.
        if (!inside(sx) || !inside(sy)) return std::nullopt;
        EffSpriteCorner& c = quad.corners[k];
        c.x = screen_fixed16(sx);
        c.y = screen_fixed16(sy);
        c.z = screen_fixed16(sz);
    }
    eff_sprite_sheet(record, p, quad);
    quad.depth_ratio = native_div(m[3][3], m[3][2]);
    return quad;
}

std::optional<EffSpriteQuad> project_eff_sprite(const NativeHostUnit& unit, const EffRecord& record,
                                                std::size_t pattern, const NativeMat4& m, NativeFloat level_scale) {
#if defined(__x86_64__)
    if (pattern >= record.patterns.size()) return std::nullopt;
    const EffPattern& p = record.patterns[pattern];
    const auto alpha =
        eff_sprite_alpha(p, m, level_scale, [&unit](NativeFloat a, NativeFloat b) { return unit.mul(a, b); });
    if (!alpha) return std::nullopt;
    EffSpriteQuad quad;
    switch (project_corner_lanes(record, m, quad)) {
        case CornerLanes::Refused: return std::nullopt;
        // The per-value form starts over from the record, so nothing computed by the lanes is
        // carried into its quad.
        case CornerLanes::Unusual: return project_eff_sprite_per_value(record, pattern, m, level_scale);
        case CornerLanes::Drawn: break;
    }
    quad.alpha = *alpha;
    eff_sprite_sheet(record, p, quad);
    quad.depth_ratio = unit.div(m[3][3], m[3][2]);
    return quad;
#else
    (void)unit;
    return project_eff_sprite_per_value(record, pattern, m, level_scale);
#endif
}

std::optional<EffSpriteQuad> project_eff_sprite(const EffRecord& record, std::size_t pattern,
                                                const NativeMat4& m, NativeFloat level_scale) {
    // The unit must outlive the projection, whose lane arithmetic runs under its scope. A caller
    // with many sprites can hold one unit and use the overload that takes it.
    const NativeHostUnit unit;
    return project_eff_sprite(unit, record, pattern, m, level_scale);
}

void project_eff_sprites(const NativeHostUnit& unit, const EffRecord& record, std::span<const std::size_t> patterns,
                         std::span<const NativeMat4> matrices, NativeFloat level_scale,
                         std::span<std::optional<EffSpriteQuad>> out) {
    // Entries of out past the shortest span are left as they were.
    const std::size_t n = std::min({patterns.size(), matrices.size(), out.size()});
    std::size_t i = 0;
#if defined(__x86_64__)
    // With n = 5, the pairs cover sprites 0 to 3 and the last loop does sprite 4. Without the
    // eight-lane host that loop does them all.
    if (native_detail::host_eight_lanes)
        for (; i + 2 <= n; i += 2) {
            std::array<EffSpriteQuad, 2> quads{};
            // Both sprites are projected before their patterns are checked. That is sound because
            // the pass uses only the record's rectangle and the matrices; a bad pattern index is
            // caught below before it is used.
            const std::array<CornerLanes, 2> lanes =
                project_corner_pair(record, {&matrices[i], &matrices[i + 1]}, {&quads[0], &quads[1]});
            for (std::size_t h = 0; h < 2; ++h) {
                const std::size_t pattern = patterns[i + h];
                const NativeMat4& m = matrices[i + h];
                std::optional<EffSpriteQuad>& result = out[i + h];
                // Cleared first, so that each continue below leaves no quad, not even one from an
                // earlier call.
                result.reset();
                if (pattern >= record.patterns.size()) continue;
                const EffPattern& p = record.patterns[pattern];
                const auto alpha = eff_sprite_alpha(p, m, level_scale,
                                                    [&unit](NativeFloat a, NativeFloat b) { return unit.mul(a, b); });
                if (!alpha) continue;
                if (lanes[h] == CornerLanes::Refused) continue;
                if (lanes[h] == CornerLanes::Unusual) {
                    result = project_eff_sprite_per_value(record, pattern, m, level_scale);
                    continue;
                }
                EffSpriteQuad& quad = quads[h];
                quad.alpha = *alpha;
                eff_sprite_sheet(record, p, quad);
                quad.depth_ratio = unit.div(m[3][3], m[3][2]);
                result = quad;
            }
        }
#endif
    for (; i < n; ++i) out[i] = project_eff_sprite(unit, record, patterns[i], matrices[i], level_scale);
}

}  // namespace ostwend::data
