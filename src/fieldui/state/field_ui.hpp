#pragma once

// The field UI state of one town or field scene, as far as the scenes built so far read and write it: the chat
// log's view and edit fields, the notification menu and the two persisted records, the settings copies, the gate
// window's busy state, the player record with its portraits, the inventory, the pending request, and the tables
// and layouts the windows are handed.

#include "desktop/font_text.hpp"
#include "data/scene/texture.hpp"
#include "desktop/message.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_bubbles.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/gate/gate_state.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "fieldui/items/inventory_types.hpp"
#include "fieldui/items/item_window_types.hpp"
#include "fieldui/lists/menu_entries.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/menu/shortcut_types.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/server/trap_box_types.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/targeting/action_availability.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "protocol/admission/appearance.hpp"
#include "data/tables/area_words.hpp"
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
struct Catalog;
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

/// The fonts every window draw is handed, over the archive with the two font bundles.
std::expected<FieldUiSkins, std::string> load_field_ui_skins(const data::Archive& archive, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts);

/// The disc's window-skin textures over the online fonts (their area-server glyphs and small font); none on a
/// disc without them, whose windows are drawn without their frames (the loader's text logged once).
std::optional<WindowSkins> load_scene_window_skins(const data::Archive& archive, const FieldUiSkins& skins);

/// The edit fields and the pointer interaction of the chat panel that the scenes' text keys drive.
/// The chat line and the pointer interaction of the chat panel that the scenes' text keys drive. The Tell
/// recipient entry, the candidate index and the channel are the chat log's.
struct ChatState {
    std::int64_t target_row = -1;
    std::uint8_t pointer_state = 2;  // 2 = idle
    std::array<float, 2> grip{};
    bool grip_shown = false;
    std::array<float, 2> drag{};
    std::optional<std::string> line;            // the chat line being typed, at most 40 bytes
    std::optional<std::string> cancelled_line;  // the kept line: the last line sent or cancelled
    std::uint8_t entry_fade = 0;   // the input line's fade, 0..128
    std::int32_t caret_blink = 0;  // the caret shows from 30 on; the Card editor's caret shares it
};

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
    std::uint32_t flags = 0;   // as the field last reported them
    std::uint64_t status = 0;
};

/// The action a menu or shortcut chose and now looks for a target for.
struct ActionSelection {
    std::uint64_t value = 0;
    std::uint64_t target_index = 0;
    std::uint8_t kind = 2;  // 2 = none; odd a skill, even an item
    std::uint8_t id = 0;
    std::uint16_t shortcut_value = 0;
    std::uint8_t shortcut_item = 0;
    bool is_set() const { return kind != 2; }
    bool operator==(const ActionSelection&) const = default;
};

/// The player's current target as the marker and the label show it.
struct TargetMarker {
    std::string name;
    std::uint8_t visible = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t friendly_kind = 0;  // non-zero for a non-hostile target
    std::uint8_t wide_centre = 0;
    std::uint8_t approach = 0;
    std::uint8_t object = 0;
    std::uint8_t timer = 0;
    // The label's values: an enemy's status cells, hit points (now and at most) and element icon; zero otherwise.
    std::uint64_t status_cells = 0;
    std::int32_t hp = 0;
    std::int32_t hp_max = 0;
    std::uint8_t class_icon = 0;
    std::uint8_t class_index = 0;
    bool operator==(const TargetMarker&) const = default;
};

/// A marker of the field's status HUD: an "ENEMY" tag at (x, y), or a gauge of `value` over `maximum`.
struct FieldMarker {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t tag = 0;
    std::int32_t value = 0;
    std::int32_t maximum = 0;
    std::uint8_t alpha = 128;
    bool operator==(const FieldMarker&) const = default;
};

struct ListCursor {
    std::uint64_t index = 0;
    std::uint64_t top = 0;
    bool operator==(const ListCursor&) const = default;
};

