#pragma once

// The small modal boxes the window chain draws: the OK and Cancel box, the Gate Out choice through it, and the
// discard dialog's place in the chain.

#include <cstdint>
#include <string_view>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The two-row box at x 200 (OK and Cancel unless given other labels) with the cursor on row `cursor`.
void draw_choice_box(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint64_t cursor,
                     std::uint32_t alpha, std::uint32_t text_alpha, std::string_view first = "OK",
                     std::string_view second = "Cancel");

/// The Gate Out choice with both menu alphas; the chain calls it only while the choice is open.
void draw_gate_out_choice(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// True while an item use or a discard is pending, whether or not anything was drawn: the chain then draws nothing
/// after it. A discard shows its count box over the open list page, then its OK and Cancel question.
bool draw_discard_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
