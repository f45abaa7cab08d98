/*
 * Runs the Rift Gate window as a state machine driven by pad input. update_gate_window calls
 * step_gate and then publish_gate_state, which copies the result to the fields read by the rest of
 * the UI. ui.gate_list_open holds the window phase: 0 closed, 1 fading in, 2 open, 3 fading out;
 * in phase 2 gate_page and keyword_stage select the handler. Confirming a destination raises a
 * request and parks the window on page 5. accept_server_warp and accept_word_warp then start the
 * countdown, either at once or, when a menu is in the way, later through
 * start_deferred_gate_warps.
 */
#include "fieldui/gate/gate_window.hpp"

#include "fieldui/lists/list_operations.hpp"
#include "data/tables/native_text.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/tables/tables_release.hpp"
#include "desktop/message.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/message.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// draw_saved_list_page also shows at most 8 rows. The two must agree, or the cursor could move to
// a row that is not drawn.
constexpr std::uint32_t LIST_WINDOW_ROWS = 8;
// Ids 1 to 5 have a symbol. The sixth server has none, and gate_server_symbol returns an empty
// view for it.
constexpr std::array<std::string_view, 5> SERVER_SYMBOLS{"Δ", "Θ", "Λ", "Σ", "Ω"};

RiftGateState& gate_of(FieldUi& ui) { return ui.rift_gate; }

bool pressed(std::uint32_t word, std::uint32_t mask) { return (word & mask) != 0; }

void raise_request(FieldUi& ui, UiRequest request) { set_ui_request(ui, UiRequestSetter::Window, request); }

UiRequest gate_request(std::uint8_t kind) {
    UiRequest r;
    r.kind = kind;
    return r;
}

UiRequest server_request(std::uint8_t kind, std::uint16_t server) {
    UiRequest r = gate_request(kind);
    r.area_server = server;
    return r;
}

UiRequest words_request(std::uint8_t kind, const KeywordTriple& words) {
    UiRequest r = gate_request(kind);
    r.words = words;
    return r;
}

bool menu_message_showing(const FieldUi& ui) { return !menu_message_at_rest(ui.windows.menu_message); }

// This asks the message to close, whereas hide_menu_message removes it at once. Until the message
// is at rest menu_message_showing stays true and keeps the gate and deferred warps waiting.
void close_menu_message(FieldUi& ui) {
    ask_message_close(ui.windows.menu_message);
    gate_of(ui).message_awaits_confirm = 0;
}

void hide_menu_message(FieldUi& ui) {
    hide_message_at_once(ui.windows.menu_message);
    gate_of(ui).message_awaits_confirm = 0;
}

// Starts the cursor trail afresh, so that the cursor of a new list does not carry positions over
// from the old one.
void reset_trail(RiftGateState& g) { g.trail = CursorTrail{}; }

// Up and down over n rows with wrap-around; 17 when n is not 1, or always for the lists that say so.
bool navigate(FieldUi& ui, std::uint64_t& cursor, std::size_t n, std::uint32_t repeating, bool always_sound) {
    // With no rows the modulo below would divide by zero.
    if (n == 0) return false;
    const bool up = pressed(repeating, PAD_UP);
    const bool down = pressed(repeating, PAD_DOWN);
    if (!up && !down) return false;
    // Adding n before subtracting keeps the unsigned value from wrapping: with 5 rows, up from 0
    // gives (0 + 4) % 5 = 4, and down from 4 gives 0. Up wins when both are held.
    cursor = up ? (cursor + n - 1) % n : (cursor + 1) % n;
    if (always_sound || n != 1) push_ui_event(ui, SOUND_CURSOR);
    return true;
}

// The first visible row that keeps the cursor in an 8-row window of n rows.
std::uint64_t follow_scroll(std::uint64_t cursor, std::uint64_t scroll, std::size_t n) {
    // With 12 rows, moving to cursor 8 from scroll 0 gives scroll 1. Wrapping up from 0 to 11
    // gives 4, which is also the limit 12 - 8, and wrapping down to 0 brings the scroll back to 0.
    if (cursor < scroll) scroll = cursor;
    if (cursor >= scroll + LIST_WINDOW_ROWS) scroll = cursor - (LIST_WINDOW_ROWS - 1);
    const std::uint64_t limit = n > LIST_WINDOW_ROWS ? n - LIST_WINDOW_ROWS : 0;
    return std::min(scroll, limit);
}

std::optional<data::KeywordArea> compose(const FieldUi& ui, const KeywordTriple& words) {
    const auto& tables = ui.rift_gate.area_word_tables;
    if (!tables || !tables->tables) return std::nullopt;
    return data::compose_word_attrs(*tables->tables, words);
}

bool words_ready(const FieldUi& ui) { return ui.known_keywords && ui.rift_gate.area_word_tables; }

