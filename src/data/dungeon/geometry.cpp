/*
 * Poses the clips of generated rooms in world space and reads the results off the posed objects:
 * markers, stair points, point lists and collision placements. Each room is built by itself from
 * its resource set, then the floors are assembled with markers numbered across the whole dungeon
 * and with links to the landings above and below. Collision is held as a group number plus a
 * matrix, and becomes shapes only in a later step that needs the same room set. Errors stop the
 * build at once and are passed up unchanged.
 */
#include "data/dungeon/geometry.hpp"

#include "data/dungeon/rooms.hpp"
#include "data/dungeon/walls.hpp"
#include "data/field/dungeon_placement.hpp"
#include "data/native/native_atan.hpp"
#include "data/native/native_narrow.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/lathrim_hit.hpp"

#include <bit>
#include <cmath>
#include <fmt/format.h>

namespace ostwend::data {

namespace {

// Indexed by marker pattern. Patterns 2 and 3 both give kind 2, so the pattern can't be recovered
// from a marker's kind.
constexpr std::array<std::uint8_t, DUNGEON_MARKER_CATEGORIES> DUNGEON_GEOMETRY_MARKER_KINDS = {0, 1, 2, 2, 3, 4, 5, 6};

// Offsets of the standing points of patterns 4..7, turned by the object's matrix.
constexpr std::array<std::array<std::uint32_t, 3>, 4> DUNGEON_GEOMETRY_MARKER_OFFSETS = {{
    {0x00000000, 0xC3C80000, 0x00000000},  // (0, -400, 0)
    {0xC3480000, 0xC2C80000, 0x43160000},  // (-200, -100, 150)
    {0x00000000, 0x00000000, 0x43160000},  // (0, 0, 150)
    {0x00000000, 0xC3160000, 0x00000000},  // (0, -150, 0)
}};

// Kept as float words because resolve_stair_landing compares a room's rotation with them bit for
// bit.
constexpr std::uint32_t DUNGEON_GEOMETRY_PI = 0x40490FDB;
constexpr std::uint32_t DUNGEON_GEOMETRY_HALF_PI = 0x3FC90FDB;
constexpr std::uint32_t DUNGEON_GEOMETRY_MINUS_HALF_PI = 0xBFC90FDB;

AssetError dungeon_geometry_format(const char* text) { return AssetError::format(text); }

// Gives null for an object number outside the index as well as for an empty name, so callers need
// one test. The pointer refers to the string inside the set and lasts no longer than it.
const char* dungeon_geometry_object_name(const DungeonRoomSet& set, std::uint32_t object) {
    if (object >= set.index.objects.size()) return nullptr;
    const std::string& name = set.index.objects[object].name;
    return name.empty() ? nullptr : name.c_str();
}

// Adds one placement for each group whose word1 equals the object's binding, all with the same
// matrix; an unbound object adds nothing. The number stored is a position in the set's collision
// mesh, which collect_room_mesh_instances looks up again.
void dungeon_geometry_append_collision(const DungeonRoomSet& set, std::uint32_t object, const NativeMat4& w,
                                       std::vector<CollisionPlacement>& out) {
    const auto entry = set.metadata.bindings.find(object);
    if (entry == set.metadata.bindings.end()) return;
    const DungeonCollisionMesh& mesh = set.doors.collision_mesh;
    for (std::size_t g = 0; g < mesh.size(); ++g)
        if (mesh[g] && mesh[g]->word1 == entry->second) out.push_back({g, w});
}

// Only the first turn has an angle, the room's rotation; the other two are by zero. The centre is
// added to the translation row after the turns, so the rotation does not move the centre itself.
NativeMat4 dungeon_geometry_room_matrix(const FloorRoom& room) {
    NativeMat4 m = vu_rotate_matrix(native_identity_matrix(), 2, NativeFloat{room.rotation});
    m = vu_rotate_matrix(m, 1, NATIVE_ZERO);
    m = vu_rotate_matrix(m, 0, NATIVE_ZERO);
    for (std::size_t lane = 0; lane < 3; ++lane) m[3][lane] = native_plus(m[3][lane], room.centre[lane]);
    return m;
}

}  // namespace

// In 24.8 frames 256 is frame 1, so a clip of two or more frames is sampled at its second frame
// and a shorter one at frame 0.
std::uint32_t dungeon_sampling_time(const AnimationClip& clip) { return clip.frame_count >= 2 ? 256u : 0u; }

// Gives one matrix per clip object, in object order. Each slot of `world` first holds the local
// matrix and is then overwritten with the world matrix; `root` is applied only to objects without
// a parent and reaches the others through their chain.
std::expected<std::vector<NativeMat4>, AssetError> pose_clip_world_matrices(
    const AnimationClip& clip, std::uint32_t time, const NativeMat4& root,
    std::optional<std::pair<std::size_t, NativeMat4>> override_local) {
    const std::size_t n = clip.objects.size();
    const auto samples = sample_clip_poses(clip, time);
    // One host unit scope for the local matrices and the composition (the vector products take their four-lane
    // form in it wherever their words allow).
    const NativeHostUnit unit;
    // Each object's local matrix, composed in place with its parent's once that one is done.
    std::vector<NativeMat4> world(n, native_identity_matrix());
    // An object without a sample keeps the identity, so it ends up exactly where its parent is.
    for (std::size_t i = 0; i < n && i < samples.size(); ++i)
        if (samples[i]) world[i] = placement_record_matrix(*samples[i]);
    // The override goes in before the composition, so the children of the overridden object move
    // with it. An index outside the clip is ignored.
    if (override_local && override_local->first < n) world[override_local->first] = override_local->second;

    // 0 not reached, 1 on the chain being composed, 2 composed; parents are composed before their children.
    std::vector<std::uint8_t> state(n, 0);
    std::vector<std::size_t> chain;
    chain.reserve(n);
    // An object past the end of the hierarchy list counts as having no parent and hangs from
    // `root`.
    const auto parent_of = [&](std::size_t i) -> std::optional<std::uint32_t> {
        return i < clip.object_sources.size() ? clip.object_sources[i] : std::nullopt;
    };
    for (std::size_t start = 0; start < n; ++start) {
        chain.clear();
        std::size_t j = start;
        // Climbs until it meets a parentless object or one already composed. If object 0 hangs
        // from 2 and 2 from 1, start 0 gathers 0, 2, 1 and the reversed pass composes 1, 2, 0;
        // starts 1 and 2 then find state 2 and do nothing.
        while (state[j] == 0) {
            state[j] = 1;
            chain.push_back(j);
            const auto parent = parent_of(j);
            if (!parent) break;
            if (*parent >= n) return std::unexpected(dungeon_geometry_format("invalid Lathrim clip object hierarchy"));
            j = *parent;
            // A finished chain leaves only state 2 behind, so meeting state 1 means the climb came
            // back to its own chain, as when an object is its own parent. Without this test the
            // loop would simply end and the chain would be composed on a parent that is still
            // local.
            if (state[j] == 1) return std::unexpected(dungeon_geometry_format("invalid Lathrim clip object hierarchy"));
        }
        // The chain was gathered child first, so going backwards makes each parent's world matrix
        // ready before its child reads it. State 2 keeps a slot from being multiplied by its
        // parent twice.
        for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
            const auto parent = parent_of(*k);
            const NativeMat4& base = parent ? world[*parent] : root;
            world[*k] = vu_mat4_mul(base, world[*k]);
            state[*k] = 2;
        }
    }
    return world;
}

