/*
 * Exercises the pool of 500 field effect slots through the functions that fill, free and reset it.
 * A starter claims the lowest free slot, which marks its activity entry with the next serial, and
 * then writes its own variant into the slot; a starter with several parts repeats this for each
 * part. When nothing is free the starters leave the pool and the serial counter alone. Slots
 * return to the pool through free_effect_slot or reset_field_effects, and the serials run on
 * across both.
 */
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/slot_starters.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;

const data::ActorKey SLOTS_TARGET = data::ActorKey::narrow(77);
// The two points differ in every component, so a starter that swapped its arguments would fail the
// comparisons.
const NativeVec4 SLOTS_POINT{f(100), f(-50), f(8), f(1)};
const NativeVec4 SLOTS_SECOND{f(1), f(2), f(3), f(4)};

// A pool with only the given slots free; the rest hold a placeholder content.
FieldEffectState slots_with_free(std::vector<std::size_t> free) {
    FieldEffectState state;
    // Only the contents are written. The activity entries and the serial counter keep their
    // initial values, so the serials in the tests count starter claims alone.
    for (auto& slot : state.slots) slot = PointSlot{};
    for (std::size_t i : free) state.slots[i] = FreeEffectSlot{};
    return state;
}

std::vector<std::size_t> slots_free_from(std::size_t first, std::size_t count) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
}

// What a slot holds, spelled for comparing tables: "part N", "hit", "spray N", "free", "other".
std::string slots_describe(const FieldEffectSlot& slot) {
    // A part or spray piece is spelled with its number, so the tables check which piece landed
    // where and not just that something did.
    if (std::holds_alternative<FreeEffectSlot>(slot)) return "free";
    if (const auto* part = std::get_if<HitPartSlot>(&slot)) return "part " + std::to_string(part->part);
    if (std::holds_alternative<HitSlot>(slot)) return "hit";
    if (const auto* spray = std::get_if<GroundSpraySlot>(&slot)) return "spray " + std::to_string(spray->piece);
    return "other";
}

// Keeps the order of indexes, so the caller decides how the list lines up with its expected
// strings.
std::vector<std::string> slots_at(const FieldEffectState& state, const std::vector<std::size_t>& indexes) {
    std::vector<std::string> out;
    for (std::size_t i : indexes) out.push_back(slots_describe(state.slots[i]));
    return out;
}

