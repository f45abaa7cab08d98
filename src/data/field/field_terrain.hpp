#pragma once

// The terrain of a generated normal field: the 80 x 80 base heights, the hills raised on them, and the random
// stream that the placement stage continues.

#include "data/core/asset_error.hpp"
#include "data/native/native_float.hpp"
#include "data/tables/area_directories.hpp"
#include "data/tables/lathrim_rng.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

namespace ostwend::data {

inline constexpr std::size_t FIELD_HEIGHT_SIDE = 80;
inline constexpr std::size_t FIELD_COARSE_SIDE = 40;
inline constexpr std::size_t FIELD_HEIGHT_CELLS = FIELD_HEIGHT_SIDE * FIELD_HEIGHT_SIDE;
inline constexpr std::size_t FIELD_COARSE_CELLS = FIELD_COARSE_SIDE * FIELD_COARSE_SIDE;
inline constexpr std::uint32_t FIELD_PLACEMENT_ATTEMPTS = 100;
/// Hill re-draws a class may use before the generation gives up; the game's tables need a handful.
inline constexpr std::uint32_t FIELD_HILL_DRAW_CAP = 1'000;

using FieldHeightMap = std::array<NativeFloat, FIELD_HEIGHT_CELLS>;
using FieldCoarseGrid = std::array<std::uint8_t, FIELD_COARSE_CELLS>;

struct LathrimFieldTerrainParams {
    std::uint32_t seed = 0;
    std::uint8_t field_type = 0;
    std::uint8_t weather = 0;
    std::uint8_t ground = 0;
    bool skip_init = false;
    friend bool operator==(const LathrimFieldTerrainParams&, const LathrimFieldTerrainParams&) = default;
};

struct LathrimTerrainHill {
    std::uint32_t size = 0;
    std::uint32_t x = 0;  // the drawn corner, in height cells
    std::uint32_t y = 0;
    friend bool operator==(const LathrimTerrainHill&, const LathrimTerrainHill&) = default;
};

struct LathrimFieldTerrain {
    LathrimFieldTerrainParams params;
    std::uint16_t init_draws = 0;
    FieldHeightMap map{};   // x·80 + y
    FieldCoarseGrid mount{};  // x·40 + y; 1 under a hill
    std::vector<LathrimTerrainHill> hills;
    LathrimRng rng;
    friend bool operator==(const LathrimFieldTerrain&, const LathrimFieldTerrain&) = default;
};

/// A prepared hill spline: five Hermite segments over knots 0, d, 2d, 3d, f.
struct HillSpline {
    std::array<std::int32_t, 5> knots{};
    std::array<NativeFloat, 5> lengths{};
    std::array<std::array<NativeFloat, 4>, 5> coefficients{};  // a0..a3 per segment
    std::int32_t sample = 0;
    std::uint32_t segment = 0;
};

HillSpline prepare_hill_spline(const std::array<NativeFloat, 5>& q, std::uint32_t f);
/// The spline at the next sample position (1, 2, ..., f).
NativeFloat next_hill_spline_sample(HillSpline& spline);

/// The f x f patch of a hill (index a·f + b) from 25 draws.
std::vector<NativeFloat> build_hill_patch(LathrimRng& rng, std::uint32_t f);

/// Discarded draws before the first height, by field type and weather, from the constants block.
std::uint16_t field_terrain_initial_draws(const FieldGenerationConstants& constants, std::uint8_t field_type,
                                          std::uint8_t weather);

/// The terrain of the params; "Lathrim field type {} is outside 0..11", "Lathrim field weather {} is outside
/// 0..9", "Lathrim field ground {} is outside 0..2"; "Lathrim hill sizes {}..{} are outside 1..79" for a
/// constants block that cannot place a hill; "Lathrim field hills could not be placed after {} hill draws".
std::expected<LathrimFieldTerrain, AssetError> generate_field_terrain(
    const LathrimFieldTerrainParams& params, const FieldGenerationConstants& constants = FIELD_GENERATION_CONSTANTS);

}  // namespace ostwend::data
