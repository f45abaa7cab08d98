#pragma once

// The field's player UI over the field UI state: the town's, handed over when the player leaves it, or one built
// for a resumed field. The field's bridge steps it, takes its cues and requests, and hands it the server's
// outcomes; the field frame draws it.

#include "client/field/field_services.hpp"

#include "fieldui/hud/hub.hpp"
#include "fieldui/state/field_ui.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;

class FieldPlayerUi final : public NullFieldUiService {
public:
    /// `catalog` (none: the windows that need one do not run) must outlive the UI.
    FieldPlayerUi(fieldui::FieldUi ui, const data::Catalog* catalog);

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

    void reset_field_ui() override;
    void attach_field(const FieldUiPlace& place) override;
    std::uint8_t portal_banner_flag() const override { return banner_flag_; }
    void set_portal_banner_flag(std::uint8_t flag) override { banner_flag_ = flag; }
    std::uint8_t portal_slot_settled(std::size_t slot) const override;
    void set_portal_slot_settled(std::size_t slot, std::uint8_t settled) override;
    void set_server_ui_byte(std::uint8_t byte) override { server_ui_byte_ = byte; }
    std::uint8_t server_ui_byte() const override { return server_ui_byte_; }
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override;
    void close_menus_on_transfer() override;
    InputCapture update_field_ui(const std::array<std::uint8_t, 40>& pad, const FieldUiView& view) override;
    void take_outgoing_events(std::vector<UiOutgoingEvent>& out) override;
    UiRequest take_ui_request() override;
    bool gate_out_or_party_shown() const override;
    void apply_character_status(std::uint64_t status, std::uint64_t conditions) override;
    /// Posts the chat line; the field UI keeps no pending id for the server's notices.
    void show_exp_notice(std::uint64_t id, std::uint32_t amount) override;

private:
    fieldui::FieldUi ui_;
    const data::Catalog* catalog_ = nullptr;
    std::uint8_t banner_flag_ = 0;
    std::uint8_t server_ui_byte_ = 0;
    std::array<std::uint8_t, 4> settled_{};
};

/// The frame's drawing of the scene's field UI: the hub's whole chain, the field's numbers none yet. Nothing
/// without a UI holding field UI state or without its window skins.
void draw_scene_field_ui(FieldScene& scene, desktop::Layers& layers);

}  // namespace ostwend::client
