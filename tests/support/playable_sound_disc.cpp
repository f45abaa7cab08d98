/*
 * Builds, once per program, the files of a sound disc on which one looping sine note can be played
 * from every bank. The sine is encoded first, because the bank header is made from the size of its
 * encoded body; header and body then go into every bank, and the long-note sequence into all but
 * the common one. The disc files are built from that specification, and one system effect is
 * changed afterwards, both in the tables and in the executable's bytes.
 */
#include "support/playable_sound_disc.hpp"

#include "support/psx_adpcm.hpp"
#include "support/sound_release.hpp"
#include "support/sequence_events.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/sound_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ostwend::support {

namespace {

constexpr std::size_t PLAYABLE_SINE_BLOCKS = 4;  // 112 samples: two periods of 56

std::vector<std::uint8_t> playable_sine_body() {
    std::vector<std::int16_t> samples(PLAYABLE_SINE_BLOCKS * 28);
    // The period is 56 samples, so sample 14 is the peak of 12,000 and sample 112 would be back at
    // phase 0. The loop therefore joins without a click.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(PLAYABLE_SINE_AMPLITUDE * std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 56.0)));
    const std::uint8_t flags[PLAYABLE_SINE_BLOCKS] = {0x04, 0x00, 0x00, 0x03};  // loop start ... loop end, repeat
    return encode_psx_adpcm(samples, flags);
}

std::vector<std::uint8_t> playable_hd(std::uint32_t body_size) {
    HdHeaderSpec spec = small_hd_spec(body_size);
    // The split's fields are addressed from byte 36, so its volume lands at 52 and its pan at 53.
    std::vector<std::uint8_t> program = program_record(36, 1, 56);
    program[7] = 64;        // pan
    program[36 + 16] = 127;  // the split's volume
    program[36 + 17] = 64;   // the split's pan
    spec.chunks[0] = {program};
    // A copy of the small specification's record, so the bytes not set below keep its values.
    std::vector<std::uint8_t> sample = *spec.chunks[2][0];
    sample[13] = 64;   // pan
    sample[16] = 127;  // volume
    // Both halfwords are stored low byte first: FF 00 reads 0x00FF, with sustain level 15 in the
    // low four bits, and C0 1F reads 0x1FC0, with the sustain rate field at 127.
    sample[18] = 0xFF, sample[19] = 0x00;  // ADSR1: fastest attack, sustain level 15
    sample[20] = 0xC0, sample[21] = 0x1F;  // ADSR2: sustain held
    sample[41] = 0x03;  // dry left and right
    spec.chunks[2] = {sample};
    return hd_header(spec).bytes;
}

std::vector<std::uint8_t> playable_sequence() {
    // The note on and its note off lie 480 * 200 = 96,000 ticks apart.
    return sq_sequence(SequenceEvents{}
                           .delta(0)
                           .event({0xC0, 0}, 0)
                           .event({0xB0, 7, 127}, 0)
                           .event({0x90, 60, 110}, 480 * 200)
                           .event({0x80, 60, 0}, 0)
                           .end_of_track()
                           .bytes());
}

SoundDiscFiles build_playable_sound_disc_files() {
    SoundDiscSpec spec = default_sound_disc_spec();
    const std::vector<std::uint8_t> body = playable_sine_body();
    const auto hd = playable_hd(static_cast<std::uint32_t>(body.size()));
    for (std::size_t i = 0; i < spec.banks.size(); ++i) {
        SyntheticBank& bank = spec.banks[i];
        bank.hd = hd;
        bank.body = body;
        if (i != spec.common_bank) bank.sequences.assign(3, playable_sequence());
    }
    SoundDiscFiles files = build_sound_disc_files(spec);
    auto& effect = files.tables.system_effects[PLAYABLE_SYSTEM_EFFECT];
    effect.program = 0;
    effect.channel = 0;
    effect.note = 60;
    effect.base_volume = 110;
    // The table entry's eight bytes in field order, the range factor low byte first. Fields not
    // set above keep the built entry's values, so the executable and the tables agree.
    const std::uint8_t b[] = {effect.program, effect.spare1, effect.channel, effect.note,
                              static_cast<std::uint8_t>(effect.base_volume), effect.spare5,
                              static_cast<std::uint8_t>(effect.range_factor),
                              static_cast<std::uint8_t>(effect.range_factor >> 8)};
    patch_program(files.main_executable, 0x4A2080 + 8 * PLAYABLE_SYSTEM_EFFECT, b);
    return files;
}

}  // namespace

const SoundDiscFiles& playable_sound_disc_files() {
    static const SoundDiscFiles files = build_playable_sound_disc_files();
    return files;
}

}  // namespace ostwend::support