// Jumps straight to the finished stage for keywords that were not put together part by part. The
// caller must have set keyword_origin, because cancel_keyword_confirm uses it to find the way
// back.
void show_complete_keyword(FieldUi& ui, const KeywordTriple& words) {
    RiftGateState& g = gate_of(ui);
    g.keyword_words = words;
    g.keyword_attrs = compose(ui, words);
    g.keyword_stage = 4;
    g.keyword_confirm_cursor = 0;
    g.gate_page = 1;
    reset_trail(g);
}

void start_closing_personal_menu(FieldUi& ui) {
    // Any other mode is left alone, so a second call after the mode has become 3 does not start
    // the closing again.
    if (ui.menu_mode != 1 && ui.menu_mode != 2) return;
    ui.list_page = 255;
    ui.overlay = 255;
    ui.menu_mode = 3;
    ui.menu_mode_next = 1;
    ui.hud_alpha = -24;
}

// The prompt hidden, the loot rule or another menu message asked to close, and the personal menu closing.
void close_menu_windows(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    hide_message_at_once(ui.prompt_window);
    // The flag has to be cleared along with the message, because step_gate, clear_way_for_warp and
    // start_deferred_gate_warps all hold back while it is set.
    if (g.loot_rule_open) {
        close_menu_message(ui);
        g.loot_rule_open = false;
    } else if (menu_message_showing(ui)) {
        close_menu_message(ui);
    }
    start_closing_personal_menu(ui);
}

// The chat entry as a reset leaves it: the open line becomes the previous one.
void reset_chat_input(FieldUi& ui) {
    // The cancelled line is replaced only if a line was open, so a second reset does not wipe it.
    // The reset below empties the entry whatever the move left in it.
    if (ui.chat.line) ui.chat.cancelled_line = std::move(ui.chat.line);
    ui.chat.line.reset();
    ui.chat_log.tell_query.reset();
}

void open_gate_window(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    // Lists from an earlier visit are dropped and the request flags cleared, so the window does
    // not show old entries or stay locked by a request that was pending before.
    g.saved_keywords.reset();
    g.server_lists_requested = 0;
    g.word_list_request_pending = 0;
    ui.windows.gate.opening_reported = false;
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    g.at_gate = 1;
    g.gate_active = 1;
    ui.gate_list_open = 1;
    // Both alphas start at 0, and phase 1 in step_gate raises them to 128 before the pages take
    // input.
    g.gate_alpha = {0, 0};
    g.gate_cursor = 0;
    g.gate_page = 0;
    g.chosen_server.reset();
    g.warp_words.reset();
    g.warp_countdown_active = 0;
    g.warp_begin_sent = 0;
    ui.gate_value_pending = 0;
    ui.gate_step_pending = 0;
    reset_trail(g);
    g.gate_event_request = {1, GATE_RING_OPEN};
    ui.menu_mode_next = 3;
}

// Does nothing when the window is closed or already closing, so the ring's closing event is set
// once. at_gate and gate_active stay set until step_gate has finished the fade.
void close_gate_list(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    if (ui.gate_list_open != 1 && ui.gate_list_open != 2) return;
    ui.gate_list_open = 3;
    g.gate_event_request = {1, GATE_RING_CLOSED};
    ui.menu_mode_next = 1;
    ui.hud_alpha = -24;
}

void step_command_menu(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    // Without a layout n is 0 and navigate does nothing. The switch below goes by row number, just
    // like command_available, and not by the label indices in the layout.
    const std::size_t n = g.gate_menu_layout ? g.gate_menu_layout->labels.size() : 0;
    if (pressed(pressed_word, PAD_CROSS)) {
        push_ui_event(ui, SOUND_BACK);
        close_gate_list(ui);
        return;
    }
    if (pressed(pressed_word, PAD_CIRCLE)) {
        push_ui_event(ui, SOUND_DECIDE);
        switch (g.gate_cursor) {
            case 0: random_gate_words(ui); break;
            case 1:
                if (words_ready(ui)) begin_new_keyword(ui);
                break;
            case 2:
            case 3: {
                // Rows 2 and 3 have the same numbers as the origins Word List and Warp History, so
                // the row can be stored directly. Reordering the rows would break this.
                g.keyword_origin = static_cast<std::uint8_t>(g.gate_cursor);
                const auto* list = !g.saved_keywords         ? nullptr
                                   : g.keyword_origin == 2 ? &g.saved_keywords->word_list
                                                           : &g.saved_keywords->warp_history;
                if (!list || list->empty()) {
                    push_ui_event(ui, SOUND_BACK);
                } else {
                    g.keyword_list_cursor = 0;
                    g.keyword_list_scroll = 0;
                    g.gate_page = 2;
                    reset_trail(g);
                }
                break;
            }
            case 4:
                if (!g.server_rows.empty()) {
                    g.gate_page = 3;
                    // gate_cursor is shared by the command menu, the server list and the confirm
                    // box, so it has to be set whenever one of them is entered.
                    g.gate_cursor = 0;
                }
                break;
            default: break;
        }
        return;
    }
    navigate(ui, g.gate_cursor, n, repeating, false);
}

