/*
 * Checks timed colour fades at three levels: the blend of two colour words, the strip that paints
 * the result over a rectangle, and the slots that run such fades. step_flash_slots reports an
 * active slot's state as it stood before advancing, and at the end of a run may start a hold or
 * fade-out or free the slot. push_flash_slots draws active slots on one layer, where the group
 * pushed first is drawn last and so ends up on top.
 */
#include "desktop/screen_fade.hpp"

#include <gtest/gtest.h>

#include "desktop/flash_slots.hpp"
#include "desktop/layers.hpp"
#include "support/native_words.hpp"

namespace ostwend::desktop {
namespace {

using support::H384;
using support::ONE;
using support::W512;
using support::ZERO;

TEST(FadeStepColour, MovesEachChannelFromAToB) {
    // A channel is a plus (b - a) × c / d, with the quotient truncated before the addition. From
    // 100 to 0 at step 1 of 3 that is 100 - 33 = 67, not the 66 that truncating 66.67 would give.
    // A zero d has to be settled before c is compared with it, since 7 is past 0 and would
    // otherwise give b.
    const struct {
        const char* name;
        std::uint32_t a, b, c, d, expected;
    } cases[] = {
        {"step 0 gives a", 0x10203040u, 0x80808080u, 0, 10, 0x10203040u},
        {"step d gives b", 0x10203040u, 0x80808080u, 10, 10, 0x80808080u},
        {"past d gives b", 0x10203040u, 0x80808080u, 11, 10, 0x80808080u},
        {"d 0 gives a whatever c", 0x10203040u, 0x80808080u, 7, 0, 0x10203040u},
        {"alpha up, halfway", 0x00000000u, 0x80000000u, 5, 10, 0x40000000u},
        {"alpha down, halfway", 0x80000000u, 0x00000000u, 5, 10, 0x40000000u},
        {"38.4 truncates", 0x00000000u, 0x80000000u, 3, 10, 0x26000000u},
        {"a falling channel truncates toward a", 100u, 0u, 1, 3, 67u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fade_step_colour(c.a, c.b, c.c, c.d), c.expected);
    }
}

TEST(PushScreenFade, DrawsOneBlendedStripOverTheRectangle) {
    Layers layers;
    // Halfway from 0 to 0x80FF0000 is alpha 0x40 and blue 0x7F, as 255 × 5 / 10 truncates to 127.
    // Red is the lowest byte of a colour word.
    push_screen_fade(layers, 240, ZERO, ZERO, W512, H384, 0x00000000u, 0x80FF0000u, 5, 10);
    push_screen_fade(layers, 240, ONE, ZERO, W512, H384, 0u, 0u, 0, 0);
    const draw::DrawList list = finish_layers(std::move(layers));
    ASSERT_EQ(list.cmds.size(), 2u);

    const auto& whole = std::get<draw::Prim>(list.cmds[1]);  // the older group comes last
    EXPECT_EQ(whole.kind, draw::PrimKind::TriangleStrip);
    EXPECT_FALSE(whole.gouraud);
    ASSERT_EQ(whole.vertices.size(), 4u);
    // GS x 28672..36864 and y 29184..36351: 384 × 18.666666 truncates to 7167.
    const float xs[] = {0.0f, 0.0f, 512.0f, 512.0f};
    const float ys[] = {0.0f, 447.9375f, 0.0f, 447.9375f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(whole.vertices[i].x, xs[i]);
        EXPECT_EQ(whole.vertices[i].y, ys[i]);
        EXPECT_EQ(whole.vertices[i].rgba, (std::array<std::uint8_t, 4>{0, 0, 0x7F, 0x40}));
    }
    EXPECT_FALSE(whole.state.texture.has_value());
    EXPECT_EQ(whole.state.scissor, 0x01BF000001FF0000ull);
    EXPECT_EQ(whole.state.depth, draw::Depth::NONE);
    EXPECT_EQ(whole.state.blend, (draw::Blend{0, 1, 0, 1, 0}));
    EXPECT_EQ(whole.state.fog.mode, 0);
    EXPECT_FALSE(whole.state.alpha_test.enabled());
    EXPECT_EQ(whole.state.scale_class, draw::ScaleClass::Fixed);  // not narrowed on wide screens

    const auto& moved = std::get<draw::Prim>(list.cmds[0]);
    EXPECT_EQ(moved.vertices[0].x, 1.0f);
    EXPECT_EQ(moved.state.scale_class, draw::ScaleClass::Centre);
}

std::vector<std::int16_t> run_steps(FlashSlot& slot, int steps, std::vector<std::uint16_t>* flags = nullptr) {
    // The other three slots stay zeroed, hence inactive and unreported. The array holds a copy, so
    // the slot is written back at the end for the caller to see its final state.
    std::array<FlashSlot, 4> slots{slot};
    std::vector<std::int16_t> reported;
    for (int i = 0; i < steps; ++i) {
        for (const FlashState& s : step_flash_slots(slots)) reported.push_back(s.step);
        if (flags) flags->push_back(slots[0].flags);
    }
    slot = slots[0];
    return reported;
}

TEST(StepFlashSlots, AFreeAtEndRunIsReportedDurationPlusOneTimes) {
    // Bit 0 marks the slot active and bit 1 frees it at the end. Steps 0 and 30 are both reported,
    // which makes 31; the remaining 9 calls find the slot free.
    FlashSlot slot{.colour_a = 0, .colour_b = 0x80FFFFFFu, .flags = 3, .duration = 30};
    const auto reported = run_steps(slot, 40);
    ASSERT_EQ(reported.size(), 31u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 30);
    EXPECT_EQ(slot.flags, 0);
}

TEST(StepFlashSlots, AnUnchainedRunHoldsItsLastStep) {
    FlashSlot slot{.colour_a = 0, .colour_b = 0x80FFFFFFu, .flags = 1, .duration = 2};
    EXPECT_EQ(run_steps(slot, 6), (std::vector<std::int16_t>{0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(slot.flags, 1);
}

TEST(StepFlashSlots, HoldThenFadeToTransparentThenFree) {
    // Bit 3 asks for a hold, which uses colour_b at both ends. The fade-out follows by itself,
    // though its own bit 2 is not set here, and clears only the alpha byte. The runs give 2 + 2 +
    // 3 = 7 reports in 10 calls.
    FlashSlot slot{.colour_a = 0x00000000u, .colour_b = 0x80FF8040u, .flags = 0x9, .duration = 1,
                   .fade_duration = 2, .hold_duration = 1};
    std::array<FlashSlot, 4> slots{slot};
    std::vector<FlashState> all;
    for (int i = 0; i < 10; ++i)
        for (const FlashState& s : step_flash_slots(slots)) all.push_back(s);
    const std::vector<FlashState> expected{
        {0x00000000u, 0x80FF8040u, 0, 1}, {0x00000000u, 0x80FF8040u, 1, 1},  // fade in
        {0x80FF8040u, 0x80FF8040u, 0, 1}, {0x80FF8040u, 0x80FF8040u, 1, 1},  // hold
        {0x80FF8040u, 0x00FF8040u, 0, 2}, {0x80FF8040u, 0x00FF8040u, 1, 2},  // fade out
        {0x80FF8040u, 0x00FF8040u, 2, 2},
    };
    EXPECT_EQ(all, expected);
    EXPECT_EQ(slots[0].flags, 0);
}

TEST(StepFlashSlots, FadeBitWinsOverHoldBit) {
    // 0xD sets the active, fade and hold bits. Duration 0 ends the run on the first step, so one
    // call shows the takeover: the new duration is the fade's 5, not the hold's 9.
    FlashSlot slot{.colour_a = 0, .colour_b = 0x80FFFFFFu, .flags = 0xD, .duration = 0,
                   .fade_duration = 5, .hold_duration = 9};
    std::vector<std::uint16_t> flags;
    run_steps(slot, 1, &flags);
    EXPECT_EQ(slot.duration, 5);
    EXPECT_EQ(slot.colour_b, 0x00FFFFFFu);
    EXPECT_EQ(flags, (std::vector<std::uint16_t>{0xB}));  // free at the end of the fade; hold bit untouched
}

TEST(PushFlashSlots, DrawsEachActiveSlotOnLayer240WithNegativeStepsAsZero) {
    std::array<FlashSlot, 4> slots{};
    // A duration counted as 0 makes the fade return colour_a whatever the step, so 0x11223344
    // comes out unchanged, lowest byte first.
    slots[1] = FlashSlot{.colour_a = 0x11223344u, .colour_b = 0x80808080u, .flags = 1, .step = -5, .duration = -3};
    slots[3] = FlashSlot{.colour_a = 0u, .colour_b = 0x80000000u, .flags = 1, .step = 5, .duration = 10};
    Layers layers;
    push_flash_slots(slots, layers);
    // The marks must be read before finish_layers takes the layers by move.
    EXPECT_EQ(layer_marks(layers).layers, (std::vector<LayerMarkEntry>{{240, 2}}));
    const draw::DrawList list = finish_layers(std::move(layers));
    EXPECT_EQ(std::get<draw::Prim>(list.cmds[0]).vertices[0].rgba, (std::array<std::uint8_t, 4>{0, 0, 0, 0x40}));
    EXPECT_EQ(std::get<draw::Prim>(list.cmds[1]).vertices[0].rgba,
              (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
}

}  // namespace
}  // namespace ostwend::desktop
