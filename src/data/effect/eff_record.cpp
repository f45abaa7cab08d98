#include "data/effect/eff_record.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_operators.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/view/screen_projection.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

constexpr std::uint64_t EFF_FIXED_BYTES = 36;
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
        const auto word = read_le_u32_at(member, payload);
        if (!word) return std::unexpected(word.error());
        if (*word != id) continue;
        if (record.end < payload || record.end - payload < min_payload) continue;
        return &record;
    }
    return nullptr;
}

std::expected<EffRecord, AssetError> find_eff_record(const WbxIndex& index, std::uint32_t id) {
    const Bytes member = index.member();
    const WbxSection section = parse_record_section(index);
    const auto frame = find_eff_frame(section.records, member, id);
    if (!frame) return std::unexpected(frame.error());
    if (*frame == nullptr) return std::unexpected(AssetError::format(fmt::format("missing Lathrim EFF object {}", id)));

    const WbxRecord& record = **frame;
    const std::uint64_t at = record.start + EFF_RECORD_HEADER_BYTES;
    const auto count = read_le_u16_at(member, at + 14);
    if (!count) return std::unexpected(count.error());
    const std::uint64_t length = EFF_FIXED_BYTES + EFF_PATTERN_BYTES * *count;
    if (*count == 0 || record.end < at || record.end - at < length)
        return std::unexpected(AssetError::format("Lathrim EFF has missing or truncated patterns"));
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
        if (native_exponent(x) <= EFF_SHEET_EXPONENT_DROP) return NativeFloat{x.bits & NATIVE_SIGN_BIT};
        return NativeFloat{x.bits - (EFF_SHEET_EXPONENT_DROP << 23)};
    };
    return {sheet(u), sheet(v)};
}

std::optional<EffSpriteQuad> project_eff_sprite(const EffRecord& record, std::size_t pattern,
                                                const NativeMat4& m, NativeFloat level_scale) {
    using namespace native_operators;
    if (pattern >= record.patterns.size()) return std::nullopt;
    const EffPattern& p = record.patterns[pattern];

    const std::int32_t t = native_f32_to_i32(native_i32_to_f32(p.level) * level_scale) >> 5;
    if (t < 0) return std::nullopt;

    // Host compares: a NaN word is out of range.
    const float m33 = host_single(m[3][3]);
    if (!(m33 >= host_single(EFF_NEAREST_W) && m33 <= host_single(EFF_FARTHEST_W))) return std::nullopt;

    EffSpriteQuad quad;
    quad.alpha = static_cast<std::uint8_t>(std::min(t, 255));
    const std::array<std::pair<bool, bool>, 4> sides{{{false, false}, {true, false}, {false, true}, {true, true}}};
    std::array<NativeVec4, 4> points;
    for (std::size_t k = 0; k < 4; ++k) {
        const auto [right, bottom] = sides[k];
        points[k] = {right ? record.x1 : record.x0, bottom ? record.y1 : record.y0, NATIVE_ZERO, NATIVE_ONE};
    }
    std::array<NativeVec4, 4> projected;
    native_vec4s_mul_mat4(m, points, projected);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto [right, bottom] = sides[k];
        const NativeVec4& q = projected[k];
        const NativeFloat r = native_div(NATIVE_ONE, q[3]);
        const NativeFloat sx = native_mul(q[0], r), sy = native_mul(q[1], r), sz = native_mul(q[2], r);
        // Strictly inside, so that a corner whose quotient saturated (a NaN to the host) is dropped too.
        const auto inside = [](NativeFloat s) { return host_single(s) > 0.0f && host_single(s) < EFF_DRAWING_AREA; };
        if (!inside(sx) || !inside(sy)) return std::nullopt;
        EffSpriteCorner& c = quad.corners[k];
        c.x = screen_fixed16(sx);
        c.y = screen_fixed16(sy);
        c.z = screen_fixed16(sz);
        std::tie(c.s, c.t) = pattern_coords(std::int32_t{p.u} + (right ? record.width : 0),
                                            std::int32_t{p.v} + (bottom ? record.height : 0));
    }
    quad.depth_ratio = native_div(m[3][3], m[3][2]);
    return quad;
}

}  // namespace ostwend::data
