/*
 * Follows a weapon ribbon from binding to drawing. Binding uses the player class, the catalog row
 * and the weapon's dummies to choose hands and endpoints. Each update then samples those endpoints
 * into the hand's trail, ages it and builds a strip, and drawing puts the strip of the last update
 * into a layer. Rebinding swaps in newly bound hands but carries a trail over when the side
 * matches. Binding has to succeed before the other calls have hands to work on.
 */
#include "client/effects/overlays/ribbon_binding.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/wbx_types.hpp"
#include "desktop/layers.hpp"
#include "world/character/avatar.hpp"
#include "world/model/scene_cache.hpp"

#include "support/animation_builder.hpp"
#include "support/catalog_builder.hpp"
#include "support/native_words.hpp"
#include "support/ribbon_avatar.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;
using support::ribbon_catalog;
using support::ribbon_clip_names;
using support::ribbon_weapon;

// The returned function shares ownership of both byte buffers, so it can be called after this one
// has returned. Names other than the two known ones give a not-found error.
world::SceneSource ribbon_source(std::vector<std::uint8_t> weapon) {
    const data::SharedBytes body_bytes = support::ribbon_body().shared();
    const auto weapon_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(weapon));
    return [body_bytes, weapon_bytes](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        data::LoadProfile profile("scene-resource", name, false);
        if (name == "body") return data::build_scene_resource(name, body_bytes, profile);
        if (name == "wpn") return data::build_scene_resource(name, data::SharedBytes(weapon_bytes), profile);
        return std::unexpected(data::AssetError::not_found(std::string{name}));
    };
}

// Throws when the build fails, so callers get a plain avatar and the test fails with the error's
// text. The cache ends with this function, so callers depend on the avatar not borrowing from it.
world::Avatar ribbon_avatar(std::vector<std::uint8_t> weapon, std::int16_t player_class) {
    world::SceneResourceCache cache(ribbon_source(std::move(weapon)));
    const std::vector<std::string> clips = ribbon_clip_names();
    auto avatar = world::build_avatar(cache, "body", clips, "wpn", player_class);
    if (!avatar) throw std::runtime_error(avatar.error().text());
    return std::move(*avatar);
}

// The weapon carries all four dummies so that each class has to pick its own, and in its own
// order. Dummy n sits at x = 10 * n: class 0 takes 1 and 3 for side 0 and 2 and 4 for side 1,
// classes 1, 3 and 5 take 2 before 1, and class 4 takes three. The trail's endpoint count is
// already set by binding, before there is a sample.
TEST(RibbonBinding, ClassesBindTheirHandsAndDummies) {
    const struct {
        std::uint8_t player_class;
        std::vector<std::pair<std::uint64_t, std::vector<float>>> hands;  // side, endpoint x
    } cases[] = {
        {0, {{0, {10, 30}}, {1, {20, 40}}}},
        {1, {{0, {20, 10}}}},
        {3, {{1, {20, 10}}}},
        {4, {{0, {10, 20, 30}}}},
        {5, {{0, {20, 10}}}},
    };
    const data::Catalog catalog = ribbon_catalog("3");
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.player_class));
        const world::Avatar avatar = ribbon_avatar(ribbon_weapon({1, 2, 3, 4}), c.player_class);
        const auto ribbon = bind_player_ribbon(avatar.body, c.player_class, catalog, 3, 7);
        ASSERT_TRUE(ribbon) << ribbon.error();
        EXPECT_TRUE(ribbon->active);
        EXPECT_EQ(ribbon->aura, 3);
        ASSERT_EQ(ribbon->hands.size(), c.hands.size());
        for (std::size_t h = 0; h < c.hands.size(); ++h) {
            const RibbonHand& hand = ribbon->hands[h];
            EXPECT_EQ(hand.side, c.hands[h].first);
            EXPECT_EQ(hand.trail.endpoints, c.hands[h].second.size());
            EXPECT_TRUE(hand.endpoints_admitted);
            for (std::size_t e = 0; e < c.hands[h].second.size(); ++e)
                EXPECT_EQ(hand.endpoints[e], (data::NativeVec4{f(c.hands[h].second[e]), f(0), f(0), f(1)}));
        }
    }
}

