#pragma once

// The front end's account screens, drawn with the field UI's windows: the login and reset-password form, the
// OK/Cancel box under an account message, the account message panel, and their text helpers.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/message.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "protocol/admission/secret_string.hpp"

namespace ostwend::data {
class Archive;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

inline constexpr std::size_t USERNAME_LIMIT = 66;
inline constexpr std::size_t STATUS_LIMIT = 160;

struct LoginForm {
    std::string username;            // printable non-space ASCII
    protocol::SecretString password;  // 32..126, at most 256 bytes
    std::string status;              // at most 160 characters
    std::optional<std::uint32_t> players_online;
    bool busy = false;
};

inline constexpr std::uint8_t LOGIN_ROW_USERNAME = 0;
inline constexpr std::uint8_t LOGIN_ROW_PASSWORD = 1;
inline constexpr std::uint8_t LOGIN_ROW_NONE = 2;

/// What an accepted submission hands to the account session.
struct LoginSubmission {
    std::string username;
    protocol::SecretBytes password;
};

/// The window skins of the account screens (only the window, ASCII and keyboard sheets), their font and the
/// cursor of the OK/Cancel box.
struct AccountSkins : SkinSheets {
    desktop::FontBundle font;
    CursorTrail cursor;
};

struct MessagePanel {
    SkinRecord sheet;
    desktop::NameSubstitution names;
    desktop::FontBundle font;
    desktop::MessageWindow window;
};

/// Appends the source's characters 33..126 to the target, skipping every other, up to `limit` appended.
void push_printable_ascii(std::string& target, std::string_view source, std::size_t limit);
/// Appends the typed characters 32..126 to the password until it is full.
void push_password_ascii(protocol::SecretString& password, std::string_view typed);

/// The username and the password moved out, or "login handle and password are required" with the form as it was.
std::expected<LoginSubmission, std::string> submit_login(LoginForm& form);
/// A result or failure of an account request: the password wiped, no longer busy, the message shown.
void set_status_text(LoginForm& form, std::string_view message);
/// Progress while busy; nothing otherwise.
void update_status_text(LoginForm& form, std::string_view message);
void mark_connected(LoginForm& form);

/// Which input box the pointer (frame units) is over: 0, 1, or 2 for none.
std::uint8_t login_row_at(float x, float y);

/// The form at the alpha (0..128); an empty list at 0.
draw::DrawList draw_login_screen(const AccountSkins& skins, const LoginForm& form, std::uint8_t focused_row,
                                 std::uint32_t alpha, bool reset, bool confirm);
/// "OK" and "Cancel" under the cursor on the selected row.
draw::DrawList draw_ok_cancel_dialog(AccountSkins& skins, std::uint8_t selected_row);
/// One step of the message panel, its texts yellow when highlighted.
draw::DrawList draw_account_message(MessagePanel& panel, bool highlight);

/// "Lathrim account UI resource {member}::{object} is missing or invalid" for the first sheet that fails.
std::expected<AccountSkins, std::string> load_account_skins(const data::Archive& archive, desktop::FontBundle font);
/// "Lathrim disconnect UI resource xwindow::TEX_xwindo00 is missing or invalid" when the sheet fails.
std::expected<MessagePanel, std::string> new_message_panel(const data::Archive& archive, desktop::NameSubstitution names,
                                                           desktop::FontBundle font);

/// Text of the server's own (a status message, a player's name) made safe for the ASCII layout: cut to at most
/// `max_chars` whole characters, then every byte outside 32..126 shown as '?'.
std::string printable_text(std::string_view text, std::size_t max_chars);

/// A text in the font at (x, y) in the colour word's RGB (R in the low byte), as one group of layer 242.
void draw_form_text(std::uint32_t alpha, const desktop::FontBundle& font, const desktop::Scissor& scissor,
                    desktop::Layers& layers, std::string_view text, float x, float y, std::uint32_t colour);
/// At most `max_length` bytes of the text in grey at (x, y), as one group of the layer.
void draw_ascii_text(const desktop::FontBundle& font, desktop::Layers& layers, std::string_view text,
                     std::size_t max_length, float x, float y, std::uint32_t alpha, std::int16_t layer,
                     const desktop::Scissor& scissor);

/// A fresh builder with the default desktop view, as every account screen frame starts.
desktop::Layers account_layers();

}  // namespace ostwend::fieldui
