/*
 * Checks how a burst record turns into clump requests, and which error the asset load gives for a
 * broken clump. A synthetic scene goes through load_burst_assets, draw_burst combines the result
 * with one record and a frame, and the assertions read what reached the recording sink. The sink
 * accumulates requests, so the drawing cases build a fresh fixture.
 */
#include "client/effects/spells/burst.hpp"

#include "spell_recording_sink.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace ostwend::client {
namespace {

using support::f;

std::shared_ptr<const data::SceneResource> burst_scene(const support::SpellSceneOptions& options = {}) {
    return std::make_shared<const data::SceneResource>(support::spell_scene(options));
}

TEST(BurstAssets, LoadFailuresNameTheirClump) {
    for (const std::string& name : support::burst_scene_names()) {
        SCOPED_TRACE(name);
        const auto assets = load_burst_assets(burst_scene({.missing = {name}}));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), "missing Lathrim ring-spell clump " + name);
    }
    const struct {
        support::SpellSceneOptions options;
        const char* text;
    } cases[] = {
        {{.no_record = {"CMP_x201c"}}, "missing Lathrim ring-spell nodes"},
        {{.empty = {"CMP_x401a_1"}}, "unresolved Lathrim ring-spell model CMP_x401a_1"},
        {{.undrawable = {"CMP_x601"}}, "unresolved Lathrim ring-spell model CMP_x601"},  // its one object
    };
    for (const auto& c : cases) {
        const auto assets = load_burst_assets(burst_scene(c.options));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), c.text);
    }
}

struct BurstFixture {
    // With three objects per clump the load succeeds although the first object of CMP_x101b has no
    // model. With a single object, as in the CMP_x601 case above, the same option makes the load
    // fail.
    std::shared_ptr<const data::SceneResource> scene =
        burst_scene({.undrawable = {"CMP_x101b"}, .objects_per_clump = 3});
    BurstAssets assets = *load_burst_assets(scene);
    RecordingSpellDraws sink;
    SpellFamilyFrame frame{sink, {f(0), f(0), f(600)}, {.kind = data::COORDINATE_PLAIN}};
};

TEST(BurstDraw, FadesAtItsLiftedPointAndSkipsUndrawableObjects) {
    // The eye is at (0, 0, 600) and the fade falls from 1 at 3000 units to 0 at 5000. In the
    // second row the lifted point is (4000, 0, 600), exactly 4000 away, so the fade of 0.5 times
    // the alpha of 0.5 gives 0.25. Measured from the unlifted z of 100, the result would be about
    // 0.242.
    const struct {
        const char* name;
        float x, z, height, alpha;
        std::optional<float> drawn;
    } cases[] = {
        {"near", 100, 100, 500, 1.0f, 1.0f},
        {"fade measured at z + height", 4000, 100, 500, 0.5f, 0.25f},
        {"too far", 5000, 600, 0, 1.0f, {}},
        {"zero alpha", 10, 600, 0, 0.0f, {}},
        {"negative alpha", 10, 600, 0, -0.5f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BurstFixture fx;
        const BurstDraw record{.position = {f(c.x), f(0), f(c.z)}, .yaw = f(0), .clump = 30, .height = f(c.height),
                               .alpha = f(c.alpha)};
        draw_burst(fx.assets, record, fx.frame);
        if (!c.drawn) {
            EXPECT_TRUE(fx.sink.requests.empty());
            continue;
        }
        ASSERT_EQ(fx.sink.requests.size(), 2u);  // the first object of CMP_x101b has no drawable model
        EXPECT_EQ(fx.sink.requests[0].model, fx.assets.clumps[1][1] + support::SPELL_SCENE_MODEL_BASE);
        EXPECT_NEAR(fx.sink.requests[0].alpha, *c.drawn, 1e-6);
        EXPECT_EQ(fx.sink.requests[0].world[14], c.z + c.height);
        EXPECT_FALSE(fx.sink.requests[0].lit);
        EXPECT_EQ(fx.sink.requests[0].skin_count, 0u);
    }
}

TEST(BurstDraw, YawTurnsTheClumpsXAxisOntoY) {
    BurstFixture fx;
    const BurstDraw record{.position = {f(10), f(20), f(30)}, .yaw = f(std::numbers::pi_v<float> / 2), .clump = 41,
                           .height = f(0), .alpha = f(1)};
    draw_burst(fx.assets, record, fx.frame);
    ASSERT_EQ(fx.sink.requests.size(), 3u);
    // Elements 0 to 2 are the image of the x axis, here (0, 1, 0), and elements 4 to 6 that of the
    // y axis, here (-1, 0, 0). The first needs a tolerance because the cosine of a float close to
    // pi/2 is not exactly zero.
    const draw::Matrix4& w = fx.sink.requests[0].world;
    EXPECT_NEAR(w[0], 0.0f, 1e-6);
    EXPECT_EQ(w[1], 1.0f);
    EXPECT_EQ(w[4], -1.0f);
    EXPECT_EQ(w[10], 1.0f);
    EXPECT_EQ((std::array{w[12], w[13], w[14], w[15]}), (std::array{10.0f, 20.0f, 30.0f, 1.0f}));
}

}  // namespace
}  // namespace ostwend::client
