#pragma once

// The two channels through which the field UI reaches the outside: the one pending request slot and the queue of
// interface sound cues, with the busy tests the scenes, modes and windows ask before they act.

#include "desktop/message.hpp"
#include "fieldui/commerce/inventory_transfer.hpp"
#include "fieldui/menu/return_dialog.hpp"
#include "fieldui/social/social_types.hpp"
#include "protocol/admission/state_report.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ostwend::fieldui {

struct FieldUi;

inline constexpr std::uint8_t UI_REQUEST_EMPTY = 255;

using MemberId = protocol::Identity;         // a 16-byte player id
using AreaWords = std::array<std::uint32_t, 3>;  // the three 4-byte word entries of the gate

/// A trade message: message types 2..8; 2 asks a player (the id as the two values), 8 ends the trade (its
/// identifier as the first value). The other fields belong to the offer-change type 4.
struct TradeMessage {
    std::uint16_t type = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t word = 0;
    std::uint8_t value = 0;
    std::array<std::optional<protocol::UiItemSlot>, 3> slots;
    friend bool operator==(const TradeMessage&, const TradeMessage&) = default;
};
inline constexpr std::uint16_t TRADE_ASK = 2;
inline constexpr std::uint16_t TRADE_END = 8;

/// What an action on a chosen target carries (kinds 32, an item, and 33, a skill): the target, the target's and
/// the action's 64-bit values and two bytes (a skill's 16-bit value; an item's identification byte and flag).
struct TargetActionPayload {
    std::int32_t target_kind = 0;  // 8: the trap-disarming item on its target
    std::int32_t target_id = 0;
    std::uint64_t target_value = 0;
    std::uint64_t action_value = 0;
    std::array<std::uint8_t, 2> bytes{};
    friend bool operator==(const TargetActionPayload&, const TargetActionPayload&) = default;
};
inline constexpr std::size_t TARGET_ACTION_BYTES = 26;

/// The payload as it travels: each field little-endian in order.
std::array<std::uint8_t, TARGET_ACTION_BYTES> target_action_bytes(const TargetActionPayload& payload);

/// The field UI's one pending request: a kind byte (UI_REQUEST_EMPTY = none) and that kind's payload; the fields
/// a kind does not name carry no meaning.
struct UiRequest {
    std::uint8_t kind = UI_REQUEST_EMPTY;
    MemberId player{};  // kinds 0, 11..15, 19..21
    // the warp flag of 5, the shortcut slot of 7 and 8, the answer of 12 and 14, the loot rule of 13 and 16,
    // the favourite flag of 20, the byte of 19
    std::uint8_t value = 0;
    std::uint16_t area_server = 0;  // kinds 4..6, 22, 25..27
    AreaWords words{};              // kinds 5, 6, 23, 28..30
    TradeMessage trade;             // kind 2
    protocol::ShortcutSlot shortcut;  // kind 7; ShortcutEmpty deletes the shortcut
    protocol::ChatText chat;          // kind 9
    protocol::ChatTarget chat_target;  // kind 9
    protocol::CardDescription card;   // kind 10
    protocol::ItemUseRequest action;  // kinds 32 (item action) and 33 (skill action)
    TargetActionPayload target_action;  // kinds 32 and 33 of the target selection
    std::optional<InventoryTransfer> transfer;  // kind 32 of the shop and storage window; `action` carries it too
    friend bool operator==(const UiRequest&, const UiRequest&) = default;
};

/// One entry of the sound-cue queue: kind 0 carries a system sound number, kind 255 ends a batch.
struct UiEvent {
    std::uint8_t kind = 0;
    std::uint32_t value = 0;
    friend bool operator==(const UiEvent&, const UiEvent&) = default;
};
inline constexpr std::uint8_t UI_EVENT_SOUND = 0;
inline constexpr std::uint8_t UI_EVENT_END = 255;

// System sounds the windows queue.
inline constexpr std::uint32_t SOUND_WINDOW_OPEN = 16;
inline constexpr std::uint32_t SOUND_CURSOR = 17;
inline constexpr std::uint32_t SOUND_DECIDE = 18;
inline constexpr std::uint32_t SOUND_BACK = 19;
inline constexpr std::uint32_t SOUND_REFUSED = 20;
inline constexpr std::uint32_t SOUND_NOTICE = 74;
inline constexpr std::uint32_t SOUND_FIELD_BLOCKED = 96;
inline constexpr std::uint32_t SOUND_ALL_CLOSED = 97;

