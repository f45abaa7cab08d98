#pragma once

// The defeat static: the picture torn into sideways-shifted bands under an enlarged ghost, white flashes, then
// a collapse to a line and a dot. `DefeatStatic` keeps the primitives its owner pushes into the layers and
// is driven by commands; `DefeatScript` chooses the commands of each step, hosted either by the field's
// 150-step `DefeatOverlay` or by the snapshot-driven `DefeatReplay`.

#include <array>
#include <cstdint>
#include <vector>

#include "client/sound/sound_request.hpp"
#include "data/effect/random_streams.hpp"
#include "data/effect/screen_effect.hpp"
#include "data/native/native_float.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::client {

struct StaticBand {
    std::vector<std::int16_t> noise;  // sixteenths of a pixel
    std::int32_t top = 0;              // screen line 0..447
    std::int32_t height = 0;           // lines
    std::int32_t shift = 0;            // −16..15
    std::int32_t phase = 0;
    friend bool operator==(const StaticBand&, const StaticBand&) = default;
};

/// Desktop units.
struct StaticRect {
    data::NativeFloat x{};
    data::NativeFloat y{};
    data::NativeFloat width{};
    data::NativeFloat height{};
    data::NativeFloat centre_x{};
    data::NativeFloat centre_y{};
    data::NativeFloat scale_x{};
    data::NativeFloat scale_y{};
    friend bool operator==(const StaticRect&, const StaticRect&) = default;
};

struct DefeatStatic {
    std::array<StaticBand, 8> bands{};
    std::vector<draw::Prim> overlay_items;
    std::vector<draw::Prim> tint_items;
    data::ScreenEffect tint_channels;
    StaticRect rect;
    std::int32_t static_steps = 0;
    std::int32_t flash_steps = 0;
    std::int32_t ghost_hold = 0;
    std::int32_t ghost_fade = 0;
    std::uint32_t ghost_colour = 0;  // R in the low byte, GS alpha in the high one
    std::uint8_t end = 0;
    friend bool operator==(const DefeatStatic&, const DefeatStatic&) = default;
};

inline constexpr std::uint16_t STATIC_GHOST = 0;
inline constexpr std::uint16_t STATIC_FLASH = 1;
inline constexpr std::uint16_t STATIC_NOISE = 2;
inline constexpr std::uint16_t STATIC_RENDER = 3;
inline constexpr std::uint16_t STATIC_END = 4;
inline constexpr std::uint16_t STATIC_SOUND = 5;
inline constexpr std::uint16_t STATIC_WHITE_CHANNEL = 6;
inline constexpr std::uint16_t STATIC_TINT = 7;
inline constexpr std::uint16_t STATIC_RECT = 8;

/// words[0] is the i32 value of kinds 0..2; words[0..7] the rectangle's eight singles of kind 8.
struct StaticCommand {
    std::uint16_t kind = 0;
    std::uint16_t argument = 0;
    std::array<std::uint32_t, 8> words{};
    friend bool operator==(const StaticCommand&, const StaticCommand&) = default;
};

struct DefeatScript {
    std::int32_t burst_steps = 0;
    std::uint32_t burst_started = 0;
    std::uint32_t collapse_phase = 0;
    std::uint32_t script_mode = 1;
    std::int32_t mode_steps = 0;
    std::array<std::int32_t, 2> countdowns{};
    std::uint32_t flash_pending = 1;
    std::int32_t width = 512;
    std::int32_t height = 384;
    std::int32_t left = 0;
    std::int32_t top = 0;
    data::NativeFloat vertical_scale{};
    data::NativeFloat vertical_scale_six_sevenths{};
    std::uint8_t collapse_enabled = 1;
    friend bool operator==(const DefeatScript&, const DefeatScript&) = default;
};

struct DefeatOverlay {
    DefeatStatic overlay;
    DefeatScript script;
    std::uint8_t steps = 0;  // 0..150
};

/// The three words of an area-instance admission; the first is the start frame.
using DefeatStamp = std::array<std::uint64_t, 3>;

struct DefeatReplay {
    std::uint8_t run = 0;
    std::uint64_t last_index = 0;
    DefeatStatic overlay;
    DefeatStamp stamp{};
    data::Mt19937 stream;
    DefeatScript script;
};

/// end − start values of −amplitude .. amplitude − 1, one draw each (empty when end ≤ start).
std::vector<std::int16_t> fill_static_noise(data::LcgStream& rng, std::int32_t amplitude, std::int32_t start,
                                            std::int32_t end);

/// Eight bands of noise over the full desktop rectangle, from consecutive draws of the stream.
DefeatStatic new_defeat_static(data::LcgStream& rng);

/// Empties both item lists, then applies the commands in order; a kind above 8 ends the list.
void apply_static_commands(DefeatStatic& overlay, const std::vector<StaticCommand>& commands, data::LcgStream& rng);

/// One field step: 90 lead-in steps, then the script; true at the 150th step.
bool step_defeat_overlay(DefeatOverlay& overlay, data::LcgStream& rng, std::vector<SoundRequest>& sounds);

DefeatReplay new_defeat_replay(const DefeatStamp& stamp, data::LcgStream& rng);

/// Processes every index up to the frame (at most 262 past the start frame) once; true when index 0 was one.
bool advance_defeat_replay(DefeatReplay& replay, std::uint64_t frame, data::LcgStream& rng,
                           std::vector<SoundRequest>& sounds);

}  // namespace ostwend::client
