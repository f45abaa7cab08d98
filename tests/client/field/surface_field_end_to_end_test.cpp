// The surface field of the synthetic disc end to end: loaded as the front end loads it, then moved into a dungeon
// room and back out, and a Doze Rivero field moved into its other section; each place stepped through the field
// mode by the frame driver and captured headless, the pictures showing the place and repeating byte for byte.

#include "client/capture/headless_capture.hpp"
#include "client/field/field_environment.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/field/normal_field_disc.hpp"
#include "client/field/surface_area_frame.hpp"
#include "client/field/transfer_admission.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/frame_driver.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/dungeon/door_actor.hpp"
#include "data/dungeon/lathrim_dungeon.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "desktop/layers.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "world/collision/collision_world.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/effect/holy_ground.hpp"

#include "support/disc_room_set.hpp"
#include "support/doze_rivero_admission.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/field_load_disc.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/native_words.hpp"
#include "support/mode_capture.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/sound_disc.hpp"
#include "support/surface_field_admission.hpp"
#include "support/test_paths.hpp"

#include "dungeon_rooms_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace ostwend::client {
namespace {

using support::f;

const protocol::Appearance SURFACE_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};
constexpr std::uint32_t SURFACE_PLAYER = 57;
constexpr std::array<std::uint8_t, 16> SURFACE_IDENTITY{2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};

/// The surface player's avatar members: its look's model and clips, and the weapon.
support::AvatarMembers surface_player_members() {
    const auto clips = avatar_clip_set(SURFACE_LOOK);
    EXPECT_TRUE(clips.has_value());
    return {.model = clips->names.model,
            .clips = {clips->clips.begin(), clips->clips.begin() + static_cast<std::ptrdiff_t>(clips->filled)},
            .weapon = "wpn01"};
}

std::shared_ptr<const data::Archive> surface_archive() {
    static const auto archive = [] {
        return support::field_load_archive("surface_field_archive",
                                           support::field_load_members(surface_player_members()));
    }();
    return archive;
}

std::shared_ptr<FieldLoadServices> surface_services() {
    auto services = support::bare_effect_field_services();
    services->dungeon_generator = std::make_shared<fixture::StyleRoomGenerator>();
    services->dungeon_look = std::make_shared<fixture::StyleRoomLook>();
    return services;
}

std::unique_ptr<FieldScene> surface_load(const AreaAdmission& admission) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = surface_archive();
    r.admission = admission;
    r.player_id = SURFACE_PLAYER;
    r.appearance = SURFACE_LOOK;
    r.character_identity = SURFACE_IDENTITY;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    auto loaded = load_field_scene(std::move(r), surface_services());
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
    return loaded ? std::move(*loaded) : nullptr;
}

/// The first dungeon of the surface's area, entered at the visit after `epoch`.
protocol::DungeonRoomAdmission surface_room(std::uint32_t epoch) {
    protocol::DungeonRoomAdmission room = fixture::room_admission(0, 0, 0);
    room.location.epoch = epoch + 1;
    room.facing = 0.5f;
    room.room_kind = data::dungeon_styles_for_field_type(support::SURFACE_FIELD_TYPE).value().front();
    return room;
}

AdmissionEntry surface_entry(const protocol::AreaLocation& location, std::array<float, 3> position) {
    AdmissionEntry e;
    e.location = location;
    e.position = position;
    e.facing = 1.5f;
    e.identity = SURFACE_IDENTITY;
    e.player_id = SURFACE_PLAYER;
    e.appearance = protocol::appearance_wire_bytes(SURFACE_LOOK);
    return e;
}

/// What the front end does after a load or a transfer: a complete world page with the player's own entry.
void surface_page(FieldScene& scene, std::uint32_t frame, const std::array<float, 3>& at) {
    const auto world = apply_field_world_update(scene, true, true, {}, {}, {});
    ASSERT_TRUE(world.has_value()) << world.error();
    const std::vector<AdmissionEntry> entries{surface_entry(scene.location, at)};
    const auto snapshot = admit_area_instance_snapshot(scene, SURFACE_PLAYER, frame, true, true, entries);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
}

