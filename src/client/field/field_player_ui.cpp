/*
 * Puts one owned field UI record behind the calls the field makes, and translates between the
 * field's types and the UI's. Place, snapshot, outcome and pond calls write server and scene data
 * into the record. The update step then feeds it the pad and reports which input the UI took. What
 * the UI wants to send waits in the record until the take methods collect it. Drawing works on the
 * record that the scene's UI hands out, separately from the step.
 */
#include "client/field/field_player_ui.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "protocol/admission/field_events.hpp"
#include "fieldui/commerce/pond_window.hpp"
#include "fieldui/commerce/session_commerce.hpp"
#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_pointer.hpp"
#include "fieldui/chat/text_entry.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/server/session_update.hpp"
#include "fieldui/server/trap_boxes.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "fieldui/windows/message_windows.hpp"
#include "protocol/admission/snapshot_departures.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

namespace ostwend::client {

namespace {

// Builds the word lowest byte first, so bytes 01 02 00 00 give 0x0201. Nothing checks the offset:
// it must be at most 36 to stay inside the 40 bytes.
std::uint32_t player_ui_word(const std::array<std::uint8_t, 40>& pad, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t{pad[offset + i]} << (8 * i);
    return w;
}

// Byte offsets of the three button words in the pad record.
constexpr std::size_t PLAYER_UI_HELD = 0;
constexpr std::size_t PLAYER_UI_PRESSED = 4;
constexpr std::size_t PLAYER_UI_REPEAT = 12;

}  // namespace

// A catalog passed in wins over the one the UI record brings. The fallback reads `ui_`, not the
// parameter, which has been moved from by then; `ui_` must therefore stay declared before
// `catalog_`.
FieldPlayerUi::FieldPlayerUi(fieldui::FieldUi ui, const data::Catalog* catalog, const data::Archive* resources)
    : ui_(std::move(ui)), catalog_(catalog != nullptr ? catalog : ui_.catalog), resources_(resources) {
    // Fills a gap only: a record that came with its own catalog keeps it, while the update step is
    // still given `catalog_`.
    if (ui_.catalog == nullptr) ui_.catalog = catalog_;
}

void FieldPlayerUi::apply_hud_scales(const fieldui::HudScales& scales) { fieldui::set_hud_scales(ui_, scales); }

void FieldPlayerUi::apply_chat_view_options(const fieldui::ChatLogLayout& layout) {
    fieldui::apply_chat_view_options(ui_, layout);
}

bool FieldPlayerUi::idle() const { return fieldui::field_ui_idle(ui_); }

// Leaves open windows and the menu's alpha alone and sets mode 3, where `close_menus_on_transfer`
// closes the windows and goes straight to mode 0.
void FieldPlayerUi::close_menu() {
    ui_.menu_mode = 3;
    ui_.windows.menu_refresh = 1;
    ui_.list_page = 255;
    ui_.overlay = 255;
}

// The sound is queued ahead of anything that closing the windows may queue. The menu fields are
// written after the windows are closed, so the values set here are the ones that stand.
void FieldPlayerUi::open_menu_first_page() {
    fieldui::push_ui_event(ui_, fieldui::SOUND_WINDOW_OPEN);
    fieldui::close_open_windows(ui_);
    ui_.menu_mode = 1;
    ui_.windows.menu_refresh = 3;
    ui_.menu_opening = 0;
    ui_.windows.menu_page = 0;
}

void FieldPlayerUi::reset_field_ui() { fieldui::reset_field_ui(ui_); }

namespace {

// An absent point stays absent, so the chat code can tell no pointer from one at 0, 0.
std::optional<fieldui::ChatPointer> chat_pointer_of(std::optional<ScreenPoint> point) {
    if (!point) return std::nullopt;
    return fieldui::ChatPointer{point->x, point->y};
}

}  // namespace

std::optional<fieldui::ChatLogLayout> FieldPlayerUi::drag_chat_log(std::optional<ScreenPoint> point, bool pressed) {
    return fieldui::drag_chat_log(ui_, chat_pointer_of(point), pressed);
}

std::optional<fieldui::ChatLogLayout> FieldPlayerUi::hover_chat_panel(ScreenPoint point, bool pressed) {
    return fieldui::hover_chat_panel(ui_, chat_pointer_of(point), pressed);
}

bool FieldPlayerUi::set_pointer(std::optional<ScreenPoint> point) {
    return fieldui::chat_grip_hovered(ui_, chat_pointer_of(point));
}

void FieldPlayerUi::click_chat_panel(ScreenPoint point) { fieldui::click_chat_panel(ui_, point.x, point.y); }

// Scrolling counts as chat activity even if the log cannot move further. The time comes from the
// log's own clock, so it can be compared with other times taken from that clock.
void FieldPlayerUi::scroll_chat(float rows) {
    fieldui::ChatLog& log = ui_.chat_log;
    log.last_activity = fieldui::chat_clock(log).monotonic_seconds();
    fieldui::scroll_chat_log(log, rows);
}

std::optional<fieldui::ChatSnapshot> FieldPlayerUi::snapshot_chat() { return fieldui::snapshot_chat_state(ui_); }

bool FieldPlayerUi::begin_chat_entry() { return fieldui::begin_chat_entry(ui_); }

bool FieldPlayerUi::cancel_text_entry() { return fieldui::cancel_chat_entry(ui_); }

void FieldPlayerUi::insert_text_input(std::string_view text) { fieldui::insert_text_input(ui_, text); }

void FieldPlayerUi::erase_text_input() { fieldui::erase_text_input(ui_); }

bool FieldPlayerUi::submit_text_input() { return fieldui::submit_text_input(ui_); }

// Needs all three at once: an open text line, a layout that takes direct input, and a tell query
// in progress.
bool FieldPlayerUi::tell_entry_active() const {
    return ui_.chat.line && fieldui::chat_direct_input(ui_.chat_log.layout) && ui_.chat_log.tell_query;
}

std::size_t FieldPlayerUi::find_tell_candidates() {
    return fieldui::find_tell_candidates(ui_.chat_log, ui_.member_addresses).size();
}

// Tables and origin server replace the held ones only when the place brings them. After a place
// with server 12, one with server 0 leaves `area_server` at 12. The dungeon flag and the server
// byte are overwritten each time.
void FieldPlayerUi::attach_field(const FieldUiPlace& place) {
    ui_.in_field = 1;
    ui_.in_dungeon = place.dungeon ? 1 : 0;
    if (place.tables) ui_.offline_tables = place.tables;
    if (place.origin_server != 0) ui_.area_server = place.origin_server;
    server_ui_byte_ = place.server_ui_byte;
}

// A slot past the end reads as 0, and the setter ignores it, so callers need not know how many
// slots there are.
std::uint8_t FieldPlayerUi::portal_slot_settled(std::size_t slot) const {
    return slot < settled_.size() ? settled_[slot] : 0;
}

void FieldPlayerUi::set_portal_slot_settled(std::size_t slot, std::uint8_t settled) {
    if (slot < settled_.size()) settled_[slot] = settled;
}

void FieldPlayerUi::apply_snapshot_confirm(std::uint16_t flag) { fieldui::apply_snapshot_confirm(ui_, flag); }

// The statue code sees the outcome first; one that it takes never reaches the general handling.
void FieldPlayerUi::apply_server_outcome(const protocol::ServerOutcome& outcome) {
    if (fieldui::take_statue_outcome(ui_, outcome)) return;
    fieldui::apply_server_outcome(ui_, outcome);
}

// Applies the session part, then the commerce part, and stops at the first error. When commerce
// fails, the session part has already been applied and stays so.
std::expected<GateOutAuthority, std::string> FieldPlayerUi::apply_session_snapshot(
    const std::array<std::uint8_t, 16>& identity, const protocol::SessionSnapshot& snapshot) {
    if (auto applied = fieldui::apply_session_snapshot(ui_, resources_, identity, snapshot); !applied)
        return std::unexpected(std::move(applied.error()));
    if (auto commerce = fieldui::apply_session_commerce(ui_, snapshot); !commerce)
        return std::unexpected(std::move(commerce.error()));
    // The server's switch back to an area server is the Gate Out it allows.
    const std::optional<std::uint16_t> back = protocol::snapshot_server_switch(snapshot);
    // A switch to server 7 gives {true, 7} and no switch gives {false, 0}. Test `gate_out`, since
    // a server number of 0 alone does not tell the two apart.
    return GateOutAuthority{.gate_out = back.has_value(), .origin_server = back.value_or(0)};
}

// Mode and alpha are reset at once after the windows close, with no later step needed to finish
// the menu.
void FieldPlayerUi::close_menus_on_transfer() {
    fieldui::close_open_windows(ui_);
    ui_.menu_mode = 0;
    ui_.menu_alpha = {};
}

// Runs one UI step on the pad and tells the caller which parts of the input the UI used, so that
// the field can leave them alone.
InputCapture FieldPlayerUi::update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView& view) {
    // Clamped before narrowing: a kind of 300 becomes 255, where a bare cast would wrap it to 44.
    ui_.area_kind = static_cast<std::uint8_t>(std::min<std::uint64_t>(view.area_kind, 255));
    const fieldui::FrameInput input{.held = player_ui_word(pad, PLAYER_UI_HELD),
                                    .pressed = player_ui_word(pad, PLAYER_UI_PRESSED),
                                    .repeat = player_ui_word(pad, PLAYER_UI_REPEAT)};
    const fieldui::UiStepResult step = fieldui::update_field_ui(ui_, input, fieldui::UiStepContext{.catalog = catalog_});
    InputCapture capture;
    capture.capture_gameplay = step.pad_taken ? 1 : 0;
    // The names differ across this boundary: the step's camera flag is what sets the walking
    // block.
    capture.walking_block = step.camera_taken ? 1 : 0;
    capture.capture_interaction = step.action_taken ? 1 : 0;
    return capture;
}

