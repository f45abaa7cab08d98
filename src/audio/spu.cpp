#include "audio/spu.hpp"

#include "audio/saturate.hpp"

#include "audio/gaussian_table.hpp"

#include <algorithm>
#include <limits>

namespace ostwend::audio {
namespace {

// The four weights of each phase k, in sample order: G[0xFF-k], G[0x1FF-k], G[0x100+k], G[k].
constexpr std::array<std::array<std::int16_t, 4>, 256> GAUSSIAN_WEIGHTS = [] {
    std::array<std::array<std::int16_t, 4>, 256> w{};
    for (std::size_t k = 0; k < 256; ++k)
        w[k] = {GAUSSIAN_TABLE[0xFF - k], GAUSSIAN_TABLE[0x1FF - k], GAUSSIAN_TABLE[0x100 + k], GAUSSIAN_TABLE[k]};
    return w;
}();

constexpr std::array<std::array<std::int32_t, 2>, 5> FILTERS = {{{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}}};

struct VoiceRef {
    unsigned kind;
    unsigned core;
    unsigned index;  // 0..47
};

VoiceRef decode_register(std::uint16_t reg) {
    const unsigned core = reg & 1u;
    const unsigned voice = std::min((reg >> 1) & 0x1Fu, 23u);
    return {static_cast<unsigned>(reg >> 8), core, core * 24 + voice};
}


// A volume word with bit 15 set is full scale; otherwise the word doubled, read as signed, so 0x4000..0x7FFF
// invert the phase.
std::int32_t volume_factor(std::uint16_t word) {
    if (word & 0x8000u) return 0x7FFF;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(word << 1));
}

std::int32_t pow2(std::int32_t n) { return std::int32_t{1} << n; }

void load_block(const Spu& spu, SpuVoice& v, std::uint32_t address) {
    const std::uint32_t b = address & SPU_BLOCK_MASK;
    const std::span<const std::uint8_t, 16> block{spu.ram.data() + b, 16};
    v.block_flags = block[1];
    decode_adpcm_block(block, v.adpcm_prev1, v.adpcm_prev2, std::span<std::int16_t, 28>{v.samples.data() + 3, 28});
}

void key_on(Spu& spu, SpuVoice& v) {
    v.current_address = v.loop_address = v.start_address;
    v.adpcm_prev1 = v.adpcm_prev2 = 0;
    v.samples.fill(0);
    v.pitch_counter = 0;
    v.end_flag = false;
    v.envelope_level = 0;
    v.envelope_counter = 0;
    v.envelope_phase = EnvelopePhase::Attack;
    load_block(spu, v, v.start_address);
}

// Above 0x6000 an exponential rise slows: the rate counter's increment changes here, the step below.
std::int32_t rise_increment(std::int32_t s, std::int32_t inc) {
    if (s == 10) return 0x4000;
    if (s > 10) return 0x2000 >> (s - 11);
    return inc;
}

std::int32_t rise_step(std::int32_t s, std::int32_t step) {
    if (s < 10) return step >> 2;
    if (s == 10) return step >> 1;
    return step;
}

inline bool counter_step(SpuVoice& v, std::int32_t inc) {
    v.envelope_counter += static_cast<std::uint32_t>(inc);
    if ((v.envelope_counter & 0x8000u) == 0) return false;
    v.envelope_counter = 0;
    return true;
}

std::int32_t envelope_increment(EnvelopePhase phase, std::uint16_t word, bool rise) {
    switch (phase) {
    case EnvelopePhase::Attack: {
        const std::int32_t s = (word >> 10) & 0x1F;
        std::int32_t inc = 0x8000 >> std::max(0, s - 11);
        if (rise) inc = rise_increment(s, inc);
        if (inc == 0 && ((word >> 8) & 0x7F) != 0x7F) inc = 1;
        return inc;
    }
    case EnvelopePhase::Decay: return 0x8000 >> std::max(0, ((word >> 4) & 0x0F) - 11);
    case EnvelopePhase::Sustain: {
        const std::int32_t s = (word >> 8) & 0x1F;
        std::int32_t inc = 0x8000 >> std::max(0, s - 11);
        if (rise) inc = rise_increment(s, inc);
        if (inc == 0 && ((word >> 6) & 0x7F) != 0x7F) inc = 1;
        return inc;
    }
    case EnvelopePhase::Release: {
        const std::int32_t inc = 0x8000 >> std::max(0, (word & 0x1F) - 11);
        return inc == 0 ? 1 : inc;
    }
    default: return 0;
    }
}

void keep_envelope_increments(SpuVoice& v) {
    const EnvelopePhase phase = v.envelope_phase;
    const std::uint16_t word = phase <= EnvelopePhase::Decay ? v.adsr1 : v.adsr2;
    v.envelope_cache_phase = phase;
    const bool rises = (phase == EnvelopePhase::Attack && (word & 0x8000u)) ||
                       (phase == EnvelopePhase::Sustain && (word & 0xC000u) == 0x8000u);
    v.envelope_cache_rise_above = rises ? 0x6000 : std::numeric_limits<std::int32_t>::max();
    v.envelope_cache_inc = envelope_increment(phase, word, false);
    v.envelope_cache_rise_inc = envelope_increment(phase, word, rises);
}

// The increment is needed every frame, the step only when the counter fires, so the step is made late.
inline void envelope_step(SpuVoice& v) {
    const EnvelopePhase phase = v.envelope_phase;
    if (phase == EnvelopePhase::Off) return;
    std::int32_t& level = v.envelope_level;
    if (phase != v.envelope_cache_phase) [[unlikely]]
        keep_envelope_increments(v);
    const bool rise = level > v.envelope_cache_rise_above;
    const bool fire = counter_step(v, rise ? v.envelope_cache_rise_inc : v.envelope_cache_inc);
    switch (phase) {
    case EnvelopePhase::Attack:
        if (fire) {
            const std::uint16_t word = v.adsr1;
            const std::int32_t s = (word >> 10) & 0x1F;
            std::int32_t step = (7 - ((word >> 8) & 3)) * pow2(std::max(0, 11 - s));
            if (rise) step = rise_step(s, step);
            level = std::clamp(level + step, -0x8000, 0x7FFF);
        }
        if (level >= 0x7FFF) {
            v.envelope_phase = EnvelopePhase::Decay;
            v.envelope_counter = 0;
        }
        return;
    case EnvelopePhase::Decay:
        if (fire) {
            const std::int32_t s = (v.adsr1 >> 4) & 0x0F;
            level += (-8 * pow2(std::max(0, 11 - s)) * level) >> 15;
            level = std::max(level, 0);
        }
        if (level <= ((v.adsr1 & 0x0F) << 11) + 0x800) {
            v.envelope_phase = EnvelopePhase::Sustain;
            v.envelope_counter = 0;
        }
        return;
    case EnvelopePhase::Sustain:
        if (fire) {
            const std::uint16_t word = v.adsr2;
            const std::int32_t s = (word >> 8) & 0x1F;
            const std::int32_t raw = (word >> 6) & 3;
            const bool decreasing = word & 0x4000u;
            std::int32_t step = (decreasing ? raw - 8 : 7 - raw) * pow2(std::max(0, 11 - s));
            if (word & 0x8000u) {
                if (decreasing) step = (step * level) >> 15;
                else if (rise) step = rise_step(s, step);
            }
            level += step;
            level = decreasing ? std::max(level, 0) : std::clamp(level, -0x8000, 0x7FFF);
        }
        return;
    case EnvelopePhase::Release:
        if (fire) {
            const std::uint16_t word = v.adsr2;
            std::int32_t delta = -8 * pow2(std::max(0, 11 - (word & 0x1F)));
            if (word & 0x20u) delta = (delta * level) >> 15;
            level = std::max(level + delta, 0);
        }
        if (level <= 0) {
            level = 0;
            v.envelope_phase = EnvelopePhase::Off;
        }
        return;
    default: return;
    }
}

// One voice's output for this frame, advancing it by one frame; a noise voice still steps through its blocks.
inline std::pair<std::int32_t, std::int32_t> mix_voice(const Spu& spu, SpuVoice& v, std::int16_t noise) {
    const std::uint32_t j = v.pitch_counter >> 12;
    const std::uint32_t k = (v.pitch_counter >> 4) & 0xFF;
    const auto& w = GAUSSIAN_WEIGHTS[k];
    const std::int16_t* s = v.samples.data() + j;
    const std::int32_t interp =
        v.noise ? std::int32_t{noise}
                : ((s[0] * w[0]) >> 15) + ((s[1] * w[1]) >> 15) + ((s[2] * w[2]) >> 15) + ((s[3] * w[3]) >> 15);
    const std::int32_t level0 = v.envelope_level;
    v.pitch_counter += v.pitch_step;
    bool stopped = false;
    if (v.pitch_counter >= 0x1C000) {
        v.pitch_counter -= 0x1C000;
        if (v.block_flags & 1u) {
            v.end_flag = true;
            v.current_address = v.loop_address;
            if ((v.block_flags & 2u) == 0) {
                v.envelope_phase = EnvelopePhase::Off;
                v.envelope_level = 0;
                stopped = true;
            }
        } else {
            v.current_address += 16;
        }
        std::copy_n(v.samples.begin() + 28, 3, v.samples.begin());
        load_block(spu, v, v.current_address);
        if (v.block_flags & 4u) v.loop_address = v.current_address;
    }
    if (!stopped) envelope_step(v);
    const std::int32_t out = (interp * level0) >> 15;
    return {(out * v.gain_left) >> 15, (out * v.gain_right) >> 15};
}

}  // namespace

