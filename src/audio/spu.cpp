#include "audio/spu.hpp"

#include "audio/saturate.hpp"

#include "audio/gaussian_table.hpp"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define OSTWEND_WIDE __attribute__((target("avx2")))
#endif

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

// The envelope helpers take a voice or a block's local copy of its envelope fields.
template <class V>
inline bool counter_step(V& v, std::int32_t inc) {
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

template <class V>
void keep_envelope_increments(V& v) {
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
template <class V>
inline void envelope_step(V& v) {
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

namespace {

// The cores' bus sums of one frame into the reverb, the external input, the core link and the master volume.
std::pair<std::int16_t, std::int16_t> core_output(Spu& spu, const std::int32_t (&dry)[2][2], const std::int32_t (&wet)[2][2],
                                                  std::int16_t input_left, std::int16_t input_right) {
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

}  // namespace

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
    return core_output(spu, dry, wet, input_left, input_right);
}

namespace {

// The block mixer runs each voice through up to MIX_CHUNK frames at once: it first walks the blocks the voice
// will cross (their flags alone decide the addresses), decodes them for four voices together into one run of
// samples, then steps the envelope and interpolates over the run, and adds the voice to its buses.
constexpr std::size_t MIX_CHUNK = 256;
constexpr std::uint32_t BLOCK_SPAN = 28u << 12;  // the pitch counter's length of one block
constexpr std::uint32_t MAX_STEP = 0x4000;
constexpr std::size_t CHUNK_BLOCKS = (BLOCK_SPAN - 1 + MIX_CHUNK * MAX_STEP) / BLOCK_SPAN;
constexpr std::size_t GROUP_VOICES = 8;  // the voices walked, decoded and played together
constexpr std::size_t PLAIN_LANES = 4;    // the chains the plain decoder runs side by side

struct EnvelopeFields {
    std::int32_t envelope_level;
    std::uint32_t envelope_counter;
    std::uint16_t adsr1;
    std::uint16_t adsr2;
    EnvelopePhase envelope_phase;
    EnvelopePhase envelope_cache_phase;
    std::int32_t envelope_cache_rise_above;
    std::int32_t envelope_cache_inc;
    std::int32_t envelope_cache_rise_inc;
};

EnvelopeFields envelope_of(const SpuVoice& v) {
    return {v.envelope_level,      v.envelope_counter,           v.adsr1,
            v.adsr2,               v.envelope_phase,             v.envelope_cache_phase,
            v.envelope_cache_rise_above, v.envelope_cache_inc, v.envelope_cache_rise_inc};
}

void store_envelope(SpuVoice& v, const EnvelopeFields& e) {
    v.envelope_level = e.envelope_level;
    v.envelope_counter = e.envelope_counter;
    v.envelope_phase = e.envelope_phase;
    v.envelope_cache_phase = e.envelope_cache_phase;
    v.envelope_cache_rise_above = e.envelope_cache_rise_above;
    v.envelope_cache_inc = e.envelope_cache_inc;
    v.envelope_cache_rise_inc = e.envelope_cache_rise_inc;
}

// Steps the envelope through up to `steps` frames, writing the level each frame starts with; returns the frames
// stepped, fewer when the envelope ends (the frame that ends it included).
std::size_t envelope_levels(EnvelopeFields& e, std::size_t steps, std::int32_t* level) {
    std::size_t i = 0;
    while (i < steps) {
        level[i] = e.envelope_level;
        const EnvelopePhase before = e.envelope_phase;
        envelope_step(e);
        ++i;
        if (e.envelope_phase == EnvelopePhase::Off) return i;
        if (e.envelope_phase != before || e.envelope_counter > 0x7FFFu) continue;
        // Until the counter next fires the level stands, and the phase's checks answer as they just did.
        const std::int32_t inc =
            e.envelope_level > e.envelope_cache_rise_above ? e.envelope_cache_rise_inc : e.envelope_cache_inc;
        std::size_t idle = steps - i;
        if (inc > 0) idle = std::min<std::size_t>(idle, (0x7FFFu - e.envelope_counter) / static_cast<std::uint32_t>(inc));
        std::fill_n(level + i, idle, e.envelope_level);
        e.envelope_counter += static_cast<std::uint32_t>(idle) * static_cast<std::uint32_t>(inc);
        i += idle;
    }
    return i;
}

// One voice's part of a chunk: the blocks it crosses and the run of samples they make.
struct VoiceRun {
    SpuVoice* voice = nullptr;
    std::size_t blocks = 0;       // blocks crossed, up to and including one that stops the voice
    std::size_t stop_frame = 0;   // the frame whose crossing stops the voice, or the chunk's length
    std::size_t end_block = 0;    // the first crossing that sets the end flag, or CHUNK_BLOCKS
    std::int32_t h1 = 0;
    std::int32_t h2 = 0;
    std::array<std::uint32_t, CHUNK_BLOCKS> address;
    std::array<std::uint32_t, CHUNK_BLOCKS> loop_address;
    std::array<std::uint8_t, CHUNK_BLOCKS> flags;
    // 0..2: the tail before the chunk, then the current block and each crossed block, 28 samples apiece.
    std::array<std::int16_t, 3 + 28 * (CHUNK_BLOCKS + 1)> samples;
};

// The frame of a chunk in which the counter, starting at c0 and moving by step, reaches count blocks.
std::size_t crossing_frame(std::uint32_t c0, std::uint32_t step, std::size_t count) {
    return (static_cast<std::uint32_t>(count) * BLOCK_SPAN - c0 + step - 1) / step - 1;
}

void walk_blocks(const Spu& spu, SpuVoice& v, std::size_t frames, VoiceRun& run) {
    run.voice = &v;
    run.h1 = v.adpcm_prev1;
    run.h2 = v.adpcm_prev2;
    std::copy(v.samples.begin(), v.samples.end(), run.samples.begin());
    run.stop_frame = frames;
    run.end_block = CHUNK_BLOCKS;
    const std::size_t crossings = (v.pitch_counter + frames * v.pitch_step) / BLOCK_SPAN;
    std::uint8_t flags = v.block_flags;
    std::uint32_t current = v.current_address;
    std::uint32_t loop = v.loop_address;
    std::size_t b = 0;
    while (b < crossings) {
        bool stops = false;
        if (flags & 1u) {
            if (run.end_block == CHUNK_BLOCKS) run.end_block = b;
            current = loop;
            stops = (flags & 2u) == 0;
        } else {
            current += 16;
        }
        flags = spu.ram[(current & SPU_BLOCK_MASK) + 1];
        if (flags & 4u) loop = current;
        run.address[b] = current;
        run.loop_address[b] = loop;
        run.flags[b] = flags;
        ++b;
        if (stops) {
            run.stop_frame = crossing_frame(v.pitch_counter, v.pitch_step, b);
            break;
        }
    }
    run.blocks = b;
}

constexpr std::array<std::uint8_t, 16> SILENT_BLOCK{};

// Decodes the b-th crossed block of every run that has one, four chains side by side.
void decode_round(const Spu& spu, std::span<VoiceRun* const> runs, std::size_t b) {
    std::array<std::int16_t, 28> spare;
    std::array<const std::uint8_t*, PLAIN_LANES> block;
    std::array<std::int16_t*, PLAIN_LANES> out;
    std::array<std::int32_t, PLAIN_LANES> h1, h2, shift, c1, c2;
    for (std::size_t g = 0; g < PLAIN_LANES; ++g) {
        VoiceRun* r = g < runs.size() && runs[g]->blocks > b ? runs[g] : nullptr;
        block[g] = r ? spu.ram.data() + (r->address[b] & SPU_BLOCK_MASK) : SILENT_BLOCK.data();
        out[g] = r ? r->samples.data() + 31 + 28 * b : spare.data();
        h1[g] = r ? r->h1 : 0;
        h2[g] = r ? r->h2 : 0;
        const std::int32_t sh = block[g][0] & 0x0F;
        shift[g] = sh > 12 ? 9 : sh;
        const auto& filter = FILTERS[std::min<std::size_t>(block[g][0] >> 4, 4)];
        c1[g] = filter[0];
        c2[g] = filter[1];
    }
    for (std::size_t i = 0; i < 14; ++i) {
#pragma GCC unroll 4
        for (std::size_t g = 0; g < PLAIN_LANES; ++g) {
            const std::uint32_t byte = block[g][2 + i];
            const std::int32_t low = static_cast<std::int16_t>(static_cast<std::uint16_t>(byte << 12)) >> shift[g];
            const std::int32_t high =
                static_cast<std::int16_t>(static_cast<std::uint16_t>((byte & 0xF0u) << 8)) >> shift[g];
            out[g][2 * i] = static_cast<std::int16_t>(adpcm_sample(low, h1[g], h2[g], c1[g], c2[g]));
            out[g][2 * i + 1] = static_cast<std::int16_t>(adpcm_sample(high, h1[g], h2[g], c1[g], c2[g]));
        }
    }
    for (std::size_t g = 0; g < PLAIN_LANES && g < runs.size(); ++g) {
        if (runs[g]->blocks <= b) continue;
        runs[g]->h1 = h1[g];
        runs[g]->h2 = h2[g];
    }
}

#if defined(__x86_64__)
// One sample of every lane, written to each lane's output: value is 32 + 64 times the nibble's value.
OSTWEND_WIDE __attribute__((always_inline)) inline void adpcm_step_wide(__m256i& h, __m256i& last, __m256i c,
                                                                       __m256i value, std::int16_t* const* out,
                                                                       std::size_t i) {
    const __m256i sample = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(h, c), value), 6);
    const __m256i packed = _mm256_packs_epi32(sample, sample);
    h = _mm256_unpacklo_epi16(packed, last);
    last = packed;
    const __m128i low = _mm256_castsi256_si128(packed);
    const __m128i high = _mm256_extracti128_si256(packed, 1);
    out[0][i] = static_cast<std::int16_t>(_mm_extract_epi16(low, 0));
    out[1][i] = static_cast<std::int16_t>(_mm_extract_epi16(low, 1));
    out[2][i] = static_cast<std::int16_t>(_mm_extract_epi16(low, 2));
    out[3][i] = static_cast<std::int16_t>(_mm_extract_epi16(low, 3));
    out[4][i] = static_cast<std::int16_t>(_mm_extract_epi16(high, 0));
    out[5][i] = static_cast<std::int16_t>(_mm_extract_epi16(high, 1));
    out[6][i] = static_cast<std::int16_t>(_mm_extract_epi16(high, 2));
    out[7][i] = static_cast<std::int16_t>(_mm_extract_epi16(high, 3));
}

// The two samples of byte q of d's lanes (their blocks' 32-bit words), as outputs i and i + 1.
template <int Q>
OSTWEND_WIDE __attribute__((always_inline)) inline void adpcm_byte_wide(__m256i& h, __m256i& last, __m256i c,
                                                                       __m256i shift, __m256i d,
                                                                       std::int16_t* const* out, std::size_t i) {
    // A nibble in the top of a 32-bit lane, shifted down by 10 + shift, is its 16-bit value >> shift, * 64.
    const __m256i bias = _mm256_set1_epi32(32);
    const __m256i top = _mm256_set1_epi32(static_cast<std::int32_t>(0xF0000000u));
    const __m256i low_bits = Q == 0 ? _mm256_slli_epi32(d, 28) : _mm256_and_si256(_mm256_slli_epi32(d, 28 - 8 * Q), top);
    const __m256i high_bits = _mm256_and_si256(Q == 3 ? d : _mm256_slli_epi32(d, 24 - 8 * Q), top);
    const __m256i low = _mm256_add_epi32(_mm256_srav_epi32(low_bits, shift), bias);
    const __m256i high = _mm256_add_epi32(_mm256_srav_epi32(high_bits, shift), bias);
    adpcm_step_wide(h, last, c, low, out, i);
    adpcm_step_wide(h, last, c, high, out, i + 1);
}

// Decodes every crossed block of up to eight runs, a voice a lane, one sample of all of them a step. A lane
// holds its history as the 16-bit pair (h1, h2), so one multiply-add gives h1 * c1 + h2 * c2; the saturating
// pack is the clamp, and the new sample unpacked beside the last makes the next pair. The histories must be
// 16-bit values, as decoded samples are. A lane with no block this round reads any block and writes to a
// spare run: it has no later block, and its history is not kept.
OSTWEND_WIDE void decode_rounds_wide(const Spu& spu, std::span<VoiceRun* const> runs, std::size_t rounds) {
    constexpr std::size_t LANES = 8;
    std::array<std::int16_t, 28> spare;
    alignas(32) std::array<std::int32_t, LANES> pairs{}, newest{};
    for (std::size_t g = 0; g < runs.size(); ++g) {
        newest[g] = runs[g]->h1;
        pairs[g] = static_cast<std::int32_t>((static_cast<std::uint32_t>(runs[g]->h1) & 0xFFFFu) |
                                             static_cast<std::uint32_t>(runs[g]->h2) << 16);
    }
    __m256i h = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs.data()));
    const __m256i h1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(newest.data()));
    __m256i last = _mm256_packs_epi32(h1, h1);
    const auto pair_of = [](std::size_t f) {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(FILTERS[f][0]) & 0xFFFFu) |
                                         static_cast<std::uint32_t>(FILTERS[f][1]) << 16);
    };
    const __m256i filters =
        _mm256_setr_epi32(pair_of(0), pair_of(1), pair_of(2), pair_of(3), pair_of(4), pair_of(4), pair_of(4), pair_of(4));
    for (std::size_t b = 0; b < rounds; ++b) {
        std::array<const std::uint8_t*, LANES> block;
        std::array<std::int16_t*, LANES> out;
        for (std::size_t g = 0; g < LANES; ++g) {
            VoiceRun* r = g < runs.size() && runs[g]->blocks > b ? runs[g] : nullptr;
            block[g] = r ? spu.ram.data() + (r->address[b] & SPU_BLOCK_MASK) : spu.ram.data();
            out[g] = r ? r->samples.data() + 31 + 28 * b : spare.data();
        }
        // d[k]: every lane's k-th 32-bit word of its block, lanes in order.
        const auto row = [&](std::size_t g) { return reinterpret_cast<const __m128i*>(block[g]); };
        const __m256i r0 = _mm256_loadu2_m128i(row(4), row(0)), r1 = _mm256_loadu2_m128i(row(5), row(1));
        const __m256i r2 = _mm256_loadu2_m128i(row(6), row(2)), r3 = _mm256_loadu2_m128i(row(7), row(3));
        const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
        const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
        const __m256i d0 = _mm256_unpacklo_epi64(t0, t2), d1 = _mm256_unpackhi_epi64(t0, t2);
        const __m256i d2 = _mm256_unpacklo_epi64(t1, t3), d3 = _mm256_unpackhi_epi64(t1, t3);
        // The header byte: the shift (past 12 as 9) and the filter (past 4 as 4).
        const __m256i sh = _mm256_and_si256(d0, _mm256_set1_epi32(0x0F));
        const __m256i shift = _mm256_add_epi32(
            _mm256_blendv_epi8(sh, _mm256_set1_epi32(9), _mm256_cmpgt_epi32(sh, _mm256_set1_epi32(12))),
            _mm256_set1_epi32(10));
        const __m256i filter = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(d0, 4), _mm256_set1_epi32(0x0F)),
                                                _mm256_set1_epi32(4));
        const __m256i c = _mm256_permutevar8x32_epi32(filters, filter);
        std::int16_t* const* o = out.data();
        adpcm_byte_wide<2>(h, last, c, shift, d0, o, 0);
        adpcm_byte_wide<3>(h, last, c, shift, d0, o, 2);
        adpcm_byte_wide<0>(h, last, c, shift, d1, o, 4);
        adpcm_byte_wide<1>(h, last, c, shift, d1, o, 6);
        adpcm_byte_wide<2>(h, last, c, shift, d1, o, 8);
        adpcm_byte_wide<3>(h, last, c, shift, d1, o, 10);
        adpcm_byte_wide<0>(h, last, c, shift, d2, o, 12);
        adpcm_byte_wide<1>(h, last, c, shift, d2, o, 14);
        adpcm_byte_wide<2>(h, last, c, shift, d2, o, 16);
        adpcm_byte_wide<3>(h, last, c, shift, d2, o, 18);
        adpcm_byte_wide<0>(h, last, c, shift, d3, o, 20);
        adpcm_byte_wide<1>(h, last, c, shift, d3, o, 22);
        adpcm_byte_wide<2>(h, last, c, shift, d3, o, 24);
        adpcm_byte_wide<3>(h, last, c, shift, d3, o, 26);
    }
}
#endif

