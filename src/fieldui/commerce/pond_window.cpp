/*
 * Runs the pond dialogue from invitation to farewell and draws it. Each update reads the pad,
 * moves a state machine and queues requests in the window's outgoing list; the server's answers
 * arrive through apply_pond_state and queue_pond_receipts, which switch the state directly. The
 * window's own changes are first stored as a pending state and take effect once the shared alpha
 * has faded to 0. The message window runs beside this with its own fade, and the pond is dropped
 * when alpha, message and outgoing queue are all finished.
 */
#include "fieldui/commerce/pond_window.hpp"

#include "data/tables/lathrim_pond_text.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "fieldui/core/list_widgets.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/equipment_page.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/list_pages.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::fieldui {

namespace {

// Each byte is 0x80, that is 128, the same value POND_TEXT holds in its three channels, so message
// text and menu text match.
constexpr std::uint64_t POND_TEXT_COLOURS = 0x8080808080808080ull;
constexpr TextColour POND_TEXT{128, 128, 128};

// The logger is built on the first call and shared by later ones.
const platform::Logger& pond_log() {
    static const platform::Logger logger("ostwend_fieldui::pond");
    return logger;
}

// Clears what the cursors remember from the previous list or menu, so a trail does not start from
// a row that belonged to another screen.
void pond_reset_widgets(PondWindow& w) {
    w.list_trail.last_row = CURSOR_NO_ROW;
    w.menu_trail.last_row = CURSOR_NO_ROW;
    w.scroll_slots.fill(0);
}

// Text and frame have separate states, and both must be hidden before the window may be dropped.
bool pond_message_closed(const desktop::MessageWindow& m) {
    return m.text_state == desktop::WINDOW_HIDDEN && m.frame_state == desktop::WINDOW_HIDDEN;
}

// Hands one frame of input to the message and forwards its sounds as UI events. True means the
// message reported that it is done, which callers take as the player having read it.
bool pond_run_message(FieldUi& ui, desktop::MessageWindow& window, const FrameInput& in) {
    std::vector<desktop::UiSound> sounds;
    const std::uint32_t done = desktop::message_window_input(window, in.pressed, in.repeat, PAD_CIRCLE, sounds);
    for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
    return done != 0;
}

// Works on a cloned list, so the sort leaves the inventory's own order alone. Rows with equal
// slots keep their relative order.
std::vector<InventoryRow> pond_throwable_rows(const InventoryLists& lists) {
    std::vector<InventoryRow> rows = clone_bag_equipment_rows(lists.equipment_rows);
    std::ranges::stable_sort(rows, {}, &InventoryRow::slot);
    return rows;
}

// Rebuilds the rows from the live inventory and pulls the cursor back into range. Without an
// inventory the old rows stay. Pointers from selected_pond_row do not survive this call.
void pond_refresh(FieldUi& ui, PondWindow& w) {
    if (!ui.inventory) return;
    w.rows = pond_throwable_rows(*ui.inventory);
    w.inventory_key = ui.inventory->stamp;
    if (w.rows.empty()) {
        w.cursor = 0;
        w.scroll = 0;
    } else {
        // The cursor is clamped first because the scroll is limited by it: with 5 rows left,
        // cursor 7 and scroll 6 both become 4. The empty case is split off above since size() - 1
        // would wrap around.
        w.cursor = std::min<std::uint64_t>(w.cursor, w.rows.size() - 1);
        w.scroll = std::min(w.scroll, w.cursor);
    }
}

// Only records the wish. update_pond_window fades the window out first and then calls
// pond_enter_pending, so the current state stays in force until then.
void pond_go(PondWindow& w, PondState next) { w.pending_state = static_cast<std::uint8_t>(next); }

// True when the player has already responded to the server state now held, which blocks a second
// answer. A marker of stage 4, mode 1, text 7 matches stage 4 with text 7, but not stage 4 without
// a text. The starting mode 2 matches nothing.
bool pond_acted(const PondWindow& w) {
    if (!w.server_state) return false;
    const ServerPondState& s = *w.server_state;
    if (w.answered.stage != s.stage) return false;
    if (w.answered.mode == 1) return s.has_text && w.answered.text == s.text;
    if (w.answered.mode == 0) return !s.has_text;
    return false;
}

// The text is copied even when has_text is false; pond_acted ignores it in mode 0.
PondMarker pond_marker_of(const ServerPondState& s) {
    return {.stage = s.stage, .mode = static_cast<std::uint8_t>(s.has_text ? 1 : 0), .text = s.text};
}

// Moves through n entries with wrap-around; n must not be 0. Adding n before subtracting keeps the
// unsigned value from passing below zero: with n = 3, up from 0 gives (0 + 3 - 1) % 3 = 2. Up wins
// if both directions are held.
void pond_menu_move(FieldUi& ui, std::uint64_t& cursor, std::uint64_t n, std::uint32_t repeat) {
    const std::uint64_t before = cursor;
    if (repeat & PAD_UP) cursor = (cursor + n - 1) % n;
    else if (repeat & PAD_DOWN) cursor = (cursor + 1) % n;
    if (cursor != before) push_ui_event(ui, SOUND_CURSOR);
}

// Completes a change asked for by pond_go; the caller has already brought alpha to 0. The pending
// mark is cleared here, otherwise the next update would fade out and enter the same state again.
void pond_enter_pending(FieldUi& ui, PondWindow& w) {
    const auto next = static_cast<PondState>(w.pending_state);
    w.state = next;
    w.pending_state = POND_NO_PENDING_STATE;
    pond_reset_widgets(w);
    // The list is read afresh on entry, and an empty bag diverts to NothingToThrow with its own
    // text. Coming back from the status view or the question also passes here, so the cursor
    // returns to the first row.
    if (next == PondState::ThrowList) {
        pond_refresh(ui, w);
        if (w.rows.empty()) {
            show_pond_text(w, 1, player_name_pair(ui));
            w.state = PondState::NothingToThrow;
        } else {
            w.cursor = 0;
            w.scroll = 0;
        }
    } else if (next == PondState::ConfirmThrow) {
        // The text is opened while the cursor still stands on the chosen row, because
        // show_pond_text may take the item name from it.
        w.menu_cursor = 0;
        show_pond_text(w, 2, player_name_pair(ui));
    }
    // Tests w.state rather than next, since an empty list may just have replaced ThrowList by
    // NothingToThrow, which starts dark.
    const bool lit = w.state == PondState::ThrowList || w.state == PondState::StatusView ||
                     w.state == PondState::ConfirmThrow;
    w.alpha = lit ? 24 : 0;
}

// Turns the confirmed row into a throw request. The rows are not refreshed while the question is
// open, so the item is looked up again in the live inventory, and the slot and key sent come from
// that lookup. If the item is gone, the window goes back to the list and sends nothing.
void pond_confirm_throw(FieldUi& ui, PondWindow& w) {
    const InventoryRow* row = selected_pond_row(w);
    if (row == nullptr || row->kind != InventoryRowKind::BagEquipment || !ui.inventory) {
        pond_go(w, PondState::ThrowList);
        return;
    }
    const auto found = find_throw_slot(row->id, row->category, row->slot, *ui.inventory);
    if (!found) {
        pond_go(w, PondState::ThrowList);
        return;
    }
    w.outgoing.push_back({.kind = POND_THROW,
                          .slot = found->first,
                          .item_id = row->id,
                          .category = row->category,
                          .inventory_key = found->second});
    // Set directly, without a pending fade: pond_fade lowers alpha in this state, and no input is
    // taken until the server's state or receipts arrive.
    w.state = PondState::AwaitingServer;
}

// Handles the player's part of a server stage: stage 4 is a three-way choice, a few others are
// texts to read, and the rest wait for the next server state. Each response records the marker, so
// one server state gets at most one response.
void pond_step_dialogue(FieldUi& ui, PondWindow& w, const FrameInput& in) {
    if (!w.server_state) {
        // The flag is shared with apply_pond_state, so a window logs one warning in total,
        // whichever problem comes first.
        if (!w.bad_state_logged) pond_log().warn("pond dialogue without a server state; waiting for one");
        w.bad_state_logged = true;
        return;
    }
    if (pond_acted(w)) return;
    const ServerPondState& s = *w.server_state;
    if (s.stage == 4) {
        pond_menu_move(ui, w.menu_cursor, 3, in.repeat);
        if (in.pressed & PAD_CIRCLE) {
            push_ui_event(ui, SOUND_DECIDE);
            // The menu row is the answer number itself, so the entry order in draw_pond_window
            // must stay Neither, Golden Axe, Silver Axe for 0, 1, 2.
            w.outgoing.push_back({.kind = POND_ANSWER, .answer = static_cast<std::uint8_t>(w.menu_cursor)});
            w.answered = pond_marker_of(s);
            ask_message_close(w.message);
        }
        return;
    }
    // Stages whose text the player dismisses; finishing it sends POND_CONTINUE. In other stages
    // the message takes no input here.
    static constexpr std::array<std::uint8_t, 5> READ_STAGES{6, 9, 10, 13, 16};
    if (std::ranges::count(READ_STAGES, s.stage) == 0) return;
    if (pond_run_message(ui, w.message, in)) {
        w.outgoing.push_back({.kind = POND_CONTINUE});
        w.answered = pond_marker_of(s);
    }
}

// Feeds the received items to the receipt display and closes the pond once that reports idle. No
// leave request is queued on this path, unlike leave_pond.
void pond_step_receipts(FieldUi& ui, PondWindow& w, const FrameInput& in, const data::Catalog* catalog) {
    while (!w.received.empty()) {
        w.receipt_queue.items.push_back(w.received.front());
        w.received.pop_front();
    }
    // Starts true so that without a catalog, when nothing can be shown, the window moves on to
    // closing instead of waiting.
    bool idle = true;
    if (catalog) {
        std::vector<desktop::UiSound> sounds;
        const desktop::NameSubstitution names = player_name_pair(ui);
        const ReceiptTargets targets{w.message, names, sounds, ui.chat_log, ui.notification_feed,
                                     ui.notices.timed_notices};
        const ReceiptProgress progress =
            show_item_receipt(w.receipt_queue, targets, {.pressed = in.pressed, .repeating = in.repeat}, *catalog,
                              notice_routing_from_bytes(ui.display_flags.routing), ReceiptKind::Other);
        for (const desktop::UiSound& sound : sounds) push_ui_event(ui, sound.number);
        if (progress.worked) push_ui_event(ui, SOUND_NOTICE);
        idle = progress.idle;
    }
    if (idle) {
        pond_go(w, PondState::Closing);
        pond_reset_widgets(w);
        ask_message_close(w.message);
    }
}

void pond_step_input(FieldUi& ui, PondWindow& w, const FrameInput& in, const data::Catalog* catalog) {
    const bool confirm = (in.pressed & PAD_CIRCLE) != 0;
    // Confirm takes precedence: with both buttons pressed in one frame, cancel is false.
    const bool cancel = !confirm && (in.pressed & PAD_CROSS) != 0;
    switch (w.state) {
        case PondState::Invitation:
            pond_menu_move(ui, w.menu_cursor, 2, in.repeat);
            if (cancel) {
                push_ui_event(ui, SOUND_BACK);
                leave_pond(w);
            } else if (confirm) {
                push_ui_event(ui, SOUND_DECIDE);
                if (w.menu_cursor == 0) {
                    ask_message_close(w.message);
                    pond_go(w, PondState::ThrowList);
                } else {
                    leave_pond(w);
                }
            }
            return;
        case PondState::NothingToThrow:
            if (pond_run_message(ui, w.message, in)) leave_pond(w);
            return;
        case PondState::ThrowList: {
            // The bag can run empty while the list is open, as the rows are refreshed each step.
            // The count passed on is then 1 rather than 0, and confirm does nothing because no row
            // is selected.
            const std::uint64_t n = std::max<std::uint64_t>(w.rows.size(), 1);
            if (step_list_cursor(w.cursor, w.scroll, w.pointer_highlight, n, in.repeat)) push_ui_event(ui, SOUND_CURSOR);
            if (in.pressed & PAD_TRIANGLE) {
                push_ui_event(ui, SOUND_DECIDE);
                pond_go(w, PondState::StatusView);
                ui.windows.equipment_detail_cursor = {0, 0};
                ui.show_equipped = 0;
            } else if (cancel) {
                push_ui_event(ui, SOUND_BACK);
                leave_pond(w);
            } else if (confirm && selected_pond_row(w)) {
                push_ui_event(ui, SOUND_DECIDE);
                pond_go(w, PondState::ConfirmThrow);
            }
            return;
        }
        // Cross, and Circle on the second entry, both return to the list; Circle on the first
        // entry throws. The question's message is asked to close in either case.
        case PondState::ConfirmThrow:
            pond_menu_move(ui, w.menu_cursor, 2, in.repeat);
            if (!confirm && !cancel) return;
            push_ui_event(ui, confirm ? SOUND_DECIDE : SOUND_BACK);
            ask_message_close(w.message);
            if (confirm && w.menu_cursor == 0) pond_confirm_throw(ui, w);
            else pond_go(w, PondState::ThrowList);
            return;
        case PondState::ServerDialogue: pond_step_dialogue(ui, w, in); return;
        case PondState::Receipts: pond_step_receipts(ui, w, in, catalog); return;
        // No input here: the status view is handled in update_pond_window, and the other two wait
        // for the server or for the fade.
        case PondState::StatusView:
        case PondState::AwaitingServer:
        case PondState::Closing: return;
    }
}

// One fade step for the current state, up by 24 or down by 28 within 0..128. From dark to full
// takes six steps (24, 48, 72, 96, 120, 128), from full to dark five (100, 72, 44, 16, 0).
void pond_fade(PondWindow& w) {
    bool rise = false;
    switch (w.state) {
        case PondState::ThrowList:
        case PondState::StatusView: rise = true; break;
        case PondState::Invitation:
        case PondState::ConfirmThrow: rise = !pond_acted(w); break;
        case PondState::ServerDialogue:
            // At stage 4 alpha belongs to the answer menu and falls once an answer is given; at
            // other stages the server's keeper flag decides whether the name plate is lit.
            rise = w.server_state && (w.server_state->stage == 4 ? !pond_acted(w) : w.keeper != 0);
            break;
        default: break;
    }
    w.alpha = rise ? std::min(w.alpha + 24, 128) : std::max(w.alpha - 28, 0);
}

}  // namespace

