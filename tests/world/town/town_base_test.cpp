/*
 * Loads a small built-up town scene together with two static tables and checks what load_town_base
 * makes of them, then draws from the result. The table rows are chosen so that some resolve
 * against the scene and others drop out. Model slots keep one entry per model row, empty or not,
 * while placements keep just the rows that resolved and carry their row number with them. The
 * later tests pass those row numbers to the range, presenting and item functions, so a table row
 * must not be confused with an index into placements.
 */
#include "world/town/town_base.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/native/host_single.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "support/error_text.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;

// A row of kind 1 ends up at its dummy's position with identity axes, one of kind 2 is turned as
// well; the load test checks both.
data::Placement town_base_at(const char* dummy, std::uint8_t kind = 1) { return {.kind = kind, .native_object = dummy}; }

// Each row takes another way through the slot lookup: row 0 resolves fully, row 1 names a model
// the scene lacks, row 2 has no name, and row 3 has a model but no dummy to stand on. Slots are
// indexed by row, so reordering these entries breaks the expected slots, draws and items.
std::shared_ptr<const data::StaticModelTable> town_base_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    table->entries = {
        {.placement = town_base_at("DMY_wall"), .name = "MDL_wall", .radius = f(500), .draw_kind = 2},
        {.placement = {}, .name = "MDL_absent", .radius = f(0), .draw_kind = 2},
        {.placement = {}, .name = "", .radius = f(0), .draw_kind = 1},
        {.placement = town_base_at("DMY_none"), .name = "MDL_back", .radius = f(0), .draw_kind = 2},
    };
    return table;
}

// Rows 0, 2 and 4 become placements. Row 1 is dropped because its model name is no clip of the
// scene, and row 3 because it has no model name at all; its object name is a valid clip name,
// which shows that the object name is no fallback. draw_kind becomes the placement's group.
const std::vector<data::StaticObject> TOWN_BASE_OBJECTS{
    {.placement = town_base_at("DMY_mill", 2), .object_name = "OBJ_a", .model_name = "ANM_mill", .radius = f(300),
     .draw_kind = 0},
    {.placement = town_base_at("DMY_wall"), .object_name = std::nullopt, .model_name = "ANM_none", .radius = f(0),
     .draw_kind = 0},
    {.placement = town_base_at("DMY_wall"), .object_name = std::nullopt, .model_name = "ANM_mill", .radius = f(0),
     .draw_kind = 3},
    {.placement = {}, .object_name = "ANM_mill", .model_name = std::nullopt, .radius = f(0), .draw_kind = 0},
    {.placement = town_base_at("DMY_none", 2), .object_name = std::nullopt, .model_name = "ANM_mill",
     .radius = f(0), .draw_kind = 3},
};

// The scene is filed under spec.name, so asking the source for another member fails as not found.
fixture::CountingSceneSource town_base_source(const support::TownSceneSpec& spec = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace(spec.name, support::town_scene(spec));
    return source;
}

// EXPECT is used because ASSERT cannot leave a function that returns a value. A failed load
// therefore hands back an empty TownBase, and a caller that indexes into it needs a size check of
// its own first.
TownBase town_base_loaded(const CollisionSettings& settings = {}) {
    auto base = load_town_base(town_base_source().source(), "town07", town_base_models(), TOWN_BASE_OBJECTS, settings);
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    return base ? std::move(*base) : TownBase{};
}

