/*
 * Tests town03 from a loaded base, through its draw plan, to the movement of its ship. Towns are
 * built from a scene source filled in the helper: the base is loaded first and then moved into the
 * town build, which looks up its names and sets fog, water and ship. Planning, presenting and
 * stepping the ship change the town, so the checks depend on the order of calls. Random values are
 * checked by copying the town's generator before a step and drawing from the copy in the same
 * order.
 */
#include "world/town/town03.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "desktop/layers.hpp"
#include "support/error_text.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "world/model/model_fixture.hpp"
#include "world/town/town_effects.hpp"

namespace ostwend::world {
namespace {

using support::f;

// 35 wall rows: category 1 unless listed.
std::shared_ptr<const data::StaticModelTable> town03_models() {
    // The categories are spread so that they overlap the plan's fixed row ranges: row 2 is
    // category 0 inside rows 0 to 7, and row 30 is category 2 inside rows 29 to 33. Rows 10 and 34
    // are category 0 on either side of the limit at row 28.
    auto table = std::make_shared<data::StaticModelTable>();
    const data::Placement wall{.kind = 1, .native_object = "DMY_wall"};
    for (std::uint64_t row = 0; row < 35; ++row) {
        std::uint8_t category = 1;
        if (row == 0) category = 3;
        if (row == 1 || row == 30) category = 2;
        if (row == 2 || row == 10 || row == 34) category = 0;
        table->entries.push_back({.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = category});
    }
    return table;
}

const std::vector<data::StaticLight> TOWN03_LIGHT_NAMES{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};

std::expected<LoadedTown, data::AssetError> town03_build(const std::string& missing = {},
                                                         std::weak_ptr<const data::SceneResource>* scene = nullptr) {
    // The source ends with this call, so it cannot keep the scene alive when a caller checks the
    // weak pointer.
    fixture::CountingSceneSource source;
    source.members.emplace("town03", support::town03_scene({.missing = missing}));
    source.members.emplace("chgate", support::gate_scene());
    auto base = load_town_base(source.source(), "town03", town03_models(), {}, {});
    // ASSERT cannot be used in a function that returns a value. The base has to load even when a
    // name is missing, because the error under test must come from the town build.
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    if (!base) return std::unexpected(base.error());
    // Taken before the move hands the base to the build; a weak pointer watches the scene without
    // owning it.
    if (scene != nullptr) *scene = base->scene;
    return build_town03(source.source(), std::move(*base), TOWN03_LIGHT_NAMES);
}

TEST(Town03, BuildInstallsFogWaterAndTheShipAtItsFirstMarker) {
    auto loaded = town03_build();
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    const auto& town = dynamic_cast<const Town03&>(*loaded->town);
    // The fog line falls from 255 at distance 3000 to 38.25 at 15000: 309.1875 - 0.0180625 * 3000
    // = 255 and 309.1875 - 0.0180625 * 15000 = 38.25. The lower limit agrees with the 85 percent
    // below, as 255 * 0.15 = 38.25.
    EXPECT_EQ(loaded->base.light_rig.gs_fog,
              (GsFog{.slope = -0.0180625f, .offset = 309.1875f, .min = 38.25f, .max = 255.0f, .colour = {12, 20, 20}}));
    EXPECT_EQ(loaded->base.fog_range, (FogRange{.near = 3000.0f, .far = 15000.0f, .min_percent = 0.0f,
                                                .max_percent = 85.0f, .colour = {12, 20, 20}}));
    EXPECT_EQ(town.water_cursors[0].frame, 256u);
    EXPECT_EQ(town.background_objects[0], std::vector<std::uint32_t>{support::T03_BACK_MODEL});
    EXPECT_TRUE(town.background_objects[3].empty());
    EXPECT_EQ(town.focus(), &town.water_model);
    const TownShip& ship = town.ship;
    EXPECT_EQ(ship.position, (data::NativeVec4{f(0), f(0), f(30), f(1)}));
    EXPECT_EQ(ship.segment_end, (data::NativeVec4{f(2000), f(0), f(30), f(1)}));
    // Segment end minus position, so w is 1 - 1 = 0 and the equal heights cancel.
    EXPECT_EQ(ship.direction, (data::NativeVec4{f(2000), f(0), f(0), f(0)}));
    EXPECT_EQ(ship.cursor.clip, loaded->base.scene->clip_by_name.at("ANM_sr3shi01_a"));
    EXPECT_EQ(ship.cue_countdown, 1u);
}

TEST(Town03, EachMissingNameFailsTheBuildAndReleasesTheBase) {
    for (const char* missing : {"ANM_sr3bac1a", "LGT_sun", "ANM_sr3wat1a", "DMY_gate", "MDL_sr3wat00",
                                "DMY_marker69", "DMY_marker72", "ANM_sr3shi01_a"}) {
        SCOPED_TRACE(missing);
        std::weak_ptr<const data::SceneResource> scene;
        const auto town = town03_build(missing, &scene);
        ASSERT_FALSE(town.has_value());
        EXPECT_EQ(town.error().text(), std::string("not found: ") + missing);
        // The build took over the base, so a failure has to drop it; one owner left behind would
        // keep this pointer from expiring.
        EXPECT_TRUE(scene.expired());
    }
}

TEST(Town03, PlanDrawsFixedRowsBesideTheirCategories) {
    auto loaded = town03_build();
    ASSERT_TRUE(loaded.has_value());
    auto& town = dynamic_cast<Town03&>(*loaded->town);
    // Row 2 comes twice, once by its place in rows 0 to 7 and once by its category 0. Category 1
    // rows outside the fixed ranges, such as 8 or 28, get no step.
    const std::vector<TownDrawStep> expected{
        {0, 0},  {1, 0},  {2, 0},  {3, 0},  {3, 1},  {3, 2},  {3, 3},                    // water, ship, backgrounds
        {5, 0},  {5, 1},  {5, 30},                                                       // categories 3 and 2
        {5, 0},  {5, 1},  {5, 2},  {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},           // rows 0 to 7
        {6, 29}, {6, 30}, {6, 31}, {6, 32}, {6, 33},                                     // rows 29 to 33
        {6, 2},  {6, 10}, {7, 0},                                                        // category 0 up to 28
    };
    EXPECT_EQ(plan_town03(town, loaded->base, TownView{}), expected);
    // Only cursor 0 moves after the build.
    EXPECT_EQ(town.light_slot(1), 256u);
    EXPECT_EQ(town.light_slot(2), 256u);
    EXPECT_NE(town.light_slot(0), 256u);

    desktop::Layers layers;
    EXPECT_TRUE(town.present(loaded->base, layers, IDENTITY_MATRIX, TownView{}).empty());
    const auto draws = support::finished_model_draws(layers);
    // Under an identity view the matrix keeps the placement's translation, so x 100 and y 200 pick
    // out the walls even if another model uses the same clump.
    const auto walls = std::count_if(draws.begin(), draws.end(), [](const draw::ModelDraw& d) {
        return d.clump_id == support::T03_WALL && d.model_view[12] == 100.0f && d.model_view[13] == 200.0f;
    });
    // Kind 5 gives 3 + 8 = 11 wall steps and kind 6 gives 5 + 2 = 7, which makes 18. Rows 0, 1, 2
    // and 30 each count twice.
    EXPECT_EQ(walls, 18);  // one per slot step: rows 0, 1 and 30 twice, row 34 never
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                            [](const draw::ModelDraw& d) { return d.clump_id == support::T03_SHIP; }),
              1);
}

