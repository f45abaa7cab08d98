/*
 * Implements the whole field UI interface with empty bodies and fixed answers, so a test's UI can
 * derive from it and override just the calls its scenario needs. There are no data members: what a
 * setter or an event call passes in is dropped, and the matching getter gives the same answer
 * before and after. No order of calls matters here, and reference arguments come back as they went
 * in. A derived class that needs a value to survive between calls has to store it and override
 * both the setter and the getter.
 */
#pragma once

// A player UI that refuses every operation and logs nothing: the base of the tests' UIs that answer only a few.

#include "client/field/field_services.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

// Each member is marked override, so a changed signature in the interface stops the build here
// instead of leaving a stale stub that nothing calls.
class RefusingFieldUi : public client::FieldUiService {
public:
    void apply_hud_scales(const fieldui::HudScales&) override {}
    void apply_chat_view_options(const fieldui::ChatLogLayout&) override {}
    // The empty braces make an empty optional, not a default layout, so the caller can tell that
    // there is no new layout to apply.
    std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<client::ScreenPoint>, bool) override { return {}; }
    std::optional<fieldui::ChatLogLayout> hover_chat_panel(client::ScreenPoint, bool) override { return {}; }
    bool set_pointer(std::optional<client::ScreenPoint>) override { return false; }
    bool wide_layout() const override { return false; }
    bool chat_panel_shown() const override { return false; }
    // False here goes together with false from menu_open and text_input_active: a caller that
    // waits for an idle UI waits forever unless a derived class overrides this.
    bool idle() const override { return false; }
    bool menu_open() const override { return false; }
    void close_menu() override {}
    void open_menu_first_page() override {}
    bool edit_field_open() const override { return false; }
    void scroll_chat(float) override {}
    std::optional<fieldui::ChatSnapshot> snapshot_chat() override { return {}; }
    bool begin_chat_entry() override { return false; }
    bool cancel_text_entry() override { return false; }
    bool text_input_active() const override { return false; }
    void click_chat_panel(client::ScreenPoint) override {}
    void insert_text_input(std::string_view) override {}
    void erase_text_input() override {}
    bool submit_text_input() override { return false; }
    bool tell_entry_active() const override { return false; }
    std::size_t find_tell_candidates() override { return 0; }
    // With a count of 0 from find_tell_candidates, this 0 is not a usable index; check the count
    // first.
    std::size_t tell_candidate() const override { return 0; }
    void set_tell_candidate(std::size_t) override {}
    bool open_pond(std::int32_t, std::uint16_t) override { return false; }
    void update_pond_dialogue(const client::PondDialogue&, bool, bool) override {}
    // The one numeric getter here whose answer is not 0. It stays -1 after open_pond and
    // enter_pond_closing too, as neither records anything.
    std::int32_t pond_window_state() const override { return -1; }
    bool pond_rewards_queued() const override { return false; }
    void queue_pond_reward(std::uint16_t, std::uint8_t) override {}
    void enter_pond_closing(std::int32_t) override {}
    void queue_item_receipt(std::uint16_t, std::uint8_t) override {}
    void queue_notice(std::uint8_t) override {}
    void reset_field_ui() override {}
    void attach_field(const client::FieldUiPlace&) override {}
    std::uint8_t portal_banner_flag() const override { return 0; }
    void set_portal_banner_flag(std::uint8_t) override {}
    void show_portal_banner(const client::PortalBanner&) override {}
    std::uint8_t portal_slot_settled(std::size_t) const override { return 0; }
    void set_portal_slot_settled(std::size_t, std::uint8_t) override {}
    void set_server_ui_byte(std::uint8_t) override {}
    std::uint8_t server_ui_byte() const override { return 0; }
    bool take_lock_reply(const protocol::ServerOutcome&) override { return false; }
    void apply_server_outcome(const protocol::ServerOutcome&) override {}
    void apply_snapshot_confirm(std::uint16_t) override {}
    std::uint32_t party_question_state() const override { return 0; }
    void answer_party_question(bool) override {}
    std::expected<client::GateOutAuthority, std::string> apply_session_snapshot(const std::array<std::uint8_t, 16>&,
                                                                        const protocol::SessionSnapshot&) override {
        // This is the success state of the expected, holding a value-initialised authority, so a
        // snapshot is accepted even though the bool operations answer false. A test of the failure
        // path must override this and return std::unexpected with a message.
        return client::GateOutAuthority{};
    }
    void close_menus_on_transfer() override {}
    void show_trap_result(const protocol::FieldEvent&) override {}
    // Empty even after keep_event_record, which a caller can tell apart from a record whose
    // sequence is 0.
    std::optional<std::uint64_t> event_record_sequence() const override { return {}; }
    void keep_event_record(const protocol::FieldEvent&) override {}
    void replace_event_record_word(std::uint64_t) override {}
    void refresh_shortcut_rows() override {}
    void set_statue_flags(bool, bool) override {}
    void sync_party_from_snapshot(const client::FieldRoster&) override {}
    void highlight_party_member(std::uint32_t) override {}
    bool interaction_waits_for(std::uint64_t) const override { return false; }
    void set_interaction_result(std::uint64_t) override {}
    void show_exp_notice(std::uint64_t, std::uint32_t) override {}
    // The word is passed by reference and left untouched, so a caller that loops until it changes
    // would not finish.
    void step_gate_word_preview(std::uint64_t&) override {}
    void set_context_permission(std::uint8_t) override {}
    client::InputCapture update_field_ui(const std::array<std::uint8_t, 40>&, const client::FieldUiView&) override { return {}; }
    // Nothing is appended or cleared: entries already in the caller's vector stay there.
    void take_outgoing_events(std::vector<client::UiOutgoingEvent>&) override {}
    client::UiRequest take_ui_request() override { return {}; }
    bool selection_shown() const override { return false; }
    std::optional<client::ChosenEntry> chosen_entry() const override { return {}; }
    // The capture keeps whatever update_field_ui or the caller put into it; no button is filtered
    // out.
    void filter_map_button(client::InputCapture&, std::uint8_t) override {}
    std::uint8_t map_byte() const override { return 0; }
    std::uint32_t map_window_word() const override { return 0; }
    bool gate_out_or_party_shown() const override { return false; }
    bool reveal_flag() const override { return false; }
    std::uint32_t reveal_value() const override { return 0; }
    client::UiOutgoingItem outgoing_item() const override { return {}; }
    void mark_outgoing_item_sent() override {}
    void show_enemy_label(const client::EnemyLabel&) override {}
    void show_object_label(const client::ObjectLabel&) override {}
    void apply_character_status(std::uint64_t, std::uint64_t) override {}
    void set_action_value(std::uint16_t) override {}
    void set_action_hold(std::int16_t) override {}
    void set_field_combat_state(std::uint32_t, std::uint32_t) override {}
    void set_walking_state(bool, std::uint8_t) override {}
    client::FieldWalkingState walking_state() const override { return {}; }
};
}  // namespace ostwend::support