void step_part_choice(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    // The stage indexes arrays of three parts, so it must be 0 to 2; step_open_page makes sure of
    // that.
    const std::uint8_t p = g.keyword_stage;
    const std::vector<std::uint32_t> list = gate_part_words(ui, p);
    const std::size_t n = list.size();
    std::uint64_t& cursor = g.part_cursor[p];
    // The list is collected anew on each call and can be shorter than last time, so the cursor is
    // pulled back to the last row. With an empty list it is left as it is, and Circle is ignored
    // below.
    if (n > 0 && cursor >= n) cursor = n - 1;
    if (navigate(ui, cursor, n, repeating, false)) {
        g.part_scroll[p] = follow_scroll(cursor, g.part_scroll[p], n);
        return;
    }
    if (pressed(pressed_word, PAD_CROSS)) {
        push_ui_event(ui, SOUND_BACK);
        if (p == 0) {
            g.gate_page = 0;
            g.gate_cursor = 1;
        } else {
            // The cursor and scroll of the earlier part are untouched, so the player comes back to
            // the word chosen there.
            g.keyword_stage = static_cast<std::uint8_t>(p - 1);
        }
        reset_trail(g);
        return;
    }
    if (pressed(pressed_word, PAD_CIRCLE) && n > 0) {
        push_ui_event(ui, SOUND_DECIDE);
        g.keyword_words[p] = list[cursor];
        // Parts A and B lead to the next stage. Part C goes from stage 2 straight to 4, and the
        // attributes are composed only now because they need all three words.
        if (p < 2) {
            g.keyword_stage = static_cast<std::uint8_t>(p + 1);
        } else {
            g.keyword_attrs = compose(ui, g.keyword_words);
            g.keyword_stage = 4;
            g.keyword_confirm_cursor = 0;
        }
        reset_trail(g);
    }
}

void step_keyword_confirm(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    // While a Word List request is pending all input is ignored, Cross included, so the same
    // change cannot be requested twice from here.
    if (g.word_list_request_pending == 1) return;
    if (navigate(ui, g.keyword_confirm_cursor, 3, repeating, true)) return;
    if (pressed(pressed_word, PAD_CROSS)) {
        cancel_keyword_confirm(ui);
        return;
    }
    if (!pressed(pressed_word, PAD_CIRCLE)) return;
    switch (g.keyword_confirm_cursor) {
        case 0:
            push_ui_event(ui, SOUND_DECIDE);
            // Page 5 has no input handler, so the request cannot be raised again while the answer
            // is awaited.
            g.gate_page = 5;
            raise_request(ui, words_request(28, g.keyword_words));
            break;
        case 1: cancel_keyword_confirm(ui); break;
        default:
            // Without the saved lists nobody can tell whether the keyword is already in the Word
            // List, and the value sent below depends on that.
            if (!g.saved_keywords) {
                push_ui_event(ui, SOUND_BACK);
                break;
            }
            push_ui_event(ui, SOUND_DECIDE);
            g.word_list_request_pending = 1;
            {
                UiRequest r = words_request(5, g.keyword_words);
                // The value is 0 for a keyword that is already in the Word List and 1 for one that
                // is not, so a single row serves both cases.
                r.value = keyword_in_word_list(g) ? 0 : 1;
                r.area_server = ui.area_server;
                raise_request(ui, r);
            }
            break;
    }
}

void step_saved_list(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    // Gives the reference below an empty list to bind to that outlives the call when there are no
    // saved lists or the origin is neither 2 nor 3.
    static const std::vector<KeywordTriple> none;
    const std::vector<KeywordTriple>& list = !g.saved_keywords      ? none
                                             : g.keyword_origin == 2 ? g.saved_keywords->word_list
                                             : g.keyword_origin == 3 ? g.saved_keywords->warp_history
                                                                     : none;
    const std::size_t n = list.size();
    if (n > 0 && g.keyword_list_cursor >= n) g.keyword_list_cursor = n - 1;
    // An empty list acts like Cross. This happens when the lists are dropped while the page is
    // open, as set_current_area_server does on a change of server. The cursor returns to the row
    // the page was opened from.
    if (n == 0 || pressed(pressed_word, PAD_CROSS)) {
        g.gate_page = 0;
        g.gate_cursor = g.keyword_origin == 3 ? 3 : 2;
        reset_trail(g);
        push_ui_event(ui, SOUND_BACK);
        return;
    }
    if (navigate(ui, g.keyword_list_cursor, n, repeating, true)) {
        g.keyword_list_scroll = follow_scroll(g.keyword_list_cursor, g.keyword_list_scroll, n);
        return;
    }
    if (pressed(pressed_word, PAD_CIRCLE)) {
        show_complete_keyword(ui, list[g.keyword_list_cursor]);
        push_ui_event(ui, SOUND_DECIDE);
    }
}

