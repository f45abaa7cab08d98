/*
 * Tests the pass that walks a frame's spell draw entries and sends each to its drawer. Some kinds
 * become requests in the recording sink; casts, phases and the ground, still and delayed clumps go
 * to the family drawers, which a fake records as text. A fixture owns the assets, sink, fake and
 * view, and its run call replaces the entry list and draws it once. The later tests look closely
 * at kinds the pass draws from its own assets: homing pieces, viewed clumps, spray pieces and
 * lightning rays.
 */
#include "client/effects/spells/spell_draw_pass.hpp"

#include "desktop/layers.hpp"
#include "spell_recording_sink.hpp"
#include "support/effect_scene.hpp"
#include "support/log_capture.hpp"
#include "support/native_words.hpp"
#include "support/spell_scene.hpp"
#include "world/model/model_types.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::client {
namespace {

using support::f;

// Clip scene models are numbered from a base plus the object number, so object 2 should be drawn
// as PASS_MODEL_A and object 4 as PASS_MODEL_C.
constexpr std::uint32_t PASS_MODEL_A = support::SPELL_CLIP_MODEL_BASE + 2;
constexpr std::uint32_t PASS_MODEL_C = support::SPELL_CLIP_MODEL_BASE + 4;
constexpr std::uint32_t PASS_MODEL_D = support::SPELL_CLIP_MODEL_BASE + 5;

// What the family drawers were handed, as one word per call.
struct SpellPassFamilies final : SpellFamilyDrawers {
    // Each entry starts with a word for the method called, followed by a field of the record, so a
    // record sent to the wrong drawer or with the wrong content changes the text.
    std::vector<std::string> calls;
    void start_cast_effect(const CastDraw& r, const SpellPassView&) override {
        calls.push_back("cast " + std::to_string(r.variant) + " " + std::to_string(r.index));
    }
    void pose_phase_actor(std::uint8_t set, const PhaseDraw&, const SpellPassView&) override {
        calls.push_back("phase " + std::to_string(set));
    }
    void update_ground_clump(const GroundClumpDraw& r, const SpellPassView&) override {
        calls.push_back("ground " + std::to_string(r.set));
    }
    void spawn_delayed_clump(const StillClumpDraw& r, const SpellPassView&) override {
        calls.push_back("still " + std::to_string(r.selector));
    }
    void advance_delayed_clump(const DelayedClumpDraw& r, const SpellPassView&) override {
        calls.push_back("delayed " + std::to_string(r.clump));
    }
};

// A function that returns a value cannot use ASSERT, so a failed load is reported by EXPECT and an
// empty sprite is returned instead of dereferencing the failed result.
SharedEffSprite pass_sprite(const char* name) {
    support::EffScene scene;
    scene.sprites = {support::EffSceneSprite{.name = name}};
    auto sprite = load_eff_resource(support::effect_scene_index(scene), name);
    EXPECT_TRUE(sprite) << sprite.error();
    return std::make_shared<const EffSprite>(sprite ? std::move(*sprite) : EffSprite{});
}

// Objects 2 and 4, rigid and unlit: homing group 7.
support::SpellClipScene pass_two_objects() { return {.objects = {{.object = 2}, {.object = 4}}}; }

template <typename T>
std::shared_ptr<const T> pass_share(T value) {
    return std::make_shared<const T>(std::move(value));
}

// Every kind's assets over small scenes: the families over the spell scene, homing and viewed clumps over
// clip scenes, ground-spray pieces 3 (sprite), 5 (models), 7 (both) and 16 (models).
struct SpellPassFixture {
    // Members are initialized in the order they are declared. The scenes, layers, lights and
    // environment therefore come before the view and the constructor body that use them.
    std::shared_ptr<const data::SceneResource> family_scene =
        pass_share(support::spell_scene({.sprites = support::ring_sprite_scene()}));
    std::shared_ptr<const data::SceneResource> spray_scene = pass_share(support::spell_scene());
    SpellDrawState state;
    RecordingSpellDraws sink;
    SpellPassFamilies families;
    desktop::Layers layers;
    world::LightRig lights;
    world::ClumpShading environment;
    SpellPassView view{.layers = layers,
                       .camera = support::effect_scene_camera(),
                       .screen = support::effect_scene_view(),
                       .eye = {f(0), f(0), f(0)},
                       .space = {.kind = data::COORDINATE_PLAIN},
                       .lights = lights,
                       .extra = &environment};

