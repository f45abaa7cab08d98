/*
 * Checks which impact requests are queued for a selector, and which sounds and effect slots a
 * ground effect produces. The queue functions append to the impact list of a field state, and the
 * tests compare that whole list, order included. The ground effect writes to three places, namely
 * the state's slots, the random stream and the list of sound cues, so its tests look at these
 * together. Each case starts from a fresh state, because slots and queue entries would otherwise
 * carry over.
 */
#include "client/effects/combat/ground_effect.hpp"
#include "client/effects/combat/impact_queues.hpp"

#include "support/log_capture.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using support::f;
using support::w;

const NativeVec4 IMPACT_A{f(10), f(20), f(30), f(1)};
// The words are a NaN, minus zero, the smallest denormal and all bits set. Arithmetic or a flush
// to zero on the way could alter them, and a float comparison would fail on the NaN.
const NativeVec4 IMPACT_B{w(0x7FC00001u), w(0x80000000u), w(0x00000001u), w(0xFFFFFFFFu)};  // copied as they are
// The float words of 40 and 45.
constexpr std::uint32_t V40 = 0x42200000u;
constexpr std::uint32_t V45 = 0x42340000u;
const NativeVec4 IMPACT_DOWN{w(0xBFC90FDBu), f(0), f(0), f(1)};

