#pragma once

// Effect records the combat effects build: the five pieces of a physical wave and their growth, the ring
// pieces of a burst skill, the weather sheet's screen sprites, and the lookup of an id in three ascending id
// lists.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/native/native_matrix.hpp"
#include "data/view/gs_draw_items.hpp"

namespace ostwend::data {

struct WavePiece {
    NativeVec4 position{};  // the third component is the height
    std::uint64_t wide = 0;
    NativeFloat yaw;  // radians
    NativeVec3 scale{};
    std::int32_t scale_word = 0;  // set to 0 by the step
    NativeFloat alpha;
    std::uint16_t kind = 0;  // 79, 80 or 81
    std::uint16_t age = 0;
    std::uint16_t duration = 0;
    std::int16_t wave_value = 0;
    std::uint32_t wave_ids = 0;  // first appearance id in the low half, second in the high
    std::uint8_t index = 0;      // 0 or 1
    bool done = false;
    bool active = false;
    friend constexpr bool operator==(const WavePiece&, const WavePiece&) = default;
};

struct PhysicalWave {
    std::array<WavePiece, 5> pieces{};
    friend constexpr bool operator==(const PhysicalWave&, const PhysicalWave&) = default;
};

struct BurstPiece {
    bool valid = false;
    NativeVec3 position{};
    NativeFloat yaw;
    std::uint16_t kind = 0;
    friend constexpr bool operator==(const BurstPiece&, const BurstPiece&) = default;
};

struct IdGroups {
    std::array<std::vector<std::int32_t>, 3> lists;  // each ascending
};

/// One weather layer: its tiles (desktop units) and its layer float.
struct WeatherSheetLayer {
    std::vector<std::array<std::int32_t, 2>> tiles;
    NativeFloat layer{};
};

/// One sprite of a weather sheet: texture coordinates in sixteenths of a texel, corners in GS 12.4 units.
struct WeatherSprite {
    std::uint64_t texture = 0;
    std::array<std::uint32_t, 4> colour{0, 0, 128, 128};
    std::uint32_t alpha_word = 128;
    std::int32_t layer = 0;
    std::array<std::int32_t, 4> uv0{};  // u, v, 0, 0
    std::array<std::int32_t, 4> xy0{};  // x, y, 0, 0
    std::array<std::int32_t, 4> uv1{};
    std::array<std::int32_t, 4> xy1{};
    friend constexpr bool operator==(const WeatherSprite&, const WeatherSprite&) = default;
};

inline constexpr std::size_t WEATHER_SHEET_SPRITE_CAP = 64;

struct WeatherSheet {
    std::vector<WeatherSprite> sprites;  // at most 64
    std::optional<TextureStatePacket> state;  // the closing draw-state packet of the texture word
};

/// The layer's tiles as 512 × 512 screen sprites of the texture word; tiles wholly off screen are skipped.
WeatherSheet weather_sheet_sprites(const WeatherSheetLayer& layer, std::uint64_t texture);

/// The five pieces of a wave at the position, looking as the element (a single bit 4 to 128) asks.
PhysicalWave new_physical_wave(const NativeVec4& position, std::uint32_t element);

/// Advances an active piece one step (a done one turns inactive); pieces of kind 80 answer their draw scales.
std::optional<NativeVec4> step_physical_wave_piece(WavePiece& piece);

/// The ring piece of a burst skill at the index; invalid for other skills and indices.
BurstPiece burst_piece(std::uint16_t skill_id, std::uint16_t index, const NativeVec3& centre);

/// The first of the three lists holding the id (0, 1 or 2), or none.
std::optional<std::size_t> id_group_index(const IdGroups& groups, std::int32_t id);

}  // namespace ostwend::data