// Patterns 0 and 1 take their heading from a transformed point, the others from the object's
// turned first axis. Only patterns 4..7 move the position off the object's origin, and a pattern
// past the kind table gets kind 0.
DungeonMarker dungeon_marker_from_matrix(std::size_t pattern, const NativeMat4& m) {
    DungeonMarker out;
    out.position = m[3];
    out.kind = pattern < DUNGEON_GEOMETRY_MARKER_KINDS.size() ? DUNGEON_GEOMETRY_MARKER_KINDS[pattern] : 0;
    NativeFloat heading{0};
    if (pattern <= 1) {
        // The last component of one brings the translation in, so `v` is the world place of the
        // local point (0, -150, 0).
        const NativeVec4 v = vu_vec4_mul_mat4(m, {NATIVE_ZERO, NativeFloat{0xC3160000}, NATIVE_ZERO, NATIVE_ONE});
        if (pattern == 0) {
            // Subtracting the origin leaves only the direction. An unturned object at (10, 20)
            // gives v = (10, -130), dx = 0 and dy = -150, so the heading is atan2(0, 150) = 0.
            const NativeFloat dx = native_minus(v[0], m[3][0]);
            const NativeFloat dy = native_minus(v[1], m[3][1]);
            heading = native_narrow_toward_zero(
                std::atan2(native_widen_flushed(dx), -native_widen_flushed(dy)));
        } else {
            heading = native_atan2(v[0], v[1]);
        }
    } else {
        if (pattern >= 4 && pattern <= 7) {
            const auto& offset = DUNGEON_GEOMETRY_MARKER_OFFSETS[pattern - 4];
            // The last component of zero leaves the translation out, so the turned offset is added
            // to the origin just once. Pattern 5 on an unturned object at (100, 0, 0) stands at
            // (-100, -100, 150).
            const NativeVec4 o = vu_vec4_mul_mat4(
                m, {NativeFloat{offset[0]}, NativeFloat{offset[1]}, NativeFloat{offset[2]}, NATIVE_ZERO});
            for (std::size_t lane = 0; lane < 4; ++lane) out.position[lane] = native_plus(m[3][lane], o[lane]);
        }
        // The object's first axis as a world direction: the heading is 0 when it points along x
        // and half pi when it points along y.
        const NativeVec4 d = vu_vec4_mul_mat4(m, {NATIVE_ONE, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO});
        heading = native_atan2(d[1], d[0]);
    }
    out.rotation = {NATIVE_ZERO, NATIVE_ZERO, heading, NATIVE_ZERO};
    return out;
}

