/*
 * Turns a room admission into an ActiveRoom and keeps its doors and collision up to date from
 * later snapshots. resolve_dungeon_origin fills the DungeonContext first; admit_dungeon_room then
 * generates the dungeon, prepares its map textures and stairs, and builds the one admitted room.
 * Floors and prepared data are cached in the context by dungeon index, so a second room of the
 * same dungeon reuses them. admit_dungeon_room_snapshot compares frame numbers and, for a newer
 * one, applies the door state and rebuilds the collision. Index 2 is the boss arena, with its own
 * path through style choice, generation and stairs.
 */
#include "client/field/dungeon_admission.hpp"

#include "data/core/invariant.hpp"
#include "data/core/load_profile.hpp"
#include "data/dungeon/door_actor.hpp"
#include "data/dungeon/doors.hpp"
#include "data/field/collision_shape.hpp"
#include "data/field/lathrim_field_collision.hpp"
#include "data/native/native_matrix.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "data/tables/offline_tables.hpp"
#include "protocol/admission/door_snapshot.hpp"
#include "world/collision/box_tree.hpp"
#include "world/dungeon/dungeon_presentation.hpp"
#include "world/dungeon/room_door_actors.hpp"
#include "world/model/scene_cache.hpp"

#include <bit>
#include <utility>

namespace ostwend::client {
namespace {

using data::AssetError;

// Rows are the dungeon origin (0 to 4), columns the field type (0 to 11). Origin 3 with field type
// 1 gives tier 4; the last column is 2 for every origin.
constexpr std::array<std::array<std::uint8_t, 12>, 5> ARENA_TIERS = {{
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {2, 3, 3, 3, 3, 2, 2, 3, 2, 3, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2},
    {3, 4, 4, 4, 4, 3, 3, 3, 3, 4, 3, 2},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2},
}};

std::unexpected<AssetError> format_error(const char* text) { return std::unexpected(AssetError::format(text)); }

// Where the normal dungeon generator reads the field's dungeon words from the descriptor.
data::DungeonAreaRecord dungeon_area_record(const NormalFieldDescriptor& d) {
    data::DungeonAreaRecord area;
    area.seeds = {d.reserved_a, d.reserved_b[0], d.reserved_b[1]};
    area.attrs = d.attrs;
    area.event = d.event;
    area.floor_count = d.reserved_c;
    area.base_room_count = d.reserved_d[0];
    area.floor_flags = static_cast<std::uint8_t>(d.reserved_e);
    return area;
}

// Holds no state of its own: the loaded room set goes into the context it is given, and later
// calls for stairs read it from there.
class DiscDungeonGenerator final : public DungeonGenerator {
public:
    std::expected<DungeonFloorSet, AssetError> generate(DungeonContext& context, std::uint8_t index,
                                                        std::uint8_t style, bool alternate, std::uint8_t arena_tier,
                                                        std::optional<std::uint8_t> variant) override {
        if (!context.archive || !context.tables) data::invariant_failure("dungeon context without its disc");
        // The room set must be loaded first, because the layout choice and the geometry build
        // below both read context.room_resources.
        if (auto loaded = data::load_dungeon_room_set(context.room_resources, *context.archive, style, alternate);
            !loaded)
            return std::unexpected(loaded.error());
        const data::DungeonRoomCatalog& catalog = context.tables->dungeon_resources;
        // The boss arena is picked from the catalog by tier and variant, with variant 0 when none
        // was given; other indices are generated from the field descriptor's words and the origin.
        auto floors = index == 2 ? data::select_boss_arena(catalog, style, alternate, arena_tier,
                                                           context.room_resources, variant.value_or(0))
                                 : data::generate_normal_dungeon(catalog, dungeon_area_record(context.descriptor),
                                                                 context.origin, index, &context.room_resources);
        if (!floors) return std::unexpected(floors.error());
        return data::build_floor_geometry(std::move(*floors), context.room_resources);
    }

