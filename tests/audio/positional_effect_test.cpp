/*
 * Checks how an emitter's place relative to an optional listener becomes a volume, a pan and a
 * finished byte message. The distance volume and the pan are tested alone, down to the values
 * where truncation changes the result, and the message builder is tested for the bytes that carry
 * them. Small helpers supply the entry, the listener and the raw-bit coordinates. An empty message
 * is the expected result for an effect that is not to sound.
 */
#include "audio/positional_effect.hpp"

#include "data/sound/sound_tables.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::audio {
namespace {

// Keeps the exact bits, so -0.0f stays distinct from 0; the cases behind the listener depend on
// that sign.
data::NativeFloat word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }
data::NativeVec3 point(float x, float y, float z) { return {word(x), word(y), word(z)}; }

// Program 0x12, channel 3 and note 60 reappear in the expected bytes, so a change here must be
// carried into them.
data::sound::SystemEffectEntry effect_entry(std::int16_t range_factor, std::int8_t base_volume) {
    return {.program = 0x12, .channel = 3, .note = 60, .base_volume = base_volume, .range_factor = range_factor};
}

// The facing is a point looked at, not a direction; the two coincide here because the listener
// stands at the origin.
SoundListener facing_east() { return {.position = point(0, 0, 0), .facing = point(1, 0, 0)}; }

