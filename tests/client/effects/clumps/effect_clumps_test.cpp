/*
 * Tests the drawing of clumps in a static and an animated form. For the static one,
 * clump_palette_swap turns a variant number into an optional palette pair, static_clump_opacity
 * turns a distance into an optional opacity, and draw_static_clump sends one request per node. The
 * animated form, draw_animated_clump, takes position, alpha and keyed state from the scene's
 * objects, and returns what it could not skin as faults. The drawing tests build a small scene
 * with spell_clip_scene and read back a RecordingSpellDraws, where static requests land in
 * `requests` and animated ones in `posed`.
 */
#include "client/effects/clumps/effect_clumps.hpp"

#include "../spells/spell_recording_sink.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// The scene fixture numbers models by object, so base + 2 and base + 4 are the models of objects 2
// and 4 in the scenes below.
constexpr std::uint32_t CLUMP_MODEL_A = support::SPELL_CLIP_MODEL_BASE + 2;
constexpr std::uint32_t CLUMP_MODEL_C = support::SPELL_CLIP_MODEL_BASE + 4;

// Element 12 is the x translation. Giving it a distinct value lets a test see how world and object
// offsets combine, as in 100 + 5 = 105 further down.
draw::Matrix4 clump_world_at(float x) {
    draw::Matrix4 w = world::IDENTITY_MATRIX;
    w[12] = x;
    return w;
}

TEST(EffectClumps, PaletteSwapPairsTheBaseWithTheVariant) {
    // Variant numbers count from 1 and 0 means no swap, so variant n pairs the base with
    // variants[n - 1]: 6 gives {40, 46}. With six variants, 7 is the first number past the end,
    // and it stops the program instead of returning an empty value.
    const ClumpModelSet set{.nodes = {2}, .base = 40, .variants = {41, 42, 43, 44, 45, 46}};
    EXPECT_FALSE(clump_palette_swap(set, 0).has_value());
    EXPECT_EQ(clump_palette_swap(set, 1), (draw::WordPair{40, 41}));
    EXPECT_EQ(clump_palette_swap(set, 6), (draw::WordPair{40, 46}));
    EXPECT_DEATH(clump_palette_swap(set, 7), "clump palette variant past its set's variants");
}

