#pragma once

// The console's sound processor as its driver sees it: 2 MiB of sound RAM, 48 voices in two cores of 24, the
// register interface and the mixer that makes stereo frames at 48 kHz, one a call or a run of them.

#include "audio/reverb.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::audio {

inline constexpr std::size_t SPU_RAM_BYTES = 2 * 1024 * 1024;
inline constexpr std::uint32_t SPU_BLOCK_MASK = 0x1FFFF0;
inline constexpr std::size_t SPU_VOICES = 48;
inline constexpr std::size_t CORE_VOICES = 24;

enum class EnvelopePhase : std::uint8_t { Off = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct SpuVoice {
    std::int32_t envelope_level = 0;
    std::uint32_t envelope_counter = 0;
    std::uint16_t adsr1 = 0;
    std::uint16_t adsr2 = 0;
    EnvelopePhase envelope_phase = EnvelopePhase::Off;
    std::int32_t adpcm_prev1 = 0;
    std::int32_t adpcm_prev2 = 0;
    std::uint32_t start_address = 0;
    std::uint32_t loop_address = 0;
    std::uint32_t current_address = 0;
    std::uint32_t pitch_counter = 0;
    std::uint16_t volume_left = 0;
    std::uint16_t volume_right = 0;
    std::uint16_t pitch = 0;
    std::array<std::int16_t, 31> samples{};  // 0..2: tail of the previous block; 3..30: the current block
    std::uint8_t block_flags = 0;
    bool end_flag = false;
    bool dry_left = false;
    bool dry_right = false;
    bool wet_left = false;
    bool wet_right = false;
    bool noise = false;  // plays its core's noise generator in place of its samples
    // The envelope's rate increments depend only on the phase, its ADSR word and whether an exponential rise has
    // passed 0x6000. Both are kept for the phase they were made in, so most frames skip working them out; a
    // write to either ADSR word drops them.
    EnvelopePhase envelope_cache_phase = EnvelopePhase::Off;  // Off: none kept
    std::int32_t envelope_cache_rise_above = 0;               // the level above which the rise increment applies
    std::int32_t envelope_cache_inc = 0;
    std::int32_t envelope_cache_rise_inc = 0;
    // Made by the register writes that set volume_left, volume_right and pitch: the signed gains and the step.
    std::int32_t gain_left = 0;
    std::int32_t gain_right = 0;
    std::uint32_t pitch_step = 0;

    friend bool operator==(const SpuVoice&, const SpuVoice&) = default;
};

/// How the synthesizer driver reaches a sound processor (or a recorder standing in for one).
class RegisterAccess {
public:
    virtual ~RegisterAccess() = default;
    virtual void write_param(std::uint16_t reg, std::uint16_t value) = 0;
    virtual std::uint16_t read_param(std::uint16_t reg) = 0;
    virtual void write_switch(std::uint16_t reg, std::uint32_t mask) = 0;
    virtual std::uint32_t read_switch(std::uint16_t reg) = 0;
    virtual void write_address(std::uint16_t reg, std::uint32_t value) = 0;
    virtual void write_core_attr(std::uint16_t reg, std::uint16_t value) = 0;
};

/// A core's noise generator: a 16-bit shift register clocked by a timer, as the console's is.
struct SpuNoise {
    std::uint16_t level = 0;
    std::int32_t timer = 0;
    std::uint8_t clock = 0;  // 0..63: shift << 2 | step
    friend bool operator==(const SpuNoise&, const SpuNoise&) = default;
};

/// Advances the generator by one frame and returns its output sample.
std::int16_t step_noise_generator(SpuNoise& noise);

struct Spu;

/// Register writes and reads of the model; register words are kind << 8 | voice << 1 | core.
void spu_write_param(Spu& spu, std::uint16_t reg, std::uint16_t value);
std::uint16_t spu_read_param(const Spu& spu, std::uint16_t reg);
void spu_write_register(Spu& spu, std::uint16_t reg, std::uint32_t mask);
std::uint32_t spu_read_switch(const Spu& spu, std::uint16_t reg);
std::uint32_t spu_read_end_flags(const Spu& spu, unsigned core);
void spu_write_address(Spu& spu, std::uint16_t reg, std::uint32_t value);
/// Core attributes; 0x0008 | core sets the core's noise clock.
void spu_write_core_attr(Spu& spu, std::uint16_t reg, std::uint16_t value);

struct Spu final : RegisterAccess {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(SPU_RAM_BYTES, 0);
    std::array<SpuVoice, SPU_VOICES> voices{};
    std::array<ReverbUnit, 2> reverb{};
    std::array<std::uint16_t, 2> master_volume{0x3FFF, 0x3FFF};  // applied to core 1's output
    std::array<std::uint16_t, 2> input_volume{0x7FFF, 0x7FFF};   // the external input entering core 0
    std::array<std::uint16_t, 2> core_link_volume{0x3FFF, 0x3FFF};
    std::uint8_t reverb_mode = 0;  // 0 off, 1 both cores, other values core 0 only
    std::array<SpuNoise, 2> noise{};

