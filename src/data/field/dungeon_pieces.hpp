#pragma once

// Collection steps of dungeon rooms: rest-pose matrices of named room objects, door pieces placed in their
// room, door collision shapes, per-kind presence draws of a floor and the side summary of its rooms.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "data/field/collision_shape.hpp"
#include "data/native/native_matrix.hpp"
#include "data/scene/animation_types.hpp"
#include "data/scene/wbx_types.hpp"

namespace ostwend::data {

struct LathrimRng;

/// Where a room lies in the dungeon: its angle in 16-bit angle units and its origin.
struct RoomPlacement {
    std::int32_t angle = 0;
    NativeFloat origin_x;
    NativeFloat origin_y;
    friend constexpr bool operator==(const RoomPlacement&, const RoomPlacement&) = default;
};

struct PlacedPiece {
    std::uint64_t object = 0;
    std::uint64_t hit_mesh = 0;
    NativeMat4 world{};
    friend constexpr bool operator==(const PlacedPiece&, const PlacedPiece&) = default;
};

/// What the door steps read of a door's resource.
struct DoorResource {
    std::vector<std::shared_ptr<const HitMesh>> hit_meshes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;  // (object index, hit-mesh index)
    std::uint64_t excluded_object = 0;
};

/// What the door steps read of a door actor.
struct DoorActor {
    std::vector<PlacedPiece> pieces;
    std::shared_ptr<const DoorResource> resource;
    bool omit_excluded = false;  // leave out the pieces of the resource's excluded object
};

/// A room record of a generated layout, the fields the side summary reads.
struct LayoutRoomRecord {
    std::array<std::int32_t, 2> position{};
    std::uint8_t size_exponent = 0;
    friend constexpr bool operator==(const LayoutRoomRecord&, const LayoutRoomRecord&) = default;
};

/// What the layout's side check gives for one room.
struct RoomSideCheck {
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 4> sides{};
    friend constexpr bool operator==(const RoomSideCheck&, const RoomSideCheck&) = default;
};

struct RoomSideSummary {
    std::array<std::int32_t, 2> position{};
    std::array<std::uint8_t, 4> sides{};
    std::uint8_t size_exponent = 0;
    std::uint8_t flag = 0;
    friend constexpr bool operator==(const RoomSideSummary&, const RoomSideSummary&) = default;
};

/// The pose matrices, in object order, of the objects whose names begin with `prefix`; an object without a
/// sampled pose (or past the slots) gives the identity.
std::vector<NativeMat4> collect_prefixed_object_matrices(std::span<const std::uint32_t> name_indices,
                                                         std::span<const WbxObjectEntry> names,
                                                         std::span<const std::optional<PoseSample>> poses,
                                                         std::string_view prefix);

/// The pose matrices of the room's "OBJ_0pae0_" objects placed in the room: turned by its angle, moved by
/// its origin.
std::vector<NativeMat4> collect_door_piece_placements(std::span<const std::uint32_t> name_indices,
                                                      std::span<const WbxObjectEntry> names,
                                                      std::span<const std::optional<PoseSample>> poses,
                                                      const RoomPlacement& room);

/// A door's pieces with the current world matrices of their objects, into `out` (emptied first).
void collect_placed_pieces(std::span<const std::pair<std::uint64_t, std::uint64_t>> pieces,
                           std::span<const NativeMat4> object_worlds, std::vector<PlacedPiece>& out);

/// The collision shapes of every piece of the actors, actor by actor, into `out` (emptied first).
void collect_door_actors(std::span<const DoorActor> actors, std::vector<CollisionShape>& out);

/// Whether each of `count` items of an object kind of a floor is present: kind 0 draws and keeps 80 in
/// 100, kinds 4 to 7 draw and keep 69 in 100, kinds 1 to 3 are always present without a draw.
std::vector<bool> draw_kind_presence(std::uint8_t kind, std::uint32_t count, LathrimRng& rng);

/// One summary per room in order, from the layout's side check of that room.
template <typename SideCheck>
std::vector<RoomSideSummary> summarise_room_sides(std::span<const LayoutRoomRecord> rooms, SideCheck&& check) {
    std::vector<RoomSideSummary> out;
    out.reserve(rooms.size());
    for (const LayoutRoomRecord& room : rooms) {
        const RoomSideCheck sides = check(room);
        out.push_back({room.position, sides.sides, room.size_exponent, sides.flag});
    }
    return out;
}

}  // namespace ostwend::data