struct HudMember {
    std::string name;
    std::array<std::uint8_t, 16> status{};  // HP, max HP, SP, max SP, then the condition mask
    std::uint64_t value = 0;
    std::uint8_t portrait = 0;  // the portrait entry of the window skins
    bool operator==(const HudMember&) const = default;
};

struct RosterMember {
    std::string name;
    std::array<std::uint8_t, 16> player_id{};
    std::uint8_t online = 1;  // 1 = online
    bool operator==(const RosterMember&) const = default;
};

struct PartySlot {
    std::uint32_t present = 0;
    std::uint32_t presence_id = 0;
    std::uint8_t state = 0;
    bool operator==(const PartySlot&) const = default;
};

/// A party slot's colours and motion; RGBA words hold R in the low byte.
struct SlotStyle {
    std::uint32_t colour = 0x80808080u;       // base_colour + flash
    std::uint32_t base_colour = 0x80808080u;
    std::uint32_t flash = 0;                  // the grey added while the slot flashes
    std::int32_t offset_y = 0;                // the shake
    std::uint8_t shake_frames = 0;
    std::uint8_t flash_frames = 0;
    bool operator==(const SlotStyle&) const = default;
};

struct PartyMemberRecord {
    std::string name;
    std::array<std::uint8_t, 16> player_id{};
    bool operator==(const PartyMemberRecord&) const = default;
};

/// The status page: what it was opened for, and the player's name and class it shows.
struct StatusPageView {
    std::uint8_t page = 0;
    std::uint8_t flag = 0;
    std::string name;
    std::uint8_t class_index = 255;
    bool operator==(const StatusPageView&) const = default;
};

/// A modal dialog with what it acts on.
struct DialogPayload {
    std::int32_t target_kind = 0;
    std::int32_t target_id = 0;
    std::uint64_t value = 0;
    std::uint8_t flag = 0;
    bool operator==(const DialogPayload&) const = default;
};

/// The UI options `apply_field_ui_settings` copies in; `wide_marker` is the field UI's own.
struct DisplayFlags {
    std::uint8_t skin_option = 0;
    std::uint8_t shortcut_option = 0;
    std::uint8_t message_option = 0;
    std::array<std::uint8_t, 8> routing{};

    bool operator==(const DisplayFlags&) const = default;
};

/// The player's own record as the field reports it: the name, the status word and the flags.
struct OwnPlayerRecord {
    std::string name;
    std::uint32_t status = 0;  // low 16 bits 0: the player may not trade
    std::uint8_t flags = 0;
    bool operator==(const OwnPlayerRecord&) const = default;
};

/// The whole field UI of one town or field scene. Closed windows hold rest values (255, -1, 0) that the idle
/// tests and the hub compare against.
struct FieldUi {
    // Moved and destroyed out of line: inline, every batch that moved one compiled its own 22-25 KB of
    // member-by-member moves at -O3.
    FieldUi() = default;
    FieldUi(const FieldUi&) = default;
    FieldUi(FieldUi&&);
    FieldUi& operator=(const FieldUi&) = default;
    FieldUi& operator=(FieldUi&&);
    ~FieldUi();

    // Window and menu selections.
    std::uint16_t menu_mode = 0;  // the menu's fade: 0 hidden, 1 fading in, 2 shown, 3 fading out
    std::uint16_t menu_mode_next = 2;
    std::uint16_t menu_mode_extra = 1;
    std::uint16_t gate_list_open = 0;  // the Rift Gate window's stage, 1..3
    std::uint8_t personal_page = 255;  // the open list page, 2..9; 255 none
    std::uint8_t list_page = 255;      // the list picker's kind; 255 none
    std::uint8_t overlay = 255;        // the use refusal: 255 none, 0 waiting, 1 shown, 2 closing
    std::int32_t dialog = -1;          // the target action's state, 0..7
    DialogPayload dialog_payload;
    std::int32_t confirm_dialog = -1;
    std::uint64_t gate_out_choice = 0;  // non-zero while the Gate Out choice is open
    std::uint8_t gate_out_selection = 0;  // its cursor: 0 OK, 1 Cancel
    std::uint8_t shop_caption = 0;
    std::uint8_t interaction_ready = 1;
    std::uint8_t in_field = 0;
    std::uint8_t targets_ready = 0;
    std::uint8_t gate_step_pending = 0;
    std::uint16_t gate_value_pending = 0;

