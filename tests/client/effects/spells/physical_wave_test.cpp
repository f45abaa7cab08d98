/*
 * Exercises the physical wave from asset load to clump requests. The load yields clump object
 * lists and a table from texture keys to name indices. draw_physical_wave picks a clump by the
 * record's number, translates the record's key pair through that table into an override, and sends
 * one request per object to the recording sink. Placement is checked on the plain space and on the
 * field ring.
 */
#include "client/effects/spells/physical_wave.hpp"

#include "spell_recording_sink.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

std::shared_ptr<const data::SceneResource> wave_scene(const support::SpellSceneOptions& options = {}) {
    return std::make_shared<const data::SceneResource>(support::spell_scene(options));
}

TEST(PhysicalWaveAssets, EachMissingNameGivesItsMessage) {
    for (const std::string& name : support::wave_scene_names()) {
        SCOPED_TRACE(name);
        const auto assets = load_physical_wave_assets(wave_scene({.missing = {name}}));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), "missing Lathrim " + name);
    }
    const struct {
        support::SpellSceneOptions options;
        const char* text;
    } cases[] = {
        {{.no_record = {"CMP_x042"}}, "missing physical wave clump"},
        {{.undrawable = {"CMP_x041"}}, "unresolved physical wave model"},
    };
    for (const auto& c : cases) {
        const auto assets = load_physical_wave_assets(wave_scene(c.options));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), c.text);
    }
}

TEST(PhysicalWaveAssets, MapsTheNineteenTextureKeysToTheirNames) {
    const auto scene = wave_scene();
    const auto assets = load_physical_wave_assets(scene);
    ASSERT_TRUE(assets) << assets.error();
    // The keys are not one unbroken run: 168 and 216 lie between mapped keys and must stay absent.
    // The size check catches a stray extra entry that the lookups below would not notice.
    ASSERT_EQ(assets->texture_keys.size(), 19u);
    EXPECT_EQ(assets->texture_keys.at(161), support::spell_scene_index(*scene, "CLT_x030"));
    EXPECT_EQ(assets->texture_keys.at(163), support::spell_scene_index(*scene, "CLT_x030c2"));
    EXPECT_EQ(assets->texture_keys.at(215), support::spell_scene_index(*scene, "CLT_x041c5"));
    EXPECT_EQ(assets->texture_keys.at(222), support::spell_scene_index(*scene, "CLT_x030c5"));
    EXPECT_FALSE(assets->texture_keys.contains(216));
    EXPECT_FALSE(assets->texture_keys.contains(168));
    EXPECT_EQ(assets->clumps[1], scene->metadata.clumps[1].second);
}

struct WaveFixture {
    // The flags make the models both lit and skinned, and two objects per clump let the tests tell
    // a per-object draw from a draw of the first object alone.
    std::shared_ptr<const data::SceneResource> scene = wave_scene({.objects_per_clump = 2, .model_flags = 0x3});
    PhysicalWaveAssets assets = *load_physical_wave_assets(scene);
    RecordingSpellDraws sink;
    SpellFamilyFrame frame{sink, {f(0), f(0), f(0)}, {.kind = data::COORDINATE_PLAIN}};
};

PhysicalWaveDraw wave_at(float x, float alpha) {
    return {.position = {f(x), f(0), f(0), f(1)},
            .rotation = {f(0), f(0), f(0), f(0)},
            .scale = {f(2), f(3), f(4), f(0)},
            .alpha = f(alpha),
            .clump = 80};
}