void step_server_list(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    if (pressed(pressed_word, PAD_CROSS)) {
        push_ui_event(ui, SOUND_BACK);
        g.gate_page = 0;
        g.gate_cursor = 4;
        return;
    }
    if (pressed(pressed_word, PAD_CIRCLE)) {
        if (g.gate_cursor >= g.server_rows.size()) return;
        const std::uint16_t id = g.server_rows[g.gate_cursor];
        // A refused server leaves page, cursor and chosen_server unchanged. An unknown character
        // level also counts as refused.
        if (!gate_server_enterable(ui, id)) {
            push_ui_event(ui, SOUND_REFUSED);
            return;
        }
        push_ui_event(ui, SOUND_DECIDE);
        // The choice is kept for the request on the next page, and also so that going back can put
        // the cursor on the same server.
        g.chosen_server = id;
        g.gate_page = 4;
        g.gate_cursor = 0;
        if (ui.window_skins) {
            desktop::MessageLines lines;
            lines[0] = message_bytes(data::encode_native_text(fmt::format("{} Warp to this area?", gate_server_name(ui, id))));
            desktop::open_message_window(ui.windows.menu_message, lines, player_name_pair(ui));
        }
        return;
    }
    navigate(ui, g.gate_cursor, g.server_rows.size(), repeating, false);
}

// Looks for the server by id because its row may have moved since it was chosen. A missing id, or
// one no longer listed, gives row 0.
std::uint64_t row_of_server(const RiftGateState& g, std::optional<std::uint16_t> id) {
    if (!id) return 0;
    const auto found = std::ranges::find(g.server_rows, *id);
    return found == g.server_rows.end() ? 0 : static_cast<std::uint64_t>(found - g.server_rows.begin());
}

void step_server_confirm(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    if (pressed(pressed_word, PAD_CIRCLE)) {
        push_ui_event(ui, SOUND_DECIDE);
        hide_menu_message(ui);
        // Row 0 accepts and waits on page 5 for the answer. Row 1 does the same as Cross below and
        // returns to the list, on the row of the chosen server.
        if (g.gate_cursor == 0) {
            g.gate_page = 5;
            if (g.chosen_server) raise_request(ui, server_request(27, *g.chosen_server));
        } else {
            g.gate_page = 3;
            g.gate_cursor = row_of_server(g, g.chosen_server);
        }
        return;
    }
    if (pressed(pressed_word, PAD_CROSS)) {
        push_ui_event(ui, SOUND_BACK);
        g.gate_page = 3;
        g.gate_cursor = row_of_server(g, g.chosen_server);
        return;
    }
    navigate(ui, g.gate_cursor, 2, repeating, false);
}

void step_open_page(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    switch (g.gate_page) {
        case 0: step_command_menu(ui, pressed_word, repeating); break;
        case 1:
            // Stage 4 is the finished keyword, and stages 0 to 2 are indices into the part arrays.
            // Stage 3 takes no input.
            if (g.keyword_stage == 4) {
                step_keyword_confirm(ui, pressed_word, repeating);
            } else if (g.keyword_stage <= 2) {
                step_part_choice(ui, pressed_word, repeating);
            }
            break;
        case 2: step_saved_list(ui, pressed_word, repeating); break;
        case 3: step_server_list(ui, pressed_word, repeating); break;
        case 4: step_server_confirm(ui, pressed_word, repeating); break;
        default: break;  // 5: waiting for the server
    }
}