TEST(Town03, ShipMovesThenQueuesWakesEveryFewSteps) {
    auto loaded = town03_build();
    ASSERT_TRUE(loaded.has_value());
    auto& town = dynamic_cast<Town03&>(*loaded->town);
    const data::SceneResource& scene = *loaded->base.scene;
    TownShip& ship = town.ship;
    std::vector<TownSoundCue> cues;
    // The generator as the build left it. The first ship step must draw nothing, or the values
    // taken from this copy later would not match.
    data::LathrimRng expect = town.rng;

    step_town_ship(ship, scene, town.rng, cues);
    // These bits are 0.0005 as a float, which on a segment 2000 long is one unit.
    EXPECT_EQ(ship.progress, data::NativeFloat{0x3A03126Fu});
    EXPECT_EQ(ship.position[2], f(30));  // moving takes the height of the segment's start again
    // The countdown falls from 1 to 0 here without a cue; the wakes come from the step that starts
    // at 0.
    EXPECT_EQ(ship.cue_countdown, 0u);
    EXPECT_TRUE(cues.empty());
    EXPECT_EQ(ship.transform[3][2], f(-500));

    step_town_ship(ship, scene, town.rng, cues);
    ASSERT_EQ(cues.size(), 2u);
    // Each wake draws its size and then its lifetime, the left one first, and the new countdown is
    // drawn last. Declarators are evaluated left to right, which keeps the copy in the town's
    // order.
    const std::uint32_t t0 = data::lathrim_rng_next(expect), u0 = data::lathrim_rng_next(expect);
    const std::uint32_t t1 = data::lathrim_rng_next(expect), u1 = data::lathrim_rng_next(expect);
    const std::uint32_t d = data::lathrim_rng_next(expect);
    EXPECT_EQ(town.rng, expect);
    // The mask leaves 0 to 7, so the new countdown lies between 6 and 13.
    EXPECT_EQ(ship.cue_countdown, (d & 7u) + 6u);
    // The remainders limit the size to 3, 4 or 5 and the lifetime to 40 to 79. The right wake
    // mirrors this one, with 180 for the x offset and 2 for the x velocity.
    const TownSoundCue left{.kind = TOWN_CUE_WAKE,
                            .sound = 0,
                            .position = data::NativeVec4{data::native_plus(f(-180), ship.position[0]), f(500), f(930),
                                                         f(2)},
                            .size = static_cast<float>(t0 % 3 + 3),
                            .lifetime = u0 % 40 + 40,
                            .word = 109,
                            .bytes = {0x00, 0x02, 0x20, 0x00},
                            .velocity = {f(-2), f(3), f(5), f(1)}};
    EXPECT_EQ(cues[0], left);
    EXPECT_EQ(cues[1].position[0], data::native_plus(f(180), ship.position[0]));
    EXPECT_EQ(cues[1].velocity, (data::NativeVec4{f(2), f(3), f(5), f(1)}));
    EXPECT_EQ(cues[1].size, static_cast<float>(t1 % 3 + 3));
    EXPECT_EQ(cues[1].lifetime, u1 % 40 + 40);
}