TEST(PhysicalWaveDraw, FadesWithDistanceAndDrawsEveryObject) {
    // The skip depends on the distance fade and not on the final alpha. At 4000 units the fade of
    // 0.5 turns 0.8 into 0.4, at 5000 it is 0 and nothing is drawn, but a record alpha of 0 at 100
    // units still yields requests.
    const struct {
        float x, alpha;
        std::optional<float> drawn;
    } cases[] = {{1000, 0.8f, 0.8f}, {4000, 0.8f, 0.4f}, {5000, 0.8f, {}}, {100, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        WaveFixture fx;
        draw_physical_wave(fx.assets, wave_at(c.x, c.alpha), fx.frame);
        if (!c.drawn) {
            EXPECT_TRUE(fx.sink.requests.empty());
            continue;
        }
        ASSERT_EQ(fx.sink.requests.size(), 2u);  // a zero alpha still reaches the clump draw
        const std::vector<std::uint32_t>& objects = fx.assets.clumps[1];
        for (std::size_t i = 0; i < 2; ++i) {
            const SpellClumpRequest& r = fx.sink.requests[i];
            EXPECT_EQ(r.model, objects[i] + support::SPELL_SCENE_MODEL_BASE);
            EXPECT_NEAR(r.alpha, *c.drawn, 1e-6);
            EXPECT_TRUE(r.lit);
            EXPECT_EQ(r.skin_count, 2u);  // skinned: one copy of W per object of the clump
            EXPECT_TRUE(r.overrides.empty());
            EXPECT_EQ(r.world[0], 2.0f);
            EXPECT_EQ(r.world[5], 3.0f);
            EXPECT_EQ(r.world[10], 4.0f);
            EXPECT_EQ(r.world[12], c.x);
        }
    }
}

TEST(PhysicalWaveDraw, OverridesOnlyWhenTheFlagIsSet) {
    // The pair {0, 0} is a placeholder saying that one override is expected. Its real indices
    // depend on the scene, which exists once the fixture is built inside the loop.
    const struct {
        std::uint8_t present;
        std::vector<draw::WordPair> expected;
    } cases[] = {{0, {}}, {1, {{0, 0}}}};
    for (const auto& c : cases) {
        WaveFixture fx;
        PhysicalWaveDraw record = wave_at(100, 1.0f);
        record.override_present = c.present;
        record.replacement_key = 162;
        record.replaced_key = 161;
        draw_physical_wave(fx.assets, record, fx.frame);
        ASSERT_EQ(fx.sink.requests.size(), 2u);
        std::vector<draw::WordPair> expected = c.expected;
        // The order within a pair is replaced first, replacement second: key 161 stands for
        // CLT_x030 and key 162 for CLT_x030c1. The record sets its two keys in the opposite order.
        if (!expected.empty())
            expected[0] = {support::spell_scene_index(*fx.scene, "CLT_x030"),
                           support::spell_scene_index(*fx.scene, "CLT_x030c1")};
        EXPECT_EQ(fx.sink.requests[0].overrides, expected);
        EXPECT_EQ(fx.sink.requests[1].overrides, expected);
    }
}

TEST(PhysicalWaveDraw, TurnsNativelyAndPlacesOnTheFieldRing) {
    WaveFixture fx;
    // One turn of the ring is 48000 units, so x 47900 unwraps to -100 near the origin at 100. The
    // eye is at that same point, which keeps the distance fade at 1.
    fx.frame.space = {.kind = data::COORDINATE_FIELD_RING, .origin = {f(100), f(0), f(0), f(1)}};
    fx.frame.eye = {f(-100), f(0), f(0)};
    PhysicalWaveDraw record = wave_at(47900, 1.0f);
    record.rotation = {f(0.5f), f(-1.25f), f(3.0f), f(9.0f)};
    draw_physical_wave(fx.assets, record, fx.frame);
    ASSERT_EQ(fx.sink.requests.size(), 2u);
    data::NativeMat4 expected{};
    expected[0][0] = f(2);
    expected[1][1] = f(3);
    expected[2][2] = f(4);
    expected[3][3] = f(1);
    // The order has to match the drawn matrix: scale, then turns about axes 0, 1 and 2, then
    // translation. The comparison below is exact, so even an equivalent order with other rounding
    // could fail. The fourth rotation component, 9, must have no effect. Adding the position last
    // keeps the turns from moving it.
    for (std::uint32_t axis = 0; axis < 3; ++axis) expected = data::vu_rotate_matrix(expected, axis, record.rotation[axis]);
    expected[3][0] = data::native_plus(expected[3][0], f(-100));
    expected[3][1] = data::native_plus(expected[3][1], f(0));
    expected[3][2] = data::native_plus(expected[3][2], f(0));
    EXPECT_EQ(fx.sink.requests[0].world, spell_host_matrix(expected));
    EXPECT_EQ(fx.sink.requests[0].world[12], -100.0f);
}

}  // namespace
}  // namespace ostwend::client