// A full turn is 65,536 units, about 10,430 to the radian. At distance 10, moving the emitter back
// by 0.0005 adds about 0.52 of a unit to the quarter turn, which truncates to 16,384; moving it by
// 0.0014 adds about 1.46 and gives 16,385, where the five rear bytes appear.
TEST(PositionalEffect, MessagesFollowBearingAndDistance) {
    using Bytes = std::vector<std::uint8_t>;
    const struct {
        const char* name;
        std::optional<SoundListener> listener;
        data::NativeVec3 emitter;
        std::int8_t base_volume;
        Bytes bytes;
    } cases[] = {
        {"no listener: centred at the entry's volume", std::nullopt, point(900, 900, 0), 127,
         {0xC3, 0x12, 0xF9, 0x01, 3, 63, 0, 0xFD, 0x10, 3, 60, 0, 127, 0}},
        {"at the listener: the smaller of 100 and 107", facing_east(), point(0, 0, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 63, 0, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"at the listener, a louder entry: its own volume under the cap of 127", facing_east(), point(0, 0, 0), 120,
         {0xC3, 0x12, 0xF9, 0x01, 3, 63, 0, 0xFD, 0x10, 3, 60, 0, 120, 0}},
        // The truncating angle conversion puts the word nearest pi/2 at 16,383 units and pi at 32,767.
        {"at +90 degrees: hard left, no rear part", facing_east(), point(0, 10, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 0, 0, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"16,384 units round: still no rear part", facing_east(), point(-0.0005f, 10, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 0, 0, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"16,385 units round: the rear part", facing_east(), point(-0.0014f, 10, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 0, 0, 0xF9, 0x02, 3, 0x78, 0x3F, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"at -90 degrees: hard right, no rear part", facing_east(), point(0, -10, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 125, 0, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"behind, just below the axis: centred with the rear part", facing_east(), point(-10, -0.0f, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 63, 0, 0xF9, 0x02, 3, 0x78, 0x3F, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"behind on the axis: one unit short of pi", facing_east(), point(-10, 0, 0), 100,
         {0xC3, 0x12, 0xF9, 0x01, 3, 62, 0, 0xF9, 0x02, 3, 0x78, 0x3F, 0xFD, 0x10, 3, 60, 0, 100, 0}},
        {"out of range", facing_east(), point(2149, 0, 0), 100, {}},
        {"negative entry volume", std::nullopt, point(0, 0, 0), -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = effect_entry(100, c.base_volume);
        // The zero flag keeps the entry's note, 60, in the message.
        EXPECT_EQ(build_positional_effect_message(entry, c.listener, c.emitter, 0, 0), c.bytes);
    }
}

// For this entry the volume is the distance left to the edge of the range, divided by 20 and
// truncated: 2,148.4375 gives 107 and 1,000 gives 50. At 2,130 only 18.4375 is left, and the
// result is -1 rather than 0.
TEST(PositionalEffect, DistanceVolumeFallsOffToInaudible) {
    const auto entry = effect_entry(100, 100);
    EXPECT_EQ(effect_distance_volume(entry, std::nullopt, point(1e6f, 0, 0)), 127);
    EXPECT_EQ(effect_distance_volume(entry, facing_east(), point(0, 0, 0)), 107);
    // The base volume feeds this figure too: 120 lifts it from 107 to the cap.
    EXPECT_EQ(effect_distance_volume(effect_entry(100, 120), facing_east(), point(0, 0, 0)), 127);
    EXPECT_EQ(effect_distance_volume(entry, facing_east(), point(0, 0, 1148.4375f)), 50);
    // Range 2,148.4375: 20 units short of it is the last step that still truncates above zero.
    EXPECT_EQ(effect_distance_volume(entry, facing_east(), point(2128.4f, 0, 0)), 1);
    EXPECT_EQ(effect_distance_volume(entry, facing_east(), point(2130, 0, 0)), -1);
    EXPECT_EQ(effect_distance_volume(entry, facing_east(), point(-5000, 0, 0)), -1);
    // A zero range factor leaves no range, so even an emitter at the listener is inaudible.
    EXPECT_EQ(effect_distance_volume(effect_entry(0, 100), facing_east(), point(0, 0, 0)), -1);
}

// Negative angles wrap by 65,536: -pi truncates to -32,767 and becomes 32,769.
TEST(PositionalEffect, PanAnglesAndTheCentreRule) {
    EXPECT_EQ(effect_pan(std::nullopt, point(0, 10, 0)), (EffectPan{63, 0}));
    EXPECT_EQ(effect_pan(facing_east(), point(0, 10, 0)), (EffectPan{0, 16'383}));
    EXPECT_EQ(effect_pan(facing_east(), point(-10, -0.0f, 0)), (EffectPan{63, 32'769}));
    SoundListener north = {.position = point(5, 5, 0), .facing = point(5, 9, 0)};
    // An emitter east of a listener facing north lies at -90 degrees: hard right.
    EXPECT_EQ(effect_pan(north, point(9, 5, 0)), (EffectPan{125, 49'153}));
    // A set centre overrides the bearing, so the emitter that was hard right now gives the middle
    // pan and a zero angle.
    north.centre = 1;
    EXPECT_EQ(effect_pan(north, point(9, 5, 0)), (EffectPan{63, 0}));
    EXPECT_EQ(effect_pan(north, point(5, 9, 0)), (EffectPan{63, 0}));
}

TEST(PositionalEffect, SilentEntriesAndTheRequestsNote) {
    auto entry = effect_entry(100, 100);
    // Index 10 holds the note only while the rear part is absent, as it is without a listener.
    EXPECT_EQ(build_positional_effect_message(entry, std::nullopt, point(0, 0, 0), 1, 72).at(10), 72);
    EXPECT_EQ(build_positional_effect_message(entry, std::nullopt, point(0, 0, 0), 0, 72).at(10), 60);
    // An out-of-range note in the request silences the effect only when the flag selects it.
    EXPECT_TRUE(build_positional_effect_message(entry, std::nullopt, point(0, 0, 0), 1, 0x80).empty());
    EXPECT_FALSE(build_positional_effect_message(entry, std::nullopt, point(0, 0, 0), 0, 0x80).empty());
    entry.program = 0x81;
    EXPECT_TRUE(build_positional_effect_message(entry, std::nullopt, point(0, 0, 0), 0, 0).empty());
}

}  // namespace
}  // namespace ostwend::audio