TEST(EffectClumps, StaticUsersFadeByDistanceAndDrawOnlyAboveZero) {
    // The distance factor multiplies the alpha: it is 1 at 3000, 0.5 at 4000, and at 5000 nothing
    // is drawn. An empty opacity means no draw at all, which is why zero and negative alphas
    // expect nullopt and not 0.
    const struct {
        const char* name;
        float distance, alpha;
        bool seen;
        std::optional<float> opacity;
    } cases[] = {
        {"3000 away: the whole alpha", 3000, 0.5f, true, 0.5f},
        {"4000 away: half", 4000, 1.0f, true, 0.5f},
        {"5000 away: hidden", 5000, 1.0f, true, std::nullopt},
        {"not seen", 100, 1.0f, false, std::nullopt},
        {"alpha 0 is not drawn", 100, 0.0f, true, std::nullopt},
        {"a negative alpha is not drawn", 100, -0.5f, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two points differ in y alone, so their distance is exactly the case's number.
        const auto o = static_clump_opacity({f(0), f(0), f(0)}, {f(0), f(c.distance), f(0)}, c.seen, f(c.alpha));
        ASSERT_EQ(o.has_value(), c.opacity.has_value());
        if (o) EXPECT_EQ(*o, f(*c.opacity));
    }
}

TEST(EffectClumps, StaticDrawPlacesEveryNodeWithTheSwap) {
    // Object 2 lit and rigid, object 4 skinned.
    const data::SceneResource scene =
        support::spell_clip_scene({.objects = {{.object = 2, .flags = 1}, {.object = 4, .flags = 2}}});
    const ClumpModelSet set{.nodes = {2, 4}, .base = 40, .variants = {41, 42}};
    RecordingSpellDraws sink;
    // Variant 2 picks variants[1], so both nodes are asked to show palette 42 in place of 40.
    draw_static_clump(sink, scene, set, clump_world_at(70), 0.25f, clump_palette_swap(set, 2), "validated cast model");
    ASSERT_EQ(sink.requests.size(), 2u);
    const SpellClumpRequest& lit = sink.requests[0];
    EXPECT_EQ(lit.model, CLUMP_MODEL_A);
    EXPECT_TRUE(lit.lit);
    EXPECT_EQ(lit.skin_count, 0u);  // lit but not skinned: lights and no skin list
    EXPECT_EQ(lit.world[12], 70.0f);
    EXPECT_EQ(lit.alpha, 0.25f);
    EXPECT_EQ(lit.overrides, (std::vector<draw::WordPair>{{40, 42}}));
    const SpellClumpRequest& skinned = sink.requests[1];
    EXPECT_EQ(skinned.model, CLUMP_MODEL_C);
    EXPECT_FALSE(skinned.lit);
    EXPECT_EQ(skinned.skin_count, 2u);  // one copy of W per node

    // Variant 0 gives an empty swap, which must reach the request as an empty override list and
    // not as a pair of the base with itself.
    RecordingSpellDraws plain;
    draw_static_clump(plain, scene, set, clump_world_at(0), 1.0f, clump_palette_swap(set, 0), "validated cast model");
    ASSERT_EQ(plain.requests.size(), 2u);
    EXPECT_TRUE(plain.requests[0].overrides.empty());
}

TEST(EffectClumps, StaticNodeWithoutAModelStopsWithTheUsersText) {
    // Object 4 exists but has no model, so the fault lies in the second node. The text in the
    // abort is the last argument of the call, which lets a user of the shared function be told
    // apart by its own message.
    const data::SceneResource scene = support::spell_clip_scene({.objects = {{.object = 2}, {.object = 4, .drawable = false}}});
    const ClumpModelSet set{.nodes = {2, 4}};
    RecordingSpellDraws sink;
    EXPECT_DEATH(draw_static_clump(sink, scene, set, clump_world_at(0), 1.0f, std::nullopt, "validated ground spell model"),
                 "validated ground spell model");
}

TEST(EffectClumps, AnimatedOpacityRulesOfTheUsers) {
    // The native cut-off looks at the product and not at the object's alpha: 0.015625 * 0.5 is
    // exactly 1/128 and is skipped, while 0.016 * 0.5 = 0.008 lies just above 1/128 and is drawn.
    // The plain rule has no lower limit, so a product of 0 still yields a request.
    const struct {
        const char* name;
        AnimatedClumpOpacity rule;
        float object_alpha, factor;
        bool drawn;
        float opacity;
    } cases[] = {
        {"cut-off: exactly 1/128 is skipped", AnimatedClumpOpacity::NativeCutOff, 0.015625f, 0.5f, false, 0},
        {"cut-off: just above is drawn", AnimatedClumpOpacity::NativeCutOff, 0.016f, 0.5f, true, 0.008f},
        {"cut-off: the native product", AnimatedClumpOpacity::NativeCutOff, 0.5f, 0.5f, true, 0.25f},
        {"plain: opacity 0 is drawn", AnimatedClumpOpacity::PlainProduct, 0.0f, 1.0f, true, 0.0f},
        {"plain: a factor of 0 is drawn", AnimatedClumpOpacity::PlainProduct, 1.0f, 0.0f, true, 0.0f},
        {"plain: the product", AnimatedClumpOpacity::PlainProduct, 0.5f, 0.5f, true, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::SceneResource scene =
            support::spell_clip_scene({.objects = {{.object = 2, .x = 5, .opacity = c.object_alpha}}});
        RecordingSpellDraws sink;
        const AnimatedClumpFaults faults =
            draw_animated_clump(sink, scene, {}, clump_world_at(100), f(c.factor), {.opacity = c.rule});
        EXPECT_FALSE(faults.ungrouped_skin.has_value());
        ASSERT_EQ(sink.posed.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(sink.posed[0].request.alpha, c.opacity);
        EXPECT_FLOAT_EQ(sink.posed[0].request.world[12], 105.0f);
    }
}

TEST(EffectClumps, AnimatedDrawSkinsKeysAndSkips) {
    // Object 2 lit with a keyed state, object 4 skinned in a group of three, object 5 without a model, object 7
    // skinned in no group.
    const data::SceneResource scene = support::spell_clip_scene(
        {.objects = {{.object = 2, .x = 10, .flags = 1},
                     {.object = 4, .x = 20, .flags = 2},
                     {.object = 5, .x = 30, .drawable = false},
                     {.object = 7, .x = 40, .flags = 4}},
         .keyed = std::pair<std::uint32_t, float>{5, 0.25f},
         .skin_groups = {{9}, {2, 4, 5}}});
    // Only object 2 is listed in the pairs, and only its request is expected to carry the keyed
    // state.
    const std::unordered_map<std::uint32_t, std::uint32_t> pairs{{2, CLUMP_MODEL_A}};
    const std::vector<draw::WordPair> palette{{40, 41}};
    RecordingSpellDraws sink;
    const AnimatedClumpFaults faults = draw_animated_clump(
        sink, scene, {}, clump_world_at(1000), f(1), {.palette = palette, .object_pairs = &pairs});
    // A skinned object outside the groups is reported by number and not drawn. Object 5, without a
    // model, is passed over without a fault, so two of the four objects remain.
    EXPECT_EQ(faults.ungrouped_skin, 7u);
    ASSERT_EQ(sink.posed.size(), 2u);
    const SpellPosedClumpRequest& a = sink.posed[0].request;
    EXPECT_EQ(a.model, CLUMP_MODEL_A);
    EXPECT_TRUE(a.lit);
    // Object 2 belongs to the group {2, 4, 5} but is not skinned itself: it lends its matrix to
    // object 4 and gets no skin list of its own.
    EXPECT_TRUE(a.skin.empty());
    ASSERT_EQ(a.keyed.size(), 1u);
    EXPECT_EQ(a.keyed[0][0], 5u);
    EXPECT_EQ(a.palette, palette);
    const SpellPosedClumpRequest& c = sink.posed[1].request;
    EXPECT_EQ(c.model, CLUMP_MODEL_C);
    EXPECT_TRUE(c.keyed.empty());
    // Object 5 draws nothing, yet it still counts as the group's third matrix. The first two are
    // the world's 1000 plus the objects' own x of 10 and 20.
    ASSERT_EQ(c.skin.size(), 3u);  // the group's matrices in group order
    EXPECT_FLOAT_EQ(c.skin[0][12], 1010.0f);
    EXPECT_FLOAT_EQ(c.skin[1][12], 1020.0f);
    EXPECT_EQ(c.palette, palette);
}

}  // namespace
}  // namespace ostwend::client