Spu new_spu() { return Spu{}; }

std::int16_t step_noise_generator(SpuNoise& noise) {
    const std::int32_t step = (noise.clock & 3) + 4;
    const std::int32_t period = 0x20000 >> (noise.clock >> 2 & 0x0F);
    noise.timer -= step;
    if (noise.timer < 0) {
        const unsigned l = noise.level;
        const unsigned parity = ((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10) ^ 1u) & 1u;
        noise.level = static_cast<std::uint16_t>(l << 1 | parity);
        noise.timer += period;
        if (noise.timer < 0) noise.timer += period;
    }
    return static_cast<std::int16_t>(noise.level);
}

void spu_write_core_attr(Spu& spu, std::uint16_t reg, std::uint16_t value) {
    if ((reg & ~1u) == 0x0008) spu.noise[reg & 1u].clock = static_cast<std::uint8_t>(value & 0x3F);
}

namespace {

// One decoded sample; out-of-range results are rare, so the clamp sits behind a branch off the history chain.
inline std::int32_t adpcm_sample(std::int32_t value, std::int32_t& h1, std::int32_t& h2, std::int32_t c1,
                                 std::int32_t c2) {
    // value + ((p + 32) >> 6) == (p + 32 + value * 64) >> 6, which keeps the multiply by h2 off the h1 chain.
    std::int32_t sample = (h1 * c1 + (h2 * c2 + 32 + value * 64)) >> 6;
    if (static_cast<std::uint32_t>(sample + 32768) > 0xFFFFu) [[unlikely]]
        sample = clamp16(sample);
    h2 = h1;
    h1 = sample;
    return sample;
}

}  // namespace