std::array<float, 3> surface_position(const FieldScene& scene) {
    return {data::host_single(scene.motion.position[0]), data::host_single(scene.motion.position[1]),
            data::host_single(scene.motion.position[2])};
}

const DiscFieldEnvironment* surface_environment(const FieldScene& scene) {
    return dynamic_cast<const DiscFieldEnvironment*>(scene.surface_area.get());
}

TEST(SurfaceFieldLoad, TheSurfaceLoadsThenARoomAndTheSurfaceAgainEachWithItsMusic) {
    auto scene = surface_load(support::surface_field_admission());
    ASSERT_NE(scene, nullptr);
    install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());

    const DiscFieldEnvironment* surface = surface_environment(*scene);
    ASSERT_NE(surface, nullptr);
    const std::array<data::NativeFloat, 3> start = surface->scene.placement->start_world;
    const std::uint64_t surface_music = 4 + (std::uint64_t{support::SURFACE_FIELD_TYPE} << 8);
    EXPECT_EQ(scene->area_kind, AREA_SURFACE);
    EXPECT_EQ(scene->location, (protocol::AreaLocation{protocol::Surface{}, 0}));
    ASSERT_TRUE(scene->surface_field.has_value());
    EXPECT_NE(dynamic_cast<const DiscFieldMinimap*>(scene->surface_field->minimap.get()), nullptr);
    EXPECT_EQ(scene->motion.position[0], start[0]);
    EXPECT_EQ(scene->motion.position[1], start[1]);
    EXPECT_NE(std::ranges::find(scene->sound_requests,
                                SoundRequest{.kind = 9, .a = static_cast<std::uint32_t>(surface_music)}),
              scene->sound_requests.end());
    EXPECT_EQ(scene->room, nullptr);
    EXPECT_EQ(scene->holy_ground, nullptr);

    // Into the area's first dungeon: the room replaces the surface, with the style's music.
    const protocol::DungeonRoomAdmission room = surface_room(0);
    ASSERT_TRUE(admit_room_transfer(*scene, surface_archive(), room).has_value());
    EXPECT_EQ(scene->area_kind, AREA_DUNGEON_ROOM);
    ASSERT_NE(scene->room, nullptr);
    EXPECT_EQ(scene->surface_area, nullptr);
    EXPECT_FALSE(scene->surface_field.has_value());
    EXPECT_EQ(scene->location, room.location);
    ASSERT_EQ(scene->sound_requests.size(), 1u);
    EXPECT_EQ(scene->sound_requests[0].a, static_cast<std::uint32_t>(dungeon_music_word(room.room_kind)));
    EXPECT_EQ(surface_position(*scene), (std::array<float, 3>{1000.0f, 2000.0f, 0.0f}));

    // Back out: the same field regenerated, the player where the server puts them, the surface's music again.
    const AdmissionEntry out = surface_entry({protocol::Surface{}, 2}, {24000.0f, 100.0f, 0.0f});
    const auto back = admit_surface_transfer(*scene, surface_archive(), out);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(scene->area_kind, AREA_SURFACE);
    EXPECT_EQ(scene->room, nullptr);
    const DiscFieldEnvironment* again = surface_environment(*scene);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->scene.placement->start_world, start);
    EXPECT_EQ(scene->location, out.location);
    EXPECT_EQ(surface_position(*scene), out.position);
    EXPECT_EQ(scene->map_position, (std::array<float, 2>{24000.0f, 100.0f}));
    ASSERT_EQ(scene->sound_requests.size(), 1u);
    EXPECT_EQ(scene->sound_requests[0].a, static_cast<std::uint32_t>(surface_music));
}

// ---- The disc's own dungeon

