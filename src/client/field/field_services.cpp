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
    bool open_pond(std::int32_t, std::uint16_t) override { return false; }
    void update_pond_dialogue(const PondDialogue&, bool, bool) override {}
    std::int32_t pond_window_state() const override { return -1; }
    bool pond_rewards_queued() const override { return false; }
    void queue_pond_reward(std::uint16_t, std::uint8_t) override {}
    void enter_pond_closing(std::int32_t) override {}
    void queue_item_receipt(std::uint16_t, std::uint8_t) override {}
    void queue_notice(std::uint8_t) override {}
};

void note_missing(std::atomic<bool>& noted, std::string_view subsystem) {
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.info("the {} is not built yet; it does nothing", subsystem);
}

class NullStatueEffects final : public StatueEffects {
public:
    std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) override {
        note();
        FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        return statue;
    }
    void finish_emitter(std::uint64_t) override { note(); }

private:
    static void note() {
        static std::atomic<bool> noted{false};
        note_missing(noted, "statue builder");
    }
};

class NullSymbolBuilder final : public SymbolBuilder {
public:
    std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) override {
        static std::atomic<bool> noted{false};
        note_missing(noted, "symbol body builder");
        FieldSymbol symbol;
        symbol.update = entry;
        return symbol;
    }
};

class NullPondEffects final : public PondEffects {
public:
    void step_pond(FieldPond&, const PondState&, bool, const PondListener&, std::span<const data::NativeVec4>,
                   std::uint64_t&, std::vector<std::uint32_t>&) override {
        note();
    }
    void reset_pond(FieldPond& pond, bool) override {
        note();
        pond.busy = 0;
    }

private:
    static void note() {
        static std::atomic<bool> noted{false};
        note_missing(noted, "pond effect");
    }
};

}  // namespace

std::unique_ptr<FieldUiService> null_field_ui_service() { return std::make_unique<NullFieldUiService>(); }
std::unique_ptr<StatueEffects> null_statue_effects() { return std::make_unique<NullStatueEffects>(); }
std::unique_ptr<SymbolBuilder> null_symbol_builder() { return std::make_unique<NullSymbolBuilder>(); }
std::unique_ptr<PondEffects> null_pond_effects() { return std::make_unique<NullPondEffects>(); }

}  // namespace ostwend::client
