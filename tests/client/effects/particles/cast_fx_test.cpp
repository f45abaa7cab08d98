/*
 * Follows the cast effects from the asset member through the step that turns a hit slot into a
 * cast record, and on to the draw requests a recording sink collects. The load and draw tests
 * share one state loaded on first use and copy it before changing anything. The step tests start
 * from an empty state, since stepping needs only the slot, the anchors and the view. A bad asset
 * comes back as an error message, while a bad kind, family, index or palette ends the process.
 */
#include "client/effects/particles/cast_fx.hpp"

#include "../spells/spell_recording_sink.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/cast_fx_fixture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

using support::cast_full_member;

world::SceneSource cast_source(const support::CastMember& member) { return support::cast_member_source(member); }

// Finds an object's index by a linear search on its name, the first match winning. A missing name
// fails the test but still returns the number of objects, which matches no real entry.
std::uint32_t cast_object(const data::SceneResource& scene, std::string_view name) {
    const auto it = std::ranges::find(scene.index.objects, name, &data::WbxObjectEntry::name);
    EXPECT_NE(it, scene.index.objects.end()) << name;
    return static_cast<std::uint32_t>(it - scene.index.objects.begin());
}

// Loaded once, on the first call, and shared as const by the tests after that. A failed load
// throws, so no test goes on with a state that was never filled.
const FieldParticleState& cast_loaded() {
    static const FieldParticleState state = [] {
        auto loaded = load_cast_assets(cast_source(cast_full_member()));
        if (!loaded) throw std::runtime_error(loaded.error());
        return std::move(*loaded);
    }();
    return state;
}

TEST(CastAssets, LoadsTheFourSetsTheParticlesAndTheFamilies) {
    const FieldParticleState& state = cast_loaded();
    const CastEffectState& casts = state.casts;
    ASSERT_TRUE(casts.scene);
    EXPECT_EQ(state.fx.scene, casts.scene);
    // The sets hold plain indices into this scene's object list, so the expected values are looked
    // up by name in the same scene.
    const data::SceneResource& scene = *casts.scene;
    // Kind 0 pairs model x038 with palette x003; for the other two kinds the model and the palette
    // share a number.
    const struct {
        const char* model;
        const char* palette;
    } sets[] = {{"CMP_x038", "CLT_x003"}, {"CMP_x033", "CLT_x033"}, {"CMP_x030", "CLT_x030"}};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(sets[k].model);
        const ClumpModelSet& set = casts.cast_sets[k];
        // Skipping four characters drops the "CMP_" prefix, so "CMP_x038" leads to the object
        // "OBJ_x038".
        EXPECT_EQ(set.nodes, (std::vector<std::uint32_t>{cast_object(scene, std::string("OBJ_") + (sets[k].model + 4))}));
        EXPECT_EQ(set.base, cast_object(scene, sets[k].palette));
        // The six variants are the base palette's name with c1 to c6 added, stored in that order,
        // so c1 is at 0 and c6 at 5.
        ASSERT_EQ(set.variants.size(), 6u);
        EXPECT_EQ(set.variants[0], cast_object(scene, std::string(sets[k].palette) + "c1"));
        EXPECT_EQ(set.variants[5], cast_object(scene, std::string(sets[k].palette) + "c6"));
    }
    // Kind 3 has a model but no palettes: its base and all six variant entries stay 0, so only its
    // original colours can be drawn.
    const ClumpModelSet& recovery = casts.cast_sets[3];
    EXPECT_EQ(recovery.nodes, (std::vector<std::uint32_t>{cast_object(scene, "OBJ_x060")}));
    EXPECT_EQ(recovery.base, 0u);
    EXPECT_EQ(recovery.variants, std::vector<std::uint32_t>(6, 0));
    EXPECT_EQ(casts.flash.sprites.size(), 14u);
    EXPECT_EQ(casts.weakness.sprites.size(), 11u);
    ASSERT_TRUE(casts.level_up.sprite);
    EXPECT_EQ(casts.level_up.sprite->layer, 60);
    // Loading fills only the assets; cast records appear when slots are stepped.
    EXPECT_TRUE(casts.casts.empty());
    EXPECT_FALSE(state.fx.sprites.empty());
}