bool fits16(std::int32_t v) { return v >= -32768 && v <= 32767; }

// Decodes every crossed block of the runs: eight lanes at once in the wide form (whose histories are always
// 16-bit values but for a voice set up by hand), four chains otherwise.
void decode_runs(const Spu& spu, std::span<VoiceRun* const> runs, bool wide) {
    std::size_t rounds = 0;
    bool narrow = true;
    for (const VoiceRun* r : runs) {
        rounds = std::max(rounds, r->blocks);
        narrow = narrow && fits16(r->h1) && fits16(r->h2);
    }
#if defined(__x86_64__)
    if (wide && narrow) {
        decode_rounds_wide(spu, runs, rounds);
        return;
    }
#endif
    for (std::size_t k = 0; k < runs.size(); k += PLAIN_LANES) {
        const auto lanes = runs.subspan(k, std::min(PLAIN_LANES, runs.size() - k));
        std::size_t lane_rounds = 0;
        for (const VoiceRun* r : lanes) lane_rounds = std::max(lane_rounds, r->blocks);
        for (std::size_t b = 0; b < lane_rounds; ++b) decode_round(spu, lanes, b);
    }
}

struct Buses {
    std::array<std::int32_t, MIX_CHUNK> dry_left, dry_right, wet_left, wet_right;
};