std::vector<std::uint8_t> pond_request_bytes(const PondRequest& r) {
    std::vector<std::uint8_t> out{r.kind};
    // A throw takes 13 bytes: kind, slot, two for the item id, category, eight for the key, low
    // bytes first, so id 0x0123 goes out as 23 01. An answer takes 2 bytes; leave and continue are
    // the kind byte alone.
    if (r.kind == POND_THROW) {
        out.push_back(r.slot);
        out.push_back(static_cast<std::uint8_t>(r.item_id));
        out.push_back(static_cast<std::uint8_t>(r.item_id >> 8));
        out.push_back(r.category);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(r.inventory_key >> (8 * i)));
    } else if (r.kind == POND_ANSWER) {
        out.push_back(r.answer);
    }
    return out;
}

std::string pond_keeper_name(std::int32_t area_level, std::uint16_t area_server) {
    // The clamp also lifts 0 to 1, for callers that have not checked the range as open_pond does.
    const unsigned level = std::clamp<unsigned>(area_server, 1, 5);
    return fmt::format("{} Lv. {}", area_level < 17 ? "Monsieur" : "Grandpa", level);
}

bool open_pond(FieldUi& ui, std::int32_t area_level, std::uint16_t area_server) {
    if (ui.pond_window || ui.personal_page != 255 || ui.menu_mode != 0 || ui.windows.talk_sequence ||
        !menu_message_at_rest(ui.windows.menu_message) || !ui.inventory) {
        return false;
    }
    // Server 6 holds the fifth keeper level, as its shops hold the fifth stock.
    if (area_server < 1 || area_server > 6) return false;
    // Built aside and moved in when complete. It starts in Invitation with alpha 0, so the first
    // updates fade the menu in.
    PondWindow w;
    w.rows = pond_throwable_rows(*ui.inventory);
    w.keeper_name = pond_keeper_name(area_level, area_server);
    w.player_name = ui.own_record ? ui.own_record->name : std::string{};
    w.inventory_key = ui.inventory->stamp;
    pond_reset_widgets(w);
    show_pond_text(w, 0, player_name_pair(ui));
    ui.pond_window = std::move(w);
    ui.windows.pond = true;
    // The list's description panel lives in FieldUi, not in the pond, so it is reset here and
    // again when the pond ends.
    ui.list_message = desktop::MessageWindow{};
    push_ui_event(ui, SOUND_WINDOW_OPEN);
    return true;
}

