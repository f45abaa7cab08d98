#pragma once

// The two low-frequency modulators of a voice (pitch and amplitude), advanced once per engine tick.

#include <cstdint>

namespace ostwend::data::sound {
struct HdProgram;
}

namespace ostwend::audio {

enum ModulatorState : std::uint8_t {
    MODULATOR_IDLE = 0,
    MODULATOR_DELAY = 1,
    MODULATOR_FADE_IN = 2,
    MODULATOR_RUNNING = 3,
    MODULATOR_RELEASE_DELAY = 4,
    MODULATOR_FADE_OUT = 5,
    MODULATOR_STOPPED = 6,
};

struct Modulator {
    std::uint32_t fade = 0;  // 0..0x10000
    std::uint32_t fade_step = 0;
    std::uint32_t phase = 0;  // 0..0xFFFF
    std::uint32_t phase_step = 0;
    std::uint16_t delay_ticks = 0;
    std::uint16_t countdown = 0;
    std::int16_t output = 0;
    std::uint8_t state = MODULATOR_IDLE;
    std::uint8_t waveform = 0;  // 1 rising saw, 2 falling saw, 3 triangle, 4 square, 5 random, 6 sine
    bool key_off_start = false;
    bool period_rounds_to_zero = false;  // the bank's period was under 3 ms; it runs as the shortest period

    friend bool operator==(const Modulator&, const Modulator&) = default;
};

/// Milliseconds of bank data as engine ticks of about 1/240 s.
constexpr std::uint32_t modulation_ticks(std::uint16_t ms) { return (std::uint32_t{ms} * 256 + 533) / 1066; }

/// True when a period this short would round to zero ticks; such a modulator runs at the shortest period.
constexpr bool modulation_period_rounds_to_zero(std::uint16_t ms) { return modulation_ticks(ms) == 0; }

/// The modulator for index 0 (pitch) or 1 (amplitude) from its 3-bit mode, the sample's delay and fade and the
/// program's period and waveform entry; draws one value from the shared seed when it runs. A period under 3 ms
/// runs as the shortest one and is marked, for the driver to report outside the audio thread.
Modulator modulator_setup(unsigned index, std::uint8_t mode, std::uint16_t delay_ms, std::uint16_t fade_ms,
                          const data::sound::HdProgram& program, std::uint32_t& seed);

/// Advances the modulator by one tick and returns its new output.
std::int16_t modulator_step(Modulator& m, std::uint32_t& seed);

/// The modulator's reaction to the note-off of its voice.
void modulator_note_off(Modulator& m);

/// The driver's random generator step.
constexpr std::uint32_t next_random(std::uint32_t seed) { return seed * 1103515245u + 12345u; }

}  // namespace ostwend::audio