// The voice's output of each frame: the four samples at the pitch counter weighted by its phase, then the
// envelope level. Every product is of two 16-bit values, and each result fits 16 bits (no phase's weights sum
// past 32,643), so the wide form takes each >> 15 from the high and low halves of 16-bit products.
void interpolate(const std::int16_t* samples, std::uint32_t p, std::uint32_t step, const std::int32_t* level,
                 std::int32_t* out, std::size_t frames) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i low_half = _mm_set1_epi32(0xFFFF);
    const auto pair = [&](std::uint32_t pa, std::uint32_t pb) {
        const auto* wa = reinterpret_cast<const double*>(GAUSSIAN_WEIGHTS[(pa >> 4) & 0xFF].data());
        const auto* wb = reinterpret_cast<const double*>(GAUSSIAN_WEIGHTS[(pb >> 4) & 0xFF].data());
        const auto* sa = reinterpret_cast<const double*>(samples + (pa >> 12));
        const auto* sb = reinterpret_cast<const double*>(samples + (pb >> 12));
        const __m128i s = _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(sa), sb));
        const __m128i w = _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(wa), wb));
        const __m128i terms = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(s, w), 1),
                                           _mm_srli_epi16(_mm_mullo_epi16(s, w), 15));
        return _mm_madd_epi16(terms, ones);  // frame a's taps 0+1, 2+3, then frame b's
    };
    for (; i + 4 <= frames; i += 4, p += 4 * step) {
        const __m128 ab = _mm_castsi128_ps(pair(p, p + step));
        const __m128 cd = _mm_castsi128_ps(pair(p + 2 * step, p + 3 * step));
        const __m128i interp = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0))),
                                             _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1))));
        const __m128i lv = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(level + i)), low_half);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_srai_epi32(_mm_madd_epi16(interp, lv), 15));
    }
