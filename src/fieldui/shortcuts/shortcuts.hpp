#pragma once

// The rules that decide whether a shortcut can be used now.

#include "fieldui/targeting/action_availability.hpp"

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct FieldUi;

/// True when the shortcut can be used now: by the player's conditions and state, the inventory, the catalogue,
/// where the player is and, for an action that needs a target, whether one is at hand.
bool shortcut_usable(const FieldUi& ui, const data::Catalog& catalog, const ShortcutEntry& entry);

}  // namespace ostwend::fieldui
