/*
 * Finds the wall anchors in a room's clip and turns them into placed wall pieces. The outermost
 * call looks up the loaded set by style and style name; the next finds the room's clip, samples
 * its poses at one time, collects the two anchor lists and places them with the room's rotation
 * and centre. Nothing is cached, so each call samples the clip anew.
 */
#include "data/dungeon/walls.hpp"

#include "data/dungeon/geometry.hpp"
#include "data/dungeon/rooms.hpp"
#include "data/field/dungeon_pieces.hpp"
#include "data/field/dungeon_placement.hpp"
#include "data/scene/animation_pose.hpp"

namespace ostwend::data {

// The list called names holds object indices taken from the clip, not strings; the prefix test
// needs the set's object table to resolve them. The poses must come from the same clip.
std::pair<std::vector<NativeMat4>, std::vector<NativeMat4>> collect_wall_anchor_matrices(
    const AnimationClip& clip, std::span<const std::optional<PoseSample>> poses, const DungeonRoomSet& set) {
    std::vector<std::uint32_t> names;
    names.reserve(clip.objects.size());
    for (const ClipObject& object : clip.objects) names.push_back(object.object);
    return {collect_prefixed_object_matrices(names, set.index.objects, poses, "OBJ_0paw0"),
            collect_prefixed_object_matrices(names, set.index.objects, poses, "OBJ_0paw1")};
}

std::vector<WallPiece> place_wall_pieces(std::uint8_t style, std::span<const NativeMat4> first,
                                         std::span<const NativeMat4> second, NativeFloat rotation, NativeFloat x,
                                         NativeFloat y) {
    std::vector<WallPiece> out;
    if (!dungeon_style_has_walls(style)) return out;
    const std::span<const NativeMat4> lists[2] = {first, second};
    for (std::size_t list = 0; list < 2; ++list) {
        for (const NativeMat4& anchor : lists[list]) {
            // The limit covers both lists together: with 7 first and 6 second anchors, all 7 and
            // then 3 of the second are kept.
            if (out.size() == DUNGEON_WALL_PIECE_CAPACITY) return out;
            const NativeMat4 m = dungeon_piece_placement(anchor, rotation, x, y);
            // Both matrices start out as the same placement.
            out.push_back({DUNGEON_WALL_CLIPS[list], m, m});
        }
    }
    return out;
}

std::expected<std::vector<WallPiece>, AssetError> build_room_walls(const DungeonRoomSet& set, std::uint8_t style,
                                                                   const FloorRoom& room) {
    // Tested before the clip lookup, so a style without walls gives an empty list even when the
    // room's clip is absent.
    if (!dungeon_style_has_walls(style)) return std::vector<WallPiece>{};
    const auto found = set.clips_by_name.find(room.resource_name);
    // The stored position is checked against the clips as well, since it is used as an index next.
    if (found == set.clips_by_name.end() || found->second >= set.clips.size())
        return std::unexpected(AssetError::not_found(room.resource_name));
    const AnimationClip& clip = set.clips[found->second];
    const auto poses = sample_clip_poses(clip, dungeon_sampling_time(clip));
    const auto [first, second] = collect_wall_anchor_matrices(clip, poses, set);
    return place_wall_pieces(style, first, second, NativeFloat{room.rotation}, room.centre[0], room.centre[1]);
}

std::expected<std::vector<WallPiece>, AssetError> build_room_walls_in_set(const DungeonRoomResources& resources,
                                                                          std::uint8_t style, const FloorRoom& room) {
    const auto set = resources.room_sets.find({style, room.style_name});
    // A null set counts as not loaded. This test precedes the wall style test, so even a style
    // without walls needs its set here.
    if (set == resources.room_sets.end() || !set->second)
        return std::unexpected(AssetError::format("Lathrim dungeon resource was not loaded"));
    return build_room_walls(*set->second, style, room);
}

}  // namespace ostwend::data