    // The homing and viewed scenes can be replaced by a test; the other assets are the same in
    // each fixture. Two rigid, unlit objects are the homing default, so a plain group 7 piece
    // gives two requests.
    explicit SpellPassFixture(support::SpellClipScene homing = pass_two_objects(), support::SpellClipScene viewed = {}) {
        SpellDrawAssets& a = state.assets;
        a.wave = *load_physical_wave_assets(family_scene);
        a.falling = *load_falling_assets(family_scene);
        a.burst = *load_burst_assets(family_scene);
        a.ring = *load_special_ring_assets(family_scene);
        a.homing_sprite = pass_sprite("EFF_x008");
        a.homing_scene = pass_share(support::spell_clip_scene(homing));
        a.homing_groups = {{7, {2, 4}}};
        // Names the model that receives a clip's keyed items, which the posed homing test relies
        // on.
        a.object_models = {{2, PASS_MODEL_C}};
        a.viewed_scene = pass_share(support::spell_clip_scene(viewed));
        a.spray_scene = spray_scene;
        // Piece 7 is also in the model table below, which makes it the case for deciding between
        // the two. Piece 9 is in neither table and serves as the bare piece.
        a.spray_sprites = {{3, pass_sprite("EFF_x402")}, {7, pass_sprite("EFF_x402")}};
        a.spray_models = {{5, {spray_object("CMP_x030")}},
                          {7, {spray_object("CMP_x030")}},
                          {16, {spray_object("CMP_x042")}}};
        a.ray_models = {spray_object("CMP_x041"), spray_object("CMP_x042")};
    }

    // Returns the object number the asset tables hold. A request carries the model number instead,
    // which spray_model gets by adding the scene's base; mixing the two makes a comparison fail by
    // that offset.
    std::uint32_t spray_object(const char* clump) const {
        const std::uint32_t name = support::spell_scene_index(*spray_scene, clump);
        return std::ranges::find(spray_scene->metadata.clumps, name, [](const auto& e) { return e.first; })->second.at(0);
    }
    std::uint32_t spray_model(const char* clump) const { return spray_object(clump) + support::SPELL_SCENE_MODEL_BASE; }

