/*
 * Builds collision meshes from the hit records of an indexed scene member. parse_hit_mesh selects
 * the records, lathrim_hit_record walks one record's vertex groups and checks their sizes, and
 * hit_triangle_from_vertices derives the normal, plane, box, edges and slope class of a triangle.
 * An error in one selected record travels back up and discards the meshes already built.
 */
#include "data/scene/lathrim_hit.hpp"

#include "data/core/byte_read.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_vec3.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/scene/wbx_types.hpp"
#include "platform/logging.hpp"

#include <optional>

namespace ostwend::data {
namespace {

// An empty mesh keeps this box: min 2^24 and max -2^24 on every axis.
constexpr NativeFloat HIT_BOUNDS_START{0x4B800000u};
constexpr NativeFloat HIT_BOUNDS_START_NEGATIVE{0xCB800000u};

std::expected<std::uint32_t, AssetError> lathrim_hit_u32(Bytes member, std::uint64_t at) {
    return read_le_u32_at(member, at);
}

// Classifies by the angle between the normal and the horizontal plane, as a wrapping 16-bit value.
// Each unsigned compare is a two-sided range test: floors run from 0x1C01 to 0x63FF, ceilings from
// 0xA001 to 0xDFFF, and the rest are walls. For example 0x4000 - 0x1C01 = 0x23FF is below 0x47FF,
// so a floor.
std::uint32_t lathrim_hit_slope_class(const NativeVec3& normal) {
    const NativeFloat planar = native_sqrt(native_plus(native_mul(normal[0], normal[0]), native_mul(normal[1], normal[1])));
    const auto a = static_cast<std::uint16_t>(radians_to_angle16(native_atan2(normal[2], planar)));
    if (static_cast<std::uint16_t>(a - 0x1C01u) < 0x47FFu) return HIT_FLOOR;
    if (static_cast<std::uint16_t>(a + 0x5FFFu) < 0x3FFFu) return HIT_CEILING;
    return HIT_WALL;
}

// One hit record; no mesh for a record without groups.
std::expected<std::optional<HitMesh>, AssetError> lathrim_hit_record(Bytes member, const WbxRecord& record) {
    const auto object = lathrim_hit_u32(member, record.start + 8);
    if (!object) return std::unexpected(object.error());
    const auto word1 = lathrim_hit_u32(member, record.start + 12);
    if (!word1) return std::unexpected(word1.error());
    const auto group_count = read_le_u16_at(member, record.start + 16);
    if (!group_count) return std::unexpected(group_count.error());
    // Read before the empty-record return, so a record cut off inside its header is an error even
    // when it has no groups.
    const auto header_vertices = lathrim_hit_u32(member, record.start + 20);
    if (!header_vertices) return std::unexpected(header_vertices.error());
    if (*group_count == 0) return std::nullopt;

    HitPart part;
    // The inverted box lets the first corner within ±2^24 replace both min and max.
    part.bounds = {{HIT_BOUNDS_START, HIT_BOUNDS_START, HIT_BOUNDS_START},
                   {HIT_BOUNDS_START_NEGATIVE, HIT_BOUNDS_START_NEGATIVE, HIT_BOUNDS_START_NEGATIVE}};
    std::uint64_t at = record.start + 24;
    for (std::uint32_t g = 0; g < *group_count; ++g) {
        const auto n = lathrim_hit_u32(member, at);
        if (!n) return std::unexpected(n.error());
        const auto word = lathrim_hit_u32(member, at + 4);
        if (!word) return std::unexpected(word.error());
        const std::uint64_t data = at + 8;
        // A group spans 24 bytes per vertex, but the corner positions fill just the first 12 of
        // each on average: n = 6 gives 144 bytes, of which the two triangles read 72 and the rest
        // is stepped over.
        const std::uint64_t span = 24 * std::uint64_t{*n};
        // Testing data against the record end first keeps the subtraction from wrapping. The check
        // also precedes the reserve, so a corrupt count cannot request a huge allocation.
        if (*n % 3 != 0 || data > record.end || span > record.end - data)
            return std::unexpected(AssetError::format("invalid Lathrim hit vertex group"));
        part.triangles.reserve(part.triangles.size() + *n / 3);
        for (std::uint32_t t = 0; t < *n / 3; ++t) {
            std::array<NativeFloat, 9> vertices{};
            for (std::uint32_t k = 0; k < 9; ++k) {
                const auto bits = lathrim_hit_u32(member, data + 36 * std::uint64_t{t} + 4 * k);
                if (!bits) return std::unexpected(bits.error());
                vertices[k] = NativeFloat{*bits};
            }
            HitTriangle triangle = hit_triangle_from_vertices(vertices, *word);
            extend_bounds(part.bounds, triangle.bounds.min);
            extend_bounds(part.bounds, triangle.bounds.max);
            part.triangles.push_back(triangle);
        }
        at = data + span;
    }
    // Cross-checks the walk: the header total must equal three vertices for each triangle gathered
    // over all groups.
    if (3 * std::uint64_t{part.triangles.size()} != *header_vertices)
        return std::unexpected(AssetError::format("Lathrim hit header vertex count disagrees with its groups"));
    HitMesh mesh{.parts = {}, .bounds = part.bounds, .object = *object, .word1 = *word1};
    mesh.parts.push_back(std::move(part));
    return mesh;
}

}  // namespace

std::expected<std::vector<HitMesh>, AssetError> parse_hit_mesh(const WbxIndex& member) {
    const Bytes bytes = member.member();
    const WbxSection section = parse_record_section(member);
    if (section.stop) {
        // The meshes before the stop are kept, but the collision they make is partial: say so.
        const platform::Logger log("ostwend_data::lathrim_hit");
        log.warn("{}: the record walk stopped at 0x{:x}; hit meshes after it are missing", member.name,
                 *section.stop);
    }
    std::vector<HitMesh> meshes;
    for (const WbxRecord& record : section.records) {
        if (record.in_frame_section || record.kind != WBX_KIND_HIT_MESH) continue;
        auto mesh = lathrim_hit_record(bytes, record);
        if (!mesh) return std::unexpected(std::move(mesh.error()));
        // A record without groups adds no entry, so positions in the result do not match record
        // positions.
        if (*mesh) meshes.push_back(std::move(**mesh));
    }
    return meshes;
}

HitTriangle hit_triangle_from_vertices(const std::array<NativeFloat, 9>& v, std::uint32_t attribute) {
    const NativeVec3 a{v[0], v[1], v[2]};
    const NativeVec3 b{v[3], v[4], v[5]};
    const NativeVec3 c{v[6], v[7], v[8]};
    const NativeVec3 e1 = native_sub_vec3(b, a);
    const NativeVec3 e2 = native_sub_vec3(c, a);
    const NativeVec3 n = native_cross3(e1, e2);
    HitTriangle t;
    // The winding a, b, c decides which side the unit normal points to; swapping two corners flips
    // it and can turn a floor into a ceiling.
    t.normal = native_vec3_scale(n, native_div(NATIVE_ONE, native_sqrt(native_dot3(n, n))));
    // The stored top three bits are replaced by the computed class: 0xE0000012 on a floor becomes
    // 0x20000012.
    t.attribute = (attribute & 0x1FFFFFFFu) | lathrim_hit_slope_class(t.normal);
    // For a floor at height 5 with normal (0, 0, 1) this is -5, so a point at height 7 gives -5 +
    // 7 = 2 and lies in front.
    t.plane = native_mul(native_dot3(t.normal, a), NATIVE_MINUS_ONE);
    t.bounds = {a, a};
    extend_bounds(t.bounds, b);
    extend_bounds(t.bounds, c);
    t.a = a;
    t.b = b;
    t.c = c;
    const std::array<NativeVec3, 3> edges{native_sub_vec3(b, a), native_sub_vec3(c, b), native_sub_vec3(a, c)};
    for (std::size_t k = 0; k < 3; ++k) {
        // Despite its name, native_length3 yields a vector here; the scalar length is computed
        // separately below. Edge k starts at corner k.
        t.edge_directions[k] = native_length3(edges[k]);
        t.edge_lengths[k] = native_sqrt(native_dot3(edges[k], edges[k]));
    }
    return t;
}

}  // namespace ostwend::data
