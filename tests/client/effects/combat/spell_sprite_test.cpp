/*
 * Takes a spell sprite from its loaded data to the layer it is drawn in. load_eff_resource reads
 * an EffSprite out of a synthetic index, build_spell_sprite_item projects it to a four-vertex
 * strip with its draw state, and submit_spell_sprite puts that strip in a layer with a callback
 * that calls on interpolation to rebuild it between two poses. The helpers fix one camera, one
 * view and a unit scale, so the expected corners depend on pose and frame alone. The last tests
 * cover the arc, reach and ring geometry, the bit-exact texel product and the random stream.
 */
#include "client/effects/combat/spell_sprite.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_matrix.hpp"
#include "desktop/layers.hpp"
#include "support/effect_scene.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::native_word;

const data::CameraRotation SPRITE_TEST_CAMERA = support::effect_scene_camera();

data::NativeMat4 sprite_test_view() { return support::effect_scene_view(); }

// Scales are held as native words, not floats. At 1.0 on both axes the test sprite covers 32 by 32
// on screen.
constexpr SpriteScale SPRITE_TEST_UNIT{data::native_word(1.0f), data::native_word(1.0f)};

// A failed load is recorded with ADD_FAILURE, since the ASSERT macros return without a value and
// cannot be used in a function that returns one. The caller then goes on with an empty sprite. The
// scene needs at least one sprite, as front() of an empty container is undefined.
EffSprite sprite_test_load(const support::EffScene& scene = {}) {
    const data::WbxIndex index = support::effect_scene_index(scene);
    auto sprite = load_eff_resource(index, scene.sprites.front().name);
    if (!sprite) ADD_FAILURE() << sprite.error();
    return sprite ? std::move(*sprite) : EffSprite{};
}

// Fixes alpha at 1.0 and the scale at one and passes no fog, so a test varies only the frame,
// position and angle. An empty result means that the quad cannot be drawn.
std::optional<SpellSpriteItem> sprite_test_build(const EffSprite& sprite, std::uint16_t frame,
                                                 data::NativeVec3 position = {}, float angle = 0.0f) {
    return build_spell_sprite_item(sprite, SPRITE_TEST_CAMERA, sprite_test_view(), position, frame, native_word(1.0f),
                                   SPRITE_TEST_UNIT, native_word(angle));
}

TEST(SpellSpriteLoad, LoadsTheNamedSpriteOverItsSheet) {
    support::EffScene scene;
    // This flag is what makes the wrap mode at the end Clamp; the blend test leaves the sheet
    // flags at their default and gets Repeat.
    scene.sheet_flags = 0x10;
    const data::WbxIndex index = support::effect_scene_index(scene);
    auto sprite = load_eff_resource(index, "EFF_x008");
    ASSERT_TRUE(sprite.has_value()) << sprite.error();
    EXPECT_EQ(sprite->source, "particle");
    EXPECT_EQ(sprite->object.patterns.size(), 3u);
    EXPECT_EQ(sprite->texture.palette, support::EFFECT_SCENE_PALETTE);
    EXPECT_EQ(sprite->texture.alpha_reference, 0x40);
    EXPECT_EQ(sprite->depth, (draw::Depth{true, 2}));
    EXPECT_EQ(sprite->layer, 20);

    // A named palette replaces the sheet's own.
    auto alt = load_eff_resource(index, "EFF_x008", "CLT_particle01");
    ASSERT_TRUE(alt.has_value()) << alt.error();
    EXPECT_EQ(alt->texture.palette, support::EFFECT_SCENE_ALT_PALETTE);
    // Building from the alternative sprite shows that the replaced palette travels past the load
    // into the texture reference that is drawn with.
    const auto item = sprite_test_build(*alt, 0);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->prim.state.texture,
              (draw::TextureRef{draw::DiscTexture{"particle", 0, static_cast<std::int32_t>(support::EFFECT_SCENE_ALT_PALETTE)}}));
    EXPECT_EQ(item->prim.state.wrap.mode, draw::WrapMode::Clamp);
}

