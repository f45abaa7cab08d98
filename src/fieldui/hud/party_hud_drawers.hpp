#pragma once

// The hub's entries for the party slots, the "Disconnected" note, the target marker, label and prompt, and the
// field's status markers.

namespace ostwend::fieldui {

struct FieldUiDrawers;

/// Fills the party slot, disconnected, target panel, target label, field status and selected name entries of the
/// hub's drawers.
void add_party_hud_drawers(FieldUiDrawers& drawers);

}  // namespace ostwend::fieldui