#endif
    for (; i < frames; ++i, p += step) {
        const auto& w = GAUSSIAN_WEIGHTS[(p >> 4) & 0xFF];
        const std::int16_t* s = samples + (p >> 12);
        const std::int32_t interp =
            ((s[0] * w[0]) >> 15) + ((s[1] * w[1]) >> 15) + ((s[2] * w[2]) >> 15) + ((s[3] * w[3]) >> 15);
        out[i] = (interp * level[i]) >> 15;
    }
}

// bus[i] += (out[i] * gain) >> 15; both factors are 16-bit values.
void add_scaled(std::int32_t* bus, const std::int32_t* out, std::int32_t gain, std::size_t frames) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i g = _mm_set1_epi32(gain & 0xFFFF);
    for (; i + 4 <= frames; i += 4) {
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bus + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bus + i), _mm_add_epi32(b, _mm_srai_epi32(_mm_madd_epi16(o, g), 15)));
    }
#endif
    for (; i < frames; ++i) bus[i] += (out[i] * gain) >> 15;
}

#if defined(__x86_64__)
// Four frames' taps, each (sample * weight) >> 15 as in interpolate, summed in pairs: frame a's taps 0+1 and 2+3,
// then b's in the low half, c's and d's in the high half.
OSTWEND_WIDE __attribute__((always_inline)) inline __m256i tap_pairs_wide(const std::int16_t* samples, std::uint32_t pa,
                                                                         std::uint32_t pb, std::uint32_t pc,
                                                                         std::uint32_t pd) {
    const auto two = [](const void* a, const void* b) {
        return _mm_castpd_si128(_mm_loadh_pd(_mm_load_sd(static_cast<const double*>(a)), static_cast<const double*>(b)));
    };
    const __m128i s_low = two(samples + (pa >> 12), samples + (pb >> 12));
    const __m128i s_high = two(samples + (pc >> 12), samples + (pd >> 12));
    const __m128i w_low = two(GAUSSIAN_WEIGHTS[(pa >> 4) & 0xFF].data(), GAUSSIAN_WEIGHTS[(pb >> 4) & 0xFF].data());
    const __m128i w_high = two(GAUSSIAN_WEIGHTS[(pc >> 4) & 0xFF].data(), GAUSSIAN_WEIGHTS[(pd >> 4) & 0xFF].data());
    const __m256i s = _mm256_inserti128_si256(_mm256_castsi128_si256(s_low), s_high, 1);
    const __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(w_low), w_high, 1);
    const __m256i terms = _mm256_or_si256(_mm256_slli_epi16(_mm256_mulhi_epi16(s, w), 1),
                                          _mm256_srli_epi16(_mm256_mullo_epi16(s, w), 15));
    return _mm256_madd_epi16(terms, _mm256_set1_epi16(1));
}