std::uint8_t dungeon_style_of_surface() {
    return data::dungeon_styles_for_field_type(support::SURFACE_FIELD_TYPE).value().front();
}

/// The field's members with the synthetic disc's own room set of the surface's first dungeon in place of the
/// room fixture's.
std::shared_ptr<const data::Archive> disc_dungeon_archive() {
    static const auto archive = [] {
        const support::AvatarMembers player = surface_player_members();
        const std::uint8_t style = dungeon_style_of_surface();
        const std::string name = data::dungeon_style_name(style, false);
        auto members = support::field_load_members(player, {name});
        members.emplace_back(name + ".wbx", support::disc_room_set_member(
                                                support::default_sound_disc_files().offline_tables.room_catalog, style));
        return support::field_load_archive("disc_dungeon_archive", members);
    }();
    return archive;
}

// With the disc's own generator and look (the field services' defaults), the surface's first dungeon comes from
// the area's words, the tables' room catalogue and the room set on the disc: one floor of three rooms, the start
// room at the floor's centre; the map is prepared from the room set's two textures and the arrow's member, and
// the room is dressed by the tables' fog row. An arrival outside the start room is refused and changes nothing.
TEST(SurfaceFieldLoad, TheDiscsFirstDungeonComesFromTheAreaTheTablesAndTheRoomSet) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = disc_dungeon_archive();
    r.admission = support::surface_field_admission();
    r.player_id = SURFACE_PLAYER;
    r.appearance = SURFACE_LOOK;
    r.character_identity = SURFACE_IDENTITY;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    auto loaded = load_field_scene(std::move(r), support::bare_effect_field_services());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    FieldScene& scene = **loaded;
    install_field_player_ui(scene, std::make_unique<support::RefusingFieldUi>());

    const auto [x, y, z] = support::SURFACE_DUNGEON_START;
    const struct {
        const char* what;
        float x;
        const char* error;
    } arrivals[] = {
        {"a step past the start room's edge", 31500.0f, "format: Lathrim arrival is outside its generated room"},
        {"the start room's centre", x, nullptr},
    };
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.what);
        protocol::DungeonRoomAdmission room;
        room.location = {protocol::Dungeon{0, 0, 0}, 1};
        room.position = {a.x, y, z};
        room.room_kind = dungeon_style_of_surface();
        room.doors.assign(1, protocol::RoomDoor{});  // the start room's one door, shut
        const auto admitted = admit_room_transfer(scene, disc_dungeon_archive(), room);
        if (a.error) {
            ASSERT_FALSE(admitted.has_value());
            EXPECT_EQ(admitted.error(), a.error);
            EXPECT_EQ(scene.area_kind, AREA_SURFACE);
            EXPECT_EQ(scene.room, nullptr);
            continue;
        }
        ASSERT_TRUE(admitted.has_value()) << admitted.error();
    }
    ASSERT_NE(scene.room, nullptr);
    const ActiveRoom& room = *scene.room;
    ASSERT_NE(room.dungeon, nullptr);
    const data::GeneratedDungeon& dungeon = room.dungeon->dungeon;
    EXPECT_EQ(dungeon.style, dungeon_style_of_surface());
    ASSERT_EQ(dungeon.floors.size(), 1u);
    ASSERT_EQ(dungeon.floors[0].rooms.size(), 3u);
    EXPECT_EQ(room_at_position(dungeon.floors[0].layout, x, y), std::optional<std::uint8_t>(0));
    const data::FloorRoom& start = dungeon.floors[0].rooms[0];
    EXPECT_EQ(start.style_name, "sd5");
    EXPECT_EQ(data::host_single(start.centre[0]), x);
    EXPECT_EQ(data::host_single(start.centre[1]), y);
    EXPECT_EQ(room.scene.resource_name, "sd5");
    EXPECT_EQ(room.scene.clump_name, start.resource_name);
    ASSERT_NE(room.prepared, nullptr);
    EXPECT_TRUE(room.prepared->map_textures.has_value());
    ASSERT_TRUE(room.scene.lighting.has_value());
    EXPECT_EQ(room.scene.lighting->fog.colours[0], 40);
    EXPECT_EQ(room.scene.lighting->fog.colours[1], 48);
    EXPECT_EQ(room.scene.lighting->fog.colours[2], 72);
    const auto meshes = room_mesh_instances(room);
    ASSERT_TRUE(meshes.has_value());
    EXPECT_FALSE(meshes->empty()) << "the room's floor";
    EXPECT_EQ(surface_position(scene), support::SURFACE_DUNGEON_START);
    // Every room has a door at the middle of each edge its layout connects, turned by its choice's rotation; the
    // start room opens only on its right (higher y), and its door's wall stands across that passage, 1500 wide,
    // where the hall's floor reaches on beyond it.
    const data::DungeonFloor& floor = dungeon.floors[0];
    const auto expect_doors = [&](const data::FloorRoom& placed, std::uint32_t size_class, std::uint32_t door_mask) {
        auto doors = data::build_room_doors(scene.dungeon_origin->room_resources, dungeon.style, placed, 0);
        ASSERT_TRUE(doors.has_value()) << doors.error().text();
        const float half = static_cast<float>(2u << size_class) * 750.0f;
        const float cx = data::host_single(placed.centre[0]), cy = data::host_single(placed.centre[1]);
        std::vector<std::array<float, 2>> expected;
        for (std::uint32_t side = 0; side < 4; ++side)
            if (door_mask & (1u << side))
                expected.push_back({cx + (side == 2 ? -half : side == 3 ? half : 0.0f),
                                    cy + (side == 0 ? -half : side == 1 ? half : 0.0f)});
        ASSERT_EQ(doors->doors.size(), expected.size());
        for (std::size_t d = 0; d < expected.size(); ++d) {
            const data::NativeMat4& m = doors->doors[d].placement;
            EXPECT_NEAR(data::host_single(m[3][0]), expected[d][0], 0.01f) << "door " << d;
            EXPECT_NEAR(data::host_single(m[3][1]), expected[d][1], 0.01f) << "door " << d;
            // The leaf lies across the passage: its first row along the edge.
            const bool along_x = expected[d][1] != cy;
            EXPECT_NEAR(std::abs(data::host_single(m[0][along_x ? 0 : 1])), 1.0f, 1e-5f) << "door " << d;
        }
    };
    bool has_final = false;
    for (std::size_t r = 0; r < floor.rooms.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "room " << r);
        const data::LayoutRoom& layout = floor.layout.rooms[r];
        expect_doors(floor.rooms[r], layout.size_class, layout.door_mask);
        has_final = has_final || floor.rooms[r].is_final != 0;
        // An arrival at the room's centre finds the room (its row along x, its column along y).
        EXPECT_EQ(room_at_position(floor.layout, data::host_single(floor.rooms[r].centre[0]),
                                   data::host_single(floor.rooms[r].centre[1])),
                  std::optional<std::uint8_t>(static_cast<std::uint8_t>(r)));
    }
    EXPECT_TRUE(has_final) << "the road's dungeon ends in its final room";
    // The final room is one clip for every one-door room of the middle size class: placed by the rotation of the
    // choice each key finds, its door lies on that key's side.
    const data::DungeonRoomCatalog& catalog = scene.dungeon_origin->tables->dungeon_resources;
    for (const std::uint8_t key : {1, 2, 4, 8}) {
        SCOPED_TRACE(testing::Message() << "final room with key " << int{key});
        const auto& list = catalog.room_lists[dungeon.style][1];
        const auto choice =
            std::find_if(list.begin(), list.end(), [&](const data::RoomChoice& c) { return c.key == key; });
        ASSERT_NE(choice, list.end());
        data::FloorRoom last = floor.rooms[0];
        last.resource_name = catalog.final_room_names[dungeon.style];
        last.rotation = choice->rotation;
        last.is_final = 1;
        last.door_key = key;
        last.markers = {};
        expect_doors(last, 1, key);
    }
    EXPECT_EQ(floor.layout.rooms[0].door_mask, 2u);
    ASSERT_TRUE(scene.room->scene.doors.has_value());
    EXPECT_EQ(scene.room->scene.doors->doors.size(), 1u);
    const auto hits = [&](float x0, float y0, float z0, float x1, float y1, float z1) {
        return world::segment_hits(scene.room->collision, {f(x0), f(y0), f(z0), data::NATIVE_ONE},
                                   {f(x1), f(y1), f(z1), data::NATIVE_ONE}, 0xFFFFFFFFu, false)
            .size();
    };
    const float door_y = y + 1500.0f;
    EXPECT_GE(hits(x + 700.0f, door_y - 100.0f, 100.0f, x + 700.0f, door_y + 100.0f, 100.0f), 1u) << "the leaf";
    EXPECT_EQ(hits(x + 800.0f, door_y - 100.0f, 100.0f, x + 800.0f, door_y + 100.0f, 100.0f), 0u) << "beside it";
    EXPECT_EQ(hits(x, door_y - 100.0f, 900.0f, x, door_y + 100.0f, 900.0f), 0u) << "over it";
    EXPECT_GE(hits(x, y + 2500.0f, 100.0f, x, y + 2500.0f, -100.0f), 1u) << "the floor beyond it";
    // The room's hall and walls give model draws.
    desktop::Layers layers = desktop::new_layers({0.0f, 0.0f, -1.0f, 0.0f}, desktop::ShadowView{});
    world::present_room_node(room.scene, layers, ROOM_ENVIRONMENT_LAYER, world::IDENTITY_MATRIX, nullptr,
                             world::ClumpShading{});
    const desktop::Layer* drawn = layers.layers.find(ROOM_ENVIRONMENT_LAYER);
    ASSERT_NE(drawn, nullptr);
    EXPECT_GE(drawn->groups.group_count() + drawn->sorted.size(), 1 + room.scene.children.size());

    // And back: the field regenerated where the server puts the player.
    const auto back = admit_surface_transfer(*loaded.value(), disc_dungeon_archive(),
                                             surface_entry({protocol::Surface{}, 2}, {21000.0f, 1900.0f, 0.0f}));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(scene.area_kind, AREA_SURFACE);
    EXPECT_NE(surface_environment(scene), nullptr);
}

