#pragma once

// The chest and trap boxes in the menu message window: a pause, "Trap has been activated!" with what happened,
// the player's confirm, a pause and the box's item outcome. Also the resets the field scene runs on its field UI
// and the player flags and status it reports.

#include "fieldui/server/trap_box_types.hpp"
#include "protocol/admission/server_outcome.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr char TRAP_BOX_STATE[] = "TrapBoxMenu state";

/// Queues the box of an outcome: codes 19 and 20 with a trap type a silent box, code 23 a chest with its items;
/// the event is the one kept for the id, else "triggered". Other codes queue nothing.
void start_trap_box(FieldUi& ui, const protocol::ServerOutcome& outcome);

/// A trap event from the field: kept for a box not yet shown (replacing an earlier one), or shown again by the
/// active box when it changes what the box says.
void record_trap_event(FieldUi& ui, std::uint64_t box_id, const TrapEvent& event);

/// One frame of the boxes; true while a box took the frame.
bool update_trap_box(FieldUi& ui, std::uint32_t pressed, std::uint32_t held);

/// The reset the field scene runs when it installs or hands over the player UI.
void reset_field_ui(FieldUi& ui);
/// The reset's steps in the order `reset_field_ui` runs them.
struct FieldUiResetStep {
    std::string_view name;
    void (*run)(FieldUi&);
};
std::span<const FieldUiResetStep> field_ui_reset_steps();

/// Stores the player's flags; a battle flag (mask 0x38) in a field closes the menu unless something waits.
void note_player_flags(FieldUi& ui, std::uint32_t flags);

/// Stores the player's status; a status of 0 closes the Items and Equipment pages and their pickers.
void note_player_status(FieldUi& ui, std::uint64_t status);

}  // namespace ostwend::fieldui
