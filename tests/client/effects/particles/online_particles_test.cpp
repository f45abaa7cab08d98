/*
 * Feeds lists of actor rows to sync_online_effect_particles and checks the two states it changes
 * together. A new actor gets an entry in fx.online_effects, particle instances in fx.world and,
 * for some types, slots in FieldEffectState. The entry remembers the generations and slots it
 * started, and a later sync uses them to stop the effect once the actor's row is gone or has type
 * 255. Stopping only marks instances and raises stop flags; freeing the slots is left to another
 * step.
 */
#include "client/effects/particles/online_particles.hpp"

#include "data/effect/particles/spawn_lists.hpp"
#include "support/particle_fx_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ostwend::client {
namespace {

ParticleFx online_test_fx() { return support::every_sprite_particle_fx(); }

// Byte 0 is set to 1 and byte 4 tells the actors apart, so two ids always give two different map
// keys.
data::FrameTargetKey online_test_actor(std::uint8_t id) {
    data::FrameTargetKey key{};
    key[0] = 1;
    key[4] = id;
    return key;
}

ActorEffectRow online_row(std::uint8_t id, std::uint8_t type) { return {.actor = online_test_actor(id), .type = type}; }

std::size_t online_resource_count(std::uint8_t type) { return data::particle_resources_for_type(type).size(); }

// The table ends at its first entry without a definition, so the count stops there and does not
// rely on the table's size.
std::size_t online_track_count(std::uint8_t type) {
    std::size_t n = 0;
    for (const data::ParticleSpec& s : data::online_particle_track_table(type, -1, 0)) {
        if (s.definition.none()) break;
        ++n;
    }
    return n;
}

// Slots that hold another kind of effect are skipped, so the result lists the online ones in slot
// order and does not show gaps between them.
std::vector<std::uint16_t> online_slot_particles(const FieldEffectState& effects) {
    std::vector<std::uint16_t> out;
    for (const FieldEffectSlot& s : effects.slots)
        if (const auto* t = std::get_if<OnlineTrackSlot>(&s)) out.push_back(t->particle);
    return out;
}

TEST(OnlineParticles, EachTypeStartsItsParticlesTracksAndSlots) {
    // The types sit on both sides of each change in behaviour: 18 still has one emit slot, 19 has
    // none, 22 and 34 have a track slot followed by its after-track slot, and 35 has none again.
    // Type 254 still gets an entry although it starts nothing, unlike 255.
    const struct {
        std::uint8_t type;
        bool tracks;
        std::vector<std::uint16_t> slots;  // in slot order
        bool owns_slot;
    } cases[] = {
        {0, true, {ONLINE_SLOT_EMIT}, true},
        {5, true, {ONLINE_SLOT_EMIT}, true},
        {18, true, {ONLINE_SLOT_EMIT}, true},
        {19, false, {}, false},
        {22, true, {ONLINE_SLOT_TRACK, ONLINE_SLOT_AFTER_TRACK}, true},
        {34, true, {ONLINE_SLOT_TRACK, ONLINE_SLOT_AFTER_TRACK}, true},
        {35, false, {}, false},
        {254, false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.type});
        ParticleFx fx = online_test_fx();
        FieldEffectState effects;
        // Starting at 40 makes the serials traceable. Type 22 takes two slots with serials 40 and
        // 41, so its entry holds index 1 and serial 41, and the counter ends at 42. Type 19 takes
        // no slot and leaves the counter at 40.
        effects.serial_counter = 40;
        const std::vector<ActorEffectRow> rows{online_row(7, c.type)};
        sync_online_effect_particles(fx, effects, rows);

        ASSERT_EQ(fx.online_effects.size(), 1u);
        const OnlineEffectEntry& e = fx.online_effects.at(online_test_actor(7));
        EXPECT_EQ(e.type, c.type);
        // Types above 34 are expected to have no particles, so the resource table is not asked
        // about them.
        const std::size_t resources = c.type <= 34 ? online_resource_count(c.type) : 0;
        EXPECT_EQ(e.generations.size(), resources);
        const std::size_t tracks = c.tracks ? online_track_count(c.type) : 0;
        // Track particles add to the instances but not to the entry's generations, which cover the
        // resource particles alone.
        EXPECT_EQ(fx.world.instances.size(), resources + tracks);
        for (const data::ParticleInstance& i : fx.world.instances) {
            EXPECT_EQ(i.attachment.target.tag, data::ANCHOR_TARGET_ALT);
            EXPECT_EQ(i.attachment.target.actor_class, c.type);
            EXPECT_EQ(i.attachment.target.target, online_test_actor(7));
        }
        EXPECT_EQ(online_slot_particles(effects), c.slots);
        EXPECT_EQ(e.slot_started, c.owns_slot);
        if (c.owns_slot) {
            // The entry keeps the slot started last, with the serial it was given.
            EXPECT_EQ(e.slot_index, c.slots.size() - 1);
            EXPECT_EQ(e.slot_serial, 40 + c.slots.size() - 1);
            EXPECT_EQ(effects.activity[e.slot_index], (SlotActivity{1, e.slot_serial}));
        }
        EXPECT_EQ(effects.serial_counter, 40 + c.slots.size());
    }
}

