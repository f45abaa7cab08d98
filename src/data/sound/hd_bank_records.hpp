#pragma once

// The four record kinds of an HD sound-bank header: programs with their splits, sample sets, samples and VAG
// information. Records keep every byte they carry, reserved ones included.

#include "data/core/asset_error.hpp"
#include "data/core/byte_read.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data::sound {

inline constexpr const char* SOUND_BANK_PREFIX = "Lathrim sound bank: ";
inline constexpr std::size_t HD_PROGRAM_HEAD_BYTES = 36;
inline constexpr std::size_t HD_SPLIT_BYTES = 20;
inline constexpr std::size_t HD_SAMPLE_BYTES = 42;
inline constexpr std::size_t HD_VAG_INFO_BYTES = 8;

struct HdProgramLfo {
    std::uint8_t wave = 0;
    std::uint8_t start_phase = 0;
    std::uint8_t phase_random = 0;
    std::int16_t cycle = 0;
    std::uint16_t pitch_depth = 0;
    std::uint16_t midi_pitch_depth = 0;
    std::uint8_t amp_depth = 0;
    std::uint8_t midi_amp_depth = 0;

    friend bool operator==(const HdProgramLfo&, const HdProgramLfo&) = default;
};

struct HdSplit {
    std::int16_t sample_set = 0;
    std::uint8_t key_low = 0;
    std::uint8_t key_crossfade = 0;
    std::uint8_t key_high = 0;
    std::uint8_t split_number = 0;
    std::int16_t bend_range_low = 0;
    std::int16_t bend_range_high = 0;
    std::uint8_t key_follow_pitch = 0;
    std::uint8_t key_follow_pitch_center = 0;
    std::uint8_t key_follow_amp = 0;
    std::uint8_t key_follow_amp_center = 0;
    std::uint8_t key_follow_pan = 0;
    std::uint8_t key_follow_pan_center = 0;
    std::uint8_t volume = 0;
    std::uint8_t pan = 0;
    std::uint8_t transpose = 0;
    std::uint8_t detune = 0;

    friend bool operator==(const HdSplit&, const HdSplit&) = default;
};

struct HdProgram {
    std::uint32_t split_offset = 0;
    std::uint8_t split_count = 0;
    std::uint8_t split_size = 0;
    std::uint8_t volume = 0;
    std::uint8_t pan = 0;
    std::uint8_t transpose = 0;
    std::uint8_t detune = 0;
    std::uint8_t key_follow_pan = 0;
    std::uint8_t key_follow_pan_center = 0;
    std::uint8_t attributes = 0;
    std::uint8_t reserved = 0;
    std::array<HdProgramLfo, 2> lfo{};
    std::vector<HdSplit> splits;

    friend bool operator==(const HdProgram&, const HdProgram&) = default;
};

struct HdSampleSet {
    std::uint8_t velocity_curve = 0;
    std::uint8_t velocity_low = 0;
    std::uint8_t velocity_high = 0;
    std::vector<std::int16_t> samples;

    friend bool operator==(const HdSampleSet&, const HdSampleSet&) = default;
};

struct HdSample {
    std::int16_t vag_index = 0;
    std::uint8_t velocity_low = 0;
    std::uint8_t velocity_crossfade = 0;
    std::uint8_t velocity_high = 0;
    std::uint8_t velocity_follow_pitch = 0;
    std::uint8_t velocity_follow_pitch_center = 0;
    std::uint8_t velocity_follow_pitch_curve = 0;
    std::uint8_t velocity_follow_amp = 0;
    std::uint8_t velocity_follow_amp_center = 0;
    std::uint8_t velocity_follow_amp_curve = 0;
    std::uint8_t base_note = 0;
    std::uint8_t detune = 0;
    std::uint8_t pan = 0;
    std::uint8_t group = 0;
    std::uint8_t priority = 0;
    std::uint8_t volume = 0;
    std::uint8_t reserved = 0;
    std::int16_t adsr1 = 0;
    std::int16_t adsr2 = 0;
    std::uint8_t key_follow_attack = 0;
    std::uint8_t key_follow_attack_center = 0;
    std::uint8_t key_follow_decay = 0;
    std::uint8_t key_follow_decay_center = 0;
    std::uint8_t key_follow_sustain = 0;
    std::uint8_t key_follow_sustain_center = 0;
    std::uint8_t key_follow_release = 0;
    std::uint8_t key_follow_release_center = 0;
    std::uint8_t key_follow_sustain_level = 0;
    std::uint8_t key_follow_sustain_level_center = 0;
    std::int16_t pitch_lfo_delay = 0;
    std::int16_t pitch_lfo_fade = 0;
    std::int16_t amp_lfo_delay = 0;
    std::int16_t amp_lfo_fade = 0;
    std::uint8_t lfo_attributes = 0;
    std::uint8_t spu_attributes = 0;

    friend bool operator==(const HdSample&, const HdSample&) = default;
};

struct HdVagInfo {
    std::uint32_t offset = 0;  // into the bank body; 0xFFFFFFFF = no data
    std::uint16_t sample_rate = 0;
    std::uint8_t looped = 0;
    std::uint8_t reserved = 0;

    friend bool operator==(const HdVagInfo&, const HdVagInfo&) = default;
};

/// A program record: its 36-byte head and split list, or a Format error ("truncated record",
/// "unrecognized program split layout", "split list exceeds its program").
std::expected<HdProgram, AssetError> read_hd_program(Bytes slice);
/// One 20-byte split.
std::expected<HdSplit, AssetError> read_hd_split(Bytes slice);
/// A sample set with its sample indices, or "truncated record".
std::expected<HdSampleSet, AssetError> read_hd_sample_set(Bytes slice);
/// A 42-byte sample record, or "truncated record".
std::expected<HdSample, AssetError> read_hd_sample(Bytes slice);
/// An 8-byte VAG information record, or "truncated record" / "unrecognized wave-loop flag".
std::expected<HdVagInfo, AssetError> read_hd_vag_info(Bytes slice);

}  // namespace ostwend::data::sound
