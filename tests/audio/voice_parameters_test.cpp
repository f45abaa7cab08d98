/*
 * Checks the arithmetic that turns program, split, sample and channel data into a voice's pitch,
 * gains and volume words. The small rule functions are called directly with hand-made records,
 * then prepare_voice_parameters is run as a whole to see that channel overrides and portamento
 * reach the result. The last test starts from finished parameters and follows them into the left
 * and right volume words.
 */
#include "audio/voice_parameters.hpp"

#include "audio/hsyn.hpp"
#include "audio/voice_playback.hpp"

#include <gtest/gtest.h>

namespace ostwend::audio {
namespace {

using data::sound::HdProgram;
using data::sound::HdSample;
using data::sound::HdSplit;

// 48,000 Hz at the base note is 0x1000, and an octave doubles it. The register stops at 0x3FFF, so
// 24 semitones at 48,000 Hz do not give 0x4000. The rise itself stops at 24 semitones: 22,050 Hz
// gives 0x1D66 for both 24 and 36, although a third octave would still fit. An offset of -128
// cancels one semitone.
TEST(VoicePitchRegister, FollowsRateAndSemitones) {
    const struct {
        std::uint16_t rate;
        std::int32_t semitones;
        std::int32_t offset;
        std::uint16_t expected;
    } cases[] = {
        {48000, 0, 0, 0x1000},  {24000, 0, 0, 0x0800},  {48000, 12, 0, 0x2000}, {24000, 12, 0, 0x1000},
        {48000, 24, 0, 0x3FFF}, {44100, 24, 0, 0x3ACC}, {22050, 24, 0, 0x1D66}, {22050, 36, 0, 0x1D66},
        {48000, 1, -128, 0x1000}, {48000, -12, 0, 0x0800}, {48000, -200, 0, 0},
    };
    HdProgram program;
    HdSplit split;
    HdSample sample;
    sample.base_note = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.semitones << " semitones, offset " << c.offset);
        EXPECT_EQ(voice_pitch_register(program, split, sample, c.rate, 60 + c.semitones, c.offset), c.expected);
    }
}

TEST(VoiceParameterRules, VelocityFollowCrossfadeAndPan) {
    EXPECT_EQ(velocity_follow(127, 127, 64, 0), 63);
    HdSample sample;
    sample.velocity_low = 0x80 | 20;
    sample.velocity_high = 127;
    sample.velocity_crossfade = 40;
    HdSplit split;
    split.key_high = 127;
    // The ramp from 20 to a peak of 40 has 21 parts, both ends counted: velocity 20 gets 65536 /
    // 21 = 3120, velocity 40 the full 65536.
    EXPECT_EQ(crossfade_gain(sample, split, 20, 60), 3120);
    EXPECT_EQ(crossfade_gain(sample, split, 40, 60), 65536);
    sample.velocity_crossfade = 19;  // a peak below the range's own low end: no ramp, no division by zero
    EXPECT_EQ(crossfade_gain(sample, split, 10, 60), 65536);
    sample.velocity_crossfade = 40;

    HdProgram program;
    program.pan = split.pan = sample.pan = 64;
    const VoicePan pan = voice_pan(program, split, sample, 60);
    EXPECT_EQ(pan.value, 64);
    EXPECT_EQ(pan.mode, 1);
    VoiceParameters p;
    p.pan_value = pan.value;
    p.pan_mode = pan.mode;
    apply_voice_pan(p, 0, false);
    EXPECT_EQ(std::make_pair(p.left_gain, p.right_gain), std::make_pair(std::uint8_t{128}, std::uint8_t{128}));
    // The centre 64 with -63 added is 1, the far left.
    apply_voice_pan(p, -63, false);  // controller 10 at 0 counts as 1
    EXPECT_EQ(std::make_pair(p.left_gain, p.right_gain), std::make_pair(std::uint8_t{128}, std::uint8_t{0}));
}

TEST(VoiceParameterRules, PreparationTakesTheChannelsOverridesAndPortamento) {
    HdProgram program;
    program.volume = 127;
    program.pan = 64;
    HdSplit split;
    split.key_high = 127;
    split.volume = 127;
    split.pan = 64;
    split.bend_range_low = 200;
    split.bend_range_high = 100;
    HdSample sample;
    sample.volume = 127;
    sample.pan = 64;
    sample.velocity_high = 127;
    HsynChannel ch;
    ch.bend_override = 0;  // full bend down for this note
    ch.expression_override = 64;
    ch.portamento_time = 100;
    ch.portamento_source = 58;
    std::uint32_t seed = 1;
    const VoiceParameters p = prepare_voice_parameters(program, split, sample, ch, 60, 127, {}, seed);
    EXPECT_EQ(p.bend_offset, -200);
    EXPECT_EQ(p.expression, 64);
    // Built from p.volume itself, so this checks how the level is combined and not the volume's
    // own value.
    EXPECT_EQ(p.level, (128 * 64 * p.volume) >> 14);
    // From source note 58 to key 60 the voice starts two semitones low, at 2048 units a semitone.
    EXPECT_EQ(p.portamento_offset, -2 * 2048);
    EXPECT_EQ(p.portamento_direction, 2);
    // 4366336 / 100 is 43663, and shifting right by 8 leaves 170.
    EXPECT_EQ(p.portamento_rate, static_cast<std::uint16_t>((-2183168LL * -2 / 100) >> 8));
}

}  // namespace
}  // namespace ostwend::audio


namespace ostwend::audio {
namespace {

TEST(VoiceVolumeWords, ScaleByPortAndModulatorAndInvertPhase) {
    VoiceParameters p;
    p.level = 20000;
    p.left_gain = 128;
    p.right_gain = 64;
    // The left side comes to 20000 and is held at 0x3FFF; the right has half the gain and fits.
    EXPECT_EQ(voice_volume_words(p, 256), std::make_pair(std::uint16_t{0x3FFF}, std::uint16_t{10000}));
    EXPECT_EQ(voice_volume_words(p, 128), std::make_pair(std::uint16_t{10000}, std::uint16_t{5000}));
    p.amp_lfo.output = -16384;
    p.amp_depth_modulated = {127, 64};  // below zero the down depth applies: f = 0x4000 - 8192
    // The factor is 8192 of 16384, so both words halve.
    EXPECT_EQ(voice_volume_words(p, 128), std::make_pair(std::uint16_t{5000}, std::uint16_t{2500}));
    p.amp_lfo.output = 0;
    p.phase_normal = false;
    // The negated word is cut to 15 bits: -10000 becomes 22768.
    EXPECT_EQ(voice_volume_words(p, 128), std::make_pair(static_cast<std::uint16_t>(-10000 & 0x7FFF),
                                                         static_cast<std::uint16_t>(-5000 & 0x7FFF)));
}

}  // namespace
}  // namespace ostwend::audio
