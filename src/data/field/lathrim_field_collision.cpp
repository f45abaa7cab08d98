/*
 * Builds the collision set of a generated field and tracks which of its objects are near the
 * player. select_field_collision loads the field's scene and resolves each placed object to
 * indices into one shared hit mesh table. new_field_collision_active sizes the per-step state for
 * that set, collect_field_contacts updates it from the player's position, and
 * collect_field_collision_shapes turns it into shapes. Objects are known by their index in the set
 * throughout, so a state belongs to the set it was made for.
 */
#include "data/field/lathrim_field_collision.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "data/archive/archive.hpp"
#include "data/core/invariant.hpp"
#include "data/core/utf8.hpp"
#include "data/field/field_torus.hpp"
#include "data/scene/animation.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/field_resources.hpp"
#include "data/tables/offline_tables.hpp"

namespace ostwend::data {

namespace {

constexpr NativeFloat FIELD_COLLISION_CELL{0x44960000u};     // 1200.0
constexpr NativeFloat DUNGEON_COLLISION_CELL{0x443B8000u};   // 750.0
constexpr NativeFloat FIELD_COLLISION_REACH{0x46160000u};    // 9600.0
// With the player in cell 10 the window covers cells 4 to 15.
constexpr std::int32_t FIELD_COLLISION_WINDOW_BEFORE = 6;   // cells before the player's, then 5 after
constexpr std::int32_t FIELD_COLLISION_WINDOW = 12;
constexpr std::int32_t FIELD_COLLISION_CELLS = 40;

AssetError field_collision_not_ascii() { return AssetError::format("Lathrim object name is not ASCII"); }

std::string field_collision_text(const TableText& text) { return {text.begin(), text.end()}; }

// A single step of 40 is enough: around a player cell of 0 to 39 the window runs from -6 to 44 at
// most. Cell -2 becomes 38 and cell 41 becomes 1.
std::int64_t field_collision_wrap_cell(std::int64_t c) {
    if (c < 0) return c + FIELD_COLLISION_CELLS;
    if (c >= FIELD_COLLISION_CELLS) return c - FIELD_COLLISION_CELLS;
    return c;
}

// Erasing the first match is enough because the code that appends keeps each index in the list at
// most once. The remaining entries keep their order, and an absent index changes nothing.
void field_collision_remove(std::vector<std::uint64_t>& list, std::uint64_t j) {
    const auto it = std::find(list.begin(), list.end(), j);
    if (it != list.end()) list.erase(it);
}

}  // namespace

const PerFieldTypeTable<ObjectRow>* field_object_rows(const AreaDirectories& d, FieldObjectKind kind) {
    switch (kind) {
        case FieldObjectKind::Entrance: return &d.entrance_rows;
        case FieldObjectKind::Key: return &d.key_rows;
        case FieldObjectKind::Sub: return &d.sub_rows;
        case FieldObjectKind::Base: return &d.base_rows;
        case FieldObjectKind::Tree: return &d.tree_rows;
        case FieldObjectKind::Lake: return &d.lake_rows;
        // Without rows, a cover record makes select_field_collision fail as an unavailable row.
        case FieldObjectKind::Cover: return nullptr;
    }
    return nullptr;
}

std::expected<FieldCollisionSet, AssetError> select_field_collision(const Archive& archive,
                                                                    const OfflineTables& tables,
                                                                    const LathrimFieldPlacement& placement,
                                                                    std::uint32_t background, std::int32_t variant,
                                                                    std::uint8_t save_flag) {
    const AreaDirectories& directories = tables.area_directories;
    const std::uint32_t ground = placement.terrain.params.field_type;
    const auto selection = field_resource_row(directories, ground, background, variant, save_flag);
    if (!selection || selection->field_row == nullptr)
        return std::unexpected(AssetError::format("Lathrim collision field selection is unavailable"));
    const TableText& member_bytes = selection->field_row->first_name;
    if (!is_valid_utf8(member_bytes)) return std::unexpected(field_collision_not_ascii());
    std::string member = field_collision_text(member_bytes);
    // The archive is asked for the name without its ending; the comparison is case-sensitive and
    // other names pass unchanged.
    if (member.size() >= 4 && member.ends_with(".WBX")) member.resize(member.size() - 4);

    auto bytes = fetch_archive_member(archive, member);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Each result feeds the next: the index gives the metadata, and the clips need both. The first
    // failure ends the load.
    auto index = parse_wbx_index(*bytes);
    if (!index) return std::unexpected(std::move(index.error()));
    auto metadata = parse_scene_metadata(*index);
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    auto clips = decode_scene_animations(metadata->animation_refs, *index, *metadata);
    if (!clips) return std::unexpected(std::move(clips.error()));
    auto meshes = parse_hit_mesh(*index);
    if (!meshes) return std::unexpected(std::move(meshes.error()));

    FieldCollisionSet set;
    set.hit_meshes.reserve(meshes->size());
    // Groups store positions in this table, so its order must not change once objects are
    // resolved.
    for (HitMesh& mesh : *meshes) set.hit_meshes.push_back(std::make_shared<const HitMesh>(std::move(mesh)));

    for (const FieldPlacementRecord& record : placement.records) {
        const auto* object = std::get_if<FieldObjectRecord>(&record);
        // Other record types are skipped, so an index into set.objects counts object records only,
        // not all placement records.
        if (object == nullptr) continue;
        const PerFieldTypeTable<ObjectRow>* rows = field_object_rows(directories, object->kind);
        // The order of the tests matters: rows is checked before it is dereferenced and ground
        // before it indexes lists. One bad record abandons the whole set.
        if (rows == nullptr || ground >= FIELD_TYPE_COUNT || object->index >= rows->lists[ground].size())
            return std::unexpected(AssetError::format(fmt::format("Lathrim collision {} row {} is unavailable",
                                                                  field_object_kind_name(object->kind),
                                                                  object->index)));
        const ObjectRow& row = rows->lists[ground][object->index];

        std::vector<std::uint32_t> ids;
        // A row with an alternative name takes its meshes from an animation clip, any other row
        // from the clump of its plain name. The flag also decides whether the object leaves the
        // active list when it is out of reach.
        const bool animated = row.alternative_name.has_value();
        if (animated) {
            const TableText& name = *row.alternative_name;
            if (!is_valid_utf8(name)) return std::unexpected(field_collision_not_ascii());
            const auto clip = std::find_if(clips->begin(), clips->end(), [&](const AnimationClip& c) {
                // The bounds test comes first so that a clip with an object index past the table
                // is passed over, not read.
                return c.object < index->objects.size() &&
                       std::ranges::equal(index->objects[c.object].name, name,
                                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
            });
            if (clip == clips->end()) return std::unexpected(AssetError::not_found(field_collision_text(name)));
            for (const ClipObject& o : clip->objects) ids.push_back(o.target);
        } else {
            const TableText& name = row.name;
            if (!is_valid_utf8(name)) return std::unexpected(field_collision_not_ascii());
            const WbxObjectLookup found = find_wbx_object(*index, name);
            if (!found.found) return std::unexpected(AssetError::not_found(field_collision_text(name)));
            // Clumps are keyed by the object's position in the index, so a name can exist there
            // and still have no clump; that case gets its own error.
            const auto clump = std::find_if(metadata->clumps.begin(), metadata->clumps.end(),
                                            [&](const auto& c) { return c.first == found.position; });
            if (clump == metadata->clumps.end())
                return std::unexpected(
                    AssetError::format(fmt::format("{} is not a Lathrim clump", field_collision_text(name))));
            ids = clump->second;
        }

        // The cell comes from the record itself and is not computed from the world position. Bases
        // and trees are left to the cell window and the other kinds to the distance passes, so no
        // object is handled by both.
        set.objects.push_back({
            .groups = collect_clump_hit_meshes(ids, metadata->bindings, set.hit_meshes),
            .cell = {static_cast<std::int32_t>(object->x), static_cast<std::int32_t>(object->y)},
            .world = object->world,
            .distance_tested = static_cast<std::uint8_t>(object->kind != FieldObjectKind::Base &&
                                                         object->kind != FieldObjectKind::Tree),
            .animated = static_cast<std::uint8_t>(animated),
            .kind = object->kind,
        });
    }
    return set;
}

FieldCollisionActive new_field_collision_active(const FieldCollisionSet& set) {
    FieldCollisionActive active;
    // test_field_surface writes positions by object index without a check, so the sizes must match
    // from the start.
    active.positions.resize(set.objects.size());
    return active;
}

// Truncation goes towards zero: 2500 lies in cell 2, while -600 and 600 both lie in cell 0.
std::array<std::int32_t, 2> field_cell_of(NativeFloat x, NativeFloat y) {
    return {native_f32_to_i32(native_div(x, FIELD_COLLISION_CELL)), native_f32_to_i32(native_div(y, FIELD_COLLISION_CELL))};
}

// The cells are smaller than field cells: 1600 lies in dungeon cell 2 but in field cell 1.
std::array<std::int32_t, 2> dungeon_cell_of(NativeFloat x, NativeFloat y) {
    return {native_f32_to_i32(native_div(x, DUNGEON_COLLISION_CELL)),
            native_f32_to_i32(native_div(y, DUNGEON_COLLISION_CELL))};
}

void test_field_surface(const FieldCollisionSet& set, FieldCollisionActive& active, std::uint64_t object,
                        NativeFloat player_x, NativeFloat player_y) {
    const FieldCollisionObject& o = set.objects[object];
    const NativeVec4 player{player_x, player_y, NATIVE_ZERO, NATIVE_ONE};
    // The offset to the player is wrapped first, so the distance below is measured to the nearest
    // image and an object just across the field's seam counts as close.
    const NativeVec4 delta = wrap_field_delta({o.world[0], o.world[1], o.world[2], NATIVE_ONE}, player);
    const NativeVec4 image = wrap_field_position(delta, player);
    const NativeFloat distance =
        field_planar_distance({native_minus(image[0], player_x), native_minus(image[1], player_y), NATIVE_ZERO, NATIVE_ONE});
    // The comparison is strict, so exactly 9600 is still in reach. An animated object beyond it
    // stays listed with the position from its last step in reach.
    if (native_less(FIELD_COLLISION_REACH, distance)) {
        if (o.animated == 0) field_collision_remove(active.active, object);
        return;
    }
    // The height is the object's own, as only x and y are wrapped for the list. An object already
    // listed gets the new position but keeps its place in the order.
    active.positions[object] = {image[0], image[1], o.world[2]};
    if (std::find(active.active.begin(), active.active.end(), object) == active.active.end())
        active.active.push_back(object);
}

void collect_field_contacts(const FieldCollisionSet& set, FieldCollisionActive& active, NativeFloat player_x,
                            NativeFloat player_y) {
    if (active.positions.size() != set.objects.size())
        invariant_failure("field collision positions do not match the objects");
    // One scan serves both kinds, so subs and lakes that come into reach together are appended in
    // placement order, not subs first.
    const auto distance_pass = [&](FieldObjectKind a, FieldObjectKind b) {
        for (std::uint64_t j = 0; j < set.objects.size(); ++j) {
            const FieldCollisionObject& o = set.objects[j];
            if (o.distance_tested != 0 && (o.kind == a || o.kind == b))
                test_field_surface(set, active, j, player_x, player_y);
        }
    };
    // New objects are appended, so the order of the passes shapes the order of the list and of the
    // shapes made from it.
    distance_pass(FieldObjectKind::Sub, FieldObjectKind::Lake);

    // Cells in 64 bits: a saturated cell (a far or non-numeric position) meets no object and cannot overflow.
    const auto [cx, cy] = field_cell_of(player_x, player_y);
    const NativeVec4 player{player_x, player_y, NATIVE_ZERO, NATIVE_ONE};
    for (std::int64_t i = 0; i < FIELD_COLLISION_WINDOW; ++i) {
        // For player cell 2 this visits 36 to 39 and then 0 to 7. Twelve cells are fewer than 40,
        // so no cell comes up twice.
        const std::int64_t c = field_collision_wrap_cell(std::int64_t{cx} - FIELD_COLLISION_WINDOW_BEFORE + i);
        for (std::int64_t k = 0; k < FIELD_COLLISION_WINDOW; ++k) {
            const std::int64_t r = field_collision_wrap_cell(std::int64_t{cy} - FIELD_COLLISION_WINDOW_BEFORE + k);
            // Objects join by x cell, then y cell, then placement order.
            for (std::uint64_t j = 0; j < set.objects.size(); ++j) {
                const FieldCollisionObject& o = set.objects[j];
                if (o.distance_tested != 0 || o.cell[0] != c || o.cell[1] != r) continue;
                // Removing before appending keeps the index unique and moves the object to the end
                // on each step. Bases and trees outside the window are not touched, so a listed
                // one keeps its place and last position.
                field_collision_remove(active.active, j);
                const NativeVec4 image =
                    wrap_field_position(wrap_field_delta({o.world[0], o.world[1], o.world[2], NATIVE_ONE}, player),
                                        player);
                active.positions[j] = {image[0], image[1], o.world[2]};
                active.active.push_back(j);
            }
        }
    }

    distance_pass(FieldObjectKind::Entrance, FieldObjectKind::Key);
}

std::vector<std::uint64_t> collect_clump_hit_meshes(std::span<const std::uint32_t> object_ids,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& group_keys,
                                                    std::span<const std::shared_ptr<const HitMesh>> hit_meshes) {
    std::vector<std::uint64_t> out;
    if (group_keys.empty()) return out;
    for (const std::uint32_t id : object_ids) {
        const auto found = group_keys.find(id);
        // An id without a group key adds no meshes and is not an error, so an object can end up
        // with no groups.
        if (found == group_keys.end()) continue;
        const auto key = static_cast<std::int32_t>(found->second);
        // The whole table is scanned for each id: if meshes 2 and 5 share a key, one id with that
        // key gives 2, 5 and two such ids give 2, 5, 2, 5.
        for (std::size_t h = 0; h < hit_meshes.size(); ++h)
            if (hit_group_key(*hit_meshes[h]) == key) out.push_back(h);
    }
    return out;
}

void collect_field_collision_shapes(const FieldCollisionActive& active, const FieldCollisionSet& set,
                                    std::vector<CollisionShape>& out) {
    out.clear();
    // Passing the table size lets the loop stop on a group index outside the table before it is
    // used below.
    for_each_field_collision_shape(active, set, set.hit_meshes.size(), [&](std::uint64_t h, const NativeMat4& at) {
        out.push_back({set.hit_meshes[h], at, native_identity_matrix(), -1, COLLISION_FIELD_SURFACE});
    });
}

}  // namespace ostwend::data
