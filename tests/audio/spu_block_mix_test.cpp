/*
 * Compares ways of mixing the SPU's voices that must agree exactly: whole runs against single
 * frames, and the wide form against the plain one. Traffic turns a seed into sound RAM, register
 * writes, input and run lengths. The seeded tests copy one prepared unit, mix on both copies,
 * compare output and state, then poke one copy and carry its voices and noise over to the other.
 * Two fixed tests cover envelopes and sample ends at run edges, and spans of uneven length.
 */
#include "audio/spu.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace ostwend::audio {
namespace {

// Seeded register traffic between mixing runs of random lengths: the run mixer and the frame mixer must agree
// on every output sample and leave the same voices, noise generators and reverb units.
class Traffic {
public:
    explicit Traffic(std::uint32_t seed) : rng_(seed) {}

    // Draws from 0 to n - 1, so n must be at least 1, as n - 1 would wrap at 0. The standard
    // leaves the distribution's results open, so a seed repeats its traffic only with the same
    // library.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

    // A word that is often one of the edges of its register.
    std::uint16_t word() {
        static constexpr std::array<std::uint16_t, 12> EDGES = {0,      1,      0x0FFF, 0x1000, 0x3FFF, 0x4000,
                                                                0x4001, 0x7FFF, 0x8000, 0xC000, 0xFFFE, 0xFFFF};
        return chance(30) ? EDGES[below(EDGES.size())] : static_cast<std::uint16_t>(below(0x10000));
    }

    // 0x1000 plays one sample per frame. The random range ends at 0x47FF, a little past the 0x4000
    // cap.
    std::uint16_t pitch() {
        static constexpr std::array<std::uint16_t, 8> PITCHES = {0, 1, 0x0400, 0x1000, 0x1001, 0x3FFF, 0x4000, 0xFFFF};
        return chance(40) ? PITCHES[below(PITCHES.size())] : static_cast<std::uint16_t>(below(0x4800));
    }

    // Fast rates (low shifts) make envelopes that move within a run; the rest are any word.
    std::uint16_t adsr1() {
        if (chance(30)) return word();
        // Bit 15 selects an exponential attack, bits 10 to 14 hold its shift and bits 8 and 9 its
        // step. The low byte holds the decay shift and the sustain level.
        const auto attack = static_cast<std::uint16_t>(below(2) << 15 | below(20) << 10 | below(4) << 8);
        return static_cast<std::uint16_t>(attack | below(16) << 4 | below(16));
    }
    std::uint16_t adsr2() {
        if (chance(30)) return word();
        // From the top: sustain curve and direction, sustain shift, sustain step, release curve in
        // bit 5, and release shift.
        return static_cast<std::uint16_t>(below(4) << 14 | below(20) << 8 | below(4) << 6 | below(2) << 5 | below(14));
    }

    // Sound RAM of short sample runs: loop starts, ends with and without repeat, every shift and filter
    // (out-of-range ones included) and loud nibbles that clamp.
    void fill_ram(Spu& spu, std::size_t blocks) {
        for (std::size_t b = 0; b < blocks; ++b) {
            std::uint8_t* block = spu.ram.data() + 0x1000 + 16 * b;
            // The high nibble is the filter and the low one the shift. ADPCM defines filters 0 to
            // 4 and shifts 0 to 12, so even the narrower draw goes past both.
            block[0] = static_cast<std::uint8_t>(below(chance(20) ? 16 : 8) << 4 | below(16));
            const std::uint32_t kind = below(10);
            // Bit 0 ends the sample, bit 1 makes it repeat and bit 2 marks the loop start. At
            // least six blocks in ten carry no flag, so voices can play on through several.
            block[1] = kind < 6 ? 0 : kind == 6 ? 4 : kind == 7 ? 1 : kind == 8 ? 3 : static_cast<std::uint8_t>(below(8));
            const bool loud = chance(20);
            for (std::size_t i = 2; i < 16; ++i)
                block[i] = loud ? static_cast<std::uint8_t>(chance(50) ? 0x77 : 0x88) : static_cast<std::uint8_t>(below(256));
        }
    }

    // One address in ten has 0 to 15 bytes added, so it may point inside a block.
    std::uint32_t address(std::size_t blocks) { return 0x1000 + 16 * below(static_cast<std::uint32_t>(blocks)) + (chance(10) ? below(16) : 0); }

