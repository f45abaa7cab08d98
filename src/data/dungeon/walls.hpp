#pragma once

// The wall pieces of the two wall styles: anchors read from a room's clip, placed with the room.

#include "data/core/asset_error.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::data {

struct AnimationClip;
struct DungeonRoomResources;
struct DungeonRoomSet;
struct FloorRoom;
struct PoseSample;

inline constexpr std::size_t DUNGEON_WALL_PIECE_CAPACITY = 10;
inline constexpr const char* DUNGEON_WALL_CLIPS[2] = {"ANM_sd5aw0_a", "ANM_sd5aw1_a"};

struct WallPiece {
    std::string clip;
    NativeMat4 placed{};
    NativeMat4 second{};  // posed later by the room scene
    friend bool operator==(const WallPiece&, const WallPiece&) = default;
};

/// Whether the style has walls (3 and 7).
constexpr bool dungeon_style_has_walls(std::uint8_t style) { return style == 3 || style == 7; }

/// The local matrices of the clip's "OBJ_0paw0" objects (first) and "OBJ_0paw1" objects (second), in object order.
std::pair<std::vector<NativeMat4>, std::vector<NativeMat4>> collect_wall_anchor_matrices(
    const AnimationClip& clip, std::span<const std::optional<PoseSample>> poses, const DungeonRoomSet& set);

/// At most ten pieces, the first list's before the second's, placed by the room's angle and centre.
std::vector<WallPiece> place_wall_pieces(std::uint8_t style, std::span<const NativeMat4> first,
                                         std::span<const NativeMat4> second, NativeFloat rotation, NativeFloat x,
                                         NativeFloat y);

/// The room's wall pieces; NotFound with the room clip's name when the set lacks it.
std::expected<std::vector<WallPiece>, AssetError> build_room_walls(const DungeonRoomSet& set, std::uint8_t style,
                                                                   const FloorRoom& room);

/// build_room_walls on the room's own set; "Lathrim dungeon resource was not loaded" without one.
std::expected<std::vector<WallPiece>, AssetError> build_room_walls_in_set(const DungeonRoomResources& resources,
                                                                          std::uint8_t style, const FloorRoom& room);

}  // namespace ostwend::data