// Appends behind whatever `out` already holds, in queue order, and then empties the queue so that
// each event is handed over once.
void FieldPlayerUi::take_outgoing_events(std::vector<UiOutgoingEvent>& out) {
    out.insert(out.end(), ui_.events.begin(), ui_.events.end());
    ui_.events.clear();
}

UiRequest FieldPlayerUi::take_ui_request() { return fieldui::take_ui_request(ui_); }

bool FieldPlayerUi::gate_out_or_party_shown() const {
    return ui_.gate_out_choice != 0 || ui_.windows.party_call.has_value();
}

void FieldPlayerUi::apply_character_status(std::uint64_t status, std::uint64_t) {
    fieldui::note_player_status(ui_, status);
}

bool FieldPlayerUi::open_pond(std::int32_t area_level, std::uint16_t origin_server) {
    return fieldui::open_pond(ui_, area_level, origin_server);
}

// The field's dialogue record as the window's server state: its choice is the text to show, its dialogue byte
// the stage; flag bit 1 asks the message closed, bit 2 keeps the keeper shown.
void FieldPlayerUi::update_pond_dialogue(const PondDialogue& dialogue, bool first_flag, bool second_flag) {
    fieldui::ServerPondState state;
    // The default word of -1 arrives as 0xFFFFFFFF.
    state.values = {static_cast<std::uint32_t>(dialogue.word)};
    state.has_text = dialogue.has_choice;
    // Copied even when there is no choice; `has_text` says whether it counts.
    state.text = dialogue.choice;
    state.value = dialogue.zero;
    // Three bytes in fixed order, the close flag first; a default dialogue gives 0x00, 0x00, 0xFF.
    state.more = {static_cast<std::uint8_t>(dialogue.close ? 1 : 0), dialogue.bytes[0], dialogue.bytes[1]};
    state.stage = dialogue.dialogue_byte;
    state.last = static_cast<std::uint8_t>(dialogue.value);
    fieldui::apply_pond_state(ui_, state, first_flag, second_flag);
}

