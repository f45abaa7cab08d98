/*
 * Tests for a builder that collects a frame's draw commands in numbered layers and flattens them
 * into one draw list. A typical test pushes tagged sprites and models, finishes the builder, and
 * reads the tags back to see the order. Tests of later edits take a mark with layer_marks, push
 * more, and then call a function that walks the groups added since that mark. Finishing comes
 * last, because it empties the builder: finish_layers takes it by move, while finish_layers_into
 * and renew_layers let one builder and one list serve frame after frame. The tests of those two
 * also check which storage comes back for the next frame.
 */
#include "desktop/layers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/draw_builders.hpp"
#include "support/native_words.hpp"

namespace ostwend::desktop {
namespace {

using data::NativeFloat;
using draw::Cmd;
using support::cmd_tag;
using support::tagged_model;
using support::tagged_sprite;

// Builds a sort key from raw float bits, so that a test can name an exact pattern; 0xBF800000, for
// example, is -1.
constexpr NativeFloat key(std::uint32_t bits) { return NativeFloat{bits}; }
using support::ONE;
using support::TWO;
// The two zeros differ in their bits but are equal as numbers, which the equal-key case below
// relies on.
constexpr NativeFloat PLUS_ZERO{0x00000000u};
constexpr NativeFloat MINUS_ZERO{0x80000000u};
constexpr NativeFloat PLUS_INF{0x7F800000u};
constexpr NativeFloat MINUS_INF{0xFF800000u};
// The two NaNs differ in the sign bit alone. An ordinary float comparison gives a NaN no place in
// an order, so the sort needs a rule of its own: the sign decides at which end the NaN goes.
constexpr NativeFloat PLUS_NAN{0x7FC00000u};
constexpr NativeFloat MINUS_NAN{0xFFC00000u};

// Makes one command per tag and keeps the order given, so an expected draw order can be written as
// a plain list of numbers.
std::vector<Cmd> sprites(std::initializer_list<std::uint32_t> tags) {
    std::vector<Cmd> cmds;
    for (std::uint32_t tag : tags) cmds.emplace_back(tagged_sprite(tag));
    return cmds;
}

// Reads one tag per command in list order. Sprites and models give the number they were built
// with; a shadow request gives its image width, so 128 and 256 turn up among the tags in the
// shadow tests.
std::vector<std::uint32_t> tags_of(const draw::DrawList& list) {
    std::vector<std::uint32_t> tags;
    for (const Cmd& cmd : list.cmds) tags.push_back(cmd_tag(cmd));
    return tags;
}

// Every case starts from a fresh builder and compares the whole flattened order, so a lost,
// doubled or extra command fails as well as a misplaced one.
TEST(FinishLayers, FlattensInTheGamesDrawOrder) {
    const struct {
        const char* name;
        std::function<void(Layers&)> push;
        std::vector<std::uint32_t> order;
    } cases[] = {
        {"groups: layers ascending, newest group first",
         [](Layers& l) {
             // Inside a group the order is kept, and between groups of one layer it is reversed,
             // so layer 5 gives 3, then 1, 2. Layer 3 was pushed last and still leads because its
             // number is lower.
             push_layer_group(l, 5, sprites({1, 2}));
             push_layer_group(l, 5, sprites({3}));
             push_layer_group(l, 3, sprites({4}));
         },
         {4, 3, 1, 2}},
        {"sorted: ascending, equal keys newest first",
         [](Layers& l) {
             // ONE goes ahead of the two TWO keys, and of those two the later push, tag 3, comes
             // before tag 1.
             push_sorted_prim(l, 0, TWO, tagged_sprite(1));
             push_sorted_prim(l, 0, ONE, tagged_sprite(2));
             push_sorted_prim(l, 0, TWO, tagged_sprite(3));
         },
         {2, 3, 1}},
        {"sorted: -0 equals +0, later pushed first",
         [](Layers& l) {
             // If -0 sorted below +0, the result would be 3, 1, 2. As equal keys, the three come
             // out in reverse push order.
             push_sorted_prim(l, 0, MINUS_ZERO, tagged_sprite(1));
             push_sorted_prim(l, 0, PLUS_ZERO, tagged_sprite(2));
             push_sorted_prim(l, 0, MINUS_ZERO, tagged_sprite(3));
         },
         {3, 2, 1}},
        {"sorted: NaNs outside the infinities",
         [](Layers& l) {
             // Ascending order is -NaN, -infinity, -1, 1, +infinity, +NaN, which gives tags 4, 3,
             // 6, 5, 2, 1.
             push_sorted_prim(l, 0, PLUS_NAN, tagged_sprite(1));
             push_sorted_prim(l, 0, PLUS_INF, tagged_sprite(2));
             push_sorted_prim(l, 0, MINUS_INF, tagged_sprite(3));
             push_sorted_prim(l, 0, MINUS_NAN, tagged_sprite(4));
             push_sorted_prim(l, 0, ONE, tagged_sprite(5));
             push_sorted_prim(l, 0, key(0xBF800000u), tagged_sprite(6));  // -1
         },
         {4, 3, 6, 5, 2, 1}},
        {"one layer: groups, sorted, post (newest first), final (oldest first) whatever the push order",
         [](Layers& l) {
             // The kinds are pushed out of drawing order on purpose. Flattened, the groups give 8,
             // 4, the sorted prim 3, the post groups 7, 2, and the final groups 1, then 5, 6. The
             // last push hands over a single command instead of a vector, which makes a group of
             // one.
             push_final_group(l, 7, sprites({1}));
             push_post_group(l, 7, sprites({2}));
             push_sorted_prim(l, 7, ONE, tagged_sprite(3));
             push_layer_group(l, 7, sprites({4}));
             push_final_group(l, 7, sprites({5, 6}));
             push_post_group(l, 7, sprites({7}));
             push_layer_group(l, 7, tagged_sprite(8));
         },
         {8, 4, 3, 7, 2, 1, 5, 6}},
        {"layers never mix: a lower layer's final group comes before a higher layer's group",
         [](Layers& l) {
             // Layer numbers are compared as signed values, so -20 comes before 126 and 242. The
             // layer is decided before the kind of push.
             push_layer_group(l, 242, sprites({1}));
             push_final_group(l, -20, sprites({2}));
             push_sorted_prim(l, 126, ONE, tagged_model(3));
         },
         {2, 3, 1}},
        {"empty groups are dropped",
         [](Layers& l) {
             push_layer_group(l, 1, std::vector<Cmd>{});
             push_post_group(l, 1, std::vector<Cmd>{});
             push_final_group(l, 1, std::vector<Cmd>{});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers;
        c.push(layers);
        const draw::DrawList list = finish_layers(std::move(layers));
        EXPECT_EQ(tags_of(list), c.order);
        // A builder that was given nothing but commands still yields the full 512 by 448 frame,
        // with the deflicker flag at its default; this holds for the empty list too.
        EXPECT_EQ(list.frame_rect, (draw::FrameRect{0, 0, 512, 448}));
        EXPECT_FALSE(list.no_deflicker);
    }
}

// A shadow set with casters becomes one request command. Both requests land behind layer 1's
// sprite and ahead of the group in layer 2, although that group was pushed to the builder
// explicitly and the requests were not.
TEST(FinishLayers, AddsShadowGroupsBeforeTheOtherGroupsOfTheirLayer) {
    ShadowView view;
    view.window = {100.0f, 50.0f, 300.0f, 250.0f};
    view.offset = {10.0f, 20.0f};
    Layers layers = new_layers({0.0f, 0.0f, -1.0f, 0.0f}, view);
    ASSERT_EQ(layers.shadow_specs.size(), 2u);
    // A set without casters makes no command, so each one gets a caster here; a default-made
    // caster is enough.
    for (auto& spec : layers.shadow_specs) spec.casters.push_back(draw::ShadowCaster{});
    push_layer_group(layers, 2, sprites({1}));
    push_layer_group(layers, 1, sprites({2}));

    const draw::DrawList list = finish_layers(std::move(layers));
    // Shadow commands are tagged by their image width: the last shadow set's first.
    EXPECT_EQ(tags_of(list), (std::vector<std::uint32_t>{2, 128, 256, 1}));
    // The last set comes out first, so index 2 holds the request of shadow_specs[0], the one
    // tagged 256.
    const auto& request = *std::get<draw::Box<draw::ShadowRequest>>(list.cmds[2]);
    // The rectangle is the window moved back by the offset: 100 - 10 = 90, 50 - 20 = 30, 300 - 10
    // = 290 and 250 - 20 = 230.
    EXPECT_EQ(request.rect, (std::array<float, 4>{90.0f, 30.0f, 290.0f, 230.0f}));
    EXPECT_EQ(request.alpha, 48);
}

// Takes the two conditions apart: the first builder has a caster but no shadow view, the second
// has a view but no casters. Either lack leaves nothing but the sprite.
TEST(FinishLayers, MakesNoShadowCommandWithoutViewOrCasters) {
    Layers screen;  // a 2D screen records no shadows
    screen.shadow_specs = default_shadow_specs();
    screen.shadow_specs[0].casters.push_back(draw::ShadowCaster{});
    push_layer_group(screen, 0, sprites({1}));
    EXPECT_EQ(tags_of(finish_layers(std::move(screen))), (std::vector<std::uint32_t>{1}));

    Layers step = new_layers({0.0f, 0.0f, -1.0f, 0.0f}, ShadowView{});
    push_layer_group(step, 2, sprites({1}));
    EXPECT_EQ(tags_of(finish_layers(std::move(step))), (std::vector<std::uint32_t>{1}));
}

// Dirties, finishes and renews one builder twice. After each renewal the head fields must match
// those of a builder fresh from new_layers with the same light and view, so the test stays right
// when a default value changes. The second round also shows that storage is handed on.
TEST(RenewLayers, GivesNewLayersHeadAndKeepsTheStorage) {
    ShadowView view;
    view.window = {-85.0f, 0.0f, 597.0f, 448.0f};
    const std::array<float, 4> light{0.5f, 0.25f, -1.0f, 0.0f};
    // This light differs from the one passed to renew_layers, so the first round's check fails if
    // renewing leaves the old light in place.
    Layers layers = new_layers({0.0f, 0.0f, -1.0f, 0.0f}, ShadowView{});
    draw::DrawList list;
    for (int step = 0; step < 2; ++step) {
        // A step that leaves every head field changed, a shadow caster and a model behind.
        layers.shadow_spec = 1;
        layers.shadow_specs[0].mode = 3;
        layers.shadow_specs[1].casters.push_back(draw::ShadowCaster{.rebuild_items = {}, .polygons = {{}}, .weight = 9});
        layers.extrusion = 5.0f;
        layers.shadow_weight = 7;
        layers.model_callback = draw::DrawCallback::for_prim([](float, draw::Prim&) {});
        layers.clump_bounds.enabled = 1;
        layers.alpha = 3;
        layers.far = 2.0f;
        layers.presentations_enabled = 1;
        layers.widescreen = 1;
        // Model commands are what spare_models collects, so one has to be pushed here for the
        // count in the second round.
        push_layer_group(layers, 5, tagged_model(1));
        push_sorted_prim(layers, 5, ONE, tagged_sprite(2));
        layers.model_callbacks.push_back(*layers.model_callback);
        finish_layers_into(layers, list);
        // Tag 128 is the second shadow set, which was given a caster above. The first set had its
        // mode changed but has no caster, so it adds no command.
        EXPECT_EQ(tags_of(list), (std::vector<std::uint32_t>{128, 1, 2}));
        renew_layers(layers, light, view);

        const Layers fresh = new_layers(light, view);
        EXPECT_EQ(layers.shadow_view->window, fresh.shadow_view->window);
        EXPECT_EQ(layers.shadow_spec, fresh.shadow_spec);
        EXPECT_EQ(layers.light, fresh.light);
        EXPECT_EQ(layers.shadow_specs, fresh.shadow_specs);
        EXPECT_EQ(layers.extrusion, fresh.extrusion);
        EXPECT_EQ(layers.shadow_weight, fresh.shadow_weight);
        EXPECT_FALSE(layers.model_callback.has_value());
        EXPECT_EQ(layers.clump_bounds.enabled, 0u);
        EXPECT_EQ(layers.alpha, fresh.alpha);
        EXPECT_EQ(layers.far, fresh.far);
        EXPECT_EQ(layers.presentations_enabled, 0);
        EXPECT_EQ(layers.widescreen, 0);
        EXPECT_EQ(layers.scene_view, fresh.scene_view);
        EXPECT_TRUE(layers.model_callbacks.empty());
        // Storage is kept, but no layer may count as existing after a renewal; otherwise a mark
        // taken in the next frame would start from old entries.
        EXPECT_TRUE(layer_marks(layers).layers.empty());
        // The first finish filled an empty list and replaced nothing, so there are no spares to
        // count until the second round.
        if (step == 1) {
            // The first step's list was replaced: its model and caster wait as spares.
            EXPECT_EQ(layers.spare_models.size(), 1u);
            EXPECT_EQ(layers.spare_casters.size(), 1u);
        }
    }

    // Renewing a builder that was not finished drops what it held.
    push_layer_group(layers, 5, sprites({3}));
    // Tag 3 was pushed but not finished. The finish after this also replaces the second round's
    // commands, so any tag left in the list would be one that renewing failed to drop.
    renew_layers(layers, light, view);
    finish_layers_into(layers, list);
    EXPECT_TRUE(list.cmds.empty());
}

// Flags and callbacks are attached while the commands sit in their layers, but the list states
// them as indexes into the flattened order, so finishing has to translate them. The layers are
// pushed out of order here to make the two differ.
TEST(FinishLayers, PositionsOfFlagsAndCallbacksReferToTheFinalList) {
    Layers layers;
    auto callback = draw::DrawCallback::for_prim([](float, draw::Prim&) {});
    // The callback goes with tag 1, whose larger key moves it behind tag 2 although it was pushed
    // first.
    push_sorted_prim_with_callback(layers, 4, TWO, tagged_sprite(1), callback);
    push_sorted_prim(layers, 4, ONE, tagged_sprite(2));
    // Taken before the two groups, so that flagging reaches tags 3, 4 and 5 and leaves the sorted
    // prims 1 and 2 alone.
    const LayerMark mark = layer_marks(layers);
    push_layer_group(layers, 9, sprites({3, 4}));
    push_layer_group(layers, 1, sprites({5}));
    flag_prims_since(layers, mark);
    layers.model_callbacks.push_back(callback);
    layers.textures.push_back(draw::DrawTexture{.id = 0, .width = 8, .height = 8, .pixels = {}, .palette = {}});

    const draw::DrawList list = finish_layers(std::move(layers));
    EXPECT_EQ(tags_of(list), (std::vector<std::uint32_t>{5, 2, 1, 3, 4}));
    // In the flattened list tag 5 stands at 0, and tags 3 and 4 stand at 3 and 4.
    EXPECT_EQ(list.flagged, (std::vector<std::uint64_t>{0, 3, 4}));
    ASSERT_EQ(list.prim_callbacks.size(), 1u);
    // Tag 1 follows layer 1's sprite and tag 2, which puts it at index 2.
    EXPECT_EQ(list.prim_callbacks[0].index, 2u);
    EXPECT_EQ(list.prim_callbacks[0].callback, callback);
    EXPECT_EQ(list.model_callbacks.size(), 1u);
    EXPECT_EQ(list.textures.size(), 1u);
}

// One builder and one list go through three frames with no renewal between them: the finish alone
// must leave the builder ready for the next pushes.
TEST(FinishLayers, AWarmBuilderGivesTheSameListAgain) {
    Layers layers;
    draw::DrawList list;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        push_layer_group(layers, 5, sprites({1, 2}));
        push_sorted_prim(layers, 5, ONE, tagged_sprite(3));
        // Layer 8 is used in the first round alone. If a finish left its group behind, tag 4 would
        // show up again in the later rounds.
        if (round == 0) push_layer_group(layers, 8, sprites({4}));
        finish_layers_into(layers, list);
        const std::vector<std::uint32_t> expected =
            round == 0 ? std::vector<std::uint32_t>{1, 2, 3, 4} : std::vector<std::uint32_t>{1, 2, 3};
        EXPECT_EQ(tags_of(list), expected);
        EXPECT_TRUE(layer_marks(layers).layers.empty());  // emptied layers do not exist
    }
}

// Each case draws three frames with a kept texture (direct and indexed), meddling with the first list or the owner's pixels on the
// way: every list must hold the owner's pixels as they are then, and the third frame may use the first frame's
// storage again (a finish takes back the copy of the list it replaces) only when nothing touched it.
TEST(KeptTextures, EveryFrameHoldsTheOwnersPixelsAndReusesOnlyAnUntouchedCopy) {
    // The two changes to the list happen after the first frame, and the owner's changes and the
    // renewal after the second. The other_list case instead sends frames two and three to a list
    // of their own.
    enum class Meddle { none, other_list, list_rewritten, list_replaced, new_generation, other_source, renewed };
    struct Case {
        const char* name;
        Meddle meddle;
        // Whether the third frame's pixels lie at the same address as the first frame's.
        bool reused;
    };
    const Case cases[] = {
        {"same list", Meddle::none, true},
        {"a different list", Meddle::other_list, false},
        {"the tell rewritten in the list", Meddle::list_rewritten, false},
        {"the list's pixels replaced", Meddle::list_replaced, false},
        {"the owner's pixels of a new generation", Meddle::new_generation, false},
        {"other pixels of the same generation", Meddle::other_source, false},
        {"a renewed builder", Meddle::renewed, true},
    };
    const std::vector<std::array<std::uint8_t, 4>> palette{{1, 2, 3, 4}, {5, 6, 7, 8}};
    for (const bool indexed : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(indexed ? "indexed" : "direct");
        // 256 bytes serve both formats: 8 by 8 pixels of four bytes each, or 16 by 16 indexes of
        // one byte each.
        std::vector<std::uint8_t> pixels(64 * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
        std::vector<std::uint8_t> other = pixels;
        // Byte 20 lies within the tell, which covers bytes 16 to 23 of the pixels, so this copy
        // differs from the owner's just where the tell looks.
        other[20] ^= 0xFF;
        KeptPixels kept{.pixels = pixels, .generation = 5, .tell_offset = 16, .tell_size = 8};
        Layers layers;
        draw::DrawList list;
        draw::DrawList second_list;
        // With a second list, the first list is not replaced and keeps its buffer, so no finish
        // can take that copy back.
        draw::DrawList& target = c.meddle == Meddle::other_list ? second_list : list;
        // Draws one frame with the kept texture between two sprites. The texture gets number 0
        // each time, because the finish before it left the builder without textures.
        const auto frame = [&](draw::DrawList& into) {
            push_layer_group(layers, 5, sprites({1}));
            EXPECT_EQ(indexed ? push_kept_indexed_texture(layers, kept, 16, 16, palette) : push_kept_texture(layers, kept, 8, 8),
                      0u);
            push_sorted_prim(layers, 5, ONE, tagged_sprite(3));
            finish_layers_into(layers, into);
            // A failed ASSERT returns from the lambda and not from the test, so the lines after
            // the call still run; at(0) then throws instead of reading past the end.
            ASSERT_EQ(into.textures.size(), 1u);
            // The whole texture is compared, pixels included, so a reused buffer with old contents
            // fails here whatever the address check says.
            const draw::DrawTexture expected{
                .id = 0, .width = static_cast<std::uint16_t>(indexed ? 16 : 8),
                .height = static_cast<std::uint16_t>(indexed ? 16 : 8),
                .format = indexed ? draw::DrawTextureFormat::Indexed8 : draw::DrawTextureFormat::Direct32,
                .pixels = {kept.pixels.begin(), kept.pixels.end()},
                .palette = indexed ? palette : std::vector<std::array<std::uint8_t, 4>>{}};
            EXPECT_EQ(into.textures[0], expected);
        };
        frame(list);
        // Frame two makes its copy while the list still holds this buffer, and its finish is what
        // takes the buffer back. Frame three is therefore the first that can use it again.
        const std::uint8_t* first_buffer = list.textures.at(0).pixels.data();
        // Byte 18 is inside the tell, so looking at those eight bytes is enough to notice that the
        // list's copy was changed.
        if (c.meddle == Meddle::list_rewritten) list.textures[0].pixels[18] ^= 1;
        if (c.meddle == Meddle::list_replaced)
            list.textures[0].pixels = std::vector<std::uint8_t>(list.textures[0].pixels);  // equal bytes, new storage
        frame(target);
        // The generation goes from 5 to 6, while the copy taken back by then was made for
        // generation 5, so frame three has to make another.
        if (c.meddle == Meddle::new_generation) {
            pixels[19] ^= 0xFF;
            kept.generation = 6;
        }
        // The generation stays at 5, so that number alone would let the old copy pass; the
        // differing byte in the tell is what rules it out.
        if (c.meddle == Meddle::other_source) kept.pixels = other;
        // Renewing clears the frame's contents but keeps copies that were taken back, so reuse is
        // still expected.
        if (c.meddle == Meddle::renewed) renew_layers(layers, {0.0f, 0.0f, -1.0f, 0.0f}, ShadowView{});
        frame(target);
        // Addresses are compared because equal contents would not tell a reused buffer from a new
        // copy.
        EXPECT_EQ(target.textures.at(0).pixels.data() == first_buffer, c.reused);
    }
}

// Follows one model command from the builder into the list, then into the spares when the next
// finish replaces that list, and out again through take_model_draw, which must hand it over with
// no trace of its old contents.
TEST(FinishLayers, ModelCommandsOfTheReplacedListComeBackEmpty) {
    Layers layers;
    draw::DrawList list;
    // The members are set away from their defaults so that the comparison with a default ModelDraw
    // catches one that clearing forgets. A member left out here would pass unnoticed, so a newly
    // added one needs a value as well.
    draw::ModelDraw used;
    used.callback = 3;
    used.source = "a member name longer than a short string";
    // These four matrices give the vector the storage that the capacity check further down looks
    // for.
    used.object_view.assign(4, draw::Matrix4{});
    used.parts.push_back({.part_index = 2, .alpha = 0.5f});
    used.palette_bindings.push_back({1, 2});
    used.extra_palette_bindings.push_back({3, 4});
    used.extra_bound_clumps.push_back({5, 6});
    used.state.texture = draw::DiscTexture{.member = "a texture member name longer than a short string", .texture = 2};
    used.state.blend = draw::Blend::ALPHA;
    used.state.depth = draw::Depth{.write = true, .test = 2};
    used.fog = draw::ModelFog{.present = true, .slope = 2.0f, .colour = 5};
    used.fog_word = 7;
    used.lights = draw::LightBlock{};
    used.model_view[5] = 3.0f;
    used.attachment = std::make_shared<const draw::VertexOverrides>();
    used.clump_id = 9;
    used.far = 20.0f;
    used.colour = std::array<std::uint8_t, 4>{1, 2, 3, 4};
    used.articulated = true;
    used.clip_box = {1, 2, 3, 4};
    push_layer_group(layers, 5, Cmd{draw::Box<draw::ModelDraw>{used}});
    finish_layers_into(layers, list);
    ASSERT_EQ(list.cmds.size(), 1u);
    EXPECT_TRUE(layers.spare_models.empty());  // the list keeps its commands until it is replaced

    finish_layers_into(layers, list);  // replaces the list: its model command becomes a spare
    EXPECT_TRUE(list.cmds.empty());
    ASSERT_EQ(layers.spare_models.size(), 1u);
    // Taking a spare removes it from the pool, so no two callers can fill the same box.
    const draw::Box<draw::ModelDraw> spare = take_model_draw(layers);
    EXPECT_EQ(*spare, draw::ModelDraw{});
    EXPECT_GE(spare->object_view.capacity(), 4u);  // the storage stays for the next fill
    EXPECT_TRUE(layers.spare_models.empty());
    EXPECT_EQ(*take_model_draw(layers), draw::ModelDraw{});  // none left: a new one
}

// An entry pairs a layer with its number of groups, in ascending layer order. Layer 3 is missing
// because its one group was empty. Layers -4 and 9 exist through a sorted prim and a post group,
// which are not counted, so they show 0.
TEST(LayerMarks, ListExistingLayersWithTheirGroupCounts) {
    Layers layers;
    push_layer_group(layers, 3, std::vector<Cmd>{});
    push_layer_group(layers, 7, sprites({1}));
    push_layer_group(layers, 7, sprites({2}));
    push_sorted_prim(layers, -4, ONE, tagged_sprite(3));
    push_post_group(layers, 9, sprites({4}));
    EXPECT_EQ(layer_marks(layers).layers, (std::vector<LayerMarkEntry>{{-4, 0}, {7, 2}, {9, 0}}));
}

// Layer 5 had one group at the mark, so tag 2 is new there; layer 2 is not in the mark, so its
// whole group is new. The sorted prim and the post group keep Centre although they were pushed
// after the mark, since the mark counts neither.
TEST(SetScaleClassSince, RetagsOnlyTheGroupsAddedAfterTheMark) {
    Layers layers;
    push_layer_group(layers, 5, sprites({1}));
    const LayerMark mark = layer_marks(layers);
    push_layer_group(layers, 5, sprites({2}));
    // A sprite and a model in one group show that the walk goes through every command of a group
    // and handles both kinds.
    std::vector<Cmd> mixed = sprites({3});
    mixed.push_back(tagged_model(4));
    push_layer_group(layers, 2, std::move(mixed));  // a layer created after the mark
    push_sorted_prim(layers, 5, ONE, tagged_sprite(5));
    push_post_group(layers, 5, sprites({6}));
    set_scale_class_since(layers, mark, draw::ScaleClass::Right);

    const draw::DrawList list = finish_layers(std::move(layers));
    ASSERT_EQ(tags_of(list), (std::vector<std::uint32_t>{3, 4, 2, 1, 5, 6}));
    std::vector<draw::ScaleClass> classes;
    for (const Cmd& cmd : list.cmds) {
        // A model sits in a Box, so its state is reached through one more step than a prim's.
        // std::get throws if the command is of any third kind.
        if (const auto* prim = std::get_if<draw::Prim>(&cmd)) classes.push_back(prim->state.scale_class);
        else classes.push_back(std::get<draw::Box<draw::ModelDraw>>(cmd)->state.scale_class);
    }
    using enum draw::ScaleClass;
    EXPECT_EQ(classes, (std::vector<draw::ScaleClass>{Right, Right, Right, Centre, Centre, Centre}));
}

// The mark claims three groups for a layer that holds one. Both walks must then find nothing to
// do; an unsigned 1 - 3 would wrap round to a huge count.
TEST(SetScaleClassSince, AMarkAheadOfTheLayerMarksNothing) {
    Layers layers;
    push_layer_group(layers, 5, sprites({1}));
    const LayerMark mark{{{5, 3}}};
    set_scale_class_since(layers, mark, draw::ScaleClass::Left);
    flag_prims_since(layers, mark);
    const draw::DrawList list = finish_layers(std::move(layers));
    EXPECT_EQ(std::get<draw::Prim>(list.cmds[0]).state.scale_class, draw::ScaleClass::Centre);
    EXPECT_TRUE(list.flagged.empty());
}

// Flagging a model ends the program instead of skipping the command. EXPECT_DEATH makes the call
// in a separate process and matches the text against its error output, so rewording that message
// means changing it here too.
TEST(FlagPrimsSinceDeathTest, StopsOnAModelCommand) {
    Layers layers;
    const LayerMark mark = layer_marks(layers);
    push_layer_group(layers, 242, tagged_model(1));
    EXPECT_DEATH(flag_prims_since(layers, mark), "flagged entry must be a Cmd::Prim with Depth::NONE");
}


// GS SCISSOR with 16-bit fields: left, right, top, bottom.
constexpr std::uint64_t scissor(std::uint64_t left, std::uint64_t right, std::uint64_t top, std::uint64_t bottom) {
    // The fields are not masked, so a value above 65535 would spill into the next one; the tests
    // stay within 4095.
    return left | (right << 16) | (top << 32) | (bottom << 48);
}

// Vertex 0 takes the first corner and vertex 1 the opposite one. The tag is 1 for each sprite made
// here, so tests that use several tell them apart by position in the list.
draw::Prim sprite_at(float x0, float y0, float x1, float y1) {
    draw::Prim prim = tagged_sprite(1);
    prim.vertices[0].x = x0;
    prim.vertices[0].y = y0;
    prim.vertices[1].x = x1;
    prim.vertices[1].y = y1;
    return prim;
}

// A vertex goes to centre + s × (v - centre) + offset with the centre at (256, 224), so x 356 at
// half size gives 256 + 50 = 306. Right and bottom scissor edges are inclusive and scale as the
// edge one past them: bottom 300 at scale 20 gives 224 + 20 × (301 - 224) - 1 = 1763.
TEST(ScaleLayerPrims, ScalesVerticesAndScissorsAboutTheCentre) {
    // As an offset this passes straight into the vertices. Converting it to a whole scissor edge
    // has no defined result in C++, so the edges have to stay where they are.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float s, dx, dy;
        std::uint64_t scissor;
        std::array<float, 4> vertices;  // x0, y0, x1, y1
        // The offset is rounded by itself before it is added: -0.5 becomes -1 and moves edge 30 to
        // 29, whereas rounding the sum 29.5 would give 30.
        std::uint64_t expected_scissor;
    } cases[] = {
        // Half size about (256, 176): the offset is (1 - s) × ((256, 176) - (256, 224)).
        {"half about a pivot", 0.5f, 0.0f, -24.0f, draw::FULL_FRAME_SCISSOR, {256, 176, 306, 176},
         scissor(128, 383, 88, 311)},
        {"half about the centre", 0.5f, 0.0f, 0.0f, draw::FULL_FRAME_SCISSOR, {256, 200, 306, 200},
         scissor(128, 383, 112, 335)},
        {"offsets round halves away from zero", 1.0f, 0.5f, -0.5f, scissor(10, 20, 30, 40), {256.5f, 175.5f, 356.5f, 175.5f},
         scissor(11, 21, 29, 39)},
        {"a NaN offset moves no scissor edge", 1.0f, nan, 0.0f, scissor(10, 20, 30, 40), {nan, 176, nan, 176},
         scissor(10, 20, 30, 40)},
        {"edges are held to 0..4095", 20.0f, 0.0f, 0.0f, scissor(0, 511, 100, 300), {256, -736, 2256, -736},
         scissor(0, 4095, 0, 1763)},
        {"offsets cannot push past the limits", 1.0f, -5000.0f, 9000.0f, scissor(10, 20, 30, 40),
         {-4744, 9176, -4644, 9176}, scissor(0, 0, 4095, 4095)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // x 256 lies on the centre, so scaling leaves it alone and it shows the offset by itself;
        // x 356 and y 176 are off centre and show both.
        draw::Prim prim = sprite_at(256, 176, 356, 176);
        prim.state.scissor = c.scissor;
        Cmd cmd{prim};
        scale_layer_prims(cmd, c.s, c.dx, c.dy);
        const auto& out = std::get<draw::Prim>(cmd);
        // A NaN is not equal to itself, so the NaN case needs this comparison in place of
        // EXPECT_EQ.
        const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(out.vertices[0].x, c.vertices[0])) << out.vertices[0].x;
        EXPECT_TRUE(same(out.vertices[0].y, c.vertices[1])) << out.vertices[0].y;
        EXPECT_TRUE(same(out.vertices[1].x, c.vertices[2])) << out.vertices[1].x;
        EXPECT_TRUE(same(out.vertices[1].y, c.vertices[3])) << out.vertices[1].y;
        EXPECT_EQ(out.state.scissor, c.expected_scissor) << std::hex << out.state.scissor;
    }
}

// Each end of the span moves half a texel towards the other, whichever way the span runs. A span
// of one texel would shrink to nothing and is left as it is.
TEST(ScaleLayerPrims, TexturedSpritesPullTheirSpanInByHalfATexel) {
    const struct {
        const char* name;
        bool textured;
        std::size_t vertex_count;
        std::array<float, 2> u, expected_u;
    } cases[] = {
        {"sixteen texels become fifteen", true, 2, {0, 16}, {0.5f, 15.5f}},
        {"a reversed span too", true, 2, {16, 0}, {15.5f, 0.5f}},
        {"one texel stays", true, 2, {4, 5}, {4, 5}},
        {"untextured sprites keep theirs", false, 2, {0, 16}, {0, 16}},
        {"not a two-vertex sprite", true, 3, {0, 16}, {0, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draw::Prim prim = sprite_at(0, 0, 16, 16);
        if (c.vertex_count == 3) prim.vertices.push_back(prim.vertices[1]);
        if (c.textured) prim.state.texture = draw::TextureRef{draw::GeneratedTexture{1}};
        prim.vertices[0].u = c.u[0];
        prim.vertices[1].u = c.u[1];
        prim.vertices[0].v = 8;
        prim.vertices[1].v = 40;
        Cmd cmd{prim};
        scale_layer_prims(cmd, 2.0f, 0.0f, 0.0f);
        const auto& out = std::get<draw::Prim>(cmd);
        EXPECT_EQ(out.vertices[0].u, c.expected_u[0]);
        EXPECT_EQ(out.vertices[1].u, c.expected_u[1]);
        // v spans 32 texels in every case, so it is pulled in even where u covers a single texel:
        // the two directions are decided separately.
        const bool pulled = c.textured && c.vertex_count == 2;
        EXPECT_EQ(out.vertices[0].v, pulled ? 8.5f : 8.0f);
        EXPECT_EQ(out.vertices[1].v, pulled ? 39.5f : 40.0f);
    }
    // A model must come through untouched, even with a scale and offsets that would move a sprite.
    Cmd model = tagged_model(1);
    const Cmd before = model;
    scale_layer_prims(model, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(model, before);
}

// Layer 5 holds one group before the mark; afterwards it gets an overlay-flagged sprite and then a model, and
// layer 2 is created with one sprite. Only the entries after the mark change.
struct AddedEntries {
    Layers layers;
    LayerMark mark;
    AddedEntries() {
        push_layer_group(layers, 5, Cmd{sprite_at(0, 0, 16, 16)});
        push_layer_group(layers, 5, tagged_model(9));
        // Layer 5 holds two groups at this point, a sprite and model 9, and those are the ones the
        // walks must leave alone.
        mark = layer_marks(layers);
        push_layer_group(layers, 5, Cmd{sprite_at(0, 0, 16, 16)});
        // This has to run before model 7 is pushed, because flag_prims_since ends the program when
        // it meets a model. Layer 2's sprite also comes later and so stays unflagged.
        flag_prims_since(layers, mark);
        push_layer_group(layers, 5, tagged_model(7));
        push_layer_group(layers, 2, Cmd{sprite_at(0, 0, 16, 16)});
        // Added after the mark, but as a sorted entry and not a group, so the walks are expected
        // to pass it by.
        push_sorted_prim(layers, 5, ONE, Cmd{sprite_at(0, 0, 16, 16)});
    }
    // Gives the layers up to the finish, so it can be called once per object; each block below
    // builds its own.
    std::vector<Cmd> cmds() { return finish_layers(std::move(layers)).cmds; }
};

// std::get throws on the wrong kind of command, so this also confirms that a sprite stands at the
// index asked for.
float first_x(const Cmd& cmd) { return std::get<draw::Prim>(cmd).vertices[0].x; }
std::array<std::uint16_t, 4> clip_box(const Cmd& cmd) { return std::get<draw::Box<draw::ModelDraw>>(cmd)->clip_box; }

TEST(LayerWalks, TouchOnlyTheEntriesAddedSinceTheMark) {
    // Flattened: layer 2's sprite, then layer 5 newest group first (model 7, the overlay sprite, model 9, the
    // sprite before the mark), then the sorted sprite.
    {
        AddedEntries added;
        scale_prims_since(added.layers, added.mark, 0.5f, 0.0f, 0.0f);
        const auto cmds = added.cmds();
        // Half size about x 256 takes x 0 to 256 - 128 = 128; a sprite that was passed over still
        // has 0.
        EXPECT_EQ(first_x(cmds[0]), 128.0f);
        EXPECT_EQ(first_x(cmds[2]), 128.0f);  // scale_prims_since has no overlay exception
        EXPECT_EQ(first_x(cmds[4]), 0.0f);
        EXPECT_EQ(first_x(cmds[5]), 0.0f);
    }
    {
        AddedEntries added;
        scale_unflagged_since(added.layers, added.mark, 0.5f);
        const auto cmds = added.cmds();
        EXPECT_EQ(first_x(cmds[0]), 128.0f);
        EXPECT_EQ(first_x(cmds[2]), 0.0f);  // flagged overlay
        EXPECT_EQ(first_x(cmds[4]), 0.0f);
        EXPECT_EQ(first_x(cmds[5]), 0.0f);
    }
    {
        AddedEntries added;
        clip_added_layer_commands(added.layers, added.mark);
        const auto cmds = added.cmds();
        // Index 1 is model 7, added after the mark. Index 3 is model 9 from before it and keeps
        // its all-zero box.
        EXPECT_EQ(clip_box(cmds[1]), (std::array<std::uint16_t, 4>{96, 235, 103, 370}));
        EXPECT_EQ(clip_box(cmds[3]), (std::array<std::uint16_t, 4>{}));
        EXPECT_EQ(first_x(cmds[0]), 0.0f);
    }
}

draw::Prim coloured_sprite(float x0, float y0, float x1, float y1, std::array<std::uint8_t, 4> rgba) {
    draw::Prim p = sprite_at(x0, y0, x1, y1);
    for (draw::Vertex& v : p.vertices) v.rgba = rgba;
    return p;
}

// A point goes to pivot + s × (point - pivot): (356, 176) at half size about (256, 176) gives 256
// + 50 = 306 and 176, and (0, 0) about the centre gives (128, 112).
TEST(LayerWalks, ScaleAboutAPivotKeepsThePivotAndSkipsScaleOne) {
    struct Case {
        const char* name;
        float s;
        std::array<float, 2> pivot;
        std::array<float, 2> in;
        std::array<float, 2> out;
        // Zero means that the case does not check the scissor.
        std::uint64_t scissor_out;
    };
    const std::vector<Case> cases = {
        {"pivot stays", 0.5f, {256, 176}, {256, 176}, {256, 176}, 0},
        {"half way to the pivot", 0.5f, {256, 176}, {356, 176}, {306, 176}, 0},
        {"about the centre", 0.5f, {256, 224}, {0, 0}, {128, 112}, scissor(128, 383, 112, 335)},
        {"scale one touches nothing", 1.0f, {10, 10}, {356, 176}, {356, 176}, draw::FULL_FRAME_SCISSOR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layers layers;
        const LayerMark mark = layer_marks(layers);
        draw::Prim p = sprite_at(c.in[0], c.in[1], c.in[0] + 2, c.in[1] + 2);
        p.state.scissor = draw::FULL_FRAME_SCISSOR;
        push_layer_group(layers, 242, Cmd{p});
        scale_layer_about(layers, mark, c.s, c.pivot[0], c.pivot[1]);
        const auto cmds = finish_layers(std::move(layers)).cmds;
        const auto& out = std::get<draw::Prim>(cmds[0]);
        EXPECT_EQ(out.vertices[0].x, c.out[0]);
        EXPECT_EQ(out.vertices[0].y, c.out[1]);
        if (c.scissor_out != 0) {
            EXPECT_EQ(out.state.scissor, c.scissor_out);
        }
    }
}

// The sprite before the mark is far larger than anything added later, so counting it by mistake
// would show at once.
TEST(LayerWalks, BoundsGrowOverTheAddedVerticesOnly) {
    Layers layers;
    push_layer_group(layers, 242, Cmd{sprite_at(-100, -100, 900, 900)});
    const LayerMark mark = layer_marks(layers);
    // With nothing added, the box passed in comes back as it was.
    EXPECT_EQ(bounds_since(layers, mark, EMPTY_BOUNDS), EMPTY_BOUNDS);
    push_layer_group(layers, 242, Cmd{sprite_at(10, 20, 30, 40)});
    push_layer_group(layers, 243, Cmd{sprite_at(5, 60, 8, 61)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A vertex with a NaN x must be left out whole: if its y still counted, the box would reach
    // from 0 to 500 instead of from 20 to 61.
    push_layer_group(layers, 243, Cmd{sprite_at(nan, 0, nan, 500)});
    push_layer_group(layers, 243, tagged_model(3));
    EXPECT_EQ(bounds_since(layers, mark, EMPTY_BOUNDS), (std::array<float, 4>{5, 20, 30, 61}));
    // The box passed in is a starting point that can grow, not a limit; this one already holds 5
    // to 30 and 20 to 61, so it stays.
    EXPECT_EQ(bounds_since(layers, mark, {0, 0, 100, 100}), (std::array<float, 4>{0, 0, 100, 100}));
}

// An untextured sprite can be greyed through its vertex colours. A textured one also takes colour
// from its texels, so it is switched to the grey texture function and keeps its vertex colours.
// Alpha is left alone either way.
TEST(LayerWalks, GreyingUsesTheGreyTextureFunctionOrTheLuminance) {
    Layers layers;
    const LayerMark mark = layer_marks(layers);
    draw::Prim textured = coloured_sprite(0, 0, 1, 1, {200, 10, 10, 128});
    textured.state.texture = draw::TextureRef{draw::GeneratedTexture{1}};
    push_layer_group(layers, 242, Cmd{textured});
    push_layer_group(layers, 242, Cmd{coloured_sprite(0, 0, 1, 1, {255, 255, 255, 77})});
    push_layer_group(layers, 242, Cmd{coloured_sprite(0, 0, 1, 1, {100, 50, 200, 128})});
    grey_prims_since(layers, mark);
    const auto cmds = finish_layers(std::move(layers)).cmds;
    // Newest group first.
    const auto& mixed = std::get<draw::Prim>(cmds[0]);
    // (0.7152 x 50 + 0.2126 x 100) + 0.0722 x 200 = 71.46
    EXPECT_EQ(mixed.vertices[0].rgba, (std::array<std::uint8_t, 4>{71, 71, 71, 128}));
    // The three luminance weights add up to 1, which puts white at the very top of the byte range.
    const auto& white = std::get<draw::Prim>(cmds[1]);
    EXPECT_EQ(white.vertices[1].rgba, (std::array<std::uint8_t, 4>{255, 255, 255, 77}));  // held to 255
    const auto& tex = std::get<draw::Prim>(cmds[2]);
    EXPECT_EQ(tex.state.function, draw::TextureFunction::ModulateGrey);
    EXPECT_EQ(tex.vertices[0].rgba, (std::array<std::uint8_t, 4>{200, 10, 10, 128}));
}

}  // namespace
}  // namespace ostwend::desktop
