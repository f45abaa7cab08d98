/*
 * Covers falling objects from asset load to drawn request, and the per-frame piece that produces
 * their records. The drawing tests hand a FallingDraw to draw_falling and read the recording sink.
 * The piece tests stop one step earlier: they check the alpha ramp by itself, then that
 * make_falling_piece_draw applies it, advances the counter and gives no record once the piece is
 * done.
 */
#include "client/effects/spells/falling.hpp"

#include "spell_recording_sink.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

std::shared_ptr<const data::SceneResource> falling_scene(const support::SpellSceneOptions& options = {}) {
    return std::make_shared<const data::SceneResource>(support::spell_scene(options));
}

TEST(FallingAssets, LoadFailuresNameTheirAsset) {
    for (const std::string& name : support::falling_scene_names()) {
        SCOPED_TRACE(name);
        const auto assets = load_falling_assets(falling_scene({.missing = {name}}));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), "missing Lathrim falling-spell asset " + name);
    }
    const struct {
        support::SpellSceneOptions options;
        const char* text;
    } cases[] = {
        {{.no_record = {"CMP_x300"}}, "missing Lathrim falling-spell clump"},
        {{.empty = {"CMP_x037"}}, "unresolved Lathrim falling-spell model CMP_x037"},
    };
    for (const auto& c : cases) {
        const auto assets = load_falling_assets(falling_scene(c.options));
        ASSERT_FALSE(assets);
        EXPECT_EQ(assets.error(), c.text);
    }
}

struct FallingFixture {
    std::shared_ptr<const data::SceneResource> scene = falling_scene();
    FallingAssets assets = *load_falling_assets(scene);
    RecordingSpellDraws sink;
    SpellFamilyFrame frame{sink, {f(0), f(0), f(0)}, {.kind = data::COORDINATE_PLAIN}};
};

// Lies about 374 units from an eye at the origin, well inside the 3000 units where the distance
// fade is still 1, so a test sees the record's own alpha.
FallingDraw falling_record(std::uint64_t clump, std::uint64_t variant) {
    return {.position = {f(100), f(200), f(300), f(1)}, .clump = clump, .variant = variant,
            .rotation = {f(0), f(0), f(0)}, .scale = f(2), .alpha = f(1)};
}

TEST(FallingDraw, VariantsReplaceThePaletteOfTheFifthClumpOnly) {
    // Clump numbers count from zero, so 4 is the fifth. Clump 4 with variant 3 swaps CLT_x037 for
    // CLT_x037c3; variant 0 keeps the palette as it is, and clump 2 ignores its variant.
    const struct {
        std::uint64_t clump, variant;
        const char* clump_name;
        const char* replacement;
    } cases[] = {{4, 3, "CMP_x037", "CLT_x037c3"}, {4, 0, "CMP_x037", nullptr}, {2, 3, "CMP_x100", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clump << "/" << c.variant);
        FallingFixture fx;
        draw_falling(fx.assets, falling_record(c.clump, c.variant), fx.frame);
        ASSERT_EQ(fx.sink.requests.size(), 1u);
        const std::uint32_t clump = support::spell_scene_index(*fx.scene, c.clump_name);
        // The scene keeps clumps as pairs of name index and object list, so the search projects to
        // the index. The name has to exist in the scene, since the found entry is dereferenced
        // directly.
        const auto& objects = std::ranges::find(fx.scene->metadata.clumps, clump, [](const auto& e) { return e.first; })->second;
        EXPECT_EQ(fx.sink.requests[0].model, objects[0] + support::SPELL_SCENE_MODEL_BASE);
        std::vector<draw::WordPair> expected;
        if (c.replacement)
            expected.push_back({support::spell_scene_index(*fx.scene, "CLT_x037"),
                                support::spell_scene_index(*fx.scene, c.replacement)});
        EXPECT_EQ(fx.sink.requests[0].overrides, expected);
    }
}