// `POND_WINDOW_CLOSED` stands for no window at all; otherwise the result is the window's own state
// number.
std::int32_t FieldPlayerUi::pond_window_state() const {
    return ui_.pond_window ? static_cast<std::int32_t>(ui_.pond_window->state) : POND_WINDOW_CLOSED;
}

bool FieldPlayerUi::pond_rewards_queued() const { return ui_.pond_window && !ui_.pond_window->received.empty(); }

// A reward's byte after its item number is the item's category, as the window's receipts name it.
void FieldPlayerUi::queue_pond_reward(std::uint16_t item, std::uint8_t count) {
    const fieldui::ReceiptItem reward{.id = item, .category = count};
    fieldui::queue_pond_receipts(ui_, std::span(&reward, 1), false);
}

// 7 presents the queued rewards before the window goes; 8 fades it out at once. Neither sends anything: the
// server closed the dialogue.
void FieldPlayerUi::enter_pond_closing(std::int32_t closing_state) {
    if (!ui_.pond_window) return;
    // With nothing received there is nothing to present, so 7 then takes the same path as 8.
    if (closing_state == POND_CLOSING_WITH_REWARDS && !ui_.pond_window->received.empty()) {
        fieldui::queue_pond_receipts(ui_, {}, true);
        return;
    }
    fieldui::PondWindow& w = *ui_.pond_window;
    // A window that is already closing keeps its rows and its pending state, and its message is
    // not asked to close again.
    if (w.state == fieldui::PondState::Closing) return;
    w.rows.clear();
    // Only the pending state is set here; `state` itself is left as it is while the message is
    // asked to close.
    w.pending_state = static_cast<std::uint8_t>(fieldui::PondState::Closing);
    fieldui::ask_message_close(w.message);
}

