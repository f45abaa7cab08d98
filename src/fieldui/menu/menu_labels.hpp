#pragma once

// The vocabulary of the personal menu's pages: entry kinds and their labels, the entries each page holds, the
// help line under the menu and the notice line at the top of the screen.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// One root entry of the game's menu data as the field UI is handed it.
struct RootMenuRecord {
    std::uint32_t reference = 0;
    std::uint16_t child_id = 0;
    std::uint8_t kind = 0;
    std::uint8_t flag = 0;
    friend bool operator==(const RootMenuRecord&, const RootMenuRecord&) = default;
};

// Entry kinds the menu code names.
inline constexpr std::uint8_t ENTRY_SOCIAL = 1;
inline constexpr std::uint8_t ENTRY_ITEMS = 3;
inline constexpr std::uint8_t ENTRY_EQUIPMENT = 7;
inline constexpr std::uint8_t ENTRY_AREA_INFO = 9;
inline constexpr std::uint8_t ENTRY_CARD = 10;
inline constexpr std::uint8_t ENTRY_MEMBER_ADDRESS = 11;
inline constexpr std::uint8_t ENTRY_PARTY = 12;
inline constexpr std::uint8_t ENTRY_PARTY_REQUEST = 14;
inline constexpr std::uint8_t ENTRY_LOOT_SETTINGS = 15;
inline constexpr std::uint8_t ENTRY_REMOVE = 16;
inline constexpr std::uint8_t ENTRY_DISBAND = 17;
inline constexpr std::uint8_t ENTRY_LEAVE = 18;
inline constexpr std::uint8_t ENTRY_LOG_OUT = 24;

// Menu pages.
inline constexpr std::uint16_t MENU_ROOT = 0;
inline constexpr std::uint16_t MENU_CARD = 9;
inline constexpr std::uint16_t MENU_MEMBER_ADDRESS = 10;
inline constexpr std::uint16_t MENU_PARTY = 12;
inline constexpr std::uint16_t MENU_SOCIAL = 98;

/// The label of an entry kind (0..24); a kind above 24 is our own fault.
std::string_view personal_menu_label(std::uint8_t kind);
/// The label the entry shows on a page: "Gate Out" or "Log Out" for 24 by the in-field flag, "Member Addresses"
/// for 11.
std::string_view menu_entry_label(const FieldUi& ui, std::uint8_t kind);
std::vector<std::string> menu_entry_labels(const FieldUi& ui, std::vector<std::uint8_t> kinds);

/// The entry kind of a child id of the game's menu data; any other id stops with "validated Lathrim child ID".
std::uint8_t child_entry_kind(std::uint16_t child_id);

/// The root entries in order without Member Address and Party, Card as Social, Area Info only in a field.
std::vector<std::uint8_t> root_menu_entries(std::span<const RootMenuRecord> root, bool in_field);

/// The entries of a menu page.
std::vector<std::uint8_t> menu_entries(const FieldUi& ui, std::uint16_t page);

/// Whether a dungeon other than kinds 8 and 9 holds the player (Gate Out and Log Out are not offered there).
bool in_closed_dungeon(const FieldUi& ui);

/// The help line's text for this frame: one line, the Card editor's two, or none.
std::vector<std::string> menu_help_text(const FieldUi& ui);

/// Sets the list message window to this frame's help line and draws it; hides it at once when there is none.
void draw_menu_help_line(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The notice line's text: the notice text, else the notice queue's front, else the unseen requests' notices.
struct NoticeLineText {
    std::string text;
    bool from_queue = false;
};
std::optional<NoticeLineText> notice_line_text(const FieldUi& ui);

/// The notice line's alpha at frame `frame`: 32 up to 128 and back every 30 frames.
std::uint8_t notice_pulse_alpha(std::uint32_t frame);

/// Counts the front of the notice queue down: 180 frames alone, 30 fewer for each other waiting (down to 90).
void count_down_notice_queue(FieldUi& ui);

/// Draws the notice line and counts the notice queue down; nothing while a list page is open.
void draw_pending_requests_notice(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