TEST(SurfaceFieldCollision, TheAnswersFollowTheAreaAndTheCharactersPlaceOnTheSurface) {
    auto scene = surface_load(support::surface_field_admission());
    ASSERT_NE(scene, nullptr);
    install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());
    auto* surface = const_cast<DiscFieldEnvironment*>(surface_environment(*scene));
    ASSERT_NE(surface, nullptr);
    ASSERT_FALSE(surface->collision.objects.empty());
    // The synthetic field's clumps carry no hit meshes: its first object is given one.
    surface->collision.hit_meshes.push_back(std::make_shared<const data::HitMesh>());
    data::FieldCollisionObject& solid = surface->collision.objects.front();
    solid.groups = {surface->collision.hit_meshes.size() - 1};

    // Standing on the object, the character has its shape among the answers, placed where the object stands.
    scene->motion.position = {solid.world[0], solid.world[1], solid.world[2], data::NATIVE_ONE};
    refresh_field_collision_answers(*scene);
    const auto placed = std::ranges::find_if(scene->collision_answers.shapes, [&](const data::CollisionShape& shape) {
        return shape.surface == surface->collision.hit_meshes.back();
    });
    ASSERT_NE(placed, scene->collision_answers.shapes.end());
    EXPECT_EQ(placed->transform[3][0], solid.world[0]);
    EXPECT_EQ(placed->transform[3][1], solid.world[1]);
    EXPECT_TRUE(scene->collision_answers.instances.empty());
    EXPECT_FALSE(surface->collision_active.active.empty());

    ASSERT_TRUE(admit_room_transfer(*scene, surface_archive(), surface_room(0)).has_value());
    EXPECT_TRUE(scene->collision_answers.shapes.empty());  // the old area's shapes went with it
    refresh_field_collision_answers(*scene);
    const auto meshes = room_mesh_instances(*scene->room);
    ASSERT_TRUE(meshes.has_value());
    EXPECT_EQ(scene->collision_answers.shapes, *meshes);

    auto doze = surface_load(support::doze_rivero_admission());
    ASSERT_NE(doze, nullptr);
    refresh_field_collision_answers(*doze);
    EXPECT_TRUE(doze->collision_answers.shapes.empty());
    EXPECT_EQ(doze->collision_answers.instances.size(),
              world::holy_ground_instances(doze->holy_ground->geometry, 0).size());
    EXPECT_FALSE(doze->collision_answers.instances.empty());
}

