/*
 * Checks the tint given to a receiving body, the clip chosen for its pose, and the state left
 * after presenting it. Two floats become a colour byte and a word, a pose number becomes a clip
 * cursor, and the two present functions draw a body into layers with such inputs. The last test
 * reads the layers and the body afterwards, because a tint left behind would colour whatever is
 * drawn next.
 */
#include "client/effects/combat/receiving_colour.hpp"

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::client {
namespace {

using support::f;

TEST(ReceivingColour, TintsOnTheConsoleScale) {
    // The colour is the first value times 128, rounded to nearest: 0.7 gives 89.6 and so 90, not
    // 89. The word is three times the second value.
    const struct {
        float a, b;
        std::uint8_t colour;
        float word;
    } cases[] = {{1.0f, 0.0f, 128, 0.0f}, {0.5f, 1.0f, 64, 3.0f}, {0.0f, 2.0f, 0, 6.0f},
                 {0.25f, 0.5f, 32, 1.5f}, {0.7f, 10.0f, 90, 30.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(receiving_tint(f(c.a), f(c.b)), (ReceivingTint{.colour = c.colour, .word = f(c.word)}));
    }
}

TEST(ReceivingColour, PoseIndexIsHeldToTheClipList) {
    std::vector<std::uint64_t> clips;
    for (std::uint64_t i = 0; i < 26; ++i) clips.push_back(100 + i);
    // With 26 clips the valid poses are 0 to 25. A pose of -3 takes the first clip and 40 the
    // last, and the three clip words pass through untouched.
    const struct {
        std::int16_t pose;
        std::uint64_t clip;
    } cases[] = {{-3, 100}, {0, 100}, {7, 107}, {25, 125}, {40, 125}};
    for (const auto& c : cases) {
        const world::ClipCursor cursor = receiving_cursor(clips, c.pose, {5, 6, 7});
        EXPECT_EQ(cursor, (world::ClipCursor{.clip = c.clip, .frame = 5, .sample_frame = 6, .step = 7})) << c.pose;
    }
}

TEST(ReceivingColour, TheColourIsNeutralAgainAfterEitherPresentation) {
    const data::SharedBytes bytes = support::body_scene().shared();
    data::LoadProfile profile("scene-resource", "body", false);
    auto scene = data::build_scene_resource("body", bytes, profile);
    ASSERT_TRUE(scene) << scene.error().text();
    auto body = world::new_body(std::make_shared<const data::SceneResource>(std::move(*scene)), "CMP_body");
    ASSERT_TRUE(body) << body.error().text();
    // Differs from the dead_blend of 1 below, so an override left in place by the presentation
    // would show.
    body->blend_override = 3;
    const std::vector<std::uint64_t> clips(26, 0);
    const world::LightRig rig;
    const ReceivingBody target{.body = *body, .clips = clips, .view = world::IDENTITY_MATRIX, .rig = rig,
                               .dead_blend = 1};
    for (const float a : {0.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(a);
        desktop::Layers layers;
        present_receiving_body(layers, f(a), f(2), target, {.pose = 40, .clip_words = {0, 0, 256}});
        EXPECT_EQ(layers.alpha, RECEIVING_NEUTRAL_COLOUR);
        EXPECT_EQ(layers.far, 6.0f);  // the colour word stays
        EXPECT_EQ(body->blend_override, std::optional<std::uint8_t>{3});
        desktop::Layers actor_layers;
        // The poses 40 and -1 lie beyond the two ends of the clip list, so both calls also run
        // with an index that has to be held.
        present_receiving_actor(actor_layers, f(a), f(1), target, {.pose = -1, .flags = 1u << 18});
        EXPECT_EQ(actor_layers.alpha, RECEIVING_NEUTRAL_COLOUR);
        EXPECT_EQ(actor_layers.far, 3.0f);
    }
}

}  // namespace
}  // namespace ostwend::client