// Every case spoils one thing, either in the scene or in the names asked for, and expects the
// exact text. Failed lookups say "missing", broken records start with "format:", and a palette
// that cannot be used is "unresolved".
TEST(SpellSpriteLoad, FaultsEndTheLoadWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(support::EffScene&)> edit;
        std::string sprite;
        std::optional<std::string> palette;
        std::string message;
    };
    // Names have to match whole: EFF_x00 is the start of the existing EFF_x008 and still finds
    // nothing. A count of 9 claims more patterns than the three the sprite has, which gives the
    // same message as having none.
    const Case cases[] = {
        {"no object of the name", [](support::EffScene&) {}, "EFF_x009", std::nullopt, "missing Lathrim EFF_x009"},
        {"empty name", [](support::EffScene&) {}, "", std::nullopt, "missing Lathrim "},
        {"name is a prefix", [](support::EffScene&) {}, "EFF_x00", std::nullopt, "missing Lathrim EFF_x00"},
        {"name without a record", [](support::EffScene& s) { s.sprites[0].record = false; }, "EFF_x008",
         std::nullopt, "format: missing Lathrim EFF object 3"},
        {"patterns cut short", [](support::EffScene& s) { s.sprites[0].count = 9; }, "EFF_x008", std::nullopt,
         "format: Lathrim EFF has missing or truncated patterns"},
        {"no patterns", [](support::EffScene& s) { s.sprites[0].patterns.clear(); }, "EFF_x008", std::nullopt,
         "format: Lathrim EFF has missing or truncated patterns"},
        {"texture not in the set", [](support::EffScene& s) { s.sprites[0].texture = 7; }, "EFF_x008",
         std::nullopt, "missing Lathrim EFF_x008 texture"},
        {"palette name missing", [](support::EffScene&) {}, "EFF_x008", "CLT_particle09",
         "missing Lathrim CLT_particle09"},
        {"palette name not a palette", [](support::EffScene&) {}, "EFF_x008", "TEX_particle00",
         "unresolved Lathrim EFF_x008 palette or mipmap packet"},
        {"sheet's own palette absent", [](support::EffScene& s) { s.sheet_palette = 40; }, "EFF_x008",
         std::nullopt, "unresolved Lathrim EFF_x008 palette or mipmap packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::EffScene scene;
        c.edit(scene);
        // The edit has to run before this call, because the load reads the index and not the
        // scene.
        const data::WbxIndex index = support::effect_scene_index(scene);
        // Without a palette name the shorter call is used, which falls back on the sheet's own
        // palette; an empty string would be a name to look up.
        const auto got = c.palette ? load_eff_resource(index, c.sprite, *c.palette) : load_eff_resource(index, c.sprite);
        // Stops the test if a case loads after all, because error() may not be read from a result
        // that holds a value.
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), c.message);
    }
}

TEST(SpellSpriteBuild, BlendModesPickTheirBlendAndAlphaTest) {
    // The last two rows set bits above the low three: 0xFFF8 & 7 = 0 and 0x000D & 7 = 5, so they
    // repeat the expectations of modes 0 and 5.
    const struct {
        std::uint16_t mode;
        draw::Blend blend;
        draw::AlphaTest test;
    } cases[] = {
        // Mode 0 tests alpha at (128 x 0x40) >> 7; the others never pass, so they write no depth.
        {0, {0, 1, 0, 1, 0}, {1, 5, 64}},
        {1, {0, 2, 0, 1, 0}, {1, 0, 0}},
        {2, {2, 0, 0, 1, 0}, {1, 0, 0}},
        {3, {1, 2, 0, 0, 0}, {1, 0, 0}},
        {4, {1, 2, 0, 0, 0}, {1, 0, 0}},
        {5, {0, 1, 2, 1, 0x80}, {1, 0, 0}},
        {6, {0, 2, 2, 1, 0x80}, {1, 0, 0}},
        {7, {2, 0, 2, 1, 0x80}, {1, 0, 0}},
        // Only the low three bits choose.
        {0xFFF8, {0, 1, 0, 1, 0}, {1, 5, 64}},
        {0x000D, {0, 1, 2, 1, 0x80}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        support::EffScene scene;
        // The mode is part of the sprite's data, so it is set in the scene and each case loads a
        // sprite of its own.
        scene.sprites[0].blend = c.mode;
        const auto item = sprite_test_build(sprite_test_load(scene), 0);
        ASSERT_TRUE(item.has_value());
        const draw::GsState& s = item->prim.state;
        EXPECT_EQ(s.blend, c.blend);
        EXPECT_EQ(s.alpha_test, c.test);
        // From here on the expectations are the same for each mode: blending must not disturb
        // wrapping, filtering, depth or the kind of primitive.
        EXPECT_EQ(s.wrap.mode, draw::WrapMode::Repeat);
        EXPECT_TRUE(s.tcc);
        EXPECT_TRUE(s.bilinear);
        EXPECT_EQ(s.depth, (draw::Depth{true, 2}));
        EXPECT_EQ(item->prim.kind, draw::PrimKind::TriangleStrip);
    }
}

TEST(SpellSpriteBuild, AlphaReferenceScalesWithTheSpriteAlpha) {
    support::EffScene scene;
    // The largest reference a byte can hold, chosen so that the scaled product no longer fits in
    // one.
    scene.alpha_reference = 0xFF;
    const EffSprite sprite = sprite_test_load(scene);
    // Calls the builder directly because the helper fixes alpha at 1.0, which would give only 4096
    // >> 5 = 128.
    const auto item = build_spell_sprite_item(sprite, SPRITE_TEST_CAMERA, sprite_test_view(), {}, 0, native_word(1.5f),
                                              SPRITE_TEST_UNIT, native_word(0.0f));
    ASSERT_TRUE(item.has_value());
    // Alpha (4096 x 1.5) >> 5 = 192; (192 x 255) >> 7 = 382, kept to its low byte.
    EXPECT_EQ(item->prim.vertices[0].rgba, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 192}));
    // 382 is 0x17E, so the reference becomes 0x7E, or 126. It wraps round and does not saturate at
    // 255.
    EXPECT_EQ(item->prim.state.alpha_test.reference, 382 & 0xFF);
}