TEST(FallingDraw, PlacesScalesAndFades) {
    FallingFixture fx;
    draw_falling(fx.assets, falling_record(0, 0), fx.frame);
    ASSERT_EQ(fx.sink.requests.size(), 1u);
    // The uniform scale of 2 stands on the diagonal and the position fills the last row, so
    // translation is not scaled.
    EXPECT_EQ(fx.sink.requests[0].world, (draw::Matrix4{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 100, 200, 300, 1}));

    // The seam case has its eye at x 48500 and its object at x 500. On the ring the object is
    // placed one turn of 48000 further on, at 48500, which is a distance of zero. Without that
    // unwrapping the distance would be 48000, and the object would be dropped like the one at
    // 5000.
    const struct {
        const char* name;
        float x, alpha;
        data::CoordinateSpace space;
        std::optional<float> at_x;
    } cases[] = {
        {"alpha 0", 100, 0, {.kind = data::COORDINATE_PLAIN}, {}},
        {"too far", 5000, 1, {.kind = data::COORDINATE_PLAIN}, {}},
        {"across the ring seam", 500, 1, {.kind = data::COORDINATE_FIELD_RING, .origin = {f(47000), f(0), f(0), f(1)}}, 48500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FallingFixture near;
        near.frame.space = c.space;
        near.frame.eye = {f(c.at_x.value_or(0)), f(0), f(0)};
        FallingDraw record = falling_record(1, 0);
        record.position = {f(c.x), f(0), f(0), f(1)};
        record.alpha = f(c.alpha);
        draw_falling(near.assets, record, near.frame);
        ASSERT_EQ(near.sink.requests.size(), c.at_x ? 1u : 0u);
        if (c.at_x) EXPECT_EQ(near.sink.requests[0].world[12], *c.at_x);
    }
}

TEST(FallingPiece, FadeRampByFrame) {
    // The ramp rises by a tenth per frame up to frame 10, holds 1 through frame 297, then loses a
    // third per frame: 298 gives 2/3, 299 gives 1/3 and 300 gives 0. Later frames stay at 0 and do
    // not wrap or go negative.
    const struct {
        std::uint16_t t;
        float alpha;
    } cases[] = {{0, 0}, {5, 0.5f}, {10, 1}, {11, 1}, {296, 1}, {297, 1}, {298, 2.0f / 3}, {299, 1.0f / 3}, {300, 0}, {301, 0}, {9000, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(std::bit_cast<float>(fade_in_hold_out_alpha(c.t).bits), c.alpha, 1e-6) << c.t;
}

TEST(FallingPiece, CountsBySourceOrOwnCounterAndEnds) {
    // In both rows the alpha belongs to the counter the piece had on entry: 5 gives 0.5 and 301
    // gives 0. Afterwards the counter is 302, one past the source's 301 in the first row and one
    // past the piece's own 301 in the second, and the piece is done.
    const struct {
        bool own;
        std::uint16_t piece_counter;
        std::int16_t source_counter;
        float alpha;
    } cases[] = {{false, 5, 301, 0.5f}, {true, 301, 0, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.own);
        const FallingSource source{.position = {f(1), f(2), f(3)}, .rotation = {f(0.1f), f(0.2f), f(0.3f)},
                                   .counter = c.source_counter, .own_counter = c.own};
        // The piece holds a plain pointer to the source, which therefore has to outlive it.
        FallingPiece piece{.source = &source, .counter = c.piece_counter};
        const auto draw = make_falling_piece_draw(piece);
        ASSERT_TRUE(draw);
        EXPECT_EQ(*draw, (FallingDraw{.position = {f(1), f(2), f(3), f(1)}, .clump = 2, .variant = 0,
                                      .rotation = source.rotation, .scale = f(1), .alpha = f(c.alpha)}));
        EXPECT_TRUE(piece.done);
        EXPECT_EQ(piece.counter, 302);
        EXPECT_FALSE(make_falling_piece_draw(piece));
    }
}

}  // namespace
}  // namespace ostwend::client
