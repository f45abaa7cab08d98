/*
 * Tests the delta town's build, its draw plan, its water phase and its present step. The helpers
 * make small scenes in memory, load a TownBase from them and pass it to build_delta_town, which
 * takes the base over and adds the rig, water, gate and merchants, or returns an error.
 * plan_delta_town and step_delta_water_phase are tested on their own with plain inputs; the
 * present tests then check that a running town puts them together. A town keeps its water phase,
 * light frames and gate state between steps, so the values expected there depend on how many steps
 * went before.
 */
#include "world/town/lathrim_delta.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>

#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "support/animation_builder.hpp"
#include "support/error_text.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {
namespace {

using data::NativeVec4;
using support::f;

/// Every member the first town asks for; `missing` leaves a name out of whichever scene holds it, or drops a
/// whole member.
fixture::CountingSceneSource delta_test_members(const std::string& missing = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace("town01", support::town_scene({.name = "town01", .first_town = true, .missing = missing}));
    source.members.emplace("chgate", support::gate_scene({.missing = missing}));
    source.members.emplace("wat1", support::delta_water_scene(missing));
    // This builder is given no missing name, so the two names it holds are swapped for XXX here,
    // which makes the lookup of the real name fail.
    source.members.emplace("ctr1", support::body_scene({.name = "ctr1",
                                                        .model_name = missing == "CMP_trall" ? "XXX" : "CMP_trall",
                                                        .clip_name = missing == "ANM_ctr1nut0" ? "XXX" : "ANM_ctr1nut0"}));
    // Drops a whole scene when the name is a member, such as wat1. A name that is no member
    // removes nothing, so the same argument serves both kinds of case.
    source.members.erase(missing);
    return source;
}

// A single category 0 row: in the present test it becomes the last item of the plan, after the
// items of kind 4.
std::shared_ptr<const data::StaticModelTable> delta_test_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    table->entries = {{.placement = {.kind = 1, .native_object = "DMY_wall"},
                       .name = "MDL_wall",
                       .radius = f(500),
                       .draw_kind = 0}};
    return table;
}

const std::vector<data::StaticObject> DELTA_TEST_OBJECTS{
    {.placement = {.kind = 2, .native_object = "DMY_mill"}, .object_name = std::nullopt, .model_name = "ANM_mill",
     .radius = f(0), .draw_kind = 0}};

const std::vector<data::StaticLight> DELTA_TEST_LIGHTS{{.name = "LGT_lamp", .value = 0}, {.name = "LGT_sun", .value = 1}};

// The weak pointer watches the base's scene without keeping it alive, so a test can tell whether a
// failed build let go of it.
struct DeltaTestBuild {
    std::expected<LoadedTown, data::AssetError> town;
    std::weak_ptr<const data::SceneResource> base_scene;
};

DeltaTestBuild delta_test_build(const std::string& missing = {}) {
    const auto members = delta_test_members(missing);
    auto base = load_town_base(members.source(), "town01", delta_test_models(), DELTA_TEST_OBJECTS, {});
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    if (!base) return {std::unexpected(base.error()), {}};
    // Has to be taken before the base is moved into the build on the next line, after which the
    // scene pointer may no longer be read from here.
    std::weak_ptr<const data::SceneResource> scene = base->scene;
    return {build_delta_town(members.source(), std::move(*base), DELTA_TEST_LIGHTS), scene};
}