    void write_param(std::uint16_t reg, std::uint16_t value) override { spu_write_param(*this, reg, value); }
    std::uint16_t read_param(std::uint16_t reg) override { return spu_read_param(*this, reg); }
    void write_switch(std::uint16_t reg, std::uint32_t mask) override { spu_write_register(*this, reg, mask); }
    std::uint32_t read_switch(std::uint16_t reg) override { return spu_read_switch(*this, reg); }
    void write_address(std::uint16_t reg, std::uint32_t value) override { spu_write_address(*this, reg, value); }
    void write_core_attr(std::uint16_t reg, std::uint16_t value) override { spu_write_core_attr(*this, reg, value); }
};

/// A fresh sound processor: zeroed RAM and voices, both reverb units preset, default volumes, reverb off.
Spu new_spu();

/// Decodes one 16-byte PS-ADPCM block with history (h1 newest, h2 older) into 28 samples, updating the history.
void decode_adpcm_block(std::span<const std::uint8_t, 16> block, std::int32_t& h1, std::int32_t& h2,
                        std::span<std::int16_t, 28> out);

/// Advances every sounding voice by one output frame and returns the mixed stereo frame.
std::pair<std::int16_t, std::int16_t> spu_mix_frame(Spu& spu, std::int16_t input_left, std::int16_t input_right);

/// Mixes min(input.size(), out.size()) / 2 frames into out, left and right interleaved, exactly as that many
/// spu_mix_frame calls would; input holds each frame's external input, left then right.
void spu_mix_frames(Spu& spu, std::span<const std::int16_t> input, std::span<std::int16_t> out);
/// The same in the form given; MixForm::Wide runs the plain form where the host lacks it.
void spu_mix_frames(Spu& spu, std::span<const std::int16_t> input, std::span<std::int16_t> out, MixForm form);

/// A register target that touches no sound processor: it records every write.
class RegisterRecorder final : public RegisterAccess {
public:
    static constexpr std::uint32_t PARAM_TAG = 0x70;
    static constexpr std::uint32_t SWITCH_TAG = 0x73;
    static constexpr std::uint32_t ADDRESS_TAG = 0x61;
    static constexpr std::uint32_t CORE_ATTR_TAG = 0x63;

    struct Write {
        std::uint32_t tag = 0;
        std::uint16_t reg = 0;
        std::uint32_t value = 0;
        friend bool operator==(const Write&, const Write&) = default;
    };

    void write_param(std::uint16_t reg, std::uint16_t value) override { record(PARAM_TAG, reg, value); }
    std::uint16_t read_param(std::uint16_t reg) override { return static_cast<std::uint16_t>(last(PARAM_TAG, reg)); }
    void write_switch(std::uint16_t reg, std::uint32_t mask) override { record(SWITCH_TAG, reg, mask); }
    std::uint32_t read_switch(std::uint16_t reg) override { return last(SWITCH_TAG, reg); }
    void write_address(std::uint16_t reg, std::uint32_t value) override { record(ADDRESS_TAG, reg, value); }
    void write_core_attr(std::uint16_t reg, std::uint16_t value) override { record(CORE_ATTR_TAG, reg, value); }

    const std::vector<Write>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }

private:
    static std::uint64_t key(std::uint32_t tag, std::uint16_t reg) { return std::uint64_t{tag} << 16 | reg; }
    void record(std::uint32_t tag, std::uint16_t reg, std::uint32_t value) {
        writes_.push_back({tag, reg, value});
        if (tag != CORE_ATTR_TAG) last_[key(tag, reg)] = value;
    }
    std::uint32_t last(std::uint32_t tag, std::uint16_t reg) const {
        const auto it = last_.find(key(tag, reg));
        return it == last_.end() ? 0 : it->second;
    }

    std::vector<Write> writes_;
    std::unordered_map<std::uint64_t, std::uint32_t> last_;
};

}  // namespace ostwend::audio