TEST(CastAssets, TheFirstFailingStepGivesItsMessage) {
    // Each case breaks one thing in an otherwise full member and expects the message of the step
    // that trips over it. The later cases follow the load order: model sets, particles, flash,
    // weakness marks, level-up. An empty clump and a node that draws nothing give the same
    // message, and the recovery model has its own wording.
    const struct {
        const char* name;
        // A lambda without captures converts to a plain function pointer even when its parameter
        // is auto, which lets the table hold the edits directly.
        void (*edit)(support::CastMember&);
        std::string message;
    } cases[] = {
        {"no kind 0 model", [](auto& m) { m.left_out = "CMP_x038"; }, "missing Lathrim cast asset CMP_x038"},
        {"kind 1 clump without nodes", [](auto& m) { m.empty_clump = "CMP_x033"; },
         "Lathrim cast clump has unresolved model nodes"},
        {"kind 2 node drawing nothing", [](auto& m) { m.shadow_node = "CMP_x030"; },
         "Lathrim cast clump has unresolved model nodes"},
        {"variants come before the base", [](auto& m) { m.left_out = "CLT_x033c4"; },
         "missing Lathrim cast asset CLT_x033c4"},
        {"no kind 2 base palette", [](auto& m) { m.left_out = "CLT_x030"; }, "missing Lathrim cast asset CLT_x030"},
        {"no recovery model", [](auto& m) { m.left_out = "CMP_x060"; }, "missing Lathrim cast asset CMP_x060"},
        {"recovery without nodes", [](auto& m) { m.empty_clump = "CMP_x060"; },
         "Lathrim recovery clump has unresolved model nodes"},
        {"particle effects after the sets", [](auto& m) { m.left_out = "ANM_x305"; }, "missing Lathrim ANM_x305"},
        {"the flash after the particles", [](auto& m) { m.left_out = "EFF_x047"; }, "missing Lathrim EFF_x047"},
        {"then the weakness marks", [](auto& m) { m.left_out = "CLT_x061c2"; }, "missing Lathrim CLT_x061c2"},
        {"then the level-up", [](auto& m) { m.left_out = "EFF_x035"; }, "missing Lathrim EFF_x035"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case edits a new full member, so the breakages do not add up.
        support::CastMember member = cast_full_member();
        c.edit(member);
        const auto loaded = load_cast_assets(cast_source(member));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), c.message);
    }
    // When the source itself fails, its error text is passed on with the name that was asked for.
    const auto none = load_cast_assets([](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        return std::unexpected(data::AssetError::not_found(std::string(name)));
    });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "not found: particle");
}

// One caster, actor 5, 2000 ahead of an eye that looks along +y. Its anchor height of 99 differs
// from the slot's default height of 50, so a step that took the wrong one would show in the
// position.
struct CastStepFixture {
    CastEffectState state;
    data::ActorMap anchors{{data::ActorKey::narrow(5), {.position = {100.0f, 2000.0f, 30.0f}, .height = 99.0f}}};
    data::ViewFrame view{.space = {}, .eye = {f(0), f(0), f(0), f(1)}, .look_at = {f(0), f(1000), f(0), f(1)}};

    // Steps one slot and returns a copy of the cast it made, or nothing if the cast is over. Each
    // call also checks the slot's counter: it moves on by one when a cast is made and stays put
    // when none is.
    std::optional<CastInstance> step(std::uint64_t kind, std::uint16_t age, bool contracting = false,
                                     std::uint32_t elements = 0x10, float height = 50.0f) {
        HitPartSlot slot{.target = data::ActorKey::narrow(5),
                         .part = kind,
                         .hit_flags = elements,
                         .value = f(height).bits,
                         .counter = age,
                         .mode = static_cast<std::uint8_t>(contracting ? 1 : 0)};
        const auto index = step_cast_effect(state, anchors, view, slot);
        if (!index) {
            EXPECT_EQ(slot.counter, age);
            return std::nullopt;
        }
        // The new cast is at the end of the list, behind those of earlier calls on the same
        // fixture.
        EXPECT_EQ(*index, state.casts.size() - 1);
        EXPECT_EQ(slot.counter, static_cast<std::uint16_t>(age + 1));
        return state.casts[*index];
    }
};

