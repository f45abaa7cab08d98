/*
 * Tests town05, whose 19 lights each play one effect frame per step, from their seeding in the
 * build to the requests that presenting returns. While its countdown runs, a light plays frames in
 * order; then it shows random frames for the length of its run and draws a new countdown and run.
 * The lights share the town's generator, so the order in which they are stepped decides which
 * values each one gets. Planning and presenting both move the lights on, so tests copy the state
 * they compare with beforehand.
 */
#include "world/town/town05.hpp"

#include <gtest/gtest.h>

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

// Category 0 sits at row 2, ahead of category 1, so the plan can show that it is drawn behind the
// other rows whatever its place in the table.
std::shared_ptr<const data::StaticModelTable> town05_models() {
    auto table = std::make_shared<data::StaticModelTable>();
    const data::Placement wall{.kind = 1, .native_object = "DMY_wall"};
    for (const std::uint8_t category : {3, 2, 0, 1})
        table->entries.push_back({.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = category});
    return table;
}

const std::vector<data::StaticLight> TOWN05_LIGHT_NAMES{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};

fixture::CountingSceneSource town05_source(const support::Town05SceneSpec& spec = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace("town05", support::town05_scene(spec));
    source.members.emplace("chgate", support::gate_scene());
    return source;
}

std::expected<LoadedTown, data::AssetError> town05_build(const support::Town05SceneSpec& spec,
                                                         std::weak_ptr<const data::SceneResource>* scene = nullptr) {
    const auto source = town05_source(spec);
    auto base = load_town_base(source.source(), "town05", town05_models(), {}, {});
    // A name left out by the spec must not stop the base from loading; the town build is what has
    // to report it.
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    if (!base) return std::unexpected(base.error());
    if (scene != nullptr) *scene = base->scene;
    return build_town05(source.source(), std::move(*base), TOWN05_LIGHT_NAMES);
}

TEST(Town05, BuildSeedsEveryLightFromTheStream) {
    auto loaded = town05_build({});
    ASSERT_TRUE(loaded.has_value()) << support::error_text(loaded);
    const auto& town = dynamic_cast<const Town05&>(*loaded->town);
    EXPECT_EQ(town.frame_count, 8);
    // The frame is a large value reduced by the frame count, 2438 % 8 = 6. The countdown and run
    // fit the ranges used for later draws too, 30 to 129 and 1 to 15.
    EXPECT_EQ(town.flicker_lights[0], (FlickerLight{.countdown = 93, .run = 14, .frame = 2438 % 8}));
    // The count of 57 is 19 * 3, for three values in each light. An added or dropped draw would
    // shift the values of the lights after it.
    EXPECT_EQ(town.rng, (data::LathrimRng{.seed = 0xC596A30Eu, .count = 57}));
    // The first and last of the 19 lights are checked, so a loop that misses either end shows up.
    EXPECT_EQ(town.light_positions[0], (data::NativeVec4{f(100), f(0), f(50), f(1)}));
    EXPECT_EQ(town.light_positions[18], (data::NativeVec4{f(1900), f(0), f(50), f(1)}));
    EXPECT_EQ(town.background_objects, std::vector<std::uint32_t>{support::T05_BACK_MODEL});
    EXPECT_EQ(loaded->base.fog_range.max_percent, 75.0f);
    EXPECT_EQ(town.focus(), nullptr);
    EXPECT_EQ(town.light_slot(2), 0u);

    // A length below 2 plays frame 0 only.
    for (const std::uint16_t length : {0, 1}) {
        // Length 0 must give a frame count of 1 as well, since a remainder by 0 is undefined; by 1
        // it is 0 for any drawn value.
        auto short_effect = town05_build({.effect_length = length});
        ASSERT_TRUE(short_effect.has_value());
        const auto& t = dynamic_cast<const Town05&>(*short_effect->town);
        EXPECT_EQ(t.frame_count, 1);
        EXPECT_EQ(t.flicker_lights[0].frame, 0);
    }
}

