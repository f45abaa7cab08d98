/*
 * Computes a voice's starting volume, pan, modulation, bend and portamento from the bank's
 * program, split and sample records and the channel's state, all in integer arithmetic.
 * prepare_voice_parameters gathers these values through the smaller functions, while
 * voice_pitch_register stands apart and turns a note and an offset into a register value. Gains
 * are fractions of 65536 or 128, and signed settings held in bytes pass through s8 before use.
 */
#include "audio/voice_parameters.hpp"

#include "audio/hsyn.hpp"
#include "audio/saturate.hpp"

#include <algorithm>
#include <cstdlib>

namespace ostwend::audio {
namespace {

using data::sound::HdProgram;
using data::sound::HdSample;
using data::sound::HdSplit;

std::int8_t s8(std::uint8_t b) { return static_cast<std::int8_t>(b); }

// floor(32768 * 2^(i/12)) and floor(32768 * 2^(j/1536)).
constexpr std::array<std::uint32_t, 12> SEMI = {32768, 34716, 36780, 38967, 41285, 43740,
                                                46340, 49096, 52015, 55108, 58385, 61857};
// The index counts 128ths of a semitone, so 12 * 128 = 1536 steps make an octave.
constexpr std::array<std::uint32_t, 128> FINE = {
    32768, 32782, 32797, 32812, 32827, 32842, 32856, 32871, 32886, 32901, 32916, 32931,
    32945, 32960, 32975, 32990, 33005, 33020, 33035, 33050, 33065, 33080, 33094, 33109,
    33124, 33139, 33154, 33169, 33184, 33199, 33214, 33229, 33244, 33259, 33274, 33289,
    33304, 33319, 33334, 33349, 33364, 33379, 33394, 33410, 33425, 33440, 33455, 33470,
    33485, 33500, 33515, 33530, 33546, 33561, 33576, 33591, 33606, 33621, 33636, 33652,
    33667, 33682, 33697, 33712, 33728, 33743, 33758, 33773, 33789, 33804, 33819, 33834,
    33850, 33865, 33880, 33896, 33911, 33926, 33941, 33957, 33972, 33987, 34003, 34018,
    34033, 34049, 34064, 34080, 34095, 34110, 34126, 34141, 34157, 34172, 34187, 34203,
    34218, 34234, 34249, 34265, 34280, 34296, 34311, 34327, 34342, 34358, 34373, 34389,
    34404, 34420, 34435, 34451, 34466, 34482, 34497, 34513, 34528, 34544, 34560, 34575,
    34591, 34606, 34622, 34638, 34653, 34669, 34685, 34700,
};

// Rounds toward minus infinity, where plain division rounds toward zero. The pitch code needs
// this: a fine offset of -1 becomes one semitone down plus 127 steps up, which keeps the table
// indexes from going negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Bit 7 of a bound switches the ramp on for that side and the low 7 bits hold the bound itself.
// With low 20, peak 40 and value 30 the gain is (30 - 20 + 1) / (40 - 20 + 1) = 11/21. When no
// ramp applies it returns 0 and leaves numerator and denominator alone.
std::int32_t ramp(std::int32_t value, std::int32_t low_byte, std::int32_t high_byte, std::int32_t peak,
                  std::int64_t& numerator, std::int64_t& denominator) {
    const std::int32_t low = low_byte & 0x7F;
    const std::int32_t high = high_byte & 0x7F;
    // A peak outside its own range would make an empty ramp; such a side plays at full gain.
    if (value < peak && (low_byte & 0x80) && peak != low && peak >= low) {
        numerator = value - low + 1;
        denominator = peak - low + 1;
        return 1;
    }
    if (value >= peak && (high_byte & 0x80) && peak != high && peak <= high) {
        numerator = high - value + 1;
        denominator = high - peak + 1;
        return 1;
    }
    return 0;
}

// Maps velocities 1..127 to a factor of 1..127; velocity 0 counts as 1. Curves 0 and 1 are linear,
// 2 to 5 use a square, and 6 to 9 repeat 0 to 3. Velocity 64 gives 64 * 64 / 127 = 32 on curve 2
// and 128 - 32 = 96 on curve 3.
std::uint32_t velocity_factor(std::uint8_t curve_byte, std::uint8_t velocity) {
    std::int32_t c = curve_byte & 0x0F;
    if (c >= 10) c = 0;  // 10 has no curve; it plays as the linear curve 0
    if (c >= 6) c -= 6;
    const std::int32_t g = std::max<std::int32_t>(velocity, 1);
    std::int32_t h = c < 4 ? g : 128 - g;
    if (c >= 2) h = std::max(h * h / 127, 1);
    return static_cast<std::uint32_t>((c == 1 || c == 3 || c == 4) ? 128 - h : h);
}

}  // namespace

// Builds a weight m in which 65536 stands for the whole amount, then scales the signed amount by
// it. On curve 0 with velocity 127, centre 64 and amount 20, m is 63 * 65536 / 126 = 32768 and the
// result is 10.
std::int32_t velocity_follow(std::uint8_t velocity, std::int8_t amount, std::uint8_t centre, std::uint8_t curve) {
    const std::int64_t v = std::max<std::int64_t>(velocity, 1);
    const std::int64_t c = centre;
    std::int64_t k = curve & 0x0F;
    if (k > 10) k = 0;
    const std::int64_t l = v - c;
    std::int64_t m = 0;
    switch (k) {
    case 0: m = l * 65536 / 126; break;
    case 1: m = -l * 65536 / 126; break;
    case 10: m = v; break;
    case 2:
    case 3:
    case 4:
    case 5: {
        // Velocity and centre are put on the same scale, 1..127 to 0..32768, so the difference of
        // squares is zero at the centre. On curve 2, velocity 127 with centre 64 gives 65536 -
        // 16384 = 49152.
        const std::int64_t t = (v - 1) * 16384 / 63;
        const std::int64_t u = (c - 1) * 32768 / 126;
        const std::int64_t a = k < 4 ? t : 65536 - t;
        const std::int64_t b = k < 4 ? u : 65536 - u;
        if (k == 2) m = (a * a - b * b) / 16384;
        else if (k == 5) m = a * a / 16384 - b * b / 16384;
        else m = b * b / 16384 - a * a / 16384;
        break;
    }
    default: {
        if (v == c) break;
        // Dividing by the distance from the centre to the end on the velocity's own side makes
        // curve 6 reach full weight at both 1 and 127, wherever the centre lies.
        const std::int64_t r = l < 1 ? c - 1 : 127 - c;
        if (r == 0) break;
        const std::int64_t sign = v > c ? 1 : -1;
        if (k == 6) m = l * 65536 / r;
        else if (k == 7) m = l * -65536 / r;
        else if (k == 8) {
            // Squaring loses the sign, so it is put back. Halfway to the end this curve gives a
            // quarter of full weight, 16384, and curve 9 below gives three quarters, 49152.
            const std::int64_t t = l * 32768 / r;
            m = t * t / 16384 * sign;
        } else {
            const std::int64_t t = 32768 - std::abs(l * 32768 / r);
            m = (65536 - t * t / 16384) * sign;
        }
        break;
    }
    }
    return static_cast<std::int32_t>(m * amount / 65536);
}

// Multiplies the velocity and key ramps into one gain, where 65536 is full. A velocity ramp of
// 11/21 alone gives 34328.
std::int32_t crossfade_gain(const HdSample& sample, const HdSplit& split, std::uint8_t velocity, std::uint8_t note) {
    std::int64_t num = 1, den = 1;
    std::int64_t g = 65536;
    if (ramp(velocity, sample.velocity_low, sample.velocity_high, sample.velocity_crossfade, num, den))
        g = num * 65536 / den;
    if (ramp(note, split.key_low, split.key_high, split.key_crossfade, num, den)) g = g * num / den;
    return static_cast<std::int32_t>(g);
}

// Key follow counts in twelfths: a follow of 12 and a note 5 keys above the centre move the pan by
// 5.
VoicePan voice_pan(const HdProgram& program, const HdSplit& split, const HdSample& sample, std::uint8_t note) {
    const std::int32_t d = (s8(program.key_follow_pan) * (note - program.key_follow_pan_center) +
                            s8(split.key_follow_pan) * (note - split.key_follow_pan_center)) /
                           12;
    const std::int32_t p = s8(program.pan), s = s8(split.pan), v = s8(sample.pan);
    if (program.attributes & 1u) {
        std::int32_t x = p + s + v + d;
        // The circular position wraps with a period of 255: 256 becomes 1 and -10 becomes 245.
        // Subtracting 128 then leaves a signed value whose sign apply_voice_pan reads for the
        // phase.
        if (x > 255) x = static_cast<std::int32_t>(floor_mod(x - 1, 255)) + 1;
        else if (x < 0) x = static_cast<std::int32_t>(floor_mod(x, 255));
        return {x - 128, 0};
    }
    // Here only the magnitudes of the three pans count. Three pans of 64 with no key follow give
    // 192 - 128 = 64, the middle.
    return {std::clamp(std::abs(p) + std::abs(s) + d + std::abs(v) - 128, 0, 127), 1};
}

// A sample played at its base note with a rate of 48000 yields 4096, and an octave higher yields
// 8192. The offset counts 128ths of a semitone, like the detunes it is added to.
std::uint16_t voice_pitch_register(const HdProgram& program, const HdSplit& split, const HdSample& sample,
                                   std::uint16_t sample_rate, std::int32_t note, std::int32_t offset) {
    std::int64_t semis = std::int64_t{s8(program.transpose)} + note + s8(split.transpose);
    std::int64_t fine = std::int64_t{s8(program.detune)} + s8(split.detune) + s8(sample.detune) + offset;
    semis += floor_div(fine, 128);
    fine = floor_mod(fine, 128);
    const std::int64_t d = semis - sample.base_note;
    const std::int64_t octave = floor_div(d, 12);
    const auto step = static_cast<std::size_t>(floor_mod(d, 12));
    std::uint64_t v = (std::uint64_t{SEMI[step]} * FINE[static_cast<std::size_t>(fine)]) >> 16;
    if (octave <= 1) {
        const std::int64_t shift = 2 - octave;
        // The added half rounds to nearest. From a shift of 40 on the result would be zero anyway,
        // and the test keeps the shift within the width of the type.
        v = shift >= 40 ? 0 : (v + (std::uint64_t{1} << (shift - 1))) >> shift;
    }
    const std::uint64_t r = (std::uint64_t{sample_rate} * 65536 / 48000) * v;
    // The cap is applied before narrowing to 16 bits, so a very high pitch stays at 0x3FFF instead
    // of wrapping to a low one.
    if (r >= 0x3FFF0000) return 0x3FFF;
    return static_cast<std::uint16_t>(r >> 16);
}

// An override with bit 7 clear replaces the channel's pan. Its value 0 counts as 1, so 0..127 maps
// evenly to -63..63 with 64 in the middle.
std::int32_t channel_start_pan(const HsynChannel& channel) {
    const std::uint64_t o = channel.pan_override;
    if ((o & 0x80) == 0) return static_cast<std::int32_t>(o & 0x7F) + (o == 0 ? 1 : 0) - 64;
    return static_cast<std::int32_t>(channel.pan);
}

void apply_voice_pan(VoiceParameters& p, std::int32_t channel_pan, bool mono) {
    // Mono returns before the phase is touched, so the voice keeps the phase that
    // prepare_voice_parameters copied from the previous one.
    if (mono) {
        p.left_gain = p.right_gain = 128;
        return;
    }
    std::int32_t c = std::min(channel_pan, 63);
    const std::int32_t w = p.pan_value;
    if (p.pan_mode == 0) {
        c += std::abs(w);
        // The phase flips once for a negative voice pan and once for a sum outside 0..127, so both
        // together cancel. The lines below mirror the sum back into range: 140 becomes 116.
        p.phase_normal = ((0 <= c && c < 128) != (w < 0));
        if (c < 0) c = -c;
        else if (c >= 128) c = 256 - c;
    } else {
        c += w;
        p.phase_normal = true;
    }
    const std::int32_t e = std::max(63 - std::abs(c - 64), 0);
    // Multiplying by 8323 and shifting by 19 stands in for a division by 63. At c = 64 both sides
    // get 128; at c = 32 the left gets 128 and the right 62.
    const auto f = static_cast<std::uint8_t>((std::min(e, 63) * 128 * 8323) >> 19);
    p.left_gain = c > 63 ? f : 128;
    p.right_gain = c > 63 ? 128 : f;
}

VoiceParameters prepare_voice_parameters(const HdProgram& program, const HdSplit& split, const HdSample& sample,
                                         const HsynChannel& channel, std::uint8_t key, std::uint8_t velocity,
                                         const VoiceStart& start, std::uint32_t& seed) {
    VoiceParameters p;
    p.note = key;
    p.split = split;
    p.sample = sample;
    p.phase_normal = start.previous_phase_normal;
    // Pitch is set up before amplitude because both draw from the same seed; swapping them would
    // change the random phases.
    p.pitch_lfo = modulator_setup(0, sample.lfo_attributes & 7u, static_cast<std::uint16_t>(sample.pitch_lfo_delay),
                                  static_cast<std::uint16_t>(sample.pitch_lfo_fade), program, seed);
    p.amp_lfo = modulator_setup(1, (sample.lfo_attributes >> 4) & 7u, static_cast<std::uint16_t>(sample.amp_lfo_delay),
                                static_cast<std::uint16_t>(sample.amp_lfo_fade), program, seed);

    const std::int32_t pitch_follow =
        velocity_follow(velocity, s8(sample.velocity_follow_pitch), sample.velocity_follow_pitch_center,
                        sample.velocity_follow_pitch_curve) +
        static_cast<std::int16_t>(s8(split.key_follow_pitch) * (key - split.key_follow_pitch_center)) / 12;
    const std::int32_t amp_follow =
        velocity_follow(velocity, s8(sample.velocity_follow_amp), sample.velocity_follow_amp_center,
                        sample.velocity_follow_amp_curve) +
        static_cast<std::int16_t>(s8(split.key_follow_amp) * (key - split.key_follow_amp_center)) / 12;
    // The modulated depths add the channel's modulation in 128ths: a midi depth of 100 with
    // modulation 64 adds 50.
    const auto m = static_cast<std::int64_t>(channel.modulation);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& lfo = program.lfo[i];
        p.pitch_depth[i] = saturate16(pitch_follow + static_cast<std::int16_t>(lfo.pitch_depth));
        p.amp_depth[i] = saturate8(amp_follow + s8(lfo.amp_depth));
        p.pitch_depth_modulated[i] = saturate16(p.pitch_depth[i] + static_cast<std::int16_t>(lfo.midi_pitch_depth) * m / 128);
        p.amp_depth_modulated[i] = saturate8(p.amp_depth[i] + s8(lfo.midi_amp_depth) * m / 128);
    }

