/*
 * Tests what town04's build installs, which names it needs, what it plans and presents, and how
 * its cloud phase advances. The source supplies three scenes: the town's own, one for effects and
 * the gate's. Helpers load the base and move it into the build, and they return empty values on
 * failure, so tests check for a town before using it. A plan depends on the view, which decides
 * whether flares appear, and it also advances state kept in the town, such as the cloud phase.
 * Smoke steps are removed before plans are compared.
 */
#include "world/town/town04.hpp"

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

// Every row names the wall; row 2 is category 0, which town04 never draws.
std::shared_ptr<const data::StaticModelTable> town04_models() {
    // One row for each category, in the order 3, 2, 0, 1, so a row number in the plan tells which
    // category was taken.
    auto table = std::make_shared<data::StaticModelTable>();
    const data::Placement wall{.kind = 1, .native_object = "DMY_wall"};
    table->entries = {
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 3},
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 2},
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 0},
        {.placement = wall, .name = "MDL_wall", .radius = f(0), .draw_kind = 1},
    };
    return table;
}

// Being category 2, this object lands in the plan after wall row 1 of the same category and before
// row 3 of category 1.
const std::vector<data::StaticObject> TOWN04_OBJECTS{
    {.placement = {.kind = 1, .native_object = "DMY_wall"}, .object_name = std::nullopt, .model_name = "ANM_mill",
     .radius = f(0), .draw_kind = 2},
};

const std::vector<data::StaticLight> TOWN04_LIGHTS{{.name = "LGT_lamp"}, {.name = "LGT_sun"}};

// The first argument names what the town's own scene lacks, the second what town_z lacks. Keeping
// them apart lets a test tell the two kinds of error text from each other.
fixture::CountingSceneSource town04_source(const std::string& missing = {},
                                           const std::vector<std::string>& missing_effects = {}) {
    fixture::CountingSceneSource source;
    source.members.emplace("town04", support::town02_scene({.town = 4, .missing = missing}));
    source.members.emplace("town_z", support::town_effect_scene(12, missing_effects));
    source.members.emplace("chgate", support::gate_scene());
    return source;
}

TownBase town04_base(const fixture::CountingSceneSource& source) {
    auto base = load_town_base(source.source(), "town04", town04_models(), TOWN04_OBJECTS, {});
    EXPECT_TRUE(base.has_value()) << support::error_text(base);
    // ASSERT cannot be used in a function that returns a value, so a failed load is recorded above
    // and an empty base goes back.
    return base ? std::move(*base) : TownBase{};
}

LoadedTown town04_loaded() {
    const auto source = town04_source();
    auto town = build_town04(source.source(), town04_base(source), TOWN04_LIGHTS);
    EXPECT_TRUE(town.has_value()) << support::error_text(town);
    // The empty result has no town, so callers must test for one before they dereference it for
    // the cast.
    return town ? std::move(*town) : LoadedTown{};
}

// The eye stands at x -1000 and the town's light point at x 2000. A target of 0 therefore looks
// along +x towards the light, and a target of -2000 looks along -x away from it. With flag 1 no
// flares are planned even when facing it.
TownView town04_view(float target_x, std::uint8_t flag = 0) {
    TownView view;
    view.projection = data::native_identity_matrix();
    view.player_position = {f(0), f(0), f(0), f(1)};
    view.eye = {f(-1000), f(0), f(0), f(1)};
    view.camera = {.eye = view.eye, .target = {f(target_x), f(0), f(0), f(1)}};
    view.flag = flag;
    return view;
}

TEST(Town04, BuildInstallsItsFogAndHasNoLightSlots) {
    LoadedTown loaded = town04_loaded();
    ASSERT_TRUE(loaded.town);
    const auto& town = dynamic_cast<const Town04&>(*loaded.town);
    // The fog line falls from 255 at distance 1500 to 178.5 at 10000: 268.5 - 0.009 * 1500 = 255
    // and 268.5 - 0.009 * 10000 = 178.5. That limit is 255 * 0.7, matching the 30 percent below.
    EXPECT_EQ(loaded.base.light_rig.gs_fog,
              (GsFog{.slope = -0.009f, .offset = 268.5f, .min = 178.5f, .max = 255.0f, .colour = {251, 240, 200}}));
    // Pins the rounding of the slope: -0.009 is -1.152 * 2^-7, and these are the bits of the
    // nearest float.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded.base.light_rig.gs_fog->slope), 0xBC1374BCu);
    EXPECT_EQ(loaded.base.fog_range, (FogRange{.near = 1500.0f, .far = 10000.0f, .min_percent = 0.0f,
                                               .max_percent = 30.0f, .colour = {251, 240, 200}}));
    EXPECT_EQ(town.light_point, (data::NativeVec4{f(2000), f(0), f(500), f(1)}));
    EXPECT_EQ(town.cloud_objects[0], std::vector<std::uint32_t>{support::T02_CLOUD_MODEL});
    EXPECT_TRUE(town.cloud_objects[1].empty());
    EXPECT_EQ(town.sun_objects, std::vector<std::uint32_t>{support::T02_SUN_MODEL});
    for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(town.light_slot(i), 0u);
    EXPECT_EQ(town.focus(), nullptr);
    EXPECT_EQ(town.gate_position(), (data::NativeVec4{f(300), f(-400), f(10), f(1)}));
}