// Steps 1 to 4; whether the gate took the input.
bool step_gate(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    RiftGateState& g = gate_of(ui);
    bool running = false;
    // The countdown runs in every window phase. Starting from 0, the third call raises the begin
    // request once, guarded by warp_begin_sent, and the 106th raises the final request and stops
    // the count. A chosen server takes precedence over words, so the start functions clear the
    // target they do not use.
    if (g.warp_countdown_active == 1) {
        if (g.warp_countdown < 0xFFFF) ++g.warp_countdown;
        if (g.warp_countdown >= 3 && g.warp_begin_sent == 0) {
            if (g.chosen_server) {
                raise_request(ui, server_request(25, *g.chosen_server));
            } else if (g.warp_words) {
                raise_request(ui, words_request(29, *g.warp_words));
            }
            g.warp_begin_sent = 1;
        }
        if (g.warp_countdown > 105) {
            if (g.chosen_server) {
                raise_request(ui, server_request(26, *g.chosen_server));
            } else if (g.warp_words) {
                raise_request(ui, words_request(30, *g.warp_words));
            }
            g.warp_countdown_active = 0;
        }
        // Read after the countdown step, so the call that ends the count can also let the window
        // close below.
        running = g.warp_countdown_active == 1;
    }

    // at_gate has to be set again after the window has closed, because phase 3 clears it at its
    // end. Until then neither the prompt nor Circle works.
    const bool usable = ui.menu_mode == 0 && !g.loot_rule_open && !menu_message_showing(ui) && g.at_gate == 1;

    // The prompt reaches 128 from 0 in six calls (24, 48, 72, 96, 120, 128) and fades out in five
    // (100, 72, 44, 16, 0). It stays up while the gate is active, even when a menu makes it
    // unusable.
    g.gate_prompt_alpha = g.gate_active == 1 || usable ? std::min(g.gate_prompt_alpha + 24, 128)
                                                       : std::max(g.gate_prompt_alpha - 28, 0);

    switch (ui.gate_list_open) {
        case 0:
            // The one case that returns false, which leaves the input to others.
            if (!g.gate_menu_layout || !usable || !pressed(pressed_word, PAD_CIRCLE)) return false;
            // A party member gets a notice instead of the window, and the press still counts as
            // used.
            if (ui.social.role == PARTY_ROLE_MEMBER) {
                FieldNotice notice;
                notice.kind = NoticeKind::LeaderOnlyGate;
                ui.field_notices.queue.push_back(notice);
                return true;
            }
            open_gate_window(ui);
            return true;
        case 1:
            for (std::int32_t& a : g.gate_alpha) a = std::min(a + 24, 128);
            if (g.gate_alpha[0] > 127) ui.gate_list_open = 2;
            // Cross also works during the fade-in. It may follow directly on the change to phase
            // 2, which close_gate_list accepts just like phase 1.
            if (pressed(pressed_word, PAD_CROSS)) close_gate_list(ui);
            return true;
        case 3:
            for (std::int32_t& a : g.gate_alpha) a = std::max(a - 28, 0);
            // The phase stays 3 until the fade is done and no countdown is running. Since this
            // branch returns true, the gate keeps the input to itself for the whole warp.
            if (g.gate_alpha[0] <= 0 && !running) {
                ui.gate_list_open = 0;
                g.at_gate = 0;
                g.gate_active = 0;
                reset_trail(g);
            }
            return true;
        case 2: step_open_page(ui, pressed_word, repeating); return true;
        default: return true;
    }
}

// The caller must first have set one of chosen_server and warp_words and cleared the other,
// because the countdown in step_gate reads its target from them.
void begin_warp(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    hide_menu_message(ui);
    g.gate_page = 5;
    g.warp_countdown_active = 1;
    g.warp_countdown = 0;
    g.warp_begin_sent = 0;
    g.at_gate = 1;
    g.gate_active = 1;
    g.gate_event_request = {1, GATE_RING_OPEN};
    ui.menu_mode_next = 3;
    switch (ui.gate_list_open) {
        case 1:
        case 2:
            ui.gate_list_open = 3;
            // An open window fades out during the countdown, so the opening event set above is
            // replaced by the closing one.
            g.gate_event_request[1] = GATE_RING_CLOSED;
            break;
        case 0:
            // With the window closed, phase 3 is entered at alpha 0. There is nothing to fade, but
            // the phase holds the input until the countdown ends, and the ring keeps its opening
            // event.
            ui.gate_list_open = 3;
            g.gate_alpha = {0, 0};
            break;
        default: break;
    }
}

// What could stand in the way of an authorised warp is closed; true when the warp can start at once.
bool clear_way_for_warp(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    reset_chat_input(ui);
    UiWindowStates& w = ui.windows;
    if (w.shop) {
        w.shop = false;
        ui.shop_window.reset();
        ui.shop_caption = 0;
        hide_message_at_once(ui.prompt_window);
        const std::int32_t sub = ui.request.target_action.target_kind;
        // A waiting request of kind 32 is dropped together with the shop only if it is a transfer
        // or has target kind 2, 3, 5 or 6; other requests stay.
        if (ui.request.kind == 32 && (ui.request.transfer || sub == 2 || sub == 3 || sub == 5 || sub == 6)) {
            ui.request = UiRequest{};
        }
    }
    if (w.interaction_menu) {
        w.interaction_menu = false;
        ui.menu_mode_next = 1;
    }
    if (w.trade) {
        // The id is copied out before the reset because the end request below still needs it.
        const std::uint64_t trade = *w.trade;
        w.trade.reset();
        ui.menu_mode_next = 1;
        // The request slot holds one request, so the trade end is stored only when the slot is
        // empty and does not overwrite one that is waiting.
        if (ui.request.kind == UI_REQUEST_EMPTY) {
            UiRequest r = gate_request(2);
            r.trade.type = TRADE_END;
            r.trade.first = trade;
            ui.request = r;
        }
    }
    // The state is tested before anything here is asked to close. If something was open the result
    // is false, even though its closing starts now, and the caller has to store the warp for
    // start_deferred_gate_warps.
    if (ui.menu_mode == 0 && !g.loot_rule_open && !menu_message_showing(ui)) return true;
    close_menu_windows(ui);
    return false;
}

