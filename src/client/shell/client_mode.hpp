#pragma once

// The interface of every top-level mode of the client: the shell owns exactly one and talks to it only
// through these 50 operations, kept in this order.

#include "client/sound/sound_request.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::data {
class DiscSource;
}
namespace ostwend::draw {
struct DrawList;
}

namespace ostwend::client {

/// A point of the 512 x 448 game screen.
struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const ScreenPoint&) const = default;
};

/// A character identity with the change counter of one of its records.
using RecordRevision = std::pair<fieldui::CharacterIdentity, std::uint64_t>;

/// The seven notification routing bytes, then silent_chest_disarm, then hide_trap_messages.
using NotificationOptions = std::array<std::uint8_t, 9>;

inline constexpr float MIN_DRAW_DISTANCE = 250.0f;
inline constexpr float MAX_DRAW_DISTANCE = 24000.0f;
inline constexpr float MAX_SHADOW_DISTANCE = 24000.0f;

inline constexpr std::string_view NO_SYNTHETIC_CROWD = "the active mode has no synthetic crowd stress harness";
inline constexpr std::string_view NO_ROUTE_CROWD = "the active mode has no Lathrim route crowd harness";
inline constexpr std::string_view NO_CONSOLE_COMMANDS = "no console commands here";

/// The draw distance held to 250..24000 (NaN gives 250).
float hold_draw_distance(float distance);
/// The shadow distance held to 0..24000 (NaN gives 0).
float hold_shadow_distance(float distance);

class ClientMode {
public:
    virtual ~ClientMode() = default;

    // 0: one game step with the game variant of the pad record; the picture of this step.
    virtual draw::DrawList step(const input::PadFrame& pad) = 0;
    // 1: the raw variant of the step's pad record, just before `step`.
    virtual void set_frame_input(const input::PadFrame&) {}
    // 2: true once after the mode asked the program to end.
    virtual bool take_quit_request() { return false; }
    // 3: the requests queued during the step, leaving none.
    virtual std::vector<SoundRequest> take_sound_requests() { return {}; }
    // 4: video fields one step consumes (1 or 2).
    virtual std::uint32_t fields_per_step() { return 1; }
    // 5: the source the renderer's texture loader reads from; none stops the loader.
    virtual std::shared_ptr<data::DiscSource> asset_source() { return nullptr; }
    // 6: the mode's status text.
    virtual std::string status_label() = 0;
    // 7: hide_buff_effects, hide_debuff_effects, entity_distance, scenery_distance, lowest byte first.
    virtual void set_visibility_options(std::uint32_t) {}
    // 8: the aspect mode is widescreen.
    virtual void set_widescreen(bool) {}
    // 9: the settings' seven HUD scales, clamped by the mode.
    virtual void apply_hud_scales(const fieldui::HudScales&) {}
    // 10, 11: the held distance.
    virtual float set_draw_distance(float distance) { return hold_draw_distance(distance); }
    virtual float set_shadow_distance(float distance) { return hold_shadow_distance(distance); }
    // 12
    virtual void set_distant_lod(bool) {}
    // 13-16: the console's crowd harnesses; a message is a refusal.
    virtual std::optional<std::uint64_t> synthetic_crowd_size() { return std::nullopt; }
    virtual std::optional<std::string> start_synthetic_crowd(std::uint64_t) { return std::string(NO_SYNTHETIC_CROWD); }
    virtual std::optional<std::uint64_t> route_crowd_size() { return std::nullopt; }
    virtual std::optional<std::string> start_route_crowd(std::uint64_t) { return std::string(NO_ROUTE_CROWD); }
    // 17-22: setting values.
    virtual void set_notification_options(const NotificationOptions&) {}
    virtual void set_swap_confirm_cancel(bool) {}
    virtual void set_hold_to_attack(bool) {}
    virtual void set_disable_autorun(bool) {}
    virtual void set_shortcut_hud_enabled(bool) {}
    virtual void apply_chat_layout(const fieldui::ChatLogLayout&) {}
    // 23, 24: a returned layout is the chat window's new place and size, written back to the settings.
    virtual std::optional<fieldui::ChatLogLayout> pointer_drag(std::optional<ScreenPoint>, bool /*pressed*/) {
        return std::nullopt;
    }
    virtual std::optional<fieldui::ChatLogLayout> pointer_move(ScreenPoint, bool /*pressed*/) { return std::nullopt; }
    // 25: true when the pointer is on the chat window's resize grip.
    virtual bool set_pointer_position(std::optional<ScreenPoint>) { return false; }
    // 26
    virtual void mouse_wheel(float /*lines*/) {}
    // 27-35: what the front end carries from one scene to the next.
    virtual std::optional<fieldui::ChatSnapshot> take_chat_snapshot() { return std::nullopt; }
    virtual void restore_chat_snapshot(fieldui::ChatSnapshot) {}
    virtual bool menu_request() { return false; }
    virtual std::optional<RecordRevision> inventory_preferences_revision() { return std::nullopt; }
    virtual std::optional<fieldui::InventoryPreferences> export_inventory_preferences() { return std::nullopt; }
    virtual void restore_inventory_preferences(fieldui::InventoryPreferences) {}
    virtual std::optional<RecordRevision> notification_feed_revision() { return std::nullopt; }
    virtual std::optional<fieldui::NotificationFeed> export_notification_feed() { return std::nullopt; }
    virtual void restore_notification_feed(fieldui::NotificationFeed) {}
    // 36-45: text entry and its keys.
    virtual bool begin_text_entry() { return false; }
    virtual bool cancel_text_entry() { return false; }
    virtual bool text_input_active() { return false; }
    virtual void pointer_click(ScreenPoint) {}
    virtual void insert_text(std::string_view) {}
    virtual void set_composition(std::string_view) {}
    virtual void erase_text() {}
    virtual void on_tab_key() {}
    virtual bool on_up_key() { return false; }
    virtual bool submit_text() { return false; }
    // 46: a named hook of a headless run's scripted press; false when the mode has none.
    virtual bool run_hook(std::string_view) { return false; }
    // 47: a console command the shell did not handle; the reply text.
    virtual std::string console_command(std::string_view) { return std::string(NO_CONSOLE_COMMANDS); }
    // 48, 49: a headless run without a frame count may last until the mode reports it finished.
    virtual bool wants_long_run() { return false; }
    virtual bool run_finished() { return false; }
};

}  // namespace ostwend::client
