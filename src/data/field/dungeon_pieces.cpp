/*
 * Gathers the placed parts of rooms and doors. Room objects are chosen by name prefix and their
 * sampled poses become matrices, which for door pieces are also moved by the room's angle and
 * origin. Door actors hold pieces already paired with a world matrix, and these are flattened into
 * collision shapes. Drawing presence flags stands apart and depends only on the kind, the count
 * and the state of the random generator.
 */
#include "data/field/dungeon_pieces.hpp"

#include "data/core/invariant.hpp"
#include "data/field/dungeon_placement.hpp"
#include "data/native/native_angle.hpp"
#include "data/tables/lathrim_rng.hpp"

namespace ostwend::data {
namespace {

constexpr std::string_view DUNGEON_DOOR_PIECE_PREFIX = "OBJ_0pae0_";

// An object past the sampled slots has no pose, like an object the clip does not animate.
NativeMat4 dungeon_pose_matrix(std::span<const std::optional<PoseSample>> poses, std::size_t i) {
    return i < poses.size() && poses[i] ? placement_record_matrix(*poses[i]) : native_identity_matrix();
}

template <typename Fn>
void for_each_prefixed_room_object(std::span<const std::uint32_t> name_indices, std::span<const WbxObjectEntry> names,
                              std::string_view prefix, Fn&& fn) {
    for (std::size_t i = 0; i < name_indices.size(); ++i) {
        // An object whose name index lies outside the table is passed over, not treated as a
        // failure.
        if (name_indices[i] >= names.size()) continue;
        const std::string_view name = names[name_indices[i]].name;
        if (name.empty() || !name.starts_with(prefix)) continue;
        // The callback gets the object's own slot, not its name index, because the poses are
        // looked up by slot.
        fn(i);
    }
}

}  // namespace

std::vector<NativeMat4> collect_prefixed_object_matrices(std::span<const std::uint32_t> name_indices,
                                                         std::span<const WbxObjectEntry> names,
                                                         std::span<const std::optional<PoseSample>> poses,
                                                         std::string_view prefix) {
    std::vector<NativeMat4> out;
    // Matches are packed in object order, so a matrix's place in the result is not its object's
    // slot.
    for_each_prefixed_room_object(name_indices, names, prefix, [&](std::size_t i) { out.push_back(dungeon_pose_matrix(poses, i)); });
    return out;
}

std::vector<NativeMat4> collect_door_piece_placements(std::span<const std::uint32_t> name_indices,
                                                      std::span<const WbxObjectEntry> names,
                                                      std::span<const std::optional<PoseSample>> poses,
                                                      const RoomPlacement& room) {
    std::vector<NativeMat4> out;
    const NativeFloat angle = angle16_to_radians(room.angle);
    for_each_prefixed_room_object(name_indices, names, DUNGEON_DOOR_PIECE_PREFIX, [&](std::size_t i) {
        out.push_back(dungeon_piece_placement(dungeon_pose_matrix(poses, i), angle, room.origin_x, room.origin_y));
    });
    return out;
}

void collect_placed_pieces(std::span<const std::pair<std::uint64_t, std::uint64_t>> pieces,
                           std::span<const NativeMat4> object_worlds, std::vector<PlacedPiece>& out) {
    out.clear();
    for (const auto& [object, hit_mesh] : pieces) {
        // Checked before the lookup below, which has no bounds check of its own.
        if (object >= object_worlds.size()) invariant_failure("door piece names an object the door does not have");
        out.push_back({object, hit_mesh, object_worlds[object]});
    }
}

void collect_door_actors(std::span<const DoorActor> actors, std::vector<CollisionShape>& out) {
    out.clear();
    for (const DoorActor& actor : actors) {
        const DoorResource& resource = *actor.resource;
        for (const PlacedPiece& piece : actor.pieces) {
            // Tested ahead of the mesh check, so an omitted piece's mesh index is never looked at.
            if (actor.omit_excluded && piece.object == resource.excluded_object) continue;
            if (piece.hit_mesh >= resource.hit_meshes.size())
                invariant_failure("door piece names a hit mesh the door does not have");
            // The second matrix is the inverse of the first by the rigid method, which holds only
            // while the world matrix is a rotation and a translation without scale.
            out.push_back({resource.hit_meshes[piece.hit_mesh], piece.world, native_invert_rigid_matrix(piece.world),
                           -1, COLLISION_DOOR_PIECE});
        }
    }
}

// Kinds 0 and 4 to 7 take one random number per entry and the other kinds take none, so the kind
// and count decide where the generator stands for whoever draws next. Adding or skipping a draw
// here would shift those later results.
std::vector<bool> draw_kind_presence(std::uint8_t kind, std::uint32_t count, LathrimRng& rng) {
    std::vector<bool> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        switch (kind) {
        case 0:
            // Remainders 20 to 99 count as present, 80 of the 100.
            out.push_back(lathrim_rng_next(rng) % 100u > 19u);
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            // Remainders 31 to 99 count as present, 69 of the 100; a remainder of exactly 30 is
            // absent.
            out.push_back(lathrim_rng_next(rng) % 100u > 30u);
            break;
        default:
            out.push_back(true);
            break;
        }
    }
    return out;
}

}  // namespace ostwend::data