TEST(DeltaTown, BuildsItsRigWaterGateAndMerchants) {
    auto built = delta_test_build();
    ASSERT_TRUE(built.town.has_value()) << support::error_text(built.town);
    const TownBase& base = built.town->base;
    const auto& town = dynamic_cast<const DeltaTown&>(*built.town->town);
    EXPECT_EQ(town.type_id(), DELTA_TOWN_TYPE);
    EXPECT_EQ(base.light_rig.lights.size(), 2u);
    // Follows from the fog range below: 85 percent fog leaves 0.15 x 255 = 38.25, the slope is
    // (38.25 - 255) / (7500 - 1000) = -0.0333462, and the offset is 255 + 1000 x 0.0333462 =
    // 288.346.
    EXPECT_EQ(base.light_rig.gs_fog, (GsFog{.slope = -0.033346154f, .offset = 288.34616f, .min = 38.25f,
                                            .max = 255.0f, .colour = {112, 72, 20}}));
    EXPECT_EQ(base.fog_range, (FogRange{.near = 1000.0f, .far = 7500.0f, .min_percent = 0.0f,
                                        .max_percent = 85.0f, .colour = {112, 72, 20}}));
    EXPECT_EQ(town.background_objects, std::vector<std::uint32_t>{support::TOWN_BACK_MODEL});
    EXPECT_EQ(town.gate_position(), (NativeVec4{f(300), f(-400), f(10), f(1)}));
    // The focus is the address of the water model inside the town, so it is valid only as long as
    // the town itself.
    EXPECT_EQ(town.focus(), &town.water_model);
    EXPECT_FLOAT_EQ(town.water_model.draw_distance, 9000.0f);
    // Advanced once at the build (frames in 1/256), all three alike.
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(town.light_slot(i), 256u);
    // The town's own five merchants, in shop-table order, are the only ones: one body shared by all.
    ASSERT_EQ(town.merchants.size(), DELTA_SHOPS.size());
    const float xs[] = {4599, 4600, 1000, -1000, 0};  // merchants 1, 4, 3, 2, 5
    for (std::size_t i = 0; i < DELTA_SHOPS.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(town.merchants[i].shop, DELTA_SHOPS[i]);
        EXPECT_EQ(town.merchants[i].vendor.position[0], f(xs[i]));
        // Compares the pointers, not the contents: the merchants have to share one body instead of
        // loading a copy apiece.
        EXPECT_EQ(town.merchants[i].vendor.body, town.merchants[0].vendor.body);
    }
}

