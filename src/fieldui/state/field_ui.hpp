#pragma once

// The field UI state of one town or field scene, as far as the scenes built so far read and write it: the chat
// log's view and edit fields, the notification menu and the two persisted records, the settings copies, the gate
// window's busy state, the player record with its portraits, the inventory, the pending request, and the tables
// and layouts the windows are handed.

#include "desktop/font_text.hpp"
#include "data/scene/texture.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_types.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/chat_types.hpp"
#include "fieldui/field_ui_types.hpp"
#include "protocol/admission/appearance.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
class Archive;
struct OfflineTables;
}  // namespace ostwend::data
namespace ostwend::gen {
struct MenuLayout;
struct GateMenuLayout;
}  // namespace ostwend::gen

namespace ostwend::fieldui {

/// What every window draw is handed: the fonts, the player's portrait and Card portrait, the confirm/cancel swap.
struct FieldUiSkins {
    desktop::FontBundle fonts;
    desktop::FontBundle online_fonts;
    std::optional<data::NamedTexture> portrait;
    std::optional<data::NamedTexture> card_portrait;
    bool swap_confirm_cancel = false;
};

/// The window skins over the archive with the two font bundles. The skin textures are not loaded yet (the
/// windows that draw them are not built): the first call logs that once.
std::expected<FieldUiSkins, std::string> load_field_ui_skins(const data::Archive& archive, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts);

/// The chat log's view and the edit fields the scenes' text keys drive.
struct ChatState {
    bool log_enabled = true;
    std::array<bool, 2> direct_input{};
    ChatLogLayout layout;
    std::deque<ChatLine> lines;  // oldest first
    float scroll = 0.0f;         // rows up from the newest
    std::uint32_t visible_lines = 9;
    std::chrono::steady_clock::time_point last_activity{};
    bool filter_system = false;
    std::int64_t target_row = -1;
    std::array<float, 3> smooth_scroll{};
    std::uint8_t pointer_state = 2;  // 2 = idle
    bool pointer_present = false;
    std::array<float, 2> pointer{};
    std::array<float, 2> grip{};
    bool grip_shown = false;
    std::array<float, 2> drag{};
    std::optional<std::string> line;            // the chat line being typed
    std::optional<std::string> cancelled_line;  // the last line cancelled
    std::optional<std::string> tell_recipient;
    std::uint64_t tell_index = 0;
    bool tell_entry = false;
    std::vector<std::string> member_names;  // the Tell candidates
};

inline constexpr std::uint8_t WORD_ENTRY_EDITING = 3;

/// The gate window's busy state: any non-zero value blocks the scene's input.
struct GateBusyState {
    std::uint16_t countdown = 0;
    std::uint16_t deferred = 0;
    std::uint8_t awaiting_server = 0;
    bool any() const { return countdown != 0 || deferred != 0 || awaiting_server != 0; }
};

/// The character's name and admission value with its 13-byte appearance record.
struct PlayerRecord {
    std::string name;
    std::uint64_t admission_value = 0;
    std::array<std::uint8_t, 13> appearance_record{};
};

struct FieldUi {
    ChatState chat;
    bool notification_menu_open = false;
    std::uint64_t notification_cursor = 0;
    NotificationFeed notification_feed;
    InventoryPreferences inventory_preferences;

    bool widescreen = false;
    bool swap_confirm_cancel = false;
    bool shortcut_hud = true;
    std::array<std::uint8_t, 9> notification_bytes{};
    HudScales hud_scales;

    GateBusyState gate_busy;
    std::optional<std::string> word_entry;
    std::uint8_t word_entry_mode = 0;
    bool card_editing = false;
    std::uint8_t personal_page = 255;
    std::int32_t dialog = -1;

    std::optional<PlayerRecord> player;
    std::optional<FieldUiSkins> skins;
    std::string card_text;
    std::string card_edit;
    std::optional<std::array<std::uint8_t, 56>> admission_record;
    InventoryLists inventory;

    UiRequest request;
    std::vector<UiEvent> events;
    UiWindowStates windows;
    FieldNotices field_notices;
    std::shared_ptr<const gen::MenuLayout> menu_layout;
    std::shared_ptr<const gen::GateMenuLayout> gate_layout;
    std::shared_ptr<const data::OfflineTables> offline_tables;
    std::uint16_t area_server = 0;
    std::vector<std::uint16_t> area_servers;
};

/// The selected character as the root-town context hands it to the field UI.
struct CharacterUiRecord {
    protocol::Appearance appearance;
    std::string name;
    std::array<std::uint8_t, 9> record_tail{};  // the 8 bytes and the byte after the appearance
    std::string card_text;
    std::uint64_t admission_value = 0;
    std::array<std::uint8_t, 56> admission_record{};
    protocol::Holdings loadout;
};

/// A field UI with the window skins, the player record and portraits, the Card text and the inventory; the skin
/// loader's or the portrait texts.
std::expected<FieldUi, std::string> build_character_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                             const data::Archive& archive,
                                                             const CharacterUiRecord& character,
                                                             desktop::FontBundle fonts,
                                                             desktop::FontBundle online_fonts);

/// A field UI with the window skins only: no player record, no portraits.
std::expected<FieldUi, std::string> build_direct_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                          const data::Archive& archive, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts);

/// Rebuilds the inventory and equipment lists from the holdings, resets the cursor and the sort state.
std::expected<void, std::string> load_inventory(FieldUi& ui, const protocol::Holdings& holdings,
                                                std::uint8_t class_index);

/// The seven scales, each into 0.5..1.0; non-finite values become 0.5.
HudScales clamp_hud_scales(const HudScales& scales);

/// The chat rows the log shows under its filter.
std::uint64_t count_visible_chat_rows(const FieldUi& ui);

/// What the field UI's input handling reports of a frame: whether it holds the pad, and its values.
struct FieldUiHold {
    std::uint32_t word = 0;
    std::array<bool, 3> flags{};
    bool fourth = false;
    float value = 0.0f;
    std::uint8_t byte = 0;
    bool holds_pad() const { return word != 0 || flags[0] || flags[1] || flags[2]; }
};

/// The field UI's per-frame input handling. Its windows are not built yet: nothing holds the pad, and the first
/// call logs that once.
FieldUiHold update_field_ui(FieldUi& ui, std::uint32_t held, std::uint32_t pressed, std::uint32_t released);

/// The chat panel's pointer interaction back at rest: idle, no pointer, no drag.
void reset_chat_pointer(ChatState& chat);

/// Extends, shortens and submits the open edit field; nothing without one. Submitting closes the line.
void insert_text_input(FieldUi& ui, std::string_view text);
void erase_text_input(FieldUi& ui);
bool submit_text_input(FieldUi& ui);

}  // namespace ostwend::fieldui
