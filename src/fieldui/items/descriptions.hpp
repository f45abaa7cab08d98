#pragma once

// The texts of the description box under the status and equipment pages.

#include <array>
#include <string_view>

namespace ostwend::fieldui {

struct DescriptionText {
    std::string_view title;
    std::string_view description;
};

/// The bonus effects in their fixed order.
inline constexpr std::array<DescriptionText, 5> BONUS_EFFECT_TEXTS{{
    {"Life Drain", "Bonus combat effect. Drain HP from opponent."},
    {"Spirit Drain", "Bonus combat effect. Drain SP from opponent."},
    {"Critical Strike", "Bonus combat effect. Chance to deal 2x Damage."},
    {"Death Touch", "Bonus combat effect. Chance to drop HP to critical."},
    {"Null Damage", "Bonus combat effect. Chance to null damage."},
}};

}  // namespace ostwend::fieldui