TEST(CastStep, LifetimesByKind) {
    for (std::uint64_t kind = 0; kind < 4; ++kind) {
        // The last age that still gives a cast, inclusive: 22 steps for kind 0 and 32 for the
        // others. The loop runs two ages further to see that the cast stays over.
        const std::uint16_t last = kind == 0 ? 21 : 31;
        for (std::uint16_t age = 0; age <= last + 2; ++age) {
            SCOPED_TRACE(std::to_string(kind) + " at " + std::to_string(age));
            // The age lives in the slot, not in the state, so any age can be tried on a new
            // fixture without stepping up to it.
            CastStepFixture fx;
            EXPECT_EQ(fx.step(kind, age).has_value(), age <= last);
        }
    }
}

// For kind 0 the rows follow scale = age / 10, with alpha rising by half a step and then fading as
// (20 - age) / 15 down to 0: age 11 gives 1.1 and 9 / 15 = 0.6. Contracting runs the same curve
// backwards from age 20, so age 0 starts at scale 2 and alpha 0.
TEST(CastStep, ScaleAndAlphaByKindAndAge) {
    // Kinds 1 and 2 widen by 2 over 30 steps, from 0.5 and from 1: at age 15 they are at 1.5 and
    // 2. Kind 1 keeps z at 1, while kind 2 raises it from 0.2 by 1 / 30 a step, reaching 0.7 at
    // age 15.
    const struct {
        std::uint64_t kind;
        std::uint16_t age;
        bool contracting;
        // Kind 3 has two phases. Up to age 20, x grows by 0.1 a step and holds at 1.2 while z
        // climbs by 0.065 to 2.3; after that x gains 0.28 and z loses 0.23 a step. Age 26 gives
        // 1.2 + 6 * 0.28 = 2.88 and 2.3 - 6 * 0.23 = 0.92, and at age 31 z has gone below 0.
        float x, z, alpha;
    } cases[] = {
        {0, 0, false, 0.0f, 0.0f, 0.0f},   {0, 1, false, 0.1f, 0.1f, 0.5f},  {0, 2, false, 0.2f, 0.2f, 1.0f},
        {0, 4, false, 0.4f, 0.4f, 1.0f},   {0, 5, false, 0.5f, 0.5f, 1.0f},  {0, 11, false, 1.1f, 1.1f, 0.6f},
        {0, 20, false, 2.0f, 2.0f, 0.0f},  {0, 21, false, 2.1f, 2.1f, 0.0f}, {0, 10, true, 1.0f, 1.0f, 10.0f / 15},
        {0, 0, true, 2.0f, 2.0f, 0.0f},    {1, 0, false, 0.5f, 1.0f, 0.0f},  {1, 3, false, 0.7f, 1.0f, 0.6f},
        {1, 15, false, 1.5f, 1.0f, 1.0f},  {1, 30, false, 2.5f, 1.0f, 0.0f}, {1, 31, false, 2.5666666f, 1.0f, 0.0f},
        {1, 0, true, 2.5f, 1.0f, 0.0f},    {2, 0, false, 1.0f, 0.2f, 0.0f},  {2, 0, true, 3.0f, 1.2f, 0.0f},
        {2, 15, false, 2.0f, 0.7f, 1.0f},  {2, 14, false, 1.9333333f, 0.6666667f, 1.0f},
        {3, 0, false, 0.2f, 1.0f, 0.0f},   {3, 5, false, 0.7f, 1.325f, 1.0f}, {3, 6, false, 0.8f, 1.39f, 1.0f},
        {3, 15, false, 1.2f, 1.975f, 1.0f}, {3, 20, false, 1.2f, 2.3f, 1.0f}, {3, 25, false, 2.6f, 1.15f, 1.0f},
        {3, 26, false, 2.88f, 0.92f, 0.8f}, {3, 31, false, 4.28f, -0.23f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.age) + (c.contracting ? " contracting" : ""));
        CastStepFixture fx;
        const auto cast = fx.step(c.kind, c.age, c.contracting);
        ASSERT_TRUE(cast);
        EXPECT_EQ(cast->kind, c.kind);
        EXPECT_NEAR(data::host_single(cast->scale[0]), c.x, 1e-5f);
        // The x and y scales must be the same word, while the computed values are compared with a
        // tolerance because many are fractions such as 1 / 30.
        EXPECT_EQ(cast->scale[0], cast->scale[1]);
        EXPECT_NEAR(data::host_single(cast->scale[2]), c.z, 1e-5f);
        EXPECT_NEAR(data::host_single(cast->alpha), c.alpha, 1e-5f);
    }
}