    // Action and target selection.
    ActionSelection action;
    std::vector<TargetRow> target_rows;  // the target list of the aimed action; `action.target_index` selects
    ActionAvailability action_availability;  // the field scene's last answers, by action key
    ShortcutPalette shortcut_palette;
    std::optional<std::string> shortcut_label;
    std::uint8_t shortcut_suspended = 0;
    std::uint64_t list_tab = 0;
    ListCursor list_cursor;
    CursorTrail list_cursor_trail;
    std::array<ListCursor, 4> saved_list_cursors{};
    std::optional<TargetMarker> target;
    std::vector<FieldMarker> markers;  // replaced by the field frame every step
    std::int32_t target_label_alpha = 0;
    std::uint8_t target_expanded = 0;
    std::uint8_t wide_marker = 0;
    // What the field scene tells the shortcut rules: whether the player may act, the field's area kind, and
    // item 12:1's two blocking flags followed by item 12:2's.
    std::uint8_t can_act = 1;
    std::optional<std::uint8_t> area_kind;
    std::array<std::uint8_t, 3> item_blocks{};
    std::optional<StatusPageView> status_page;  // the status page as opened over the menu

    // Party HUD.
    std::int32_t hud_alpha = 128;
    std::optional<HudMember> player_slot;
    std::vector<HudMember> hud_members;  // at most three
    std::optional<std::vector<RosterMember>> party_roster;
    std::array<PartySlot, 3> party_slots{};
    std::array<SlotStyle, 3> slot_styles{};
    std::optional<std::array<std::uint8_t, 16>> local_identity;
    std::uint8_t local_presence_state = 0;
    std::vector<PartyMemberRecord> party_members;
    std::vector<MemberAddress> member_addresses;
    std::uint8_t menu_open_request = 0;  // a client mode's menu request, taken by the input step

    // Windows, texts and assets.
    std::optional<WindowSkins> window_skins;  // absent: only the notification menu is drawn
    ChatLog chat_log;
    ChatState chat;
    std::array<ChatBubbleSlot, CHAT_BUBBLE_SLOTS> bubble_slots{};
    ReceiptNotices notices;
    // The local NPC conversation at hand (the scene sets it while the player stands at one) and its open page.
    std::optional<LocalNpcConversation> local_npc;
    std::size_t local_npc_page = 0;
    std::int32_t banner_kind = 0;
    std::uint8_t target_pick = 1;  // bit 0: a target cycle may pick party members
    std::int32_t banner_arg = 0;
    desktop::MessageWindow prompt_window;  // the target prompt "{}: Select target."
    std::array<std::uint8_t, 13> identity_bytes{};
    DisplayFlags display_flags;
    std::uint64_t card_notice_frames = 60;
    std::array<CursorTrail, 6> cursor_trails{};

    bool notification_menu_open = false;
    std::uint64_t notification_cursor = 0;
    NotificationLog notification_feed;  // newest first
    InventoryPreferences inventory_preferences;

    bool widescreen = false;
    bool swap_confirm_cancel = false;
    bool shortcut_hud = true;
    std::array<std::uint8_t, 9> notification_bytes{};
    HudScales hud_scales;