/// The lists of the personal menu's social pages, as far as the request slot and the battle state look at them.
enum class SocialListKind : std::uint8_t {
    None,
    SendCard,
    EditCard,
    CardRequests,
    MemberAddresses,
    PartyRequests,
    MemberActions,
    PartyRemoval,
    LootSettings,
    Confirm,
};

/// The open list of the personal menu's social pages and what it carries: the member of `MemberActions`; the
/// message, the complete request to set on "Yes" and the return context of `Confirm`.
struct SocialList {
    SocialListKind kind = SocialListKind::None;
    MemberId member{};
    std::string message;
    UiRequest request;
    bool from_member_actions = false;
    bool is_open() const { return kind != SocialListKind::None; }
    friend bool operator==(const SocialList&, const SocialList&) = default;
};

/// The server and words of an area, as the gate window selects them and the session reports them.
struct AreaSelection {
    std::uint16_t area_server = 0;
    AreaWords words{};
    friend bool operator==(const AreaSelection&, const AreaSelection&) = default;
};

/// What the synthesised requests read of the gate window and the session, and the mark that keeps the opening to
/// a single report; each opening clears it (the chosen server's mark is the gate's `server_lists_requested`).
struct GateReports {
    std::uint16_t window_state = 0;  // 0 = the gate window is closed
    std::uint8_t sub_step = 0;
    bool opening_acknowledged = false;  // by the session
    bool opening_reported = false;
    std::uint16_t chosen_server = 0;
    std::uint8_t selection_state = 0;  // 4 = all three words chosen
    std::uint8_t selection_kind = 0;
    AreaWords selected_words{};
    std::optional<AreaSelection> current_area;   // as the session last reported it
    std::optional<AreaSelection> last_reported;  // cleared by the session update when it answers
};
inline constexpr std::uint8_t WORD_SELECTION_COMPLETE = 4;
inline constexpr std::uint8_t WORD_LIST_PAGE = 9;

/// The open words of the windows the busy tests and the request setters read, each at its rest value while the
/// window is closed. A window's own state group takes its word over when that window is built.
struct UiWindowStates {
    // Whether the party roster has arrived. A character's field UI starts without it and the first session
    // snapshot brings it; one without a session (the town launch mode, tests) has nothing to wait for.
    bool roster_received = true;
    std::uint16_t menu_page = 0;  // 0 the root, 9 Card, 10 Member Address, 12 Party, 98 Social
    std::uint8_t menu_refresh = 0;
    SocialList social_list;
    desktop::MessageWindow menu_message;  // at rest while its text and frame states are both 0
    bool talk_sequence = false;
    std::optional<PartyCall> party_call;
    bool party_call_quick_confirm = false;  // the question came from the interaction menu
    std::optional<std::uint64_t> trade;  // the open trade's session value
    bool interaction_menu = false;
    bool investigated_player = false;
    bool pond = false;
    bool shop = false;
    bool idol = false;
    bool item_use_pending = false;
    std::optional<ReturnDialog> return_dialog;
    bool trap_notice = false;
    bool receipts_queued = false;
    bool departure_waiting = false;
    std::int32_t gate_prompt_fade = 0;
    bool shortcut_change_waiting = false;
    bool action_busy = false;
    GateReports gate;
    // The party as the status page cycles it.
    std::vector<MemberId> party;
    std::optional<MemberId> own_id;
    std::optional<MemberId> viewed_member;
    bool viewing_member = false;
    std::uint32_t status_scroll = 0;
    // What the field frame last reported of the battle.
    std::int32_t engaged_count = 0;
    std::int32_t battle_value = 0;
    // An end-trade message that found the slot taken; it goes out on the first step the slot is empty.
    std::optional<std::uint64_t> end_trade_waiting;
    // The Equipment page's focus, its entered-from-the-list byte and the detail view's cursor (column, row).
    std::uint8_t equipment_focus = 0;
    std::uint8_t equipment_from_list = 0;
    std::array<std::int16_t, 2> equipment_detail_cursor{};
};