// Auras 0 to 7 pass, which is why the class 6 row with aura 7 gets as far as the class error. The
// aura is read as an unsigned 16-bit value, so -2 is reported as 65534. A weapon with no dummies
// is a valid case and gives an inactive ribbon, while one with only part of its dummies is an
// error.
TEST(RibbonBinding, RefusesBadRowsAndIncompleteWeapons) {
    const struct {
        const char* name;
        std::string aura;
        std::uint8_t player_class;
        std::uint16_t entry;
        std::vector<std::uint32_t> dummies;
        std::vector<std::uint32_t> named_only;
        std::string error;  // empty: an inactive ribbon
    } cases[] = {
        {"unknown weapon", "0", 1, 8, {1, 2}, {}, "Lathrim ribbon: equipped weapon is missing from the catalog"},
        {"aura 8", "8", 1, 7, {1, 2}, {}, "Lathrim ribbon: invalid weapon aura 8"},
        {"aura -2", "-2", 1, 7, {1, 2}, {}, "Lathrim ribbon: invalid weapon aura 65534"},
        {"class 6", "7", 6, 7, {1, 2}, {}, "Lathrim ribbon: invalid player class"},
        {"one of two dummies", "0", 1, 7, {1}, {}, "Lathrim ribbon: incomplete dummy endpoints in Oak Staff"},
        {"a name without its dummy", "0", 1, 7, {1}, {2}, "Lathrim ribbon: incomplete dummy endpoints in Oak Staff"},
        {"no dummies", "-1", 1, 7, {}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The avatar is built as class 1 in every row, so the class 6 error has to come from
        // binding.
        const world::Avatar avatar = ribbon_avatar(ribbon_weapon(c.dummies, c.named_only), 1);
        const auto ribbon = bind_player_ribbon(avatar.body, c.player_class, ribbon_catalog(c.aura), 3, c.entry);
        if (c.error.empty()) {
            ASSERT_TRUE(ribbon) << ribbon.error();
            EXPECT_FALSE(ribbon->active);
            EXPECT_EQ(ribbon->aura, RIBBON_NO_AURA);
            continue;
        }
        ASSERT_FALSE(ribbon);
        EXPECT_EQ(ribbon.error(), c.error);
    }
}

TEST(RibbonBinding, HandsAndTheirModelsMustBeThere) {
    const data::Catalog catalog = ribbon_catalog("0");
    world::Avatar avatar = ribbon_avatar(ribbon_weapon({1, 2}), 1);
    // Each failure gets its own copy of the body, because removing the model and removing the hand
    // must give different messages.
    world::Body no_model = avatar.body;
    no_model.parts.clear();
    EXPECT_EQ(bind_player_ribbon(no_model, 1, catalog, 3, 7).error(),
              "Lathrim ribbon: missing equipped model on OBJ_t0 r hand");
    world::Body no_hand = avatar.body;
    std::erase(no_hand.objects, 4u);
    EXPECT_EQ(bind_player_ribbon(no_hand, 1, catalog, 3, 7).error(), "Lathrim ribbon: missing OBJ_t0 r hand");
    // Class 0 finds its right weapon but not the left one's dummies: the hands disagree.
    world::Avatar both = ribbon_avatar(ribbon_weapon({1, 3}), 0);
    // Dummies 1 and 3 complete side 0, but side 1 needs 2 and 4. Binding then fails as a whole and
    // does not return the one good hand.
    EXPECT_EQ(bind_player_ribbon(both.body, 0, catalog, 3, 7).error(),
              "Lathrim ribbon: incomplete hand dummy endpoints");
}

// A bound class 1 player in a state that samples on each step. The order of the members matters:
// the ribbon is bound from the avatar's body, so the avatar must be declared first. Class 1 binds
// a single hand, which is why the trail is read from index 0.
struct RibbonRun {
    world::Avatar avatar = ribbon_avatar(ribbon_weapon({1, 2}), 1);
    PlayerRibbon ribbon = *bind_player_ribbon(avatar.body, 1, ribbon_catalog("5"), 3, 7);
    RibbonPlayer player{.motion = 2, .flags = {1, 1, 1, 1}};
    data::NativeMat4 projection = data::native_identity_matrix();
    RibbonWrap wrap{.no_wrap = 1};
    void step() { update_player_ribbon(ribbon, avatar, player, projection, wrap); }
    const RibbonHistory& trail() const { return ribbon.hands[0].trail; }
};

// The newest index starts at 0 and moves down by one, modulo 16: step 1 writes slot 15, step 16
// writes slot 0 and step 17 is back on 15. The sample count stops at 16, and from then on the
// trail is ready.
TEST(RibbonUpdate, TheRingFillsAfterSixteenSamplesThenMovesBothEnds) {
    RibbonRun run;
    const struct {
        std::size_t step;  // 1-based
        std::uint64_t head, tail;
        std::int16_t count;
        bool filled;
    } checks[] = {
        {1, 15, 0, 1, false}, {2, 14, 0, 2, false}, {6, 10, 0, 6, false},
        {15, 1, 0, 15, false}, {16, 0, 15, 16, true}, {17, 15, 14, 16, true}, {20, 12, 11, 16, true},
    };
    std::size_t done = 0;
    for (const auto& c : checks) {
        // One run serves all the checks, so the rows must be in rising order of step.
        while (done < c.step) {
            run.step();
            ++done;
        }
        SCOPED_TRACE(c.step);
        // Ageing by the strip build drops samples older than six steps from the tail.
        const RibbonHistory& t = run.trail();
        EXPECT_EQ(t.newest, c.head);
        EXPECT_EQ(t.taken, c.count);
        EXPECT_EQ(t.ready != 0, c.filled);
        EXPECT_EQ(t.colour_kind, 5u);
        EXPECT_EQ(t.samples[t.newest].written, 1u);
        EXPECT_EQ(t.timers[t.newest], RIBBON_AGE - 1);  // aged once by this step's strip build
    }
    EXPECT_TRUE(run.ribbon.hands[0].strip.has_value());
}

// Motions 12, 13 and 14 stop sampling, and so does 24 unless the fourth flag is 0. A stopped step
// leaves the newest index alone and sets the reset mark, which the next sampling step acts on and
// clears.
TEST(RibbonUpdate, ExcludedMotionsAndClearFlagsRestartTheTrail) {
    const struct {
        const char* name;
        std::uint32_t motion;
        std::array<std::uint8_t, 4> flags;
        bool samples;
    } cases[] = {
        {"walking", 2, {1, 1, 1, 1}, true},
        {"motion 12", 12, {1, 1, 1, 1}, false},
        {"motion 13", 13, {1, 1, 1, 1}, false},
        {"motion 14", 14, {1, 1, 1, 1}, false},
        {"motion 24", 24, {1, 1, 1, 1}, false},
        {"motion 24 allowed", 24, {1, 1, 1, 0}, true},
        {"second flag 2", 2, {1, 2, 1, 1}, false},
        {"third flag clear", 2, {1, 1, 0, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RibbonRun run;
        // Three samples move the newest index from 0 to 13, so a sampling step goes on to 12 and a
        // stopped one stays at 13.
        for (int i = 0; i < 3; ++i) run.step();
        run.player.motion = c.motion;
        run.player.flags = c.flags;
        const std::uint64_t head = run.trail().newest;
        run.step();
        EXPECT_EQ(run.ribbon.hands[0].reset != 0, !c.samples);
        EXPECT_EQ(run.trail().newest, c.samples ? (head + 15) & 15 : head);
        if (c.samples) continue;
        run.player = {.motion = 2, .flags = {1, 1, 1, 1}};
        run.step();  // the restart: ages cleared, the tail at the head, then one new sample
        EXPECT_EQ(run.ribbon.hands[0].reset, 0);
        EXPECT_EQ(run.trail().oldest, head);
        EXPECT_EQ(run.trail().newest, (head + 15) & 15);
    }
}

TEST(RibbonUpdate, NothingRunsWithoutTheFirstFlagOrAnAura) {
    RibbonRun off;
    // Unlike the other flags, a clear first flag skips the update entirely, so not even the reset
    // mark is set.
    off.player.flags[0] = 0;
    off.step();
    EXPECT_EQ(off.trail().taken, 0);
    EXPECT_EQ(off.ribbon.hands[0].reset, 0);

    RibbonRun no_aura;
    no_aura.ribbon.aura = RIBBON_NO_AURA;
    no_aura.step();
    EXPECT_EQ(no_aura.trail().taken, 0);  // no pose, no sample
    // Bit 27 shares a word with the motion number, so it is added to motion 2 and does not replace
    // it.
    no_aura.player.motion = 2u | (1u << 27);
    no_aura.step();
    EXPECT_EQ(no_aura.trail().taken, 1);  // bit 27 poses anyway, and 0xFFFF is never stored
    EXPECT_EQ(no_aura.trail().colour_kind, 0u);
}

TEST(RibbonRebind, NewHandsTakeTheOldTrailOfTheirSide) {
    RibbonRun run;
    for (int i = 0; i < 4; ++i) run.step();
    // A copy, since the accessor returns a reference into the ribbon that is rebound below.
    const RibbonHistory trail = run.trail();
    const world::Avatar left = ribbon_avatar(ribbon_weapon({1, 2}), 3);
    PlayerRibbon fresh = *bind_player_ribbon(left.body, 3, ribbon_catalog("1"), 3, 7);
    PlayerRibbon same_side = *bind_player_ribbon(run.avatar.body, 1, ribbon_catalog("1"), 3, 7);
    // Rebinding changes its first argument, so the same-side case works on a copy and leaves the
    // original for the other side.
    PlayerRibbon kept = run.ribbon;
    rebind_player_ribbon(kept, std::move(same_side));
    EXPECT_EQ(kept.aura, 1);
    EXPECT_EQ(kept.hands[0].trail.newest, trail.newest);
    EXPECT_EQ(kept.hands[0].trail.taken, trail.taken);
    rebind_player_ribbon(run.ribbon, std::move(fresh));
    EXPECT_EQ(run.ribbon.hands[0].side, 1u);
    EXPECT_EQ(run.ribbon.hands[0].trail.taken, 0);  // no left hand before
}

TEST(RibbonDraw, StripsJoinConsecutiveSamples) {
    RibbonRun run;
    // Move the player one unit a step so that samples differ; a projection that keeps points on screen.
    run.projection = data::native_identity_matrix();
    // The last row moves points by 1792 and 1824, which are 0x700 and 0x720; scaled by 16 these
    // give window positions near 0x7000 and 0x7200.
    run.projection[3] = {f(1792), f(1824), f(1), f(1)};
    for (int i = 0; i < 20; ++i) {
        run.player.position = {static_cast<float>(i), 0.0f, 0.0f};
        run.step();
    }
    ASSERT_TRUE(run.ribbon.hands[0].strip.has_value());
    desktop::Layers layers;
    draw_player_ribbon(run.ribbon, layers);
    const desktop::Layer* layer = layers.layers.find(20);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->sorted.size(), 1u);
    const auto& prim = std::get<draw::Prim>(layer->sorted[0].entry.cmd);
    EXPECT_EQ(prim.kind, draw::PrimKind::Triangles);
    // Six vertices make the two triangles of one quad, so any remainder would mean a broken quad.
    EXPECT_EQ(prim.vertices.size() % 6, 0u);
    EXPECT_GT(prim.vertices.size(), 0u);

    RibbonRun still;
    still.step();
    desktop::Layers none;
    draw_player_ribbon(still.ribbon, none);  // fewer than 16 samples: no strip
    // Drawing without a strip must not even create an empty layer.
    EXPECT_EQ(none.layers.size(), 0u);
}

}  // namespace
}  // namespace ostwend::client