    GateBusyState gate_busy;
    // The gate word views and the random values the gate window shows beside the selected words (A, B, C).
    std::uint32_t personal_menu_state = 0;
    std::uint32_t gate_word_state = 0;
    std::uint8_t gate_word_mode = 0;
    std::array<std::optional<std::uint32_t>, 3> selected_gate_word_ids{};  // by word id; absent: not selected
    std::array<std::array<std::int32_t, 9>, 3> gate_word_values{};
    std::optional<ShortcutEditor> shortcut_editor;  // present while the Shortcuts page is open
    bool card_editing = false;

    std::optional<PlayerRecord> player;
    std::optional<FieldUiSkins> skins;
    std::string card_text;
    std::string card_edit;
    std::optional<std::array<std::uint8_t, 56>> admission_record;
    std::optional<InventoryLists> inventory;  // absent until the first load
    std::uint8_t class_index = 255;           // 255 = none
    std::optional<InventoryLists> inspected_inventory;  // the viewed member's, shown while `windows.viewing_member`

    // The item windows: the status page cursor, the discard flow, the Square tools, and the compare window's
    // placement, its equipped-piece flag and cursor trail (its cursor is `windows.equipment_detail_cursor`).
    GridCursor status_cursor;
    ItemDiscard item_discard;
    InventoryTools inventory_tools;
    ItemWindowLayout item_window_layout;
    std::uint8_t show_equipped = 0;
    CursorTrail compare_cursor_trail;

    // The personal menu: one remembered cursor per page, the list cursor of the open social list, both menu
    // alphas, the list picker's context, the help line's and the optional choice's message windows.
    std::vector<RootMenuRecord> root_menu;  // from the game's menu data
    std::uint8_t root_window_width = 9;
    std::array<std::uint64_t, 99> menu_cursors{};
    std::uint64_t social_cursor = 0;
    CursorTrail social_cursor_trail;
    CursorTrail menu_cursor_trail;
    CursorTrail choice_cursor_trail;  // the OK and Cancel box's
    std::array<std::int32_t, 2> menu_alpha{};
    std::uint8_t menu_opening = 0;  // the opening animation's counter
    std::int32_t menu_slide = 0;
    std::uint8_t overlay_arg = 0;  // the refusal's reason while waiting, its value while shown, the pause after
    std::array<std::uint8_t, 16> list_picker_context{};
    std::uint8_t list_picker_list = 0;
    std::array<std::uint64_t, 4> saved_list_tabs{};  // pages 2..5, beside `saved_list_cursors`
    std::int32_t list_cursor_fade = 0;
    desktop::MessageWindow list_message;
    std::optional<desktop::MessageWindow> choice_message;
    std::optional<TimedNotice> notice_line;  // the notice text at the top of the screen
    std::uint32_t frame_counter = 0;
    std::uint8_t hud_fade = 2;  // 0 hidden, 1 fading in, 2 shown, 3 fading out
    std::uint8_t banner_fade = 0;
    std::int32_t banner_alpha = 0;
    SocialState social;
    // What the scene tells the menu of the place: the dungeon flag and kind, the field's target window (open with
    // its step counter, and whether it is in a busy mode), a Hald statue treasure waiting.
    std::uint8_t in_dungeon = 0;
    std::uint8_t dungeon_kind = 0;
    bool area_words_known = false;
    std::optional<std::uint32_t> target_window_step;
    bool target_window_busy = false;
    bool statue_treasure_pending = false;
    // The trap disarm message: the countdown of state 7, the trap the action was on and the server's result.
    std::uint8_t dialog_countdown = 0;
    std::optional<std::uint32_t> disarm_trap;
    std::optional<std::uint32_t> disarm_result;
    bool trap_notices = true;
    std::optional<std::uint16_t> area_instance_value;  // greys Items and Equipment at 0
    // Learned keywords waiting to be announced, the known-keyword bitmap and the announcement's window.
    std::deque<KeywordEntry> keyword_queue;
    std::shared_ptr<const AreaWordTable> area_word_table;  // from the release folder
    std::optional<KnownKeywords> known_keywords;
    desktop::MessageWindow keyword_window;
    std::uint16_t keyword_countdown = 0;