    // The entries are replaced but the sink and the fake keep their earlier calls, so a test that
    // runs twice has to account for what the first run recorded.
    void run(std::vector<SpellDrawEntry> entries) {
        state.entries = std::move(entries);
        draw_spell_entries(state, sink, families, view);
    }
};

HomingPieceDraw pass_homing_at(float x, float alpha = 1.0f) {
    return {.position = {f(x), f(0), f(0)}, .alpha = f(alpha), .group = 7};
}

ViewedClumpDraw pass_viewed_at(float x) { return {.position = {f(x), f(0), f(0)}, .in_view = true}; }

GroundSprayPieceDraw pass_spray_at(std::uint16_t piece, float x, float alpha = 1.0f) {
    return {.piece = piece, .position = {f(x), f(0), f(0)}, .scale = f(2), .roll = f(0.5f), .alpha = f(alpha)};
}

TEST(SpellDrawPass, EveryKindGoesToItsDrawer) {
    data::NativeMat4 ray = data::native_identity_matrix();
    ray[3] = {f(10), f(20), f(30), f(1)};
    // In the sink string, c is a clump request, p a posed object, s a sprite and m the setting of
    // shadow parameters. Homing gives two c because group 7 has two objects, and the ray gives two
    // because it has two models. The viewed clump sets the shadow parameters before its object.
    // Block and drain phases share one drawer and differ in the set number, 0 or 1.
    const struct {
        const char* name;
        SpellDrawEntry entry;
        std::string sink;  // the sink's calls in order
        std::vector<std::string> families;
    } cases[] = {
        {"0 wave", {SPELL_DRAW_WAVE, PhysicalWaveDraw{.alpha = f(1), .clump = 80}}, "c", {}},
        {"1 homing", {SPELL_DRAW_HOMING, pass_homing_at(100)}, "cc", {}},
        {"2 falling", {SPELL_DRAW_FALLING, FallingDraw{.clump = 1, .alpha = f(1)}}, "c", {}},
        {"3 burst", {SPELL_DRAW_BURST, BurstDraw{.alpha = f(1)}}, "c", {}},
        {"4 cast", {SPELL_DRAW_CAST, CastDraw{.variant = 2, .index = 5}}, "", {"cast 2 5"}},
        {"5 ring model", {SPELL_DRAW_RING_MODEL, RingModelDraw{.alpha = f(1)}}, "c", {}},
        {"6 block phase", {SPELL_DRAW_BLOCK_PHASE, PhaseDraw{.drawn = true}}, "", {"phase 0"}},
        {"7 drain phase", {SPELL_DRAW_DRAIN_PHASE, PhaseDraw{.drawn = true}}, "", {"phase 1"}},
        {"8 viewed clump", {SPELL_DRAW_VIEWED_CLUMP, pass_viewed_at(100)}, "mp", {}},
        {"9 special ring", {SPELL_DRAW_SPECIAL_RING, SpecialRingDraw{.size = f(1), .alpha = f(1), .piece = 166}}, "s", {}},
        {"10 ground clump", {SPELL_DRAW_GROUND_CLUMP, GroundClumpDraw{.set = 2}}, "", {"ground 2"}},
        {"11 spray piece", {SPELL_DRAW_SPRAY_PIECE, pass_spray_at(3, 100)}, "s", {}},
        {"12 still clump", {SPELL_DRAW_STILL_CLUMP, StillClumpDraw{.selector = 4}}, "", {"still 4"}},
        {"13 delayed clump", {SPELL_DRAW_DELAYED_CLUMP, DelayedClumpDraw{.clump = 8}}, "", {"delayed 8"}},
        {"14 lightning ray", {SPELL_DRAW_LIGHTNING_RAY, LightningRayDraw{ray}}, "cc", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpellPassFixture fx;
        fx.run({c.entry});
        EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), c.sink);
        EXPECT_EQ(fx.families.calls, c.families);
    }
}

TEST(SpellDrawPass, ListIsDrawnInOrderAndLeftUnchanged) {
    SpellPassFixture fx;
    // An empty list must leave both recorders untouched, which also means the second run starts
    // from empty records.
    fx.run({});
    EXPECT_TRUE(fx.sink.order.empty());
    EXPECT_TRUE(fx.families.calls.empty());

    const std::vector<SpellDrawEntry> entries{{SPELL_DRAW_SPRAY_PIECE, pass_spray_at(3, 100)},
                                              {SPELL_DRAW_CAST, CastDraw{.variant = 1}},
                                              {SPELL_DRAW_BURST, BurstDraw{.alpha = f(1)}},
                                              {SPELL_DRAW_VIEWED_CLUMP, pass_viewed_at(100)}};
    // The const list is copied into the state, so the original stays available to compare with
    // what the pass left behind. In "scmp" the cast is absent because it goes to the family
    // drawers.
    fx.run(entries);
    EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), "scmp");
    EXPECT_EQ(fx.families.calls, std::vector<std::string>{"cast 1 0"});
    ASSERT_EQ(fx.state.entries.size(), entries.size());
    EXPECT_EQ(std::get<GroundSprayPieceDraw>(fx.state.entries[0].record), pass_spray_at(3, 100));
}

