#pragma once

// The field's player UI over the field UI state: the town's, handed over when the player leaves it, or one built
// for a resumed field. The field's bridge steps it, takes its cues and requests, and hands it the server's
// outcomes; the field frame draws it.

#include "client/field/field_frame_output.hpp"
#include "client/field/field_services.hpp"

#include "fieldui/hud/hub.hpp"
#include "fieldui/state/field_ui.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ostwend::data {
class Archive;
struct Catalog;
}  // namespace ostwend::data
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;

class FieldPlayerUi final : public FieldUiService {
public:
    /// `catalog` (none: the windows that need one do not run) and `resources` (none: snapshots bring no
    /// portraits) must outlive the UI.
    FieldPlayerUi(fieldui::FieldUi ui, const data::Catalog* catalog, const data::Archive* resources = nullptr);

    fieldui::FieldUi* field_ui_state() override { return &ui_; }
    /// Moves the state out, for the next scene.
    fieldui::FieldUi release_state() { return std::move(ui_); }

    void apply_hud_scales(const fieldui::HudScales& scales) override;
    void apply_chat_view_options(const fieldui::ChatLogLayout& layout) override;
    bool wide_layout() const override { return ui_.widescreen; }
    bool idle() const override;
    bool menu_open() const override { return ui_.menu_mode != 0; }
    /// Fades the menu out.
    void close_menu() override;
    /// Opens the menu on its root page, as the menu button does.
    void open_menu_first_page() override;
    bool edit_field_open() const override { return ui_.chat.line.has_value() || ui_.card_editing; }
    bool text_input_active() const override { return ui_.chat.line.has_value(); }

