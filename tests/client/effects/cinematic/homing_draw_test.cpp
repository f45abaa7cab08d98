/*
 * Tests the drawing half of the homing cinematics. Each test puts visuals straight into
 * fx.world.outputs, or fills the screen rectangles and the tint, and lets the drawing code turn
 * them into requests. Most of them use a recording sink, which keeps clump, posed clip and sprite
 * requests in separate lists along with their common order; others go through the desktop layers.
 * The assets are loaded afresh for each test, and the expected model ids are looked up in them by
 * name, so the tests do not depend on fixed ids.
 */
#include "client/effects/cinematic/homing_draw.hpp"

#include "../spells/spell_recording_sink.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/effect/cinematic_steps/falling_models.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/effect_scene.hpp"
#include "support/homing_member.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "world/model/pose.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;
using support::f;

// Throws the loader's message, so a test whose assets fail to load reports the reason and does not
// go on with an empty state.
HomingCinematicFx homing_draw_loaded() {
    auto loaded = load_homing_cinematic_assets(support::homing_member_source());
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

NativeVec4 homing_at(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(1)}; }
NativeVec4 homing_unit() { return {f(1), f(1), f(1), f(1)}; }

// Model id of the clump's first node, which is the one the tests compare; an unknown name throws
// from at().
std::uint32_t clump_model(const HomingCinematicFx& fx, const std::string& name) {
    return data::scene_object_model(*fx.scene, fx.clumps.at(name).front()).id;
}

// Finds a clip's model by posing it at its stored cursor and taking the first object, since a clip
// names objects and not a model.
std::uint32_t clip_model(const HomingCinematicFx& fx, const std::string& name) {
    const auto pose = world::evaluate_clip_pose(fx.clips.at(name), *fx.scene, world::IDENTITY_MATRIX);
    return data::scene_object_model(*fx.scene, pose.front().object_id).id;
}

// What one visual asked to draw: 'c' a clump object, 'p' a posed clip object, 's' a sprite.
struct HomingDrawn {
    char kind = 'c';
    std::string asset;        // the clump or clip name; the sprite's index for a sprite
    // The expected palette swaps; a sprite has none to compare.
    std::vector<draw::WordPair> swaps;
};