TEST(SpellDrawPass, HomingPieceFadesWithDistance) {
    // The fade multiplies the record's alpha: at 4000 units it is (5000 - 4000) / 2000 = 0.5, so
    // 0.8 becomes 0.4. A result of 0 gives no request at all, whether distance or the record
    // caused it.
    const struct {
        const char* name;
        float x, record_alpha;
        std::optional<float> alpha;
    } cases[] = {
        {"near", 100, 0.8f, 0.8f},
        {"3000 units", 3000, 0.8f, 0.8f},
        {"4000 units: half", 4000, 0.8f, 0.4f},
        {"5000 units: hidden", 5000, 0.8f, {}},
        {"beyond", 9000, 1.0f, {}},
        {"transparent record", 100, 0.0f, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpellPassFixture fx;
        fx.run({{SPELL_DRAW_HOMING, pass_homing_at(c.x, c.record_alpha)}});
        ASSERT_EQ(fx.sink.requests.size(), c.alpha ? 2u : 0u);
        if (!c.alpha) continue;
        for (const SpellClumpRequest& r : fx.sink.requests) EXPECT_NEAR(r.alpha, *c.alpha, 1e-6f);
        EXPECT_EQ(fx.sink.requests[0].model, PASS_MODEL_A);
        EXPECT_EQ(fx.sink.requests[1].model, PASS_MODEL_C);
        EXPECT_EQ(fx.sink.requests[0].world[12], c.x);
    }
}

TEST(SpellDrawPass, HomingPieceChoosesSpriteClipOrGroup) {
    // The checks have an order: group 106 means the sprite even when a clip is present, then a
    // clip wins over the group map, and the map comes last. A group that the map lacks, such as 8,
    // draws nothing.
    const struct {
        const char* name;
        bool clip;
        std::int16_t group;
        std::string order;
    } cases[] = {
        {"group 106 without clip: the sprite", false, 106, "s"},
        {"group 106 with a clip: still only the sprite", true, 106, "s"},
        {"clip: its posed objects", true, 7, "pp"},
        {"group in the map", false, 7, "cc"},
        {"group not in the map: nothing", false, 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpellPassFixture fx;
        HomingPieceDraw piece = pass_homing_at(100);
        piece.clip_present = c.clip;
        piece.group = c.group;
        piece.sprite_frame = 2;
        fx.run({{SPELL_DRAW_HOMING, piece}});
        EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), c.order);
        if (c.order == "s") {
            EXPECT_EQ(fx.sink.sprites[0].first, fx.state.assets.homing_sprite.get());
            EXPECT_EQ(fx.sink.sprites[0].second.frame, 2);
            EXPECT_EQ(fx.sink.sprites[0].second.scale[0], f(1));
        }
    }
}

TEST(SpellDrawPass, HomingClipDrawsPosedObjectsWithTheirOwnState) {
    // Object 2 rigid and lit at 0.5, object 4 skinned in a group of three, object 5 without a model.
    support::SpellClipScene homing{
        .objects = {{.object = 2, .x = 10, .opacity = 0.5f, .flags = 1},
                    {.object = 4, .x = 20, .flags = 2},
                    {.object = 5, .x = 30, .drawable = false}},
        .keyed = std::pair<std::uint32_t, float>{5, 0.25f},
        .skin_groups = {{9}, {2, 4, 5}}};
    // The piece stands at x 4000 with scale 2, so object 2 at local x 10 lands at 4000 + 2 * 10 =
    // 4020 and object 4 at 4040. The distance fade is 0.5, which with opacity 0.5 gives object 2
    // an alpha of 0.25. Object 4 takes its matrices from the second skin group, the one that
    // contains it. Object 5 is not drawn but still fills the third place there; leaving it out
    // would shift or shorten the list.
    SpellPassFixture fx(homing);
    HomingPieceDraw piece = pass_homing_at(4000);  // half faded
    piece.clip_present = true;
    piece.scale = f(2);
    fx.run({{SPELL_DRAW_HOMING, piece}});
    ASSERT_EQ(fx.sink.posed.size(), 2u);
    const SpellPosedClumpRequest& a = fx.sink.posed[0].request;
    const SpellPosedClumpRequest& c = fx.sink.posed[1].request;
    EXPECT_EQ(a.model, PASS_MODEL_A);
    EXPECT_FLOAT_EQ(a.alpha, 0.25f);  // opacity times the faded alpha
    EXPECT_TRUE(a.lit);
    EXPECT_TRUE(a.skin.empty());
    // Placed through W: scale 2 at x 4000.
    EXPECT_FLOAT_EQ(a.world[12], 4020.0f);
    EXPECT_NEAR(a.world[0], 2.0f, 1e-5f);
    // Only the object the pair map sends to this model takes the keyed items.
    EXPECT_TRUE(a.keyed.empty());
    ASSERT_EQ(c.keyed.size(), 1u);
    EXPECT_EQ(c.keyed[0][0], 5u);
    EXPECT_EQ(c.model, PASS_MODEL_C);
    EXPECT_FLOAT_EQ(c.alpha, 0.5f);
    EXPECT_FALSE(c.lit);
    ASSERT_EQ(c.skin.size(), 3u);  // the group's matrices in group order
    EXPECT_FLOAT_EQ(c.skin[0][12], 4020.0f);
    EXPECT_FLOAT_EQ(c.skin[1][12], 4040.0f);
}

