/*
 * Steps a single effect slot through advance_effect_slots and compares the slot fields and the
 * appended draw entries with literal values. State 1 slots grow and fade, state 2 slots only count
 * frames, and state 0 slots are left alone. The cases share one_slot, which fills slot 5 of an
 * otherwise default state. Since advance_effect_slots appends to entries, a test either clears the
 * list between steps or counts the running total.
 */
#include "data/effect/effect_slots.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

constexpr NativeFloat SCALE_1_2{0x3F99999A};
constexpr std::size_t SLOT = 5;

// The base vector is 1.0, 2.0, 10.0, 3.0, all different, so growth applied to the wrong component
// shows up. Only the third one, 10.0, is the size that the tests follow.
EffectSlotState one_slot(std::uint32_t state, std::uint32_t mode, std::array<std::uint8_t, 4> colour) {
    EffectSlotState s;
    s.end_frames = 3;
    EffectSlot& slot = s.slots[SLOT];
    slot.state = state;
    slot.mode = mode;
    slot.base = {NativeFloat{0x3F800000}, NativeFloat{0x40000000}, NativeFloat{0x41200000}, NativeFloat{0x40400000}};
    slot.owner_words = {7, 8};
    slot.colour = colour;
    return s;
}

// A slot appearing with end_frames 3: four steps of 0.8 and fading in (the fourth switches to mode 1 and
// already fades out), then three of 1.6; the seventh frees it without a draw entry.
TEST(EffectSlots, AppearGrowAndVanishOverTheirPhases) {
    // Sizes are compared as bit patterns because the sums truncate: 10.0 + 0.8 must give
    // 0x412CCCCC, just under 10.8. The full run is 10.0 + 4 × 0.8 + 3 × 1.6, ending just under
    // 18.0.
    EffectSlotState s = one_slot(1, 0, {10, 254, 255, 100});
    const struct {
        std::uint32_t size;
        std::uint32_t mode, frame, ending, state, scale_set;
        std::array<std::uint8_t, 4> colour;
        // The entry carries the frame from before the step's increment, so a slot that now reads
        // frame 3 was drawn with 2. On the mode switch the slot reads 1 and the entry 0.
        int entry_frame;  // -1: no entry
    } steps[] = {
        {0x412CCCCC, 0, 1, 0, 1, 1, {13, 255, 255, 103}, 0}, {0x41399998, 0, 2, 0, 1, 1, {16, 255, 255, 106}, 1},
        {0x41466664, 0, 3, 1, 1, 1, {19, 255, 255, 109}, 2}, {0x41533330, 1, 1, 0, 1, 0, {16, 252, 252, 106}, 0},
        {0x416CCCC9, 1, 2, 0, 1, 0, {13, 249, 249, 103}, 1}, {0x41833331, 1, 3, 1, 1, 0, {10, 246, 246, 100}, 2},
        {0x418FFFFD, 1, 3, 1, 0, 0, {7, 243, 243, 97}, -1},
    };
    int step = 1;
    for (const auto& e : steps) {
        SCOPED_TRACE(step++);
        // Clearing here lets the size check below mean one entry from this step alone.
        s.entries.clear();
        advance_effect_slots(s, true);
        const EffectSlot& slot = s.slots[SLOT];
        EXPECT_EQ(slot.base[2].bits, e.size);
        EXPECT_EQ(slot.mode, e.mode);
        EXPECT_EQ(slot.frame, e.frame);
        EXPECT_EQ(slot.ending, e.ending);
        EXPECT_EQ(slot.state, e.state);
        EXPECT_EQ(slot.scale_set, e.scale_set);
        EXPECT_EQ(slot.colour, e.colour);
        // The scale stays 1.2 after scale_set has dropped back to 0 in the fourth step.
        EXPECT_EQ(slot.scale, (std::array{SCALE_1_2, SCALE_1_2}));
        EXPECT_EQ(slot.owner_words, (std::array<std::uint32_t, 2>{7, 8}));
        if (e.entry_frame < 0) {
            EXPECT_TRUE(s.entries.empty());
            continue;
        }
        ASSERT_EQ(s.entries.size(), 1u);
        // The first colour byte lands in the low bits: {13, 255, 255, 103} packs to 0x67FFFF0D.
        // The entry takes the colour and base as they stand after the step.
        const std::uint32_t colour = std::uint32_t{e.colour[0]} | (std::uint32_t{e.colour[1]} << 8) |
                                     (std::uint32_t{e.colour[2]} << 16) | (std::uint32_t{e.colour[3]} << 24);
        EXPECT_EQ(s.entries[0], (EffectDrawEntry{slot.base, slot.scale, colour,
                                                 static_cast<std::uint16_t>(e.entry_frame),
                                                 static_cast<std::uint8_t>(SLOT)}));
    }
}