/// The windows that write the slot, each with its write rule.
enum class UiRequestSetter : std::uint8_t {
    StatusMember,     // kind 0: an empty slot or one holding kind 0
    ShortcutChange,   // kind 7: an empty slot while no shortcut change is waiting; marks one waiting
    MessageShortcut,  // kind 8: an empty slot while the action-busy flag is clear
    ChatLine,         // kind 9: whatever the slot held
    CardText,         // kind 10: whatever the slot held
    ConfirmYes,       // the Confirm list's kinds 11, 12, 15, 17, 18, 21: whatever the slot held
    LootRule,         // kind 16: whatever the slot held
    FavouriteFlag,    // kind 20: whatever the slot held
    Window,           // any other window's request: an empty slot only
};

/// Writes `request` into the slot when the setter's rule allows it and the setter may write that kind; whether
/// it was written.
bool set_ui_request(FieldUi& ui, UiRequestSetter setter, const UiRequest& request);

/// Moves the pending request out, leaving the slot empty; with an empty slot, the first synthesised report that
/// applies (gate opened, area server chosen, area words changed) or an empty request.
UiRequest take_ui_request(FieldUi& ui);

/// Queues the system sound `sound`.
void push_ui_event(FieldUi& ui, std::uint32_t sound);

/// Takes the whole cue queue: the sound numbers in order, up to the first batch end; other kinds are skipped.
std::vector<std::uint32_t> drain_ui_events(FieldUi& ui);

/// The request in its wire record; none for kinds above 23 and for a kind 31 or a trade message type the wire
/// has no form for.
std::optional<protocol::UiRequest> to_protocol_request(const UiRequest& request);

enum class UiScene : std::uint8_t { Field, Town };

/// What a scene does with a taken request.
struct BecomeSceneRequest {
    protocol::UiRequest request;
    friend bool operator==(const BecomeSceneRequest&, const BecomeSceneRequest&) = default;
};
struct DepartWithoutDestination {  // a town's Gate Out
    friend bool operator==(const DepartWithoutDestination&, const DepartWithoutDestination&) = default;
};
using Destination = std::variant<std::uint16_t, AreaWords>;  // an area server or area words
struct DepartureBegins {
    Destination destination;
    friend bool operator==(const DepartureBegins&, const DepartureBegins&) = default;
};
struct DepartureEnds {
    Destination destination;
    friend bool operator==(const DepartureEnds&, const DepartureEnds&) = default;
};
struct StoreItemAction {
    protocol::ItemUseRequest action;
    friend bool operator==(const StoreItemAction&, const StoreItemAction&) = default;
};
struct StoreSkillAction {  // the scene's automatic action state is cleared with it
    protocol::ItemUseRequest action;
    friend bool operator==(const StoreSkillAction&, const StoreSkillAction&) = default;
};
using UiDispatch = std::variant<std::monostate, BecomeSceneRequest, DepartWithoutDestination, DepartureBegins,
                                DepartureEnds, StoreItemAction, StoreSkillAction>;

/// What `scene` does with a taken request (monostate: dropped). `field_area_server` is the server the field
/// belongs to, the destination of a field's Gate Out.
UiDispatch dispatch_ui_request(const UiRequest& request, UiScene scene, std::uint16_t field_area_server);

/// True when the message window shows nothing: its text and frame states are both 0.
bool menu_message_at_rest(const desktop::MessageWindow& window);

/// True when nothing of the field UI is busy: no request, no window, dialog, edit field or waiting departure,
/// and the party roster received.
bool field_ui_idle(const FieldUi& ui);
/// True when any window, menu, dialog or the notification log is open.
bool any_window_open(const FieldUi& ui);
/// True when nothing stands where the status display and the place captions are drawn.
bool no_window_open(const FieldUi& ui);
/// True when the gate prompt is drawn.
bool gate_prompt_visible(const FieldUi& ui);

/// Opens the chat input line with its entry state reset; false, changing nothing, unless the chat log is
/// enabled, the field UI is idle and neither a line nor the notification log is open.
bool begin_chat_entry(FieldUi& ui);

/// Makes the next (forward) or previous party member the one the status page shows and asks for their status.
void cycle_status_member(FieldUi& ui, bool forward);

/// Stores the field frame's battle numbers; while enemies engage the player, closes the interaction menu, the
/// party and Card windows, drops the party and trade requests and ends an open trade.
void set_battle_state(FieldUi& ui, std::int32_t engaged_count, std::int32_t value);

}  // namespace ostwend::fieldui