TEST(SpellDrawPass, HomingGroupSkinsWithCopiesOfItsMatrix) {
    // Without a clip there are no separate poses, so a skinned object gets the piece's one matrix
    // repeated for the two objects in the group. This path needs no skin group in the scene,
    // unlike the clip path below. The rigid object gets a count of 0.
    SpellPassFixture fx(support::SpellClipScene{.objects = {{.object = 2, .flags = 4}, {.object = 4, .flags = 1}}});
    fx.run({{SPELL_DRAW_HOMING, pass_homing_at(100)}});
    ASSERT_EQ(fx.sink.requests.size(), 2u);
    EXPECT_EQ(fx.sink.requests[0].skin_count, 2u);
    EXPECT_FALSE(fx.sink.requests[0].lit);
    EXPECT_EQ(fx.sink.requests[1].skin_count, 0u);
    EXPECT_TRUE(fx.sink.requests[1].lit);
}

TEST(SpellDrawPass, UngroupedSkinnedHomingObjectIsSkippedAndLoggedOnce) {
    support::SpellClipScene homing{.objects = {{.object = 2, .flags = 2}, {.object = 4}}};
    SpellPassFixture fx(homing);
    HomingPieceDraw piece = pass_homing_at(100);
    piece.clip_present = true;
    support::LogCapture log{"ostwend::client::spell_draw_pass"};
    // Object 2 is skinned but no skin group lists it, so it has no matrices to be drawn with.
    // Skipping it must not stop object 4, which is drawn for both entries, and the second entry
    // must not repeat the warning.
    fx.run({{SPELL_DRAW_HOMING, piece}, {SPELL_DRAW_HOMING, piece}});
    ASSERT_EQ(fx.sink.posed.size(), 2u);
    EXPECT_EQ(fx.sink.posed[0].request.model, PASS_MODEL_C);
    EXPECT_EQ(fx.sink.posed[1].request.model, PASS_MODEL_C);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "warning skinned homing object 2 belongs to no skin group; it is not drawn");
}