// The frame is taken modulo the pattern count, so a running frame number needs no wrapping by the
// caller. One unit of x moves the quad one unit on screen, which is why a position of 4000 lands
// far outside the drawable area.
TEST(SpellSpriteBuild, QuadFacesTheCameraAtTheFramesPattern) {
    const EffSprite sprite = sprite_test_load();
    // The three patterns start at texels (0, 0), (8, 0) and (0, 8), and each is 8 texels wide and
    // high.
    const struct {
        std::uint16_t frame;
        float u0, v0;
    } cases[] = {
        {0, 0, 0}, {1, 8, 0}, {2, 0, 8},
        {3, 0, 0},  // the count itself wraps to pattern 0
        {5, 0, 8},  // 5 mod 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto item = sprite_test_build(sprite, c.frame);
        ASSERT_TRUE(item.has_value());
        const draw::VertexList& v = item->prim.vertices;
        // The size is asserted first because corners 0 and 3 are read by index below. They are
        // opposite corners, so between them they fix the whole quad: its centre is (256, 224) and
        // it reaches 16 each way.
        ASSERT_EQ(v.size(), 4u);
        // The y axis flips to the screen's: the quad's first corner is its bottom left on screen.
        EXPECT_EQ(v[0].x, 240.0f);
        EXPECT_EQ(v[0].y, 240.0f);
        EXPECT_EQ(v[3].x, 272.0f);
        EXPECT_EQ(v[3].y, 208.0f);
        EXPECT_EQ(v[0].u, c.u0);
        EXPECT_EQ(v[0].v, c.v0);
        EXPECT_EQ(v[3].u, c.u0 + 8);
        EXPECT_EQ(v[3].v, c.v0 + 8);
    }
    // Outside the drawable area nothing is built.
    EXPECT_FALSE(sprite_test_build(sprite, 0, {native_word(4000.0f), native_word(0), native_word(0)}).has_value());
}

TEST(SpellSpriteBuild, FogOnlyWhenEnabledIsOne) {
    const EffSprite sprite = sprite_test_load();
    // The last two params are the base and the slope of the fog. The colour is unpacked from its
    // low byte up, so 0x302010 gives 0x10, 0x20, 0x30.
    SpriteFog fog{.enabled = 1,
                  .params = {native_word(0.0f), native_word(255.0f), native_word(100.0f), native_word(2.0f)},
                  .colour = 0x302010};
    const auto build = [&](const SpriteFog& f) {
        return build_spell_sprite_item(sprite, SPRITE_TEST_CAMERA, sprite_test_view(), {}, 0, native_word(1.0f),
                                       SPRITE_TEST_UNIT, native_word(0.0f), &f);
    };
    const auto on = build(fog);
    ASSERT_TRUE(on.has_value());
    // base + slope x w = 100 + 2 x 8.
    EXPECT_EQ(on->prim.state.fog, (draw::Fog{1, 116, 0x10, 0x20, 0x30}));
    // 2 is non-zero and still gives the default fog, so the field must be compared with 1 and not
    // tested for truth.
    fog.enabled = 2;
    const auto off = build(fog);
    ASSERT_TRUE(off.has_value());
    EXPECT_EQ(off->prim.state.fog, draw::Fog{});
}