void update_pond_window(FieldUi& ui, const FrameInput& input, const data::Catalog* catalog) {
    if (!ui.pond_window) return;
    // The window is taken out for the step so helpers can change it and ui side by side. While it
    // is out, ui.pond_window is empty, and it must be put back below unless the pond is done.
    PondWindow w = std::move(*ui.pond_window);
    ui.pond_window.reset();
    const bool listing = w.state == PondState::Invitation || w.state == PondState::NothingToThrow ||
                         w.state == PondState::ThrowList;
    // Refreshed only while no change is pending. The question and the status view keep their rows,
    // so the chosen row cannot shift under the cursor.
    if (w.pending_state == POND_NO_PENDING_STATE && listing) pond_refresh(ui, w);
    // Input is ignored while a change is pending. If alpha is already 0, the new state is entered
    // in this same step.
    if (w.pending_state != POND_NO_PENDING_STATE) {
        w.alpha = std::max(w.alpha - 28, 0);
        if (w.alpha == 0) pond_enter_pending(ui, w);
    } else if (w.state == PondState::StatusView) {
        if (input.pressed & PAD_CROSS) {
            push_ui_event(ui, SOUND_BACK);
            ui.show_equipped = 0;
            pond_go(w, PondState::ThrowList);
        } else if (catalog) {
            // The window goes back into ui for this call and is taken out again after it. The call
            // must leave it there, since it is dereferenced without a test.
            ui.pond_window = std::move(w);
            move_equipment_cursor(ui, *catalog, input.repeat);
            w = std::move(*ui.pond_window);
            ui.pond_window.reset();
        }
        w.alpha = std::min(w.alpha + 24, 128);
    } else {
        pond_step_input(ui, w, input, catalog);
        // Skipped when the input just asked for a new state; the next update then starts the
        // fade-out from the current alpha.
        if (w.pending_state == POND_NO_PENDING_STATE) pond_fade(w);
    }
    // The queue must be empty as well: dropping the window while the leave request still waits for
    // take_pond_request would lose it.
    const bool done = w.state == PondState::Closing && w.alpha == 0 && pond_message_closed(w.message) &&
                      w.outgoing.empty();
    if (done) {
        ui.list_message = desktop::MessageWindow{};
    } else {
        ui.pond_window = std::move(w);
    }
    ui.windows.pond = ui.pond_window.has_value();
}

