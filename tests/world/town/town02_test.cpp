/*
 * Builds a complete small town 02 in memory and checks what the build installs, how it fails,
 * which draw steps it plans and what it finally draws. The helpers mirror the real order: a source
 * feeds the town base, the base is moved into the build, and the loaded town is then planned or
 * presented with a view. Planning is not a pure query: it moves cursors and phases and fills the
 * smoke, so consecutive calls on one town depend on each other. Presenting returns the effect
 * requests and leaves the models in the layers.
 */
#include "world/town/town02.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "data/native/host_single.hpp"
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

// The four entries have draw kinds 3, 2, 0 and 1, so planning by category visits them in the order
// 0, 1, 3, 2. Entry 1 has no placement and names a model called MDL_absent, which shows that an
// empty row still gets its step.
std::shared_ptr<const data::StaticModelTable> town02_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    const data::Placement wall{.kind = 1, .native_object = "DMY_wall"};
    table->entries = {
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 3},
        {.placement = {}, .name = "MDL_absent", .radius = f(0), .draw_kind = 2},
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 0},
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 1},
    };
    return table;
}

// The radius of 0 puts no distance limit on the first object: it is planned from both eye
// positions used below, while the second needs the eye close by.
const std::vector<data::StaticObject> TOWN02_OBJECTS{
    {.placement = {.kind = 1, .native_object = "DMY_wall"}, .object_name = std::nullopt, .model_name = "ANM_mill",
     .radius = f(0), .draw_kind = 3},
    {.placement = {.kind = 1, .native_object = "DMY_wall"}, .object_name = std::nullopt, .model_name = "ANM_mill",
     .radius = f(300), .draw_kind = 2},  // near only within 300 of (100, 200)
};

const std::vector<data::StaticLight> TOWN02_LIGHTS{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};

// Supplies the three members the build reads: the town, its effects and the gate. The two
// parameters leave names out of the town scene and the effect scene respectively.
fixture::CountingSceneSource town02_source(const support::Town02SceneSpec& spec = {},
                                           const std::vector<std::string>& missing_effects = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace("town02", support::town02_scene(spec));
    source.members.emplace("town_z", support::town_effect_scene(12, missing_effects));
    source.members.emplace("chgate", support::gate_scene());
    return source;
}

TownBase town02_base(const fixture::CountingSceneSource& source) {
    auto base = load_town_base(source.source(), "town02", town02_models(), TOWN02_OBJECTS, {});
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    return base ? std::move(*base) : TownBase{};
}

// The base is moved into the build and must come from the same source. That source is a local, so
// tests go on using the town after it is gone.
LoadedTown town02_loaded() {
    const auto source = town02_source();
    auto town = build_town02(source.source(), town02_base(source), TOWN02_LIGHTS);
    EXPECT_TRUE(town.has_value()) << support::error_text(town);
    return town ? std::move(*town) : LoadedTown{};
}

// Callers must check loaded.town first, because this dereferences it. The cast is to a reference,
// so a town of another type throws std::bad_cast.
Town02& town02_of(LoadedTown& loaded) { return dynamic_cast<Town02&>(*loaded.town); }

// Eye and target lie on the x axis and the player stays at the origin, so the sign of target_x
// minus eye_x decides which way the camera faces. The eye is stored both in the view and in its
// camera, and the two must agree.
TownView town02_view(float eye_x, float target_x, std::uint8_t flag = 0) {
    TownView view;
    view.projection = data::native_identity_matrix();
    view.eye = {f(eye_x), f(0), f(0), f(1)};
    view.player_position = {f(0), f(0), f(0), f(1)};
    view.camera = {.eye = view.eye, .target = {f(target_x), f(0), f(0), f(1)}};
    view.flag = flag;
    return view;
}

