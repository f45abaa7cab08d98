/*
 * Answers questions about the ground by casting a vertical segment through the hit meshes and,
 * where the scene has terrain, falling back on or comparing with the terrain. The height queries
 * reduce the hits to the nearest one, while ground_attributes_at summarises the whole list into
 * one attribute word. That word is what ground_effect_for_material decodes, with a flag for
 * whether it was found. dungeon_cell_at stands apart and reads only the cell array it is given.
 */
#include "world/effect/ground_queries.hpp"

#include "data/effect/coordinate_space.hpp"
#include "data/field/field_ground_height.hpp"
#include "data/field/field_placement.hpp"
#include "world/collision/collision_world.hpp"

namespace ostwend::world {
namespace {

using data::native_less;

constexpr NativeFloat GROUND_PROBE_ABOVE{0x42D20000u};   // 105
constexpr NativeFloat GROUND_PROBE_BELOW{0x447A0000u};   // 1000
constexpr NativeFloat GROUND_CELL_SIZE{0x443B8000u};     // 750
constexpr NativeFloat GROUND_FLOOR_EXTENT{0x476A6000u};  // 60000
constexpr std::uint32_t GROUND_FLOOR_SIDE = 80;
constexpr std::uint32_t GROUND_MASK_FLOOR = 0x20000000u;
// These bits do not overlap the mask 0x00F0F0F0 with which ground_effect_for_material cuts out the
// material, so a fallback material survives being joined with them.
constexpr std::uint32_t GROUND_FALLBACK_BITS = 0x20000F0Fu;

// The material a generated field's ground has where no hit mesh lies, by field type.
constexpr std::array<std::uint32_t, 12> GROUND_FALLBACK_MATERIAL{
    0x0020F0u, 0x0020F0u, 0x90B0C0u, 0x90B0C0u, 0x00C000u, 0xE0E0E0u,
    0xD0D0D0u, 0x405060u, 0x006040u, 0x006040u, 0x00C000u, 0x004080u,
};

struct GroundMaterialEffect {
    std::uint32_t material = 0;
    std::uint64_t effect = 0;
};

// Materials are matched exactly after masking. They are distinct and have a zero low digit in each
// byte, as the mask leaves them; an entry with other bits set could not match.
constexpr std::array<GroundMaterialEffect, 21> GROUND_MATERIAL_EFFECTS{{
    {0x002040u, 24}, {0x0020F0u, 24}, {0x003060u, 24}, {0x004080u, 24}, {0x005030u, 24}, {0x006040u, 24},
    {0x304050u, 24}, {0x405060u, 24}, {0x00C000u, 21}, {0x404040u, 23}, {0x505050u, 23}, {0x606060u, 22},
    {0xD0D0D0u, 22}, {0x60B0D0u, 26}, {0x70C0E0u, 25}, {0x8080F0u, 50}, {0x90B0C0u, 27}, {0xB06010u, 49},
    {0xC0C0C0u, 28}, {0xE0E0E0u, 28}, {0xC0D000u, 55},
}};

data::NativeVec4 ground_point4(const NativeVec3& p) { return {p[0], p[1], p[2], data::NATIVE_ONE}; }

// The segment runs straight down from `top` to the height `bottom` at the same ground position. A
// scene without meshes gives an empty list, which callers treat like a miss.
std::span<const HitRecord> ground_hits(const GroundScene& scene, const NativeVec3& top, NativeFloat bottom,
                                       std::uint32_t mask) {
    if (scene.meshes == nullptr) return {};
    return segment_hits(*scene.meshes, ground_point4(top), {top[0], top[1], bottom, data::NATIVE_ONE}, mask, true);
}

// The nearest hit, a tie going to the later one.
const HitRecord* ground_nearest(std::span<const HitRecord> hits) {
    const HitRecord* best = nullptr;
    for (const HitRecord& hit : hits)
        if (best == nullptr || !native_less(best->distance, hit.distance)) best = &hit;
    return best;
}

NativeFloat ground_terrain_height(const data::LathrimFieldPlacement& terrain, NativeFloat x, NativeFloat y) {
    return data::field_ground_height(terrain.terrain.map, terrain.check3, x, y);
}

// The ground axes folded once onto the field ring.
void ground_wrap(NativeVec3& point) {
    // Only the two ground axes are copied back, so the height stays as the caller gave it.
    data::NativeVec4 p = ground_point4(point);
    data::field_ring_wrap(p);
    point[0] = p[0];
    point[1] = p[1];
}

bool ground_at_least(NativeFloat a, NativeFloat b) { return !native_less(a, b); }

}  // namespace

NativeFloat ground_hit_below(const GroundScene& scene, const NativeVec3& point, std::uint32_t mask) {
    // The probe starts above the point so that ground slightly higher than it is still met: a
    // point at height 10 is probed from 115 down to -990.
    const NativeVec3 top{point[0], point[1], data::native_plus(point[2], GROUND_PROBE_ABOVE)};
    const NativeFloat bottom = data::native_minus(point[2], GROUND_PROBE_BELOW);
    if (const HitRecord* hit = ground_nearest(ground_hits(scene, top, bottom, mask))) return hit->point[2];
    if (scene.terrain == nullptr) return point[2];
    const NativeFloat g = ground_terrain_height(*scene.terrain, point[0], point[1]);
    // A zero exponent counts as zero whatever the sign bit says, so a negative zero is accepted
    // too. A terrain height below zero is refused and the point keeps its own height.
    if (data::native_exponent(g) == 0 || !data::native_sign(g)) return g;
    return point[2];
}

NativeFloat ground_height_in_span(const GroundScene& scene, NativeVec3& point, NativeFloat span) {
    // Wrapping comes first so that the meshes and the terrain are asked at the same ground
    // position.
    if (scene.terrain != nullptr) ground_wrap(point);
    // The span is negative, so this is the lower end: height 100 with span -50 gives 50.
    const NativeFloat lo = data::native_plus(point[2], span);
    const HitRecord* hit = ground_nearest(ground_hits(scene, point, lo, GROUND_MASK_FLOOR));
    const std::optional<NativeFloat> h = hit ? std::optional{hit->point[2]} : std::nullopt;
    const std::optional<NativeFloat> g =
        scene.terrain ? std::optional{ground_terrain_height(*scene.terrain, point[0], point[1])} : std::nullopt;
    if (!h && !g) return GROUND_NONE;
    if (!g) return ground_at_least(*h, lo) ? *h : GROUND_NONE;
    if (!h) return ground_at_least(*g, lo) ? *g : GROUND_NONE;
    // From here both heights exist. With the lower end at 50, terrain 80 over a hit at 60 answers
    // 80; terrain 40 under a hit at 60 falls through and answers 60; terrain 40 with a hit at 45
    // answers GROUND_NONE.
    if (ground_at_least(*g, lo) && native_less(*h, *g)) {
        // The terrain's miss word is not a height: the hit stands when it is in the span.
        if (*g != data::FIELD_MISS_HEIGHT) return *g;
        return ground_at_least(*h, lo) ? *h : data::FIELD_MISS_HEIGHT;
    }
    if (native_less(*h, lo)) return GROUND_NONE;
    if (native_less(*g, *h)) return *h;
    return GROUND_NONE;
}

GroundAttributes ground_attributes_at(const GroundScene& scene, const NativeVec3& point) {
    // The wrap works on a copy, so unlike in ground_height_in_span the caller's point is
    // unchanged.
    NativeVec3 at = point;
    if (scene.terrain != nullptr) ground_wrap(at);
    const NativeVec3 top{at[0], at[1], data::native_plus(at[2], GROUND_PROBE_ABOVE)};
    const std::span<const HitRecord> hits =
        ground_hits(scene, top, data::native_minus(at[2], GROUND_PROBE_BELOW), GROUND_MASK_FLOOR);
    if (!hits.empty()) {
        const SurfaceSummary summary = contact_surface_attributes(hits, HIT_LIST_CAP);
        // Hits of which none is eligible end as not found. The terrain's fallback is used only
        // when the hit list is empty.
        if (!summary.found) return {};
        return {true, summary.flags | summary.material};
    }
    if (scene.terrain == nullptr) return {};
    // A field type past the table has no fallback ground.
    const std::uint8_t type = scene.terrain->terrain.params.field_type;
    if (type >= GROUND_FALLBACK_MATERIAL.size()) return {};
    // Field type 5 gives 0xE0E0E0 joined to 0x20000F0F, that is 0x20E0EFEF; masked again it is
    // 0xE0E0E0, which the effect table maps to 28.
    return {true, GROUND_FALLBACK_MATERIAL[type] | GROUND_FALLBACK_BITS};
}

GroundEffect ground_effect_for_material(std::uint32_t kind, std::uint8_t flags, std::uint32_t attribute) {
    const auto plain = [](std::uint64_t id) { return GroundEffect{id, GROUND_EFFECT_PLAIN, 0}; };
    switch (kind) {
    case 0: {
        // Without a found material the attribute has no meaning, so the answer is the default
        // effect with the tag for none.
        if ((flags & 1u) == 0) return {};
        const std::uint32_t material = attribute & 0x00F0F0F0u;
        for (const GroundMaterialEffect& entry : GROUND_MATERIAL_EFFECTS)
            if (entry.material == material) return {entry.effect, GROUND_EFFECT_WITH_EXTRA, GROUND_EFFECT_EXTRA_BYTE};
        return {};
    }
    case 2: return plain(30);
    case 7: return plain(29);
    case 8: return plain(33);
    case 9: return plain(38);
    default: return {};
    }
}

std::optional<DungeonCell> dungeon_cell_at(DungeonFloorCells cells, NativeFloat x, NativeFloat y) {
    // The range is half open: 60000 itself would give cell 80, one past the last.
    const auto inside = [](NativeFloat v) { return !native_less(v, data::NATIVE_ZERO) && native_less(v, GROUND_FLOOR_EXTENT); };
    if (!inside(x) || !inside(y)) return std::nullopt;
    const std::int32_t cx = data::native_f32_to_i32(data::native_div(x, GROUND_CELL_SIZE));
    const std::int32_t cy = data::native_f32_to_i32(data::native_div(y, GROUND_CELL_SIZE));
    if (cx < 0 || cy < 0 || cx >= static_cast<std::int32_t>(GROUND_FLOOR_SIDE) ||
        cy >= static_cast<std::int32_t>(GROUND_FLOOR_SIDE))
        return std::nullopt;
    // The first axis is the major one: x 1600 and y 800 lie in cells 2 and 1, which gives index
    // 161.
    const std::size_t index = static_cast<std::size_t>(cx) * GROUND_FLOOR_SIDE + static_cast<std::size_t>(cy);
    if (index >= cells.size()) return std::nullopt;
    const auto& cell = cells[index];
    // The low byte comes first: bytes 0x34 and 0x12 make the word 0x1234.
    return DungeonCell{static_cast<std::uint16_t>(cell[0] | cell[1] << 8), cell[2]};
}

}  // namespace ostwend::world
