// The disc's dungeon look over a jungle room: the admission builds the dungeon map from the room container's
// textures under the map tables' names and dresses the room from the presentation tables (fog, the tier's
// texture twins, the jungle backdrop); the room and the minimap window are drawn headless.

#include "client/field/dungeon_admission.hpp"
#include "client/field/dungeon_rooms_fixture.hpp"

#include "client/effects/common/minimap_window.hpp"
#include "client/field/field_minimap.hpp"
#include "client/field/portal_states.hpp"
#include "data/scene/wbx_types.hpp"
#include "data/tables/offline_tables.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/dungeon/room_scene.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/dungeon_room_scene.hpp"
#include "support/error_text.hpp"
#include "support/minimap_sheets.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"
#include "world/model/model_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace ostwend::client {
namespace {

using support::f;

// The textures the jungle container carries past the room fixture's objects: the dungeon map's, then the
// decoration with its twin.
constexpr std::uint32_t JUNGLE_LEAF = support::ROOM_MAP_FOUND + 1;       // "TEX_leaf"
constexpr std::uint32_t JUNGLE_LEAF_TWIN = support::ROOM_MAP_FOUND + 2;  // "TEX_leaf_c", the tier's twin

void add_jungle_textures(support::WbxBuilder& b) {
    support::add_dungeon_map_textures(b);
    // These two objects must directly follow the map's textures and keep this order, because
    // JUNGLE_LEAF and JUNGLE_LEAF_TWIN are fixed as ROOM_MAP_FOUND plus 1 and plus 2.
    b.object("TEX_leaf").object("TEX_leaf_c");
    support::add_flat_texture(b, JUNGLE_LEAF, support::ROOM_MAP_PALETTE, 4, 4, 10);
    support::add_flat_texture(b, JUNGLE_LEAF_TWIN, support::ROOM_MAP_PALETTE, 4, 4, 20);
}

// The member name sd4 has to agree with the scene source, the archive and the style name of the
// floor's room, since the room's resources are looked up by it.
support::WbxBuilder jungle_room_scene() {
    return support::dungeon_room_scene(
        {.member = "sd4", .door_clip = "ANM_sd4ae0_a", .collision = true, .extra = add_jungle_textures});
}

constexpr std::uint32_t word_of(float v) { return std::bit_cast<std::uint32_t>(v); }

// Style 8's four variant records: magenta fog from 100 to 1100 reaching 100 %, full light; the leaf texture
// of the decoration list; the room fixture's backdrop clumps and material.
data::OfflineTables jungle_tables() {
    data::OfflineTables tables;
    // The position of a text decides its use: the first names the map texture looked up in the
    // room's container, the third the archive member that holds the arrow texture.
    tables.dungeon_resources.map_tables.texts = {"TEX_dmap", "TEX_dfound", "xallow0", "TEX_xallow0"};
    data::DungeonPresentationTables& p = tables.dungeon_resources.presentation_tables;
    // A record is nine words of four bytes, hence the stride of 36. The first three words are the
    // fog colour, the next three its start, end and percentage, and the last three the light.
    for (std::uint32_t r = 0; r < 4; ++r)
        p.records[0x6B0790 + 36 * r] = {word_of(255.0f), 0, word_of(255.0f), word_of(100.0f), word_of(1100.0f),
                                        word_of(100.0f), word_of(255.0f), word_of(255.0f), word_of(255.0f)};
    p.name_lists[4] = {"TEX_leaf"};
    // A twin's name is the decoration's name with one of these suffixes. This room uses the second
    // one, so TEX_leaf leads to TEX_leaf_c.
    p.texts = {"_b", "_c", "_d"};
    // The entries are all filled alike, so a weather within range finds a complete one. Weather 2
    // reads entry 2, which a refusal case below spoils.
    for (data::DungeonPresentationEntry& e : p.entries) {
        e.texts = {"CMP_jg0", "CMP_jg1", "CMP_jg2", "CMP_jg3"};
        e.words = {0, 0, 0, 0, 0, word_of(1.5707964f), 0, 0, 0, 0, 0, 0};
        e.label = "MAT_jungle";
        // This word comes back as the backdrop's speed of 0.25.
        e.word = word_of(0.25f);
    }
    return tables;
}

/// A plain look: no map, the room's own textures and no fog.
struct PlainLook final : DungeonLook {
    // An empty optional means success without a map. Returning an error here would refuse the
    // whole admission.
    std::expected<std::optional<world::DungeonMap>, data::AssetError> map_textures(const DungeonContext&,
                                                                                   const data::SceneResource&) override {
        return std::optional<world::DungeonMap>{};
    }
    std::expected<world::RoomPresentation, data::AssetError> room_presentation(const DungeonContext&,
                                                                               const data::GeneratedDungeon&,
                                                                               const data::FloorRoom& room) override {
        return world::RoomPresentation{
            .resource_name = room.style_name,
            .settings = {.fog_start = 0.0f, .fog_end = 1.0f, .ambient = {0.5f, 0.5f, 0.5f}},
            .background = std::nullopt};
    }
};

// A jungle field (type 4, origin 1, weather 2) whose one room of style 8 at (2400, 2400) the disc's look dresses;
// the room stands clear of the floor raster's edge.
struct JungleWorld {
    // The optional edit is each test's chance to alter the tables or the context before the
    // admission. Failures are recorded with EXPECT because the fatal assertions of the test
    // library cannot be used in a constructor.
    explicit JungleWorld(const std::function<void(data::OfflineTables&, DungeonContext&)>& edit = {}) {
        const auto added = data::add_dungeon_room_set(resources, 8, false, scene.shared());
        EXPECT_TRUE(added.has_value()) << support::error_text(added);
        source.members.emplace("sd4", scene);
        // The cache is made again now that the source holds sd4; the member initialiser ran while
        // the source was still empty.
        cache = world::SceneResourceCache(source.source());
        data::OfflineTables tables = jungle_tables();
        auto made = resolve_dungeon_origin(archive, nullptr, fixture::dungeon_area(4, 2));
        EXPECT_TRUE(made.has_value()) << support::error_text(made);
        context = std::move(*made);
        context.descriptor.attrs.weather = 2;
        // The edit comes after the default weather, so that it can override it, and before the
        // tables are moved into a shared const object, after which they can no longer be changed.
        if (edit) edit(tables, context);
        context.tables = std::make_shared<const data::OfflineTables>(std::move(tables));
        context.room_resources = resources;
        // floor() builds geometry from the room resources, so it may only be called once the room
        // set of style 8 has been added to them above.
        context.generator = std::make_shared<fixture::CountingGenerator>(floor());
    }