// Reads the lowest byte first, so the result does not depend on the machine's byte order. The span
// must hold at least 8 bytes.
std::uint64_t le_u64(std::span<const std::uint8_t> bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    return v;
}

}  // namespace

// Packs a request into fixed positions: kind, value, two bytes of server id, and then the three
// words at offsets 4, 8 and 12. Numbers go lowest byte first, so server 0x0102 is stored as 02 01.
// Fields of the request that are not listed here are not carried.
std::array<std::uint8_t, GATE_REQUEST_BYTES> gate_request_bytes(const UiRequest& request) {
    std::array<std::uint8_t, GATE_REQUEST_BYTES> out{};
    out[0] = request.kind;
    out[1] = request.value;
    out[2] = static_cast<std::uint8_t>(request.area_server);
    out[3] = static_cast<std::uint8_t>(request.area_server >> 8);
    for (std::size_t w = 0; w < 3; ++w) {
        for (std::size_t b = 0; b < 4; ++b) out[4 + 4 * w + b] = static_cast<std::uint8_t>(request.words[w] >> (8 * b));
    }
    return out;
}

// Compares all three ids in order. The result is also false when the lists are not there, so
// callers that need to tell the two apart must check saved_keywords themselves, as
// step_keyword_confirm does.
bool keyword_in_word_list(const RiftGateState& g) {
    return g.saved_keywords && std::ranges::find(g.saved_keywords->word_list, g.keyword_words) !=
                                   g.saved_keywords->word_list.end();
}

// Publishing comes after the step, so the reports show the state that this input led to.
bool update_gate_window(FieldUi& ui, std::uint32_t pressed_word, std::uint32_t repeating) {
    const bool consumed = step_gate(ui, pressed_word, repeating);
    publish_gate_state(ui);
    return consumed;
}

// Clears what an earlier keyword left behind. Old cursors or words would otherwise show up as the
// selection in the new part lists.
void begin_new_keyword(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    g.part_cursor = {};
    g.part_scroll = {};
    g.keyword_confirm_cursor = 0;
    ui.gate_word_values = {};
    g.keyword_words = {};
    g.keyword_attrs.reset();
    g.keyword_stage = 0;
    g.keyword_origin = 0;
    g.gate_page = 1;
    g.gate_cursor = 0;
    reset_trail(g);
}

void random_gate_words(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    std::array<std::uint8_t, 24> bytes{};
    const auto fill = g.secure_fill ? g.secure_fill : protocol::fill_secure_random;
    KeywordTriple words{};
    // Random bytes, the word tables, the known keywords and a valid current server are all
    // required. If one is missing the loop does not run.
    bool ok = fill(bytes) && words_ready(ui) && gate_word_table_index(ui).has_value();
    for (std::uint8_t p = 0; ok && p < 3; ++p) {
        const std::vector<std::uint32_t> list = gate_part_words(ui, p);
        if (list.empty()) {
            ok = false;
            break;
        }
        // Each part uses its own 8 of the 24 bytes, so part 1 reads bytes 8 to 15. The remainder
        // picks the word: a value of 23 with 10 words gives index 3.
        const std::uint64_t r = le_u64(std::span<const std::uint8_t>(bytes).subspan(8 * p, 8));
        words[p] = list[r % list.size()];
    }
    if (!ok) {
        push_ui_event(ui, SOUND_BACK);
        return;
    }
    // The gate state is changed only after all three words were found, so a failed draw leaves the
    // command menu as it was.
    g.keyword_origin = 1;
    show_complete_keyword(ui, words);
}

// Goes back to where the keyword came from. A saved one returns to its list with the cursor kept,
// a self-made one to the choice of part C on the same page, and a random one to row 0 of the menu.
void cancel_keyword_confirm(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    push_ui_event(ui, SOUND_BACK);
    if (g.keyword_origin == 2 || g.keyword_origin == 3) {
        g.gate_page = 2;
    } else if (g.keyword_origin == 0) {
        g.keyword_stage = 2;
    } else {
        g.gate_page = 0;
        g.gate_cursor = 0;
    }
    reset_trail(g);
}

std::optional<std::uint8_t> gate_word_table_index(const FieldUi& ui) {
    const std::uint16_t id = ui.area_server;
    if (id < 1 || id > GATE_SERVER_COUNT) return std::nullopt;
    // Servers 1 to 4 map to 0 to 3, while 5 and 6 share index 4: min(6, 5) - 1 = 4.
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(id, 5) - 1);
}

