/*
 * Tests loading of the delayed spell assets and the two kinds of clump drawn from them.
 * DelayedDisc builds the scene members in memory, with one piece left out or spoiled when a case
 * asks for it, and delayed_assets loads them through a resource cache. A moving clump is made from
 * the assets, advanced once per step to yield a draw entry until it finishes, and each entry can
 * then be drawn. A still clump has no such life: it is drawn straight from a selector, an element
 * and a placement.
 */
#include "client/effects/cinematic/delayed_fx.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/spell_recording_sink.hpp"
#include "data/native/host_single.hpp"
#include "support/effect_state_scenes.hpp"
#include "world/model/scene_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

using data::native_word;

NativeVec4 delayed_quad(float x, float y, float z) { return {native_word(x), native_word(y), native_word(z), data::NATIVE_ONE}; }

// The position in this list is the clump index the loader must use, so the order matters: x706
// stands before x705.
const char* const DELAYED_MEMBER_NAMES[] = {"x104", "x204", "x304", "x404", "x504", "x604", "x704", "x706", "x705"};

// "particle" with the three still models (one node each, two for CMP_x042) and their palettes, and the nine
// clump members whose clips run 10 frames (x706's loops), with edits by the case.
struct DelayedDisc {
    std::string left_out;         // a member, clip, clump or palette name not written
    std::string bare_clump;       // a still model whose node shows no model
    std::string empty_clump;      // a still model whose clump has no nodes
    std::string no_record;        // a still model named without a clump record
    std::string undrawn_member;   // a clump member whose clip poses no drawable object

    // Writes what the edits leave in place. Dropping a name here removes that piece alone, so a
    // loader error can be traced to a single cause.
    support::SceneMembers members() const {
        const auto kept = [&](const std::string& name) { return name != left_out; };
        support::SceneSpec particle{.member = "particle"};
        // Listed in the order of the model sets: set 0 shows CMP_x030, set 1 CMP_x042 and set 2
        // CMP_x041.
        for (const char* model : {"CMP_x030", "CMP_x042", "CMP_x041"}) {
            if (!kept(model)) continue;
            particle.clumps.push_back({.name = model,
                                       .nodes = model == empty_clump ? 0u : std::string{model} == "CMP_x042" ? 2u : 1u,
                                       .bare = model == bare_clump,
                                       .record = model != no_record});
        }
        // Each family is the base palette and its variants c1 to c6. Names are filtered one by
        // one, so a case can drop the base or a single variant such as CLT_x030c6.
        for (const char* base : {"CLT_x030", "CLT_x041"})
            for (const std::string& name : support::palette_family(base, {1, 2, 3, 4, 5, 6}))
                if (kept(name)) particle.names.push_back(name);
        support::SceneMembers members;
        if (kept("particle")) members.emplace("particle", support::spec_scene(particle));
        for (const std::string member : DELAYED_MEMBER_NAMES) {
            if (!kept(member)) continue;
            support::SceneSpec spec{.member = member};
            const std::string clip = "ANM_" + member;
            // A dropped clip still leaves its member on the disc, so the loader finds the scene
            // and fails at the clip, with another message than for a missing member.
            if (kept(clip))
                spec.clips.push_back({.name = clip,
                                      .frames = 10,
                                      .loops = member == "x706",
                                      .objects = member == undrawn_member ? 0u : 1u,
                                      .extra = 1});
            members.emplace(member, support::spec_scene(spec));
        }
        return members;
    }
};

// The cache is destroyed when this returns, so the assets have to keep alive what they use. For
// discs that load; the failing ones go through load_delayed_spell_assets directly, where the error
// can be read.
DelayedSpellAssets delayed_assets(const DelayedDisc& disc = {}) {
    world::SceneResourceCache cache{support::scene_members_source(disc.members())};
    return load_delayed_spell_assets(cache).value();
}