// Takes over a server state and puts the window into the dialogue at once. Only a change of stage
// or text counts as new, so a repeated state neither restarts the message nor allows a second
// answer.
void apply_pond_state(FieldUi& ui, const ServerPondState& state, bool close_message, bool keeper) {
    if (!ui.pond_window) return;
    PondWindow& w = *ui.pond_window;
    // Relies on Receipts and Closing being the last two values of PondState; a value added after
    // them would be refused here too.
    if (static_cast<std::uint8_t>(w.state) >= static_cast<std::uint8_t>(PondState::Receipts) ||
        w.pending_state == static_cast<std::uint8_t>(PondState::Receipts)) {
        return;
    }
    if (state.has_text && state.text >= data::POND_TEXT_COUNT) {
        if (!w.bad_state_logged) pond_log().warn("pond state names text {}, past the last text; ignored", state.text);
        w.bad_state_logged = true;
        return;
    }
    // A reference to the stored state, so w.server_state may be assigned only after the
    // comparisons below.
    const std::optional<ServerPondState>& old = w.server_state;
    const bool same = old && old->stage == state.stage && old->has_text == state.has_text &&
                      (!state.has_text || old->text == state.text);
    if (!same) {
        // Mode 2 forgets the last response and opens the window to input again.
        w.answered.mode = 2;
        // A new choice starts on the first entry and fades in from dark.
        if (state.stage == 4) {
            w.menu_cursor = 0;
            w.alpha = 0;
            pond_reset_widgets(w);
        }
    }
    // A new stage with the same text leaves the open message as it is; losing the text, or a first
    // state without one, closes it.
    const bool new_text = state.has_text && (!old || !old->has_text || old->text != state.text);
    if (new_text) show_pond_text(w, state.text, player_name_pair(ui));
    else if (!state.has_text && (!old || old->has_text)) ask_message_close(w.message);
    // Comes after the text handling, so the request also reaches a text opened in this call.
    if (close_message) ask_message_close(w.message);
    w.keeper = keeper ? 1 : 0;
    w.server_state = state;
    w.state = PondState::ServerDialogue;
    // Drops a change that was still waiting for its fade, which would otherwise replace the
    // dialogue.
    w.pending_state = POND_NO_PENDING_STATE;
}