void decode_adpcm_block(std::span<const std::uint8_t, 16> block, std::int32_t& h1, std::int32_t& h2,
                        std::span<std::int16_t, 28> out) {
    std::int32_t shift = block[0] & 0x0F;
    if (shift > 12) shift = 9;
    const auto& [c1, c2] = FILTERS[std::min<std::size_t>(block[0] >> 4, 4)];
    std::int32_t a = h1, b = h2;
    for (std::size_t i = 0; i < 14; ++i) {
        const std::uint32_t byte = block[2 + i];
        // Low nibble first; each nibble sits in the top four bits of a signed 16-bit value.
        const std::int32_t low = static_cast<std::int16_t>(static_cast<std::uint16_t>(byte << 12)) >> shift;
        const std::int32_t high = static_cast<std::int16_t>(static_cast<std::uint16_t>((byte & 0xF0u) << 8)) >> shift;
        out[2 * i] = static_cast<std::int16_t>(adpcm_sample(low, a, b, c1, c2));
        out[2 * i + 1] = static_cast<std::int16_t>(adpcm_sample(high, a, b, c1, c2));
    }
    h1 = a;
    h2 = b;
}

void spu_write_param(Spu& spu, std::uint16_t reg, std::uint16_t value) {
    const VoiceRef r = decode_register(reg);
    if (reg & 0x80u) {
        if (r.core != 1) return;
        if (r.kind == 0x09) spu.master_volume[0] = value;
        if (r.kind == 0x0A) spu.master_volume[1] = value;
        return;
    }
    SpuVoice& v = spu.voices[r.index];
    switch (r.kind) {
    case 0x00:
        v.volume_left = value;
        v.gain_left = volume_factor(value);
        break;
    case 0x01:
        v.volume_right = value;
        v.gain_right = volume_factor(value);
        break;
    case 0x02:
        v.pitch = value;
        v.pitch_step = std::min<std::uint32_t>(value, 0x4000);  // faster pitches play at 0x4000
        break;
    case 0x03:
        v.adsr1 = value;
        v.envelope_cache_phase = EnvelopePhase::Off;
        break;
    case 0x04:
        v.adsr2 = value;
        v.envelope_cache_phase = EnvelopePhase::Off;
        break;
    default: break;
    }
}

std::uint16_t spu_read_param(const Spu& spu, std::uint16_t reg) {
    if (reg > 0x05FF) return 0;
    const VoiceRef r = decode_register(reg);
    const SpuVoice& v = spu.voices[r.index];
    switch (r.kind) {
    case 0x00: return v.volume_left;
    case 0x01: return v.volume_right;
    case 0x02: return v.pitch;
    case 0x03: return v.adsr1;
    case 0x04: return v.adsr2;
    default: return static_cast<std::uint16_t>(std::clamp(v.envelope_level, 0, 0x7FFF));
    }
}