// Returns an empty list when the tables, the known keywords or a valid server are missing or the
// part is above 2. Callers treat that as nothing to choose from.
std::vector<std::uint32_t> gate_part_words(const FieldUi& ui, std::uint8_t part) {
    const auto& tables = ui.rift_gate.area_word_tables;
    const auto table = gate_word_table_index(ui);
    if (!ui.known_keywords || !tables || !tables->tables || !table || part > 2) return {};
    return collect_known_area_words(tables->tables->words, part, *table, *ui.known_keywords);
}

// Slot and id must both match. The result is a row position, so it also fits the names, which are
// kept in row order.
std::optional<std::size_t> gate_word_row_index(const GateWordTables& tables, std::uint8_t part, std::uint32_t id) {
    if (!tables.tables) return std::nullopt;
    const auto& rows = tables.tables->words;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].slot == part && rows[i].id == id) return i;
    }
    return std::nullopt;
}

const data::WordRow* gate_word_row(const GateWordTables& tables, std::uint8_t part, std::uint32_t id) {
    const auto index = gate_word_row_index(tables, part, id);
    return index ? &tables.tables->words[*index] : nullptr;
}

// Collects the words the panel currently stands on. At stage 1 that is the chosen part A, the part
// B word under the cursor, and null for part C. The pointers lead into the shared tables and are
// valid only as long as those exist.
std::array<const data::WordRow*, 3> selected_gate_rows(const FieldUi& ui) {
    const RiftGateState& g = ui.rift_gate;
    std::array<const data::WordRow*, 3> rows{};
    if (!g.area_word_tables) return rows;
    const GateWordTables& tables = *g.area_word_tables;
    if (g.keyword_stage == 4) {
        for (std::uint8_t p = 0; p < 3; ++p) rows[p] = gate_word_row(tables, p, g.keyword_words[p]);
        return rows;
    }
    if (g.keyword_stage > 2) return rows;
    const std::uint8_t stage = g.keyword_stage;
    for (std::uint8_t p = 0; p < stage; ++p) rows[p] = gate_word_row(tables, p, g.keyword_words[p]);
    const std::vector<std::uint32_t> list = gate_part_words(ui, stage);
    if (g.part_cursor[stage] < list.size()) rows[stage] = gate_word_row(tables, stage, list[g.part_cursor[stage]]);
    return rows;
}

std::string_view gate_server_symbol(std::uint16_t id) {
    return id >= 1 && id <= SERVER_SYMBOLS.size() ? SERVER_SYMBOLS[id - 1] : std::string_view{};
}

// An id out of range gives a fixed name. Without texts the town is empty, but the symbol and the
// space remain.
std::string gate_server_name(const FieldUi& ui, std::uint16_t id) {
    if (id < 1 || id > GATE_SERVER_COUNT) return "Zere Dezezu";
    const auto& texts = ui.rift_gate.server_texts;
    const std::string_view town = texts ? std::string_view(texts->town_names[id - 1]) : std::string_view{};
    return fmt::format("{} {}", gate_server_symbol(id), town);
}

bool gate_server_enterable(const FieldUi& ui, std::uint16_t id) {
    const auto& level = ui.rift_gate.character_level;
    return id >= 1 && id <= GATE_SERVER_COUNT && level && *level >= GATE_ENTRY_LEVELS[id - 1];
}

void install_gate_menu_layout(FieldUi& ui, GateMenuRows layout) { ui.rift_gate.gate_menu_layout = std::move(layout); }

void install_area_word_tables(FieldUi& ui, std::shared_ptr<const GateWordTables> tables) {
    remove_keyword_notices(ui.notification_feed);
    ui.rift_gate.area_word_tables = std::move(tables);
}

void install_gate_server_texts(FieldUi& ui, std::shared_ptr<const GateServerTexts> texts) {
    ui.rift_gate.server_texts = std::move(texts);
}

void set_current_area_server(FieldUi& ui, std::uint16_t id, std::span<const std::uint16_t> allowed) {
    RiftGateState& g = gate_of(ui);
    // The saved lists belong to one server, so a real change drops them and allows a new request.
    // Setting the same id again keeps them and just rebuilds the rows.
    if (id != ui.area_server) {
        g.saved_keywords.reset();
        g.server_lists_requested = 0;
    }
    ui.area_server = id;
    g.server_candidates = other_servers(id, allowed);
    refresh_server_rows(ui);
}

void refresh_server_rows(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    std::optional<std::uint16_t> remembered;
    // The id under the cursor is noted before the rows are replaced. If rows 2, 3, 4 become 3, 4
    // while the cursor is on server 4, it moves from row 2 to row 1. On other pages gate_cursor
    // belongs to a different list and is left alone.
    if (g.gate_cursor < g.server_rows.size()) remembered = g.server_rows[g.gate_cursor];
    g.server_rows = visible_servers(g.server_candidates, g.character_level);
    if (g.gate_page == 3) g.gate_cursor = row_of_server(g, remembered);
}