// Chooses where someone using the stairs arrives and which way they face. Style 8 with
// `from_above` false stands at the room centre and needs no stair point; styles 0..3, 10 and the
// other case of 8 require one, and the remaining styles are refused.
std::expected<StairLanding, AssetError> resolve_stair_landing(std::uint8_t style, bool from_above,
                                                              std::uint32_t rotation,
                                                              const std::array<NativeFloat, 4>& centre,
                                                              const std::optional<NativeVec4>& stair_point) {
    StairLanding out{};
    if (style == 8 && !from_above) {
        out = {centre[0], centre[1], centre[2], NATIVE_ZERO};
    } else if (style <= 3 || style == 10 || style == 8) {
        if (!stair_point) return std::unexpected(dungeon_geometry_format("missing Lathrim stair OBJ_0ppp"));
        out = {(*stair_point)[0], (*stair_point)[1], (*stair_point)[2], NATIVE_ZERO};
    } else {
        return std::unexpected(dungeon_geometry_format("unrecovered event dungeon landing"));
    }
    // The heading is the room's rotation plus half a turn: half pi becomes minus half pi, and pi
    // becomes 0. The match is on exact words, so a rotation one rounding step off a quarter turn,
    // or a negative zero, is an error.
    switch (rotation) {
        case 0x00000000: out.heading = NativeFloat{DUNGEON_GEOMETRY_PI}; break;
        case DUNGEON_GEOMETRY_HALF_PI: out.heading = NativeFloat{DUNGEON_GEOMETRY_MINUS_HALF_PI}; break;
        case DUNGEON_GEOMETRY_PI: out.heading = NativeFloat{0x00000000}; break;
        case DUNGEON_GEOMETRY_MINUS_HALF_PI: out.heading = NativeFloat{DUNGEON_GEOMETRY_HALF_PI}; break;
        default: return std::unexpected(dungeon_geometry_format("non-cardinal Lathrim stair room"));
    }
    return out;
}