// ---- On screen

/// The quiet seams, with the surface drawn and the collision answers gathered as the field's own hooks do.
class SurfaceHooks final : public support::QuietFrameHooks {
public:
    void refresh_collision_answers(FieldScene& scene) override { refresh_field_collision_answers(scene); }
    void draw_world_pass(FieldScene& scene, FieldDrawPass pass, desktop::Layers& layers, const FieldFrameView& view,
                         std::span<const world::LightEntry>) override {
        if (pass == FieldDrawPass::Area) draw_surface_area(scene, layers, view);
    }
};

/// One picture of a place: the pixels, the clear colour the frame asked for and the PNG written.
struct SurfaceShot {
    std::vector<std::uint8_t> rgba;
    std::uint32_t clear = 0;
    std::vector<std::uint8_t> png;
    friend bool operator==(const SurfaceShot&, const SurfaceShot&) = default;
};

/// A scene the test keeps, its field mode in the app, stepped by the frame driver with an injected clock.
class SurfaceRun {
public:
    SurfaceRun(FieldScene& scene, const data::Catalog& catalog, const std::string& name)
        : scene_(scene), name_(name) {
        app_.mode = new_field_mode_over(
            scene, nullptr, support::quiet_field_frame_services(catalog, std::make_shared<SurfaceHooks>()));
        auto host = input::new_pad_host(support::synthetic_quil_01());
        EXPECT_TRUE(host.has_value());
        app_.pad_host = std::move(*host);
        auto renderer = new_headless_renderer(gs::GsAssets{surface_archive()}, {});
        EXPECT_TRUE(renderer.has_value());
        capture_ = renderer->get();
        app_.renderer = std::move(*renderer);
        app_.last_frame_instant = now_;
    }