void queue_pond_receipts(FieldUi& ui, std::span<const ReceiptItem> items, bool present) {
    if (!ui.pond_window) return;
    PondWindow& w = *ui.pond_window;
    // Items are kept even without `present`. A later call with `present` shows them, even if it
    // brings no items itself; during Receipts the next step picks up new ones.
    w.received.insert(w.received.end(), items.begin(), items.end());
    if (!present || w.received.empty() || w.state == PondState::Receipts || w.state == PondState::Closing) return;
    w.state = PondState::Receipts;
    w.pending_state = POND_NO_PENDING_STATE;
    ask_message_close(w.message);
    pond_reset_widgets(w);
}

std::optional<PondRequest> take_pond_request(FieldUi& ui) {
    if (!ui.pond_window || ui.pond_window->outgoing.empty()) return std::nullopt;
    PondRequest r = ui.pond_window->outgoing.front();
    ui.pond_window->outgoing.pop_front();
    return r;
}

bool show_pond_text(PondWindow& w, std::uint8_t n, const desktop::NameSubstitution& names) {
    const std::optional<data::PondText> text = data::pond_text(n);
    if (!text) return false;
    std::vector<std::string> texts;
    for (const std::string_view line : text->lines) texts.emplace_back(line);
    // Such texts begin with the name of the row under the cursor, so rows and cursor must be set
    // before the call. With no row, the text stands alone.
    if (text->item_prefix) {
        const InventoryRow* row = selected_pond_row(w);
        texts[0] = (row ? row->name : std::string{}) + texts[0];
    }
    desktop::MessageLines lines;
    const bool panel = text->presentation == data::PondTextPresentation::Panel;
    std::size_t at = 0;
    if (panel) lines[at++] = message_bytes(w.player_name);
    for (const std::string& t : texts) {
        if (!t.empty() && at < lines.size()) lines[at++] = message_bytes(t);
    }
    switch (text->presentation) {
        case data::PondTextPresentation::Confirm: desktop::open_confirm_window(w.message, lines, names); break;
        case data::PondTextPresentation::FadeIn: desktop::open_message_window(w.message, lines, names); break;
        case data::PondTextPresentation::Panel: {
            desktop::MessageWindow& m = w.message;
            desktop::start_window_fade(m, desktop::WINDOW_KIND_PANEL);
            m.rows = 3;
            m.x = cell_units(39);
            m.y = cell_units(328);
            desktop::set_message_text(m, 256, lines, names);
            break;
        }
    }
    return true;
}