    const std::uint64_t f = velocity_factor(start.velocity_curve, velocity);
    // Dividing by 16384 cancels two factors of 128. Three volumes of 128 and a velocity factor of
    // 127 give 16256, which a full crossfade gain leaves unchanged.
    const std::uint64_t base = std::uint64_t{program.volume} * split.volume * sample.volume * f / 16384;
    p.volume = static_cast<std::uint16_t>((base * static_cast<std::uint64_t>(crossfade_gain(sample, split, velocity, key))) >> 16);
    p.expression = static_cast<std::uint16_t>(channel.expression_override != 255 ? channel.expression_override
                                                                                  : channel.expression);
    // Channel volume and expression of 128 each leave the voice volume as it is, since 128 * 128
    // is the 2^14 shifted out.
    p.level = static_cast<std::uint16_t>((channel.volume * p.expression * p.volume) >> 14);

    const VoicePan pan = voice_pan(program, split, sample, key);
    p.pan_value = pan.value;
    p.pan_mode = pan.mode;
    p.circular_pan = (program.attributes & 1u) != 0;
    // Must follow the assignments above, because it reads pan_value and pan_mode from p.
    apply_voice_pan(p, channel_start_pan(channel), start.mono);

    if (start.has_sample_data) {
        // An override with bit 15 clear is centred on 8192; otherwise the channel's own bend
        // applies. Each direction has its own range, so a bend of 4096 with a high range of 256
        // gives 128.
        const std::int64_t b = (channel.bend_override & 0x8000) == 0 ? (channel.bend_override & 0x7FFF) - 8192
                                                                     : channel.bend;
        p.bend_offset = static_cast<std::int32_t>(b * (b < 0 ? split.bend_range_low : split.bend_range_high) / 8192);
    }

    if (channel.portamento_time != 0 && (channel.portamento_source & 0x80) == 0) {
        // The glide starts at the source key's distance from the new key. Source 60, key 64 and
        // time 100 give g = -4, direction 2, offset -8192 and rate 341. The constant takes the
        // sign of g, so the rate is never negative.
        const std::int64_t g = static_cast<std::int64_t>(channel.portamento_source) - key;
        const auto t = static_cast<std::int64_t>(channel.portamento_time);
        p.portamento_direction = g < 0 ? 2 : 4;
        p.portamento_offset = g * 2048;
        p.portamento_rate = static_cast<std::uint16_t>(((g < 0 ? -2183168 : 2183168) * g / t) >> 8);
    }
    return p;
}

}  // namespace ostwend::audio
