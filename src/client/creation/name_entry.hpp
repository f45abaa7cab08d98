#pragma once

// The last creation screen: the name typed from the keyboard and the input method (16 bytes of the game's text
// encoding at most), an "Is this okay?" dialog, and the final menu that creates the character or goes back.

#include "client/creation/creation_assets.hpp"
#include "client/creation/creation_avatar.hpp"
#include "data/tables/lathrim_creation.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/cursor.hpp"
#include "input/pad_types.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

inline constexpr std::size_t NAME_ENTRY_LIMIT_BYTES = 16;  // encoded

enum class NameEntryState : std::uint8_t { Intro = 0, Editing = 1, Confirming = 2, FinalChoice = 3 };

inline constexpr std::uint8_t NAME_ENTRY_CREATE = 0;
inline constexpr std::uint8_t NAME_ENTRY_CLASS_SELECTION = 1;
inline constexpr std::uint8_t NAME_ENTRY_POINT_ALLOCATION = 2;
inline constexpr std::uint8_t NAME_ENTRY_NONE = 255;

struct NameEntryScreen {
    desktop::FontBundle fonts;
    desktop::NameSubstitution name_substitution;
    fieldui::SkinSheets skin;  // portraits[0] the portrait, the window, ASCII and keyboard sheets
    desktop::AnmPlayer camera_clip;
    desktop::AnmPlayer background_clip;
    desktop::AnmPlayer stage_clip;
    desktop::AnmPlayer entry_clip;   // plays once when the screen opens
    desktop::AnmPlayer steady_clip;  // advanced in every state after it
    std::optional<CreationAvatar> avatar;
    data::CreationAppearance appearance;
    fieldui::CursorTrail cursor;  // the dialogs' cursor
    std::string committed;        // UTF-8
    std::string composition;      // the input method's, shown after the committed text
    std::optional<std::string> error;
    std::shared_ptr<const data::Archive> source;
    CreationScene scene;
    std::uint32_t confirm_mask = 0x20;
    float yaw = 0.0f;  // the final menu's turning avatar, host single precision
    NameEntryState state = NameEntryState::Intro;
    std::uint8_t choice = 0;
    std::uint8_t result = NAME_ENTRY_NONE;
    std::uint8_t blink = 0;  // 0..59; the caret shows for 0..29
};

/// The screen, or the first failure's text: the scene reader's, "xdttopen0: missing {animation}", or
/// "{member}::{texture} is missing" for xwindow, xskeybo0, xasc00 and xwin_f00.
std::expected<NameEntryScreen, std::string> load_name_entry_screen(std::shared_ptr<const data::Archive> source,
                                                                  desktop::FontBundle fonts, std::uint32_t confirm_mask);

/// A new attempt for the appearance: an empty name, its preview and portrait (failures in `error`).
void open_name_entry_screen(NameEntryScreen& screen, const data::CreationAppearance& appearance);

/// One step: the state's input and animation, then the picture.
draw::DrawList name_entry_screen(NameEntryScreen& screen, const input::PadFrame& pad);

/// The keyboard's or input method's text appended character by character while editing, each that fits.
void insert_name_text(NameEntryScreen& screen, std::string_view text);
/// The input method's composition as far as it fits after the committed text; cleared outside editing.
void set_name_composition(NameEntryScreen& screen, std::string_view text);
/// The last character of the committed text removed while editing.
void name_entry_backspace(NameEntryScreen& screen);
/// Enter: opens the dialog when the name holds more than white space; true whenever the screen was editing.
bool submit_name_entry(NameEntryScreen& screen);

/// Refuses the name-entry development mode after loading what it shares with the front end.
std::string reject_name_entry_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts);

}  // namespace ostwend::client