void spu_write_register(Spu& spu, std::uint16_t reg, std::uint32_t mask) {
    if (reg < 0x1400 || reg > 0x1BFF) return;
    const unsigned kind = reg >> 8;
    const unsigned core = reg & 1u;
    for (unsigned i = 0; i < CORE_VOICES; ++i) {
        SpuVoice& v = spu.voices[core * CORE_VOICES + i];
        const bool bit = (mask >> i) & 1u;
        switch (kind) {
        case 0x14: v.noise = bit; break;
        case 0x15:
            if (bit) key_on(spu, v);
            break;
        case 0x16:
            if (bit && v.envelope_phase != EnvelopePhase::Off) {
                v.envelope_phase = EnvelopePhase::Release;
                v.envelope_counter = 0;
            }
            break;
        case 0x18: v.dry_left = bit; break;
        case 0x19: v.wet_left = bit; break;
        case 0x1A: v.dry_right = bit; break;
        case 0x1B: v.wet_right = bit; break;
        default: break;
        }
    }
}

std::uint32_t spu_read_end_flags(const Spu& spu, unsigned core) {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < CORE_VOICES; ++i)
        if (spu.voices[(core & 1u) * CORE_VOICES + i].end_flag) mask |= 1u << i;
    return mask;
}

std::uint32_t spu_read_switch(const Spu& spu, std::uint16_t reg) {
    if ((reg >> 8) == 0x17) return spu_read_end_flags(spu, reg & 1u);
    return 0;
}

void spu_write_address(Spu& spu, std::uint16_t reg, std::uint32_t value) {
    const VoiceRef r = decode_register(reg);
    if (r.kind == 0x20) spu.voices[r.index].start_address = value;
    if (r.kind == 0x21) spu.voices[r.index].loop_address = value;
}

std::pair<std::int16_t, std::int16_t> spu_mix_frame(Spu& spu, std::int16_t input_left, std::int16_t input_right) {
    std::int32_t dry[2][2] = {{0, 0}, {0, 0}};
    std::int32_t wet[2][2] = {{0, 0}, {0, 0}};
    for (std::size_t c = 0; c < 2; ++c) {
        std::int32_t dry_l = 0, dry_r = 0, wet_l = 0, wet_r = 0;
        const std::int16_t noise = step_noise_generator(spu.noise[c]);
        for (std::size_t i = c * CORE_VOICES; i < (c + 1) * CORE_VOICES; ++i) {
            SpuVoice& v = spu.voices[i];
            if (v.envelope_phase == EnvelopePhase::Off) continue;
            const auto [left, right] = mix_voice(spu, v, noise);
            if (v.dry_left) dry_l += left;
            if (v.dry_right) dry_r += right;
            if (v.wet_left) wet_l += left;
            if (v.wet_right) wet_r += right;
        }
        dry[c][0] = dry_l;
        dry[c][1] = dry_r;
        wet[c][0] = wet_l;
        wet[c][1] = wet_r;
    }

    std::pair<std::int16_t, std::int16_t> reverb0{0, 0};
    std::pair<std::int16_t, std::int16_t> reverb1{0, 0};
    if (spu.reverb_mode != 0) {
        reverb0 = process_reverb(spu.reverb[0], static_cast<std::int16_t>(clamp16(wet[0][0])),
                                 static_cast<std::int16_t>(clamp16(wet[0][1])));
        if (spu.reverb_mode == 1)
            reverb1 = process_reverb(spu.reverb[1], static_cast<std::int16_t>(clamp16(wet[1][0])),
                                     static_cast<std::int16_t>(clamp16(wet[1][1])));
    }
    const std::int32_t core0_left =
        clamp16(dry[0][0] + reverb0.first + ((input_left * std::int32_t{spu.input_volume[0]}) >> 15));
    const std::int32_t core0_right =
        clamp16(dry[0][1] + reverb0.second + ((input_right * std::int32_t{spu.input_volume[1]}) >> 15));
    const std::int32_t core1_left =
        clamp16(dry[1][0] + reverb1.first + ((core0_left * volume_factor(spu.core_link_volume[0])) >> 15));
    const std::int32_t core1_right =
        clamp16(dry[1][1] + reverb1.second + ((core0_right * volume_factor(spu.core_link_volume[1])) >> 15));
    // -32768 at a factor of -32768 would come out as +32768; it saturates instead of wrapping.
    return {static_cast<std::int16_t>(clamp16((core1_left * volume_factor(spu.master_volume[0])) >> 15)),
            static_cast<std::int16_t>(clamp16((core1_right * volume_factor(spu.master_volume[1])) >> 15))};
}

}  // namespace ostwend::audio