// bus[0..7] += part.
OSTWEND_WIDE __attribute__((always_inline)) inline void add_wide(std::int32_t* bus, __m256i part) {
    auto* at = reinterpret_cast<__m256i*>(bus);
    _mm256_storeu_si256(at, _mm256_add_epi32(_mm256_loadu_si256(at), part));
}

// interpolate and add_scaled in one pass, eight frames a step: the voice's output stays in registers, and a
// side's product is made once for both of its buses. Returns the frames done, a multiple of eight.
OSTWEND_WIDE std::size_t play_samples_wide(const std::int16_t* samples, std::uint32_t p, std::uint32_t step,
                                           const std::int32_t* level, std::size_t frames, const SpuVoice& v,
                                           Buses& buses) {
    const __m256i low_half = _mm256_set1_epi32(0xFFFF);
    const __m256i gain_left = _mm256_set1_epi32(v.gain_left & 0xFFFF);
    const __m256i gain_right = _mm256_set1_epi32(v.gain_right & 0xFFFF);
    const bool left = v.dry_left || v.wet_left;
    const bool right = v.dry_right || v.wet_right;
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8, p += 8 * step) {
        // Frames 0, 1, 4, 5 in one and 2, 3, 6, 7 in the other, so that one horizontal add leaves them in order.
        const __m256i x = tap_pairs_wide(samples, p, p + step, p + 4 * step, p + 5 * step);
        const __m256i y = tap_pairs_wide(samples, p + 2 * step, p + 3 * step, p + 6 * step, p + 7 * step);
        const __m256i interp = _mm256_hadd_epi32(x, y);
        const __m256i lv = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(level + i)), low_half);
        const __m256i out = _mm256_srai_epi32(_mm256_madd_epi16(interp, lv), 15);
        if (left) {
            const __m256i part = _mm256_srai_epi32(_mm256_madd_epi16(out, gain_left), 15);
            if (v.dry_left) add_wide(buses.dry_left.data() + i, part);
            if (v.wet_left) add_wide(buses.wet_left.data() + i, part);
        }
        if (right) {
            const __m256i part = _mm256_srai_epi32(_mm256_madd_epi16(out, gain_right), 15);
            if (v.dry_right) add_wide(buses.dry_right.data() + i, part);
            if (v.wet_right) add_wide(buses.wet_right.data() + i, part);
        }
    }
    return i;
}
#endif

