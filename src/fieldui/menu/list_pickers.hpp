#pragma once

// Small operations of the personal menu: the use-refusal message, the list picker applied once the menu has
// faded out, the list pages' cursor, the return to the member address book, the cancel of a confirmation and the
// invitation test.

#include <array>
#include <cstdint>
#include <string_view>

namespace ostwend::fieldui {

struct FieldUi;
using PlayerId = std::array<std::uint8_t, 16>;

/// A choice of the personal menu waiting for the menu to fade out: its 16 bytes of context, kind and list kind.
struct ListPicker {
    std::array<std::uint8_t, 16> context{};
    std::uint8_t kind = 255;  // 255 none
    std::uint8_t list = 0;
    friend bool operator==(const ListPicker&, const ListPicker&) = default;
};

inline constexpr std::uint8_t PICKER_CLOSE = 3;
inline constexpr std::uint8_t PICKER_OPEN_PAGE = 7;  // opens the list kind's page
inline constexpr std::uint8_t PICKER_AFTER_REFUSAL = 5;

/// The refusal text of a reason 0..7; a reason above 7 is our own fault.
std::string_view use_refusal_text(std::uint8_t reason);

/// Shows the refusal in the menu message window; with a shortcut in use nothing shows and the menu closes.
/// Bit 0 of `value`: back to the item list once the message is confirmed.
void show_use_refusal(FieldUi& ui, std::uint8_t reason, std::uint8_t value);
/// One step of the refusal while one is set.
void step_use_refusal(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

/// Stores the choice and fades the menu out; the open item page keeps its tab and cursors.
void open_list_picker(FieldUi& ui, const ListPicker& picker);
/// The picker read back from the field UI.
ListPicker current_list_picker(const FieldUi& ui);
/// Carries out a choice once the menu has faded out.
void apply_menu_choice(FieldUi& ui, const ListPicker& choice);

/// The item list pages' cursor and tab with the repeat word.
void step_grid_cursor(FieldUi& ui, std::uint32_t repeat);
/// One row down (not past the last) or up (not above the first), the window's top seven rows above it.
void nudge_list_cursor(FieldUi& ui, bool down);

/// Page 10 with the book in display order and the cursor on the player (the first row when absent).
void show_address_in_book(FieldUi& ui, const PlayerId& id);
/// Cancels an open confirmation back to where it was opened from; other lists stay.
void leave_list_page(FieldUi& ui);

/// Whether the player may invite that member address now.
bool can_invite_member(const FieldUi& ui, const PlayerId& id);

}  // namespace ostwend::fieldui
