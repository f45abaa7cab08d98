#pragma once

// The blocks the Status page, the Equipment page and the equipment detail view share: the Parameters block with
// its comparison colours, and the granted skills and added effects.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct WindowSkins;

/// The 16 parameters: physical Atk, Def, Acc, Eva, magical Atk, Def, Acc, Eva, then eight shown by icons.
using ParameterRecord = std::array<std::int16_t, 16>;

/// The parameters and the five added effects (Life Drain, Spirit Drain, Critical Strike, Death Touch, Null
/// Damage; non-zero = present).
struct EffectRecord {
    ParameterRecord parameters{};
    std::array<std::int16_t, 5> effects{};
    friend bool operator==(const EffectRecord&, const EffectRecord&) = default;
};

inline constexpr std::uint32_t COLOUR_UNCHANGED = 7;
inline constexpr std::uint32_t COLOUR_GAIN = 20;
inline constexpr std::uint32_t COLOUR_LOSS = 23;
inline constexpr std::int16_t COMPARISON_CAP = 990;

/// The colour index of a shown value against the compared one (both capped at 990), 7 without one.
std::uint32_t parameter_colour(std::int16_t shown, std::optional<std::int16_t> compared);

/// A value in signed decimal ending at column x + 36, one line below y's text row.
void draw_parameter_value(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float column_x,
                          float y, std::int16_t value, std::uint32_t colour_index);

/// The Parameters block at (x, y), each value coloured against the compared record when there is one.
void draw_equipment_compare(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, float x, float y,
                            const ParameterRecord& shown, const std::optional<ParameterRecord>& compared);

/// Where the three blocks of `draw_equipment_skills` stand.
struct EquipmentBlocks {
    std::array<float, 2> skills{};
    std::array<float, 2> effects{};
    std::array<float, 2> parameters{};
};

/// The skills (16 in columns of 8 when wide, else 6 in columns of 3; each in its colour index), the added
/// effects (coloured by which record has them when compared) and the Parameters block. A colour index above 23
/// stops the program ("validated Lathrim equipment skill colour").
void draw_equipment_skills(const WindowSkins& skins, desktop::Layers& layers, const data::Catalog& catalog,
                           std::uint8_t alpha, const EffectRecord& shown, std::span<const std::int16_t> skill_ids,
                           std::span<const std::uint8_t> colours, const std::optional<EffectRecord>& compared,
                           bool wide, const EquipmentBlocks& at);

}  // namespace ostwend::fieldui