// The angle here is a 16-bit word in which a full turn is 0x10000, so it wraps by itself, unlike
// the float angle that the build helper takes.
SpritePose sprite_test_pose(float x, std::uint16_t frame, std::uint16_t angle) {
    return SpritePose{.position = {native_word(x), native_word(0.0f), native_word(0.0f)},
                      .alpha = native_word(1.0f),
                      .scale = SPRITE_TEST_UNIT,
                      .frame = frame,
                      .angle = angle};
}

TEST(SpellSpriteMotion, CallbackBlendsBetweenTheTwoPoses) {
    // The motion holds the sprite by shared pointer, so a callback stored in a layer can keep it
    // alive.
    const auto sprite = std::make_shared<const EffSprite>(sprite_test_load());
    const auto motion = [&](SpritePose from, SpritePose to, bool blend) {
        return SpellSpriteMotion{.sprite = sprite, .camera = SPRITE_TEST_CAMERA, .view = sprite_test_view(),
                                 .from = from, .to = to, .blend_patterns = blend};
    };
    // The primitive starts with one stray vertex. Finding exactly four afterwards shows that the
    // callback replaces the old vertices; appending would leave five.
    const auto run = [](const SpellSpriteMotion& m, float t) {
        draw::Prim prim;
        prim.vertices.push_back({});
        interpolate_spell_sprite(m, t, prim);
        return prim;
    };
    // The reference expected wherever no pattern blend applies: the sheet's texture with its
    // palette, and neither offset nor weight.
    const draw::TextureRef plain = draw::DiscTexture{"particle", 0, 1};

    // Halfway in position with the from frame; the texture blends toward the next pattern by 8 texels.
    const draw::Prim half = run(motion(sprite_test_pose(0, 0, 0), sprite_test_pose(8, 1, 0), true), 0.5f);
    ASSERT_EQ(half.vertices.size(), 4u);
    // Halfway from x = 0 to x = 8 is 4, which moves the corner from 240 to 244.
    EXPECT_EQ(half.vertices[0].x, 244.0f);
    EXPECT_EQ(half.vertices[0].u, 0.0f);
    // The offset is the next pattern's origin less the current one's, (8, 0) - (0, 0), and the
    // weight is t itself.
    EXPECT_EQ(half.state.texture,
              (draw::TextureRef{draw::DiscBlendTexture{"particle", {8.0f, 0.0f}, 0, 1, 0.5f}}));

    // Without blending the pattern stays and the texture is plain.
    const draw::Prim unblended = run(motion(sprite_test_pose(0, 0, 0), sprite_test_pose(8, 1, 0), false), 0.5f);
    EXPECT_EQ(unblended.state.texture, plain);

    // t = 1 is the to pose; its frame only when blending, and never a pattern blend.
    const draw::Prim end_blended = run(motion(sprite_test_pose(0, 0, 0), sprite_test_pose(8, 1, 0), true), 1.0f);
    EXPECT_EQ(end_blended.vertices[0].x, 248.0f);
    // Pattern 1 starts at u = 8, so the blended motion has arrived at the to frame.
    EXPECT_EQ(end_blended.vertices[0].u, 8.0f);
    EXPECT_EQ(end_blended.state.texture, plain);
    const draw::Prim end_plain = run(motion(sprite_test_pose(0, 0, 0), sprite_test_pose(8, 1, 0), false), 1.0f);
    EXPECT_EQ(end_plain.vertices[0].x, 248.0f);
    // The position reaches the to pose, yet the pattern is still that of the from frame, because
    // frames advance only when blending is on.
    EXPECT_EQ(end_plain.vertices[0].u, 0.0f);

    // Equal frames never blend.
    const draw::Prim same = run(motion(sprite_test_pose(0, 2, 0), sprite_test_pose(0, 2, 0), true), 0.5f);
    EXPECT_EQ(same.state.texture, plain);
}