    // The chat window's pointer, wheel, text entry and hand-over, on the field UI's own chat.
    std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint> point, bool pressed) override;
    std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint point, bool pressed) override;
    bool set_pointer(std::optional<ScreenPoint> point) override;
    void click_chat_panel(ScreenPoint point) override;
    bool chat_panel_shown() const override { return ui_.chat_log.layout.enabled; }
    void scroll_chat(float rows) override;
    std::optional<fieldui::ChatSnapshot> snapshot_chat() override;
    bool begin_chat_entry() override;
    bool cancel_text_entry() override;
    void insert_text_input(std::string_view text) override;
    void erase_text_input() override;
    bool submit_text_input() override;
    bool tell_entry_active() const override;
    std::size_t find_tell_candidates() override;
    std::size_t tell_candidate() const override { return ui_.chat_log.candidate_index; }
    void set_tell_candidate(std::size_t index) override { ui_.chat_log.candidate_index = index; }

    void reset_field_ui() override;
    void attach_field(const FieldUiPlace& place) override;
    std::uint8_t portal_banner_flag() const override { return banner_flag_; }
    void set_portal_banner_flag(std::uint8_t flag) override { banner_flag_ = flag; }
    std::uint8_t portal_slot_settled(std::size_t slot) const override;
    void set_portal_slot_settled(std::size_t slot, std::uint8_t settled) override;
    void set_server_ui_byte(std::uint8_t byte) override { server_ui_byte_ = byte; }
    std::uint8_t server_ui_byte() const override { return server_ui_byte_; }
    /// The statue window's answers go to it alone; every other outcome to the field UI.
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override;
    void apply_snapshot_confirm(std::uint16_t flag) override;
    /// Installs the snapshot and hands its account storage and trade record to their windows; the record
    /// carries no Gate Out authority, so none is granted.
    std::expected<GateOutAuthority, std::string> apply_session_snapshot(
        const std::array<std::uint8_t, 16>& identity, const protocol::SessionSnapshot& snapshot) override;
    void close_menus_on_transfer() override;
    InputCapture update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView& view) override;
    void take_outgoing_events(std::vector<UiOutgoingEvent>& out) override;
    UiRequest take_ui_request() override;
    bool gate_out_or_party_shown() const override;
    void apply_character_status(std::uint64_t status, std::uint64_t conditions) override;
    void set_walking_state(bool walking, std::uint8_t raw_power) override {
        apply_walking_state(walking_, walking, raw_power);
    }
    FieldWalkingState walking_state() const override { return walking_; }

    // The spring's dialogue: the field's pond states and rewards in, the window's requests out.
    bool open_pond(std::int32_t area_level, std::uint16_t origin_server) override;
    void update_pond_dialogue(const PondDialogue& dialogue, bool first_flag, bool second_flag) override;
    std::int32_t pond_window_state() const override;
    bool pond_rewards_queued() const override;
    void queue_pond_reward(std::uint16_t item, std::uint8_t count) override;
    void enter_pond_closing(std::int32_t closing_state) override;
    std::vector<std::uint8_t> take_pond_request() override;
    /// Posts the chat line; the field UI keeps no pending id for the server's notices.
    void show_exp_notice(std::uint64_t id, std::uint32_t amount) override;
    /// Keeps the labels of the nearest enemies the frame hands over, replacing the last step's.
    void show_enemy_labels(std::span<const EnemyLabelEntry> labels) override {
        enemy_labels_.assign(labels.begin(), labels.end());
    }
    /// The enemy label list: the nearest enemies' labels, nearest first.
    std::span<const EnemyLabelEntry> enemy_labels() const { return enemy_labels_; }
    /// A chest trap's result on the player goes to the box it came from: result kind, evaded flag and value.
    void show_trap_result(const protocol::FieldEvent& event) override;

    // What the field UI keeps no state for: the field's requests of them are refused or give nothing.
    void queue_item_receipt(std::uint16_t, std::uint8_t) override {}
    void queue_notice(std::uint8_t) override {}
    void show_portal_banner(const PortalBanner&) override {}
    bool take_lock_reply(const protocol::ServerOutcome&) override { return false; }
    std::uint32_t party_question_state() const override { return 0; }
    void answer_party_question(bool) override {}
    std::optional<std::uint64_t> event_record_sequence() const override { return {}; }
    void keep_event_record(const protocol::FieldEvent&) override {}
    void replace_event_record_word(std::uint64_t) override {}
    void refresh_shortcut_rows() override {}
    void set_statue_flags(bool, bool) override {}
    void sync_party_from_snapshot(const FieldRoster&) override {}
    void highlight_party_member(std::uint32_t) override {}
    bool interaction_waits_for(std::uint64_t) const override { return false; }
    void set_interaction_result(std::uint64_t) override {}
    void step_gate_word_preview(std::uint64_t&) override {}
    void set_context_permission(std::uint8_t) override {}
    bool selection_shown() const override { return false; }
    std::optional<ChosenEntry> chosen_entry() const override { return {}; }
    void filter_map_button(InputCapture&, std::uint8_t) override {}
    std::uint8_t map_byte() const override { return 0; }
    std::uint32_t map_window_word() const override { return 0; }
    bool reveal_flag() const override { return false; }
    std::uint32_t reveal_value() const override { return 0; }
    UiOutgoingItem outgoing_item() const override { return {}; }
    void mark_outgoing_item_sent() override {}
    void show_enemy_label(const EnemyLabel&) override {}
    void show_object_label(const ObjectLabel&) override {}
    void set_action_value(std::uint16_t) override {}
    void set_action_hold(std::int16_t) override {}
    void set_field_combat_state(std::uint32_t, std::uint32_t) override {}

private:
    fieldui::FieldUi ui_;
    const data::Catalog* catalog_ = nullptr;
    const data::Archive* resources_ = nullptr;
    std::uint8_t banner_flag_ = 0;
    std::uint8_t server_ui_byte_ = 0;
    std::array<std::uint8_t, 4> settled_{};
    FieldWalkingState walking_;
    std::vector<EnemyLabelEntry> enemy_labels_;
};

/// The frame's drawing of the scene's field UI: the hub's whole chain with the field's numbers. Nothing without a
/// UI holding field UI state or without its window skins.
void draw_scene_field_ui(FieldScene& scene, desktop::Layers& layers);

}  // namespace ostwend::client