TEST(CastStep, PositionPaletteAndView) {
    // One element bit picks a palette by kind: 0x10 gives 2 for kind 0 but 1 for kind 1. No
    // element, or two at once such as 0x18, falls back to 6 for kind 0 and 5 for kinds 1 and 2.
    // The low bits are ignored, so 0x13 counts as 0x10, and kind 3 stays at 0 whatever the
    // elements.
    const struct {
        std::uint64_t kind;
        std::uint32_t elements;
        std::uint64_t palette;
    } palettes[] = {
        {0, 0x04, 3}, {0, 0x08, 1}, {0, 0x10, 2}, {0, 0x20, 0}, {0, 0x40, 3}, {0, 0x80, 4}, {0, 0x00, 6}, {0, 0x18, 6},
        {0, 0x13, 2}, {1, 0x04, 6}, {1, 0x08, 0}, {1, 0x10, 1}, {2, 0x20, 3}, {2, 0x40, 2}, {2, 0x80, 4}, {1, 0x00, 5},
        {2, 0x0C, 5}, {3, 0x10, 0}, {3, 0x00, 0},
    };
    for (const auto& c : palettes) {
        SCOPED_TRACE(std::to_string(c.kind) + " elements " + std::to_string(c.elements));
        CastStepFixture fx;
        EXPECT_EQ(fx.step(c.kind, 3, false, c.elements)->palette, c.palette);
    }
    CastStepFixture fx;
    // Kind 0 is lifted by the slot's height; the others stand at the anchor.
    EXPECT_EQ(fx.step(0, 3)->position, (data::NativeVec3{f(100), f(2000), f(80)}));
    EXPECT_EQ(fx.step(2, 3)->position, (data::NativeVec3{f(100), f(2000), f(30)}));
    EXPECT_TRUE(fx.state.casts.back().seen);
    fx.view.look_at = {f(0), f(-1000), f(0), f(1)};  // looking away
    // A cast out of view is still stepped and stored, only marked unseen, which is why the list
    // below holds three.
    EXPECT_FALSE(fx.step(1, 3)->seen);
    EXPECT_EQ(fx.state.casts.size(), 3u);
}

// Age 1 is well within kind 1's life, so the missing anchor alone ends the cast; the record made
// by the earlier step stays in the list.
TEST(CastStep, ACasterThatLeavesEndsTheCast) {
    CastStepFixture fx;
    ASSERT_TRUE(fx.step(1, 0));
    fx.anchors.clear();
    EXPECT_FALSE(fx.step(1, 1));
    EXPECT_EQ(fx.state.casts.size(), 1u);
}

