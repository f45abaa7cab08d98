#pragma once

// Aiming a skill or an item at a target: the pad steps of the selection, the checks made once more on decide
// and the request they produce, the quick choice of a party member by direction, and the prompt.

#include <cstdint>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;

/// One frame of the selection while it holds the pad: up and down move through the rows (wrapping), back
/// returns to the list, decide confirms.
void step_target_select(FieldUi& ui, const data::Catalog& catalog, std::uint32_t pressed, std::uint32_t repeat);

/// Checks the held action and its target once more and, when they pass, sets request 32 (an item) or 33 (a
/// skill) and dialog 3; a refusal pushes event 20 or shows the status page again.
void confirm_target_action(FieldUi& ui, const data::Catalog& catalog);

/// With up or down held, selects the first or second other party member for an action aimed at the party;
/// false when that member has no row to aim at.
bool quick_party_target(FieldUi& ui, const data::Catalog& catalog, std::uint32_t held);

/// The prompt "{name}: Select target." for the shortcut or the list row under the cursor; nothing without one.
void draw_selected_name(FieldUi& ui, desktop::Layers& layers);

}  // namespace ostwend::fieldui