    /// Steps the place in until its fade is done and captures it.
    SurfaceShot shoot(const std::string& place) {
        const std::uint64_t first = scene_.frame_count;
        for (int frame = 0; frame < 30; ++frame) {
            now_ += std::chrono::nanoseconds(33'366'701);  // two fields
            run_frame(app_, true, now_);
        }
        EXPECT_GE(scene_.frame_count - first, 29u) << place;
        EXPECT_EQ(scene_.scene_phase.phase, SCENE_SETTLED) << place;
        SurfaceShot shot;
        shot.rgba = capture_->capture();
        shot.clear = field_background_colour(scene_);
        shot.png = gs::write_png_rgba(capture_->output_width(), capture_->output_height(), shot.rgba);
        const auto path = support::scratch_dir("surface-field-" + name_ + "-" + place) / "frame.png";
        support::write_file(path.string(), shot.png);
        support::expect_pngcheck(path);
        return shot;
    }

private:
    FieldScene& scene_;
    std::string name_;
    ClientApp app_;
    CaptureRenderer* capture_ = nullptr;
    SteadyInstant now_{};
};

class SurfaceFieldRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        auto probe = new_headless_renderer(gs::GsAssets{surface_archive()}, {});
        if (!probe) GTEST_SKIP() << "no headless GPU: " << probe.error();
    }

    data::Catalog catalog;
};