TEST(SpellSpriteMotion, AngleTurnsTheShortWay) {
    const auto sprite = std::make_shared<const EffSprite>(sprite_test_load());
    // 0xFFF0 lies 16 steps before zero and 0x0010 lies 16 after, so the short way is 32 steps and
    // its middle is 0. A plain average of the two words would be 0x8000, half a turn away.
    const SpellSpriteMotion m{.sprite = sprite, .camera = SPRITE_TEST_CAMERA, .view = sprite_test_view(),
                              .from = sprite_test_pose(0, 0, 0xFFF0), .to = sprite_test_pose(0, 0, 0x0010)};
    draw::Prim prim;
    interpolate_spell_sprite(m, 0.5f, prim);
    const auto upright = sprite_test_build(*sprite, 0);
    ASSERT_EQ(prim.vertices.size(), 4u);
    ASSERT_TRUE(upright.has_value());
    // Through 0 the corners stay where the unturned quad has them; through half a turn they would swap.
    for (std::size_t i = 0; i < 4; ++i) {
        // The tolerance allows for rounding in the turn and still tells the two ways apart, since
        // swapped corners would be 32 off on each axis.
        EXPECT_NEAR(prim.vertices[i].x, upright->prim.vertices[i].x, 0.125f) << i;
        EXPECT_NEAR(prim.vertices[i].y, upright->prim.vertices[i].y, 0.125f) << i;
    }
}

// A pose that cannot be drawn is shown by an empty vertex list, so the old quad does not stay on
// screen at its last place.
TEST(SpellSpriteMotion, QuadThatStopsProjectingEmptiesTheEntry) {
    const auto sprite = std::make_shared<const EffSprite>(sprite_test_load());
    const SpellSpriteMotion m{.sprite = sprite, .camera = SPRITE_TEST_CAMERA, .view = sprite_test_view(),
                              .from = sprite_test_pose(0, 0, 0), .to = sprite_test_pose(8000, 0, 0)};
    // Starts from a full quad, so vertices left over from it would be noticed. The dereference
    // relies on the origin being drawable.
    draw::Prim prim = sprite_test_build(*sprite, 0)->prim;
    interpolate_spell_sprite(m, 1.0f, prim);
    EXPECT_TRUE(prim.vertices.empty());
}

TEST(SpellSpriteSubmit, PushesIntoTheSpritesLayerWithACallbackSharingTheSprite) {
    EffSprite loaded = sprite_test_load();
    // Set before the sprite becomes const behind its shared pointer. Since 60 differs from the 20
    // seen in the load test, finding the entry there shows that the sprite's own field picks the
    // layer.
    loaded.layer = 60;
    const auto sprite = std::make_shared<const EffSprite>(std::move(loaded));
    desktop::Layers layers;
    submit_spell_sprite(sprite, layers, SPRITE_TEST_CAMERA, sprite_test_view(), sprite_test_pose(0, 0, 0),
                        sprite_test_pose(8, 1, 0), true);
    // Off screen: nothing, and no reference kept.
    submit_spell_sprite(sprite, layers, SPRITE_TEST_CAMERA, sprite_test_view(), sprite_test_pose(8000, 0, 0),
                        sprite_test_pose(8000, 0, 0), true);
    // The plain form takes a single pose and the sprite by reference, so its entry has no callback
    // and shares no ownership.
    submit_spell_sprite_plain(*sprite, layers, SPRITE_TEST_CAMERA, sprite_test_view(), {}, 2, native_word(1.0f),
                              SPRITE_TEST_UNIT, native_word(0.0f));
    desktop::Layer* layer = layers.layers.find(60);
    ASSERT_NE(layer, nullptr);
    // Three submits leave two entries, because the one off screen adds none.
    ASSERT_EQ(layer->sorted.size(), 2u);
    // One reference is the local pointer and the other belongs to the first entry's callback.
    EXPECT_EQ(sprite.use_count(), 2);
    // depth = m33 / m32 = 8 / 4.
    EXPECT_EQ(layer->sorted[0].key, native_word(2.0f));
    ASSERT_TRUE(layer->sorted[0].entry.callback.has_value());
    EXPECT_FALSE(layer->sorted[1].entry.callback.has_value());

    // Taken by reference, so the callback rewrites the stored primitive in place, as it would
    // between two steps.
    draw::Prim& prim = std::get<draw::Prim>(layer->sorted[0].entry.cmd);
    (*layer->sorted[0].entry.callback)(1.0f, prim);
    EXPECT_EQ(prim.vertices[0].x, 248.0f);
    // Destroying the entries destroys the callback and with it the second reference. The layer
    // pointer and the primitive reference point into what is cleared and must not be used after
    // this.
    layers.layers.clear();
    EXPECT_EQ(sprite.use_count(), 1);
}

