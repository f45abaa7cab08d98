#pragma once

// The collision objects of a generated field: one shared table of hit meshes, for every placed object the
// groups of hit meshes of its clump or animation, and the per-step list of objects near the player with
// their positions on the torus image nearest to the player.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "data/core/asset_error.hpp"
#include "data/core/invariant.hpp"
#include "data/field/collision_shape.hpp"
#include "data/field/field_placement.hpp"
#include "data/tables/area_directories.hpp"

namespace ostwend::data {

class Archive;
struct OfflineTables;

/// The object rows of a kind (entrance, key, sub, base, tree and lake rows); none for covers.
const PerFieldTypeTable<ObjectRow>* field_object_rows(const AreaDirectories& directories, FieldObjectKind kind);

struct FieldCollisionObject {
    std::vector<std::uint64_t> groups;  // indices into the set's hit meshes
    std::array<std::int32_t, 2> cell{};
    std::array<NativeFloat, 3> world{};
    std::uint8_t distance_tested = 0;  // 0: a window object (bases, trees)
    std::uint8_t animated = 0;
    FieldObjectKind kind = FieldObjectKind::Entrance;
    friend bool operator==(const FieldCollisionObject&, const FieldCollisionObject&) = default;
};

struct FieldCollisionSet {
    std::vector<std::shared_ptr<const HitMesh>> hit_meshes;
    std::vector<FieldCollisionObject> objects;  // one per object record, in placement order
};

/// Kept by the field frame: the active objects in order and one position per object.
struct FieldCollisionActive {
    std::vector<std::uint64_t> active;
    std::vector<NativeVec3> positions;
    friend bool operator==(const FieldCollisionActive&, const FieldCollisionActive&) = default;
};

/// The collision set of a generated field. Format "Lathrim collision field selection is unavailable",
/// "Lathrim object name is not ASCII", "Lathrim collision {kind} row {index} is unavailable", "{name} is not a
/// Lathrim clump"; NotFound with a clump or animation name; archive and scene errors unchanged.
std::expected<FieldCollisionSet, AssetError> select_field_collision(const Archive& archive,
                                                                    const OfflineTables& tables,
                                                                    const LathrimFieldPlacement& placement,
                                                                    std::uint32_t background, std::int32_t variant,
                                                                    std::uint8_t save_flag);

/// An empty active list with one zero position per object.
FieldCollisionActive new_field_collision_active(const FieldCollisionSet& set);

/// (trunc(x / 1200), trunc(y / 1200)) by the native division, saturating.
std::array<std::int32_t, 2> field_cell_of(NativeFloat x, NativeFloat y);
/// (trunc(x / 750), trunc(y / 750)) by the native division, saturating.
std::array<std::int32_t, 2> dungeon_cell_of(NativeFloat x, NativeFloat y);

/// One object against the player: within 9600 it becomes active at its nearest image; beyond, a still object
/// leaves the list.
void test_field_surface(const FieldCollisionSet& set, FieldCollisionActive& active, std::uint64_t object,
                        NativeFloat player_x, NativeFloat player_y);

/// The step's update: subs and lakes by distance, the 12 x 12 cell window of bases and trees moved to the end
/// of the list, then entrances and keys by distance.
void collect_field_contacts(const FieldCollisionSet& set, FieldCollisionActive& active, NativeFloat player_x,
                            NativeFloat player_y);

/// For each id in order that the map knows, the index of every hit mesh whose group key is the id's key,
/// in table order; an id is listed once per id, so ids sharing a key repeat its meshes.
std::vector<std::uint64_t> collect_clump_hit_meshes(std::span<const std::uint32_t> object_ids,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& group_keys,
                                                    std::span<const std::shared_ptr<const HitMesh>> hit_meshes);

/// The placement of every active object's group meshes: `place(mesh index, transform)` for each group of each
/// active object in order, the transform the identity translated to the object's active position.
template <typename Place>
void for_each_field_collision_shape(const FieldCollisionActive& active, const FieldCollisionSet& set,
                                    std::uint64_t mesh_count, Place&& place) {
    for (const std::uint64_t p : active.active) {
        if (p >= active.positions.size() || p >= set.objects.size())
            invariant_failure("active field placement outside the collision set");
        const NativeVec3& at = active.positions[p];
        NativeMat4 transform = native_identity_matrix();
        transform[3] = {at[0], at[1], at[2], NATIVE_ONE};
        for (const std::uint64_t h : set.objects[p].groups) {
            if (h >= mesh_count) invariant_failure("field collision group names a missing hit mesh");
            place(h, transform);
        }
    }
}

/// One shape per hit mesh of each active object's groups, translated to the object's active position, into
/// `out` (emptied first).
void collect_field_collision_shapes(const FieldCollisionActive& active, const FieldCollisionSet& set,
                                    std::vector<CollisionShape>& out);

}  // namespace ostwend::data
