/*
 * Loads the field effect state from synthetic archive members and checks that members are read
 * once, that several keys share one asset, and that a fault stops the load with an exact text. The
 * fault table works through edit functions: a row's edit changes the members of a newly built
 * source, mostly through leave_out or pattern_count, and the load then runs on that source. The
 * last test needs no assets: it gives queue_shared_spell_followups a default state and checks
 * which event, if one is due, lands behind those already queued.
 */
#include "client/effects/combat/field_effect_loading.hpp"

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/ground_spray_fx.hpp"
#include "data/native/host_single.hpp"
#include "support/effect_state_scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

namespace ostwend::client {
namespace {

using data::native_word;
using support::EffectMember;

TEST(FieldEffectState, LoadsEveryAssetFromTheEffectMembersOnce) {
    // Shared with the source, which counts its member loads in it, so the total can be read here
    // after the load.
    auto loads = std::make_shared<int>(0);
    const auto state = load_field_effect_state(support::effect_state_source({}, loads));
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_EQ(*loads, 12) << "particle, drain, x703 and the nine clump members, each once";

    const SpellDrawAssets& draws = state->spell_draws.assets;
    ASSERT_NE(draws.spray_scene, nullptr);
    EXPECT_EQ(draws.spray_scene->member_name, "particle");
    // The groups, copies and debris: 8 + 12 + 3 keys, and 36 copied keys.
    EXPECT_EQ(draws.spray_models.size(), 8u + 12u + 3u + 36u);
    // Copied keys must compare equal to the asset of their source key, here 96.
    for (const std::uint16_t key : {15, 122, 46, 70, 114, 155}) EXPECT_EQ(draws.spray_models.at(key), draws.spray_models.at(96)) << key;
    // The key three above each of these takes the asset of key 95: 134 gives 137, 42 gives 45 and
    // 66 gives 69.
    for (const std::uint16_t key : {134, 42, 66}) EXPECT_EQ(draws.spray_models.at(key + 3), draws.spray_models.at(95)) << key;
    // Two source keys must differ, or the equalities above would also hold if one model had been
    // put under every key.
    EXPECT_NE(draws.spray_models.at(96), draws.spray_models.at(92));
    EXPECT_EQ(draws.spray_sprites.size(), 22u);
    EXPECT_EQ(draws.spray_sprites.at(53)->object.patterns.size(), 22u);
    // Neighbouring keys may differ in palette, while 118 and 159 below have the same one, so a
    // palette belongs to the table row and is not made anew for each key.
    EXPECT_NE(draws.spray_sprites.at(52)->texture.palette, draws.spray_sprites.at(53)->texture.palette);
    EXPECT_EQ(draws.spray_sprites.at(118)->texture.palette, draws.spray_sprites.at(159)->texture.palette);
    EXPECT_EQ(state->ground_piece_sprites.size(), 2u);
    EXPECT_EQ(state->ground_piece_sprites.at(101)->object.patterns.size(), 4u);
    EXPECT_EQ(draws.ray_models.size(), 1u);
    EXPECT_EQ(draws.homing_groups.size(), 9u);
    // Two of the nine keys lead to the same group, so the size counts keys and not distinct
    // groups.
    EXPECT_EQ(draws.homing_groups.at(107), draws.homing_groups.at(110));
    EXPECT_EQ(draws.homing_sprite->object.patterns.size(), 29u);
    EXPECT_EQ(state->homing_pose.size(), 2u);
    EXPECT_TRUE(draws.falling && draws.burst && draws.ring && draws.wave);
    // An assertion and not an expectation, because the lines below dereference three of these.
    ASSERT_TRUE(state->special_five && state->drain_phase && state->block_phase && state->delayed && state->ground_clumps);
    EXPECT_EQ(state->drain_phase->scene->member_name, "drain");
    // The block phase uses the particle scene the spray already holds, which fits with the
    // particle member being loaded once.
    EXPECT_EQ(state->block_phase->scene, draws.spray_scene);
    EXPECT_EQ(state->delayed->clumps[7].scene->member_name, "x706");
    // The runtime part is a fresh one.
    EXPECT_EQ(state->slots.size(), 500u);
    EXPECT_TRUE(std::ranges::all_of(state->slots, [](const FieldEffectSlot& s) { return std::holds_alternative<FreeEffectSlot>(s); }));
    // All bits set stands for no link, so 0 remains usable as a real value; reset_field_effects
    // puts the same value back.
    EXPECT_EQ(state->cinematic_link, ~std::uint64_t{0});
}

using Edit = void (*)(EffectMember&);

// Takes one asset out of one member, or the member itself when name is empty. Other members pass
// unchanged, and so does a member that has nothing of that name, so a misspelt name shows up as a
// load that succeeds.
void leave_out(EffectMember& m, const std::string& member, const std::string& name) {
    if (m.name != member) return;
    if (name.empty()) {
        // The edit gets only a reference to the member and cannot take it off the list, so it
        // clears the name and a lookup by the old name finds nothing.
        m.name.clear();
        return;
    }
    // The name is tried against all four asset lists, so a row need not say whether it means a
    // clump, a palette, a sprite or a clip.
    std::erase(m.clumps, name);
    std::erase(m.palettes, name);
    std::erase_if(m.sprites, [&](const support::EffSceneSprite& s) { return s.name == name; });
    std::erase_if(m.clips, [&](const support::EffectMemberClip& c) { return c.name == name; });
}

// Cuts a particle sprite's patterns to count, or fills them up with copies of the first one. The
// sprite needs at least one pattern, since front() is read even when shrinking.
void pattern_count(EffectMember& m, const std::string& sprite, std::size_t count) {
    if (m.name != "particle") return;
    for (support::EffSceneSprite& s : m.sprites)
        if (s.name == sprite) s.patterns.resize(count, s.patterns.front());
}

TEST(FieldEffectState, TheFirstFaultStopsTheLoadWithItsText) {
    // Each row breaks one thing, so the expected text can name only that fault. The edits are
    // plain function pointers, so the lambdas capture nothing and spell out their names.
    const struct {
        const char* name;
        Edit edit;
        std::string message;
    } cases[] = {
        {"no particle member", [](EffectMember& m) { leave_out(m, "particle", ""); }, "not found: particle"},
        {"a spray group clump", [](EffectMember& m) { leave_out(m, "particle", "CMP_x102c"); }, "missing Lathrim CMP_x102c"},
        {"a name without its clump record", [](EffectMember& m) { if (m.name == "particle") m.unrecorded_clump = "CMP_x036b"; },
         "missing Lathrim CMP_x036b clump"},
        {"the ground sprite's count", [](EffectMember& m) { pattern_count(m, "EFF_x008", 28); },
         "unexpected Lathrim ground-lathrim pattern count"},
        {"a debris clump", [](EffectMember& m) { leave_out(m, "particle", "CMP_x013b"); }, "missing Lathrim CMP_x013b"},
        {"a debris record", [](EffectMember& m) { if (m.name == "particle") m.unrecorded_clump = "CMP_x013a"; },
         "missing Lathrim debris clump"},
        {"a table sprite's count", [](EffectMember& m) { pattern_count(m, "EFF_x002", 21); },
         "unexpected Lathrim EFF_x002 pattern count"},
        {"a table sprite", [](EffectMember& m) { leave_out(m, "particle", "EFF_x018"); }, "missing Lathrim EFF_x018"},
        {"a table palette", [](EffectMember& m) { leave_out(m, "particle", "CLT_x007c2"); }, "missing Lathrim CLT_x007c2"},
        {"the lightning record", [](EffectMember& m) { if (m.name == "particle") m.unrecorded_clump = "CMP_x012"; },
         "missing Lathrim lightning clump"},
        {"a homing clump", [](EffectMember& m) { leave_out(m, "particle", "CMP_x403"); }, "missing Lathrim CMP_x403"},
        {"a homing record", [](EffectMember& m) { if (m.name == "particle") m.unrecorded_clump = "CMP_x604"; },
         "missing Lathrim clump CMP_x604"},
        {"the homing clip", [](EffectMember& m) { leave_out(m, "particle", "ANM_x502"); }, "missing Lathrim ANM_x502"},
        {"a falling model", [](EffectMember& m) { leave_out(m, "particle", "CMP_x300"); },
         "missing Lathrim falling-spell asset CMP_x300"},
        {"a burst model", [](EffectMember& m) { leave_out(m, "particle", "CMP_x601"); }, "missing Lathrim ring-spell clump CMP_x601"},
        {"a ring model", [](EffectMember& m) { leave_out(m, "particle", "CMP_x707"); }, "missing Lathrim CMP_x707"},
        {"no x703", [](EffectMember& m) { leave_out(m, "x703", ""); }, "not found: x703"},
        {"a special five clip of 17 frames", [](EffectMember& m) { if (m.name == "x703") m.clips[1].frames = 17; },
         "unresolved Lathrim x703 animation/model layout"},
        {"a drain clip", [](EffectMember& m) { leave_out(m, "drain", "ANM_xdhprom1"); }, "missing Lathrim ANM_xdhprom1"},
        {"the block clip", [](EffectMember& m) { leave_out(m, "particle", "ANM_x071"); }, "missing Lathrim ANM_x071"},
        {"a still palette", [](EffectMember& m) { leave_out(m, "particle", "CLT_x041c6"); },
         "missing Lathrim spell asset CLT_x041c6"},
        {"a clump member", [](EffectMember& m) { leave_out(m, "x705", ""); }, "not found: x705"},
        {"a clump member's clip", [](EffectMember& m) { leave_out(m, "x304", "ANM_x304"); }, "missing Lathrim ANM_x304"},
        {"a ground clump model", [](EffectMember& m) { leave_out(m, "particle", "CMP_x033"); },
         "missing Lathrim ground-spell asset CMP_x033"},
        {"a ground clump palette", [](EffectMember& m) { leave_out(m, "particle", "CLT_x033c3"); },
         "missing Lathrim ground-spell asset CLT_x033c3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The source is built anew for each row, so the edits do not add up from row to row.
        const auto state = load_field_effect_state(support::effect_state_source(c.edit));
        // Ends the whole test on the first row that loads, as error() may only be read when there
        // is no value.
        ASSERT_FALSE(state.has_value());
        EXPECT_EQ(state.error(), c.message);
    }
}

// The spell number alone picks the event: 197 queues a spray of element 4 and tier 1, 198 the same
// element at tier 2, and 201 a burst that carries its own number as skill. 199, 200, 203, 263 and
// 0 queue nothing.
TEST(SharedSpellFollowUps, QueueByTheSpellTable) {
    using Queued = std::variant<std::monostate, SpraySequenceEvent, BurstSequenceEvent>;
    const NativeVec4 at{native_word(1), native_word(2), native_word(3), data::NATIVE_ONE};
    // Wraps the expected event in the variant; a row with {} holds monostate instead, which means
    // that nothing is queued.
    const auto spray = [&](std::uint32_t element, std::uint8_t tier) {
        return Queued{SpraySequenceEvent{.point = at, .element = element, .tier = tier}};
    };
    const auto burst = [&](std::uint16_t spell) { return Queued{BurstSequenceEvent{.point = at, .skill = spell}}; };
    const struct {
        std::uint16_t spell;
        Queued queued;
    } cases[] = {
        {197, spray(4, 1)}, {198, spray(4, 2)}, {210, spray(8, 2)}, {229, spray(16, 1)}, {242, spray(32, 2)},
        {261, spray(64, 1)}, {201, burst(201)}, {218, burst(218)}, {249, burst(249)}, {282, burst(282)},
        {199, {}}, {200, {}}, {203, {}}, {263, {}}, {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spell);
        FieldEffectState state;
        state.hit_events.push_back({7, PlainSupportEvent{}});  // what is queued already stays first
        // The order is wider than 32 bits and differs from row to row, so a value cut short or
        // taken from another row would fail the check below.
        queue_shared_spell_followups(state, 0x1234'0000'0000u + c.spell, c.spell, at);
        // Index 0 is monostate: only the event put there beforehand remains. Otherwise exactly one
        // is added.
        ASSERT_EQ(state.hit_events.size(), c.queued.index() == 0 ? 1u : 2u);
        EXPECT_EQ(state.hit_events[0].order, 7u);
        if (c.queued.index() == 0) continue;
        const HitEvent& queued = state.hit_events[1];
        EXPECT_EQ(queued.order, 0x1234'0000'0000u + c.spell);
        if (const auto* want = std::get_if<SpraySequenceEvent>(&c.queued)) {
            // get_if gives null for the wrong kind of event, so a mix-up fails the assertion and
            // does not throw.
            const auto* got = std::get_if<SpraySequenceEvent>(&queued.body);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, *want);
        } else {
            const auto* got = std::get_if<BurstSequenceEvent>(&queued.body);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, std::get<BurstSequenceEvent>(c.queued));
        }
    }
}

}  // namespace
}  // namespace ostwend::client