TEST(DelayedSpellAssets, LoadTheModelSetsAndTheNineClumpsInOrder) {
    const DelayedSpellAssets assets = delayed_assets();
    ASSERT_NE(assets.scene, nullptr);
    for (std::size_t i = 0; i < DELAYED_CLUMP_COUNT; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assets.clumps[i].scene->member_name, DELAYED_MEMBER_NAMES[i]);  // 7 is x706, 8 is x705
        // The step is 256 units for each frame of the clip, so the first advance moves the cursor
        // from 0 to 256.
        EXPECT_EQ(assets.clumps[i].cursor, (world::ClipCursor{.clip = 0, .frame = 0, .sample_frame = 0, .step = 256}));
    }
    EXPECT_EQ(assets.model_sets[1].nodes.size(), 2u);
    // Sets 0 and 1 share the CLT_x030 palettes; the base comes before the six variants.
    EXPECT_EQ(assets.model_sets[0].base, assets.model_sets[1].base);
    EXPECT_NE(assets.model_sets[0].base, assets.model_sets[2].base);
    ASSERT_EQ(assets.model_sets[2].variants.size(), 6u);
    // The variants' ids follow the base without a gap, the first being base + 1.
    EXPECT_EQ(assets.model_sets[2].variants[0], assets.model_sets[2].base + 1);
}