    std::expected<std::pair<data::StairLanding, std::uint8_t>, AssetError> stairs(
        const DungeonContext& context, const data::GeneratedDungeon& dungeon, std::uint8_t floor,
        bool from_above) override {
        return data::build_floor_stairs(dungeon, context.room_resources, floor, from_above);
    }
};

class DiscDungeonLook final : public DungeonLook {
public:
    std::expected<std::optional<world::DungeonMap>, AssetError> map_textures(
        const DungeonContext& context, const data::SceneResource& resource) override {
        if (!context.archive || !context.tables) data::invariant_failure("dungeon context without its disc");
        auto map = world::build_dungeon_map_textures(*context.archive, resource,
                                                     context.tables->dungeon_resources.map_tables);
        if (!map) return std::unexpected(std::move(map.error()));
        return std::optional<world::DungeonMap>{std::move(*map)};
    }
    std::expected<world::RoomPresentation, AssetError> room_presentation(const DungeonContext& context,
                                                                         const data::GeneratedDungeon& dungeon,
                                                                         const data::FloorRoom&) override {
        if (!context.tables) data::invariant_failure("dungeon context without its disc");
        // The weather word is the style-8 variant; other styles do not read it.
        return world::dungeon_presentation(context.tables->dungeon_resources.presentation_tables, dungeon.style,
                                           dungeon.alternate, dungeon.origin_tier,
                                           static_cast<std::uint32_t>(context.descriptor.attrs.weather));
    }
};

// Gives null when the location's scene is something other than a dungeon; the pointer refers into
// the location and lives no longer than it.
const protocol::Dungeon* dungeon_of(const protocol::AreaLocation& location) {
    return std::get_if<protocol::Dungeon>(&location.scene);
}

// Compares the whole dungeon value and the epoch, so a snapshot for the same room from another
// epoch is refused. The null tests come before the dereferences and must stay there.
bool same_admission(const ActiveRoom& room, const protocol::DungeonRoomAdmission& admission) {
    const protocol::Dungeon* mine = dungeon_of(room.location);
    const protocol::Dungeon* theirs = dungeon_of(admission.location);
    return protocol::is_valid_room_admission(admission) && admission.location.epoch == room.location.epoch &&
           mine != nullptr && theirs != nullptr && *mine == *theirs;
}

// Compares bit patterns, not numbers: 0.0 and -0.0 differ, while a NaN equals a NaN with the same
// bits.
bool bits_equal(const data::NativeVec4& a, const data::NativeVec4& b) {
    for (std::size_t i = 0; i < 4; ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

bool entries_equal(const data::DoorSnapshotEntry& a, const data::DoorSnapshotEntry& b) {
    if (a.frame != b.frame || a.pending_frame != b.pending_frame || a.applied_frame != b.applied_frame ||
        a.settled != b.settled || a.pending_present != b.pending_present || a.applied_present != b.applied_present)
        return false;
    // A translation counts only when its present flag is set, so leftover values behind a cleared
    // flag cannot cause a conflict. Testing the flag of `a` is enough, as the flags were found
    // equal above.
    return (a.pending_present == 0 || bits_equal(a.pending_translation, b.pending_translation)) &&
           (a.applied_present == 0 || bits_equal(a.applied_translation, b.applied_translation));
}

bool snapshots_equal(const data::DoorSnapshot& a, const data::DoorSnapshot& b) {
    if (a.style != b.style || a.countdown != b.countdown || a.settled != b.settled || a.requested != b.requested ||
        a.sounded != b.sounded || a.hold != b.hold || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (!entries_equal(a.entries[i], b.entries[i])) return false;
    return true;
}

// Copies the arrival marker and the open rooms word, the two parts that are taken over even when
// the frame number has not moved.
void take_room_words(ActiveRoom& room, const protocol::DungeonRoomAdmission& admission) {
    room.marker_position = admission.arrival;
    room.open_rooms = admission.room_word;
}

}  // namespace

// Marks the object as held before handing out the Use; a second take while the mark stands is an
// invariant failure.
PreparedDungeon::Use PreparedDungeon::take() {
    if (held_) data::invariant_failure("prepared dungeon is already in use");
    held_ = true;
    return Use(*this);
}

std::shared_ptr<DungeonLook> disc_dungeon_look() { return std::make_shared<DiscDungeonLook>(); }
std::shared_ptr<DungeonGenerator> disc_dungeon_generator() { return std::make_shared<DiscDungeonGenerator>(); }

// An index outside the table is an invariant failure here, not an error result, so callers check
// both ranges beforehand as generate_dungeon does.
std::uint8_t boss_arena_tier(std::uint64_t origin, std::uint32_t field_type) {
    if (origin >= ARENA_TIERS.size() || field_type >= ARENA_TIERS[0].size())
        data::invariant_failure("boss arena tier outside its table");
    return ARENA_TIERS[origin][field_type];
}

bool alternate_rooms_for(std::uint32_t field_type) {
    return field_type == 0 || field_type == 1 || field_type == 8 || field_type == 10;
}

std::optional<std::uint8_t> room_at_position(const data::DungeonLayout& layout, float x, float y) {
    // Written as a negated conjunction so that NaN, for which these comparisons are false, is
    // refused as well. The upper limit is exclusive: 60000 itself lies outside.
    if (!(x >= 0.0f && x < 60000.0f && y >= 0.0f && y < 60000.0f)) return std::nullopt;
    const auto cell = data::dungeon_cell_of(data::NativeFloat{std::bit_cast<std::uint32_t>(x)},
                                            data::NativeFloat{std::bit_cast<std::uint32_t>(y)});
    // The cell's row lies along x and its column along y, as the rooms' centres do.
    const auto at = static_cast<std::size_t>(cell[0]) * data::DUNGEON_GRID_SIDE + static_cast<std::size_t>(cell[1]);
    // Negative cells turn into huge values in `at`, but these tests run before it is used as an
    // index. For row 2 and column 3 the index is 2 * DUNGEON_GRID_SIDE + 3.
    if (cell[0] < 0 || cell[1] < 0 || cell[0] >= data::DUNGEON_GRID_SIDE || cell[1] >= data::DUNGEON_GRID_SIDE ||
        at >= layout.cells.size())
        return std::nullopt;
    const std::uint8_t room = layout.cells[at].room;
    if (room == data::DUNGEON_NO_ROOM) return std::nullopt;
    return room;
}

std::expected<DungeonContext, AssetError> resolve_dungeon_origin(std::shared_ptr<const data::Archive> archive,
                                                                 std::shared_ptr<const data::OfflineTables> tables,
                                                                 const AreaAdmission& admission) {
    auto descriptor = validate_normal_field_descriptor(admission);
    if (!descriptor) return std::unexpected(AssetError::format(descriptor.error()));
    // Variants count from 1: 3 becomes origin 2, and 0 wraps to 65535, which the range test
    // refuses, as it does 6.
    const auto origin = static_cast<std::uint16_t>(admission.event_variant - 1u);
    if (origin >= 5) return format_error("unsupported Lathrim dungeon origin");
    DungeonContext context;
    context.origin = origin;
    context.archive = std::move(archive);
    context.tables = std::move(tables);
    context.descriptor = *descriptor;
    return context;
}

namespace {

std::expected<std::shared_ptr<const DungeonFloorSet>, AssetError> generate_dungeon(
    DungeonContext& context, std::uint8_t index, const protocol::DungeonRoomAdmission& admission) {
    const std::uint32_t field_type = context.descriptor.attrs.field_type;
    const auto styles = data::dungeon_styles_for_field_type(field_type);
    if (!styles) return std::unexpected(styles.error());
    std::uint8_t style = 0;
    // The arena uses the last style of the list, other indices use the style at their own
    // position. With two styles s0 and s1, index 0 gives s0, while 1 and 2 both give s1.
    if (index == 2) {
        if (styles->empty()) return format_error("invalid Lathrim dungeon index");
        style = styles->back();
    } else {
        if (index >= styles->size()) return format_error("invalid Lathrim dungeon index");
        style = (*styles)[index];
    }
    // Has to come before boss_arena_tier, which treats the same ranges as an invariant and would
    // fail there instead of returning an error.
    if (field_type >= 12 || context.origin >= 5) return format_error("invalid normal Lathrim dungeon style input");
    const std::uint8_t tier = boss_arena_tier(context.origin, field_type);
    const bool alternate = alternate_rooms_for(field_type);
    auto floors = context.generator->generate(context, index, style, alternate, tier,
                                              index == 2 ? admission.boss_arena : std::nullopt);
    if (!floors) return std::unexpected(floors.error());
    auto shared = std::make_shared<const DungeonFloorSet>(std::move(*floors));
    // Cached only after success, so a failed generation is tried afresh by the next admission. The
    // floors are const and shared, since active rooms hold them as well.
    context.generated[index] = shared;
    return shared;
}

std::expected<std::shared_ptr<PreparedDungeon>, AssetError> prepare_dungeon(DungeonContext& context,
                                                                            world::SceneResourceCache& cache,
                                                                            std::uint8_t index,
                                                                            const DungeonFloorSet& floors) {
    const data::GeneratedDungeon& dungeon = floors.dungeon;
    const char* name = data::dungeon_style_name(dungeon.style, dungeon.alternate != 0);
    if (name == nullptr) return format_error("invalid Lathrim dungeon resource selection");
    auto resource = world::cached_scene_resource(cache, name);
    if (!resource) return std::unexpected(resource.error());
    auto map = context.look->map_textures(context, **resource);
    if (!map) return std::unexpected(map.error());
    auto prepared = std::make_shared<PreparedDungeon>();
    prepared->map_textures = std::move(*map);
    // Pushes an entry for every floor, the arena's included with its defaults, so an index into
    // stairs matches the floor number.
    for (std::size_t m = 0; m < dungeon.floors.size(); ++m) {
        FloorStairs stairs;
        if (index != 2) {
            const auto floor = static_cast<std::uint8_t>(m);
            auto first = context.generator->stairs(context, dungeon, floor, false);
            if (!first) return std::unexpected(first.error());
            stairs.present = true;
            stairs.first = *first;
            // The second landing is only built for a floor whose layout names a stair room.
            if (dungeon.floors[m].layout.stair_room != data::DUNGEON_NO_ROOM) {
                auto second = context.generator->stairs(context, dungeon, floor, true);
                if (!second) return std::unexpected(second.error());
                stairs.has_second = true;
                stairs.second = *second;
            }
        }
        prepared->stairs.push_back(stairs);
    }
    prepared->floor_maps.resize(dungeon.floors.size());
    // Stored last, so a failure on any floor above leaves no half-filled entry in the cache.
    context.prepared[index] = prepared;
    return prepared;
}

// Runs from the whole dungeon down to one room: generate or reuse the floors, prepare or reuse the
// shared data, check floor, room and arrival, then build the scene, doors and collision. A failure
// returns at once, and cache entries made by then remain; admit_dungeon_room removes them for the
// arena.
std::expected<ActiveRoom, AssetError> admit_room(DungeonContext& context, world::SceneResourceCache& cache,
                                                 const protocol::DungeonRoomAdmission& admission) {
    data::LoadProfile profile("dungeon-room", "prepare");
    if (!protocol::is_valid_room_admission(admission)) return format_error("invalid Lathrim room admission");
    // The validity test must stay ahead of this dereference, because dungeon_of gives null for a
    // scene that is not a dungeon.
    const protocol::Dungeon place = *dungeon_of(admission.location);
    // Cached arena floors belong to one variant, and an admission naming a different one would
    // otherwise be given them without notice.
    if (place.index == 2 && context.retained_arena && admission.boss_arena != context.retained_arena)
        return format_error("retained boss arena variant changed");

    auto found = context.generated.find(place.index);
    std::shared_ptr<const DungeonFloorSet> floors;
    if (found != context.generated.end()) {
        floors = found->second;
    } else {
        auto made = generate_dungeon(context, place.index, admission);
        if (!made) return std::unexpected(made.error());
        floors = *made;
    }
    data::record_load_stage(profile, "tileset-and-layout");

    auto ready = context.prepared.find(place.index);
    std::shared_ptr<PreparedDungeon> prepared;
    if (ready != context.prepared.end()) {
        prepared = ready->second;
    } else {
        auto made = prepare_dungeon(context, cache, place.index, *floors);
        if (!made) return std::unexpected(made.error());
        prepared = *made;
    }

    const data::GeneratedDungeon& dungeon = floors->dungeon;
    if (place.floor >= dungeon.floors.size()) return format_error("unknown Lathrim floor");
    const data::DungeonFloor& floor = dungeon.floors[place.floor];
    // Both lists are indexed by place.room further down, one for the room record and one for its
    // size class, so both lengths are tested.
    if (place.room >= floor.rooms.size() || place.room >= floor.layout.rooms.size())
        return format_error("unknown Lathrim room");
    // An empty result also differs from place.room, so a position off the grid or in an empty cell
    // is refused by the same test.
    if (room_at_position(floor.layout, admission.position.x, admission.position.y) != place.room)
        return format_error("Lathrim arrival is outside its generated room");

    const data::FloorRoom& record = floor.rooms[place.room];
    auto presentation = context.look->room_presentation(context, dungeon, record);
    if (!presentation) return std::unexpected(presentation.error());
    auto scene = world::build_room_scene(cache, context.room_resources, dungeon.style, record,
                                         floor.layout.rooms[place.room].size_class, *presentation, false);
    if (!scene) return std::unexpected(scene.error());
    // The counter comes from the context, not the room, so rooms admitted through one context
    // share it.
    world::share_background_counter(*scene, context.background_phase);
    world::advance_room_clips(*scene);
    if (!scene->doors) data::invariant_failure("offline room has a door owner");
    // The admission's door state goes in before the collision is built, because
    // rebuild_room_collision reads the doors' part matrices.
    if (auto applied = data::apply_door_snapshot(*scene->doors, protocol::room_door_snapshot(admission)); !applied)
        return std::unexpected(applied.error());
    world::refresh_door_snapshot(*scene);

    // Starts with no shapes; rebuild_room_collision fills them in once location, dungeon and scene
    // are in place, as it reads all three.
    ActiveRoom room{
        .collision = world::build_collision_world({}, DUNGEON_ROOM_COLLISION),
        .scene = std::move(*scene),
        .location = admission.location,
        .prepared = prepared,
        .room_cell = context.room_cell,
        .dungeon = floors,
        .snapshot_frame = admission.room_value,
        .marker_position = admission.arrival,
        .open_rooms = admission.room_word,
    };
    if (auto rebuilt = rebuild_room_collision(room); !rebuilt) return std::unexpected(rebuilt.error());
    return room;
}

}  // namespace

std::expected<ActiveRoom, AssetError> admit_dungeon_room(DungeonContext& dungeon, world::SceneResourceCache& cache,
                                                         const protocol::DungeonRoomAdmission& admission) {
    // A boss arena made by a refused admission is dropped with the refusal, and its variant is only retained
    // once an admission completes: a corrected admission must not be held to a variant that never entered.
    const bool arena_was_generated = dungeon.generated.contains(2);
    // Both flags are read before the admission, as afterwards nothing would tell an entry made by
    // it from one that was there already.
    const bool arena_was_prepared = dungeon.prepared.contains(2);
    auto room = admit_room(dungeon, cache, admission);
    const protocol::Dungeon* place = dungeon_of(admission.location);
    const bool arena = place != nullptr && place->index == 2;
    // For the other indices the entries stay after a refusal: they do not depend on the
    // admission's variant, so a corrected admission can reuse them.
    if (!room && arena) {
        if (!arena_was_generated) dungeon.generated.erase(2);
        if (!arena_was_prepared) dungeon.prepared.erase(2);
    }
    if (room && arena && !dungeon.retained_arena) dungeon.retained_arena = admission.boss_arena;
    return room;
}

std::expected<void, AssetError> append_room_geometry_instances(const DungeonFloorSet& floors, std::uint8_t floor,
                                                               std::uint8_t room,
                                                               std::vector<data::CollisionShape>& out) {
    // at() throws for a floor or room outside the generated lists, so the place should have been
    // checked beforehand, as admit_room does.
    const data::RoomGeometry& geometry = floors.floors.at(floor).at(room);
    if (geometry.collision.empty()) return {};
    if (!geometry.room_set) data::invariant_failure("placed room geometry without its room set");
    const auto& name = floors.dungeon.floors.at(floor).rooms.at(room).resource_name;
    return data::collect_room_mesh_instances(geometry.collision, *geometry.room_set, name, out);
}

void append_door_instances(const data::DoorSet& doors, std::vector<data::CollisionShape>& out) {
    for (const data::RoomDoorActor& door : doors.doors)
        for (const data::DoorCollisionPart& part : door.parts) {
            const auto group = part.binding.second;
            if (!door.table || group >= door.table->collision_mesh.size() || !door.table->collision_mesh[group])
                continue;  // the door table was checked when the doors were built
            out.push_back({door.table->collision_mesh[group], part.matrix,
                           data::native_invert_rigid_matrix(part.matrix), -1, data::COLLISION_FIELD_SURFACE});
        }
}

std::expected<std::vector<data::CollisionShape>, AssetError> room_mesh_instances(const ActiveRoom& room) {
    const protocol::Dungeon* place = dungeon_of(room.location);
    if (place == nullptr || !room.dungeon) data::invariant_failure("active room outside a dungeon");
    std::vector<data::CollisionShape> shapes;
    // Room geometry goes first and the doors after it. Collision ids follow this order, so the ids
    // of the fixed geometry do not shift with the doors.
    if (auto made = append_room_geometry_instances(*room.dungeon, place->floor, place->room, shapes); !made)
        return std::unexpected(made.error());
    if (!room.scene.doors) data::invariant_failure("prepared room has doors");
    append_door_instances(*room.scene.doors, shapes);
    return shapes;
}

// Builds the complete list before replacing anything, so an error from room_mesh_instances leaves
// the old shapes in the room.
std::expected<void, AssetError> rebuild_room_collision(ActiveRoom& room) {
    auto shapes = room_mesh_instances(room);
    if (!shapes) return std::unexpected(shapes.error());
    std::vector<world::CollisionShape> placed;
    placed.reserve(shapes->size());
    for (const data::CollisionShape& shape : *shapes) {
        world::CollisionShape made =
            world::new_collision_mesh(static_cast<std::uint32_t>(placed.size()), *shape.surface);
        made.to_world = shape.transform;
        made.to_local = shape.second;
        made.rotated = 1;
        placed.push_back(std::move(made));
    }
    world::set_collision_shapes(room.collision, std::move(placed));
    return {};
}

// Returns true only when a newer state was applied. With frame 40 held, 39 is ignored, 40 must
// match the doors as they stand and refreshes the room words, and 41 replaces the doors, the frame
// number and the collision.
std::expected<bool, AssetError> admit_dungeon_room_snapshot(ActiveRoom& room,
                                                            const protocol::DungeonRoomAdmission& admission) {
    if (!same_admission(room, admission)) return format_error("room snapshot belongs to a different admission");
    if (admission.room_value < room.snapshot_frame) return false;
    if (!room.scene.doors) data::invariant_failure("prepared room has doors");
    const data::DoorSnapshot snapshot = protocol::room_door_snapshot(admission);
    if (admission.room_value == room.snapshot_frame) {
        if (!snapshots_equal(data::build_door_snapshot(*room.scene.doors), snapshot))
            return format_error("conflicting room snapshot frame");
        take_room_words(room, admission);
        return false;
    }
    if (auto applied = data::apply_door_snapshot(*room.scene.doors, snapshot); !applied)
        return std::unexpected(applied.error());
    world::refresh_door_snapshot(room.scene);
    room.snapshot_frame = admission.room_value;
    take_room_words(room, admission);
    // Needed after an applied snapshot, as the shapes hold copies of the door matrices and would
    // otherwise stay at the old door positions.
    if (auto rebuilt = rebuild_room_collision(room); !rebuilt) return std::unexpected(rebuilt.error());
    return true;
}

}  // namespace ostwend::client
