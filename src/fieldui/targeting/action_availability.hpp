#pragma once

// Which action a list row, a shortcut or the pending selection stands for, as the field scene is asked about it
// (a skill by id, the directly used items, or the trap-disarming item), the scene's answers kept as the set of
// usable actions, and the target list of the action being aimed.

#include "protocol/shortcut.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

/// One target of an action, and one row of the target picker: kind 0 a party member or the player, 1 another
/// actor, 2 a target known by its 64-bit id. A target of kind 2 or of an odd kind is known by its kind and
/// `value` (the actor), any other by its kind and `id` (the index).
struct TargetRow {
    std::string name;
    std::int32_t kind = 0;  // 0 = a player of the area presence map
    std::int32_t id = 0;
    std::uint64_t value = 0;
    bool operator==(const TargetRow&) const = default;
};
using ActionTarget = TargetRow;

/// Whether two targets are the same one by their identity.
bool same_action_target(const ActionTarget& a, const ActionTarget& b);

/// The field scene's answer for one key.
struct ActionOutcome {
    std::vector<ActionTarget> targets;
    std::uint8_t usable = 0;  // 1 = usable
    bool operator==(const ActionOutcome&) const = default;
};

/// The keys the last refresh asked about, each once with its usable flag.
struct ActionAvailability {
    std::vector<std::pair<ActionKey, std::uint8_t>> keys;
    bool operator==(const ActionAvailability&) const = default;
};

/// The usable flag of `key`; none when the last refresh did not ask about it.
std::optional<std::uint8_t> action_usable_flag(const ActionAvailability& set, const ActionKey& key);
/// Stores the flag of `key`, adding the key when it is not in the set.
void set_action_usable_flag(ActionAvailability& set, const ActionKey& key, std::uint8_t flag);

/// One shortcut entry: type 0 empty, 1 message (its text), 2 and 4 a skill, 3 and 5 an item (with its category);
/// 2 and 3 aim at once, 4 and 5 let the player pick the target.
struct ShortcutEntry {
    std::uint8_t type = 0;
    std::uint16_t id = 0;
    std::uint8_t category = 0;
    protocol::ShortcutText text;
    bool operator==(const ShortcutEntry&) const = default;
};

/// The shortcut palette as the availability and the lists read it: open or not, its page 0..3, the 16 entries,
/// and whether the shortcut editor (which offers list rows for a slot) is open.
struct ShortcutPalette {
    bool open = false;
    bool editor_open = false;
    std::uint8_t page = 0;
    std::array<ShortcutEntry, 16> entries{};
    // The palette's closing flag and fade, and one press counter per face button (circle, triangle, square,
    // cross).
    bool closing = false;
    std::int32_t fade = 0;
    std::array<std::uint8_t, 4> press_counts{};
    bool operator==(const ShortcutPalette&) const = default;
};

/// The field scene's evaluator over its own context: which targets an action has and whether it is usable now.
class FieldActionEvaluator {
public:
    virtual ~FieldActionEvaluator() = default;
    virtual ActionOutcome evaluate_field_action(const FieldUi& ui, const ActionKey& key) = 0;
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

/// Asks the evaluator once about each distinct key of the visible list rows, the palette page's shortcuts and the
/// selection, in that order, and keeps the answers as the availability set; installs the selection's targets.
/// Without an evaluator (no field context) nothing changes.
void refresh_action_availability(FieldUi& ui, const data::Catalog& catalog, FieldActionEvaluator* evaluator);

/// Installs the first 8 targets; while an action is pending the selection follows its target by identity, else
/// it is clamped to the new list. The selected key's flag becomes whether the list has targets.
void set_action_targets(FieldUi& ui, const data::Catalog& catalog, std::vector<ActionTarget> targets);

/// The equipment row the equipment detail view shows: on pages 3 and 5 the row under the list cursor when it
/// carries stats; on the Status page the worn piece of the cursor's equipment row 0..4 (the viewed member's
/// while viewing one); on every other page `selected_equipment_row`. The shop's and the pond's status views
/// answer once those windows are held by the field UI.
const InventoryRow* selected_item_row(const FieldUi& ui);

}  // namespace ostwend::fieldui
