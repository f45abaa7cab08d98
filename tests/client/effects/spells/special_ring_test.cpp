/*
 * Tests the special ring: its asset load, its two draw functions and the child pieces that feed
 * it. draw_special_ring sends a piece number either to a sprite or to a clump, and the two paths
 * treat the faded alpha differently. draw_ring_model works without a frame, so neither eye nor
 * coordinate space affects it. make_ring_child_draw advances a child's state and returns the
 * record that draw_special_ring would take.
 */
#include "client/effects/spells/special_ring.hpp"

#include "spell_recording_sink.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

std::shared_ptr<const data::SceneResource> ring_scene(support::SpellSceneOptions options = {}) {
    // Sprites are filled in when the caller gave none, so cases about clumps or palettes are not
    // stopped by a missing sprite. An explicitly empty sprite scene counts as given and stays
    // empty, which the "no sprites" case below relies on.
    if (!options.sprites) options.sprites = support::ring_sprite_scene();
    return std::make_shared<const data::SceneResource>(support::spell_scene(options));
}

TEST(SpecialRingAssets, LoadFailuresInOrder) {
    // Each row breaks one thing in a scene that otherwise loads. With no sprites at all, the
    // message names EFF_x701, the first one found missing.
    const struct {
        const char* name;
        support::SpellSceneOptions options;
        std::string text;
    } cases[] = {
        {"sprite 167 with 7 patterns", {.sprites = support::ring_sprite_scene(11, 7)},
         "unexpected Lathrim special charge pattern count"},
        {"no sprites", {.sprites = support::EffScene{.sprites = {}}}, "missing Lathrim EFF_x701"},
        {"no CMP_x037", {.missing = {"CMP_x037"}}, "missing Lathrim CMP_x037"},
        {"CMP_x707 without record", {.no_record = {"CMP_x707"}}, "missing Lathrim CMP_x707 clump"},
        {"CMP_x707 undrawable", {.undrawable = {"CMP_x707"}}, "unresolved Lathrim CMP_x707 models"},
        {"no CLT_x037", {.missing = {"CLT_x037"}}, "missing Lathrim CLT_x037"},
        {"no CLT_x037c6", {.missing = {"CLT_x037c6"}}, "missing Lathrim CLT_x037c6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto assets = load_special_ring_assets(ring_scene(c.options));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), c.text);
    }
}

struct RingFixture {
    std::shared_ptr<const data::SceneResource> scene = ring_scene();
    SpecialRingAssets assets = *load_special_ring_assets(scene);
    RecordingSpellDraws sink;
    SpellFamilyFrame frame{sink, {f(0), f(0), f(0)}, {.kind = data::COORDINATE_PLAIN}};
    // Gives the model number a request should carry for the first object of the named clump. The
    // name must be in the scene, because the search result is dereferenced without a test for the
    // end.
    std::uint32_t model_of(const char* clump) const {
        const std::uint32_t name = support::spell_scene_index(*scene, clump);
        const auto& entry = *std::ranges::find(scene->metadata.clumps, name, [](const auto& e) { return e.first; });
        return entry.second.at(0) + support::SPELL_SCENE_MODEL_BASE;
    }
};

TEST(SpecialRingDraw, ClumpPiecesFadeAndPickTheirClump) {
    // Piece 172 selects CMP_x707, while 171 and 7 both select CMP_x037. The faded alpha has to be
    // strictly above 1/128, which is 0.0078125: that exact value is dropped and 0.008 is drawn. At
    // 4000 units an alpha of 1 becomes 0.5, and at 5000 it becomes 0 and falls under the same
    // limit.
    const struct {
        const char* name;
        std::uint16_t piece;
        float x, alpha;
        const char* clump;
        std::optional<float> drawn;
    } cases[] = {
        {"CMP_x707", 172, 100, 1, "CMP_x707", 1},
        {"CMP_x037 by 171", 171, 4000, 1, "CMP_x037", 0.5f},
        {"CMP_x037 by 7", 7, 100, 1, "CMP_x037", 1},
        {"beyond 5000", 171, 5000, 1, "CMP_x037", {}},
        {"exactly 1/128", 171, 100, 0.0078125f, "CMP_x037", {}},
        {"just above 1/128", 171, 100, 0.008f, "CMP_x037", 0.008f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingFixture fx;
        draw_special_ring(fx.assets, {.position = {f(c.x), f(0), f(0), f(1)}, .size = f(3), .alpha = f(c.alpha), .piece = c.piece},
                          fx.frame);
        EXPECT_TRUE(fx.sink.sprites.empty());
        ASSERT_EQ(fx.sink.requests.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(fx.sink.requests[0].model, fx.model_of(c.clump));
        EXPECT_NEAR(fx.sink.requests[0].alpha, *c.drawn, 1e-6);
        EXPECT_EQ(fx.sink.requests[0].world[0], 3.0f);
        EXPECT_EQ(fx.sink.requests[0].world[12], c.x);
    }
}

TEST(SpecialRingDraw, SpritePiecesGoToTheSpriteAtAnyAlpha) {
    RingFixture fx;
    // At 6000 units the fade is 0, which would drop a clump piece. A sprite piece is still handed
    // on with alpha 0, so the 1/128 limit must not be applied before the choice between sprite and
    // clump. Its single size is used for both scale axes.
    draw_special_ring(fx.assets, {.position = {f(6000), f(0), f(0), f(1)}, .size = f(2), .alpha = f(1), .piece = 167,
                                  .sprite_frame = 5},
                      fx.frame);
    ASSERT_EQ(fx.sink.sprites.size(), 1u);
    EXPECT_EQ(fx.sink.sprites[0].first, fx.assets.sprites[1].get());
    EXPECT_EQ(fx.sink.sprites[0].second.alpha, f(0));
    EXPECT_EQ(fx.sink.sprites[0].second.frame, 5);
    EXPECT_EQ(fx.sink.sprites[0].second.scale, (std::array{f(2), f(2)}));
    EXPECT_EQ(fx.assets.sprites[1]->object.patterns.size(), 8u);
    EXPECT_TRUE(fx.sink.requests.empty());
}

TEST(SpecialRingDraw, OverridesOfVariantsAndTheRingModel) {
    RingFixture fx;
    const std::uint32_t base = support::spell_scene_index(*fx.scene, "CLT_x037");
    draw_special_ring(fx.assets, {.position = {f(0), f(0), f(0), f(1)}, .size = f(1), .alpha = f(1), .piece = 171,
                                  .override_present = true, .override_variant = 4},
                      fx.frame);
    // Far from the eye and unfaded, always variant 1.
    draw_ring_model(fx.assets, {.position = {f(90000), f(0), f(0), f(0)}, .scale = {f(1), f(1), f(1), f(0)}, .alpha = f(0.5f)},
                    fx.sink);
    // This alpha is exactly 1/128 and must draw nothing, which is why the count below is two and
    // not three.
    draw_ring_model(fx.assets, {.alpha = f(0.0078125f)}, fx.sink);
    ASSERT_EQ(fx.sink.requests.size(), 2u);
    EXPECT_EQ(fx.sink.requests[0].overrides,
              (std::vector<draw::WordPair>{{base, support::spell_scene_index(*fx.scene, "CLT_x037c4")}}));
    EXPECT_EQ(fx.sink.requests[1].overrides,
              (std::vector<draw::WordPair>{{base, support::spell_scene_index(*fx.scene, "CLT_x037c1")}}));
    EXPECT_EQ(fx.sink.requests[1].alpha, 0.5f);
    EXPECT_EQ(fx.sink.requests[1].world[12], 90000.0f);
}

TEST(RingChild, StepsIntoItsRecord) {
    // Variant 0 uses piece 171 without an override, and variant 4 uses the same piece with
    // override 4. Variant 7, which comes with marker 1, switches to piece 7 and needs no override.
    const struct {
        const char* name;
        std::uint32_t variant;
        std::uint8_t marker;
        std::uint16_t piece;
        bool override_present;
    } cases[] = {{"variant 0", 0, 0, 171, false}, {"variant 7", 7, 1, 7, false}, {"variant 4", 4, 0, 171, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RingChild spray{.kind = 3, .position = {f(1), f(2), f(3), f(1)},
                        .state = data::SprayGrowth{.size = f(1), .alpha = f(1), .variant = c.variant, .marker = c.marker}};
        // The copy is taken and stepped before the call below, so it shows what one growth step
        // gives from the same starting state. The record must carry the size and alpha after that
        // step, not the initial values of 1.
        data::SprayGrowth stepped = std::get<data::SprayGrowth>(spray.state);
        data::ground_spray_growth(stepped);
        const SpecialRingDraw draw = make_ring_child_draw(spray);
        EXPECT_EQ(draw.piece, c.piece);
        EXPECT_EQ(draw.override_present, c.override_present);
        if (c.override_present) EXPECT_EQ(draw.override_variant, c.variant);
        EXPECT_EQ(draw.size, stepped.size);
        EXPECT_EQ(draw.alpha, stepped.alpha);
        EXPECT_EQ(draw.position, spray.position);
    }
    RingChild clump{.kind = 2, .state = data::RingClumpChild{.size = f(1), .target = f(2), .alpha = f(1), .duration = 30}};
    const SpecialRingDraw draw = make_ring_child_draw(clump);
    EXPECT_EQ(draw.piece, 172);
    EXPECT_EQ(draw.sprite_frame, 0);
    // The size is read from the child's state after the call, so the record and the stored state
    // have to agree.
    EXPECT_EQ(draw.size, std::get<data::RingClumpChild>(clump.state).size);
}

}  // namespace
}  // namespace ostwend::client