// Poses the room's clip once and reads markers, points and collision from that pose, then adds the
// collision of the wall pieces. A failure at any stage returns only the error, with no partial
// geometry.
std::expected<RoomGeometry, AssetError> build_room_geometry(const DungeonRoomResources& resources, std::uint8_t style,
                                                            const FloorRoom& room) {
    const auto found = resources.room_sets.find({style, room.style_name});
    if (found == resources.room_sets.end() || !found->second)
        return std::unexpected(dungeon_geometry_format("Lathrim dungeon resource was not loaded"));
    const DungeonRoomSet& set = *found->second;
    const auto clip_at = set.clips_by_name.find(room.resource_name);
    if (clip_at == set.clips_by_name.end() || clip_at->second >= set.clips.size())
        return std::unexpected(AssetError::not_found(room.resource_name));
    const AnimationClip& clip = set.clips[clip_at->second];

    auto world = pose_clip_world_matrices(clip, dungeon_sampling_time(clip), dungeon_geometry_room_matrix(room));
    if (!world) return std::unexpected(std::move(world.error()));
    const std::vector<NativeMat4>& w = *world;

    RoomGeometry out;
    // For each pattern, matching objects are numbered in clip order and the room's flag of that
    // number decides whether a marker is made. With three listed and only flag 1 set, all three
    // matches are counted but just the second gives a marker.
    for (std::size_t p = 0; p < DUNGEON_MARKER_CATEGORIES; ++p) {
        const std::uint64_t listed = room.markers.count(p);
        std::uint64_t matched = 0;
        for (std::size_t i = 0; i < clip.objects.size(); ++i) {
            const char* name = dungeon_geometry_object_name(set, clip.objects[i].object);
            if (name == nullptr || !dungeon_marker_matches(DUNGEON_MARKER_PATTERNS[p], name)) continue;
            // Tested before the flag is read, so `present` is not asked about a number at or past
            // the listed count.
            if (matched >= listed)
                return std::unexpected(dungeon_geometry_format("Lathrim marker admission count mismatch"));
            if (room.markers.present(p, matched)) out.markers.push_back(dungeon_marker_from_matrix(p, w[i]));
            ++matched;
        }
        // Catches too few matches; a surplus has already failed inside the loop.
        if (matched != listed) return std::unexpected(dungeon_geometry_format("Lathrim marker admission count mismatch"));
    }

    // One object may feed several outputs. Collision is added outside the name test, so an unnamed
    // object with a binding still blocks.
    for (std::size_t i = 0; i < clip.objects.size(); ++i) {
        const std::uint32_t object = clip.objects[i].object;
        if (const char* name = dungeon_geometry_object_name(set, object)) {
            const std::string_view text{name};
            if (text == DUNGEON_STAIR_OBJECT) out.stair_points.push_back(w[i][3]);
            for (std::size_t list = 0; list < DUNGEON_POINT_LISTS; ++list)
                if (text.starts_with(DUNGEON_POINT_PREFIXES[list])) out.points[list].push_back(w[i][3]);
        }
        dungeon_geometry_append_collision(set, object, w[i], out.collision);
    }

    // Wall pieces are posed from their own matrix instead of the room's, and they add collision
    // only, no markers or points.
    auto walls = build_room_walls(set, style, room);
    if (!walls) return std::unexpected(std::move(walls.error()));
    for (const WallPiece& piece : *walls) {
        const auto wall_at = set.clips_by_name.find(piece.clip);
        if (wall_at == set.clips_by_name.end() || wall_at->second >= set.clips.size())
            return std::unexpected(AssetError::not_found(piece.clip));
        const AnimationClip& wall = set.clips[wall_at->second];
        auto posed = pose_clip_world_matrices(wall, dungeon_sampling_time(wall), piece.second);
        if (!posed) return std::unexpected(std::move(posed.error()));
        for (std::size_t i = 0; i < wall.objects.size(); ++i)
            dungeon_geometry_append_collision(set, wall.objects[i].object, (*posed)[i], out.collision);
    }
    // Kept with the geometry because the group numbers in `collision` mean something only against
    // this set's collision mesh.
    out.room_set = found->second;
    return out;
}

// Finds the landing on `floor` itself: its stair room when arriving from above, room 0 otherwise.
// The room index is returned with it so the link can name the room.
std::expected<std::pair<StairLanding, std::uint8_t>, AssetError> build_floor_stairs(
    const GeneratedDungeon& dungeon, const DungeonRoomResources& resources, std::uint8_t floor, bool from_above) {
    if (floor >= dungeon.floors.size()) return std::unexpected(dungeon_geometry_format("invalid Lathrim dungeon floor"));
    const DungeonFloor& level = dungeon.floors[floor];
    const std::uint8_t room_index = from_above ? level.layout.stair_room : 0;
    if (room_index >= level.rooms.size())
        return std::unexpected(dungeon_geometry_format("missing Lathrim stair room"));
    const FloorRoom& room = level.rooms[room_index];
    std::optional<NativeVec4> stair_point;
    // Mirrors the first case of resolve_stair_landing, the one that needs no stair point. The two
    // conditions must change together, or a landing that needs the point would fail for lack of
    // it.
    if (from_above || dungeon.style != 8) {
        auto geometry = build_room_geometry(resources, dungeon.style, room);
        if (!geometry) return std::unexpected(std::move(geometry.error()));
        // The first stair object in clip order is used. Finding none is not an error here, since
        // resolve_stair_landing decides whether the point is required.
        if (!geometry->stair_points.empty()) stair_point = geometry->stair_points.front();
    }
    auto landing = resolve_stair_landing(dungeon.style, from_above, room.rotation, room.centre, stair_point);
    if (!landing) return std::unexpected(std::move(landing.error()));
    return std::pair{*landing, room_index};
}