TEST(Town02, BuildInstallsFogRigAndTheTownsRecords) {
    LoadedTown loaded = town02_loaded();
    ASSERT_TRUE(loaded.town);
    const Town02& town = town02_of(loaded);
    // The fog numbers follow from the range checked below. At 75 percent fog the minimum is 255 *
    // 0.25 = 63.75. The slope is (63.75 - 255) / (10000 - 1500) = -0.0225, and the offset is 255 +
    // 0.0225 * 1500 = 288.75. The factor is therefore 255 at the near distance and 63.75 at the
    // far one.
    EXPECT_EQ(loaded.base.light_rig.gs_fog,
              (GsFog{.slope = -0.0225f, .offset = 288.75f, .min = 63.75f, .max = 255.0f, .colour = {128, 192, 240}}));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded.base.light_rig.gs_fog->slope), 0xBCB851ECu);
    EXPECT_EQ(loaded.base.light_rig.lights.size(), 2u);
    EXPECT_EQ(loaded.base.fog_range, (FogRange{.near = 1500.0f, .far = 10000.0f, .min_percent = 0.0f,
                                               .max_percent = 75.0f, .colour = {128, 192, 240}}));
    EXPECT_EQ(town.light_point, (data::NativeVec4{f(2000), f(0), f(500), f(1)}));
    EXPECT_EQ(town.smoke_length, 12);
    EXPECT_EQ(town.water_cursors[0].frame, 256u);  // advanced once at build
    EXPECT_EQ(town.water_cursors[1], town.water_cursors[0]);
    EXPECT_EQ(town.background_objects, std::vector<std::uint32_t>{support::T02_BACK_MODEL});
    EXPECT_EQ(town.sun_objects, std::vector<std::uint32_t>{support::T02_SUN_MODEL});
    EXPECT_EQ(town.cloud_objects[0], std::vector<std::uint32_t>{support::T02_CLOUD_MODEL});
    EXPECT_TRUE(town.cloud_objects[1].empty());  // a group without a record is accepted
    EXPECT_EQ(town.water_model.group.object, support::T02_WATER);
    // The focus is a pointer into the town itself, so it is valid only as long as the town lives.
    EXPECT_EQ(town.focus(), &town.water_model);
    EXPECT_EQ(town.gate_position(), (data::NativeVec4{f(300), f(-400), f(10), f(1)}));
    // The build makes no smoke and draws nothing from the random stream. The puffs first appear
    // when a plan is made, which keeps the lists of puffs below repeatable from seed 13.
    EXPECT_TRUE(town.smoke.empty());
    EXPECT_EQ(town.rng, (data::LathrimRng{.seed = 13, .count = 0}));
}

