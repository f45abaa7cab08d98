#pragma once

// The sound processor's reverb: a half-band filter down to 24 kHz, the reverb core on every second frame over a
// ring-shaped work area, and the same filter back up to 48 kHz.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ostwend::audio {

/// The run mixers' forms: Wide takes eight lanes of AVX2 where the host has them; both give the same bits.
enum class MixForm : std::uint8_t { Plain, Wide };

/// True where the host runs the wide form, found at start-up.
bool wide_mix_form_available();

inline constexpr std::size_t REVERB_WORK_WORDS = 22'256;
inline constexpr std::size_t REVERB_HISTORY = 39;

/// The 32 reverb registers in the order of the sound processor's reverb block.
enum ReverbRegister : std::uint8_t {
    D_APF1, D_APF2, V_IIR, V_COMB1, V_COMB2, V_COMB3, V_COMB4, V_WALL, V_APF1, V_APF2,
    M_LSAME, M_RSAME, M_LCOMB1, M_RCOMB1, M_LCOMB2, M_RCOMB2, D_LSAME, D_RSAME, M_LDIFF, M_RDIFF,
    M_LCOMB3, M_RCOMB3, M_LCOMB4, M_RCOMB4, D_LDIFF, D_RDIFF, M_LAPF1, M_RAPF1, M_LAPF2, M_RAPF2,
    V_LIN, V_RIN,
};

/// The register set the engine loads into both units.
inline constexpr std::array<std::uint16_t, 32> REVERB_PRESET = {
    0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA,
    0x11BB, 0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1,
    0x0A00, 0x06CD, 0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000,
};

/// A filter history of the last 39 samples, kept twice over so that a window never wraps.
struct ReverbHistory {
    std::array<std::int32_t, 2 * REVERB_HISTORY> samples{};
    std::uint32_t next = 0;  // where the next sample goes; the window is samples[next .. next + 38]

    friend bool operator==(const ReverbHistory&, const ReverbHistory&) = default;
};

/// The work-area offsets of the core's taps, reduced into 0..N-1 for the registers they were made from.
struct ReverbTaps {
    std::array<std::uint16_t, 32> registers{};
    std::size_t length = 0;
    std::array<std::uint32_t, 28> offsets{};

    friend bool operator==(const ReverbTaps&, const ReverbTaps&) = default;
};

/// One reverb unit (one per sound-processor core).
struct ReverbUnit {
    std::vector<std::int16_t> work = std::vector<std::int16_t>(REVERB_WORK_WORDS, 0);
    std::array<std::uint16_t, 32> registers = REVERB_PRESET;
    std::uint64_t current_address = 0;
    ReverbHistory input_left, input_right, output_left, output_right;
    std::array<std::uint16_t, 2> output_volume{0x3FFF, 0x3FFF};
    bool phase = false;
    ReverbTaps taps{};  // a cache of the registers' offsets, remade whenever the registers or the length change

    friend bool operator==(const ReverbUnit&, const ReverbUnit&) = default;
};

/// A unit as the engine's reverb set-up leaves it: zeroed work area and histories, the preset, volumes 0x3FFF.
ReverbUnit new_reverb_unit();

/// Advances the unit by one 48 kHz frame; inputs are already clamped. Returns the scaled reverb output.
std::pair<std::int16_t, std::int16_t> process_reverb(ReverbUnit& unit, std::int16_t left, std::int16_t right);

/// Advances the unit by as many frames as the shortest span holds, exactly as that many process_reverb calls
/// would, writing each frame's output; the wide form where the host has it, or the form given (Wide runs
/// plain where the host lacks it).
void process_reverb_frames(ReverbUnit& unit, std::span<const std::int16_t> left, std::span<const std::int16_t> right,
                           std::span<std::int16_t> out_left, std::span<std::int16_t> out_right);
void process_reverb_frames(ReverbUnit& unit, std::span<const std::int16_t> left, std::span<const std::int16_t> right,
                           std::span<std::int16_t> out_left, std::span<std::int16_t> out_right, MixForm form);

}  // namespace ostwend::audio