TEST(OnlineParticles, RowSequencesStartOnceAndStopWhenTheActorLeaves) {
    ParticleFx fx = online_test_fx();
    FieldEffectState effects;
    const auto sync = [&](std::vector<ActorEffectRow> rows) { sync_online_effect_particles(fx, effects, rows); };

    sync({online_row(1, 5), online_row(1, 5), online_row(2, 255)});
    ASSERT_EQ(fx.online_effects.size(), 1u) << "a type of 255 starts nothing; a second row of the same actor neither";
    EXPECT_EQ(online_slot_particles(effects).size(), 1u);
    // This has to be a copy: a later sync removes the entry, and the checks after it still need
    // its generations and slot index.
    const OnlineEffectEntry first = fx.online_effects.at(online_test_actor(1));
    const std::size_t instances = fx.world.instances.size();

    sync({online_row(1, 9)});
    EXPECT_EQ(fx.online_effects.at(online_test_actor(1)), first) << "a changed type changes nothing";
    EXPECT_EQ(fx.world.instances.size(), instances);

    sync({online_row(1, 255), online_row(3, 19)});
    EXPECT_FALSE(fx.online_effects.contains(online_test_actor(1))) << "255 stops the running effect";
    // Stopping leaves the instances in the list and sets state 2 on those named by the entry's
    // generations. Any track particles of the same actor are not named there, so they must not be
    // in state 2, and neither may those of actor 3.
    for (const data::ParticleInstance& i : fx.world.instances) {
        const bool owned = std::ranges::find(first.generations, i.generation) != first.generations.end();
        EXPECT_EQ(i.emitter.state == 2, owned) << i.generation;
    }
    EXPECT_EQ(effects.stop_flags[first.slot_index], 1) << "the slot is left for the family's step to free";
    EXPECT_TRUE(fx.online_effects.contains(online_test_actor(3)));

    // Back with another type: a fresh start of that type.
    sync({online_row(1, 9), online_row(3, 19)});
    const OnlineEffectEntry& again = fx.online_effects.at(online_test_actor(1));
    EXPECT_EQ(again.type, 9u);
    EXPECT_TRUE(again.slot_started);
    EXPECT_NE(again.slot_index, first.slot_index) << "the first slot is not free until the family's step frees it";
}

TEST(OnlineParticles, TwoAlikeRotateTheirParticlesLeft) {
    for (const std::uint8_t type : {std::uint8_t{20}, std::uint8_t{21}}) {
        SCOPED_TRACE(int{type});
        // At least one resource is needed, because the rotation below takes begin() + 1, which is
        // out of range for an empty list.
        ASSERT_GE(online_resource_count(type), 1u);
        ParticleFx fx = online_test_fx();
        FieldEffectState effects;
        sync_online_effect_particles(fx, effects, std::vector{online_row(4, type)});
        const std::vector<std::uint64_t>& g = fx.online_effects.at(online_test_actor(4)).generations;
        std::vector<std::uint64_t> spawned;
        // A fresh state numbers its particles from 1, and the resource particles come first. With
        // three resources the spawn order 1, 2, 3 must be stored as 2, 3, 1.
        for (std::uint64_t k = 1; k <= online_resource_count(type); ++k) spawned.push_back(k);
        std::ranges::rotate(spawned, spawned.begin() + 1);
        EXPECT_EQ(g, spawned);
    }
}

TEST(OnlineParticles, AFullSlotPoolStartsTheParticlesOnly) {
    ParticleFx fx = online_test_fx();
    FieldEffectState effects;
    for (std::size_t i = 0; i < effects.slots.size(); ++i) effects.slots[i] = PointSlot{};
    // The taken bits are set as well, so that the bookkeeping agrees with the slots filled above
    // and no claim can succeed.
    effects.known_taken.fill(~std::uint64_t{0});
    sync_online_effect_particles(fx, effects, std::vector{online_row(1, 5), online_row(2, 25)});
    const OnlineEffectEntry& plain = fx.online_effects.at(online_test_actor(1));
    EXPECT_FALSE(plain.slot_started);
    EXPECT_EQ(fx.world.instances.size(), online_resource_count(5) + online_track_count(5) + online_resource_count(25))
        << "types 20..34 spawn their tracks only once their track slot started";
    const FieldEffectState before = effects;
    sync_online_effect_particles(fx, effects, std::vector<ActorEffectRow>{});
    EXPECT_EQ(effects.stop_flags, before.stop_flags) << "stopping an entry without a slot touches no slot";
    EXPECT_TRUE(fx.online_effects.empty());
}

TEST(OnlineParticles, StoppingFlagsOnlyTheSlotsStillRunningTheEffect) {
    ParticleFx fx = online_test_fx();
    FieldEffectState effects;
    // Both actors run the same type, so the type alone cannot tell whose slots are to be stopped.
    // Actor 1 holds slots 0 and 1.
    sync_online_effect_particles(fx, effects, std::vector{online_row(1, 30), online_row(2, 30)});
    const OnlineEffectEntry one = fx.online_effects.at(online_test_actor(1));
    const OnlineEffectEntry two = fx.online_effects.at(online_test_actor(2));
    ASSERT_TRUE(one.track_slot && two.track_slot);
    EXPECT_EQ(one.track_slot->first, 0u);
    EXPECT_EQ(one.slot_index, 1u);
    // Actor 2's track slot ended on its own and was taken again by another effect.
    free_effect_slot(effects, two.track_slot->first);
    // The claim must return the very index just freed, or the last check would prove nothing. The
    // index stored in actor 2's entry now points at a slot with a new owner, so stopping has to
    // compare more than the index.
    ASSERT_EQ(claim_free_slot(effects)->index, two.track_slot->first);
    sync_online_effect_particles(fx, effects, std::vector<ActorEffectRow>{});
    EXPECT_EQ(effects.stop_flags[one.track_slot->first], 1);
    EXPECT_EQ(effects.stop_flags[one.slot_index], 1);
    EXPECT_EQ(effects.stop_flags[two.slot_index], 1);
    EXPECT_EQ(effects.stop_flags[two.track_slot->first], 0) << "the slot now runs something else";
}

}  // namespace
}  // namespace ostwend::client
