/*
 * Feeds small light rigs to gather_scene_lights and checks the three colour and direction slots it
 * hands back. Lights compete for slots by priority, their colour is scaled by intensity and
 * doubled, and their direction is turned to point at the light in the model's own space. The
 * matrix places the model, so fades are tested by moving the model, not the light.
 */
#include "world/model/scene_lights.hpp"

#include "world/model/host_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::world {
namespace {

LightEntry lights_directional(float intensity, std::int8_t priority, std::array<float, 3> colour = {1, 1, 1}) {
    return {.direction = {0, 0, -1}, .colour = colour, .intensity = intensity, .kind = 1, .priority = priority};
}

TEST(SceneLights, PrioritiesFillSlotsFromTheTop) {
    const LightRig rig{.lights = {lights_directional(1, 1, {0, 0, 1}), lights_directional(1, 5, {1, 0, 0}),
                                  lights_directional(1, -1, {0, 1, 1}), lights_directional(1, 5, {0, 1, 0}),
                                  lights_directional(1, 0, {1, 1, 0})},
                       .gs_fog = std::nullopt,
                       .ambient = {0.25f, 0.5f, 0.75f}};
    // Five lights compete for three slots, and slot 2 is filled first. Of the two with priority 5
    // the earlier one, red, gets it, so ties keep rig order.
    const LightSet set = gather_scene_lights(rig, host_translation(0, 0, 0), 0);
    EXPECT_EQ(set.colours[2], (std::array<float, 3>{2, 0, 0}));
    EXPECT_EQ(set.colours[1], (std::array<float, 3>{0, 2, 0}));
    EXPECT_EQ(set.colours[0], (std::array<float, 3>{0, 0, 2}));  // priority 1 before 0 and −1
    EXPECT_EQ(set.directions[2], (std::array<float, 3>{0, 0, 1}));  // towards the light
    EXPECT_EQ(set.ambient, rig.ambient);

    const LightSet empty = gather_scene_lights({.lights = {}, .gs_fog = std::nullopt, .ambient = {1, 2, 3}},
                                               host_translation(0, 0, 0), 0);
    EXPECT_EQ(empty, (LightSet{.directions = {}, .colours = {}, .ambient = {1, 2, 3}}));
}

TEST(SceneLights, IntensityFadesAndThresholds) {
    const LightEntry point{.position = {0, 0, 0}, .colour = {1, 1, 1}, .intensity = 1, .range_start = 5,
                           .range = 10, .kind = 4};
    LightEntry cylinder{.radial_start = 1, .radial_range = 3, .position = {0, 0, 0}, .direction = {1, 0, 0},
                        .colour = {1, 1, 1}, .intensity = 1, .kind = 2};
    LightEntry unlimited = point;
    // A range of 0 means no limit, which the row at distance 900 relies on.
    unlimited.range = 0;
    // At 7.5 the point light keeps (10 − 7.5) / (10 − 5) = 0.5, doubled to 1. At 9.9609375 it
    // keeps exactly 1/128, and a light must exceed that to count. The cylinder fades from 1 to 3
    // off its axis, so 2 also gives 0.5.
    const struct {
        const char* name;
        LightEntry light;
        Matrix4 at;
        std::uint8_t fixed;
        float colour;  // slot 2's red
    } cases[] = {
        {"intensity exactly 1/128 is dropped", lights_directional(0.0078125f, 0), host_translation(0, 0, 0), 0, 0},
        {"fixed directional counts 0.3", lights_directional(0, 0), host_translation(0, 0, 0), 1, 0.6f},
        {"point light halfway into its fade", point, host_translation(7.5f, 0, 0), 0, 1.0f},
        {"point light past its range", point, host_translation(10.5f, 0, 0), 0, 0},
        {"unlimited point light", unlimited, host_translation(900, 0, 0), 0, 2.0f},
        {"point light faded to exactly 1/128", point, host_translation(9.9609375f, 0, 0), 0, 0},
        {"cylinder ahead inside its radius", cylinder, host_translation(5, 0.5f, 0), 0, 2.0f},
        {"cylinder behind its position", cylinder, host_translation(-5, 0.5f, 0), 0, 0},
        {"cylinder radial fade", cylinder, host_translation(5, 2, 0), 0, 1.0f},
        {"cylinder beyond its radius", cylinder, host_translation(5, 3.5f, 0), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LightRig rig{.lights = {c.light}, .gs_fog = std::nullopt, .ambient = {}};
        const LightSet set = gather_scene_lights(rig, c.at, c.fixed);
        EXPECT_EQ(set.colours[2][0], c.colour);
    }
}

TEST(SceneLights, DirectionsInTheModelsSpace) {
    // A model turned a quarter turn about Z sees a light along world +x along its own −y.
    Matrix4 turned = IDENTITY_MATRIX;
    // The model's x axis becomes world (0, 1, 0) and its y axis (−1, 0, 0). Towards the light is
    // world (1, 0, 0) after normalising; its products with those axes are 0 and −1.
    turned[0] = 0;
    turned[1] = 1;
    turned[4] = -1;
    turned[5] = 0;
    const LightEntry light{.direction = {-2, 0, 0}, .colour = {1, 1, 1}, .intensity = 1, .kind = 1};
    const LightSet set = gather_scene_lights({.lights = {light}, .gs_fog = std::nullopt, .ambient = {}}, turned, 0);
    EXPECT_EQ(set.directions[2], (std::array<float, 3>{0, -1, 0}));

    // A light exactly at the model has no direction to normalise: the direction must stay zero,
    // not NaN, while the colour keeps its full strength.
    const LightEntry at_model{.position = {3, 4, 5}, .colour = {1, 1, 1}, .intensity = 1, .kind = 4};
    const LightSet zero = gather_scene_lights({.lights = {at_model}, .gs_fog = std::nullopt, .ambient = {}},
                                              host_translation(3, 4, 5), 0);
    EXPECT_EQ(zero.directions[2], (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(zero.colours[2], (std::array<float, 3>{2, 2, 2}));
}

}  // namespace
}  // namespace ostwend::world
