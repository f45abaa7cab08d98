#pragma once

// The two ways the personal menu shows a Card: the panel beside the member address book, its action menu and
// the party requests (the player under the cursor), and the player's own Card while its description is edited.

#include "fieldui/core/list_widgets.hpp"
#include "protocol/social.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

inline constexpr TextColour CARD_WHITE{128, 128, 128};
inline constexpr TextColour CARD_LABEL_BLUE{48, 80, 128};
inline constexpr TextColour CARD_YELLOW{128, 128, 0};
inline constexpr TextColour CARD_GREEN{72, 128, 72};
inline constexpr TextColour CARD_GREY{72, 72, 72};

/// One text of a Card view at its place in the 512 x 384 window space.
struct CardText {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string text;
    TextColour colour = CARD_WHITE;
    friend bool operator==(const CardText&, const CardText&) = default;
};

/// The class display name of a class byte from the release's names; empty when unknown.
std::string_view class_display_name(const FieldUi& ui, std::uint8_t class_index);

/// The description as lines of 20 characters at (x, y), (x, y + 16), (x, y + 32); none for an empty text. A text
/// over 60 bytes or outside 32..126 is our own fault ("CardDescription validates printable ASCII").
std::vector<CardText> card_description_lines(std::int32_t x, std::int32_t y, std::string_view text);
/// Draws those lines in white.
void draw_card_description(const WindowSkins& skins, desktop::Layers& layers, std::uint8_t alpha, std::int32_t x,
                           std::int32_t y, std::string_view text);

/// The edit buffer as a description to send; a buffer outside the rule is our own fault ("CardDescription
/// construction validates ASCII").
protocol::CardDescription card_description_from_text(std::string_view text);

/// The texts of the Card panel of the selected player, or none when the open list shows no Card.
std::optional<std::vector<CardText>> card_panel_texts(const FieldUi& ui);
/// Draws the panel: the status panel, the frame and the texts.
void draw_card_panel(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t window_alpha,
                     std::uint8_t text_alpha);

/// What the editor shows this frame.
struct CardEditorView {
    std::vector<CardText> texts;
    std::int32_t name_plate_cells = 0;
    bool caret_shown = false;
    std::int32_t caret_x = 0;
    std::int32_t caret_y = 0;
    std::int32_t frame_alpha = 0;
    friend bool operator==(const CardEditorView&, const CardEditorView&) = default;
};

/// One frame of the editor's counters: the frame pulse (96 down to 47, then again) and the caret blink (60..1).
void step_card_editor(FieldUi& ui);
/// The editor's view with the counters as they stand.
CardEditorView card_editor_view(const FieldUi& ui, std::uint32_t window_alpha);
/// Steps the counters and draws the editor over the list rows.
void draw_card_editor(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers, std::uint32_t window_alpha,
                      std::uint8_t text_alpha);

/// Enter in the editor: the buffer becomes the stored description and leaves as request 10; the help line
/// hides, the list closes and cue 17 is queued. A stored text outside the rule is our own fault.
void submit_card_edit(FieldUi& ui);

}  // namespace ostwend::fieldui
