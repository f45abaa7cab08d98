/*
 * Tests the sound unit from its parts up to whole rendered scenes. ADPCM decoding is compared with
 * ffmpeg and with hand-worked cases, then envelopes, playback, register writes, reverb and mixing
 * are driven through register writes and spu_mix_frame. Most playback tests follow one path: put
 * blocks in sound RAM, start a voice, mix a known number of frames, then look at the voice state
 * or the output. The scene test folds long renders into hashes, so it notices changes the narrower
 * tests miss. The last test covers the recorder that stands in for the unit behind the same
 * register calls.
 */
#include "audio/spu.hpp"

#include "audio/gaussian_table.hpp"
#include "support/psx_adpcm.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

namespace ostwend::audio {
namespace {

using support::encode_psx_adpcm;

// Packs a voice parameter address: the kind in the high byte, the voice within its core from bit 1
// up, and the core in bit 0. Voice 30 is voice 6 of core 1, so kind 0x02 gives 0x0200 | 0x0C | 1 =
// 0x020D. Voices run from 0 to 47.
std::uint16_t voice_reg(unsigned kind, unsigned voice) {
    return static_cast<std::uint16_t>(kind << 8 | (voice % 24) << 1 | voice / 24);
}

// The address counts bytes from the start of sound RAM. Nothing is checked here, so the caller
// must keep address plus size within the RAM.
void put_blocks(Spu& spu, std::uint32_t address, std::span<const std::uint8_t> blocks) {
    std::copy(blocks.begin(), blocks.end(), spu.ram.begin() + address);
}

// A constant block (filter 0, shift 0: every sample nibble << 12) with the given flags.
std::array<std::uint8_t, 16> flat_block(std::uint8_t nibble, std::uint8_t flags) {
    std::array<std::uint8_t, 16> b{};
    b[0] = 0x00;
    b[1] = flags;
    // The nibble fills both halves of each byte, so the result doesn't depend on nibble order.
    // Nibble 7 gives 28672 throughout; 8 and above give negative samples.
    std::fill(b.begin() + 2, b.end(), static_cast<std::uint8_t>(nibble | nibble << 4));
    return b;
}

// Starts voice v at address with full dry routing, unity volume, the given pitch and ADSR words.
void start_voice(Spu& spu, unsigned v, std::uint32_t address, std::uint16_t pitch, std::uint16_t adsr1 = 0x000F,
                 std::uint16_t adsr2 = 0x1FC0) {
    const unsigned core = v / 24;
    spu.write_param(voice_reg(0x00, v), 0x3FFF);
    spu.write_param(voice_reg(0x01, v), 0x3FFF);
    spu.write_param(voice_reg(0x02, v), pitch);
    spu.write_param(voice_reg(0x03, v), adsr1);
    spu.write_param(voice_reg(0x04, v), adsr2);
    // The address register uses the same voice and core bits as voice_reg, under base 0x2040.
    spu.write_address(static_cast<std::uint16_t>(0x2040 | (v % 24) << 1 | core), address);
    // These mask writes carry one bit and replace the core's whole mask, so starting a second
    // voice on a core takes the dry routing away from the first. Tests that need several audible
    // voices write the masks again afterwards.
    const std::uint32_t bit = 1u << (v % 24);
    spu.write_switch(static_cast<std::uint16_t>(0x1800 | core), bit);
    spu.write_switch(static_cast<std::uint16_t>(0x1A00 | core), bit);
    // Key-on must follow the address and the parameters. It also fetches the first samples at
    // once, before any frame is mixed, so the blocks have to be in RAM before this helper is
    // called.
    spu.write_switch(static_cast<std::uint16_t>(0x1500 | core), bit);
}

TEST(GaussianTable, MeetsTheConsoleConstraints) {
    const auto& g = GAUSSIAN_TABLE;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g[i], -1) << i;
    for (int i = 16; i <= 22; ++i) EXPECT_EQ(g[i], 0) << i;
    const std::pair<int, int> anchors[] = {{32, 3},       {64, 39},      {128, 424},    {255, 4807}, {256, 4871},
                                           {384, 15948}, {448, 21004}, {511, 22963}};
    for (const auto& [i, v] : anchors) EXPECT_EQ(g[i], v) << i;
    for (int i = 1; i < 512; ++i) EXPECT_LE(g[i - 1], g[i]) << i;
    // The four entries are the weights one interpolation position gives to four neighbouring
    // samples, so their sum is the overall gain and must stay within 1 of 32640. For k = 0 it is
    // 4807 + 22963 + 4871 - 1 = 32640.
    for (int k = 0; k < 256; ++k) {
        const int sum = g[0xFF - k] + g[0x1FF - k] + g[0x100 + k] + g[k];
        EXPECT_GE(sum, 32639) << k;
        EXPECT_LE(sum, 32641) << k;
    }
}

// Decodes whole 16-byte blocks into 28 samples each. The two history values start at zero and
// carry over from block to block, as prediction needs; leftover bytes short of a block are
// ignored.
std::vector<std::int16_t> decode_all(std::span<const std::uint8_t> blocks) {
    std::vector<std::int16_t> out(blocks.size() / 16 * 28);
    std::int32_t h1 = 0, h2 = 0;
    for (std::size_t b = 0; b < blocks.size() / 16; ++b)
        decode_adpcm_block(std::span<const std::uint8_t, 16>{blocks.data() + b * 16, 16}, h1, h2,
                           std::span<std::int16_t, 28>{out.data() + b * 28, 28});
    return out;
}

// Wraps the blocks in a VAG file, has ffmpeg turn it into raw 16-bit samples and reads those back.
// The name keeps the files of different callers in separate directories.
std::vector<std::int16_t> ffmpeg_decode(std::span<const std::uint8_t> blocks, const std::string& name) {
    const auto dir = support::scratch_dir("spu_adpcm_" + name);
    const auto vag = support::vag_file(blocks, 48000);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before ffmpeg opens it.
    std::ofstream(dir / "in.vag", std::ios::binary).write(reinterpret_cast<const char*>(vag.data()), vag.size());
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f vag -i '" + (dir / "in.vag").string() +
                            "' -f s16le -acodec pcm_s16le '" + (dir / "out.raw").string() + "'";
    EXPECT_EQ(support::run_command(cmd), 0);
    std::ifstream in(dir / "out.raw", std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(raw.size() / 2);
    // Samples are stored low byte first. Going through uint8_t stops a negative char from
    // spreading its sign over the other byte.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[2 * i]) |
                                           static_cast<std::uint8_t>(raw[2 * i + 1]) << 8);
    return out;
}

// Builds a repeatable signal: a sine whose phase step climbs from 0.01 to about 0.21 over 700
// samples and then starts again, plus noise of up to 1000 either way. The clamp matters only for
// amplitudes above about 31700.
std::vector<std::int16_t> test_signal(std::size_t count, std::uint32_t seed, int amplitude) {
    std::mt19937 rng(seed);
    std::vector<std::int16_t> s(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        phase += 0.01 + 0.2 * (i % 700) / 700.0;
        const int noise = static_cast<int>(rng() % 2001) - 1000;
        s[i] = static_cast<std::int16_t>(std::clamp(static_cast<int>(amplitude * std::sin(phase)) + noise, -32768, 32767));
    }
    return s;
}

TEST(AdpcmDecoder, MatchesFfmpegOnUnfilteredBlocks) {
    if (!support::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    // Without prediction the two decoders share every step, so they must agree sample for sample, at every shift.
    std::vector<std::uint8_t> blocks;
    std::mt19937 rng(7);
    for (int shift = 0; shift <= 12; ++shift)
        for (int rep = 0; rep < 4; ++rep) {
            // With the high nibble zero the header selects filter 0, so this byte is just the
            // shift. Thirteen shifts with four blocks each give 52 blocks, or 1,456 samples.
            blocks.push_back(static_cast<std::uint8_t>(shift));
            blocks.push_back(static_cast<std::uint8_t>(rep == 3 ? 2 : 0));
            for (int i = 0; i < 14; ++i) blocks.push_back(static_cast<std::uint8_t>(rng()));
        }
    const auto ours = decode_all(blocks);
    const auto theirs = ffmpeg_decode(blocks, "unfiltered");
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_EQ(ours, theirs);
}

TEST(AdpcmDecoder, TracksFfmpegOnPredictedBlocks) {
    if (!support::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
    // With prediction the console rounds (x + 32) >> 6 where ffmpeg truncates x / 64, so the two drift by a few
    // steps; a wrong coefficient, nibble order or shift rule drifts by thousands.
    for (int filter = 1; filter <= 4; ++filter) {
        SCOPED_TRACE(filter);
        const auto signal = test_signal(28 * 200, static_cast<std::uint32_t>(filter), 12000);
        // The filter is forced so that each coefficient pair gets tested by itself, while the
        // shift is left to the encoder. Filter 0 is missing because the unfiltered test already
        // demands exact equality.
        const auto blocks = encode_psx_adpcm(signal, {}, {.filter = filter, .shift = std::nullopt});
        const auto ours = decode_all(blocks);
        const auto theirs = ffmpeg_decode(blocks, "filter" + std::to_string(filter));
        ASSERT_EQ(theirs.size(), ours.size());
        int worst = 0, worst_to_source = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // Two separate bounds are kept: the distance to ffmpeg shows decoder differences
            // alone, while the distance to the source also includes the coding loss and so gets
            // far more room.
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
            worst_to_source = std::max(worst_to_source, std::abs(ours[i] - signal[i]));
        }
        EXPECT_LE(worst, 128);
        EXPECT_LE(worst_to_source, 2500);
    }
}

TEST(AdpcmDecoder, ClampsAndMapsOutOfRangeShiftsAndFilters) {
    // Only the first sample is worked out by hand. Nibble 1 stands for 4096, and 4096 >> 9 = 8;
    // nibble 8 stands for -32768, which gives -64. For filter 7 the nibbles are zero, so just the
    // prediction remains: 122032 >> 6 = 1906. In the saturating cases nibble and history have the
    // same sign, and their sum leaves the 16-bit range.
    struct Case {
        const char* name;
        std::uint8_t head;
        std::uint8_t nibbles;
        std::int32_t h1, h2;
        std::int16_t first;
    } cases[] = {
        {"shift 13 acts as 9", 0x0D, 0x11, 0, 0, 8},
        {"shift 15 acts as 9", 0x0F, 0x88, 0, 0, -64},
        {"filter 7 acts as 4", 0x7C, 0x00, 1000, 0, static_cast<std::int16_t>((1000 * 122 + 32) >> 6)},
        {"saturates high", 0x10, 0x77, 32767, 0, 32767},
        {"saturates low", 0x10, 0x88, -32768, 0, -32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<std::uint8_t, 16> block{};
        block[0] = c.head;
        std::fill(block.begin() + 2, block.end(), c.nibbles);
        std::array<std::int16_t, 28> out{};
        std::int32_t h1 = c.h1, h2 = c.h2;
        decode_adpcm_block(block, h1, h2, out);
        EXPECT_EQ(out[0], c.first);
        // The history handed back must be the last two clamped outputs, newest first, because the
        // next block predicts from them.
        EXPECT_EQ(h1, out[27]);
        EXPECT_EQ(h2, out[26]);
    }
}

// Each case compares the level after every frame but the phase only once, after the last. The
// halving in the decay case is 32767 plus (-16384 * 32767) >> 15, that is 32767 - 16384 = 16383.
TEST(SpuEnvelope, FollowsTheRateRules) {
    struct Case {
        const char* name;
        std::uint16_t adsr1, adsr2;
        bool key_off_at_start;
        std::vector<std::int32_t> levels;  // envelope level after each frame
        EnvelopePhase phase_after;
    } cases[] = {
        // Fastest linear attack: 7 << 11 per frame, clamped, then decay.
        {"linear attack", 0x000F, 0x0000, false, {14336, 28672, 32767}, EnvelopePhase::Decay},
        // Attack shift 12: one step every second frame.
        {"slow attack", 0x3000, 0x0000, false, {0, 7, 7, 14}, EnvelopePhase::Attack},
        // Decay shift 0 halves the level in one step, which is below sustain level 15's threshold of 0x8000.
        {"decay to sustain", 0x000F, 0x0000, false, {14336, 28672, 32767, 16383}, EnvelopePhase::Sustain},
        // Release shift 0 linear: -8 << 11 each frame from 0 (already silent) ends the voice.
        {"release of silent voice", 0x000F, 0x0000, true, {0}, EnvelopePhase::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spu spu = new_spu();
        // Flags 0x06 leave out the end bit 0x01, so the sample data can't switch the voice off and
        // phase changes come from the envelope alone.
        put_blocks(spu, 0x1000, flat_block(1, 0x06));
        start_voice(spu, 0, 0x1000, 0x1000, c.adsr1, c.adsr2);
        // Key-off arrives before the first frame, while the level is still 0, so the release has
        // nothing left to fade and the voice is off after one frame.
        if (c.key_off_at_start) spu.write_switch(0x1600, 1);
        for (std::size_t f = 0; f < c.levels.size(); ++f) {
            spu_mix_frame(spu, 0, 0);
            EXPECT_EQ(spu.voices[0].envelope_level, c.levels[f]) << "frame " << f;
        }
        EXPECT_EQ(spu.voices[0].envelope_phase, c.phase_after);
    }
}

TEST(SpuEnvelope, ExponentialReleaseSlowsAndEnds) {
    Spu spu = new_spu();
    put_blocks(spu, 0x1000, flat_block(1, 0x06));
    start_voice(spu, 0, 0x1000, 0x1000, 0x000F, 0x0020);
    // Setting the level by hand starts the release from full scale without first running the
    // attack.
    spu.voices[0].envelope_level = 0x7FFF;
    spu.write_switch(0x1600, 1);
    // Key-off must leave the counter at zero, otherwise the first release step could land on a
    // different frame.
    EXPECT_EQ(spu.voices[0].envelope_counter, 0u);
    spu_mix_frame(spu, 0, 0);
    // The step is scaled by the current level: 32767 - 16384 = 16383.
    EXPECT_EQ(spu.voices[0].envelope_level, 0x7FFF + ((-16384 * 0x7FFF) >> 15));
    int frames = 1;
    while (spu.voices[0].envelope_phase != EnvelopePhase::Off && frames < 10000) {
        spu_mix_frame(spu, 0, 0);
        ++frames;
    }
    EXPECT_EQ(spu.voices[0].envelope_level, 0);
    EXPECT_LT(frames, 10000);
    // A linear release with the same first step would reach zero in two frames, so lasting more
    // than ten shows that the steps shrink with the level.
    EXPECT_GT(frames, 10);
}

TEST(SpuVoicePlayback, StepsThroughBlocksAndLoops) {
    Spu spu = new_spu();
    // Block 0 loop start, block 1 loop end with repeat: the voice returns to block 0 forever.
    put_blocks(spu, 0x2000, flat_block(1, 0x04));
    put_blocks(spu, 0x2010, flat_block(2, 0x03));
    // Clearing the loop address makes sure the later return to 0x2000 comes from the loop start
    // flag in block 0.
    spu.voices[0].loop_address = 0;
    start_voice(spu, 0, 0x2000, 0x4000);
    // A pitch of 0x1000 moves one sample a frame, so 0x4000 moves four and seven frames use up the
    // 28 samples of a block.
    for (int f = 0; f < 7; ++f) spu_mix_frame(spu, 0, 0);
    EXPECT_EQ(spu.voices[0].current_address, 0x2010u);
    // The window holds four samples with the newest at index 3. Just after the crossing it has the
    // first sample of block 1 there and the last of block 0 at index 2.
    EXPECT_EQ(spu.voices[0].samples[3], 2 << 12);
    EXPECT_EQ(spu.voices[0].samples[2], 1 << 12);
    for (int f = 0; f < 7; ++f) spu_mix_frame(spu, 0, 0);
    EXPECT_EQ(spu.voices[0].current_address, 0x2000u);
    // The end flag is raised even though the voice loops and keeps sounding.
    EXPECT_TRUE(spu.voices[0].end_flag);
    EXPECT_NE(spu.voices[0].envelope_phase, EnvelopePhase::Off);
    EXPECT_EQ(spu_read_end_flags(spu, 0), 1u);
}

TEST(SpuVoicePlayback, OneShotStopsInTheFrameThatCrossesItsEnd) {
    Spu spu = new_spu();
    put_blocks(spu, 0x3000, flat_block(7, 0x01));
    start_voice(spu, 5, 0x3000, 0x4000);
    std::pair<std::int16_t, std::int16_t> frame;
    // Six frames cover 24 of the 28 samples, so the voice must still be running.
    for (int f = 0; f < 6; ++f) frame = spu_mix_frame(spu, 0, 0);
    EXPECT_NE(spu.voices[5].envelope_phase, EnvelopePhase::Off);
    frame = spu_mix_frame(spu, 0, 0);  // the seventh frame crosses sample 28
    EXPECT_EQ(spu.voices[5].envelope_phase, EnvelopePhase::Off);
    EXPECT_EQ(spu.voices[5].envelope_level, 0);
    EXPECT_NE(frame.first, 0) << "the stopping frame still sounds at the previous level";
    EXPECT_EQ(spu_read_end_flags(spu, 0), 1u << 5);
    EXPECT_EQ(spu_mix_frame(spu, 0, 0), std::make_pair(std::int16_t{0}, std::int16_t{0}));
    // Keying the voice on again clears its end flag.
    spu.write_switch(0x1500, 1u << 5);
    EXPECT_EQ(spu_read_end_flags(spu, 0), 0u);
}

TEST(SpuVoicePlayback, PitchAndAddressEdges) {
    Spu spu = new_spu();
    put_blocks(spu, 0x4000, flat_block(1, 0x00));
    put_blocks(spu, 0x4010, flat_block(2, 0x00));
    start_voice(spu, 1, 0x4007, 0xFFFF);  // unaligned: the enclosing block; pitch above 0x4000 plays at 0x4000
    spu_mix_frame(spu, 0, 0);
    // The counter measures position within the block, 0x1000 to a sample, so one frame at the
    // capped pitch leaves it four samples in.
    EXPECT_EQ(spu.voices[1].pitch_counter, 0x4000u);
    EXPECT_EQ(spu.voices[1].samples[3], 1 << 12);

    start_voice(spu, 2, 0x4010 + 0x200000, 0);  // wraps by the mask; pitch 0 holds the position
    // No frame has been mixed since this voice started, so the value shows that key-on itself
    // loads from the wrapped address, 0x204010 becoming 0x4010.
    EXPECT_EQ(spu.voices[2].samples[3], 2 << 12);
    for (int f = 0; f < 3; ++f) spu_mix_frame(spu, 0, 0);
    EXPECT_EQ(spu.voices[2].pitch_counter, 0u);
}

TEST(SpuRegisters, IgnoreWritesOutsideTheMap) {
    Spu spu = new_spu();
    const Spu fresh = new_spu();
    spu.write_switch(0x1300, 0xFFFFFF);
    spu.write_switch(0x1200, 0xFFFFFF);
    spu.write_switch(0x1700, 0xFFFFFF);
    spu.write_param(0x0980, 0x1234);  // core 0's master volume does not exist
    spu.write_param(0x0600, 0x1234);
    spu.write_param(0x0500, 0x1234);  // the envelope level is read-only
    spu.write_switch(0x1600, 0xFFFFFF);  // key-off of voices that are off
    // Comparing all voices with those of a new unit catches a stray write to any voice, not just
    // to the one the address seems to name.
    EXPECT_EQ(spu.voices, fresh.voices);
    EXPECT_EQ(spu.master_volume, fresh.master_volume);

    spu.write_param(0x0200 | 31 << 1 | 1, 0x0ABC);  // voice field 31 is voice 23
    EXPECT_EQ(spu.voices[47].pitch, 0x0ABC);
    spu.write_param(0x0981, 0x1111);
    spu.write_param(0x0A81, 0x2222);
    EXPECT_EQ(spu.master_volume, (std::array<std::uint16_t, 2>{0x1111, 0x2222}));
    // The stored level is wider than the register, so a read limits it to 0 through 0x7FFF.
    spu.voices[3].envelope_level = -5;
    EXPECT_EQ(spu.read_param(voice_reg(0x05, 3)), 0);
    spu.voices[3].envelope_level = 0x9000;
    EXPECT_EQ(spu.read_param(voice_reg(0x05, 3)), 0x7FFF);
    EXPECT_EQ(spu.read_param(0x0600), 0);
}

TEST(SpuMixer, ReverbModesAdvanceOnlyTheirCores) {
    for (const std::uint8_t mode : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Spu spu = new_spu();
        spu.reverb_mode = mode;
        put_blocks(spu, 0x1000, flat_block(7, 0x06));
        start_voice(spu, 0, 0x1000, 0x1000);
        // Voice 30 is voice 6 of core 1, hence bit 6 in the masks below. Both cores get a voice
        // routed to reverb in every mode, so a unit that stays unchanged does so because of the
        // mode and not for lack of input.
        start_voice(spu, 30, 0x1000, 0x1000);
        spu.write_switch(0x1900, 1);
        spu.write_switch(0x1B00, 1);
        spu.write_switch(0x1901, 1u << 6);
        spu.write_switch(0x1B01, 1u << 6);
        for (int f = 0; f < 64; ++f) spu_mix_frame(spu, 0, 0);
        const ReverbUnit fresh = new_reverb_unit();
        // Mode 0 leaves both units as new, mode 1 advances both, and mode 2 advances core 0's
        // alone.
        EXPECT_EQ(spu.reverb[0] == fresh, mode == 0);
        EXPECT_EQ(spu.reverb[1] == fresh, mode != 1);
    }
}

TEST(SpuMixer, FortyEightVoicesSaturateWithoutWrapping) {
    Spu spu = new_spu();
    put_blocks(spu, 0x1000, flat_block(7, 0x06));
    for (unsigned v = 0; v < 48; ++v) start_voice(spu, v, 0x1000, 0x1000);
    // Each start_voice call left just its own bit in the dry masks, so they are written again to
    // make all 48 voices audible.
    for (const std::uint16_t mask_reg : {0x1800, 0x1801, 0x1A00, 0x1A01}) spu.write_switch(mask_reg, 0xFFFFFF);
    spu.master_volume = {0x8000, 0x8000};
    spu.core_link_volume = {0x8000, 0x8000};
    std::pair<std::int16_t, std::int16_t> frame;
    for (int f = 0; f < 8; ++f) frame = spu_mix_frame(spu, 0, 0);
    // Volume 0x8000 multiplies by 0x7FFF. The sum clamps to 32767, and 32767 * 0x7FFF >> 15 =
    // 32766; on the negative side -32768 becomes -32767.
    EXPECT_EQ(frame.first, 32766);
    EXPECT_EQ(frame.second, 32766);
    // Only the left volumes change here, which is why the right output isn't checked again.
    for (unsigned v = 0; v < 48; ++v) spu.write_param(voice_reg(0x00, v), 0x4000);  // phase-inverting full volume
    for (int f = 0; f < 8; ++f) frame = spu_mix_frame(spu, 0, 0);
    EXPECT_EQ(frame.first, -32767);
}

TEST(SpuMixer, InputStreamUsesItsVolumeDirectly) {
    Spu spu = new_spu();
    spu.master_volume = {0x8000, 0x8000};
    spu.core_link_volume = {0x8000, 0x8000};
    spu.input_volume = {0x4000, 0};
    const auto frame = spu_mix_frame(spu, 20000, 20000);
    // For the input 0x4000 is plain half volume, not the inverted full volume it means for a
    // voice. The left value goes from 20000 to 10000, then loses a little in each of the two
    // 0x7FFF stages: 9999, then 9998.
    EXPECT_EQ(frame.first, ((((20000 * 0x4000) >> 15) * 0x7FFF >> 15) * 0x7FFF) >> 15);
    EXPECT_EQ(frame.second, 0);
}

// Random PS-ADPCM blocks from a fixed generator: every filter, shifts that reach saturation, the given flags.
std::vector<std::uint8_t> random_blocks(std::uint32_t seed, std::size_t count, std::span<const std::uint8_t> flags) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> blocks;
    for (std::size_t b = 0; b < count; ++b) {
        blocks.push_back(static_cast<std::uint8_t>((rng() % 5) << 4 | (2 + rng() % 11)));
        // Blocks past the end of the flag list get no flags.
        blocks.push_back(b < flags.size() ? flags[b] : 0);
        for (int i = 0; i < 14; ++i) blocks.push_back(static_cast<std::uint8_t>(rng()));
    }
    return blocks;
}

// 48 voices over three sounds, with volume words, pitches, envelopes and routing spread over their ranges; some
// voices are keyed off, retuned, given other envelopes and restarted while the mix runs. The hash covers every
// output frame and the end flags of both cores.
std::uint64_t render_scene(std::uint8_t reverb_mode, std::span<const std::pair<ReverbRegister, std::uint16_t>> late,
                           int frames) {
    Spu spu = new_spu();
    spu.reverb_mode = reverb_mode;
    // The first sound loops over all its blocks, the second stops after 16, and the third plays
    // two blocks once and then repeats from its third.
    const std::uint8_t looped[] = {0x04, 0, 0, 0, 0, 0, 0, 0x03};
    const std::uint8_t one_shot[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const std::uint8_t late_loop[] = {0, 0, 0x04, 0, 0x02, 0, 0x03};
    put_blocks(spu, 0x5010, random_blocks(1, std::size(looped), looped));
    put_blocks(spu, 0x8000, random_blocks(2, std::size(one_shot), one_shot));
    put_blocks(spu, 0xA000, random_blocks(3, std::size(late_loop), late_loop));
    const std::uint32_t sounds[] = {0x5010, 0x8000, 0xA000};
    const std::uint16_t volumes[] = {0x3FFF, 0x8000, 0x4000, 0x7FFF, 0x0000, 0x1234, 0xC123, 0x2800, 0x6001};
    const std::uint16_t adsr1s[] = {0x80FF, 0x000F, 0x3A4F, 0x8A2B, 0x7F00, 0x0C8A, 0xBF7F};
    const std::uint16_t adsr2s[] = {0x5FC0, 0x1FC0, 0x8D8A, 0xC7A3, 0x0020, 0x4B65, 0xE0FF, 0x9F41, 0x1F3F};
    for (unsigned v = 0; v < 48; ++v) {
        spu.write_param(voice_reg(0x00, v), volumes[v % std::size(volumes)]);
        spu.write_param(voice_reg(0x01, v), volumes[(v * 5 + 2) % std::size(volumes)]);
        // Pitches from voice 40 up exceed 0x4000, so the scene also covers the cap.
        spu.write_param(voice_reg(0x02, v), static_cast<std::uint16_t>(0x0300 + v * 397));
        spu.write_param(voice_reg(0x03, v), adsr1s[v % std::size(adsr1s)]);
        spu.write_param(voice_reg(0x04, v), adsr2s[v % std::size(adsr2s)]);
        spu.write_address(static_cast<std::uint16_t>(0x2040 | (v % 24) << 1 | v / 24), sounds[v % 3]);
    }
    // Rows are cores and columns follow the mask registers 0x18 to 0x1B, so the dry masks are
    // columns 0 and 2 and the reverb masks 1 and 3.
    const std::uint32_t routes[2][4] = {{0xFFFFFF, 0x5A5A5A, 0xF0F0F0, 0x3C3C3C},
                                        {0x0F0F0F, 0xFFFFFF, 0xAAAAAA, 0xFFF000}};
    for (std::uint16_t core = 0; core < 2; ++core) {
        for (std::uint16_t kind = 0; kind < 4; ++kind)
            spu.write_switch(static_cast<std::uint16_t>((0x1800 + kind * 0x100) | core), routes[core][kind]);
        spu.write_switch(static_cast<std::uint16_t>(0x1500 | core), 0xFFFFFF);
    }
    spu.master_volume = {0x3FFF, 0x8000};
    spu.core_link_volume = {0x7000, 0x3FFF};
    spu.input_volume = {0x7FFF, 0x2000};

    // A 64-bit FNV-1a hash. Words are fed in low byte first by shifting, so the byte order of the
    // host makes no difference.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint32_t word) {
        for (int b = 0; b < 4; ++b) hash = (hash ^ ((word >> (8 * b)) & 0xFF)) * 1099511628211ull;
    };
    for (int f = 0; f < frames; ++f) {
        if (f == frames / 4) {
            // Each mask has every third bit set: voices 2, 5, 8 and so on of core 0, which play
            // the third sound, and voices 0, 3, 6 and so on of core 1, which play the first.
            spu.write_switch(0x1600, 0x924924);
            spu.write_switch(0x1601, 0x249249);
        }
        if (f == frames / 3)
            for (unsigned v = 0; v < 48; v += 5) {
                // The offsets pick other table entries than the setup did, so each of these voices
                // really changes while it runs.
                spu.write_param(voice_reg(0x00, v), volumes[(v + 4) % std::size(volumes)]);
                spu.write_param(voice_reg(0x02, v), static_cast<std::uint16_t>(0x5000 - v * 211));
                spu.write_param(voice_reg(0x03, v), adsr1s[(v + 3) % std::size(adsr1s)]);
                spu.write_param(voice_reg(0x04, v), adsr2s[(v + 4) % std::size(adsr2s)]);
            }
        if (f == frames / 2) {
            spu.write_switch(0x1500, 0x111111);
            spu.write_switch(0x1501, 0x808080);
            spu.write_switch(0x1900, 0xFFFFFF);
            // The late registers go straight into both reverb units between two frames, so they
            // take effect with signal already inside the units.
            for (const auto& [reg, value] : late) spu.reverb[0].registers[reg] = spu.reverb[1].registers[reg] = value;
            spu.reverb[1].output_volume = {0x7FFF, 0xC000};
        }
        // The left input is a sawtooth over the full 16-bit range; the right is inverted and a
        // third as large, so swapped channels would change the hash.
        const auto input = static_cast<std::int16_t>((f * 523) % 65536 - 32768);
        const auto [l, r] = spu_mix_frame(spu, input, static_cast<std::int16_t>(-input / 3));
        mix(static_cast<std::uint16_t>(l) | std::uint32_t{static_cast<std::uint16_t>(r)} << 16);
        if (f % 256 == 255) {
            // End flags are sampled after every 256th frame, which ties the hash to when voices
            // reach their ends as well as to how they sound.
            mix(spu_read_end_flags(spu, 0));
            mix(spu_read_end_flags(spu, 1));
        }
    }
    return hash;
}

TEST(SpuMixer, RendersKnownScenesExactly) {
    using Late = std::pair<ReverbRegister, std::uint16_t>;
    const Late silent_taps[] = {{V_COMB2, 0}, {V_COMB4, 0}, {V_WALL, 0}, {V_APF2, 0}, {V_RIN, 0}};
    const Late moved_taps[] = {{M_LSAME, 0x0800}, {D_RDIFF, 0x15FF}, {M_RAPF2, 0x0001}, {D_APF1, 0x0300},
                               {V_IIR, 0x8000}, {V_LIN, 0x7FFF}};
    // The hashes pin the output bit for bit: even a rounding change in one frame should make a
    // case fail. With 24,000 frames the key-offs come at frame 6,000, the retuning at 8,000, and
    // the restarts and late registers at 12,000.
    const struct {
        const char* name;
        std::uint8_t reverb_mode;
        std::span<const Late> late;
        std::uint64_t hash;
    } cases[] = {
        {"dry", 0, {}, 7767280712149029664ull},
        {"reverb on both cores", 1, {}, 5060723266622888735ull},
        {"reverb on core 0", 2, {}, 17512651996503304597ull},
        {"reverb taps silenced midway", 1, silent_taps, 3709974733519181440ull},
        {"reverb taps moved midway", 1, moved_taps, 4848698623882713155ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render_scene(c.reverb_mode, c.late, 24'000), c.hash);
    }
}

TEST(RegisterRecorder, RecordsWritesAndAnswersReadsFromThem) {
    RegisterRecorder rec;
    rec.write_param(0x0203, 0x1000);
    rec.write_switch(0x1501, 0x10);
    rec.write_address(0x2042, 0x5010);
    rec.write_core_attr(0x0009, 3);
    rec.write_param(0x0203, 0x2000);
    // The second write to 0x0203 wins for reads, while a register that was never written reads as
    // 0.
    EXPECT_EQ(rec.read_param(0x0203), 0x2000);
    EXPECT_EQ(rec.read_param(0x0503), 0);
    EXPECT_EQ(rec.read_switch(0x1501), 0x10u);
    // The log keeps both writes to 0x0203, in call order, so a later value doesn't replace the
    // earlier entry.
    EXPECT_EQ(rec.writes().size(), 5u);
    EXPECT_EQ(rec.writes()[3], (RegisterRecorder::Write{0x63, 0x0009, 3}));
}

}  // namespace
}  // namespace ostwend::audio