TEST(CastDraw, FamilyZeroDrawsTheSetAtItsScaleAndPalette) {
    const FieldParticleState& loaded = cast_loaded();
    CastEffectState state = loaded.casts;
    // The first two casts are drawn and the last three are each left out for a different reason:
    // distance, view and alpha.
    state.casts = {
        {.kind = 1, .palette = 4, .position = {f(10), f(20), f(30)}, .scale = {f(2), f(3), f(4)}, .alpha = f(0.5f), .seen = true},
        {.kind = 3, .palette = 0, .position = {f(0), f(4000), f(0)}, .scale = {f(1), f(1), f(1)}, .alpha = f(1), .seen = true},
        {.kind = 0, .palette = 6, .position = {f(0), f(5000), f(0)}, .scale = {f(1), f(1), f(1)}, .alpha = f(1), .seen = true},
        {.kind = 0, .palette = 6, .position = {f(0), f(100), f(0)}, .scale = {f(1), f(1), f(1)}, .alpha = f(1), .seen = false},
        {.kind = 2, .palette = 1, .position = {f(0), f(100), f(0)}, .scale = {f(1), f(1), f(1)}, .alpha = f(0), .seen = true},
    };
    RecordingSpellDraws sink;
    for (std::uint64_t i = 0; i < state.casts.size(); ++i) draw_cast_effect(state, CAST_FAMILY_MODEL, i, sink, {});
    ASSERT_EQ(sink.requests.size(), 2u);  // 5000 away, unseen and alpha 0 draw nothing
    const SpellClumpRequest& a = sink.requests[0];
    EXPECT_EQ(a.alpha, 0.5f);
    // The scale is on the diagonal and the position in the last row.
    EXPECT_EQ(a.world, (draw::Matrix4{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}));
    const ClumpModelSet& set = state.cast_sets[1];
    // Palette numbers start at 1 for the variants, so palette 4 replaces the base with
    // variants[3]; palette 0 means no replacement, as the recovery cast shows.
    EXPECT_EQ(a.overrides, (std::vector<draw::WordPair>{{set.base, set.variants[3]}}));
    const SpellClumpRequest& recovery = sink.requests[1];
    // The record's alpha is 1, so the halving comes from the distance; the first cast is close and
    // keeps its own 0.5.
    EXPECT_EQ(recovery.alpha, 0.5f);  // 4000 away
    EXPECT_TRUE(recovery.overrides.empty());
}

TEST(CastDraw, FamiliesOneToThreeGoToTheirMarks) {
    CastEffectState state = cast_loaded().casts;
    state.records.cast_flash = {{.value = 0x20, .point = {f(0), f(0), f(0)}, .scale = f(1), .alpha = f(1), .tag = 1, .in_view = true}};
    // The empty record in front makes the index matter: the draw below asks for entry 1 and must
    // get sprite 150.
    state.records.weakness = {{}, {.point = {f(0), f(0), f(0), f(1)}, .scale = f(1), .alpha = f(1), .sprite_id = 150, .in_view = true}};
    state.records.level_up = {{.point = {f(0), f(0), f(0), f(1)}, .alpha = f(1), .in_view = true}};
    RecordingSpellDraws sink;
    draw_cast_effect(state, CAST_FAMILY_FLASH, 0, sink, {});
    draw_cast_effect(state, CAST_FAMILY_WEAKNESS, 1, sink, {});
    draw_cast_effect(state, CAST_FAMILY_LEVEL_UP, 0, sink, {});
    ASSERT_EQ(sink.sprites.size(), 3u);
    EXPECT_EQ(sink.sprites[0].first, state.flash.sprites.at({1, 0x20}).get());
    EXPECT_EQ(sink.sprites[1].first, state.weakness.sprites.at(150).get());
    EXPECT_EQ(sink.sprites[2].first, state.level_up.sprite.get());

    clear_cast_frame(state);
    EXPECT_TRUE(state.records.cast_flash.empty() && state.records.weakness.empty() && state.records.level_up.empty());
}

TEST(CastDraw, BrokenEntriesAreInvariants) {
    CastEffectState state = cast_loaded().casts;
    // A recovery cast with a palette other than 0 has no variant to use, so drawing it must stop.
    state.casts = {{.kind = 3, .palette = 2, .position = {}, .scale = {f(1), f(1), f(1)}, .alpha = f(1), .seen = true}};
    RecordingSpellDraws sink;
    // Each death check runs in a child process, so the state here is unchanged for the next one.
    EXPECT_DEATH(draw_cast_effect(state, 4, 0, sink, {}), "cast draw of a family outside 0..3");
    EXPECT_DEATH(draw_cast_effect(state, CAST_FAMILY_MODEL, 1, sink, {}), "cast index past the frame's casts");
    EXPECT_DEATH(draw_cast_effect(state, CAST_FAMILY_MODEL, 0, sink, {}),
                 "internal error: entered unreachable code: healing uses its original palette");
    CastStepFixture fx;
    HitPartSlot slot{.target = data::ActorKey::narrow(5), .part = 4};
    EXPECT_DEATH(step_cast_effect(fx.state, fx.anchors, fx.view, slot), "cast slot of a kind outside 0..3");
}

}  // namespace
}  // namespace ostwend::client