TEST(SpellDrawPass, ViewedClumpFadesCutsOffAndCastsShadows) {
    // The limit applies to opacity times fade and is strict: 0.0078125 is dropped, 0.008 is drawn.
    // The shadow does not depend on it, so it is expected even at 5000 units, where the fade is 0.
    // The object carries the lit flag, yet the request must come out unlit.
    const struct {
        const char* name;
        float x, opacity;
        bool drawn;
    } cases[] = {
        {"near", 100, 1.0f, true},
        {"opacity times fade exactly 1/128", 100, 0.0078125f, false},
        {"just above 1/128", 100, 0.008f, true},
        {"4000 units: half", 4000, 1.0f, true},
        {"5000 units", 5000, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpellPassFixture fx(pass_two_objects(), {.objects = {{.object = 4, .opacity = c.opacity, .flags = 1, .shadow = true}}});
        fx.run({{SPELL_DRAW_VIEWED_CLUMP, pass_viewed_at(c.x)}});
        EXPECT_EQ(fx.sink.shadow_params, (std::vector<std::pair<float, std::uint8_t>>{{450.0f, 128}}));
        ASSERT_EQ(fx.sink.posed.size(), c.drawn ? 1u : 0u);
        // The shadow is cast either way.
        ASSERT_EQ(fx.sink.shadows.size(), 1u);
        EXPECT_EQ(fx.sink.shadows[0].object, 4u);
        EXPECT_FLOAT_EQ(fx.sink.shadows[0].world[12], c.x);
        if (!c.drawn) continue;
        EXPECT_EQ(fx.sink.posed[0].request.model, PASS_MODEL_C);
        EXPECT_FALSE(fx.sink.posed[0].request.lit);  // the viewed clump draws without lights
        EXPECT_NEAR(fx.sink.posed[0].request.alpha, c.x == 4000 ? 0.5f : c.opacity, 1e-6f);
    }
}

TEST(SpellDrawPass, ViewedClumpOutOfViewOnlySetsTheShadowFloat) {
    SpellPassFixture fx(pass_two_objects(), {.objects = {{.object = 4, .shadow = true}}});
    ViewedClumpDraw clump = pass_viewed_at(100);
    // Being out of view suppresses the object and its shadow, but the shadow parameters are still
    // set. Returning before that step would leave the frame without the 450 that the viewed clump
    // gives it.
    clump.in_view = false;
    fx.run({{SPELL_DRAW_VIEWED_CLUMP, clump}});
    EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), "m");
    EXPECT_EQ(fx.sink.shadow_params[0].first, 450.0f);
}

TEST(SpellDrawPass, ViewedClumpWorldScalesTurnsAndPlaces) {
    SpellPassFixture fx(pass_two_objects(), {.objects = {{.object = 4}}});
    ViewedClumpDraw clump = pass_viewed_at(100);
    // Three different factors show that no axis is swapped or shared. With no turn set they stay
    // on the diagonal, and the position is not scaled.
    clump.scale = {f(2), f(3), f(4)};
    fx.run({{SPELL_DRAW_VIEWED_CLUMP, clump}});
    ASSERT_EQ(fx.sink.posed.size(), 1u);
    const draw::Matrix4& w = fx.sink.posed[0].request.world;
    EXPECT_NEAR(w[0], 2.0f, 1e-5f);
    EXPECT_NEAR(w[5], 3.0f, 1e-5f);
    EXPECT_NEAR(w[10], 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(w[12], 100.0f);
}

TEST(SpellDrawPass, SprayPieceFadesAndPicksSpriteOrModels) {
    // The case table needs model numbers before its fixtures exist. They can come from a separate
    // fixture because each one builds the same spray scene and so numbers its objects alike.
    SpellPassFixture probe;
    const std::uint32_t x030 = probe.spray_model("CMP_x030");
    const std::uint32_t x042 = probe.spray_model("CMP_x042");
    // Piece 16 differs from the other model pieces in two ways: its alpha must be strictly above
    // 1/128, and it is shaded with the view's extra environment. Piece 5 at exactly 1/128 is still
    // drawn, without that shading. Where both a sprite and models exist, as for piece 7, the
    // sprite is used alone. A fade of 0 drops both kinds of model piece.
    const struct {
        const char* name;
        std::uint16_t piece;
        float x, alpha;
        std::string order;
        std::uint32_t model;
        bool extra;
    } cases[] = {
        {"sprite", 3, 100, 1, "s", 0, false},
        {"sprite wins over a model list", 7, 100, 1, "s", 0, false},
        {"models", 5, 100, 1, "c", x030, false},
        {"16 above 1/128 with the environment", 16, 100, 0.008f, "c", x042, true},
        {"16 at exactly 1/128", 16, 100, 0.0078125f, "", 0, false},
        {"5 at 1/128", 5, 100, 0.0078125f, "c", x030, false},
        {"5000 units", 5, 5000, 1, "", 0, false},
        {"16 at 5000 units", 16, 6000, 1, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpellPassFixture fx;
        fx.run({{SPELL_DRAW_SPRAY_PIECE, pass_spray_at(c.piece, c.x, c.alpha)}});
        EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), c.order);
        if (c.order == "s") {
            const SpellSpriteRequest& s = fx.sink.sprites[0].second;
            EXPECT_EQ(s.scale[0], f(2));
            EXPECT_EQ(s.roll, f(0.5f));
            EXPECT_EQ(s.alpha, f(c.alpha));
        }
        if (c.order != "c") continue;
        const SpellClumpRequest& r = fx.sink.requests[0];
        EXPECT_EQ(r.model, c.model);
        EXPECT_FLOAT_EQ(r.alpha, c.alpha);
        // Compares addresses, so the request has to refer to the fixture's own environment and not
        // to a copy.
        EXPECT_EQ(r.shading, c.extra ? &fx.environment : nullptr);
        EXPECT_NEAR(r.world[0], 2.0f, 1e-5f);
    }
}