// Closes the window without a fade and cancels a running countdown as well as both deferred warps.
// The saved lists and server rows are kept.
void reset_gate_window(FieldUi& ui) {
    RiftGateState& g = gate_of(ui);
    hide_menu_message(ui);
    g.chosen_server.reset();
    g.warp_words.reset();
    g.gate_page = 0;
    g.warp_countdown_active = 0;
    g.warp_begin_sent = 0;
    ui.gate_value_pending = 0;
    ui.gate_step_pending = 0;
    ui.gate_list_open = 0;
    g.at_gate = 0;
    g.gate_active = 0;
    g.gate_alpha = {0, 0};
    reset_trail(g);
    g.gate_event_request = {1, GATE_RING_CLOSED};
    ui.menu_mode_next = 1;
    ui.hud_alpha = -24;
    publish_gate_state(ui);
}

void accept_server_warp(FieldUi& ui, std::uint16_t id) {
    if (clear_way_for_warp(ui)) {
        start_server_warp(ui, id);
        return;
    }
    ui.gate_value_pending = 1;
    ui.rift_gate.pending_warp_server = id;
    publish_gate_state(ui);
}

void accept_word_warp(FieldUi& ui, const KeywordTriple& words) {
    if (clear_way_for_warp(ui)) {
        start_word_warp(ui, words);
        return;
    }
    // Bit 0 marks the waiting word warp. The other bits of the field are kept here and when the
    // warp is started.
    ui.gate_step_pending |= 1;
    ui.rift_gate.pending_warp_words = words;
    publish_gate_state(ui);
}

void start_server_warp(FieldUi& ui, std::uint16_t id) {
    // Exactly one target may remain. In start_word_warp clearing the server is essential, because
    // step_gate looks at chosen_server first.
    ui.rift_gate.chosen_server = id;
    ui.rift_gate.warp_words.reset();
    begin_warp(ui);
    publish_gate_state(ui);
}

void start_word_warp(FieldUi& ui, const KeywordTriple& words) {
    ui.rift_gate.chosen_server.reset();
    ui.rift_gate.warp_words = words;
    begin_warp(ui);
    publish_gate_state(ui);
}

void start_deferred_gate_warps(FieldUi& ui) {
    // These are the conditions clear_way_for_warp tests, so a deferred warp starts once the menus
    // it asked to close are gone.
    if (ui.menu_mode != 0 || ui.rift_gate.loot_rule_open || menu_message_showing(ui)) return;
    if (ui.gate_value_pending != 0) {
        ui.gate_value_pending = 0;
        start_server_warp(ui, ui.rift_gate.pending_warp_server);
    }
    // If both warps are waiting they start one after the other in the same call. The word warp
    // prevails, because it clears the chosen server and restarts the countdown.
    if ((ui.gate_step_pending & 1) != 0) {
        ui.gate_step_pending = static_cast<std::uint8_t>(ui.gate_step_pending & ~1u);
        start_word_warp(ui, ui.rift_gate.pending_warp_words);
    }
}

void close_menus_on_transfer(FieldUi& ui) {
    reset_chat_input(ui);
    ui.gate_out_choice = 0;
    // Drops whatever request is waiting, unlike clear_way_for_warp, which is selective about it.
    ui.request = UiRequest{};
    close_menu_windows(ui);
}

void publish_gate_state(FieldUi& ui) {
    const RiftGateState& g = ui.rift_gate;
    GateReports& reports = ui.windows.gate;
    reports.window_state = ui.gate_list_open;
    reports.sub_step = g.gate_page;
    reports.chosen_server = ui.area_server;
    reports.selection_state = g.keyword_stage;
    reports.selected_words = g.keyword_words;
    ui.windows.gate_prompt_fade = g.gate_prompt_alpha;
    ui.gate_busy.countdown = g.warp_countdown_active;
    ui.gate_busy.deferred = static_cast<std::uint16_t>(ui.gate_value_pending | (ui.gate_step_pending & 1));
    // Also true during the countdown of a warp, since begin_warp sets page 5 and the window phase
    // is 3 until the count ends.
    ui.gate_busy.awaiting_server = ui.gate_list_open != 0 && g.gate_page == 5 ? 1 : 0;
    const auto rows = selected_gate_rows(ui);
    for (std::size_t p = 0; p < rows.size(); ++p) {
        // Parts without a row are emptied explicitly, so no id from an earlier selection stays
        // behind.
        ui.selected_gate_word_ids[p] = rows[p] ? std::optional<std::uint32_t>(rows[p]->id) : std::nullopt;
    }
}

}  // namespace ostwend::fieldui