// The window stays alive after this, so the field scene can still fetch the request;
// update_pond_window removes it later.
void leave_pond(PondWindow& w) {
    w.outgoing.push_back({.kind = POND_LEAVE});
    pond_go(w, PondState::Closing);
    pond_reset_widgets(w);
    ask_message_close(w.message);
}

// Id and category must both match. If slot 7 was chosen but the item now lies in slots 9 and 4,
// the result is 4. None means the bag no longer holds it.
std::optional<std::pair<std::uint8_t, std::uint64_t>> find_throw_slot(std::uint16_t id, std::uint8_t category,
                                                                     std::uint8_t chosen_slot,
                                                                     const InventoryLists& inventory) {
    std::optional<std::uint8_t> best;
    for (const InventoryRow& row : inventory.equipment_rows) {
        if (row.kind != InventoryRowKind::BagEquipment || row.id != id || row.category != category) continue;
        if (row.slot == chosen_slot) return std::pair{chosen_slot, inventory.stamp};
        if (!best || row.slot < *best) best = row.slot;
    }
    if (!best) return std::nullopt;
    return std::pair{*best, inventory.stamp};
}

// Points into w.rows, so it is valid only until the rows are rebuilt. Null when the list is empty.
const InventoryRow* selected_pond_row(const PondWindow& w) {
    return w.cursor < w.rows.size() ? &w.rows[w.cursor] : nullptr;
}

