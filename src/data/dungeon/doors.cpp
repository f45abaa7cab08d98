/*
 * Resolves a style number to a door clip and gathers everything a door needs from a room set's
 * parsed scene data. The style picks a clip name, the clip index turns that into a position among
 * the clips, and the table takes its own copy of the clip. Part bindings and the blocking child
 * are then stored as track numbers, so they have meaning only beside that copied clip. Hit mesh
 * and clip index errors are returned before the style itself is checked.
 */
#include "data/dungeon/doors.hpp"

#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_types.hpp"

#include <array>

namespace ostwend::data {

namespace {

// Indexed by style, and some styles share a clip: 0 and 4 both give "ANM_sd1ae0_a", 8 and 9 both
// give "ANM_sd4ae0_a".
constexpr std::array<const char*, 12> DUNGEON_DOOR_CLIPS = {
    "ANM_sd1ae0_a", "ANM_sd2ae0_a", "ANM_sd3ae0_a", "ANM_sd5ae0_a", "ANM_sd1ae0_a", "ANM_sd2ae0_a",
    "ANM_sd3ae0_a", "ANM_sd5ae0_a", "ANM_sd4ae0_a", "ANM_sd4ae0_a", "ANM_sdbae0_a", "ANM_sdbae0_a",
};

}  // namespace

const char* dungeon_door_clip_name(std::uint8_t style) {
    return style < DUNGEON_DOOR_CLIPS.size() ? DUNGEON_DOOR_CLIPS[style] : nullptr;
}

std::expected<std::unordered_map<std::string, std::size_t>, AssetError> index_room_clips(
    const WbxIndex& index, std::span<const AnimationClip> clips) {
    std::unordered_map<std::string, std::size_t> out;
    out.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const AnimationClip& clip = clips[i];
        if (clip.object >= index.objects.size() || index.objects[clip.object].name.empty())
            return std::unexpected(AssetError::format("unnamed Lathrim room animation"));
        // One hierarchy entry per object of the clip; a complete clip has one per track.
        if (clip.object_sources.size() != clip.tracks.size())
            return std::unexpected(AssetError::format("incomplete Lathrim room hierarchy"));
        // The stored value is a position in `clips`, so the map holds only against the same span
        // in the same order.
        out.insert_or_assign(index.objects[clip.object].name, i);
    }
    return out;
}

std::expected<DoorTable, AssetError> build_door_table(std::uint8_t style, const WbxIndex& index,
                                                      const SceneMetadata& metadata,
                                                      std::span<const AnimationClip> clips) {
    auto meshes = parse_hit_mesh(index);
    if (!meshes) return std::unexpected(std::move(meshes.error()));
    const auto by_name = index_room_clips(index, clips);
    if (!by_name) return std::unexpected(by_name.error());
    const char* door_name = dungeon_door_clip_name(style);
    if (door_name == nullptr) return std::unexpected(AssetError::format("invalid Lathrim dungeon resource selection"));
    const auto door = by_name->find(door_name);
    if (door == by_name->end()) return std::unexpected(AssetError::not_found(door_name));

    DoorTable out;
    out.collision_mesh.reserve(meshes->size());
    // The meshes keep their parsed order, so the group numbers bound below are also positions in
    // the parsed hit mesh.
    for (HitMesh& mesh : *meshes) out.collision_mesh.push_back(std::make_shared<const HitMesh>(std::move(mesh)));
    out.door_clip = clips[door->second];
    const auto& tracks = out.door_clip.tracks;
    for (std::size_t n = 0; n < tracks.size(); ++n) {
        // A track without a binding moves no collision. One track can bind several groups: if
        // track 3 matches groups 1 and 4, it adds (3, 1) and (3, 4).
        const auto entry = metadata.bindings.find(tracks[n].object);
        if (entry == metadata.bindings.end()) continue;
        for (std::size_t g = 0; g < out.collision_mesh.size(); ++g)
            if (out.collision_mesh[g]->word1 == entry->second)
                out.part_bindings.emplace_back(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(g));
    }
    // The first track with the name wins, and success is returned only from inside this loop, so a
    // finished table has a real track as its blocking child.
    for (std::size_t n = 0; n < tracks.size(); ++n) {
        const std::uint32_t name = tracks[n].object;
        if (name < index.objects.size() && index.objects[name].name == DUNGEON_DOOR_BLOCKING_CHILD) {
            out.blocking_child = static_cast<std::uint32_t>(n);
            return out;
        }
    }
    return std::unexpected(AssetError::format("missing Lathrim door blocking child"));
}

}  // namespace ostwend::data
