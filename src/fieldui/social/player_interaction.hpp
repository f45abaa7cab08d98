#pragma once

// The player interaction menu and the target label: facing another player shows their label and ": Interact";
// decide opens three rows (the Card row, the party row, Trade) whose texts tell the relationship. The label
// also serves the HUD's target record with its name plate, class icon, gauges and numbers.

#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/social/member_addresses.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostwend::desktop {
struct FontBundle;
struct Layers;
}  // namespace ostwend::desktop

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// A row of the menu: its label, the request kind (UI_REQUEST_EMPTY: not choosable) and the request itself.
struct InteractionRow {
    std::string label;
    std::uint8_t kind = UI_REQUEST_EMPTY;
    UiRequest request;
    friend bool operator==(const InteractionRow&, const InteractionRow&) = default;
};

/// The row (0 Card, 1 party, anything above Trade) for the player: the first label that applies and whether it
/// can be chosen now.
InteractionRow interaction_option(const FieldUi& ui, const PlayerId& player, std::uint8_t row);

/// Opens the menu over the player when the field UI is at rest and the player is nearby and online; whether it
/// opened.
bool open_player_interaction(FieldUi& ui, const PlayerId& player);

/// One step of the menu (the input driver's): it closes in battle, when interaction is not allowed or the player
/// left; otherwise it fades in, moves, backs out or decides.
void step_interaction_menu(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

/// The target record's layout as the label reads it.
struct TargetLabel {
    std::string name;  // game text
    std::uint64_t status_cells = 0;
    std::array<std::uint32_t, 3> panel_values{};
    std::int32_t hp = 0;
    std::int32_t hp_max = 0;
    bool second_gauge = false;
    std::uint8_t spare = 0;
    std::int16_t sp = 0;
    std::int16_t sp_max = 0;
    bool class_icon = false;
    std::uint8_t class_index = 0;  // the icon shows only below 6
    std::array<std::uint8_t, 2> panel_bytes{};
    bool investigate = false;
    std::uint8_t pulse = 0;
    friend bool operator==(const TargetLabel&, const TargetLabel&) = default;
};

/// The label of a nearby player: their name and status values with the second gauge, no class icon.
TargetLabel player_target_label(const PlayerCard& player);

struct TargetMarker;
/// The label of the HUD's target record: its name, status cells, hit points and icon; a non-hostile target or
/// an object shows the investigate hint, pulsing with the marker's timer.
TargetLabel target_record_label(const TargetMarker& target);

/// The gauges (frames, fills, empty parts) and the numbers of a label without its investigate flag.
struct TargetLabelCells {
    std::vector<CellItem> gauges;
    std::vector<CellItem> numbers;
};
TargetLabelCells target_label_cells(const TargetLabel& label, std::int32_t alpha);

/// The label's parts at the alpha, texts in the given font: class icon, status cells, name plate, then the
/// investigate hint, or the gauges, name and numbers.
void draw_target_label(const WindowSkins& skins, const TargetLabel& label, desktop::Layers& layers,
                       std::int32_t alpha, const desktop::FontBundle& font, bool swap_confirm_cancel);
/// The label as HUD primitives of its own, scaled about (256, 224) when the scale is not 1, of scale class 2
/// and flagged as overlay.
void draw_target_label_layer(const WindowSkins& skins, const TargetLabel& label, desktop::Layers& layers,
                             std::int32_t alpha, float scale, bool swap_confirm_cancel);

/// The hint or the open menu over the faced player; true when the open menu was drawn (the chain then stops).
bool draw_interaction_menu(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The four glyphs of the number's last four digits, thousands first, from a table of ten.
std::array<std::uint8_t, 4> digit_glyphs(std::span<const std::uint8_t, 10> table, std::uint32_t number);

/// The number sheet's digit glyphs.
inline constexpr std::array<std::uint8_t, 10> NUMBER_SHEET_DIGITS{'0', '1', '*', '#', '4', '>', '6', '7', '%', ':'};

}  // namespace ostwend::fieldui
