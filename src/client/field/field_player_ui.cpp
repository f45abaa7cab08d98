#include "client/field/field_player_ui.hpp"

#include "client/field/field_scene.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/server/trap_boxes.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ostwend::client {

namespace {

std::uint32_t player_ui_word(const std::array<std::uint8_t, 40>& pad, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t{pad[offset + i]} << (8 * i);
    return w;
}

constexpr std::size_t PLAYER_UI_HELD = 0;
constexpr std::size_t PLAYER_UI_PRESSED = 4;
constexpr std::size_t PLAYER_UI_REPEAT = 12;

}  // namespace

FieldPlayerUi::FieldPlayerUi(fieldui::FieldUi ui, const data::Catalog* catalog)
    : ui_(std::move(ui)), catalog_(catalog != nullptr ? catalog : ui_.catalog) {
    if (ui_.catalog == nullptr) ui_.catalog = catalog_;
}

void FieldPlayerUi::apply_hud_scales(const fieldui::HudScales& scales) { fieldui::set_hud_scales(ui_, scales); }

void FieldPlayerUi::apply_chat_view_options(const fieldui::ChatLogLayout& layout) {
    fieldui::apply_chat_view_options(ui_, layout);
}

bool FieldPlayerUi::idle() const { return fieldui::field_ui_idle(ui_); }

void FieldPlayerUi::close_menu() {
    ui_.menu_mode = 3;
    ui_.windows.menu_refresh = 1;
    ui_.list_page = 255;
    ui_.overlay = 255;
}

void FieldPlayerUi::open_menu_first_page() {
    fieldui::push_ui_event(ui_, fieldui::SOUND_WINDOW_OPEN);
    fieldui::close_open_windows(ui_);
    ui_.menu_mode = 1;
    ui_.windows.menu_refresh = 3;
    ui_.menu_opening = 0;
    ui_.windows.menu_page = 0;
}

void FieldPlayerUi::reset_field_ui() { fieldui::reset_field_ui(ui_); }

void FieldPlayerUi::attach_field(const FieldUiPlace& place) {
    ui_.in_field = 1;
    ui_.in_dungeon = place.dungeon ? 1 : 0;
    if (place.tables) ui_.offline_tables = place.tables;
    if (place.origin_server != 0) ui_.area_server = place.origin_server;
    server_ui_byte_ = place.server_ui_byte;
}

std::uint8_t FieldPlayerUi::portal_slot_settled(std::size_t slot) const {
    return slot < settled_.size() ? settled_[slot] : 0;
}

void FieldPlayerUi::set_portal_slot_settled(std::size_t slot, std::uint8_t settled) {
    if (slot < settled_.size()) settled_[slot] = settled;
}

void FieldPlayerUi::apply_server_outcome(const protocol::ServerOutcome& outcome) {
    fieldui::apply_server_outcome(ui_, outcome);
}

void FieldPlayerUi::close_menus_on_transfer() {
    fieldui::close_open_windows(ui_);
    ui_.menu_mode = 0;
    ui_.menu_alpha = {};
}

InputCapture FieldPlayerUi::update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView& view) {
    ui_.area_kind = static_cast<std::uint8_t>(std::min<std::uint64_t>(view.area_kind, 255));
    const fieldui::FrameInput input{.held = player_ui_word(pad, PLAYER_UI_HELD),
                                    .pressed = player_ui_word(pad, PLAYER_UI_PRESSED),
                                    .repeat = player_ui_word(pad, PLAYER_UI_REPEAT)};
    const fieldui::UiStepResult step = fieldui::update_field_ui(ui_, input, fieldui::UiStepContext{.catalog = catalog_});
    InputCapture capture;
    capture.capture_gameplay = step.pad_taken ? 1 : 0;
    capture.walking_block = step.camera_taken ? 1 : 0;
    capture.capture_interaction = step.action_taken ? 1 : 0;
    return capture;
}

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

void FieldPlayerUi::show_exp_notice(std::uint64_t, std::uint32_t amount) {
    fieldui::post_exp_earned(ui_, static_cast<std::int32_t>(std::min<std::uint32_t>(amount, INT32_MAX)));
}

void draw_scene_field_ui(FieldScene& scene, desktop::Layers& layers) {
    if (!scene.ui) return;
    fieldui::FieldUi* ui = scene.ui->field_ui_state();
    if (ui == nullptr) return;
    fieldui::draw_town_field_ui(*ui, layers);
}

}  // namespace ostwend::client