    // A handful of register writes as the driver makes them between frames.
    void poke(Spu& spu, std::size_t blocks) {
        const std::uint32_t writes = below(6);
        for (std::uint32_t w = 0; w < writes; ++w) {
            // Bits 1 to 5 hold the voice within its core, and bit 0 holds the core.
            const auto voice = static_cast<std::uint16_t>(below(24) << 1 | below(2));
            switch (below(12)) {
            case 0: spu.write_param(0x0000 | voice, word()); break;
            case 1: spu.write_param(0x0100 | voice, word()); break;
            case 2:
            case 3: spu.write_param(0x0200 | voice, pitch()); break;
            case 4: spu.write_param(0x0300 | voice, adsr1()); break;
            case 5: spu.write_param(0x0400 | voice, adsr2()); break;
            case 6: spu.write_address(0x2040 | voice, address(blocks)); break;
            case 7: spu.write_address(0x2140 | voice, address(blocks)); break;
            // The AND of two random masks keeps each bit one time in four, so about 6 of the 24
            // voices are keyed on.
            case 8: spu.write_switch(static_cast<std::uint16_t>(0x1500 | below(2)), below(1u << 24) & below(1u << 24)); break;
            case 9: spu.write_switch(static_cast<std::uint16_t>(0x1600 | below(2)), below(1u << 24) & below(1u << 24)); break;
            case 10:
                // One time in five the mask goes to 0x1400, otherwise to one of 0x1800 to 0x1B00:
                // a draw of 2 gives 0x1400 + 0x600 = 0x1A00.
                spu.write_switch(static_cast<std::uint16_t>((0x1400 + 0x100 * (below(5) == 0 ? 0 : below(4) + 4)) | below(2)),
                                 below(1u << 24));
                break;
            default: spu.write_core_attr(static_cast<std::uint16_t>(0x0008 | below(2)), static_cast<std::uint16_t>(below(64))); break;
            }
        }
    }

    void set_up(Spu& spu, std::size_t blocks) {
        fill_ram(spu, blocks);
        for (unsigned v = 0; v < SPU_VOICES; ++v) {
            // The first 24 voices belong to core 0 and the rest to core 1: v = 30 gives 6 << 1 | 1
            // = 13.
            const auto r = static_cast<std::uint16_t>((v % 24) << 1 | v / 24);
            spu.write_param(0x0000 | r, word());
            spu.write_param(0x0100 | r, word());
            spu.write_param(0x0200 | r, pitch());
            spu.write_param(0x0300 | r, adsr1());
            spu.write_param(0x0400 | r, adsr2());
            spu.write_address(0x2040 | r, address(blocks));
        }
        for (std::uint16_t core = 0; core < 2; ++core) {
            // The OR of two masks sets about 18 of the 24 bits, while the three-way AND for 0x1400
            // leaves about 3.
            for (const std::uint16_t kind : {0x1800, 0x1900, 0x1A00, 0x1B00})
                spu.write_switch(static_cast<std::uint16_t>(kind | core), below(1u << 24) | below(1u << 24));
            spu.write_switch(static_cast<std::uint16_t>(0x1400 | core), below(1u << 24) & below(1u << 24) & below(1u << 24));
            spu.write_core_attr(static_cast<std::uint16_t>(0x0008 | core), static_cast<std::uint16_t>(below(64)));
            // Key-on follows the other voice writes, so the voices start with address, pitch and
            // envelope in place.
            spu.write_switch(static_cast<std::uint16_t>(0x1500 | core), below(1u << 24) | below(1u << 24));
        }
        spu.reverb_mode = static_cast<std::uint8_t>(below(3));
        spu.input_volume = {word(), word()};
        spu.core_link_volume = {word(), word()};
        spu.master_volume = {word(), word()};
    }

    std::size_t run_length() {
        // An ADPCM block holds 28 samples, 14 data bytes of two nibbles each, so 27 and 28 probe
        // its edge at pitch 0x1000.
        static constexpr std::array<std::size_t, 9> LENGTHS = {1, 2, 27, 28, 200, 255, 256, 257, 700};
        return chance(50) ? LENGTHS[below(LENGTHS.size())] : 1 + below(600);
    }