TEST(Town04, EachMissingNameFailsTheBuildAndReleasesTheBase) {
    // Names missing from the town's scene are reported bare, while effects carry the town_z
    // prefix. With two effects gone the text names EFF_sflenz_6, so a change in the order of
    // lookups can change the error.
    const struct {
        const char* scene_missing;
        std::vector<std::string> effects_missing;
        const char* text;
    } cases[] = {
        {"ANM_sr4bac1a", {}, "not found: ANM_sr4bac1a"},
        {"", {"EFF_srzsmo1"}, "not found: town_z: EFF_srzsmo1"},
        {"", {"EFF_sflenz_6", "EFF_sflenz_1"}, "not found: town_z: EFF_sflenz_6"},
        {"DMY_sr4lig1point", {}, "not found: DMY_sr4lig1point"},
        {"DMY_gate", {}, "not found: DMY_gate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto source = town04_source(c.scene_missing, c.effects_missing);
        TownBase base = town04_base(source);
        // Taken before the move. The source is still alive when this is checked, so expiry also
        // shows that the source does not own the loaded scene.
        const std::weak_ptr<const data::SceneResource> scene = base.scene;
        const auto town = build_town04(source.source(), std::move(base), TOWN04_LIGHTS);
        ASSERT_FALSE(town.has_value());
        EXPECT_EQ(town.error().text(), c.text);
        EXPECT_TRUE(scene.expired());
    }
}

TEST(Town04, PlansSkyBeforeSlotsAndNeverCategoryZero) {
    LoadedTown loaded = town04_loaded();
    ASSERT_TRUE(loaded.town);
    auto& town = dynamic_cast<Town04&>(*loaded.town);
    // Kind 4 carries wall rows 0, 1 and 3, and {5, 0} is the category 2 object between them.
    const std::vector<TownDrawStep> fixed{{0, 0}, {1, 0}, {3, 0}, {3, 1}, {3, 2}, {4, 0},
                                          {4, 1}, {5, 0}, {4, 3}, {6, 0}};
    // Takes the plan by value, so erasing leaves the caller's list whole. Smoke is checked by its
    // particle count further down.
    const auto without_smoke = [](std::vector<TownDrawStep> steps) {
        std::erase_if(steps, [](const TownDrawStep& s) { return s.kind == TOWN04_STEP_SMOKE; });
        return steps;
    };
    // Looking away from the sun, then towards it, then towards it with flares switched off.
    EXPECT_EQ(without_smoke(plan_town04(town, loaded.base, town04_view(-2000))), fixed);
    std::vector<TownDrawStep> flared = fixed;
    // Has to run before the loop, which reads the flare points this plan laid out. The six flares
    // are expected after all the other steps.
    const auto steps = plan_town04(town, loaded.base, town04_view(0));
    for (std::uint64_t i = 0; i < 6; ++i) flared.push_back({7, i, town.flare_layout.points[i]});
    EXPECT_EQ(without_smoke(steps), flared);
    EXPECT_EQ(without_smoke(plan_town04(town, loaded.base, town04_view(0, 1))), fixed);
    EXPECT_EQ(town.smoke.size(), TOWN02_SMOKE_PARTICLES);

    // Drawn: background, sun and cloud below layer 0, then the wall of rows 0, 1 and 3 only.
    desktop::Layers layers;
    town.present(loaded.base, layers, IDENTITY_MATRIX, town04_view(-2000));
    const auto draws = support::finished_model_draws(layers);
    // Ends the test before the indexes below could read past a short list.
    ASSERT_GE(draws.size(), 3u);
    EXPECT_EQ(draws[0].clump_id, support::T02_BACK_MODEL);
    EXPECT_EQ(draws[1].clump_id, support::T02_SUN_MODEL);
    EXPECT_EQ(draws[2].clump_id, support::T02_CLOUD_MODEL);
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(),
                            [](const draw::ModelDraw& d) { return d.clump_id == support::T02_WALL; }),
              3);
}

TEST(Town04, CloudPhaseBecomesZeroOnlyAboveOne) {
    // The bits are 0.01 as a float, the amount one plan adds to the phase.
    const data::NativeFloat step{0x3C23D70Au};
    data::NativeFloat reaching = data::native_minus(data::NATIVE_ONE, step);
    // Rounding can make (1 - step) + step miss 1, so a start value that hits it is searched for
    // among neighbouring floats; adding 1 to the bits of a positive float gives the next larger
    // one. A match also moves the loop's bound, so the scan runs until the 15 floats after the
    // last match have missed, and the largest match is kept.
    for (std::uint32_t bits = reaching.bits - 16; bits < reaching.bits + 16; ++bits)
        if (data::native_plus(data::NativeFloat{bits}, step) == data::NATIVE_ONE) reaching = data::NativeFloat{bits};
    ASSERT_EQ(data::native_plus(reaching, step), data::NATIVE_ONE);
    // The step is added first and the sum then compared with 1. A sum of exactly 1 stays and gives
    // offset 4096, while 1 + 0.01 = 1.01 becomes 0 and not the remainder 0.01.
    const struct {
        const char* name;
        data::NativeFloat before;
        data::NativeFloat after;
        std::int16_t offset;
    } cases[] = {
        {"from zero", data::NATIVE_ZERO, step, static_cast<std::int16_t>(phase_to_offset(step))},
        {"reaching one stays", reaching, data::NATIVE_ONE, 4096},
        {"past one", data::NATIVE_ONE, data::NATIVE_ZERO, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new town for each case, because planning changes more than the phase that is set here.
        LoadedTown loaded = town04_loaded();
        ASSERT_TRUE(loaded.town);
        auto& town = dynamic_cast<Town04&>(*loaded.town);
        town.cloud_phase = c.before;
        plan_town04(town, loaded.base, town04_view(-2000));
        EXPECT_EQ(town.cloud_phase, c.after);
        EXPECT_EQ(town.cloud_offset, c.offset);  // this step's phase
    }
}

}  // namespace
}  // namespace ostwend::world