TEST(Town03, ShipTurnsToTheExactHeadingThenWaitsWithItsSound) {
    auto loaded = town03_build();
    ASSERT_TRUE(loaded.has_value());
    auto& town = dynamic_cast<Town03&>(*loaded->town);
    const data::SceneResource& scene = *loaded->base.scene;
    TownShip& ship = town.ship;
    std::vector<TownSoundCue> cues;
    // One more step of 0.0005 takes 0.9999 past 1.0 and ends the segment. With the countdown at 0
    // an ordinary move would queue wakes, so the empty list shows that arriving queues none.
    ship.progress = f(0.9999f);
    ship.cue_countdown = 0;

    step_town_ship(ship, scene, town.rng, cues);  // the sum reaches 1.0: at the end marker, no cues
    EXPECT_TRUE(cues.empty());
    EXPECT_EQ(ship.position, (data::NativeVec4{f(2000), f(0), f(30), f(1)}));
    EXPECT_EQ(ship.progress, f(0));
    EXPECT_EQ(ship.segment, 1u);
    EXPECT_EQ(ship.turn_steps, 300u);
    // This already points along the next segment, while the ship's angle follows over the 300 turn
    // steps.
    EXPECT_EQ(ship.direction, (data::NativeVec4{f(0), f(4000), f(0), f(0)}));

    for (int i = 0; i < 299; ++i) step_town_ship(ship, scene, town.rng, cues);
    // The bits are -pi/2 as a float. After 299 of the 300 turn steps the angle still differs from
    // it; the last step lands on it bit for bit and starts the wait.
    EXPECT_NE(ship.angles[2], (data::NativeFloat{0xBFC90FDBu}));  // the accumulated sum
    EXPECT_EQ(ship.wait_steps, 0u);
    step_town_ship(ship, scene, town.rng, cues);
    EXPECT_EQ(ship.angles[2], (data::NativeFloat{0xBFC90FDBu}));
    EXPECT_EQ(ship.wait_steps, 300u);
    EXPECT_TRUE(cues.empty());

    step_town_ship(ship, scene, town.rng, cues);  // waiting with the countdown run out: wakes and the sound
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0].kind, TOWN_CUE_WAKE);
    EXPECT_EQ(cues[1].kind, TOWN_CUE_WAKE);
    // The sound follows both wakes and carries the ship's position as this step leaves it, with
    // height 0.
    EXPECT_EQ(cues[2], (TownSoundCue{.kind = TOWN_CUE_SOUND, .sound = 257, .position = ship.position}));
    EXPECT_EQ(ship.wait_steps, 299u);
    EXPECT_EQ(ship.position[2], f(0));
}

}  // namespace
}  // namespace ostwend::world
