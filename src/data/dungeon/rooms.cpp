/*
 * Builds the parsed room set of a dungeon style, caches it in the shared resources, and assembles
 * the boss arena from the room catalogue. Loading fetches the container bytes and hands them to
 * the add step, which parses them, counts markers per room, builds the doors and name lookup, and
 * then stores the set. The arena selection reads those marker counts, so the style's rooms must
 * have been added to the same resources beforehand.
 */
#include "data/dungeon/rooms.hpp"

#include "data/archive/archive.hpp"
#include "data/scene/animation.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/dungeon_room_catalog.hpp"

#include <bit>

namespace ostwend::data {

// A lone "*" leaves an empty prefix and matches any name. Without the star the whole name must
// agree, so "OBJ_0ppg" rejects "OBJ_0ppg1" while "OBJ_0ppi*" accepts "OBJ_0ppi1".
bool dungeon_marker_matches(std::string_view pattern, std::string_view name) {
    if (!pattern.empty() && pattern.back() == '*') return name.starts_with(pattern.substr(0, pattern.size() - 1));
    return name == pattern;
}

// Both lookups take string views without building strings, thanks to the transparent comparators.
// The pointer refers into the map itself, so it must not outlive the resources or the erasure of
// that room's entry.
const RoomMarkerCounts* find_room_marker_counts(const DungeonRoomResources& resources, std::string_view style_name,
                                                std::string_view room_name) {
    const auto style = resources.marker_counts.find(style_name);
    if (style == resources.marker_counts.end()) return nullptr;
    const auto room = style->second.find(room_name);
    return room == style->second.end() ? nullptr : &room->second;
}

namespace {

AssetError dungeon_selection_error() { return AssetError::format("invalid Lathrim dungeon resource selection"); }

// Walks the clip's tracks and tests each target's name against all the patterns, so one track can
// raise several categories if several patterns fit. Tracks whose object index is out of range or
// whose object has no name add nothing.
RoomMarkerCounts count_room_markers(const WbxIndex& index, const AnimationClip& clip) {
    RoomMarkerCounts counts{};
    for (const ObjectTrack& track : clip.tracks) {
        if (track.object >= index.objects.size()) continue;
        const std::string& name = index.objects[track.object].name;
        if (name.empty()) continue;
        for (std::size_t category = 0; category < DUNGEON_MARKER_CATEGORIES; ++category)
            if (dungeon_marker_matches(DUNGEON_MARKER_PATTERNS[category], name)) ++counts[category];
    }
    return counts;
}

}  // namespace

std::expected<void, AssetError> load_dungeon_room_set(DungeonRoomResources& resources, const Archive& archive,
                                                      std::uint8_t style, bool alternate) {
    const char* style_name = dungeon_style_name(style, alternate);
    if (style_name == nullptr) return std::unexpected(dungeon_selection_error());
    auto key = std::pair<std::uint8_t, std::string>{style, style_name};
    // Testing the cache here spares the archive read; the add step repeats the test for callers
    // that bring their own bytes.
    if (resources.room_sets.contains(key)) return {};

    auto bytes = fetch_archive_member(archive, style_name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return add_dungeon_room_set(resources, style, alternate, std::move(*bytes));
}

// Works on a fresh set that only this call can see. The first failing step returns its error and
// the unfinished set is dropped, so room_sets never holds a partial one.
std::expected<void, AssetError> add_dungeon_room_set(DungeonRoomResources& resources, std::uint8_t style,
                                                     bool alternate, SharedBytes member) {
    const char* style_name = dungeon_style_name(style, alternate);
    if (style_name == nullptr) return std::unexpected(dungeon_selection_error());
    auto key = std::pair<std::uint8_t, std::string>{style, style_name};
    if (resources.room_sets.contains(key)) return {};
    auto set = std::make_shared<DungeonRoomSet>();
    auto index = parse_wbx_index(std::move(member));
    if (!index) return std::unexpected(std::move(index.error()));
    // The index goes into the set first because the later steps read it there: metadata needs the
    // index, clips need both, and doors need all three.
    set->index = std::move(*index);
    auto metadata = parse_scene_metadata(set->index);
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    set->metadata = std::move(*metadata);
    auto clips = decode_scene_animations(set->metadata.animation_refs, set->index, set->metadata);
    if (!clips) return std::unexpected(std::move(clips.error()));
    set->clips = std::move(*clips);

    auto& counts = resources.marker_counts[style_name];
    for (const AnimationClip& clip : set->clips) {
        // The object's name becomes the room's key in the counts, so a clip without a usable name
        // cannot be filed.
        if (clip.object >= set->index.objects.size() || set->index.objects[clip.object].name.empty())
            return std::unexpected(AssetError::format("unnamed Lathrim room animation"));
        // If two clips share a name, the later one's counts replace the earlier one's.
        counts.insert_or_assign(set->index.objects[clip.object].name, count_room_markers(set->index, clip));
    }
    auto doors = build_door_table(style, set->index, set->metadata, set->clips);
    if (!doors) return std::unexpected(std::move(doors.error()));
    set->doors = std::move(*doors);
    auto by_name = index_room_clips(set->index, set->clips);
    if (!by_name) return std::unexpected(std::move(by_name.error()));
    set->clips_by_name = std::move(*by_name);
    // Stored last, so an entry made here means that every step above succeeded.
    resources.room_sets.emplace(std::move(key), std::move(set));
    return {};
}

// Picks one named room from the catalogue and wraps it as a dungeon with a single floor and a
// single room. The grid cells, the layout room and the floor room all describe that same room, so
// size, doors and key must be changed together.
std::expected<GeneratedDungeon, AssetError> select_boss_arena(const DungeonRoomCatalog& catalog, std::uint8_t style,
                                                              bool alternate, std::uint8_t origin_tier,
                                                              const DungeonRoomResources& resources,
                                                              std::uint8_t variant) {
    if (variant > 1) return std::unexpected(AssetError::format("invalid Lathrim boss arena variant"));
    // Variant 0 takes a room of size class 1 and variant 1 one of size class 2; the ending must
    // belong to the list searched below.
    const std::string_view ending = variant == 0 ? "m1n99" : "l1n00";
    const std::uint8_t size_class = variant == 0 ? 1 : 2;
    const char* style_name = dungeon_style_name(style, alternate);
    if (style_name == nullptr) return std::unexpected(dungeon_selection_error());

    const RoomChoice* choice = nullptr;
    // The first entry with key 3 is used, even if a later one has the same key.
    for (const RoomChoice& c : catalog.room_lists[style][size_class])
        if (c.key == 3) {
            choice = &c;
            break;
        }
    if (choice == nullptr) return std::unexpected(AssetError::format("missing Lathrim two-door room"));
    // The list's size stands for "not found"; the loop condition stops at the first match, and an
    // empty list ends in the error below.
    std::size_t chosen = choice->names.size();
    for (std::size_t i = 0; i < choice->names.size() && chosen == choice->names.size(); ++i)
        if (choice->names[i].size() >= 5 && choice->names[i].ends_with(ending)) chosen = i;
    if (chosen == choice->names.size()) return std::unexpected(AssetError::format("missing selected Lathrim boss arena"));
    const std::string& name = choice->names[chosen];
    const RoomMarkerCounts* counts = find_room_marker_counts(resources, style_name, name);
    if (counts == nullptr) return std::unexpected(missing_dungeon_resource(style_name, name));

    // h is half the room's side in cells, which centres the square on the grid line at 40. Class 1
    // gives h = 4 and cells 36 to 43; class 2 gives h = 8 and cells 32 to 47.
    const std::int32_t h = (4 << size_class) / 2, at = 40 - h;
    DungeonFloor floor;
    floor.layout.cells.assign(DUNGEON_GRID_CELLS, LayoutCell{});
    for (std::int32_t row = at; row < at + 2 * h; ++row)
        for (std::int32_t col = at; col < at + 2 * h; ++col)
            floor.layout.cells[static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + col)] = {0, 0, 0};
    // The doors sit on the two middle rows, at the first and last column: 36 and 43 for class 1,
    // 32 and 47 for class 2. This must follow the fill above, which would overwrite the marks.
    for (const std::int32_t row : {39, 40}) {
        floor.layout.cells[static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + at)].door = 1;
        floor.layout.cells[static_cast<std::size_t>(row * DUNGEON_GRID_SIDE + 39 + h)].door = 2;
    }
    floor.layout.rooms.push_back({at, at, {0, 0, 0, 0}, size_class, 3});