TEST(DeltaTown, EachMissingNameFailsTheBuildAndReleasesTheBase) {
    // These names are all needed by build_delta_town and not by the base load, which
    // delta_test_build expects to succeed. A name the base itself needs would fail there first.
    const struct {
        const char* missing;
        const char* error;
    } cases[] = {
        {"ANM_sr1town1a", "not found: ANM_sr1town1a"}, {"LGT_sun", "not found: LGT_sun"},
        {"CMP_sr1bac1", "not found: CMP_sr1bac1"},     {"DMY_gate", "not found: DMY_gate"},
        {"chgate", "not found: chgate"},               {"CMP_xmgtcir0", "not found: CMP_xmgtcir0"},
        {"wat1", "not found: wat1"},                   {"ANM_sr1wat1_a", "not found: ANM_sr1wat1_a"},
        {"MDL_wat00", "not found: MDL_wat00"},         {"ctr1", "not found: ctr1"},
        {"CMP_trall", "not found: CMP_trall"},         {"DMY_merchant1", "not found: DMY_merchant1"},
        {"DMY_merchant5", "not found: DMY_merchant5"}, {"ANM_ctr1nut0", "not found: ANM_ctr1nut0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        auto built = delta_test_build(c.missing);
        EXPECT_EQ(support::error_text(built.town), c.error);
        // After a failed build nothing may still own the scene. A reference left behind, for
        // instance by a cycle, would keep the weak pointer alive.
        EXPECT_TRUE(built.base_scene.expired());
    }
}

/// Categories: 0 and 1 to 5 are category 1, 6 to 17, 23, 29 and 30 category 2, 18 to 22 and 24 to 28
/// category 3, 31 category 0.
data::StaticModelTable delta_test_plan_table() {
    data::StaticModelTable table;
    for (unsigned row = 0; row < 32; ++row) {
        std::uint8_t category = 3;
        if (row <= 5) category = 1;
        else if (row <= 17 || row == 23 || row >= 29) category = 2;
        // Must come after the chain above, which has already put row 31 into category 2 through
        // its last condition.
        if (row == 31) category = 0;
        table.entries.push_back({.placement = {}, .name = fmt::format("MDL_{}", row), .radius = f(0),
                                 .draw_kind = category});
    }
    return table;
}

// Writes a plan as kind:value pairs in draw order. Kinds 1 and 2 are written without their value,
// so the test does not check what value they carry.
std::string delta_test_plan_text(const std::vector<TownDrawItem>& items) {
    std::string text;
    for (const TownDrawItem& item : items) {
        if (!text.empty()) text += ' ';
        text += item.kind == 1 || item.kind == 2 ? fmt::format("{}", item.kind) : fmt::format("{}:{}", item.kind, item.value);
    }
    return text;
}

// The plan keeps one order: the near group 0 placements, kinds 1 and 2, the category 3 rows, the
// near group 3 placements, the category 2 rows, kind 4, the category 1 rows as kind 5, and
// category 0 last. The zones only leave out or replace rows within it, so an added row has to go
// into its category's place.
TEST(DeltaTown, PlanHidesAndSwapsRowsByZone) {
    const data::StaticModelTable table = delta_test_plan_table();
    // Stand for the placements found near in groups 0 and 3; they appear in the plans as 0:7 and
    // 0:9.
    const std::uint64_t near0[] = {7};
    const std::uint64_t near3[] = {9};
    const struct {
        float x, y;
        const char* plan;
    } cases[] = {
        // North zone: row 8 drawn as 30 and 11 as 29.
        {0, 5000,
         "0:7 1 2 3:19 3:22 3:24 3:27 3:28 0:9 3:6 3:30 3:29 3:13 3:16 3:17 3:23 4:2 4:1 4:0 5:1 5:4 3:31"},
        // South zone: no replacement while y is negative.
        {0, -5000, "0:7 1 2 3:19 3:22 3:24 3:25 3:26 0:9 3:6 3:8 3:11 3:12 3:13 3:14 3:15 3:23 4:2 4:1 4:0 5:1 "
                   "5:4 5:5 3:31"},
        // Otherwise, y negative: 11 becomes 29 (2000 above 1600), 8 stays (2000 not above 2400), 23 hidden.
        {0, -2000, "0:7 1 2 3:18 3:19 3:20 3:21 3:22 3:24 3:25 3:26 3:27 3:28 0:9 3:6 3:7 3:8 3:9 3:10 3:29 3:12 "
                   "3:13 3:14 3:15 3:16 3:17 4:2 4:1 4:0 5:0 5:1 5:2 5:3 5:4 5:5 3:31"},
        // North of 2600: rows 25, 26 of category 3 hidden, both swaps, row 5 of category 1 hidden.
        {0, 3000, "0:7 1 2 3:18 3:19 3:20 3:21 3:22 3:24 3:27 3:28 0:9 3:6 3:7 3:30 3:9 3:10 3:29 3:12 3:13 3:14 "
                  "3:15 3:16 3:17 4:2 4:1 4:0 5:0 5:1 5:2 5:3 5:4 3:31"},
        // South-west corner: no group-3 placements, 21, 25, 28 hidden, no swap for negative y.
        {-3500, -3500, "0:7 1 2 3:18 3:19 3:20 3:22 3:24 3:26 3:27 3:6 3:7 3:8 3:9 3:10 3:11 3:12 3:13 3:14 "
                       "3:15 3:16 3:17 3:23 4:2 4:1 4:0 5:0 5:1 5:2 5:3 5:4 5:5 3:31"},
        // Exactly 1600 is not north of it: row 5 drawn, |y| at most 1600 keeps 23 and swaps nothing.
        {0, 1600, "0:7 1 2 3:18 3:19 3:20 3:21 3:22 3:24 3:25 3:26 3:27 3:28 0:9 3:6 3:7 3:8 3:9 3:10 3:11 3:12 "
                  "3:13 3:14 3:15 3:16 3:17 3:23 4:2 4:1 4:0 5:0 5:1 5:2 5:3 5:4 5:5 3:31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.x, c.y));
        const auto plan = plan_delta_town(table, {f(c.x), f(c.y), f(0), f(1)}, near0, near3);
        EXPECT_EQ(delta_test_plan_text(plan), c.plan);
    }
}

TEST(DeltaTown, WaterPhaseStepsAndWrapsAboveOne) {
    // The offset comes from the phase before it is stepped, times 4096 with the fraction cut off:
    // 0.005 gives 20.48 and so 20, and 0.999 gives 4091.9 and so 4091. The phase then grows by
    // 0.005 and loses 1 only when it is above 1, so 0.999 becomes 0.004.
    const struct {
        float phase;
        std::int16_t offset;
        float next;
    } cases[] = {
        {0.0f, 0, 0.005f},
        {0.005f, 20, 0.01f},
        {0.5f, 2048, 0.505f},
        {0.995f, 4075, 1.0f},  // 1.0 is not above 1.0: kept
        {1.0f, 4096, 0.00499999523f},
        {0.999f, 4091, 0.00399994850f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const DeltaWaterPhase step = step_delta_water_phase(f(c.phase));
        EXPECT_EQ(step.offset, c.offset);
        // The stepped phase is a native word and is turned into a host float first; the tolerance
        // allows for the rounding left by the addition and the wrap.
        EXPECT_NEAR(data::host_single(step.phase), c.next, 1e-6f);
    }
}

TEST(DeltaTown, PresentStepsWaterGateAndMerchants) {
    auto built = delta_test_build();
    ASSERT_TRUE(built.town.has_value()) << support::error_text(built.town);
    TownBase& base = built.town->base;
    auto& town = dynamic_cast<DeltaTown&>(*built.town->town);
    TownView view;
    view.eye = {f(0), f(100), f(0), f(1)};
    view.player_position = {f(0), f(0), f(0), f(1)};
    view.camera = {.eye = {f(-100), f(0), f(0), f(1)}, .target = {f(0), f(0), f(0), f(1)}};
    town.gate_event(GATE_EVENT_OPEN);
    // The phases of the three steps are 0, 0.005 and 0.01, and 0.01 x 4096 = 40.96 is cut to 40.
    const std::int16_t offsets[] = {0, 20, 40};
    // The build left the lights at 256, so the first step reaches 512. The next would be 768, the
    // last of the four frames, and wraps to 0 instead.
    const std::uint32_t frames[] = {512, 0, 256};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        desktop::Layers layers;
        EXPECT_TRUE(town.present(base, layers, IDENTITY_MATRIX, view).empty());
        EXPECT_EQ(town.water_offset, offsets[step]);
        // The mill (group 0) is near; the only slot row is category 0.
        EXPECT_EQ(town.items, (std::vector<TownDrawItem>{{0, 0}, {1, 0}, {2, 0}, {4, 2}, {4, 1}, {4, 0}, {3, 0}}));
        // The three layers advance in step, wrapping on the last of the clip's four frames.
        for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(town.light_slot(i), frames[step]);
        EXPECT_NE(town.gate_ring.state, GATE_IDLE);
        // Nearer than 4600 and in front of the camera: merchants 1 (4599 away) and 3 (1000 ahead).
        const bool visible[] = {true, false, true, false, false};
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(town.merchants[i].vendor.visible, visible[i]) << i;
    }
    EXPECT_EQ(town.zone_north, 0u);
    EXPECT_EQ(town.zone_south, 0u);
    EXPECT_EQ(town.north_of_1600, 0u);
    // Near the origin the water's points are cached.
    EXPECT_TRUE(town.water_model.projection.has_value());
}

TEST(DeltaTown, WaterScreenPointsReachTheDrawsOnlyInWideFrames) {
    for (const std::uint8_t widescreen : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{widescreen});
        // Built anew for each width, so the projection cached in the first pass cannot satisfy the
        // check in the second.
        auto built = delta_test_build();
        ASSERT_TRUE(built.town.has_value()) << support::error_text(built.town);
        auto& town = dynamic_cast<DeltaTown&>(*built.town->town);
        TownView view;
        view.eye = {f(0), f(5000), f(0), f(1)};  // the north zone, within reach of the water
        desktop::Layers layers;
        layers.widescreen = widescreen;
        town.present(built.town->base, layers, IDENTITY_MATRIX, view);
        EXPECT_EQ(town.zone_north, 1u);
        EXPECT_EQ(town.zone_south, 0u);
        EXPECT_EQ(town.north_of_1600, 1u);
        EXPECT_TRUE(town.water_model.projection.has_value());  // cached either way
        std::size_t background = 0, water_points = 0;
        for (const draw::ModelDraw& d : support::finished_model_draws(layers)) {
            // The clump alone is not enough to pick out the background draw, so the far distance
            // of 1000 is matched as well.
            if (d.source == "town01" && d.clump_id == support::TOWN_BACK_MODEL && d.far == 1000.0f) ++background;
            if (d.source == "wat1" && d.attachment && !d.attachment->float_uvs.empty()) ++water_points;
        }
        EXPECT_EQ(background, 1u);
        // The setting doubles as the expected count: no draw with water points in a normal frame,
        // and one in a wide frame, though the points are cached in both.
        EXPECT_EQ(water_points, widescreen);
    }
}

}  // namespace
}  // namespace ostwend::world
