#pragma once

// The return-to-field dialog: item 12:1 used from a shortcut asks "Return to the field." with Yes and No, and a
// Yes sends the saved item action when the player may leave from where they stand.

#include "protocol/admission/state_report.hpp"

#include <cstdint>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The dialog's states: asking, fading out after the answer, waiting for the server's outcome, answered, and
/// held while the field's character cannot use the menus.
enum class ReturnDialogState : std::uint8_t { Asking = 0, Closing = 1, Waiting = 3, Answered = 4, Held = 5 };

struct ReturnDialog {
    ReturnDialogState state = ReturnDialogState::Asking;
    std::uint8_t selection = 0;  // 0 Yes, 1 No
    bool accepted = false;
    std::int32_t alpha = 128;
    protocol::ItemUseRequest action;  // sent after a Yes
    friend bool operator==(const ReturnDialog&, const ReturnDialog&) = default;
};

/// The use refusal reasons of a Yes that cannot leave.
inline constexpr std::uint8_t RETURN_REFUSED_NOT_IN_DUNGEON = 4;
inline constexpr std::uint8_t RETURN_REFUSED_DUNGEON_KIND = 5;
inline constexpr std::uint8_t RETURN_REFUSED_BATTLE = 6;
inline constexpr std::uint8_t RETURN_REFUSED_TREASURE = 7;

/// Opens the dialog with the item action a Yes sends; its question under the player's name, the cursor on Yes.
void open_return_dialog(FieldUi& ui, const protocol::ItemUseRequest& action);

/// One step while the dialog is open: up and down toggle the answer, circle and cross close the question and the
/// dialog fades out by 28 a step; then a Yes sends the action or opens the refusal, a No opens the item page.
void step_return_dialog(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

/// The server answered the action a Yes sent.
void answer_return_dialog(FieldUi& ui);

/// The Yes and No box while the dialog asks or fades.
void draw_return_dialog(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