TEST(SpellDrawPass, BareSprayPieceIsSkippedAndLoggedOnce) {
    SpellPassFixture fx;
    support::LogCapture log{"ostwend::client::spell_draw_pass"};
    // The valid piece comes last, so its single c shows that the two skipped entries did not end
    // the walk through the list.
    fx.run({{SPELL_DRAW_SPRAY_PIECE, pass_spray_at(9, 100)},
            {SPELL_DRAW_SPRAY_PIECE, pass_spray_at(9, 100)},
            {SPELL_DRAW_SPRAY_PIECE, pass_spray_at(5, 100)}});
    EXPECT_EQ(std::string(fx.sink.order.begin(), fx.sink.order.end()), "c");
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning ground-spray piece 9 has neither a sprite nor a model list; it is not drawn"});
}

TEST(SpellDrawPass, FieldRingUnwrapsNearTheOrigin) {
    SpellPassFixture fx;
    // One turn of the ring is 48000 units, so x 47900 belongs at -100, 200 units from the eye at
    // 100. Taken literally it would be 47800 away and the homing and spray pieces would fade out
    // completely.
    fx.view.space = {.kind = data::COORDINATE_FIELD_RING, .origin = {f(100), f(0), f(0), f(1)}};
    fx.view.eye = {f(100), f(0), f(0)};
    data::NativeMat4 ray = data::native_identity_matrix();
    ray[3] = {f(47900), f(5), f(7), f(1)};
    fx.run({{SPELL_DRAW_HOMING, pass_homing_at(47900)},
            {SPELL_DRAW_SPRAY_PIECE, pass_spray_at(5, 47900)},
            {SPELL_DRAW_LIGHTNING_RAY, LightningRayDraw{ray}}});
    // Two homing objects, one spray model and two ray models. Index 4 is thus the second ray
    // model, whose y and z must pass through the unwrapping unchanged.
    ASSERT_EQ(fx.sink.requests.size(), 5u);
    for (const SpellClumpRequest& r : fx.sink.requests) EXPECT_FLOAT_EQ(r.world[12], -100.0f);
    EXPECT_FLOAT_EQ(fx.sink.requests[4].world[13], 5.0f);
    EXPECT_FLOAT_EQ(fx.sink.requests[4].world[14], 7.0f);
    EXPECT_FLOAT_EQ(fx.sink.requests[4].alpha, 1.0f);
    EXPECT_EQ(fx.sink.requests[4].shading, nullptr);
}

TEST(SpellPieceFade, FromFullToNothingOverTwoThousandUnits) {
    const struct {
        // Between the ends the fade is (5000 - d) / 2000, so 3500 gives 0.75 and 4000 gives 0.5.
        // It is clamped on both sides: 0 units does not exceed 1, and 20000 does not go below 0.
        float d, alpha;
    } cases[] = {{0, 1}, {3000, 1}, {3500, 0.75f}, {4000, 0.5f}, {5000, 0}, {20000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        // The offset is along y, while the drawing tests mostly move along x, so a distance that
        // ignored y would be caught here. The results are compared exactly, without a tolerance.
        EXPECT_EQ(spell_piece_fade({f(0), f(0), f(0)}, {f(0), f(c.d), f(0)}), f(c.alpha));
    }
}

}  // namespace
}  // namespace ostwend::client
