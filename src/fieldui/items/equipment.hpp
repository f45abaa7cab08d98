#pragma once

// The model behind the equipment page and the item windows: which slot a tab stands for, what a class may wear,
// which row the page points at and which worn row it would replace, and the summed stats and skills of the
// current equipment and of the equipment with a candidate piece. Nothing here draws or changes the field UI.

#include "fieldui/items/inventory_types.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {
struct Catalog;
struct Equipment;
}  // namespace ostwend::data

namespace ostwend::fieldui {

struct FieldUi;

/// The slot each page tab stands for: the weapon (slot 4) first, then the armour slots 0..3.
inline constexpr std::array<std::uint8_t, 5> EQUIPMENT_SLOT_ORDER{4, 0, 1, 2, 3};
/// The highest equipment level each class index 0..5 may wear.
inline constexpr std::array<std::int16_t, 6> ARMOUR_LEVEL_LIMITS{2, 3, 3, 3, 2, 1};
inline constexpr std::uint8_t WEAPON_SLOT = 4;

// Skill numbers from here to the end of the range go to the second skill column.
inline constexpr std::int16_t SECOND_COLUMN_FIRST_SKILL = 304;
inline constexpr std::int16_t SECOND_COLUMN_END_SKILL = 340;

// Colour table indexes of the skill comparison: kept, gained and lost.
inline constexpr std::uint8_t SKILL_KEPT_COLOUR = 7;
inline constexpr std::uint8_t SKILL_GAINED_COLOUR = 20;
inline constexpr std::uint8_t SKILL_LOST_COLOUR = 23;

inline constexpr std::size_t TOTAL_SKILL_ENTRIES = 64;  // four groups of 16
inline constexpr std::int16_t NO_SKILL = -1;

/// The slot of page tab `tab`; a tab above 4 counts as 4.
std::uint8_t equipment_slot_of_tab(std::uint64_t tab);

/// Whether class `class_index` may wear the catalogue piece: a class of 0..5, its own weapon category or armour
/// of 6..9, at most the class's level.
bool class_may_wear(const data::Equipment& equipment, std::uint8_t class_index);

struct EquipmentTotals {
    std::array<std::uint8_t, TOTAL_SKILL_ENTRIES> colours{};
    std::array<std::int16_t, TOTAL_SKILL_ENTRIES> skill_ids{};  // groups 0, 1 the first column, 2, 3 the second
    EquipmentStats stats;  // sums clamped to -999..999, bonus effects the maxima, the candidate's aura
    std::uint16_t present = 0;
    friend bool operator==(const EquipmentTotals&, const EquipmentTotals&) = default;
};

/// The equipment with the candidate, its skills coloured against the current equipment, and the current stats.
struct EquipmentComparison {
    std::array<std::uint8_t, TOTAL_SKILL_ENTRIES> colours{};
    std::array<std::int16_t, TOTAL_SKILL_ENTRIES> skill_ids{};
    EquipmentStats candidate;
    std::uint16_t current_present = 1;
    EquipmentStats current;
    friend bool operator==(const EquipmentComparison&, const EquipmentComparison&) = default;
};

/// The carried row under the slot list's cursor while the list has the focus, else the tab's worn row; none
/// for the worn row under the cursor, a cursor past the list or no inventory.
const InventoryRow* selected_equipment_row(const FieldUi& ui);

/// The worn row that `row` would replace; none when there is no row, the class may not wear it, the slot is
/// empty, `row` is that worn row itself, or the worn row carries no stats.
const InventoryRow* equipped_counterpart(const FieldUi& ui, const data::Catalog& catalog, const InventoryRow* row);

/// The summed equipment, with `candidate` (when it carries stats) in the slot of the page's tab.
EquipmentTotals equipment_totals(const FieldUi& ui, const InventoryRow* candidate);

/// The equipment with `candidate` beside the current equipment, the chain of at most 40 skills coloured kept,
/// gained or lost.
EquipmentComparison compare_equipment(const FieldUi& ui, const InventoryRow* candidate);

/// A skill of a row with its colour table index.
struct RowSkill {
    std::int16_t id = NO_SKILL;
    std::uint8_t colour = SKILL_KEPT_COLOUR;
    friend bool operator==(const RowSkill&, const RowSkill&) = default;
};

/// The seven skill numbers of the row's stats (all NO_SKILL without stats), each kept when `compared` grants it
/// too or when there is nothing to compare with, else gained.
std::array<RowSkill, 7> collect_row_skills(const InventoryRow& row, const EquipmentStats* compared);

/// The character's own values the totals start from: 8 combat values, then 6 affinities and 2 tolerances, read
/// from the admission record's status block; none without one.
std::optional<std::array<std::int16_t, 16>> status_base_values(const FieldUi& ui);

}  // namespace ostwend::fieldui