TEST(HomingVisuals, EachKindDrawsItsAssetWithItsSwaps) {
    HomingCinematicFx fx = homing_draw_loaded();
    data::WaterPiece water{.position = homing_at(10, 20), .scale = homing_unit(), .value = f(0.5f)};
    // The asset's name picks the clump to draw, so a water piece has to carry one.
    water.asset = "CMP_x203a";
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    const auto x031 = [&](std::size_t slot) { return std::vector<draw::WordPair>{fx.swaps.x031[slot]}; };
    // The variant picks the model's letter: 2 gives CMP_x202c and 3 gives CMP_x102d. The scale is
    // set to one.
    const auto falling = [&](std::uint8_t variant) {
        data::FallingPiece piece;
        piece.position = homing_at(5, 6, 7);
        piece.further = homing_unit();
        piece.drawn = variant;
        return piece;
    };
    // Cases of the same kind differ in what picks the asset. Flash codes 161 and 167 take flash
    // palettes 0 and 6 on one clump, while 194 and 202 move to other clumps with swaps of their
    // own. A piece shows a clip or a still clump by its flag, and falling wood with a clip asks
    // for two draws, the clip first. The letter is not always the index: an earth projectile of
    // variant 3 is CMP_x406e.
    const struct {
        const char* name;
        data::CinematicOutput visual;
        std::vector<HomingDrawn> drawn;
    } cases[] = {
        {"0 water piece", data::WaterPieceOutput{water}, {{'c', "CMP_x203a", {}}}},
        {"1 wood core", data::ClipOutput{f(1), {512, 256}, homing_at(0, 0), upright, homing_unit()}, {{'p', "ANM_x403", {}}}},
        {"2 model", data::ModelOutput{f(1), homing_at(0, 0), upright, homing_unit(), "CMP_x407_1"}, {{'c', "CMP_x407_1", {}}}},
        {"3 orb", data::OrbOutput{{256, 256}, homing_at(0, 0), upright, homing_unit()}, {{'p', "ANM_x603", {}}}},
        {"4 centre", data::CentreOutput{homing_at(0, 0)}, {{'s', "2", {}}}},
        {"5 animated piece", data::PieceOutput{homing_at(0, 0), upright, homing_unit(), f(1), 1, {}, "ANM_x605"},
         {{'p', "ANM_x605", {}}}},
        {"5 still piece", data::PieceOutput{homing_at(0, 0), upright, homing_unit(), f(1), 0, {}, "CMP_x101b"},
         {{'c', "CMP_x101b", {}}}},
        {"6 falling water", data::FallingOutput{8, 0, falling(2), 0, {}}, {{'c', "CMP_x202c", {}}}},
        {"6 falling earth", data::FallingOutput{4, 0, falling(3), 0, {}}, {{'c', "CMP_x102d", {}}}},
        {"6 falling wood", data::FallingOutput{16, 0, falling(0), 1, {256, 256}},
         {{'p', "ANM_x300", {}}, {'c', "CMP_x100", {}}}},
        {"8 water projectile", data::HomingOutput{homing_at(0, 0), upright, homing_unit(), f(1), 0, 0, 1, 0, {}},
         {{'c', "CMP_x202b", {}}}},
        {"8 earth projectile", data::HomingOutput{homing_at(0, 0), upright, homing_unit(), f(1), 0, 2, 3, 0, {}},
         {{'c', "CMP_x406e", {}}}},
        {"8 animated projectile", data::HomingOutput{homing_at(0, 0), upright, homing_unit(), f(1), 0, 3, 0, 1, {}},
         {{'p', "ANM_x502", {}}}},
        {"7 bolt segment", data::ThunderSegment{data::native_identity_matrix(), f(1), 0}, {{'c', "CMP_x012", {}}}},
        {"9 marker of water", data::TriggerOutput{8, homing_at(0, 0), homing_unit(), f(1)}, {{'c', "CMP_x031", x031(1)}}},
        {"9 marker of earth", data::TriggerOutput{4, homing_at(0, 0), homing_unit(), f(1)}, {{'c', "CMP_x031", x031(0)}}},
        {"10 emitter 136", data::EmitterOutput{136, homing_at(0, 0), f(1), 3}, {{'s', "0", {}}}},
        {"10 emitter 140", data::EmitterOutput{140, homing_at(0, 0), f(1), 3}, {{'s', "7", {}}}},
        {"11 shot", data::ShotOutput{homing_at(0, 0), upright, 0, f(1), "CMP_x102c"}, {{'c', "CMP_x102c", {}}}},
        {"12 drop", data::WaterSnapshotOutput{data::WaterDropSnapshot{{f(1), f(0)}, 2, homing_at(0, 0), homing_unit()}},
         {{'s', "5", {}}}},
        {"12 falling water", data::WaterSnapshotOutput{data::FallingSnapshot{0, falling(3)}}, {{'c', "CMP_x202d", {}}}},
        {"13 flash 161", data::GroundFadeOutput{161, f(1), f(1), homing_at(0, 0), upright},
         {{'c', "CMP_x030", {fx.flash_palettes[0]}}}},
        {"13 flash 167", data::GroundFadeOutput{167, f(1), f(1), homing_at(0, 0), upright},
         {{'c', "CMP_x030", {fx.flash_palettes[6]}}}},
        {"13 flash 194", data::GroundFadeOutput{194, f(1), f(1), homing_at(0, 0), upright},
         {{'c', "CMP_x037", {fx.swaps.x037[2]}}}},
        {"13 flash 202", data::GroundFadeOutput{202, f(1), f(1), homing_at(0, 0), upright},
         {{'c', "CMP_x038", {fx.swaps.x003[1]}}}},
        {"14 animated object", data::AnimatedOutput{32, f(1), {}, homing_at(0, 0), upright, homing_unit()},
         {{'p', "ANM_x305", fx.element_palettes.at(32)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole list, so nothing from the case before is drawn again.
        fx.world.outputs = {c.visual};
        RecordingSpellDraws sink;
        draw_homing_visuals(fx, sink, {.no_ring = true});
        ASSERT_EQ(sink.order.size(), c.drawn.size());
        // The sink keeps one list per sort of request, so each sort needs its own position;
        // sink.order ties them together.
        std::size_t clumps = 0, posed = 0, sprites = 0;
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            const HomingDrawn& want = c.drawn[i];
            ASSERT_EQ(sink.order[i], want.kind);
            if (want.kind == 'c') {
                const SpellClumpRequest& r = sink.requests[clumps++];
                EXPECT_EQ(r.model, clump_model(fx, want.asset));
                EXPECT_EQ(r.overrides, want.swaps);
            } else if (want.kind == 'p') {
                const SpellPosedClumpRequest& r = sink.posed[posed++].request;
                EXPECT_EQ(r.model, clip_model(fx, want.asset));
                EXPECT_EQ(r.palette, want.swaps);
            } else {
                // Compares the pointer, so it has to be the very sprite loaded at that index and
                // not an equal copy.
                EXPECT_EQ(sink.sprites[sprites++].first, fx.sprites[std::stoul(want.asset)].get());
            }
        }
    }
}

TEST(HomingVisuals, PlacementMatricesFollowTheKind) {
    HomingCinematicFx fx = homing_draw_loaded();
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    // Draws one visual and gives back the matrix of its only clump request. With no request it
    // returns an empty matrix, so the comparisons fail instead of reading past an empty list.
    const auto drawn_world = [&](const data::CinematicOutput& visual, const HomingViewOrigin& origin) {
        fx.world.outputs = {visual};
        RecordingSpellDraws sink;
        draw_homing_visuals(fx, sink, origin);
        EXPECT_EQ(sink.requests.size(), 1u);
        return sink.requests.empty() ? draw::Matrix4{} : sink.requests.front().world;
    };
    const HomingViewOrigin ring{.no_ring = false, .reference = homing_at(0, 0)};

    // On the ring, 47,000 east of the reference is 1,000 west of it; without a ring it stays.
    const data::ModelOutput far{f(1), homing_at(47000, 30, 5), upright, {f(2), f(2), f(2), f(1)}, "CMP_x407_1"};
    // The ring is 48,000 long: 47000 - 48000 = -1000. The other axes do not wrap.
    const draw::Matrix4 near = drawn_world(far, ring);
    EXPECT_EQ(near[12], -1000.0f);
    EXPECT_EQ(near[13], 30.0f);
    EXPECT_EQ(near[14], 5.0f);
    EXPECT_EQ(near[0], 2.0f);
    EXPECT_EQ(drawn_world(far, {.no_ring = true})[12], 47000.0f);

    // A water piece turns a further quarter back about z and takes its place as the last row whole.
    data::WaterPiece water{.position = homing_at(100, 200, 3), .scale = {f(1), f(1), f(1), f(1)}, .value = f(1)};
    water.asset = "CMP_x203a";
    const draw::Matrix4 piece = drawn_world(data::WaterPieceOutput{water}, {.no_ring = true});
    // A quarter turn back about z makes the first row (0, -1, 0) and the second (1, 0, 0).
    EXPECT_NEAR(piece[0], 0.0f, 1e-6f);
    EXPECT_NEAR(piece[1], -1.0f, 1e-6f);
    EXPECT_NEAR(piece[4], 1.0f, 1e-6f);
    EXPECT_EQ(piece[12], 100.0f);
    // The place is copied with its fourth component, which homing_at sets to 1.
    EXPECT_EQ(piece[15], 1.0f);

    // A water projectile turns a quarter back about z; an earth one does not.
    const draw::Matrix4 water_shot = drawn_world(
        data::HomingOutput{homing_at(47000, 0, 2), upright, homing_unit(), f(1), 0, 0, 0, 0, {}}, ring);
    EXPECT_NEAR(water_shot[1], -1.0f, 1e-6f);
    EXPECT_EQ(water_shot[12], -1000.0f);
    EXPECT_EQ(water_shot[15], 1.0f);
    // The same call with kind 2 in place of 0: the first element stays 1, so no quarter turn was
    // added.
    const draw::Matrix4 earth_shot =
        drawn_world(data::HomingOutput{homing_at(0, 0, 2), upright, homing_unit(), f(1), 0, 2, 0, 0, {}}, ring);
    EXPECT_EQ(earth_shot[0], 1.0f);
    EXPECT_EQ(earth_shot[14], 2.0f);

    // A bolt segment keeps its rows and is moved onto the ring by its last row.
    data::NativeMat4 bolt = data::native_identity_matrix();
    // An entry off the diagonal, to show that the segment's own rows come through unchanged.
    bolt[0][1] = f(0.5f);
    bolt[3] = homing_at(-47500, 7, 9);
    const draw::Matrix4 segment = drawn_world(data::ThunderSegment{bolt, f(1), 0}, ring);
    EXPECT_EQ(segment[1], 0.5f);
    // -47500 + 48000 = 500: a place too far west wraps to the east.
    EXPECT_EQ(segment[12], 500.0f);
    EXPECT_EQ(segment[14], 9.0f);

    // A falling piece is placed by its element's transform at its place on the ring: a spinning one (16) also
    // turned by its spin, a water one (8) with its place as the last row whole.
    data::FallingPiece tumbling;
    // Seen from the reference at 0 this is 47010 - 48000 = -990, the x given to the expected
    // transform below.
    tumbling.position = homing_at(47010, 20, 30);
    tumbling.further = {f(2), f(1), f(1), f(1)};
    // Three different angles, and a scale that is uneven, so that swapped axes would change the
    // matrix.
    tumbling.rotation = {f(0.5f), f(0.25f), f(-0.125f), f(1)};
    tumbling.spin = f(0.75f);
    tumbling.drawn = 2;
    // The same piece written as a model by hand: rotation becomes the angles, further the scale,
    // spin the extra yaw and drawn the variant.
    const data::FallingModel model{.angles = {f(0.5f), f(0.25f), f(-0.125f)}, .scale = {f(2), f(1), f(1)},
                                   .extra_yaw = f(0.75f), .variant = 2};
    for (const std::uint32_t element : {16u, 8u, 4u}) {
        SCOPED_TRACE(element);
        const draw::Matrix4 want = spell_host_matrix(data::falling_model_transform(model, element, homing_at(-990, 20, 30)));
        // Element 16 is passed with 1 in the field that also gave a posed clip in the table above.
        // Such a clip goes to the sink's posed list, so the check for one clump request still
        // holds.
        EXPECT_EQ(drawn_world(data::FallingOutput{element, 0, tumbling, element == 16 ? 1u : 0u, {}}, ring), want);
    }

    // A shot is drawn three times its size; a flash by its one scale on every axis.
    EXPECT_EQ(drawn_world(data::ShotOutput{homing_at(0, 0), upright, 0, f(1), "CMP_x102c"}, ring)[5], 3.0f);
    // Element 10 is the scale along z, so the single 1.5 has to reach this axis too.
    EXPECT_EQ(drawn_world(data::GroundFadeOutput{161, f(1.5f), f(1), homing_at(0, 0), upright}, ring)[10], 1.5f);
}

TEST(HomingVisuals, ClipsKeepTheirTimeAndZeroAlphaStillPushes) {
    HomingCinematicFx fx = homing_draw_loaded();
    // An animated object with alpha 0 and a model with alpha 0.25, to show that being invisible is
    // no reason to leave a request out.
    fx.world.outputs = {data::AnimatedOutput{16, f(0), {0x300, 0x200}, homing_at(0, 0), {f(0), f(0), f(0), f(1)},
                                             {f(1), f(1), f(1), f(1)}},
                        data::ModelOutput{f(0.25f), homing_at(0, 0), {}, {f(1), f(1), f(1), f(1)}, "CMP_x407_1"}};
    RecordingSpellDraws sink;
    draw_homing_visuals(fx, sink, {.no_ring = true});
    ASSERT_EQ(sink.posed.size(), 1u);
    // The request is still there with alpha 0, so the number and order of requests do not depend
    // on how far a visual has faded.
    EXPECT_EQ(sink.posed[0].request.alpha, 0.0f);
    ASSERT_EQ(sink.requests.size(), 1u);
    EXPECT_EQ(sink.requests[0].alpha, 0.25f);

    // A sprite's frame and alpha are the visual's, its scale the kind's.
    fx.world.outputs = {data::EmitterOutput{134, homing_at(1, 2, 3), f(0.5f), 9}, data::CentreOutput{homing_at(4, 5, 6)}};
    RecordingSpellDraws sprites;
    draw_homing_visuals(fx, sprites, {.no_ring = true});
    ASSERT_EQ(sprites.sprites.size(), 2u);
    EXPECT_EQ(sprites.sprites[0].second.frame, 9u);
    EXPECT_EQ(sprites.sprites[0].second.alpha, f(0.5f));
    // The emitter visual has no scale field, so 5 comes from its kind; the centre sprite below
    // gets 50 in the same way.
    EXPECT_EQ(sprites.sprites[0].second.scale[0], f(5));
    EXPECT_EQ(sprites.sprites[1].first, fx.sprites[HOMING_SPRITE_CENTRE].get());
    EXPECT_EQ(sprites.sprites[1].second.scale[1], f(50));
    EXPECT_EQ(sprites.sprites[1].second.position[2], f(6));
}

TEST(HomingVisualsDeathTest, NamesAndCodesOutsideTheAssetsStop) {
    HomingCinematicFx fx = homing_draw_loaded();
    const NativeVec4 upright{f(0), f(0), f(0), f(1)};
    const struct {
        // Each value lies outside what the assets or the code's cases cover. Drawing must stop
        // there and not skip the visual, unlike the falling pieces without a model in the next
        // test.
        const char* name;
        data::CinematicOutput visual;
        const char* text;
    } cases[] = {
        {"unknown clump", data::ModelOutput{f(1), homing_at(0, 0), upright, homing_unit(), "CMP_x999"},
         "no entry found for key"},
        {"flash 192", data::GroundFadeOutput{192, f(1), f(1), homing_at(0, 0), upright},
         "recovered cinematic flash resource"},
        {"marker element 2", data::TriggerOutput{2, homing_at(0, 0), homing_unit(), f(1)}, "unreachable"},
        {"emitter 141", data::EmitterOutput{141, homing_at(0, 0), f(1), 0}, "unreachable"},
        {"animated element 3", data::AnimatedOutput{3, f(1), {}, homing_at(0, 0), upright, homing_unit()},
         "no entry found for key"},
        {"projectile kind 5", data::HomingOutput{homing_at(0, 0), upright, homing_unit(), f(1), 0, 5, 0, 0, {}},
         "unreachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fx.world.outputs = {c.visual};
        RecordingSpellDraws sink;
        // The statement runs in a child process, so fx stays usable here for the next case.
        EXPECT_DEATH(draw_homing_visuals(fx, sink, {.no_ring = true}), c.text);
    }
}

// The server sends falling spells of elements 32 and 64, whose pieces have no model: they draw nothing and the
// rest of the list still draws.
TEST(HomingVisuals, FallingPiecesWithoutAModelAreLeftOut) {
    HomingCinematicFx fx = homing_draw_loaded();
    data::FallingPiece piece;
    piece.position = homing_at(5, 6, 7);
    piece.further = homing_unit();
    // Elements 32 and 64 come before 128 on purpose: if either ended the loop early, the last
    // piece would be missing from the sink.
    fx.world.outputs = {data::FallingOutput{32, 0, piece, 0, {}}, data::FallingOutput{64, 1, piece, 0, {}},
                        data::FallingOutput{128, 2, piece, 0, {}}};
    RecordingSpellDraws sink;
    draw_homing_visuals(fx, sink, {.no_ring = true});
    // The piece of element 128 drawn by itself gives the expected order, so the test need not know
    // which requests it makes.
    RecordingSpellDraws alone;
    fx.world.outputs = {data::FallingOutput{128, 2, piece, 0, {}}};
    draw_homing_visuals(fx, alone, {.no_ring = true});
    // Without this, two empty lists would compare equal and the test would prove nothing.
    EXPECT_FALSE(alone.order.empty());
    EXPECT_EQ(sink.order, alone.order);
    // The state remembers that a piece without a model was met, though nothing was drawn for it.
    EXPECT_TRUE(fx.modelless_falling_noted);
}

TEST(HomingVisuals, TheFramesLayersHoldTheModelsAndSprites) {
    HomingCinematicFx fx = homing_draw_loaded();
    // One model and two sprites, the second of them 9,000 units off, so that a wrong count shows
    // which sort went astray.
    fx.world.outputs = {data::ModelOutput{f(1), homing_at(0, 0), {}, homing_unit(), "CMP_x407_1"},
                        data::EmitterOutput{138, homing_at(0, 0), f(1), 0},
                        data::EmitterOutput{139, homing_at(9000, 0), f(1), 0}};
    desktop::Layers layers;
    const draw::Matrix4 view = spell_host_matrix(support::effect_scene_view());
    const world::LightRig lights;
    // This one call takes the state to the layers. The visuals set by hand above have to be among
    // what it draws.
    advance_homing_cinematics(fx, {.layers = layers,
                                   .view = view,
                                   .origin = {.no_ring = true},
                                   .lights = lights,
                                   .sprite_camera = support::effect_scene_camera(),
                                   .sprite_view = support::effect_scene_view()});
    // Finishing consumes the layers, so they must not be used after this.
    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    const auto [models, prims] = support::list_counts(list);
    EXPECT_EQ(models, 1u);
    EXPECT_EQ(prims, 1u) << "the sprite 9,000 units off does not project and adds nothing";
}

TEST(HomingScreenFlashes, RectanglesGoToOneGroupAndTheTintToItsOwnLayer) {
    HomingCinematicFx fx = homing_draw_loaded();
    {
        // With nothing set no layer may be created, so this part uses a state and layers that have
        // not been drawn to yet.
        desktop::Layers layers;
        draw_screen_flashes(fx, layers);
        EXPECT_EQ(layers.layers.find(HOMING_FLASH_LAYER), nullptr) << "no rectangles, no group";
        EXPECT_EQ(layers.layers.find(HOMING_TINT_LAYER), nullptr);
    }
    // The two rectangles differ in height, channel and colour, so the checks can tell them apart;
    // both cover the full width of 512.
    fx.screen_rects = {{.rect = {f(0), f(0), f(512), f(384)}, .channel = 0, .colour = 0x80FF0000u},
                       {.rect = {f(0), f(0), f(512), f(192)}, .channel = 1, .colour = 0x400000FFu}};
    fx.screen_quad = HomingScreenQuad{5, 0x3F839581u, 0x40808080u};
    desktop::Layers layers;
    draw_screen_flashes(fx, layers);
    desktop::Layer* flashes = layers.layers.find(HOMING_FLASH_LAYER);
    ASSERT_NE(flashes, nullptr);
    // Both rectangles share one group, in the order they were given, although their channels lead
    // to different scale classes.
    ASSERT_EQ(flashes->groups.group_count(), 1u);
    const std::span<desktop::LayerEntry> entries = flashes->groups.groups_from(0);
    ASSERT_EQ(entries.size(), 2u);
    const draw::Prim& whole = std::get<draw::Prim>(entries[0].cmd);
    const draw::Prim& half = std::get<draw::Prim>(entries[1].cmd);
    // The channel picks the scale class: 0 is drawn Fixed and 1 Centre.
    EXPECT_EQ(whole.state.scale_class, draw::ScaleClass::Fixed);
    EXPECT_EQ(half.state.scale_class, draw::ScaleClass::Centre);
    EXPECT_EQ(whole.kind, draw::PrimKind::TriangleStrip);
    EXPECT_EQ(whole.state.blend, draw::Blend::ALPHA);
    // A plain coloured rectangle, so no texture may be bound; its alpha comes from the vertex
    // colour.
    EXPECT_FALSE(whole.state.texture);
    ASSERT_EQ(whole.vertices.size(), 4u);
    // Strip order: top left, top right, bottom left, bottom right, each one GS unit in 16 from the desktop's.
    EXPECT_LT(whole.vertices[0].x, whole.vertices[1].x);
    EXPECT_EQ(whole.vertices[0].x, whole.vertices[2].x);
    EXPECT_LT(whole.vertices[1].y, whole.vertices[3].y);
    // Widths are carried over one to one: 512 stays 512, within half a unit.
    EXPECT_NEAR(whole.vertices[3].x - whole.vertices[0].x, 512.0f, 0.5f);
    // Heights are stretched by 7/6: 192 becomes 224.
    EXPECT_NEAR(half.vertices[3].y - half.vertices[0].y, 224.0f, 0.5f);
    // The colour word is read from its lowest byte up as red, green, blue, alpha, so 0x80FF0000
    // gives 00, 00, FF, 80.
    EXPECT_EQ(whole.vertices[0].rgba, (std::array<std::uint8_t, 4>{0x00, 0x00, 0xFF, 0x80}));
    // The tint goes to a layer of its own, so it stays out of the group of rectangles counted
    // above.
    desktop::Layer* tint = layers.layers.find(HOMING_TINT_LAYER);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->groups.group_count(), 1u);
    EXPECT_EQ(tint->groups.groups_from(0).size(), 1u);
}

TEST(HomingOwnerRequests, TwoValueRequestsOfTheOwner) {
    // Starts with one request in the list, to show that the new ones are added behind it and the
    // list is not cleared.
    std::vector<ParticleRequest> requests(1);
    append_owner_requests(requests, 77);
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(requests[i].kind, PARTICLE_REQUEST_WOOD_ACTION);
        // The owner's number travels in the effect field, and the value stays 0 in both requests.
        EXPECT_EQ(requests[i].effect, 77u);
        EXPECT_EQ(requests[i].value, 0u);
    }
    // The order matters: the value request has to come before the one that finishes.
    EXPECT_EQ(requests[1].action, PARTICLE_ACTION_VALUE);
    EXPECT_EQ(requests[2].action, PARTICLE_ACTION_FINISH);
}

}  // namespace
}  // namespace ostwend::client