// Interpolates, applies the envelope and adds the voice to its buses for the frames it sounds, then leaves the
// voice as that many frame steps would.
void play_run(VoiceRun& run, std::size_t frames, const std::int16_t* noise, Buses& buses, bool wide) {
    SpuVoice& v = *run.voice;
    std::array<std::int32_t, MIX_CHUNK> level;
    EnvelopeFields e = envelope_of(v);
    const std::size_t steps = std::min(frames, run.stop_frame);
    std::size_t sounded = envelope_levels(e, steps, level.data());
    if (e.envelope_phase != EnvelopePhase::Off && run.stop_frame < frames) {
        level[run.stop_frame] = e.envelope_level;
        e.envelope_phase = EnvelopePhase::Off;
        e.envelope_level = 0;
        sounded = run.stop_frame + 1;
    }

    const std::uint32_t c0 = v.pitch_counter;
    const std::uint32_t step = v.pitch_step;
    std::array<std::int32_t, MIX_CHUNK> out;
    std::size_t done = 0;  // frames already on the buses
    if (v.noise) {
        for (std::size_t i = 0; i < sounded; ++i) out[i] = (std::int32_t{noise[i]} * level[i]) >> 15;
    } else {
#if defined(__x86_64__)
        if (wide) done = play_samples_wide(run.samples.data(), c0, step, level.data(), sounded, v, buses);
#endif
        interpolate(run.samples.data(), c0 + static_cast<std::uint32_t>(done) * step, step, level.data() + done,
                    out.data() + done, sounded - done);
    }
    const std::size_t rest = sounded - done;
    if (v.dry_left) add_scaled(buses.dry_left.data() + done, out.data() + done, v.gain_left, rest);
    if (v.wet_left) add_scaled(buses.wet_left.data() + done, out.data() + done, v.gain_left, rest);
    if (v.dry_right) add_scaled(buses.dry_right.data() + done, out.data() + done, v.gain_right, rest);
    if (v.wet_right) add_scaled(buses.wet_right.data() + done, out.data() + done, v.gain_right, rest);

    store_envelope(v, e);
    const std::uint32_t travelled = c0 + static_cast<std::uint32_t>(sounded) * step;
    const std::size_t crossed = travelled / BLOCK_SPAN;
    v.pitch_counter = travelled - static_cast<std::uint32_t>(crossed) * BLOCK_SPAN;
    if (crossed == 0) return;
    const std::size_t last = crossed - 1;
    v.current_address = run.address[last];
    v.loop_address = run.loop_address[last];
    v.block_flags = run.flags[last];
    if (run.end_block <= last) v.end_flag = true;
    std::copy_n(run.samples.begin() + 28 * crossed, v.samples.size(), v.samples.begin());
    v.adpcm_prev1 = v.samples[30];
    v.adpcm_prev2 = v.samples[29];
}

