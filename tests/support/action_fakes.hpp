#pragma once

// A field action evaluator that answers from a table and counts what it is asked, and the item rows of the
// personal menu's lists; header only, because the support library does not link the field UI.

#include "fieldui/items/inventory_types.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

class CountingEvaluator final : public fieldui::FieldActionEvaluator {
public:
    /// Answers `outcome` for `key`; keys without an answer are usable with no targets.
    void answer(const fieldui::ActionKey& key, fieldui::ActionOutcome outcome) {
        answers_.emplace_back(key, std::move(outcome));
    }
    fieldui::ActionOutcome evaluate_field_action(const fieldui::FieldUi&, const fieldui::ActionKey& key) override {
        asked.push_back(key);
        for (const auto& [k, outcome] : answers_) {
            if (k == key) return outcome;
        }
        return {.targets = {}, .usable = 1};
    }
    std::vector<fieldui::ActionKey> asked;

private:
    std::vector<std::pair<fieldui::ActionKey, fieldui::ActionOutcome>> answers_;
};

/// An item row of the Items tab (tab 0) with a quantity.
inline fieldui::InventoryRow item_list_row(std::uint8_t category, std::uint16_t id, std::string name = "Herb",
                                           std::uint8_t quantity = 3) {
    return {.name = std::move(name), .description = "A plain thing.", .kind = fieldui::InventoryRowKind::Item,
            .quantity = quantity, .id = id, .category = category, .icon = 14, .tab = 0};
}

/// A skill row of the Physical tab (tab 0).
inline fieldui::InventoryRow skill_list_row(std::uint16_t id, std::int32_t sp_cost, std::string name = "Cleave") {
    return {.name = std::move(name), .description = "Strikes hard.", .sp_cost = sp_cost, .type_flags = 1,
            .kind = fieldui::InventoryRowKind::Skill, .id = id, .category = 0, .icon = 0, .tab = 0};
}

}  // namespace ostwend::support
