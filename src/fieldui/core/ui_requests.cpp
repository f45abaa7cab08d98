/*
 * Arbitrates the field UI's single outgoing request slot, turns what leaves it into wire records
 * or scene actions, and answers the busy tests. Windows write through set_ui_request;
 * take_ui_request empties the slot or, finding it empty, derives a report from the gate state;
 * dispatch_ui_request then picks the scene's reaction. The state lives in the FieldUi passed in,
 * so these calls share one slot, one set of window words and one event queue. set_battle_state has
 * to be called repeatedly, since an end-trade message that found the slot taken goes out on a
 * later call.
 */
#include "fieldui/core/ui_requests.hpp"

#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace ostwend::fieldui {

namespace {

// The other fields keep their defaults, which lets whole requests be compared with ==.
UiRequest slot_request_of_kind(std::uint8_t kind) {
    UiRequest r;
    r.kind = kind;
    return r;
}

// Serves the scene kinds that map onto wire kinds 22 and 23; the caller passes 0 or empty words
// for the destination form it does not use.
protocol::UiRequest scene_wire_request(std::uint8_t kind, std::uint16_t area_server, const AreaWords& words) {
    protocol::UiRequest p;
    p.kind = kind;
    p.area_server = area_server;
    p.words = words;
    return p;
}

// What the slot may hold for a write to succeed: nothing, nothing or a kind 0 request, or anything
// at all.
enum class WriteRule : std::uint8_t { EmptyOnly, EmptyOrStatus, Overwrite };

struct SetterRule {
    WriteRule rule;
    std::span<const std::uint8_t> kinds;  // empty: any kind
};

// The kinds live in static storage: a rule outlives the call that picked it.
constexpr std::uint8_t SETTER_STATUS_KINDS[] = {0};
constexpr std::uint8_t SETTER_SHORTCUT_KINDS[] = {7};
constexpr std::uint8_t SETTER_MESSAGE_SHORTCUT_KINDS[] = {8};
constexpr std::uint8_t SETTER_CHAT_KINDS[] = {9};
constexpr std::uint8_t SETTER_CARD_KINDS[] = {10};
constexpr std::uint8_t SETTER_CONFIRM_KINDS[] = {11, 12, 15, 17, 18, 21};
constexpr std::uint8_t SETTER_LOOT_KINDS[] = {16};
constexpr std::uint8_t SETTER_FAVOURITE_KINDS[] = {20};

SetterRule setter_rule(UiRequestSetter setter) {
    switch (setter) {
        case UiRequestSetter::StatusMember: return {WriteRule::EmptyOrStatus, SETTER_STATUS_KINDS};
        case UiRequestSetter::ShortcutChange: return {WriteRule::EmptyOnly, SETTER_SHORTCUT_KINDS};
        case UiRequestSetter::MessageShortcut: return {WriteRule::EmptyOnly, SETTER_MESSAGE_SHORTCUT_KINDS};
        case UiRequestSetter::ChatLine: return {WriteRule::Overwrite, SETTER_CHAT_KINDS};
        case UiRequestSetter::CardText: return {WriteRule::Overwrite, SETTER_CARD_KINDS};
        case UiRequestSetter::ConfirmYes: return {WriteRule::Overwrite, SETTER_CONFIRM_KINDS};
        case UiRequestSetter::LootRule: return {WriteRule::Overwrite, SETTER_LOOT_KINDS};
        case UiRequestSetter::FavouriteFlag: return {WriteRule::Overwrite, SETTER_FAVOURITE_KINDS};
        case UiRequestSetter::Window: break;
    }
    // Window ends up here: no kind restriction, but the slot must be empty.
    return {WriteRule::EmptyOnly, {}};
}

const platform::Logger& log() {
    static const platform::Logger logger("ostwend_fieldui::core");
    return logger;
}

// The rest values differ: 0 for the menu mode, 255 for the two pages.
bool window_words_open(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    return ui.menu_mode != 0 || ui.personal_page != 255 || w.social_list.is_open() || ui.list_page != 255 ||
           ui.action.is_set();
}

bool message_window_up(const UiWindowStates& w) { return !menu_message_at_rest(w.menu_message); }

bool gate_window_open(const UiWindowStates& w) { return w.gate.window_state != 0; }

// Yields at most one report per call, in a fixed order: opening, chosen server, changed words.
// Each branch sets its mark before returning, so the next call moves on to the following report
// instead of repeating this one.
std::optional<UiRequest> synthesised_request(FieldUi& ui) {
    UiWindowStates& w = ui.windows;
    GateReports& g = w.gate;
    if (w.roster_received && gate_window_open(w) && !g.opening_acknowledged && !g.opening_reported) {
        g.opening_reported = true;
        return slot_request_of_kind(3);
    }
    if (w.roster_received && gate_window_open(w) && ui.rift_gate.server_lists_requested == 0) {
        ui.rift_gate.server_lists_requested = 1;
        UiRequest r = slot_request_of_kind(4);
        r.area_server = g.chosen_server;
        return r;
    }
    // The words count as shown on the personal menu's word list page, or in gate window state 1 or
    // 2 at sub-step 1.
    const bool words_shown =
        ui.personal_page == WORD_LIST_PAGE || ((g.window_state == 1 || g.window_state == 2) && g.sub_step == 1);
    if (!words_shown || g.selection_state != WORD_SELECTION_COMPLETE || g.selection_kind == 2 ||
        w.shortcut_change_waiting) {
        return std::nullopt;
    }
    const AreaSelection selection{g.chosen_server, g.selected_words};
    // An empty optional compares unequal to any selection, so with nothing reported yet the first
    // complete selection goes out. Afterwards the same server and words stay quiet until
    // last_reported is cleared or the selection changes.
    if (selection == g.current_area || selection == g.last_reported) return std::nullopt;
    g.last_reported = selection;
    UiRequest r = slot_request_of_kind(6);
    r.area_server = selection.area_server;
    r.words = selection.words;
    return r;
}

// Each half is laid out lowest byte first: first = 0x0102 gives id[0] = 2 and id[1] = 1, and
// second fills bytes 8 to 15 the same way.
protocol::Identity id_of_halves(std::uint64_t first, std::uint64_t second) {
    protocol::Identity id{};
    for (std::size_t i = 0; i < 8; ++i) {
        id[i] = static_cast<std::uint8_t>(first >> (8 * i));
        id[8 + i] = static_cast<std::uint8_t>(second >> (8 * i));
    }
    return id;
}

// Types 2 to 8 become forms 0 to 6; any other type gives no record. Only the fields a form uses
// are copied, so a new form needs its own case unless the first value is enough, as it is for type
// 8 (form 6).
std::optional<protocol::UiRequestKind2> trade_record(const TradeMessage& m) {
    if (m.type < TRADE_ASK || m.type > TRADE_END) return std::nullopt;
    // The wire numbers the message types from 0.
    protocol::UiRequestKind2 p;
    p.form = static_cast<std::uint8_t>(m.type - TRADE_ASK);
    switch (p.form) {
        case 0: p.bytes = id_of_halves(m.first, m.second); break;
        case 1:
            p.first = m.first;
            p.value = m.value;
            break;
        case 2:
            p.first = m.first;
            p.second = m.second;
            p.word = m.word;
            p.slots = m.slots;
            break;
        case 3:
        case 5:
            p.first = m.first;
            p.second = m.second;
            break;
        default: p.first = m.first; break;
    }
    return p;
}

// Leaves the request slot, the trade and the interaction menu alone; set_battle_state deals with
// those itself.
void close_menus(FieldUi& ui) {
    UiWindowStates& w = ui.windows;
    w.party_call.reset();
    w.party_call_quick_confirm = false;
    w.social_list = SocialList{};
    w.menu_message = desktop::MessageWindow{};
    ui.menu_mode = 0;
    w.menu_refresh = 1;
}

bool card_or_party_list_open(const UiWindowStates& w) {
    switch (w.social_list.kind) {
        case SocialListKind::SendCard:
        case SocialListKind::CardRequests:
        case SocialListKind::MemberAddresses:
        case SocialListKind::PartyRequests: return true;
        // A question counts by the request its "Yes" would set: kind 12 counts here, kind 17 does
        // not.
        case SocialListKind::Confirm: return w.social_list.request.kind >= 11 && w.social_list.request.kind <= 14;
        default: return false;
    }
}

// Sets just the type and the identifier, so set_battle_state can recognise an equal message
// already in the slot.
UiRequest end_trade_request(std::uint64_t trade) {
    UiRequest r = slot_request_of_kind(2);
    r.trade.type = TRADE_END;
    r.trade.first = trade;
    return r;
}

}  // namespace