// ---- drawing ----

namespace {

void pond_text_at(const WindowSkins& skins, desktop::Layers& layers, std::int32_t alpha, std::int32_t x, std::int32_t y,
                  std::string_view text) {
    draw_text_block(skins, layers, alpha_byte(alpha), cell_units(x), cell_units(y), text, POND_TEXT);
}

void pond_draw_menu(PondWindow& w, const WindowSkins& skins, desktop::Layers& layers,
                    std::span<const std::string_view> entries) {
    CellBatch frame = new_cell_batch(0, 0, 32);
    frame.pen_x = cell_units(200);
    frame.pen_y = cell_units(248);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128));
    draw_box(frame, 8, static_cast<std::uint32_t>(entries.size()), std::nullopt);
    CellBatch hand = new_cell_batch(0, 0, 16);
    // Keeps the hand on an existing entry; entries must not be empty, or size() - 1 would wrap.
    // Row 2 puts the hand at 264 + 40 = 304, level with its text.
    const auto row = static_cast<std::int32_t>(std::min<std::uint64_t>(w.menu_cursor, entries.size() - 1));
    draw_cursor(w.menu_trail, hand, cell_units(200), cell_units(264 + 20 * row), 8, row, w.alpha, 3, 2, 0x808080);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        pond_text_at(skins, layers, w.alpha, 214, 264 + 20 * static_cast<std::int32_t>(i), entries[i]);
    }
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
}

