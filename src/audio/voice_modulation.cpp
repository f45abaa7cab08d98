/*
 * Sets up and advances the low-frequency modulators as small state machines in integer arithmetic.
 * Setup fixes phase, steps and first state; each step call then moves the phase, computes the
 * waveform and scales it by a fade from 0 to 0x10000. A note-off only changes the state, and the
 * next step acts on it. The caller's random seed is shared by setup and the random waveform, so
 * the order of calls affects the values drawn.
 */
#include "audio/voice_modulation.hpp"

#include "data/sound/hd_bank_records.hpp"

#include <algorithm>
#include <array>

namespace ostwend::audio {
namespace {

// trunc(32767 * sin(pi * i / 100)) for a quarter wave and the peak.
constexpr std::array<std::int16_t, 51> SINE = {
    0, 1029, 2057, 3083, 4106, 5125, 6139, 7147, 8148, 9141, 10125, 11099, 12062,
    13013, 13951, 14875, 15785, 16679, 17557, 18417, 19259, 20083, 20886, 21669, 22430, 23169,
    23886, 24578, 25247, 25891, 26509, 27100, 27666, 28203, 28713, 29195, 29648, 30072, 30465,
    30829, 31163, 31465, 31737, 31977, 32186, 32363, 32508, 32621, 32702, 32750, 32767,
};

// A full wave is 200 steps, while the table holds only the first quarter: the second quarter
// mirrors it and the second half is negated. For x = 130, m is 30 and the result is -SINE[30] =
// -26509.
std::int32_t sine_at(std::uint32_t x) {
    const std::uint32_t m = x % 100;
    const std::int32_t v = SINE[std::min(m, 100 - m)];
    return x >= 100 ? -v : v;
}

// Waveforms 1 to 4 and 6 follow from the phase alone and swing to about 16384 either way; the
// random one stays within -8192..8191.
std::int32_t waveform_value(Modulator& m, bool wrapped, std::uint32_t& seed) {
    const auto c = static_cast<std::int32_t>(m.phase);
    switch (m.waveform) {
    case 1: return (c - 0x8000) >> 1;
    case 2: return (0x7FFF - c) >> 1;
    case 3:
        if (c > 0xBFFF) return c - 0x10000;
        if (c <= 0x4000) return c;
        return 0x8000 - c;
    case 4: return c < 0x8000 ? -16384 : 16384;
    case 5:
        // A new random value is drawn only when the phase wraps, once per period; in between the
        // last output is held.
        if (!wrapped) return m.output;
        seed = next_random(seed);
        return static_cast<std::int32_t>(seed) >> 18;
    case 6: {
        // The top bits choose one of 200 sine steps and the low 16 bits interpolate to the next.
        // Phase 0x4000 gives step 50 with fraction 0, so 32767 / 2 = 16383.
        const std::uint32_t d = (m.phase * 200) >> 16;
        const std::int32_t a = sine_at(d);
        const std::int32_t b = sine_at((d + 1) % 200);
        const std::int32_t f = static_cast<std::int32_t>((m.phase * 200) & 0xFFFF);
        const std::int32_t s = a + static_cast<std::int32_t>((std::int64_t{b - a} * f) >> 16);
        return s / 2;
    }
    default: return 0;
    }
}

std::int16_t faded(std::int32_t w, std::uint32_t fade) {
    return static_cast<std::int16_t>(std::int64_t{w} * fade / 65536);
}

}  // namespace

Modulator modulator_setup(unsigned index, std::uint8_t mode, std::uint16_t delay_ms, std::uint16_t fade_ms,
                          const data::sound::HdProgram& program, std::uint32_t& seed) {
    const auto& lfo = program.lfo[index & 1u];
    // An unused modulator leaves the seed untouched. Its waveform stays 0, so it outputs 0 even
    // after a note-off sets it running.
    if ((mode & 7u) == 0 || lfo.wave < 1 || lfo.wave > 6) return Modulator{};
    // A period under 3 ms rounds to zero ticks; it runs as the shortest period instead of dividing by zero.
    const auto period = static_cast<std::uint16_t>(lfo.cycle);
    const std::uint32_t period_ticks = std::max<std::uint32_t>(1, modulation_ticks(period));
    Modulator m;
    m.period_rounds_to_zero = modulation_period_rounds_to_zero(period);
    seed = next_random(seed);
    const std::int64_t r = static_cast<std::int32_t>(seed) >> 16;
    // The random part reaches at most half of phase_random * 256 either way, and the mask below
    // wraps the sum into one period. A start phase of 64 alone gives 16384, a quarter period.
    const std::int64_t phase = std::int64_t{lfo.start_phase} * 256 + (r * lfo.phase_random * 256) / 65536;
    m.phase = static_cast<std::uint32_t>(phase) & 0xFFFFu;
    m.phase_step = 0x10000 / period_ticks;
    m.delay_ticks = static_cast<std::uint16_t>(modulation_ticks(delay_ms));
    m.key_off_start = (mode & 6u) != 0;
    m.waveform = lfo.wave;
    std::uint8_t running = MODULATOR_RUNNING;
    // 3 ms is the shortest time that rounds to a whole tick, so this test also keeps the division
    // from dividing by zero.
    if (fade_ms > 2) {
        m.fade_step = 0x10000 / modulation_ticks(fade_ms);
        running = MODULATOR_FADE_IN;
    }
    // Only mode 2 gets here: it stays silent until the note-off starts it.
    if ((mode & 5u) == 0) {
        m.state = MODULATOR_IDLE;
    } else if (delay_ms >= 3) {
        m.countdown = m.delay_ticks;
        m.state = MODULATOR_DELAY;
    } else {
        m.state = running;
    }
    return m;
}

std::int16_t modulator_step(Modulator& m, std::uint32_t& seed) {
    switch (m.state) {
    case MODULATOR_DELAY:
        m.output = 0;
        if (m.countdown > 0) --m.countdown;
        if (m.countdown == 0) {
            if (m.fade_step == 0) {
                m.state = MODULATOR_RUNNING;
            } else {
                m.fade = 0;
                m.state = MODULATOR_FADE_IN;
            }
        }
        return m.output;
    case MODULATOR_FADE_IN:
    case MODULATOR_RUNNING:
    case MODULATOR_RELEASE_DELAY:
    case MODULATOR_FADE_OUT: {
        // The phase stays below 0x10000 and a step is at most 0x10000, so one subtraction is
        // enough to wrap it.
        m.phase += m.phase_step;
        bool wrapped = false;
        if (m.phase >= 0x10000) {
            m.phase -= 0x10000;
            wrapped = true;
        }
        const std::int32_t w = waveform_value(m, wrapped, seed);
        switch (m.state) {
        case MODULATOR_RUNNING: m.output = static_cast<std::int16_t>(w); break;
        case MODULATOR_FADE_IN:
            m.output = faded(w, m.fade);
            m.fade += m.fade_step;
            if (m.fade >= 0x10000) m.state = MODULATOR_RUNNING;
            break;
        case MODULATOR_FADE_OUT:
            m.output = faded(w, m.fade);
            // Testing before subtracting keeps the unsigned fade from wrapping below zero. With a
            // step of 0x8000 the output is full, then half, then the modulator stops.
            if (m.fade <= m.fade_step) {
                m.fade = 0;
                m.state = MODULATOR_STOPPED;
            } else {
                m.fade -= m.fade_step;
            }
            break;
        default:  // delay after note-off
            m.output = static_cast<std::int16_t>(w);
            if (m.countdown > 0) --m.countdown;
            if (m.countdown == 0) {
                if (m.fade_step == 0) {
                    m.state = MODULATOR_STOPPED;
                } else {
                    m.fade = 0x10000;
                    m.state = MODULATOR_FADE_OUT;
                }
            }
            break;
        }
        return m.output;
    }
    default:
        m.output = 0;
        return 0;
    }
}

// The same delay and fade lengths serve both ends of a note: a sounding modulator waits and fades
// out, an idle one waits and fades in.
void modulator_note_off(Modulator& m) {
    switch (m.state) {
    case MODULATOR_FADE_IN:
    case MODULATOR_RUNNING:
        if (m.delay_ticks != 0) {
            m.countdown = m.delay_ticks;
            m.state = MODULATOR_RELEASE_DELAY;
        } else if (m.fade_step != 0) {
            m.fade = 0x10000;
            m.state = MODULATOR_FADE_OUT;
        } else {
            m.state = MODULATOR_STOPPED;
        }
        break;
    case MODULATOR_IDLE:
        if (m.delay_ticks != 0) {
            m.countdown = m.delay_ticks;
            m.state = MODULATOR_DELAY;
        } else if (m.fade_step != 0) {
            m.fade = 0;
            m.state = MODULATOR_FADE_IN;
        } else {
            m.state = MODULATOR_RUNNING;
        }
        break;
    // A note-off during any delay or during the fade-out stops the modulator at once.
    default:
        m.state = MODULATOR_STOPPED;
        break;
    }
}

}  // namespace ostwend::audio