    UiRequest request;
    std::vector<UiEvent> events;
    UiWindowStates windows;
    FieldNotices field_notices;
    std::shared_ptr<const gen::MenuLayout> menu_layout;
    std::shared_ptr<const gen::GateMenuLayout> gate_layout;
    std::shared_ptr<const data::OfflineTables> offline_tables;
    const data::Catalog* catalog = nullptr;  // borrowed from the scene, which outlives its field UI
    // The notification menu's icons by item name, made from `catalog` when the menu first draws with it.
    std::shared_ptr<const ItemIconIndex> item_icons;
    const data::Catalog* item_icons_catalog = nullptr;
    ListGeometry skill_list_geometry;
    ListGeometry item_list_geometry;  // pages 3..5
    // The Status page: the player's and the inspected member's status records, its cursor's trail (the cursor
    // is `status_cursor`, the inspected lists `inspected_inventory`), its layout, and the six class names of the
    // release.
    std::optional<CharacterStatus> character_status;
    std::optional<CharacterStatus> inspected_status;
    CursorTrail status_cursor_trail;
    StatusLayout status_layout;
    std::array<std::string, 6> class_names;
    // The Equipment page and the equipment detail view: their state beside the list tab and cursor, and their
    // layout.
    EquipmentPageState equipment_page;
    EquipmentLayout equipment_layout;

    // The social windows: the party call's choice box (alpha and cursor trail), the interaction menu with the
    // faced player's id and the frames' interaction-allowed flag, the player's own status word (absent until
    // reported), the own member code and the Card editor's frame pulse.
    std::int32_t party_window_alpha = 0;
    CursorTrail party_window_trail;
    InteractionMenu interaction;
    PlayerId investigated_id{};
    bool interaction_allowed = true;
    std::optional<std::uint32_t> own_status_word;
    std::optional<protocol::MemberCode> own_member_code;
    std::int32_t card_pulse = 0;
    std::uint16_t area_server = 0;  // the current town's area server, 1..6
    std::vector<std::uint16_t> area_servers;

    // The Rift Gate window (gate_window): its pages, keyword, lists, warp countdown and what it is handed.
    RiftGateState rift_gate;
    // The statue window (idol_window; none while closed), the fairy's message and the pending confirmation's
    // payload (message_windows).
    std::optional<IdolWindow> idol_state;
    std::uint8_t fairy_message_active = 0;
    std::uint8_t fairy_message_frames = 0;
    std::int32_t confirm_alpha = 0;
    std::uint64_t confirm_cursor = 0;
    std::int32_t confirm_code = 0;
    std::uint64_t confirm_value = 0;
    std::uint8_t confirm_flag = 0;
    // The shop and storage window (commerce/shop_window; none while closed), and what the scene says stands in
    // front of the player: a shop's kind, or a person's or object's caption.
    std::optional<ShopWindow> shop_window;
    std::optional<ShopKind> shop_at_hand;
    std::optional<std::string> caption_at_hand;
    // The pond window (commerce/pond_window; none while closed).
    std::optional<PondWindow> pond_window;
    // The player trade window (trade/trade_window; none while closed), the last trade it closed, the party state
    // byte of the area snapshot and the player's own record, which cancel a trade while they forbid it.
    std::optional<TradeWindow> trade_window;
    std::uint64_t last_closed_trade = 0;
    std::uint8_t party_state = 0;
    std::optional<OwnPlayerRecord> own_record;
    // The notification menu (notification_menu): its top-left corner and row pitch.
    std::array<std::int16_t, 3> notification_menu_origin{39, 64, 20};
    // What the server's answers settle (besides `windows.action_busy`, the item-use wait): the item-use check
    // (0 none, 3 waiting for the server, 4 passed), the session-closed flag, the Hald Statue room and field flags
    // the scene sets, and the chest and trap boxes.
    std::uint8_t item_use_check = 0;
    bool session_closed = false;
    bool in_hald_room = false;
    TrapBoxes trap_boxes;
    // The account session's last applied snapshot and the player it was applied for (absent: none yet).
    std::optional<protocol::SessionSnapshot> session;
    std::optional<std::array<std::uint8_t, 16>> session_identity;
};