void pond_draw_list(FieldUi& ui, PondWindow& w, const WindowSkins& skins, desktop::Layers& layers) {
    CellBatch frame = new_cell_batch(0, 0, 64);
    frame.pen_x = cell_units(39);
    frame.pen_y = cell_units(96);
    frame.alpha = static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128));
    draw_box(frame, 16, POND_VISIBLE_ROWS, std::nullopt);
    if (w.rows.size() > POND_VISIBLE_ROWS) {
        draw_scroll_bar(frame, 16, static_cast<std::int32_t>(POND_VISIBLE_ROWS), static_cast<std::int32_t>(w.scroll),
                        static_cast<std::int32_t>(w.rows.size()));
    }
    // Draws at most 8 rows from the scroll position, 20 apart, so the last one stands at 112 + 140
    // = 252. A row without a quantity shows as 1.
    for (std::size_t i = 0; i < POND_VISIBLE_ROWS && w.scroll + i < w.rows.size(); ++i) {
        const InventoryRow& row = w.rows[w.scroll + i];
        const std::int32_t y = 112 + 20 * static_cast<std::int32_t>(i);
        pond_text_at(skins, layers, w.alpha, 67, y, expand_name_text(row.name, {}));
        pond_text_at(skins, layers, w.alpha, 39 + 14 * 13, y, fmt::format("{:>3}", row.quantity.value_or(1)));
    }
    CellBatch hand = new_cell_batch(0, 0, 16);
    // The row on screen: cursor 10 with scroll 5 gives 5. The min keeps the unsigned difference at
    // 0 if the scroll lies beyond the cursor.
    const auto row = static_cast<std::int32_t>(w.cursor - std::min(w.cursor, w.scroll));
    draw_cursor(w.list_trail, hand, cell_units(39), cell_units(112 + 20 * row), 16, row, w.alpha, 3, 2, 0x808080);
    present_batch_ref(skins, hand.items, layers);
    present_batch_ref(skins, frame.items, layers);
    if (const InventoryRow* selected = selected_pond_row(w)) {
        desktop::MessageWindow& m = ui.list_message;
        m.rows = 3;
        // Outside CLOSE_NEXT_STEP the panel is set up anew with place, kind and fade; in that
        // state only its text is replaced, so a fade in progress is not restarted on each frame.
        if (m.close_request != desktop::CLOSE_NEXT_STEP) {
            m.text_state = desktop::WINDOW_FADING_IN;
            m.frame_state = desktop::WINDOW_FADING_IN;
            m.close_request = desktop::CLOSE_IDLE;
            m.kind = desktop::WINDOW_KIND_PANEL;
            m.delay = 10;
            m.x = cell_units(39);
            m.y = cell_units(328);
        }
        desktop::MessageLines lines;
        lines[0] = message_bytes(selected->name);
        std::size_t at = 1;
        std::string_view rest = selected->description;
        // Splits the description at line breaks below the name. Unlike show_pond_text it keeps
        // blank lines, and text beyond the last line is cut off.
        while (at < lines.size() && !rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines[at++] = message_bytes(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        desktop::set_message_text(m, 256, lines, skins.name_substitution);
        m.close_request = desktop::CLOSE_REQUESTED;
        draw_list_message(ui, skins, layers);
    }
}

}  // namespace

// Draws by state, with alpha shared by list, menus and name plate. The status view replaces the
// whole window and returns early, so the pond's message is not handled while it is up.
bool draw_pond_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers) {
    if (!ui.pond_window) return false;
    PondWindow& w = *ui.pond_window;
    if (w.state == PondState::StatusView) {
        draw_equipment_detail(ui, skins, layers, static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128)));
        draw_stat_description(ui, skins, layers, 7);
        return true;
    }
    if (w.alpha >= 1) {
        if (w.state == PondState::ThrowList && !w.rows.empty()) pond_draw_list(ui, w, skins, layers);
        if (w.state == PondState::Invitation || w.state == PondState::ConfirmThrow) {
            static constexpr std::array<std::string_view, 2> entries{"OK", "Cancel"};
            pond_draw_menu(w, skins, layers, entries);
        }
        if (w.state == PondState::ServerDialogue && w.server_state) {
            if (w.server_state->stage == 4) {
                static constexpr std::array<std::string_view, 3> entries{"Neither", "Golden Axe", "Silver Axe"};
                pond_draw_menu(w, skins, layers, entries);
            }
            if (w.server_state->stage >= 2 && w.server_state->stage <= 14) {
                CellBatch plate = new_cell_batch(0, 0, 32);
                plate.pen_x = cell_units(35);
                plate.pen_y = cell_units(96);
                plate.alpha = static_cast<std::uint32_t>(std::clamp(w.alpha, 0, 128));
                // The width is half the name's length, rounded up: "Monsieur Lv. 3" has 14
                // characters and "Grandpa Lv. 3" has 13, and both give 7.
                draw_full_cell_name(plate, static_cast<std::int32_t>((w.keeper_name.size() + 1) / 2), true);
                pond_text_at(skins, layers, w.alpha, 60, 101, w.keeper_name);
                present_batch_ref(skins, plate.items, layers);
            }
        }
    }
    // Outside the alpha test, because the message has its own fade states and must still be
    // handled when the boxes are dark, as in NothingToThrow and Closing.
    step_skinned_message(w.message, skins, POND_TEXT_COLOURS, layers);
    return true;
}

}  // namespace ostwend::fieldui
