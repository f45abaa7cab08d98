/*
 * Checks how the town prepares a frame's shadows: the light direction they fall along, the view
 * and window they are drawn in, which casters qualify, and how the shadow view is withheld for a
 * while. The first tests call the helpers directly with small tables of values. The last one runs
 * whole town steps and reads the same light and window back from the town's frame layers, so it
 * covers the wiring between them.
 */
#include "client/town/town_draw_setup.hpp"

#include "client/town/lathrim_town.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostwend::client {
namespace {

world::LightEntry town_setup_light(std::int16_t kind, float x, float y, float z) {
    return world::LightEntry{.direction = {x, y, z}, .kind = kind};
}

TEST(TownDrawSetup, TheShadowLightIsTheFirstDirectionalLight) {
    const struct {
        const char* name;
        std::vector<world::LightEntry> lights;
        // The fourth component is 0 in every case, and a rig without a light of kind 1 falls back
        // to straight down, (0, 0, -1).
        std::array<float, 4> direction;
    } cases[] = {
        {"no lights", {}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {"only spot and point lights", {town_setup_light(2, 1, 2, 3), town_setup_light(4, 4, 5, 6)}, {0.0f, 0.0f, -1.0f, 0.0f}},
        {"the first of kind 1",
         {town_setup_light(2, 1, 2, 3), town_setup_light(1, 0.5f, -0.25f, -0.75f), town_setup_light(1, 9, 9, 9)},
         {0.5f, -0.25f, -0.75f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(town_light_direction(world::LightRig{.lights = c.lights}), c.direction);
    }
}

TEST(TownDrawSetup, AWideViewWidensTheShadowWindowBothWays) {
    draw::Matrix4 view{};
    // A non-zero entry makes a change to the matrix visible: the wide view must leave the
    // projection alone and move only the window.
    view[0] = 2.0f;
    const desktop::ShadowView narrow = town_shadow_view(view, false);
    EXPECT_EQ(narrow.view_projection, view);
    EXPECT_EQ(narrow.window, (std::array<float, 4>{0.0f, 0.0f, 512.0f, 448.0f}));
    const desktop::ShadowView wide = town_shadow_view(view, true);
    EXPECT_EQ(wide.view_projection, view);
    // The 512 wide window grows by a sixth, 85.33, on each side, to 682.67 or 4/3 of its width;
    // the height stays 448. The comparison is exact.
    EXPECT_EQ(wide.window, (std::array<float, 4>{-85.333336f, 0.0f, 597.3333f, 448.0f}));
}

TEST(TownDrawSetup, ShadowsOnlyWithinAShadowDistanceAboveZero) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // q is compared as a squared distance: 100 admits up to 10000 inclusive, and 10000.001f is the
    // next float above. A distance of 0 or -5 refuses even q = 0, so squaring alone is not enough,
    // and a NaN on either side must refuse.
    const struct {
        float q, distance;
        bool casts;
    } cases[] = {
        {0.0f, 100.0f, true},       {10000.0f, 100.0f, true},  {10000.001f, 100.0f, false}, {0.0f, 0.0f, false},
        {0.0f, -5.0f, false},       {nan, 100.0f, false},      {inf, 100.0f, false},        {0.0f, nan, false},
        {1.0e8f, 24000.0f, true},
    };
    for (const auto& c : cases) EXPECT_EQ(casts_town_shadow(c.q, c.distance), c.casts) << c.q << " " << c.distance;
}

TEST(TownDrawSetup, AHeldShadowListComesBackAfterThePresentation) {
    desktop::ShadowView view;
    view.window = {1.0f, 2.0f, 3.0f, 4.0f};
    desktop::Layers layers = desktop::new_layers({0.0f, 0.0f, -1.0f, 0.0f}, view);
    {
        // The hold acts for its scope: the view is gone while it lives and returns, window
        // included, when the block ends.
        const TownShadowHold hold(layers, true);
        EXPECT_FALSE(layers.shadow_view.has_value());
    }
    ASSERT_TRUE(layers.shadow_view.has_value());
    EXPECT_EQ(layers.shadow_view->window, view.window);
    {
        const TownShadowHold hold(layers, false);
        EXPECT_TRUE(layers.shadow_view.has_value());
    }
    desktop::Layers screen;  // a builder without a shadow list stays without one
    { const TownShadowHold hold(screen, true); }
    EXPECT_FALSE(screen.shadow_view.has_value());
}

TEST(TownDrawSetup, TheStepsBuilderCarriesTheLightAndTheWideView) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        auto town = std::make_unique<TownMode>();
        town->motion.clock.state = 2;
        town->town_id = TownId{2};
        // The kind 4 light comes first, so taking the front of the list would fail.
        town->town.base.light_rig.lights = {town_setup_light(4, 1, 1, 1), town_setup_light(1, 0.0f, 0.6f, -0.8f)};
        town->ui.field_ui.widescreen = wide;
        // Each step's list is handed back before the next step, so the layers read below must hold
        // their values through a recycle.
        for (int step = 0; step < 2; ++step) recycle_town_draw_list(*town, town_mode_step(*town));
        const desktop::Layers& layers = town->frame_layers;
        EXPECT_EQ(layers.light, (std::array<float, 4>{0.0f, 0.6f, -0.8f, 0.0f}));
        EXPECT_EQ(layers.widescreen, wide ? 1 : 0);
        ASSERT_TRUE(layers.shadow_view.has_value());
        EXPECT_EQ(layers.shadow_view->window[0], wide ? -85.333336f : 0.0f);
        EXPECT_EQ(layers.shadow_view->window[2], wide ? 597.3333f : 512.0f);
    }
}

}  // namespace
}  // namespace ostwend::client