TEST(DelayedSpellAssets, TheFirstMissingPieceNamesItself) {
    // Each disc lacks or spoils exactly one thing, so the message has to come from that check. A
    // missing member, a missing name inside a member and a clump that can't be resolved are told
    // apart by their wording.
    const struct {
        const char* name;
        DelayedDisc disc;
        std::string message;
    } cases[] = {
        {"no particle member", {.left_out = "particle"}, "not found: particle"},
        {"a still model", {.left_out = "CMP_x042"}, "missing Lathrim spell asset CMP_x042"},
        {"a clump record", {.no_record = "CMP_x030"}, "missing Lathrim spell clump nodes"},
        {"an empty clump", {.empty_clump = "CMP_x041"}, "unresolved Lathrim spell clump CMP_x041"},
        {"a node without a model", {.bare_clump = "CMP_x030"}, "unresolved Lathrim spell clump CMP_x030"},
        {"a base palette", {.left_out = "CLT_x041"}, "missing Lathrim spell asset CLT_x041"},
        {"a variant palette", {.left_out = "CLT_x030c6"}, "missing Lathrim spell asset CLT_x030c6"},
        {"a clump member", {.left_out = "x706"}, "not found: x706"},
        {"a member's clip", {.left_out = "ANM_x705"}, "missing Lathrim ANM_x705"},
        {"a clip of no drawable object", {.undrawn_member = "x504"}, "Lathrim ANM_x504 has no drawable objects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache per case, so that no scene loaded from an earlier disc can stand in for the
        // missing piece.
        world::SceneResourceCache cache{support::scene_members_source(c.disc.members())};
        const auto assets = load_delayed_spell_assets(cache);
        ASSERT_FALSE(assets.has_value());
        EXPECT_EQ(assets.error(), c.message);
    }
}

TEST(DelayedClumps, TheHeadingBecomesSixteenBitUnitsNatively) {
    const DelayedSpellAssets assets = delayed_assets();
    const struct {
        float heading;
        // A full turn is 65536 units, so minus half a turn is -32768, the lowest value the type
        // holds; plus half a turn would no longer fit.
        std::int16_t angle;
    } cases[] = {{0.0f, 0}, {-3.14159274f, -32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const DelayedClump clump = new_delayed_clump(assets, 3, delayed_quad(1, 2, 3), native_word(c.heading), native_word(40));
        EXPECT_EQ(clump.angle, c.angle);
        EXPECT_EQ(clump.age, 0u);
        EXPECT_FALSE(clump.finished);
    }
    // Nine clumps have the indices 0 to 8, so 9 is the first one that must stop the program.
    EXPECT_DEATH(new_delayed_clump(assets, 9, {}, {}, {}), "clump <= 8");
}

TEST(DelayedClumps, AdvanceUntilTheClipEndsOrPastAge65) {
    const DelayedSpellAssets assets = delayed_assets();
    const struct {
        const char* name;
        std::uint64_t clump;
        // Ages start at 0, so the number of entries is the last age plus one: 9 entries reach age
        // 8, and 67 reach age 66.
        std::size_t payloads;
        std::uint16_t last_age;
    } cases[] = {
        {"a plain clip of 10 frames ends on its ninth advance", 0, 9, 8},
        {"a looping clip ends only past age 65", 7, 67, 66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten frames of 256 units end at 9 * 256 = 2304, nine steps from the start. Clump 7 is
        // x706, whose clip loops, so there the age has to end it.
        DelayedClump clump = new_delayed_clump(assets, c.clump, delayed_quad(1, 2, 3), {}, native_word(40));
        std::vector<DelayedClumpDraw> entries;
        while (const auto entry = advance_delayed_clump(assets, clump)) entries.push_back(*entry);
        ASSERT_EQ(entries.size(), c.payloads);
        for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].age, i);
        EXPECT_EQ(entries.back().age, c.last_age);
        // The entry carries the cursor after the step but the age from before it is counted: the
        // first has frame 256 and age 0.
        EXPECT_EQ(entries.front().cursor.frame, 256u);
        EXPECT_EQ(entries.front().clump, c.clump);
        EXPECT_EQ(entries.front().lift, native_word(40));
        EXPECT_TRUE(clump.finished);
        // A finished clump stays finished: a further call yields nothing and does not start the
        // clip again.
        EXPECT_FALSE(advance_delayed_clump(assets, clump).has_value());
    }
}

TEST(DelayedClumps, StartInTheFirstFreeSlotBySpecialOrElement) {
    FieldEffectState effects;
    effects.delayed = delayed_assets();
    // Takes slot 0, so the two clumps started next have to go to slots 1 and 2.
    effects.slots[0] = PointSlot{};
    // With special 0 the element is the clump index, here 2; with special 1 the element is passed
    // over and clump 7 is taken.
    start_delayed_ground_clump(effects, 2, 0, delayed_quad(5, 6, 7), {}, native_word(10));
    start_delayed_ground_clump(effects, 2, 1, delayed_quad(5, 6, 7), {}, native_word(10));
    ASSERT_TRUE(std::holds_alternative<DelayedClumpSlot>(effects.slots[1]));
    EXPECT_EQ(std::get<DelayedClumpSlot>(effects.slots[1]).clump.clump, 2u);
    EXPECT_EQ(std::get<DelayedClumpSlot>(effects.slots[2]).clump.clump, 7u);  // special 1: x706
    EXPECT_EQ(std::get<DelayedClumpSlot>(effects.slots[2]).clump.position, delayed_quad(5, 6, 7));

    FieldEffectState full;
    // The assets are there, so a clump that doesn't appear is down to the full slots and not to
    // missing models.
    full.delayed = effects.delayed;
    // Claims slots until none is free; each claim must occupy its slot or the loop would not end.
    while (claim_free_slot(full)) {}
    start_delayed_ground_clump(full, 0, 0, {}, {}, {});
    EXPECT_TRUE(std::ranges::none_of(full.slots, [](const FieldEffectSlot& s) { return std::holds_alternative<DelayedClumpSlot>(s); }));
}

TEST(DelayedClumps, DrawRisenTurnedAndFadedByDistance) {
    const DelayedSpellAssets assets = delayed_assets();
    const DelayedClumpDraw entry{.position = delayed_quad(100, 200, 10), .clump = 4, .cursor = assets.clumps[4].cursor,
                                 .lift = native_word(40), .angle = 0, .age = 20};
    // The clump stands at x = 100 and the eye differs from it along x alone, so the distance is
    // eye_x - 100: 0 gives alpha 1, 4000 gives 0.5, and 5000 draws nothing.
    const struct {
        const char* name;
        float eye_x;
        std::size_t drawn;
        float alpha;
    } cases[] = {{"near: the motion alpha", 100, 1, 1.0f}, {"at 5000 and past: nothing", 5100, 0, 0.0f},
                 {"between: faded", 4100, 1, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpellDraws sink;
        // The clump stands at height 10 + 40 + 50 = 100 from age 10 on; the eye is level with it.
        draw_delayed_clump(assets, entry, sink, {native_word(c.eye_x), native_word(200), native_word(100)}, {});
        ASSERT_EQ(sink.posed.size(), c.drawn);  // the member's one drawable object
        // With nothing drawn there is no first entry to look into.
        if (sink.posed.empty()) continue;
        EXPECT_NEAR(sink.posed[0].request.alpha, c.alpha, 1e-6f);
        // Elements 12 to 14 hold the translation, because the matrix keeps its place in the last
        // row.
        EXPECT_NEAR(sink.posed[0].request.world[12], 100.0f, 1e-4f);
        EXPECT_NEAR(sink.posed[0].request.world[13], 200.0f, 1e-4f);
        EXPECT_NEAR(sink.posed[0].request.world[14], 100.0f, 1e-4f);
    }
}

TEST(StillClumps, PickTheSetBySelectorAndThePaletteByElement) {
    const DelayedSpellAssets assets = delayed_assets();
    // The palette is not an offset from the element: element 2 takes variant index 0, element 3
    // index 2 and element 0 index 5, while element 1 swaps nothing. A change to the mapping needs
    // these cases checked one by one.
    const struct {
        const char* name;
        std::uint64_t selector, element;
        std::size_t set;
        std::optional<std::size_t> variant;  // index into the set's variants
    } cases[] = {
        {"selector 0, element 0: c6", 0, 0, 0, 5},
        {"selector 4 uses CMP_x041", 4, 2, 2, 0},
        {"selector 7 uses CMP_x042", 7, 3, 1, 2},
        {"element 1 keeps the base palette", 0, 1, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpellDraws sink;
        draw_still_clump(assets,
                         {.position = delayed_quad(10, 20, 30), .element = c.element, .selector = c.selector,
                          .scale = {native_word(2), native_word(3), native_word(4)}, .heading = {},
                          .alpha = native_word(0.5f)},
                         sink, {native_word(10), native_word(20), native_word(130)}, {});
        const ClumpModelSet& set = assets.model_sets[c.set];
        // One request goes out per node, so set 1 with its two nodes must give two.
        ASSERT_EQ(sink.requests.size(), set.nodes.size());
        const auto model = data::scene_object_model(*assets.scene, set.nodes[0]).id;
        EXPECT_EQ(sink.requests[0].model, model);
        EXPECT_FLOAT_EQ(sink.requests[0].alpha, 0.5f);
        // With no heading the three scales stand unmixed on the diagonal, at elements 0, 5 and 10.
        EXPECT_NEAR(sink.requests[0].world[0], 2.0f, 1e-6f);
        EXPECT_NEAR(sink.requests[0].world[5], 3.0f, 1e-6f);
        EXPECT_NEAR(sink.requests[0].world[10], 4.0f, 1e-6f);
        EXPECT_FLOAT_EQ(sink.requests[0].world[12], 10.0f);
        EXPECT_FLOAT_EQ(sink.requests[0].world[14], 30.0f);
        // A swap names the palette to replace first and its replacement second. For the base
        // palette the list is empty and does not hold a pair of equal ids.
        if (c.variant)
            EXPECT_EQ(sink.requests[0].overrides, (std::vector<draw::WordPair>{{set.base, set.variants[*c.variant]}}));
        else
            EXPECT_TRUE(sink.requests[0].overrides.empty());
    }
    // The eye is 8990 units away along x, so the clump must be left out altogether and not drawn
    // with alpha 0.
    RecordingSpellDraws far;
    draw_still_clump(assets, {.position = delayed_quad(10, 20, 30), .alpha = data::NATIVE_ONE}, far,
                     {native_word(9000), native_word(20), native_word(30)}, {});
    EXPECT_TRUE(far.requests.empty());
    // Elements 0 to 6 are accepted and 7 is the first refused. The expected text is a pattern, in
    // which the dots also match the dots of the message.
    EXPECT_DEATH(draw_still_clump(assets, {.element = 7, .alpha = data::NATIVE_ONE}, far, {}, {}), "element outside 0..6");
}

}  // namespace
}  // namespace ostwend::client
