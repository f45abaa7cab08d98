#pragma once

// A new character as the creation screens build it: the appearance record with its packed 4-byte code, the
// per-class tables (model counts, starter weapons) and the starting stats of a class, appearance and points.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::data {

inline constexpr std::size_t CREATION_CLASS_COUNT = 6;
inline constexpr std::uint8_t CREATION_COLOUR_COUNT = 6;
inline constexpr std::uint8_t CREATION_BODY_CHOICES = 3;
inline constexpr std::uint8_t CREATION_POINTS = 10;  // to spend, and the most on one stat
inline constexpr std::array<std::uint8_t, CREATION_CLASS_COUNT> CREATION_MODEL_COUNTS{8, 10, 6, 5, 6, 6};

/// Class, colour, body code, model.
using AppearanceCode = std::array<std::uint8_t, 4>;

struct CreationAppearance {
    std::uint64_t class_index = 0;  // 0..5
    std::uint8_t model = 0;         // below the class's model count; also picks the starter weapon
    std::uint8_t colour = 0;        // 0..5: "rd", "bl", "yl", "gr", "br", "pp"
    std::uint8_t body_row = 1;      // 0..2
    std::uint8_t body_column = 1;   // 0..2
    std::uint8_t body_code = 4;     // 8 - 3 x body_row - body_column
    std::uint8_t edit_row = 1;      // the appearance screen's row: 1 model, 2 colour, 3 body row, 4 body column, 5 done
    friend bool operator==(const CreationAppearance&, const CreationAppearance&) = default;
};

struct CreationStats {
    std::array<std::int16_t, 8> combat_stats{};  // in the catalogue's equipment order
    std::array<std::int16_t, 6> affinities{};
    std::array<std::int16_t, 2> tolerances{};
    std::int16_t gauge_1 = 0;
    std::int16_t gauge_2 = 0;
    friend bool operator==(const CreationStats&, const CreationStats&) = default;
};

/// The code of the appearance; a "Lathrim creation: " Format error for a class above 5, a model at or above its
/// class's count, a colour above 5 or a body code above 8.
std::expected<AppearanceCode, AssetError> pack_appearance_code(const CreationAppearance& appearance);

/// Steps the field of `edit_row` (rows 1..4) by `step` around its count and recomputes the body code; false,
/// changing nothing, on any other row or when the class is outside 0..5 on the model row.
bool cycle_appearance_field(CreationAppearance& appearance, std::int8_t step);

/// The starting stats; `points` holds the points of combat stat i in byte i. A "Lathrim creation: " Format error
/// for a class above 5, a model at or above its class's count, a body code above 8 or a point count above 10.
std::expected<CreationStats, AssetError> creation_stats(const AppearanceCode& code, std::uint8_t model,
                                                        std::uint8_t body_code, std::uint64_t points);

/// The starter weapon's scene name of the class and model; none outside the table.
std::optional<std::string_view> starter_weapon_name(std::uint64_t class_index, std::uint8_t model);

/// The idle clip of a body member: "ANM_" + the name up to its first "_" without its final "b" + "nut2"; none when
/// that stem does not end in "b".
std::optional<std::string> creation_idle_clip_name(std::string_view model_name);

/// The eight point counts packed one to a byte, stat i in byte i.
std::uint64_t pack_creation_points(const std::array<std::uint16_t, 8>& points);

}  // namespace ostwend::data