// The kind is checked first, then the slot, then the setter's own flag. The slot and the flag are
// written after the last test that can fail, so a false result means nothing changed.
bool set_ui_request(FieldUi& ui, UiRequestSetter setter, const UiRequest& request) {
    const SetterRule rule = setter_rule(setter);
    if (rule.kinds.size() != 0 && std::ranges::find(rule.kinds, request.kind) == rule.kinds.end()) return false;
    const std::uint8_t held = ui.request.kind;
    switch (rule.rule) {
        case WriteRule::EmptyOnly:
            if (held != UI_REQUEST_EMPTY) return false;
            break;
        case WriteRule::EmptyOrStatus:
            if (held != UI_REQUEST_EMPTY && held != 0) return false;
            break;
        case WriteRule::Overwrite: break;
    }
    // The flag outlasts the request in the slot: until it is cleared, further shortcut changes are
    // refused and synthesised_request holds back the area words report.
    if (setter == UiRequestSetter::ShortcutChange) {
        if (ui.windows.shortcut_change_waiting) return false;
        ui.windows.shortcut_change_waiting = true;
    }
    if (setter == UiRequestSetter::MessageShortcut && ui.windows.action_busy) return false;
    ui.request = request;
    return true;
}

// Synthesised reports bypass the slot. While a real request is pending they are not even
// evaluated, so their marks stay unset and they come up on a later call.
UiRequest take_ui_request(FieldUi& ui) {
    UiRequest taken = std::exchange(ui.request, UiRequest{});
    if (taken.kind != UI_REQUEST_EMPTY) return taken;
    return synthesised_request(ui).value_or(UiRequest{});
}