TEST(TownBase, LoadsSlotsPlacementsAndCollision) {
    const CollisionSettings settings{.sqrt_mode = 7};
    const TownBase base = town_base_loaded(settings);
    // Skipped rows leave an empty slot behind, so the slot index stays equal to the table row.
    ASSERT_EQ(base.model_slots.size(), 4u);
    EXPECT_EQ(base.model_slots[0], (ModelSlot{.row = 0, .object = support::TOWN_WALL, .position = {f(100), f(200), f(0)}}));
    EXPECT_FALSE(base.model_slots[1].has_value());  // not in the scene
    EXPECT_FALSE(base.model_slots[2].has_value());  // no name
    // A model without its dummy still gets a slot, at the origin; only a model that cannot be
    // found empties the slot.
    EXPECT_EQ(base.model_slots[3], (ModelSlot{.row = 3, .object = support::TOWN_BACK_MODEL, .position = {}}));

    // Rows keep their numbers past the skipped ones; the object's model name is its animation.
    ASSERT_EQ(base.placements.size(), 3u);
    const TownPlacement& mill = base.placements[0];
    EXPECT_EQ(mill.row, 0u);
    EXPECT_EQ(mill.cursor, (ClipCursor{.clip = base.scene->clip_by_name.at("ANM_mill"), .step = 256}));
    EXPECT_EQ(mill.found, f(1));
    EXPECT_EQ(mill.radius, f(300));
    EXPECT_EQ(mill.transform[3], (data::NativeVec4{f(1000), f(0), f(0), f(1)}));
    // Turned a quarter about Z: the x axis now lies along y.
    EXPECT_LT(std::fabs(data::host_single(mill.transform[0][0])), 1e-6f);
    // The sign is left open, so a quarter turn either way passes.
    EXPECT_NEAR(std::fabs(data::host_single(mill.transform[0][1])), 1.0f, 1e-6f);
    EXPECT_EQ(base.placements[1].row, 2u);
    EXPECT_EQ(base.placements[1].group, 3);
    EXPECT_EQ(base.placements[1].transform[0], (data::NativeVec4{f(1), f(0), f(0), f(0)}));
    EXPECT_EQ(base.placements[1].transform[3], (data::NativeVec4{f(100), f(200), f(0), f(1)}));
    EXPECT_EQ(base.placements[2].row, 4u);  // its dummy is missing: at the origin, not found
    EXPECT_EQ(base.placements[2].found, f(0));
    EXPECT_EQ(base.placements[2].transform, data::native_identity_matrix());

    ASSERT_EQ(base.collision.shapes.size(), 2u);
    EXPECT_EQ(base.collision.shapes[1].shape_id, 1u);
    EXPECT_EQ(base.collision.settings, settings);
    // Loading leaves the lights empty and the ambient white. A rig built from a clip without an
    // ambient colour is black instead, so the two states can be told apart.
    EXPECT_TRUE(base.light_rig.lights.empty());
    EXPECT_EQ(base.light_rig.ambient, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(base.fog_range, FogRange{});
    EXPECT_TRUE(base.sound_cues.empty());
    EXPECT_EQ(base.scene->member_name, "town07");
}

TEST(TownBase, LoadFailuresPassTheirErrorsOn) {
    const auto missing = load_town_base(town_base_source().source(), "town09", town_base_models(), {}, {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "not found: town09");

    // The expected text comes from parsing the same broken mesh directly, so this test follows a
    // reworded parser message and still proves that the loader passes it on unchanged.
    const support::TownSceneSpec broken{.broken_hit_mesh = true};
    const auto index = data::parse_wbx_index(support::town_scene(broken).shared());
    ASSERT_TRUE(index.has_value());
    const auto hits = data::parse_hit_mesh(*index);
    ASSERT_FALSE(hits.has_value());
    const auto refused = load_town_base(town_base_source(broken).source(), "town07", town_base_models(), {}, {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), hits.error().text());
}

// EXPECT_EXIT runs the load in a child process and matches its standard error against the pattern,
// so neither the environment change nor the exit reaches the other tests.
TEST(TownBaseDeathTest, ProfileReportsItsStagesAlsoOnFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto load = [](bool broken) {
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        const auto base = load_town_base(town_base_source({.broken_hit_mesh = broken}).source(), "town07",
                                         town_base_models(), {}, {});
        // The exit code carries the result out of the child: 0 for a loaded base, 3 for a refused
        // one. A crash would match neither.
        std::exit(base.has_value() ? 0 : 3);
    };
    // Matches a decimal number in plain or exponent form, since the timings differ from run to
    // run.
    const std::string n = "[0-9.e+-]+";
    const std::string head = R"(OSTWEND_LOAD \{"owner":"town-base","resource":"town07","stages_ms":\[\["scene-resource",)";
    EXPECT_EXIT(load(false), testing::ExitedWithCode(0),
                head + n + R"(\],\["placements",)" + n + R"(\],\["collision",)" + n + R"(\],\["remaining",)" + n +
                    R"(\]\],"total_ms":)" + n + R"(\})");
    // With a broken hit mesh the collision stage is absent from the list, while the remaining time
    // and the total are still written. The report must therefore be produced on the early return
    // too.
    EXPECT_EXIT(load(true), testing::ExitedWithCode(3),
                head + n + R"(\],\["placements",)" + n + R"(\],\["remaining",)" + n + R"(\]\],"total_ms":)" + n +
                    R"(\})");
}

// There are three outcomes to keep apart: a member name, a valid index without a member (4), and
// an error from 6 upwards. The largest 64-bit value checks that the index is not narrowed before
// the range test.
TEST(TownBase, MemberOfEachTownIndex) {
    const struct {
        std::uint64_t index;
        std::optional<std::string> member;
        const char* error;
    } cases[] = {
        {0, "town01", nullptr}, {3, "town04", nullptr}, {4, std::nullopt, nullptr}, {5, "town05", nullptr},
        {6, std::nullopt, "format: Lathrim town index 6 is outside 0..5"},
        {~std::uint64_t{0}, std::nullopt, "format: Lathrim town index 18446744073709551615 is outside 0..5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const auto member = town_base_member(c.index);
        if (c.error != nullptr) {
            ASSERT_FALSE(member.has_value());
            EXPECT_EQ(member.error().text(), c.error);
        } else {
            ASSERT_TRUE(member.has_value());
            EXPECT_EQ(*member, c.member);
        }
    }
}

// The mill stands at x = 1000 with radius 300, so 1299.99 is near and 1300 is not: the comparison
// is strict. Radius 0 switches the test off. The result holds table rows, so the second placement
// is reported as 2, not 1.
TEST(TownBase, NearPlacementsAdvanceTheirCursors) {
    TownBase base = town_base_loaded();
    const struct {
        const char* name;
        std::uint8_t group;
        float x;
        std::vector<std::uint64_t> rows;
    } cases[] = {
        {"inside the radius", 0, 1299.99f, {0}},
        {"at the radius", 0, 1300.0f, {}},
        {"radius zero is always near", 3, 90000.0f, {2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is shared by the cases and the cursors keep moving, so the frame is read anew
        // before each call.
        const std::uint32_t before = base.placements[0].cursor.frame;
        EXPECT_EQ(collect_near_placements(base, c.group, {f(c.x), f(0), f(0), f(1)}), c.rows);
        // The mill's cursor moves by its step of 256 only when the mill itself is collected;
        // asking for group 3 leaves it alone.
        const bool advanced = c.group == 0 && !c.rows.empty();
        EXPECT_EQ(base.placements[0].cursor.frame, advanced ? before + 256 : before);
    }
}

// The viewer shares the wall's y of 200, so for row 0 the distance is simply viewer_x less 100.
std::vector<draw::ModelDraw> town_base_draws(const TownBase& base, std::uint64_t row, float viewer_x) {
    desktop::Layers layers;
    present_model_slot_in_range(base, layers, 0, IDENTITY_MATRIX, row, {f(viewer_x), f(200), f(0), f(1)});
    return support::finished_model_draws(layers);
}

TEST(TownBase, SlotsDrawWithinTheirDrawDistanceWithTheFog) {
    TownBase base = town_base_loaded();
    base.fog_range = {.near = 1000.0f, .far = 7500.0f, .min_percent = 0.0f, .max_percent = 85.0f, .colour = {112, 72, 20}};
    const auto near = town_base_draws(base, 0, 150.0f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].clump_id, support::TOWN_WALL);
    EXPECT_EQ(near[0].model_view[12], 100.0f);  // at the slot's dummy
    EXPECT_EQ(near[0].model_view[13], 200.0f);
    EXPECT_TRUE(near[0].fog.present);
    // The percentages are taken off 255: 0 gives 255 at near and 85 gives 38.25 at far. The slope
    // is (38.25 - 255) / (7500 - 1000) = -0.0333462, and the offset 255 + 1000 x 0.0333462 =
    // 288.346 makes the line pass through 255 at 1000.
    EXPECT_NEAR(near[0].fog.slope, -0.0333462f, 1e-7f);
    EXPECT_NEAR(near[0].fog.offset, 288.346f, 1e-3f);
    EXPECT_FLOAT_EQ(near[0].fog.min, 38.25f);
    EXPECT_FLOAT_EQ(near[0].fog.max, 255.0f);
    EXPECT_TRUE(town_base_draws(base, 0, 600.0f).empty());   // 500 away: at the draw distance
    EXPECT_EQ(town_base_draws(base, 3, 90000.0f).size(), 1u);  // distance 0 draws at any distance
    EXPECT_TRUE(town_base_draws(base, 1, 100.0f).empty());     // empty slot
    EXPECT_TRUE(town_base_draws(base, 9, 100.0f).empty());     // beyond the table
}

TEST(TownBase, SlotsOffScreenAreNotDrawnUnlessWideFramesReachThem) {
    const TownBase base = town_base_loaded();
    Matrix4 left = IDENTITY_MATRIX;
    left[12] = -200.0f;  // the wall's box lands 36 to 100 pixels left of the screen
    for (const std::uint8_t widescreen : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{widescreen});
        desktop::Layers layers;
        layers.widescreen = widescreen;
        // The viewer is 50 away from the wall and so well within 500, which leaves the screen test
        // alone to decide.
        present_model_slot_in_range(base, layers, 0, left, 0, {f(150), f(200), f(0), f(1)});
        // The flag doubles as the expected count: no draw at 0, one draw at 1.
        EXPECT_EQ(support::finished_model_draws(layers).size(), widescreen);
    }
}

// present_placement_row takes no viewer, so it makes no distance test; that belongs to
// collect_near_placements, whose rows can be passed on here.
TEST(TownBase, PlacementRowsDrawPosedUnderTheirTransform) {
    const TownBase base = town_base_loaded();
    desktop::Layers layers;
    present_placement_row(base, layers, 0, IDENTITY_MATRIX, 0);
    present_placement_row(base, layers, 0, IDENTITY_MATRIX, 1);  // skipped row: nothing
    const auto draws = support::finished_model_draws(layers);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].clump_id, support::TOWN_MILL_MODEL);
    EXPECT_NEAR(draws[0].model_view[12], 1000.0f, 1e-3f);
    // The placement's own z is 0, so this height comes from the posed model.
    EXPECT_NEAR(draws[0].model_view[14], 5.0f, 1e-3f);
}

// Both functions append, so the order of the calls is the order of the items. Slot items keep the
// order of the given rows, category items run in table order.
TEST(TownBase, CategoryAndSlotItems) {
    std::vector<TownDrawItem> items;
    const std::uint64_t rows[] = {4, 2};
    extend_slot_items(items, rows);
    extend_category_items(items, *town_base_models(), 2);
    extend_category_items(items, *town_base_models(), 1, 5);
    // Row 1 is listed although its slot is empty, because the category is read from the table and
    // not from the scene; such an item simply draws nothing. Without a last argument the first
    // number is 3.
    EXPECT_EQ(items, (std::vector<TownDrawItem>{{0, 4}, {0, 2}, {3, 0}, {3, 1}, {3, 3}, {5, 2}}));
}

}  // namespace
}  // namespace ostwend::world