// Each row removes something the build needs and expects the first name it fails to find. With
// both EFF_sflenz_1 and EFF_sflenz_4 gone the error names the latter, so that one is looked up
// first. Changing the order of the lookups would change this text.
TEST(Town02, EachMissingNameFailsTheBuildAndReleasesTheBase) {
    const struct {
        const char* scene_missing;
        std::vector<std::string> effects_missing;
        bool effect_member;
        const char* text;
    } cases[] = {
        {"ANM_sr2bac1a", {}, true, "not found: ANM_sr2bac1a"},
        {"LGT_sun", {}, true, "not found: LGT_sun"},
        {"", {}, false, "not found: town_z"},
        {"", {"EFF_srzsmo1"}, true, "not found: town_z: EFF_srzsmo1"},
        {"", {"EFF_sflenz_2"}, true, "not found: town_z: EFF_sflenz_2"},
        {"", {"EFF_sflenz_1", "EFF_sflenz_4"}, true, "not found: town_z: EFF_sflenz_4"},
        {"", {"EFF_sflenz_1"}, true, "not found: town_z: EFF_sflenz_1"},
        {"DMY_sr2lig_1point", {}, true, "not found: DMY_sr2lig_1point"},
        {"ANM_sr2wat1a", {}, true, "not found: ANM_sr2wat1a"},
        {"DMY_gate", {}, true, "not found: DMY_gate"},
        {"MDL_sr2wat00", {}, true, "not found: MDL_sr2wat00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fixture::CountingSceneSource source = town02_source({.missing = c.scene_missing}, c.effects_missing);
        // Removes the whole effect scene, so the error names the member alone, without an effect
        // after it.
        if (!c.effect_member) source.members.erase("town_z");
        // The base must still load with these names gone, since it is the build that has to report
        // them.
        TownBase base = town02_base(source);
        // A weak pointer, so the test does not keep the scene alive itself.
        const std::weak_ptr<const data::SceneResource> scene = base.scene;
        const auto town = build_town02(source.source(), std::move(base), TOWN02_LIGHTS);
        ASSERT_FALSE(town.has_value());
        EXPECT_EQ(town.error().text(), c.text);
        // The failed build took ownership of the base, so the scene must be freed by the time the
        // error is returned.
        EXPECT_TRUE(scene.expired());
    }
}

// Smoke steps depend on the random stream, so they are taken out here and compared separately. The
// rest keep their order.
std::vector<TownDrawStep> town02_fixed_steps(std::vector<TownDrawStep> steps) {
    std::erase_if(steps, [](const TownDrawStep& s) { return s.kind == TOWN02_STEP_SMOKE; });
    return steps;
}

std::vector<std::uint64_t> town02_smoke_steps(const std::vector<TownDrawStep>& steps) {
    std::vector<std::uint64_t> out;
    for (const TownDrawStep& s : steps)
        if (s.kind == TOWN02_STEP_SMOKE) out.push_back(s.value);
    return out;
}

// Makes three plans on one town, and their order matters because each plan moves the cursors and
// the smoke on. A step is a kind and a value, with a point added for flares.
TEST(Town02, PlansWaterSkyCategoriesFlaresAndSmoke) {
    LoadedTown loaded = town02_loaded();
    ASSERT_TRUE(loaded.town);
    Town02& town = town02_of(loaded);
    // These eight steps open all three plans, whichever way the camera faces.
    const std::vector<TownDrawStep> head{{0, 2}, {0, 1}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}};
    const auto plan = [&](const std::vector<TownDrawStep>& middle) {
        std::vector<TownDrawStep> out = head;
        out.insert(out.end(), middle.begin(), middle.end());
        return out;
    };
    // Category 3 with its placement, category 2 (its slot row empty but listed), category 1, then category 0.
    const std::vector<TownDrawStep> far{{6, 0}, {7, 0}, {6, 1}, {6, 3}, {8, 0}, {6, 2}};
    // Differs from the far list only by {7, 1}, the object with radius 300 at (100, 200). From an
    // eye at x 100 it is 200 away and is planned. From x -1000 it is about 1118 away and is left
    // out.
    const std::vector<TownDrawStep> near{{6, 0}, {7, 0}, {6, 1}, {7, 1}, {6, 3}, {8, 0}, {6, 2}};

    // Step 1: looking away from the light point, eye far from the near placement.
    auto steps = plan_town02(town, loaded.base, town02_view(-1000, -2000));
    EXPECT_EQ(town02_fixed_steps(steps), plan(far));
    // The puffs in the cone behind the player (golden, from the stream at seed 13).
    EXPECT_EQ(town02_smoke_steps(steps), (std::vector<std::uint64_t>{2, 17, 20, 24}));
    // The first plan creates the full set of particles, although only four of them are in the cone
    // and get a step.
    EXPECT_EQ(town.smoke.size(), TOWN02_SMOKE_PARTICLES);
    EXPECT_EQ(town.flare_layout.shown, 0u);

    // Step 2: facing the light point with the eye by the placement: six flares at their layout.
    steps = plan_town02(town, loaded.base, town02_view(100, 1000));
    std::vector<TownDrawStep> flared = plan(near);
    for (std::uint64_t i = 0; i < 6; ++i) flared.push_back({9, i, town.flare_layout.points[i]});
    EXPECT_EQ(town02_fixed_steps(steps), flared);
    EXPECT_EQ(town.flare_layout.shown, 1u);
    // The default view block gives the right layout because town02_view leaves that field
    // untouched.
    EXPECT_EQ(town.flare_layout.points, layout_lens_flares(town.light_point, TownView{}.view_block));

    // Step 3: the same, with the view's flag byte set: no flares and not shown.
    steps = plan_town02(town, loaded.base, town02_view(100, 1000, 1));
    EXPECT_EQ(town02_fixed_steps(steps), plan(near));
    EXPECT_EQ(town.flare_layout.shown, 0u);

    // The cursors moved together.
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(town.light_slot(i), town.water_cursors[0].frame);
    // Facing the other way, other puffs are in the cone (golden).
    EXPECT_EQ(town02_smoke_steps(steps), (std::vector<std::uint64_t>{1, 3, 5, 6, 7, 8, 11, 12, 16, 23}));
}