TEST(ImpactQueuesTest, TripleAppendsThreeRequestsPerSelector) {
    struct Case {
        std::uint32_t selector;
        std::vector<ImpactRequest> expected;
    };
    // Selectors 0 and 1 queue the same three counts and values and differ in element and kinds.
    // The third request does not take the caller's second vector but a fixed one, IMPACT_DOWN.
    // Selector 2 queues nothing.
    const std::vector<Case> cases{
        {0,
         {{.count = 2, .a = IMPACT_A, .b = IMPACT_B, .element = 4, .value = V40, .kind = 6},
          {.count = 4, .a = IMPACT_A, .b = IMPACT_B, .element = 4, .value = V45, .kind = 0},
          {.count = 6, .a = IMPACT_A, .b = IMPACT_DOWN, .element = 4, .value = V40, .kind = 7}}},
        {1,
         {{.count = 2, .a = IMPACT_A, .b = IMPACT_B, .element = 32, .value = V40, .kind = 8},
          {.count = 4, .a = IMPACT_A, .b = IMPACT_B, .element = 32, .value = V45, .kind = 0},
          {.count = 6, .a = IMPACT_A, .b = IMPACT_DOWN, .element = 32, .value = V40, .kind = 9}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        FieldEffectState state;
        // An entry already in the queue has to stay in front, which shows that the triple is
        // appended and does not replace the list.
        state.impacts.push_back({.kind = 255});
        queue_impact_triple(state, c.selector, IMPACT_A, IMPACT_B);
        std::vector<ImpactRequest> expected{{.kind = 255}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(state.impacts, expected);
    }
}

TEST(ImpactQueuesTest, CommandImpactsFollowTheSelectorAndElementTable) {
    struct Case {
        const char* name;
        std::uint16_t selector;
        std::uint32_t element;
        std::uint8_t parameter;
        std::vector<std::pair<std::uint8_t, std::uint64_t>> expected;  // kind, count
    };
    // Where the count follows the parameter it is two and a half times as large, rounded down: 3
    // gives 7 and 255 gives 637. A parameter of 0 still queues a request, with count 0. Selector 3
    // with element 16 queues two requests of count 1 although its parameter is 9, and kind 2 comes
    // before kind 0.
    const std::vector<Case> cases{
        {"selector 4, element 8", 4, 8, 3, {{1, 7}}},
        {"selector 4, element 64", 4, 64, 0, {{1, 0}}},
        {"selector 4, element 128", 4, 128, 255, {{1, 637}}},
        {"selector 4, element 16", 4, 16, 3, {}},
        {"selector 3, element 8", 3, 8, 4, {{0, 10}}},
        {"selector 3, element 16", 3, 16, 9, {{2, 1}, {0, 1}}},
        {"selector 3, element 64", 3, 64, 3, {}},
        {"selector 5", 5, 8, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldEffectState state;
        queue_command_impacts(state, c.element, c.parameter,
                              ImpactCommandBlock{.selector = c.selector, .bytes = {9, 9}, .a = IMPACT_A, .b = IMPACT_B});
        std::vector<ImpactRequest> expected;
        for (const auto& [kind, count] : c.expected)
            expected.push_back(
                {.count = count, .a = IMPACT_A, .b = IMPACT_B, .element = c.element, .value = V45, .kind = kind});
        EXPECT_EQ(state.impacts, expected);
    }
}

TEST(GroundEffectTest, SoundAndTierFollowModeAndRingIndex) {
    struct Case {
        std::uint8_t mode;
        std::uint8_t index;
        std::uint64_t sound;
        NativeVec4 offset;
        std::uint8_t tier;
    };
    // Indices 0 to 2 are points 300 from the centre, a third of a turn apart: (300, 0), (-150,
    // 259.8) and (-150, -259.8). Index 3 is the centre itself and has tier 4 instead of 2. Mode 3
    // gives sound 60 even at the centre; in the other modes shown, the centre gives 61 and the
    // ring 59.
    const std::vector<Case> cases{
        {3, 3, 60, {f(0), f(0), f(0), f(1)}, 4},
        {0, 3, 61, {f(0), f(0), f(0), f(1)}, 4},
        {0, 1, 59, {f(-150), w(0x4381E75Fu), f(0), f(1)}, 2},
        {3, 0, 60, {f(300), f(0), f(0), f(1)}, 2},
        {1, 2, 59, {f(-150), w(0xC381E75Fu), f(0), f(1)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.index));
        FieldEffectState state;
        data::LcgStream random{7};
        std::vector<FieldSoundCue> cues;
        const NativeVec4 position{f(1000), f(2000), f(-5), f(0)};
        update_ground_effect(state, 64, c.mode, c.index, position, random, cues);
        // The ground effect's cue is moved by the offset and its fourth word becomes 1. The
        // position passed in has 0 there, and the spray's cue keeps it, so the two cues cannot be
        // confused.
        const NativeVec4 shifted{data::native_plus(position[0], c.offset[0]),
                                 data::native_plus(position[1], c.offset[1]), position[2], f(1)};
        // The element-64 spray raises its own sound after the ground effect's.
        ASSERT_EQ(cues.size(), 2u);
        EXPECT_EQ(cues[0], (FieldSoundCue{.sound = c.sound, .position = shifted}));
        EXPECT_EQ(cues[1], (FieldSoundCue{.sound = 68, .position = position}));
        // Seven sprays fill slots 0 to 6 and the lightning takes slot 7. The sprays keep the
        // unmoved position and carry the offset separately; std::get throws if a slot holds
        // another type.
        for (std::size_t piece = 0; piece < 7; ++piece) {
            const auto& spray = std::get<GroundSpraySlot>(state.slots[piece]);
            EXPECT_EQ(spray.tier, c.tier);
            EXPECT_EQ(spray.position, position);
            EXPECT_EQ(spray.second, c.offset);
            EXPECT_EQ(spray.value, 64u);
        }
        // The tier sits in the upper half of the word, so tier 2 reads 0x00020000.
        EXPECT_EQ(std::get<LightningSpraySlot>(state.slots[7]).tier_word, std::uint32_t{c.tier} << 16);
        EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(state.slots[8]));
    }
}

TEST(GroundEffectTest, IndexPastTheRingIsLoggedAndChangesNothing) {
    // Created before the call, so that the warning is captured.
    support::LogCapture log("ostwend_client::lathrim_field");
    FieldEffectState state;
    data::LcgStream random{7};
    std::vector<FieldSoundCue> cues;
    update_ground_effect(state, 64, 0, 4, IMPACT_A, random, cues);
    EXPECT_TRUE(cues.empty());
    // Equal to a new stream of the same seed, so the rejected call drew no random number.
    EXPECT_EQ(random, data::LcgStream{7});
    EXPECT_EQ(state.serial_counter, 0u);
    EXPECT_TRUE(std::holds_alternative<FreeEffectSlot>(state.slots[0]));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning ground effect with ring index 4 ignored"});
}

}  // namespace
}  // namespace ostwend::client