TEST(FieldEffectSlotsTest, MultiSlotStartersTakeFirstFreeSlotsAndSkipPartsThatFindNone) {
    struct Case {
        const char* name;
        std::vector<std::size_t> free;
        std::uint8_t mode;
        bool suppress;
        std::vector<std::string> expected;  // the free slots' contents afterwards, in index order
    };
    // Outside mode 2 the claims go part 0, hit, part 2, part 1, and what finds no slot is dropped.
    // With slots 8, 2, 5 and 1 free, part 0 goes to 1, the hit to 2, part 2 to 5 and part 1 to 8.
    // Suppressing leaves out the last two; mode 2 starts part 3 alone.
    const std::vector<Case> cases{
        {"full pool", {}, 0, false, {}},
        {"two free", {40, 499}, 0, false, {"part 0", "hit"}},
        {"three free", {3, 9, 12}, 0, false, {"part 0", "hit", "part 2"}},
        {"four free, lowest first", {8, 2, 5, 1}, 1, false, {"part 0", "hit", "part 2", "part 1"}},
        {"suppressed", {0, 1, 2, 3}, 0, true, {"part 0", "hit", "free", "free"}},
        {"mode 2 takes the last part alone", {6, 7}, 2, false, {"part 3", "free"}},
        {"mode 2 on a full pool", {}, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldEffectState state = slots_with_free(c.free);
        // A start other than 0 shows that the serials come from the counter and not from the slot
        // index.
        state.serial_counter = 90;
        start_hit_effects(state, SLOTS_TARGET, c.mode, 0x21, 5, c.suppress);
        // The rows may list their free slots in any order, but claims go from the lowest index up,
        // so contents and serials are compared in sorted order.
        std::vector<std::size_t> sorted = c.free;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(slots_at(state, sorted), c.expected);
        std::uint32_t serial = 90;
        for (std::size_t i : sorted) {
            // A slot that stayed free uses up no serial. In the suppressed row slots 0 and 1 get
            // 90 and 91, slots 2 and 3 are skipped here, and the counter must end at 92.
            if (std::holds_alternative<FreeEffectSlot>(state.slots[i])) {
                EXPECT_EQ(state.activity[i].active, 0u);
                continue;
            }
            EXPECT_EQ(state.activity[i], (SlotActivity{1, serial++})) << i;
        }
        EXPECT_EQ(state.serial_counter, serial);
    }
}

TEST(FieldEffectSlotsTest, GroundSprayStartsAsManyPiecesAsThereAreFreeSlots) {
    FieldEffectState state = slots_with_free({10, 11, 12});
    start_ground_spray(state, 3, 0x1234, SLOTS_POINT, SLOTS_SECOND);
    EXPECT_EQ(slots_at(state, {10, 11, 12}), (std::vector<std::string>{"spray 0", "spray 1", "spray 2"}));
    // A middle piece is compared in full: position and origin both begin at the given point, and
    // piece is its number within the spray.
    EXPECT_EQ(std::get<GroundSpraySlot>(state.slots[11]),
              (GroundSpraySlot{.position = SLOTS_POINT, .second = SLOTS_SECOND, .origin = SLOTS_POINT, .piece = 1,
                               .value = 0x1234, .tier = 3}));
    // Three claims succeeded, so the pieces that found no slot took no serial.
    EXPECT_EQ(state.serial_counter, 3u);

    // With room for more, the spray stops at seven pieces, 0 to 6, and the eighth slot stays free.
    FieldEffectState empty;
    start_ground_spray(empty, 1, 0, SLOTS_POINT, SLOTS_SECOND);
    EXPECT_EQ(slots_at(empty, slots_free_from(0, 8)),
              (std::vector<std::string>{"spray 0", "spray 1", "spray 2", "spray 3", "spray 4", "spray 5", "spray 6",
                                        "free"}));
}

TEST(FieldEffectSlotsTest, HitRecordsCarryTheirFlags) {
    struct Case {
        std::uint8_t mode;
        std::uint32_t flags;
        std::uint8_t mode_one;
        std::uint8_t plain_spark;
    };
    // mode_one is 1 for mode 1. In these rows plain_spark drops to 0 where bit 0x0001 comes
    // together with 0x0400 or 0x1000: 0x0401 and 0x1001 give 0, while 0x0400 alone and 0x2001 keep
    // 1.
    for (const Case c : {Case{0, 0x0001, 0, 1}, Case{1, 0x0400, 1, 1}, Case{0, 0x0401, 0, 0}, Case{1, 0x1001, 1, 0},
                         Case{0, 0x2001, 0, 1}}) {
        SCOPED_TRACE(c.flags);
        FieldEffectState state;
        // Suppressed, so only part 0 and the hit are started, in slots 0 and 1 of the fresh pool.
        start_hit_effects(state, SLOTS_TARGET, c.mode, c.flags, 9, true);
        EXPECT_EQ(std::get<HitPartSlot>(state.slots[0]),
                  (HitPartSlot{.target = SLOTS_TARGET, .part = 0, .hit_flags = c.flags, .value = 9, .mode = c.mode}));
        EXPECT_EQ(std::get<HitSlot>(state.slots[1]),
                  (HitSlot{.target = SLOTS_TARGET, .value = 9, .hit_flags = c.flags, .mode_one = c.mode_one,
                           .plain_spark = c.plain_spark}));
    }
}

// A cast starts at its caster what a mode-0 hit starts, its parts tinted by the skill's element word.
TEST(FieldEffectSlotsTest, ACastStartsTheHitsCastPartsAtTheCaster) {
    FieldEffectState state;
    const data::ActorKey caster = data::ActorKey::wide(0x55);
    start_cast_effect(state, caster, 0x41);
    // The same order as a mode 0 hit that finds four free slots.
    EXPECT_EQ(slots_at(state, {0, 1, 2, 3, 4}), (std::vector<std::string>{"part 0", "hit", "part 2", "part 1", "free"}));
    // Slot 1 is left out because it holds the HitSlot, on which std::get of a HitPartSlot would
    // throw.
    for (const std::size_t i : {0u, 2u, 3u}) {
        const auto& part = std::get<HitPartSlot>(state.slots[i]);
        EXPECT_EQ(part.target, caster);
        EXPECT_EQ(part.hit_flags, 0x41u);
        EXPECT_EQ(part.value, 0u);
        EXPECT_EQ(part.mode, 0u);
    }
}

TEST(FieldEffectSlotsTest, SingleSlotStartersWriteTheirVariantOrReportAFullPool) {
    FieldEffectState state;
    // A ClaimedSlot is the slot index and then the serial. They are equal here only because the
    // pool is fresh and nothing has been freed.
    EXPECT_EQ(start_twin_point_slot(state, 0, SLOTS_POINT, SLOTS_SECOND), (ClaimedSlot{0, 0}));
    EXPECT_EQ(start_twin_point_slot(state, 1, SLOTS_SECOND, SLOTS_POINT), (ClaimedSlot{1, 1}));
    EXPECT_EQ(std::get<TwinPointSlot>(state.slots[0]),
              (TwinPointSlot{.a = SLOTS_POINT, .b = SLOTS_SECOND, .counter = 15, .code = 3, .side = 0}));
    // The side picks the starting counter and code as well: 15 and 3 for side 0, 65535 and 19 for
    // side 1.
    EXPECT_EQ(std::get<TwinPointSlot>(state.slots[1]),
              (TwinPointSlot{.a = SLOTS_SECOND, .b = SLOTS_POINT, .counter = 65535, .code = 19, .side = 1}));
    // Reports only success, yet it takes slot 2 and serial 2 like the others, which is why the
    // next claim gives 3 and 3.
    EXPECT_TRUE(start_point_slot(state, SLOTS_POINT, 1));
    EXPECT_EQ(std::get<PointSlot>(state.slots[2]), (PointSlot{.point = SLOTS_POINT, .flag = 1}));
    EXPECT_EQ(start_ground_slot_effect(state, SLOTS_POINT, 0xABCD), (ClaimedSlot{3, 3}));
    EXPECT_EQ(std::get<PlainGroundSlot>(state.slots[3]), (PlainGroundSlot{.position = SLOTS_POINT, .extra = 0xABCD}));
    const SlotRecord record{.character = 4, .point = SLOTS_POINT, .height = f(180), .value = f(10), .flag = 1};
    EXPECT_EQ(start_record_slot(state, record), (ClaimedSlot{4, 4}));
    EXPECT_EQ(std::get<RecordSlot>(state.slots[4]).record, record);
    SlotBlock block;
    block.words[3] = 0x55;
    EXPECT_EQ(start_block_slot(state, block), (ClaimedSlot{5, 5}));
    EXPECT_EQ(std::get<BlockSlot>(state.slots[5]).block, block);

    FieldEffectState full = slots_with_free({});
    EXPECT_EQ(start_twin_point_slot(full, 0, SLOTS_POINT, SLOTS_SECOND), std::nullopt);
    EXPECT_FALSE(start_point_slot(full, SLOTS_POINT, 0));
    EXPECT_EQ(start_ground_slot_effect(full, SLOTS_POINT, 1), std::nullopt);
    EXPECT_EQ(start_record_slot(full, record), std::nullopt);
    EXPECT_EQ(start_block_slot(full, block), std::nullopt);
    // Index 7 is out of range and stops the program when a slot is free, as the death test shows.
    // On a full pool it returns nothing, so the slot is claimed before the index is checked.
    EXPECT_EQ(start_ground_element_burst(full, 7, 0, 0, SLOTS_POINT), std::nullopt);
    // None of the failed starts has used up a serial.
    EXPECT_EQ(full.serial_counter, 0u);
}

TEST(FieldEffectSlotsTest, TieredSprayStepsTheStreamAndRaisesItsSoundOnlyForElement64WithASlot) {
    struct Case {
        const char* name;
        bool slot_free;
        std::uint32_t element;
        std::uint8_t tier;
        bool stepped;
    };
    for (const Case& c : {Case{"element 64", true, 64, 3, true}, Case{"element 64, full pool", false, 64, 3, false},
                          Case{"element 8", true, 8, 4, false}, Case{"element 8, full pool", false, 8, 1, false}}) {
        SCOPED_TRACE(c.name);
        FieldEffectState state = c.slot_free ? slots_with_free({17}) : slots_with_free({});
        data::LcgStream random{0x1234};
        // A copy of the stream, advanced by hand where one step is due. If element 8 or a full
        // pool also took a step, later draws from the shared stream would shift.
        data::LcgStream expected = random;
        if (c.stepped) data::lcg_next(expected);
        // One cue is there beforehand, so the comparison also shows that the new cue is added
        // behind it and that the list is not cleared.
        std::vector<FieldSoundCue> cues{{.sound = 1}};
        start_tiered_ground_spray(state, c.tier, c.element, SLOTS_POINT, SLOTS_SECOND, random, cues);
        EXPECT_EQ(random, expected);
        std::vector<FieldSoundCue> expected_cues{{.sound = 1}};
        if (c.stepped) expected_cues.push_back({.sound = 68, .position = SLOTS_POINT});
        EXPECT_EQ(cues, expected_cues);
        if (!c.slot_free) continue;
        // Element 64 gets its own slot type, with the tier from bit 16 up: tier 3 gives 0x30000.
        // Element 8 keeps its element and has the tier from bit 48 up: tier 4 gives
        // 0x0004000000000000.
        if (c.element == 64)
            EXPECT_EQ(std::get<LightningSpraySlot>(state.slots[17]),
                      (LightningSpraySlot{.position = SLOTS_POINT, .second = SLOTS_SECOND, .tier_word = 0x30000}));
        else
            EXPECT_EQ(std::get<TieredSpraySlot>(state.slots[17]),
                      (TieredSpraySlot{.position = SLOTS_POINT, .second = SLOTS_SECOND, .element = c.element,
                                       .tier_word = 0x0004000000000000ull}));
    }
}

TEST(FieldEffectSlotsTest, ElementBurstGivesTheElementBitOfItsIndex) {
    // Indexes 0 to 5 give 4 shifted left by the index, so 5 gives 128; index 6 is accepted too but
    // gives no bit.
    const std::array<std::uint32_t, 7> bits{4, 8, 16, 32, 64, 128, 0};
    FieldEffectState state;
    for (std::uint64_t index = 0; index < bits.size(); ++index)
        EXPECT_EQ(start_ground_element_burst(state, index, 0x300, 0x99, SLOTS_POINT), bits[index]) << index;
    // The seven calls fill slots 0 to 6 of a fresh pool in turn, so slot 5 holds index 5.
    EXPECT_EQ(std::get<ElementBurstSlot>(state.slots[5]),
              (ElementBurstSlot{.position = SLOTS_POINT, .element_index = 5, .value = 0x99, .special = 0x300}));
}

// EXPECT_DEATH runs its statement in a child process, so the state here is not changed by it. Its
// text is a regular expression, which is why the brackets are escaped.
TEST(FieldEffectSlotsDeathTest, BrokenStarterArgumentsStopTheProgram) {
    FieldEffectState state;
    data::LcgStream random{};
    std::vector<FieldSoundCue> cues;
    EXPECT_DEATH(start_tiered_ground_spray(state, 5, 8, SLOTS_POINT, SLOTS_SECOND, random, cues),
                 "assertion failed: \\(1..=4\\).contains\\(&tier\\)");
    EXPECT_DEATH(start_tiered_ground_spray(state, 0, 64, SLOTS_POINT, SLOTS_SECOND, random, cues),
                 "assertion failed: \\(1..=4\\).contains\\(&tier\\)");
    EXPECT_DEATH((void)start_ground_element_burst(state, 7, 0, 0, SLOTS_POINT), "validated Lathrim element burst");
    // With three activity entries left and the first three slots taken, the next free slot is 3,
    // which has no entry; the claim must stop there and not write past the end.
    state.activity.resize(3);
    for (std::size_t i = 0; i < 3; ++i) state.slots[i] = PointSlot{};
    EXPECT_DEATH((void)claim_free_slot(state), "effect slot outside its activity and stop flags");
}

TEST(FieldEffectSlotsTest, FreedSlotsGoBackToThePoolLowestFirst) {
    FieldEffectState state = slots_with_free({});
    EXPECT_EQ(claim_free_slot(state), std::nullopt);
    // Freed in the order 300, 3 but claimed as 3, 300: the index decides, not the time of freeing.
    free_effect_slot(state, 300);
    free_effect_slot(state, 3);
    EXPECT_EQ(state.activity[300].active, 0u);
    EXPECT_EQ(claim_free_slot(state), (ClaimedSlot{3, 0}));
    EXPECT_EQ(claim_free_slot(state), (ClaimedSlot{300, 1}));
    EXPECT_EQ(claim_free_slot(state), std::nullopt);

    // A slot ends only through free_effect_slot or the reset; a free content written over it keeps it taken.
    state.slots[3] = FreeEffectSlot{};
    EXPECT_EQ(claim_free_slot(state), std::nullopt);
    reset_field_effects(state);
    // The reset frees the whole pool, so the claim starts at slot 0 again, while the serial goes
    // on from the two claims before.
    EXPECT_EQ(claim_free_slot(state), (ClaimedSlot{0, 2}));
}

TEST(FieldEffectSlotsTest, SerialsWrapAndContinueAcrossAReset) {
    FieldEffectState state;
    // Two below the wrap: the suppressed hit takes 0xFFFFFFFE and 0xFFFFFFFF, the counter becomes
    // 0, and the point slot gets 0 as an ordinary serial.
    state.serial_counter = 0xFFFFFFFEu;
    start_hit_effects(state, SLOTS_TARGET, 0, 0, 0, true);
    EXPECT_EQ(state.activity[0], (SlotActivity{1, 0xFFFFFFFEu}));
    EXPECT_EQ(state.activity[1], (SlotActivity{1, 0xFFFFFFFFu}));
    EXPECT_EQ(state.serial_counter, 0u);
    EXPECT_TRUE(start_point_slot(state, SLOTS_POINT, 0));
    EXPECT_EQ(state.activity[2], (SlotActivity{1, 0}));

    // From here each field is given something other than its initial value, so the checks after
    // the reset can tell a cleared field from one that was never touched.
    state.stop_flags[1] = 1;
    state.binding_keys.entries[4] = data::ActorKey::wide(0xBEEF);
    state.hit_events.push_back({3, SpraySequenceEvent{.element = 4}});
    state.impacts.push_back({.count = 3});
    state.cells[7] = {.tag = 0, .buffer = {1, 2, 3}};
    // Enough keys to make the table grow; the reset must empty it but keep its buckets.
    for (std::uint32_t i = 0; i < 200; ++i) state.keyed.insert(data::ActorKey::narrow(i));
    const std::size_t buckets = state.keyed.bucket_count();
    state.cinematic_link = 12;
    data::LcgStream random{};
    data::start_camera_shake(state.camera_shake, 1, 1, 30, 0, random);
    // The shake is kept for comparison, as the reset must leave a running one as it is.
    const data::CameraShake shake = state.camera_shake;

    reset_field_effects(state);
    for (std::size_t i = 0; i < FIELD_EFFECT_SLOT_COUNT; ++i) {
        EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(state.slots[i])) << i;
        EXPECT_EQ(state.activity[i].active, 0u) << i;
        EXPECT_EQ(state.stop_flags[i], 0) << i;
    }
    EXPECT_EQ(state.binding_keys.entries[4].tag, data::ACTOR_KEY_EMPTY);
    EXPECT_TRUE(state.hit_events.empty());
    EXPECT_TRUE(state.impacts.empty());
    EXPECT_EQ(state.cells[7], FieldEffectCell{});
    EXPECT_TRUE(state.keyed.empty());
    EXPECT_EQ(state.keyed.bucket_count(), buckets);
    EXPECT_EQ(state.cinematic_link, ~std::uint64_t{0});
    EXPECT_EQ(state.camera_shake, shake);
    // Serial 0 went to the point slot, so the counter stands at 1 and stays there. Slot 0
    // therefore comes back with serial 1, and a serial noted before the reset does not match the
    // slot's new user.
    EXPECT_EQ(state.serial_counter, 1u);

    EXPECT_EQ(start_twin_point_slot(state, 0, SLOTS_POINT, SLOTS_POINT), (ClaimedSlot{0, 1}));
    EXPECT_EQ(start_twin_point_slot(state, 1, SLOTS_POINT, SLOTS_POINT), (ClaimedSlot{1, 2}));
}

}  // namespace
}  // namespace ostwend::client
