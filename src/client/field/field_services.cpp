#include "client/field/field_services.hpp"

#include "platform/logging.hpp"

#include <atomic>

namespace ostwend::client {
namespace {

void note_missing_field_ui() {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.info("the field UI is not built yet; its operations are refused");
}

class NullFieldUiService final : public FieldUiService {
public:
    NullFieldUiService() { note_missing_field_ui(); }
    void apply_hud_scales(const fieldui::HudScales&) override {}
    void apply_chat_view_options(const fieldui::ChatLogLayout&) override {}
    std::optional<fieldui::ChatLogLayout> drag_chat_log(std::optional<ScreenPoint>, bool) override { return {}; }
    std::optional<fieldui::ChatLogLayout> hover_chat_panel(ScreenPoint, bool) override { return {}; }
    bool set_pointer(std::optional<ScreenPoint>) override { return false; }
    bool wide_layout() const override { return false; }
    bool chat_panel_shown() const override { return false; }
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
    void click_chat_panel(ScreenPoint) override {}
    void insert_text_input(std::string_view) override {}
    void erase_text_input() override {}
    bool submit_text_input() override { return false; }
    bool tell_entry_active() const override { return false; }
    std::size_t find_tell_candidates() override { return 0; }
    std::size_t tell_candidate() const override { return 0; }
    void set_tell_candidate(std::size_t) override {}
};

}  // namespace

std::unique_ptr<FieldUiService> null_field_ui_service() { return std::make_unique<NullFieldUiService>(); }

}  // namespace ostwend::client