std::array<std::uint8_t, TARGET_ACTION_BYTES> target_action_bytes(const TargetActionPayload& p) {
    std::array<std::uint8_t, TARGET_ACTION_BYTES> out{};
    std::size_t at = 0;
    // Appends the low n bytes of v, lowest first: a target id of 258 becomes 2, 1, 0, 0. The calls
    // below must add up to TARGET_ACTION_BYTES: 4 + 4 + 8 + 8 + 1 + 1 = 26.
    const auto put = [&](std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(static_cast<std::uint32_t>(p.target_kind), 4);
    put(static_cast<std::uint32_t>(p.target_id), 4);
    put(p.target_value, 8);
    put(p.action_value, 8);
    put(p.bytes[0], 1);
    put(p.bytes[1], 1);
    return out;
}

void push_ui_event(FieldUi& ui, std::uint32_t sound) { ui.events.push_back({UI_EVENT_SOUND, sound}); }

// The queue is emptied before it is read, so cues behind a batch end are discarded: 17, end, 18
// returns just 17.
std::vector<std::uint32_t> drain_ui_events(FieldUi& ui) {
    const std::vector<UiEvent> events = std::exchange(ui.events, {});
    std::vector<std::uint32_t> sounds;
    for (const UiEvent& e : events) {
        if (e.kind == UI_EVENT_END) break;
        if (e.kind == UI_EVENT_SOUND) sounds.push_back(e.value);
    }
    return sounds;
}

// Copies only the fields the kind uses and leaves the rest at their defaults, so stale payload in
// the slot's request does not reach the wire.
std::optional<protocol::UiRequest> to_protocol_request(const UiRequest& r) {
    if (r.kind > protocol::UI_REQUEST_KIND_LIMIT) return std::nullopt;
    protocol::UiRequest p;
    p.kind = r.kind;
    switch (r.kind) {
        case 1:
        case 3:
        case 17:
        case 18: break;
        case 2: {
            auto trade = trade_record(r.trade);
            if (!trade) return std::nullopt;
            p.kind2 = *trade;
            break;
        }
        case 4:
        case 22: p.area_server = r.area_server; break;
        case 5:
        case 6:
            p.area_server = r.area_server;
            p.words = r.words;
            p.value = r.value;
            break;
        case 7:
            p.value = r.value;
            p.shortcut = r.shortcut;
            break;
        case 8:
        case 16: p.value = r.value; break;
        case 9:
            p.value = r.chat_target.channel;
            // The recipient goes along for a Tell only; on other channels the bytes keep their
            // default.
            if (r.chat_target.channel == protocol::CHAT_CHANNEL_TELL) p.bytes = r.chat_target.tell;
            p.chat = r.chat;
            break;
        case 10: p.card = r.card; break;
        case 23: p.words = r.words; break;
        case 0:
        case 11:
        case 15:
        case 21: p.bytes = r.player; break;
        // A new kind within the limit that gets no case of its own is sent in this form, with
        // player and value.
        default:  // 12, 13, 14, 19, 20
            p.bytes = r.player;
            p.value = r.value;
            break;
    }
    return p;
}

// Kinds up to the wire limit are forwarded alike in both scenes; above it the scene decides. Kind
// 24, for instance, departs without a destination in a town but becomes wire kind 22 with
// field_area_server in a field. Kinds the scene has no use for end at the last return and are
// dropped, without a log line except for kind 31.
UiDispatch dispatch_ui_request(const UiRequest& r, UiScene scene, std::uint16_t field_area_server) {
    const bool town = scene == UiScene::Town;
    if (r.kind <= protocol::UI_REQUEST_KIND_LIMIT) {
        if (auto wire = to_protocol_request(r)) return BecomeSceneRequest{*wire};
        // Within the limit, conversion fails only for a kind 2 request whose trade type lies
        // outside 2 to 8, hence the type in the message.
        log().warn("field UI request of kind {} (trade message type {}) has no wire form; dropped", r.kind,
                   r.trade.type);
        return {};
    }
    switch (r.kind) {
        case 24:
            if (town) return DepartWithoutDestination{};
            return BecomeSceneRequest{scene_wire_request(22, field_area_server, {})};
        case 25:
            if (town) return DepartureBegins{r.area_server};
            break;
        case 29:
            if (town) return DepartureBegins{r.words};
            break;
        case 26:
            if (town) return DepartureEnds{r.area_server};
            break;
        case 30:
            if (town) return DepartureEnds{r.words};
            break;
        case 27:
            if (town) return BecomeSceneRequest{scene_wire_request(22, r.area_server, {})};
            break;
        case 28:
            if (town) return BecomeSceneRequest{scene_wire_request(23, 0, r.words)};
            break;
        case 31: log().warn("field UI request of kind 31 has no wire form; dropped"); break;
        case 32: return StoreItemAction{r.action};
        case 33:
            if (!town) return StoreSkillAction{r.action};
            break;
        default: break;
    }
    return {};
}

bool menu_message_at_rest(const desktop::MessageWindow& window) {
    return window.text_state == 0 && window.frame_state == 0;
}

// Not the inverse of any_window_open: this one also waits for the slot, the dialog, the roster, a
// departure, the gate and the editors, yet ignores the notification log. Callers that care about
// the log must test it themselves, as begin_chat_entry does.
bool field_ui_idle(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    return ui.request.kind == UI_REQUEST_EMPTY && ui.dialog == -1 && w.roster_received && !window_words_open(ui) &&
           !gate_window_open(w) && !message_window_up(w) && !w.talk_sequence && !w.party_call && !w.trade &&
           !w.interaction_menu && !w.pond && !w.shop && !w.idol && !w.item_use_pending && !w.return_dialog &&
           ui.gate_out_choice == 0 && !w.trap_notice && !w.departure_waiting && !ui.gate_busy.any() &&
           !ui.card_editing && !(ui.shortcut_editor && ui.shortcut_editor->step == SHORTCUT_STEP_MESSAGE);
}

bool any_window_open(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    return window_words_open(ui) || gate_window_open(w) || message_window_up(w) || w.talk_sequence ||
           ui.notification_menu_open || w.party_call || w.trade || w.interaction_menu || w.pond || w.shop ||
           w.idol || w.item_use_pending || w.return_dialog || ui.gate_out_choice != 0 || w.trap_notice;
}

// Looser than any_window_open in places: an open trade, interaction menu, return dialog or trap
// notice does not count here, while an overlay, a dialog or queued receipts do.
bool no_window_open(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    return !window_words_open(ui) && !w.party_call && ui.overlay == 255 && ui.dialog == -1 && !w.shop &&
           !w.talk_sequence && !w.idol && !w.pond && !gate_window_open(w) && ui.gate_out_choice == 0 &&
           !message_window_up(w) && !w.receipts_queued;
}

bool gate_prompt_visible(const FieldUi& ui) {
    const UiWindowStates& w = ui.windows;
    // The prompt stays up behind an open gate window as long as that is at sub-step 0.
    return w.gate_prompt_fade > 0 && ui.menu_mode == 0 && ui.personal_page == 255 && ui.list_page == 255 &&
           !w.social_list.is_open() && !w.party_call && (!gate_window_open(w) || w.gate.sub_step == 0);
}

bool begin_chat_entry(FieldUi& ui) {
    ChatState& chat = ui.chat;
    if (!ui.chat_log.layout.enabled || !field_ui_idle(ui) || chat.line || ui.notification_menu_open) return false;
    reset_chat_pointer(ui);
    ChatLog& log = ui.chat_log;
    log.tell_query.reset();
    // A Tell needs direct input, so without it the line opens on Area.
    if (!log.layout.direct_input && !log.layout.experimental_window && log.channel.channel == ChatChannel::Tell) {
        log.channel.channel = ChatChannel::Area;
    }
    // An empty string still means an open line; it is the presence of a value that the test above
    // looks at.
    chat.line = std::string();
    chat.cancelled_line.reset();
    chat.caret_blink = 60;
    return true;
}

void cycle_status_member(FieldUi& ui, bool forward) {
    UiWindowStates& w = ui.windows;
    if (!w.roster_received || w.party.size() < 2 || !w.own_id) return;
    if (std::ranges::find(w.party, *w.own_id) == w.party.end()) return;
    // The same rule as the StatusMember setter, tested before anything changes because the slot is
    // written directly below.
    if (ui.request.kind != UI_REQUEST_EMPTY && ui.request.kind != 0) return;
    const MemberId base = w.viewing_member && w.viewed_member ? *w.viewed_member : *w.own_id;
    const auto found = std::ranges::find(w.party, base);
    // If the viewed member has left the party, counting starts from the first entry.
    const std::size_t index = found == w.party.end() ? 0 : static_cast<std::size_t>(found - w.party.begin());
    const std::size_t count = w.party.size();
    // Adding count before subtracting keeps the unsigned index from wrapping below zero: going
    // back from 0 in a party of 3 gives (0 + 3 - 1) % 3 = 2.
    const MemberId next = w.party[forward ? (index + 1) % count : (index + count - 1) % count];
    w.viewed_member = next;
    w.viewing_member = next != *w.own_id;
    w.social_list = SocialList{};
    UiRequest status = slot_request_of_kind(0);
    status.player = next;
    // The player's own status needs no request, so stepping back to oneself also withdraws a
    // status request still pending.
    ui.request = w.viewing_member ? status : UiRequest{};
    w.status_scroll = 0;
    w.menu_message = desktop::MessageWindow{};
    push_ui_event(ui, SOUND_CURSOR);
}

void set_battle_state(FieldUi& ui, std::int32_t engaged_count, std::int32_t value) {
    UiWindowStates& w = ui.windows;
    w.engaged_count = engaged_count;
    w.battle_value = value;
    // The end of a trade closed while another request held the slot.
    if (w.end_trade_waiting && ui.request.kind == UI_REQUEST_EMPTY) {
        ui.request = end_trade_request(*w.end_trade_waiting);
        w.end_trade_waiting.reset();
    }
    // The waiting end-trade message above must be handled before this return, or it would stay
    // queued once the battle is over.
    if (engaged_count == 0) return;

    if (w.interaction_menu) {
        w.interaction_menu = false;
        w.menu_refresh = 1;
    }
    w.investigated_player = false;

    if (w.party_call || (ui.menu_mode != 0 && w.menu_page == 12) || card_or_party_list_open(w)) close_menus(ui);

    const std::uint8_t held = ui.request.kind;
    // An end-trade message survives, because the other side of the session still has to receive
    // it. This runs before slot_free is worked out, so a request dropped here makes room for the
    // end of the trade below.
    if ((held >= 11 && held <= 18) || (held == 2 && ui.request.trade.type != TRADE_END)) ui.request = UiRequest{};
    const bool slot_free = ui.request.kind == UI_REQUEST_EMPTY;

    if (w.trade) {
        const std::uint64_t trade = *w.trade;
        w.trade.reset();
        if (ui.trade_window) {
            // Taking the larger value keeps the mark from moving backwards when an older trade
            // closes.
            ui.last_closed_trade = std::max(ui.last_closed_trade, ui.trade_window->record.identity);
            ui.trade_window.reset();
        }
        w.menu_refresh = 1;
        if (slot_free) {
            ui.request = end_trade_request(trade);
        } else if (ui.request != end_trade_request(trade)) {
            w.end_trade_waiting = trade;
        }
    }
}

}  // namespace ostwend::fieldui