TEST_F(SurfaceFieldRoad, TheSurfaceARoomAndTheSurfaceAgainAreDrawnTheSameOnEveryRun) {
    const auto run = [&](const std::string& name) {
        std::vector<SurfaceShot> shots;
        auto scene = surface_load(support::surface_field_admission());
        if (!scene) return shots;
        install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());
        surface_page(*scene, 1, surface_position(*scene));
        SurfaceRun run(*scene, catalog, name);
        shots.push_back(run.shoot("surface"));

        const protocol::DungeonRoomAdmission room = surface_room(scene->location.epoch);
        const auto entered = admit_room_transfer(*scene, surface_archive(), room);
        EXPECT_TRUE(entered.has_value()) << (entered ? "" : entered.error());
        surface_page(*scene, 2, surface_position(*scene));
        shots.push_back(run.shoot("room"));

        const AdmissionEntry out = surface_entry({protocol::Surface{}, scene->location.epoch + 1}, {24000.0f, 100.0f, 0.0f});
        const auto left = admit_surface_transfer(*scene, surface_archive(), out);
        EXPECT_TRUE(left.has_value()) << (left ? "" : left.error());
        surface_page(*scene, 3, surface_position(*scene));
        shots.push_back(run.shoot("surface-again"));
        return shots;
    };
    const auto first = run("a");
    ASSERT_EQ(first.size(), 3u);
    for (const SurfaceShot& shot : first) EXPECT_GT(support::painted_pixels(shot.rgba, shot.clear), 200u);
    EXPECT_NE(first[0].rgba, first[1].rgba);  // the room is not the surface
    EXPECT_EQ(run("b"), first);
}

TEST_F(SurfaceFieldRoad, TheOtherDozeRiveroSectionIsDrawnTheSameOnEveryRun) {
    const auto run = [&](const std::string& name) {
        std::vector<SurfaceShot> shots;
        auto scene = surface_load(support::doze_rivero_admission());
        if (!scene) return shots;
        install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());
        surface_page(*scene, 1, {0.0f, 0.0f, 0.0f});
        SurfaceRun run(*scene, catalog, name);
        shots.push_back(run.shoot("section-0"));
        const auto moved = admit_cathedral_transfer(
            *scene, surface_archive(), surface_entry({protocol::HolyGround{1}, scene->location.epoch + 1}, {50, 60, 7}));
        EXPECT_TRUE(moved.has_value()) << (moved ? "" : moved.error());
        surface_page(*scene, 2, {50.0f, 60.0f, 7.0f});
        shots.push_back(run.shoot("section-1"));
        return shots;
    };
    const auto first = run("a");
    ASSERT_EQ(first.size(), 2u);
    for (const SurfaceShot& shot : first) EXPECT_GT(support::painted_pixels(shot.rgba, shot.clear), 200u);
    EXPECT_EQ(run("b"), first);
}

TEST_F(SurfaceFieldRoad, TheHeadlessCaptureOfTheSurfaceWritesTheSamePictureTwice) {
    const auto run = [&](const std::string& name) {
        auto loaded = surface_load(support::surface_field_admission());
        if (!loaded) return std::vector<std::uint8_t>{};
        std::unique_ptr<FieldScene> scene = std::move(loaded);
        install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());
        surface_page(*scene, 1, surface_position(*scene));
        auto mode = new_field_mode(std::move(scene), nullptr,
                                   support::quiet_field_frame_services(catalog, std::make_shared<SurfaceHooks>()));
        return support::capture_mode_png(std::move(mode), surface_archive(), "surface-field-capture-" + name);
    };
    const auto first = run("a");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run("b"), first);
}

}  // namespace
}  // namespace ostwend::client
