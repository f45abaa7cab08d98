#pragma once

// Which action a list row, a shortcut or the pending selection stands for, as the field scene is asked about it:
// a skill by id, the directly used items, or the trap-disarming item.

#include <cstdint>
#include <optional>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct FieldUi;
struct InventoryRow;

inline constexpr std::uint8_t ACTION_SKILL = 0;        // a skill, by id (a skill row or an item's effect skill)
inline constexpr std::uint8_t ACTION_DIRECT_ITEM = 1;  // category 10, entry 18 and above
inline constexpr std::uint8_t ACTION_TRAP_ITEM = 2;    // category 12, entry 0

/// An action's key; the skill id counts only for kind ACTION_SKILL.
struct ActionKey {
    std::uint8_t kind = ACTION_SKILL;
    std::uint16_t skill_id = 0;
    friend bool operator==(const ActionKey& a, const ActionKey& b) {
        return a.kind == b.kind && (a.kind != ACTION_SKILL || a.skill_id == b.skill_id);
    }
};

/// One shortcut entry: type 0 empty, 1 message, 2 and 4 a skill, 3 and 5 an item (with its category).
struct ShortcutEntry {
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    std::uint8_t category = 0;
    bool operator==(const ShortcutEntry&) const = default;
};

/// The key of skill `id`; none when the catalogue does not let the character use it by id.
std::optional<ActionKey> skill_action_key(const data::Catalog& catalog, std::uint16_t id);
/// The key of item (category, entry); none when the catalogue lacks it or its effect skill.
std::optional<ActionKey> item_action_key(const data::Catalog& catalog, std::uint8_t category, std::uint16_t entry);
/// The key of a skill or item row; none for equipment rows.
std::optional<ActionKey> row_action(const data::Catalog& catalog, const InventoryRow& row);
/// The key of a skill or item shortcut; none for other types.
std::optional<ActionKey> shortcut_action_target(const data::Catalog& catalog, const ShortcutEntry& entry);
/// The key of the pending action or, with none, of the row under the list cursor (in a field only).
std::optional<ActionKey> selected_action_target(const FieldUi& ui, const data::Catalog& catalog);

}  // namespace ostwend::fieldui