TEST(Town05, EachMissingNameFailsTheBuildAndReleasesTheBase) {
    // Without an effect length the scene lacks the effect itself, and that error carries the
    // scene's name as a prefix. Markers 1 and 19 are the two ends of the range the lights use.
    const struct {
        support::Town05SceneSpec spec;
        const char* text;
    } cases[] = {
        {{.missing = "ANM_sr5bac1a"}, "not found: ANM_sr5bac1a"},
        {{.missing = "LGT_lamp"}, "not found: LGT_lamp"},
        {{.effect_length = std::nullopt}, "not found: town05: EFF_se1_1ef1"},
        {{.missing = "DMY_omnpoint1"}, "not found: DMY_omnpoint1"},
        {{.missing = "DMY_omnpoint19"}, "not found: DMY_omnpoint19"},
        {{.missing = "DMY_gate"}, "not found: DMY_gate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::weak_ptr<const data::SceneResource> scene;
        const auto town = town05_build(c.spec, &scene);
        ASSERT_FALSE(town.has_value());
        EXPECT_EQ(town.error().text(), c.text);
        EXPECT_TRUE(scene.expired());
    }
}

TEST(Town05, LightsPlayInOrderThenFlickerAtRandom) {
    auto loaded = town05_build({});
    ASSERT_TRUE(loaded.has_value());
    auto& town = dynamic_cast<Town05&>(*loaded->town);
    town.flicker_lights[0] = {.countdown = 2, .run = 3, .frame = 7};    // plays 7, wraps to 0
    town.flicker_lights[1] = {.countdown = 0, .run = 2, .frame = 5};    // two random frames, then a new count
    town.flicker_lights[2] = {.countdown = 0, .run = 1, .frame = 4};    // one random frame, then a new count

    // Lights 3 to 18 are still counting down and draw nothing, so this copy has to follow lights 1
    // and 2 only.
    data::LathrimRng expect = town.rng;
    const auto next = [&](std::uint32_t m) { return data::lathrim_rng_next(expect) % m; };
    // Kind 1 is a wall row. Rows 0, 1 and 3 come first, and row 2, the category 0 one, comes after
    // {2, 0}.
    const std::vector<TownDrawStep> head{{0, 0}, {1, 0}, {1, 1}, {1, 3}, {2, 0}, {1, 2}};

    const auto steps = plan_town05(town, loaded->base);
    // Guards the iterator range and the indexes below, which need the six head steps and the
    // lights behind them.
    ASSERT_EQ(steps.size(), head.size() + TOWN05_LIGHTS);
    EXPECT_EQ(std::vector<TownDrawStep>(steps.begin(), steps.begin() + 6), head);
    // Draws follow the order of the lights: light 1 takes a frame, then light 2 takes a frame, a
    // countdown and a run, four draws in all.
    const std::uint32_t random_1 = next(8);
    const std::uint32_t random_2 = next(8);
    // The added 30 and 1 keep the countdown within 30 to 129 and the run within 1 to 15, so
    // neither starts at 0.
    const std::uint32_t countdown_2 = next(100) + 30, run_2 = next(15) + 1;
    EXPECT_EQ(steps[6], (TownDrawStep{.kind = 3, .value = 0, .frame = 7}));
    EXPECT_EQ(steps[7], (TownDrawStep{.kind = 3, .value = 1, .frame = static_cast<std::uint16_t>(random_1)}));
    EXPECT_EQ(steps[8], (TownDrawStep{.kind = 3, .value = 2, .frame = static_cast<std::uint16_t>(random_2)}));
    // Playing in order moves the countdown from 2 to 1 and the frame from 7 to (7 + 1) % 8 = 0.
    // The run is left alone until the countdown is over.
    EXPECT_EQ(town.flicker_lights[0], (FlickerLight{.countdown = 1, .run = 3, .frame = 0}));
    // The random frame is shown but not stored; 5 is kept as the place where ordered play goes on.
    EXPECT_EQ(town.flicker_lights[1], (FlickerLight{.countdown = 0, .run = 1, .frame = 5}));
    EXPECT_EQ(town.flicker_lights[2], (FlickerLight{.countdown = countdown_2, .run = run_2, .frame = 4}));
    EXPECT_EQ(town.rng, expect);  // lights 3 to 18 still count down in order

    // The next step: light 1's last random frame draws its count before its run.
    const auto again = plan_town05(town, loaded->base);
    // Light 0 now plays the frame it wrapped to in the step before.
    EXPECT_EQ(again[6].frame, 0);
    const std::uint32_t random_3 = next(8);
    const std::uint32_t countdown_1 = next(100) + 30, run_1 = next(15) + 1;
    EXPECT_EQ(again[7].frame, random_3);
    EXPECT_EQ(again[8].frame, 4);  // light 2 resumes where it stopped
    EXPECT_EQ(town.flicker_lights[1], (FlickerLight{.countdown = countdown_1, .run = run_1, .frame = 5}));
}

TEST(Town05, PresentReturnsOneRequestPerLightInOrder) {
    auto loaded = town05_build({});
    ASSERT_TRUE(loaded.has_value());
    auto& town = dynamic_cast<Town05&>(*loaded->town);
    // A copy, because presenting steps the lights while its requests carry the frames from before
    // that step.
    const auto before = town.flicker_lights;
    desktop::Layers layers;
    const auto requests = town.present(loaded->base, layers, IDENTITY_MATRIX, TownView{});
    ASSERT_EQ(requests.size(), TOWN05_LIGHTS);
    for (std::size_t i = 0; i < TOWN05_LIGHTS; ++i) {
        // Only a light that is still counting down plays its stored frame. At 0 the frame would be
        // random and the comparison below would not hold.
        ASSERT_GT(before[i].countdown, 0u);
        EXPECT_EQ(requests[i], flicker_effect_request(town.light_positions[i], before[i].frame));
    }
    EXPECT_EQ(requests[0].scene_name, "town05");
    EXPECT_EQ(requests[0].flag, 1);
    const auto draws = support::finished_model_draws(layers);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0].clump_id, support::T05_BACK_MODEL);
    // The four table rows share one placement, so their draws land on the same spot and are told
    // apart only by their number, one for each kind 1 step of the plan.
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                            [](const draw::ModelDraw& d) {
                                // the gate's clump shares the id; the wall stands at its dummy
                                return d.clump_id == support::T05_WALL && d.model_view[12] == 100.0f &&
                                       d.model_view[13] == 200.0f;
                            }),
              4);  // town05 draws category 0 too
}

}  // namespace
}  // namespace ostwend::world
