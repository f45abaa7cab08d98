/*
 * Checks how one clump becomes draw commands: its parts are split by opacity, given their blend
 * state and bindings, culled against a circle, and tied to a callback if one is pending. The tests
 * push the fixture's torso clump with push() and read the commands in their final order with
 * finish(). Culling and callbacks are set on the layers beforehand, and finish() replaces the
 * layers, so those settings last for one round only. The bounds and blend helpers are also called
 * directly.
 */
#include "world/model/clump_draw.hpp"

#include "world/model/host_matrix.hpp"

#include "desktop/layers.hpp"
#include "model_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostwend::world {
namespace {

constexpr std::uint32_t TORSO_CLUMP = 6;  // an opaque part 0 and a half-opaque part 1, boxes over x 0..96

class ClumpDrawTest : public ::testing::Test {
protected:
    SharedScene scene = fixture::shared_model_scene(support::body_scene(), "body");
    desktop::Layers layers;
    ClumpShading shading;

    // Fills in what the caller left out: a null scene becomes the fixture's and clump id 0 the
    // torso. The opacity always comes from the argument, so a value set in extra is lost.
    void push(std::int16_t layer, float opacity, const ClumpDraw& extra = {}, bool blend_override = false,
              std::uint8_t mode = 0) {
        ClumpDraw clump = extra;
        clump.scene = clump.scene == nullptr ? scene.get() : clump.scene;
        clump.clump_id = clump.clump_id == 0 ? TORSO_CLUMP : clump.clump_id;
        clump.opacity = opacity;
        push_clump_draw(layers, layer, IDENTITY_MATRIX, std::move(clump), nullptr, shading, {}, blend_override, mode,
                        CLUMP_FAR, 1);
    }

    std::vector<draw::ModelDraw> finish() {
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        // The old layers were moved from, so a fresh object is needed before the next push. This
        // also drops the circle and the callbacks.
        layers = desktop::Layers{};
        std::vector<draw::ModelDraw> out;
        for (const draw::Cmd& cmd : list.cmds) out.push_back(*std::get<draw::Box<draw::ModelDraw>>(cmd));
        return out;
    }