    std::int16_t sample() { return static_cast<std::int16_t>(word()); }

private:
    std::mt19937 rng_;
};

// Uses EXPECT so that one call reports each voice that differs. That does not stop the caller,
// which is why the seeded loops also test HasFailure.
void expect_same_state(const Spu& a, const Spu& b) {
    for (std::size_t v = 0; v < SPU_VOICES; ++v) EXPECT_EQ(a.voices[v], b.voices[v]) << "voice " << v;
    EXPECT_EQ(a.noise, b.noise);
    EXPECT_EQ(a.reverb, b.reverb);
}

TEST(SpuBlockMix, RunsMatchTheFrameMixerOverSeededTraffic) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Traffic traffic(seed);
        const std::size_t blocks = 1 + traffic.below(48);
        Spu frames = new_spu();
        traffic.set_up(frames, blocks);
        // Copied after the set-up, so both units start with the same sound RAM and registers.
        Spu runs = frames;
        std::size_t frame = 0;
        while (frame < 6000 && !::testing::Test::HasFailure()) {
            const std::size_t length = traffic.run_length();
            std::vector<std::int16_t> input(2 * length);
            const bool silent_input = traffic.chance(50);
            for (std::int16_t& s : input) s = silent_input ? 0 : traffic.sample();
            std::vector<std::int16_t> mixed(2 * length, 0x5A5A);
            spu_mix_frames(runs, input, mixed);
            for (std::size_t f = 0; f < length; ++f) {
                const auto [left, right] = spu_mix_frame(frames, input[2 * f], input[2 * f + 1]);
                ASSERT_EQ(mixed[2 * f], left) << "frame " << frame + f;
                ASSERT_EQ(mixed[2 * f + 1], right) << "frame " << frame + f;
            }
            expect_same_state(frames, runs);
            frame += length;
            // Poking both units would draw different writes for each, so one is poked and its
            // state copied. The copy overwrites the other unit's voices and noise, so it must
            // follow the comparison or a difference would be wiped unseen.
            traffic.poke(frames, blocks);
            runs.voices = frames.voices;  // the same writes, reaching the same voices
            runs.noise = frames.noise;
        }
    }
}

// The wide form against the plain one over the same traffic: loud blocks that clamp, every shift and filter,
// pitches up to the cap, edge volumes, runs that are not whole steps of eight, and voices whose decoder history
// was set by hand past 16 bits (which the wide decoder leaves to the plain one).
TEST(SpuBlockMix, TheWideFormMixesAsThePlainForm) {
    if (!wide_mix_form_available()) GTEST_SKIP() << "the host has no wide form";
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        Traffic traffic(seed);
        const std::size_t blocks = 1 + traffic.below(48);
        Spu plain = new_spu();
        traffic.set_up(plain, blocks);
        // Twelve of the 60 seeds get such a voice. 32,767 is the top of the 16-bit range and the
        // other three values lie outside it. The change comes before the copy, so both units have
        // it.
        if (seed % 5 == 0) {
            SpuVoice& v = plain.voices[traffic.below(SPU_VOICES)];
            v.adpcm_prev1 = traffic.chance(50) ? 40'000 : -32'769;
            v.adpcm_prev2 = traffic.chance(50) ? -70'000 : 32'767;
        }
        Spu wide = plain;
        std::size_t frame = 0;
        while (frame < 5000 && !::testing::Test::HasFailure()) {
            const std::size_t length = traffic.run_length();
            std::vector<std::int16_t> input(2 * length);
            const bool silent_input = traffic.chance(50);
            for (std::int16_t& s : input) s = silent_input ? 0 : traffic.sample();
            std::vector<std::int16_t> plain_out(2 * length, 0x5A5A), wide_out(2 * length, 0x5A5A);
            spu_mix_frames(plain, input, plain_out, MixForm::Plain);
            spu_mix_frames(wide, input, wide_out, MixForm::Wide);
            for (std::size_t f = 0; f < 2 * length; ++f) ASSERT_EQ(wide_out[f], plain_out[f]) << "sample " << 2 * frame + f;
            expect_same_state(plain, wide);
            frame += length;
            traffic.poke(plain, blocks);
            wide.voices = plain.voices;
            wide.noise = plain.noise;
        }
    }
}