    DungeonFloorSet floor() const {
        data::FloorRoom room;
        room.resource_name = "ANM_room";
        room.style_name = "sd4";
        room.centre = {f(2400.0f), f(2400.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
        data::GeneratedDungeon dungeon;
        dungeon.style = 8;
        dungeon.origin_tier = 2;
        data::DungeonFloor floor;
        // The claimed cell has to lie under the arrival at (2400, 2400). Otherwise the admission
        // would be refused as outside its generated room.
        fixture::claim_cells(floor.layout, 0, 3, 3, 3, 3);
        floor.layout.rooms.push_back({.row = 3, .col = 3, .neighbours = {}, .size_class = 0, .door_mask = 0});
        floor.rooms.push_back(room);
        dungeon.floors.push_back(floor);
        auto set = data::build_floor_geometry(std::move(dungeon), resources);
        EXPECT_TRUE(set.has_value()) << support::error_text(set);
        // EXPECT does not leave the function, so a failed build returns an empty set here instead
        // of dereferencing an error.
        if (!set) return {};
        return std::move(*set);
    }

    std::expected<ActiveRoom, data::AssetError> admit() {
        protocol::DungeonRoomAdmission admission = fixture::room_admission(0, 0, 0);
        // The kind has to fit the style 8 of the floor and its room set, because the doors of the
        // admission are checked against those of the generated room.
        admission.room_kind = 8;  // the doors of the style
        admission.position = {2400.0f, 2400.0f, 0.0f};
        return admit_dungeon_room(context, cache, admission);
    }

    // Members are initialised in the order they are declared. The scene must come before the
    // archive, which is built from its bytes, and the source before the cache.
    support::WbxBuilder scene = jungle_room_scene();
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "dungeon-look", {{"sd4", scene.build()},
                         {"xallow0", support::minimap_sheet_member({{.texture_name = "TEX_xallow0"}})}});
    data::DungeonRoomResources resources;
    world::fixture::CountingSceneSource source;
    world::SceneResourceCache cache{source.source()};
    DungeonContext context;
};

TEST(DiscDungeonLook, DressesTheRoomAndBuildsTheFloorMapFromTheTables) {
    JungleWorld w;
    auto room = w.admit();
    ASSERT_TRUE(room.has_value()) << support::error_text(room);

    ASSERT_TRUE(room->scene.lighting.has_value());
    // The pair reads from and to: wherever the room would use the leaf's texture, the tier's twin
    // is bound instead.
    EXPECT_EQ(room->scene.lighting->palette_bindings, (std::vector<draw::WordPair>{{JUNGLE_LEAF, JUNGLE_LEAF_TWIN}}));
    // Clear (255) at 100, full fog (0) at 1100, in magenta.
    EXPECT_EQ(room->scene.lighting->fog.max, 100.0f * 2.55f);
    EXPECT_EQ(room->scene.lighting->fog.min, 0.0f);
    // Two colours of three bytes each, and both are the magenta of the record.
    EXPECT_EQ(room->scene.lighting->fog.colours, (std::array<std::uint8_t, 6>{255, 0, 255, 255, 0, 255}));
    EXPECT_EQ(room->scene.lighting->rig.ambient, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    ASSERT_TRUE(room->scene.background.has_value());
    EXPECT_EQ(room->scene.background->spec.speed, f(0.25f));
    EXPECT_EQ(room->scene.background->shared_phase, w.context.background_phase);

    ASSERT_TRUE(room->prepared->map_textures.has_value());
    const world::DungeonMap& map = *room->prepared->map_textures;
    EXPECT_EQ(map.pixels, std::vector<std::uint8_t>(65536, 3));
    // The map texture refers to the room's own container by texture and palette index, while the
    // arrow in binding 3 comes from the separate member xallow0.
    EXPECT_EQ(map.bindings[0].texture,
              (draw::TextureRef{draw::DiscTexture{.member = "sd4",
                                                  .texture = static_cast<std::int32_t>(support::ROOM_MAP_TEXTURE),
                                                  .palette = static_cast<std::int32_t>(support::ROOM_MAP_PALETTE)}}));
    EXPECT_EQ(map.bindings[0].texture_height, 128);
    EXPECT_EQ(std::get<draw::DiscTexture>(map.bindings[3].texture).member, "xallow0");
}

TEST(DiscDungeonLook, RefusalsOfTheMapAndThePresentationRefuseTheAdmission) {
    using Edit = std::function<void(data::OfflineTables&, DungeonContext&)>;
    // Each edit breaks one lookup of an otherwise complete world, and the text names what was
    // looked for: the suffix _x gives TEX_leaf_x. Weather 4 is one past the four records, numbered
    // 0 to 3.
    const struct {
        const char* what;
        Edit edit;
        const char* text;
    } cases[] = {
        {"a map text naming nothing",
         [](data::OfflineTables& t, DungeonContext&) { t.dungeon_resources.map_tables.texts[0] = "TEX_none"; },
         "not found: Lathrim room map TEX_none"},
        {"an arrow member not on the disc",
         [](data::OfflineTables& t, DungeonContext&) { t.dungeon_resources.map_tables.texts[2] = "xarrow9"; },
         "not found: Lathrim room arrow texture"},
        {"a decoration without its twin",
         [](data::OfflineTables& t, DungeonContext&) { t.dungeon_resources.presentation_tables.texts[1] = "_x"; },
         "not found: Lathrim dungeon palette TEX_leaf_x"},
        {"a weather past the jungle's variants",
         [](data::OfflineTables&, DungeonContext& c) { c.descriptor.attrs.weather = 4; },
         "format: unrecovered Lathrim dungeon presentation route"},
        {"a backdrop material the room lacks",
         [](data::OfflineTables& t, DungeonContext&) { t.dungeon_resources.presentation_tables.entries[2].label = "MAT_none"; },
         "not found: Lathrim jungle material MAT_none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JungleWorld w(c.edit);
        EXPECT_EQ(support::error_text(w.admit()), c.text);
    }
}

class DungeonLookFrame : public gs::fixture::GsDrawTest {
protected:
    // The frame state belongs to the test and is reused by its successive renders, so equal
    // pictures also show that nothing left over from an earlier frame leaks into the next.
    gs::GsFrameState frame_state;

    // Each call builds a new world and draws one frame of it. A null look leaves the context as
    // the world made it, which gives the disc's look.
    std::vector<std::uint8_t> render(const std::shared_ptr<DungeonLook>& look) {
        JungleWorld w;
        if (look) w.context.look = look;
        auto room = w.admit();
        EXPECT_TRUE(room.has_value()) << support::error_text(room);
        if (!room) return {};
        // A fixed number of clip steps brings the animations to the same point in each render,
        // which the comparisons between pictures depend on.
        for (int i = 0; i < 5; ++i) world::advance_room_clips(room->scene);
        desktop::Layers layers;
        const world::Matrix4 view = gs::fixture::top_down_view(2400.0f, 2400.0f, 1000.0f);
        world::present_room_node(room->scene, layers, 0, view, nullptr, world::ClumpShading{});
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        // The draw list names textures by archive member and index, so the services must read from
        // the same archive the room was admitted from.
        gs::AssetServices services{gs::GsAssets{w.archive}};
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

// Each look is rendered twice before the two are compared, so a difference between them cannot
// come from a picture that varies from run to run.
TEST_F(DungeonLookFrame, ARoomDrawsWithAndWithoutItsPresentationTheSameTwice) {
    const auto dressed = render(nullptr);
    ASSERT_FALSE(dressed.empty());
    EXPECT_EQ(render(nullptr), dressed);
    const auto plain = render(std::make_shared<PlainLook>());
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(render(std::make_shared<PlainLook>()), plain);
    EXPECT_NE(dressed, plain);  // the fog and the backdrop show
    expect_checked_png("dungeon-look-dressed", dressed);
    expect_checked_png("dungeon-look-plain", plain);
}

TEST_F(DungeonLookFrame, TheMinimapWindowDrawsTheAdmittedFloorsMap) {
    const auto draw_window = [this](bool portal) -> std::vector<std::uint8_t> {
        JungleWorld w;
        auto room = w.admit();
        EXPECT_TRUE(room.has_value()) << support::error_text(room);
        if (!room) return {};
        world::MinimapView view;
        // A live portal of the player's room, a little way off, is marked on the floor's map.
        PortalState portals;
        if (portal) {
            PortalItem item;
            item.record.key = {1, 0, 0, 0, 3, 0, 0, 0};
            // The portal is 900 units from the player at (2400, 2400) along each axis, so its mark
            // does not coincide with the player's position.
            item.record.position = {3300.0f, 1500.0f, 0.0f, 1.0f};
            item.record.state = 1;
            portals.items.push_back(std::move(item));
        }
        std::vector<world::DungeonMapObject> marks;
        collect_portal_marks(&portals, marks);
        const MinimapWindowFrame frame{.position = {f(2400), f(2400), f(0), f(1)}, .heading = f(0), .objects = marks};
        desktop::Layers layers;
        const auto drawn = draw_minimap_window(view, 128, &*room, frame, layers);
        // The result has two levels: an error, whose text is printed, and a false value for a
        // window that was not drawn. Both count as failures.
        EXPECT_TRUE(drawn.has_value() && *drawn) << (drawn ? "" : drawn.error());
        EXPECT_TRUE(room->prepared->floor_maps[0].marked[0]);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::AssetServices services{gs::GsAssets{w.archive}};
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    };
    const auto frame = draw_window(false);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(draw_window(false), frame);
    std::size_t lit = 0;
    // A pixel takes four bytes. Only the first three are combined, so a black pixel does not count
    // as lit whatever its fourth byte holds.
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 0u);
    expect_checked_png("dungeon-look-minimap", frame);
    const auto marked = draw_window(true);
    ASSERT_FALSE(marked.empty());
    // The marked window is also drawn twice, so the difference checked next can be put down to the
    // portal.
    EXPECT_EQ(draw_window(true), marked);
    EXPECT_NE(marked, frame) << "the portal's mark shows";
    expect_checked_png("dungeon-look-minimap-portal", marked);
}

}  // namespace
}  // namespace ostwend::client