// Sets the phases by hand, makes one plan and checks where they end up. The two rules differ at
// exactly 1.0: the water phase wraps to zero on reaching it, while the cloud phase keeps it and
// wraps only beyond it. Both wrap to zero and drop the remainder, so 1.0 plus a step gives 0 and
// not the step.
TEST(Town02, PhasesWrapByTheirOwnRules) {
    const data::NativeFloat water_step{0x3BA3D70Au};
    const data::NativeFloat cloud_step{0x3C23D70Au};
    // The phase whose sum with the step is exactly 1.0.
    const auto reaching_one = [](data::NativeFloat step) {
        // Because of rounding, 1 minus the step need not add back to exactly 1. The neighbouring
        // bit patterns, from 16 below the guess to 15 above it, are therefore tried in turn.
        const data::NativeFloat guess = data::native_minus(data::NATIVE_ONE, step);
        for (std::uint32_t bits = guess.bits - 16; bits < guess.bits + 16; ++bits)
            if (data::native_plus(data::NativeFloat{bits}, step) == data::NATIVE_ONE) return data::NativeFloat{bits};
        // Reached only when no neighbour fits. The asserts below then stop the test before a wrong
        // start value is used.
        return guess;
    };
    const data::NativeFloat below_one_water = reaching_one(water_step);
    const data::NativeFloat below_one_cloud = reaching_one(cloud_step);
    ASSERT_EQ(data::native_plus(below_one_water, water_step), data::NATIVE_ONE);
    ASSERT_EQ(data::native_plus(below_one_cloud, cloud_step), data::NATIVE_ONE);
    const struct {
        const char* name;
        data::NativeFloat water;
        data::NativeFloat cloud;
        data::NativeFloat water_after;
        data::NativeFloat cloud_after;
    } cases[] = {
        {"from zero", data::NATIVE_ZERO, data::NATIVE_ZERO, water_step, cloud_step},
        {"reaching one", below_one_water, below_one_cloud, data::NATIVE_ZERO, data::NATIVE_ONE},
        {"past one", data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedTown loaded = town02_loaded();
        ASSERT_TRUE(loaded.town);
        Town02& town = town02_of(loaded);
        // Only the water phase and the first cloud phase are set. The second cloud phase keeps its
        // own course, so its offset is checked against the town's current value.
        town.water_phase = c.water;
        town.cloud_phase_1 = c.cloud;
        plan_town02(town, loaded.base, town02_view(0, -1000));
        EXPECT_EQ(town.water_phase, c.water_after);
        EXPECT_EQ(town.cloud_phase_1, c.cloud_after);
        // The water offset lags a step; the cloud offsets take this step's phases.
        EXPECT_EQ(town.water_offset, static_cast<std::int16_t>(phase_to_offset(c.water)));
        // Two 16-bit offsets share one word, the first cloud phase in the low half and the second
        // in the high half. The expected value is masked because a negative offset would otherwise
        // set the upper bits.
        EXPECT_EQ(town.cloud_offsets & 0xFFFFu, static_cast<std::uint32_t>(phase_to_offset(c.cloud_after)) & 0xFFFFu);
        EXPECT_EQ(town.cloud_offsets >> 16, static_cast<std::uint32_t>(phase_to_offset(town.cloud_phase_2)));
    }
}

// Runs the same scene on a normal and a wide frame. The view faces the light point with its flag
// clear, so the flares are present in both.
TEST(Town02, PresentDrawsTheStepsAndReturnsTheEffects) {
    for (const std::uint8_t widescreen : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(widescreen);
        LoadedTown loaded = town02_loaded();
        ASSERT_TRUE(loaded.town);
        Town02& town = town02_of(loaded);
        desktop::Layers layers;
        layers.widescreen = widescreen;
        const TownView view = town02_view(100, 1000);
        const auto requests = town.present(loaded.base, layers, IDENTITY_MATRIX, view);

        // Six flares first, then the smoke in particle order.
        ASSERT_GE(requests.size(), 6u);
        // The flare requests must match the points that this same call stored in the layout.
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(requests[i], flare_effect_request(i, town.flare_layout.points[i]));
        for (std::size_t i = 6; i < requests.size(); ++i) EXPECT_EQ(requests[i].effect_name, "EFF_srzsmo1");

        const auto draws = support::finished_model_draws(layers);
        ASSERT_GE(draws.size(), 2u);
        EXPECT_EQ(draws[0].clump_id, support::T02_BACK_MODEL);  // layer -100
        EXPECT_EQ(draws[1].clump_id, support::T02_SUN_MODEL);   // layer -90, at the light point
        // With an identity view the sun model's translation is the light point itself, (2000, 0,
        // 500).
        EXPECT_EQ(draws[1].model_view[12], 2000.0f);
        EXPECT_EQ(draws[1].model_view[14], 500.0f);
        // One draw only, because the second cloud group has no record and so nothing to draw.
        EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                                [](const draw::ModelDraw& d) { return d.clump_id == support::T02_CLOUD_MODEL; }),
                  1);
        ASSERT_TRUE(town.water_model.projection.has_value());
        // The water's plain draw gets screen points only on a wide frame.
        bool points = false;
        for (const draw::ModelDraw& d : draws)
            if (d.clump_id == support::T02_WATER && d.attachment && !d.attachment->float_uvs.empty()) points = true;
        // Compares in both directions: the points must be there on a wide frame and must be absent
        // on a normal one.
        EXPECT_EQ(points, widescreen != 0);
    }
}

}  // namespace
}  // namespace ostwend::world