    FloorRoom room;
    room.resource_name = name;
    // Turns counts into running totals, so a category's flags lie from its own start up to the
    // next one. From a first start of 0, counts 2, 0 and 3 give 2, 2 and 5, and the last total
    // sizes the flags.
    for (std::size_t category = 0; category < DUNGEON_MARKER_CATEGORIES; ++category)
        room.markers.starts[category + 1] = room.markers.starts[category] + (*counts)[category];
    room.markers.flags.assign(room.markers.starts.back(), false);
    room.style_name = style_name;
    room.centre = {NativeFloat{std::bit_cast<std::uint32_t>(30000.0f)}, NativeFloat{std::bit_cast<std::uint32_t>(30000.0f)},
                   NativeFloat{0}, NativeFloat{std::bit_cast<std::uint32_t>(1.0f)}};
    room.rotation = choice->rotation;
    // This is the position within the choice's name list, not the variant argument.
    room.variant = static_cast<std::uint32_t>(chosen);
    room.door_key = 3;
    floor.rooms.push_back(std::move(room));

    GeneratedDungeon out;
    out.floors.push_back(std::move(floor));
    out.alternate = alternate ? 1 : 0;
    out.origin_tier = origin_tier;
    out.style = style;
    return out;
}

}  // namespace ostwend::data