/// An entry waiting in the host until the next settings are applied.
struct FieldUiPending {
    std::string text;
};

/// What a scene holds of its field UI: the field UI, the entries waiting, and the values the UI options give it.
struct FieldUiHost {
    FieldUi ui;
    std::vector<FieldUiPending> pending;
    std::uint64_t host_value = 0;
    std::uint32_t host_word = 0;
    float minimap_scale = 0.5f;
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

/// A field UI with the fonts, the disc's window-skin textures when it has them (holding the two portraits), the
/// player record and portraits, the Card text and the inventory; the portrait texts.
std::expected<FieldUi, std::string> build_character_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                             const data::Archive& archive,
                                                             const data::Catalog& catalog,
                                                             const CharacterUiRecord& character,
                                                             desktop::FontBundle fonts,
                                                             desktop::FontBundle online_fonts);

/// A field UI with the disc's window skins holding the player's and Card portraits, the player's status slot
/// and identity, the Card text and the inventory. Errors: the skin loader's text, "invalid authenticated Lathrim
/// portrait appearance", "Lathrim player portrait {}::{} is missing or invalid", their Card counterparts and
/// `load_inventory`'s texts.
std::expected<FieldUi, std::string> build_field_ui(const data::Archive& archive, const data::Catalog& catalog,
                                                   desktop::FontBundle area_server_font,
                                                   desktop::FontBundle small_font, const CharacterUiRecord& character,
                                                   std::uint64_t status_value);

/// A field UI with the fonts and the disc's window-skin textures when it has them: no player record, no portraits.
std::expected<FieldUi, std::string> build_direct_field_ui(std::shared_ptr<const gen::MenuLayout> menu_layout,
                                                          const data::Archive& archive, desktop::FontBundle fonts,
                                                          desktop::FontBundle online_fonts);

/// The attribute rows of the selected gate words A, B and C, found by id in the offline tables' words; a word
/// that is not selected, or that the tables do not hold, is absent. All absent without the tables.
std::array<std::optional<data::LathrimWordAttrs>, 3> selected_gate_words(const FieldUi& ui);

/// Replaces the inventory lists with those of the holdings for class `class_index`, taking the character's
/// notification log and preferences over when they belong to another character, and keeps the open list's
/// cursor on its rows. A row the catalogue lacks fails with its text and changes nothing.
std::expected<void, std::string> load_inventory(FieldUi& ui, const data::Catalog& catalog,
                                                const protocol::Holdings& holdings, std::uint8_t class_index);

/// What the field UI's input handling reports of a frame: whether it holds the pad, and its values.
struct FieldUiHold {
    std::uint32_t word = 0;
    std::array<bool, 3> flags{};
    bool fourth = false;
    float value = 0.0f;
    std::uint8_t byte = 0;
    bool holds_pad() const { return word != 0 || flags[0] || flags[1] || flags[2]; }
};

/// The field UI's per-frame input handling for a scene that hands no repeat word: the input driver's step, its
/// three taken flags and the menu-closed flag.
FieldUiHold update_field_ui(FieldUi& ui, std::uint32_t held, std::uint32_t pressed, std::uint32_t released);

/// The chat panel's pointer interaction back at rest: idle, no pointer, no drag.
void reset_chat_pointer(FieldUi& ui);

/// Installs new chat view options; a disabled log also closes the text entry.
void apply_chat_view_options(FieldUi& ui, const ChatLogLayout& layout);

}  // namespace ostwend::fieldui
