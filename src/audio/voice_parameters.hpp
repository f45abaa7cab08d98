#pragma once

// The numbers that shape a started voice: LFO depths, volume, pan gains, bend and portamento, and the pitch
// register; computed from the bank's records, the channel state, the note and the velocity.

#include "audio/voice_modulation.hpp"
#include "data/sound/hd_bank.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace ostwend::audio {

struct HsynChannel;

inline constexpr std::uint8_t SAMPLE_KIND_NOISE = 2;

struct VoiceParameters {
    Modulator pitch_lfo;
    Modulator amp_lfo;
    // Index 0 scales a modulator output >= 0, index 1 one below 0.
    std::array<std::int16_t, 2> pitch_depth{};
    std::array<std::int16_t, 2> pitch_depth_modulated{};
    std::array<std::int16_t, 2> amp_depth{};  // -128..127
    std::array<std::int16_t, 2> amp_depth_modulated{};
    std::uint16_t volume = 0;  // program, split, sample and velocity
    std::uint16_t level = 0;   // volume with the channel volume and expression; the volume formula's input
    std::uint16_t expression = 128;
    std::int32_t pan_value = 0;
    std::uint8_t pan_mode = 1;  // 0 circular, 1 summed
    bool phase_normal = true;
    std::uint8_t left_gain = 128;
    std::uint8_t right_gain = 128;
    std::int32_t bend_offset = 0;        // 1/128 semitone
    std::uint8_t portamento_direction = 0;  // 0 none, 2 downwards, 4 upwards
    std::int64_t portamento_offset = 0;  // 1/2048 semitone
    std::uint16_t portamento_rate = 0;
    std::int32_t note = 0;

    // Completed by note admission.
    std::uint64_t sample_entry = 0;  // low 32 bits address from the sample base, top 8 bits the sample kind
    std::uint32_t sample_base = 0;
    std::int32_t last_pitch_offset = 0x7FFFFFFF;
    std::uint16_t last_volume_left = 0xFFFF;
    std::uint16_t last_volume_right = 0xFFFF;
    std::uint32_t program = 0;
    std::shared_ptr<const data::sound::HdBank> bank;
    bool circular_pan = false;

    // Copied records that shape the voice while it sounds.
    data::sound::HdSplit split;
    data::sound::HdSample sample;
    std::uint16_t sample_rate = 0;
};

/// The 64-bit VAG information word: offset, rate, loop flag and kind byte, least significant first.
constexpr std::uint64_t vag_entry(const data::sound::HdVagInfo& v) {
    return std::uint64_t{v.offset} | std::uint64_t{v.sample_rate} << 32 | std::uint64_t{v.looped} << 48 |
           std::uint64_t{v.reserved} << 56;
}
constexpr std::uint8_t sample_kind(std::uint64_t entry) { return static_cast<std::uint8_t>(entry >> 56); }

std::int32_t velocity_follow(std::uint8_t velocity, std::int8_t amount, std::uint8_t centre, std::uint8_t curve);
std::int32_t crossfade_gain(const data::sound::HdSample& sample, const data::sound::HdSplit& split,
                            std::uint8_t velocity, std::uint8_t note);

struct VoicePan {
    std::int32_t value = 0;
    std::uint8_t mode = 1;  // 0 circular, 1 summed
};
VoicePan voice_pan(const data::sound::HdProgram& program, const data::sound::HdSplit& split,
                   const data::sound::HdSample& sample, std::uint8_t note);

/// The pitch register for the note moved by offset (1/128 semitone); 0x1000 plays the sample at its own rate.
std::uint16_t voice_pitch_register(const data::sound::HdProgram& program, const data::sound::HdSplit& split,
                                   const data::sound::HdSample& sample, std::uint16_t sample_rate,
                                   std::int32_t note, std::int32_t offset);

struct VoiceStart {
    bool previous_phase_normal = true;
    std::uint8_t velocity_curve = 0;
    bool has_sample_data = true;
    bool mono = false;
};

/// Everything of a new voice's parameters except what note admission completes.
VoiceParameters prepare_voice_parameters(const data::sound::HdProgram& program, const data::sound::HdSplit& split,
                                         const data::sound::HdSample& sample, const HsynChannel& channel,
                                         std::uint8_t key, std::uint8_t velocity, const VoiceStart& start,
                                         std::uint32_t& seed);

/// The gains and phase of a voice for a channel pan value (-63..127).
void apply_voice_pan(VoiceParameters& p, std::int32_t channel_pan, bool mono);

/// The channel pan a note starts with: the override when set, else the controller's.
std::int32_t channel_start_pan(const HsynChannel& channel);

}  // namespace ostwend::audio