// The up link lands in the stair room of the floor before, the down link in room 0 of the floor
// after. In a dungeon of three floors, floor 1 gets both, floor 0 only `down` and floor 2 only
// `up`.
std::expected<FloorLinks, AssetError> build_floor_links(const GeneratedDungeon& dungeon,
                                                        const DungeonRoomResources& resources, std::uint8_t floor) {
    if (floor >= dungeon.floors.size()) return std::unexpected(dungeon_geometry_format("invalid Lathrim dungeon floor"));
    FloorLinks out;
    if (floor > 0) {
        auto up = build_floor_stairs(dungeon, resources, static_cast<std::uint8_t>(floor - 1), true);
        if (!up) return std::unexpected(std::move(up.error()));
        out.up = StairLink{up->first, up->second};
    }
    // The sum is made in a wider type, so floor 255 gives 256 instead of wrapping to 0, and the
    // last of 256 floors gets no down link.
    if (floor + 1u < dungeon.floors.size()) {
        auto down = build_floor_stairs(dungeon, resources, static_cast<std::uint8_t>(floor + 1), false);
        if (!down) return std::unexpected(std::move(down.error()));
        out.down = StairLink{down->first, down->second};
    }
    out.style = dungeon.style;
    out.floor = floor;
    out.stair_room = dungeon.floors[floor].layout.stair_room;
    return out;
}

std::expected<DungeonGeometry, AssetError> build_floor_geometry(GeneratedDungeon dungeon,
                                                                const DungeonRoomResources& resources) {
    // Floor numbers are stored in one byte, so 256 floors, numbered 0 to 255, is the most that
    // fits.
    if (dungeon.floors.size() > 256) return std::unexpected(dungeon_geometry_format("invalid Lathrim dungeon floor"));
    DungeonGeometry out;
    // The limit is pooled over the dungeon: one floor may hold more than its share as long as the
    // total stays within it.
    const std::size_t capacity = DUNGEON_MARKERS_PER_FLOOR * dungeon.floors.size();
    out.floors.resize(dungeon.floors.size());
    for (std::size_t f = 0; f < dungeon.floors.size(); ++f) {
        const auto& rooms = dungeon.floors[f].rooms;
        for (std::size_t r = 0; r < rooms.size(); ++r) {
            auto geometry = build_room_geometry(resources, dungeon.style, rooms[r]);
            if (!geometry) return std::unexpected(std::move(geometry.error()));
            for (const DungeonMarker& marker : geometry->markers) {
                if (out.markers.size() == capacity)
                    return std::unexpected(dungeon_geometry_format("Lathrim dungeon marker capacity exceeded"));
                // The first field is the marker's own position in `out.markers`, taken before the
                // push, so numbering runs on across rooms and floors.
                out.markers.push_back({static_cast<std::uint32_t>(out.markers.size()), marker.position,
                                       marker.rotation, marker.kind, static_cast<std::uint8_t>(f),
                                       static_cast<std::uint8_t>(r)});
            }
            out.floors[f].push_back(std::move(*geometry));
        }
        auto links = build_floor_links(dungeon, resources, static_cast<std::uint8_t>(f));
        if (!links) return std::unexpected(std::move(links.error()));
        out.links.push_back(*links);
    }
    // Moved only now, because the rooms and links above are read from `dungeon` until the loop
    // ends.
    out.dungeon = std::move(dungeon);
    return out;
}

// Checks every group before appending anything, so a refused placement leaves `out` as it was. New
// shapes go after those already there, and `room` serves only the error text.
std::expected<void, AssetError> collect_room_mesh_instances(std::span<const CollisionPlacement> placements,
                                                            const DungeonRoomSet& set, std::string_view room,
                                                            std::vector<CollisionShape>& out) {
    const DungeonCollisionMesh& mesh = set.doors.collision_mesh;
    for (const CollisionPlacement& placement : placements)
        if (placement.group >= mesh.size() || !mesh[placement.group])
            return std::unexpected(AssetError::format(
                fmt::format("Lathrim collision group {} outside the collision mesh of room {}", placement.group, room)));
    out.reserve(out.size() + placements.size());
    // Each shape shares ownership of its mesh and stores the inverse beside the matrix, so a
    // change to one must be made to the other.
    for (const CollisionPlacement& placement : placements)
        out.push_back({mesh[placement.group], placement.placed, native_invert_rigid_matrix(placement.placed), -1,
                       COLLISION_FIELD_SURFACE});
    return {};
}

}  // namespace ostwend::data