void mix_chunk(Spu& spu, std::span<const std::int16_t> input, std::span<std::int16_t> out, std::size_t frames,
               bool wide) {
    std::array<Buses, 2> buses;
    std::array<std::array<std::int16_t, MIX_CHUNK>, 2> noise;
    std::array<VoiceRun, GROUP_VOICES> runs;
    for (std::size_t c = 0; c < 2; ++c) {
        Buses& bus = buses[c];
        std::fill_n(bus.dry_left.begin(), frames, 0);
        std::fill_n(bus.dry_right.begin(), frames, 0);
        std::fill_n(bus.wet_left.begin(), frames, 0);
        std::fill_n(bus.wet_right.begin(), frames, 0);
        for (std::size_t i = 0; i < frames; ++i) noise[c][i] = step_noise_generator(spu.noise[c]);
        std::size_t next = c * CORE_VOICES;
        const std::size_t end = next + CORE_VOICES;
        while (next < end) {
            std::array<VoiceRun*, GROUP_VOICES> group;
            std::size_t count = 0;
            for (; next < end && count < GROUP_VOICES; ++next) {
                SpuVoice& v = spu.voices[next];
                if (v.envelope_phase == EnvelopePhase::Off) continue;
                walk_blocks(spu, v, frames, runs[count]);
                group[count] = &runs[count];
                ++count;
            }
            if (count == 0) break;
            const std::span<VoiceRun* const> members{group.data(), count};
            decode_runs(spu, members, wide);
            for (VoiceRun* r : members) play_run(*r, frames, noise[c].data(), bus, wide);
        }
    }
    // Each reverb unit over the run, then the cores' outputs frame by frame.
    std::array<std::array<std::int16_t, MIX_CHUNK>, 2> reverb_left{}, reverb_right{};
    const std::size_t units = spu.reverb_mode == 0 ? 0 : spu.reverb_mode == 1 ? 2 : 1;
    for (std::size_t c = 0; c < units; ++c) {
        std::array<std::int16_t, MIX_CHUNK> wet_left, wet_right;
        for (std::size_t i = 0; i < frames; ++i) {
            wet_left[i] = static_cast<std::int16_t>(clamp16(buses[c].wet_left[i]));
            wet_right[i] = static_cast<std::int16_t>(clamp16(buses[c].wet_right[i]));
        }
        process_reverb_frames(spu.reverb[c], std::span(wet_left).first(frames), std::span(wet_right).first(frames),
                              std::span(reverb_left[c]).first(frames), std::span(reverb_right[c]).first(frames));
    }
    const std::int32_t input_left_volume = spu.input_volume[0];
    const std::int32_t input_right_volume = spu.input_volume[1];
    const std::int32_t link_left = volume_factor(spu.core_link_volume[0]);
    const std::int32_t link_right = volume_factor(spu.core_link_volume[1]);
    const std::int32_t master_left = volume_factor(spu.master_volume[0]);
    const std::int32_t master_right = volume_factor(spu.master_volume[1]);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int32_t core0_left =
            clamp16(buses[0].dry_left[i] + reverb_left[0][i] + ((input[2 * i] * input_left_volume) >> 15));
        const std::int32_t core0_right =
            clamp16(buses[0].dry_right[i] + reverb_right[0][i] + ((input[2 * i + 1] * input_right_volume) >> 15));
        const std::int32_t core1_left = clamp16(buses[1].dry_left[i] + reverb_left[1][i] + ((core0_left * link_left) >> 15));
        const std::int32_t core1_right =
            clamp16(buses[1].dry_right[i] + reverb_right[1][i] + ((core0_right * link_right) >> 15));
        out[2 * i] = static_cast<std::int16_t>(clamp16((core1_left * master_left) >> 15));
        out[2 * i + 1] = static_cast<std::int16_t>(clamp16((core1_right * master_right) >> 15));
    }
}

}  // namespace

void spu_mix_frames(Spu& spu, std::span<const std::int16_t> input, std::span<std::int16_t> out, MixForm form) {
    const bool wide = form == MixForm::Wide && wide_mix_form_available();
    const std::size_t frames = std::min(input.size(), out.size()) / 2;
    for (std::size_t f = 0; f < frames; f += MIX_CHUNK) {
        const std::size_t n = std::min(MIX_CHUNK, frames - f);
        mix_chunk(spu, input.subspan(2 * f, 2 * n), out.subspan(2 * f, 2 * n), n, wide);
    }
}

void spu_mix_frames(Spu& spu, std::span<const std::int16_t> input, std::span<std::int16_t> out) {
    spu_mix_frames(spu, input, out, MixForm::Wide);
}

}  // namespace ostwend::audio