    // Keeps the order of the parts, because the reverse order of sorted translucent parts is
    // itself being tested.
    static std::vector<std::pair<std::uint32_t, float>> parts_of(const draw::ModelDraw& d) {
        std::vector<std::pair<std::uint32_t, float>> out;
        for (const draw::DrawPart& p : d.parts) out.emplace_back(p.part_index, p.alpha);
        return out;
    }
};

TEST_F(ClumpDrawTest, PartsSplitIntoOpaqueAndSortedTranslucentCommands) {
    // A part's alpha is its own times the opacity, and the limits are 127/128 and 1/128. At
    // 127/128 part 0 snaps to 1 while the half part keeps 0.5 × 0.9921875 = 0.49609375. At 1/128
    // the half part falls to 1/256 and is dropped.
    const struct {
        const char* name;
        float opacity;
        std::vector<std::vector<std::pair<std::uint32_t, float>>> commands;
    } cases[] = {
        {"full opacity: grouped opaque first, then the sorted half part", 1.0f, {{{0, 1.0f}}, {{1, 0.5f}}}},
        {"half opacity: one sorted command in reverse part order", 0.5f, {{{1, 0.25f}, {0, 0.5f}}}},
        {"127/128 is opaque", 0.9921875f, {{{0, 1.0f}}, {{1, 0.49609375f}}}},
        {"1/128 is drawn translucent, its half part dropped", 0.0078125f, {{{0, 0.0078125f}}}},
        {"below 1/128 draws nothing", 0.0078124f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        push(5, c.opacity);
        std::vector<std::vector<std::pair<std::uint32_t, float>>> got;
        for (const draw::ModelDraw& d : finish()) got.push_back(parts_of(d));
        EXPECT_EQ(got, c.commands);
    }
}

TEST_F(ClumpDrawTest, CommandCarriesStateBindingsAndMatrices) {
    const Matrix4 object{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
    // Keyed by material: part 0 uses 8, so 0x1234 arrives split into the bytes 0x34 and 0x12. The
    // clump holds only the address, so the map must outlive the push.
    const TextureOverrides overrides{{8, 0x1234}};
    const std::vector<Matrix4> objects{object};
    ClumpDraw extra{.world = object, .objects = objects, .texture_overrides = &overrides,
                    .lights = LightSet{.directions = {}, .colours = {}, .ambient = {1, 1, 1}},
                    .extra_bound_clumps = {{7, 9}}, .palette_bindings = {{3, 4}}};
    shading = {.tag = SHADING_FOG, .slope = 1.5f, .fog_colour = 0x102030};
    push(5, 1.0f, extra);
    const auto draws = finish();
    ASSERT_EQ(draws.size(), 2u);
    const draw::ModelDraw& d = draws[0];
    EXPECT_EQ(d.source, "body");
    EXPECT_EQ(d.clump_id, TORSO_CLUMP);
    // An alpha of 1 is stored as 0x40, and the half part's 0.5 as 0x20.
    EXPECT_EQ(d.parts[0].alpha_byte, 0x40);
    EXPECT_EQ(d.parts[0].override_low, 0x34);
    EXPECT_EQ(d.parts[0].override_high, 0x12);
    EXPECT_EQ(draws[1].parts[0].alpha_byte, 0x20);
    EXPECT_EQ(draws[1].parts[0].override_low, 0);  // material 12 has no override
    // The view is the identity, so the product is the object matrix unchanged.
    EXPECT_EQ(d.model_view, object);
    EXPECT_EQ(d.object_view, objects);
    EXPECT_TRUE(d.articulated);
    EXPECT_EQ(d.extra_bound_clumps, (std::vector<draw::WordPair>{{7, 9}}));
    EXPECT_EQ(d.palette_bindings, (std::vector<draw::WordPair>{{3, 4}}));
    EXPECT_EQ(d.fog, (draw::ModelFog{.present = true, .slope = 1.5f, .colour = 0x102030}));
    EXPECT_EQ(d.state.depth, (draw::Depth{.write = true, .test = 2}));
    EXPECT_EQ(d.state.blend, (draw::Blend{0, 1, 0, 1, 0}));
    EXPECT_EQ(d.state.alpha_test.method, 5);
    EXPECT_EQ(d.far, CLUMP_FAR);
    EXPECT_FALSE(d.callback.has_value());
}

TEST_F(ClumpDrawTest, BlendModesAndOverrides) {
    const struct {
        std::uint8_t mode;
        bool override_set;
        draw::Blend blend;
    } cases[] = {
        {0, false, {0, 1, 0, 1, 0}}, {1, false, {0, 2, 0, 1, 0}}, {2, false, {2, 0, 0, 1, 0}},
        {3, false, {1, 2, 0, 0, 0}}, {6, true, {0, 2, 2, 1, 0x80}}, {8, true, {0, 1, 2, 1, 0x80}},
        {9, true, {0, 2, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.mode});
        EXPECT_EQ(clump_blend(c.mode, c.override_set), c.blend);
    }
    // The same full opacity gave two commands without the override. Here part 0 joins the sorted
    // command, whose alpha test method is 0 instead of the 5 seen on opaque parts.
    push(5, 1.0f, {}, true, 6);
    const auto draws = finish();
    ASSERT_EQ(draws.size(), 1u);  // a blending mode makes every part translucent
    EXPECT_EQ(draws[0].state.blend, (draw::Blend{0, 2, 2, 1, 0x80}));
    EXPECT_EQ(draws[0].state.alpha_test.method, 0);
}

TEST_F(ClumpDrawTest, CulledAgainstTheCircleFromLayerMinusTwenty) {
    // The boxes span x 0..96, y 0..64; the circle's centre lies 100 to their right.
    const struct {
        const char* name;
        std::int16_t layer;
        float radius;
        std::uint32_t enabled;
        bool drawn;
    } cases[] = {
        {"background layer never culled", -21, 50, 1, true},
        {"layer -20 culled", -20, 50, 1, false},
        {"touching the circle is drawn", -20, 100, 1, true},
        {"just outside", -20, 99.99f, 1, false},
        {"enabled word without bit 0 draws", -20, 50, 2, true},
        {"disabled", 0, 50, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The centre at x 196 is 100 from the nearest box edge at x 96, so a radius of 100 just
        // touches and 99.99 misses. The circle is set again for each case because finish()
        // discards it.
        layers.clump_bounds = {.enabled = c.enabled, .values = {196, 32, 0, c.radius}};
        push(c.layer, 1.0f);
        EXPECT_EQ(finish().size(), c.drawn ? 2u : 0u);
    }
    // Without boxes the bounds cannot be trusted: never culled.
    data::SceneResource boxless = *scene;
    // Only the copy loses its boxes. The circle set next is far away with a radius of 1, so it
    // would cull the clump if the bounds counted.
    boxless.model_links.at(TORSO_CLUMP).bounds.clear();
    layers.clump_bounds = {.enabled = 1, .values = {5000, 5000, 0, 1}};
    push(0, 1.0f, ClumpDraw{.scene = &boxless});
    EXPECT_EQ(finish().size(), 2u);
}

TEST_F(ClumpDrawTest, BoundsFlagsAndProjection) {
    const auto torso = scene->model_links.at(TORSO_CLUMP);
    // The last element makes w −1 for every point, which places the whole clump behind the eye.
    const Matrix4 behind_eye{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1};
    // At −100 the boxes span x −100 to −4. Without a margin they end left of the screen; with one
    // of 85.33 the limit moves out past −4 and the clump counts as visible.
    const struct {
        const char* name;
        Matrix4 root;
        Matrix4 projection;
        float margin;
        bool off_screen;
    } cases[] = {
        {"on screen", IDENTITY_MATRIX, IDENTITY_MATRIX, 0, false},
        {"left of the screen", host_translation(-200, 10, 0), IDENTITY_MATRIX, 0, true},
        {"partly inside the wide margin", host_translation(-100, 10, 0), IDENTITY_MATRIX, 85.333336f, false},
        {"the same without the margin", host_translation(-100, 10, 0), IDENTITY_MATRIX, 0, true},
        {"below the screen", host_translation(10, 500, 0), IDENTITY_MATRIX, 0, true},
        {"behind the eye", IDENTITY_MATRIX, behind_eye, 0, true},
        {"straddling the right edge", host_translation(480, 10, 0), IDENTITY_MATRIX, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClumpBounds bounds{.projection = c.projection, .margin = c.margin, .track_world = 1};
        accumulate_clump_bounds(bounds, torso, c.root, {}, std::nullopt);
        EXPECT_EQ(clump_bounds_off_screen(bounds), c.off_screen);
    }
    ClumpBounds tracked{.track_world = 1};
    // The optional vector widens the tracked box: its z of 10 raises the maximum from 0 to 10,
    // while its zeros leave x and y alone.
    accumulate_clump_bounds(tracked, torso, IDENTITY_MATRIX, {}, std::array{0.0f, 0.0f, 10.0f});
    EXPECT_EQ(tracked.min, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(tracked.max, (std::array<float, 3>{96, 64, 10}));
    ClumpBounds broken{.track_world = 1};
    // An infinite translation marks the bounds invalid, and invalid bounds never count as off
    // screen, so bad numbers lead to drawing rather than to a missing clump.
    accumulate_clump_bounds(broken, torso, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, INFINITY, 0, 0, 1}, {}, std::nullopt);
    EXPECT_TRUE(broken.invalid);
    EXPECT_FALSE(clump_bounds_off_screen(broken));
}

TEST_F(ClumpDrawTest, OnePresentationEntryPerCall) {
    int calls = 0;
    layers.model_callback = draw::DrawCallback::for_model([&calls](float, draw::ModelDraw&) { ++calls; });
    push(5, 1.0f);
    // The entry was made during the first push; with the pending callback gone, the second push
    // adds none and the count stays at 1.
    layers.model_callback.reset();
    push(5, 1.0f);
    ASSERT_EQ(layers.model_callbacks.size(), 1u);
    const auto draws = finish();
    ASSERT_EQ(draws.size(), 4u);
    // The newest group comes first: the second call's opaque command carries no index.
    EXPECT_FALSE(draws[0].callback.has_value());
    EXPECT_EQ(draws[1].callback, std::optional<std::uint64_t>{0});
    const int indexed = static_cast<int>(std::count_if(draws.begin(), draws.end(), [](const draw::ModelDraw& d) {
        return d.callback == std::optional<std::uint64_t>{0};
    }));
    // Both commands of the first call, opaque and translucent, point at the same entry 0.
    EXPECT_EQ(indexed, 2);
}

}  // namespace
}  // namespace ostwend::world
