#pragma once

// What circle does on a row of the root and Social pages, and the Gate Out choice of a field.

#include <cstdint>

namespace ostwend::fieldui {

struct FieldUi;

/// Carries out the row under the current page's cursor; nothing past the page's rows.
void decide_menu_row(FieldUi& ui);

/// Gate Out chosen: `UiRequest` 24 and the menu closing.
void leave_by_gate_out(FieldUi& ui);

/// One step of the open Gate Out choice with the pressed and repeat words.
void step_gate_out_choice(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

}  // namespace ostwend::fieldui