TEST(SpuBlockMix, EnvelopesEndingAndBlocksStoppingAtRunEdgesMatch) {
    // One voice per case, a flat looping or one-shot sample, so that the frame the voice ends in is known.
    struct Case {
        const char* name;
        std::uint16_t adsr1, adsr2, pitch;
        std::uint8_t last_flags;  // of the second block
        bool key_off;
    };
    // In 0x1FC0 the sustain shift is 31 and the release linear with shift 0; 0x1FE0 adds bit 5,
    // the exponential release. 0x3400 is attack shift 13, which steps every 4 frames. 0xCA40 is
    // 0x8A40 with bit 14 set, turning a rising sustain into a falling one.
    const Case cases[] = {
        {"one-shot at full pitch", 0x000F, 0x1FC0, 0x4000, 0x01, false},
        {"one-shot at a slow pitch", 0x000F, 0x1FC0, 0x0123, 0x01, false},
        {"loop, linear release to silence", 0x000F, 0x1FC0, 0x1000, 0x03, true},
        {"loop, exponential release", 0x000F, 0x1FE0, 0x2345, 0x03, true},
        {"exponential attack past 0x6000, decay to sustain", 0x8A7F, 0x8E80, 0x0FFF, 0x03, false},
        {"slow attack, firing every few frames", 0x3400, 0x1FC0, 0x0800, 0x03, false},
        {"increasing exponential sustain", 0x000F, 0x8A40, 0x3000, 0x03, false},
        {"decreasing exponential sustain", 0x0000, 0xCA40, 0x3000, 0x03, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t length : {1, 13, 256, 300}) {
            SCOPED_TRACE(length);
            Spu frames = new_spu();
            for (std::size_t b = 0; b < 2; ++b) {
                std::uint8_t* block = frames.ram.data() + 0x2000 + 16 * b;
                block[0] = 0x00;
                // The first block is the loop start; the second stops the voice (0x01) or returns
                // to the first (0x03). Together they hold 56 samples, which last about 14 frames
                // at pitch 0x4000 and about 788 at 0x0123.
                block[1] = b == 0 ? 0x04 : c.last_flags;
                std::fill(block + 2, block + 16, static_cast<std::uint8_t>(0x35 + b));
            }
            frames.write_param(0x0000, 0x3FFF);
            frames.write_param(0x0100, 0xC000);
            frames.write_param(0x0200, c.pitch);
            frames.write_param(0x0300, c.adsr1);
            frames.write_param(0x0400, c.adsr2);
            frames.write_address(0x2040, 0x2000);
            for (const std::uint16_t kind : {0x1500, 0x1800, 0x1900, 0x1A00, 0x1B00}) frames.write_switch(kind, 1);
            frames.reverb_mode = 1;
            Spu runs = frames;
            const std::vector<std::int16_t> input(2 * length, 0);
            std::vector<std::int16_t> mixed(2 * length);
            for (std::size_t frame = 0; frame < 4000; frame += length) {
                // A window one run wide holds exactly one multiple of the run length, so key-off
                // is written once, between runs: at frame 768 for runs of 256, at 611 for runs of
                // 13.
                if (c.key_off && frame >= 600 && frame < 600 + length) {
                    frames.write_switch(0x1600, 1);
                    runs.write_switch(0x1600, 1);
                }
                spu_mix_frames(runs, input, mixed);
                for (std::size_t f = 0; f < length; ++f)
                    ASSERT_EQ((std::pair{mixed[2 * f], mixed[2 * f + 1]}), spu_mix_frame(frames, 0, 0)) << frame + f;
                ASSERT_EQ(runs.voices[0], frames.voices[0]) << frame;
            }
            EXPECT_EQ(runs.reverb, frames.reverb);
        }
    }
}

TEST(SpuBlockMix, MixesTheWholeFramesBothSpansHold) {
    Spu spu = new_spu();
    Spu reference = new_spu();
    const std::vector<std::int16_t> input(7, 1000);
    // The output has room for four whole frames but the input holds only three, and the smaller
    // count decides.
    std::vector<std::int16_t> out(9, 77);
    spu_mix_frames(spu, input, out);  // three frames: the input's odd sample is unread, the output's tail untouched
    for (std::size_t f = 0; f < 3; ++f) {
        const auto [left, right] = spu_mix_frame(reference, 1000, 1000);
        EXPECT_EQ(out[2 * f], left) << f;
        EXPECT_EQ(out[2 * f + 1], right) << f;
    }
    // Rules out a match of silence with silence: the input has to reach the output of a new unit.
    EXPECT_NE(out[0], 0);
    for (std::size_t i = 6; i < out.size(); ++i) EXPECT_EQ(out[i], 77) << i;
}

}  // namespace
}  // namespace ostwend::audio