// Fading moves a byte by 3 per step. Fading out is not plain modular arithmetic: 2 and 0 both
// become 255, where a wrapped 0 - 3 would be 253, while 3 still reaches 0.
TEST(EffectSlots, FadesSaturateInAndWrapOut) {
    const struct {
        const char* name;
        std::uint32_t state, mode;
        std::array<std::uint8_t, 4> colour, expected;
    } cases[] = {
        {"fade in stops at 255", 1, 0, {254, 255, 0, 252}, {255, 255, 3, 255}},
        {"fade out turns bytes below 3 into 255", 1, 1, {2, 3, 0, 255}, {255, 0, 255, 252}},
        {"other modes only fade out", 1, 4, {2, 3, 0, 255}, {255, 0, 255, 252}},
        {"static slots keep their colour", 2, 0, {2, 3, 0, 255}, {2, 3, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectSlotState s = one_slot(c.state, c.mode, c.colour);
        advance_effect_slots(s, true);
        EXPECT_EQ(s.slots[SLOT].colour, c.expected);
        ASSERT_EQ(s.entries.size(), 1u);
    }
}

TEST(EffectSlots, StaticSlotsCountFramesUntilTheirEnd) {
    EffectSlotState s = one_slot(2, 0, {1, 2, 3, 4});
    const NativeFloat size = s.slots[SLOT].base[2];
    for (int i = 0; i < 3; ++i) advance_effect_slots(s, true);
    EXPECT_EQ(s.slots[SLOT].base[2], size);
    // With end_frames 3 the third step sets ending but still draws; the fourth sees it, frees the
    // slot and adds no entry.
    EXPECT_EQ(s.slots[SLOT].ending, 1u);
    EXPECT_EQ(s.entries.size(), 3u);
    advance_effect_slots(s, true);
    EXPECT_EQ(s.slots[SLOT].state, 0u);
    EXPECT_EQ(s.entries.size(), 3u);
}

TEST(EffectSlots, FreeSlotsAndSilentStepsChangeNothingElse) {
    EffectSlotState emitted = one_slot(1, 0, {10, 20, 30, 40});
    emitted.slots[2] = emitted.slots[SLOT];
    emitted.slots[2].state = 0;
    // A frame count that is not zero makes it visible if a free slot were reset or advanced.
    emitted.slots[2].frame = 9;
    // The copy is taken before any step, so both states start equal and differ only in the emit
    // argument.
    EffectSlotState silent = emitted;
    const EffectSlot free_slot = emitted.slots[2];
    for (int i = 0; i < 5; ++i) {
        advance_effect_slots(emitted, true);
        advance_effect_slots(silent, false);
    }
    EXPECT_EQ(emitted.slots, silent.slots);
    EXPECT_EQ(emitted.slots[2], free_slot);
    // Five steps stay short of the seventh, which would free the slot, so slot 5 gives one entry
    // per step and slot 2 gives none.
    EXPECT_EQ(emitted.entries.size(), 5u);
    EXPECT_TRUE(silent.entries.empty());
}

}  // namespace
}  // namespace ostwend::data