// Takes the request out of the UI and returns its bytes; an empty vector means that there was
// none.
std::vector<std::uint8_t> FieldPlayerUi::take_pond_request() {
    const std::optional<fieldui::PondRequest> request = fieldui::take_pond_request(ui_);
    return request ? fieldui::pond_request_bytes(*request) : std::vector<std::uint8_t>{};
}

// Events of other kinds are ignored, so the caller may pass any field event. The result is
// recorded under the entity the trap event names.
void FieldPlayerUi::show_trap_result(const protocol::FieldEvent& event) {
    const auto* trap = std::get_if<protocol::field_events::Kind51>(&event.body);
    if (trap == nullptr) return;
    fieldui::record_trap_event(ui_, static_cast<std::uint64_t>(trap->entity),
                               fieldui::TrapEvent{.result = trap->result_kind,
                                                  .evaded = static_cast<std::uint8_t>(trap->flag ? 1 : 0),
                                                  .value = trap->value});
}

// Capped before the signed cast: 3000000000 is posted as 2147483647 instead of turning negative.
void FieldPlayerUi::show_exp_notice(std::uint64_t, std::uint32_t amount) {
    fieldui::post_exp_earned(ui_, static_cast<std::int32_t>(std::min<std::uint32_t>(amount, INT32_MAX)));
}

namespace {

// The scene's number pop-ups as the hub draws them, inside its status HUD.
class SceneNumberGlyphs final : public fieldui::FieldNumbers {
public:
    // Holds a reference only, so the numbers must outlive this object.
    explicit SceneNumberGlyphs(client::FieldNumbers& numbers) : numbers_(numbers) {}
    bool draw_number_glyphs(desktop::Layers& layers, float scale) override {
        // The hub learns only whether the drawing gave a result; the result itself is dropped.
        return client::draw_number_glyphs(numbers_, layers, scale).has_value();
    }

private:
    client::FieldNumbers& numbers_;
};

}  // namespace

// Draws nothing when the scene has no UI or the UI offers no state.
void draw_scene_field_ui(FieldScene& scene, desktop::Layers& layers) {
    if (!scene.ui) return;
    fieldui::FieldUi* ui = scene.ui->field_ui_state();
    if (ui == nullptr) return;
    // Built on the first draw that gets this far and shared by all later ones.
    static const fieldui::FieldUiDrawers drawers = fieldui::personal_menu_drawers();
    // Lives for this one call, which is enough because it is passed to the draw below and only
    // refers to the scene's numbers.
    SceneNumberGlyphs numbers(scene.event_numbers);
    fieldui::draw_field_ui(*ui, layers, drawers, &numbers);
}

}  // namespace ostwend::client