data::NativeVec4 sprite_test_point(float x, float y, float z = 0.0f) {
    return {native_word(x), native_word(y), native_word(z), native_word(1.0f)};
}

TEST(SpellSpriteSpawnerTests, ArcsReachAndTheRingsNearestCopy) {
    // The eye is at the origin and looks along +y, so a target's angle is measured from the y
    // axis.
    const data::ViewFrame view{.eye = sprite_test_point(0, 0), .look_at = sprite_test_point(0, 100)};
    // The rows bracket both limits: the arc ends somewhere between 60 and 75 degrees to the side,
    // and the reach between 1000, the length of (866, 500), and 2500.
    const struct {
        const char* name;
        data::NativeVec4 target;
        bool arc, arc_and_reach;
    } cases[] = {
        {"ahead and near", sprite_test_point(0, 500), true, true},
        {"ahead and far", sprite_test_point(0, 2500), true, false},
        {"60 degrees off", sprite_test_point(866, 500), true, true},
        {"75 degrees off", sprite_test_point(966, 259), false, false},
        {"behind", sprite_test_point(0, -500), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arc_test(view, c.target), c.arc);
        EXPECT_EQ(arc_and_reach_test(view, c.target), c.arc_and_reach);
    }

    data::ViewFrame ring = view;
    ring.space = {.kind = data::COORDINATE_FIELD_RING, .origin = sprite_test_point(100, 100)};
    // On the ring x repeats every 48000: 47950 is 47850 away from the origin's 100, while its copy
    // at -50 is only 150 away. The odd z and w show that the other components pass through
    // unchanged.
    const data::NativeVec4 across = {native_word(47950.0f), native_word(100.0f), native_word(5.0f), native_word(2.0f)};
    EXPECT_EQ(ring_nearest_position(view, across), across);
    EXPECT_EQ(ring_nearest_position(ring, across),
              (data::NativeVec4{native_word(-50.0f), native_word(100.0f), native_word(5.0f), native_word(2.0f)}));
}

TEST(SpellSpriteBuild, TexelCoordinatesAreTheNativeProductWithTheTextureSize) {
    // Every exponent of the coordinate beside every size exponent, signs, the lowest and highest fractions, the
    // words whose raised exponent reaches 255 or saturates, and the sizes of 2^11 and more that give 0.
    std::mt19937 engine{5297};
    const std::uint32_t fractions[] = {0x000000u, 0x000001u, 0x400000u, 0x7FFFFFu};
    std::vector<std::uint32_t> words;
    for (std::uint32_t e = 0; e < 256; ++e)
        for (const std::uint32_t sign : {0u, 0x80000000u}) {
            for (const std::uint32_t f : fractions) words.push_back(sign | e << 23 | f);
            // The engine has a fixed seed and mt19937 is fully specified, so the same words are
            // tested on every run and a failure can be repeated.
            for (int k = 0; k < 8; ++k) words.push_back(sign | e << 23 | (engine() & 0x7FFFFFu));
        }
    for (int k = 0; k < 20000; ++k) words.push_back(static_cast<std::uint32_t>(engine()));
    for (std::uint8_t exponent = 0; exponent < 16; ++exponent) {
        // The size is a power of two built straight from its bits: exponent 3 gives 130 << 23,
        // which is 8.0. From 11 up the expected factor is zero.
        const NativeFloat size = exponent < 11 ? NativeFloat{(127u + exponent) << 23} : NativeFloat{};
        for (const std::uint32_t bits : words)
            ASSERT_EQ(sprite_texel_coordinate(NativeFloat{bits}, exponent), data::native_mul_exact(NativeFloat{bits}, size))
                << std::hex << bits << " exponent " << std::dec << int{exponent};
    }
}

TEST(SpellSpriteRandom, ValuesAreTheHighBitsOfTheStream) {
    // A new stream has state 0. Each value comes from the state after the step: its high word
    // without the top bit, so 0xC0B18CCF is returned as 0x40B18CCF.
    data::LcgStream stream;
    EXPECT_EQ(lcg_next_value(stream), 0u);
    EXPECT_EQ(lcg_next_value(stream), 0x5851F42Du);
    EXPECT_EQ(stream.state, 0x5851F42D4C957F2Eull);
    // The top bit of the state is not part of the value.
    EXPECT_EQ(lcg_next_value(stream), 0x40B18CCFu);
    EXPECT_EQ(stream.state, 0xC0B18CCF4E252D17ull);
}

}  // namespace
}  // namespace ostwend::client
