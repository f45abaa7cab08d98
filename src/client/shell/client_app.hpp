#pragma once

// The windowed client's state, owned by the event loop, as far as this build works it: the running mode, the
// emulated pad, the step clock and the kept picture, replay and pad log, the developer console and the live
// display options, and the renderer once it exists.

#include "client/shell/client_mode.hpp"
#include "client/console/console.hpp"
#include "client/shell/data_root.hpp"
#include "client/input/gamepad.hpp"
#include "client/input/held_keys.hpp"
#include "client/shell/launch_options.hpp"
#include "client/input/pad_log.hpp"
#include "client/options/player_options.hpp"
#include "client/settings/render_settings.hpp"
#include "client/settings/settings.hpp"
#include "client/sound/sound_dispatch.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "gs/presentation_options.hpp"
#include "input/pad_host.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::data {
class DiscSource;
}

namespace ostwend::client {

/// What the frame driver needs of the GS renderer: follow the mode's asset source, then render one list.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual void sync_asset_loader(std::shared_ptr<data::DiscSource> source) = 0;
    virtual void render(const draw::DrawList& list) = 0;
    virtual void set_render_settings(const RenderSettings&) {}
    virtual void set_vsync(bool) {}
    /// The last frame's statistics, or none before the first.
    virtual std::optional<gs::RenderStats> render_stats() const { return std::nullopt; }
};

/// What the shell needs of the game window; the platform layer gives it.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    virtual std::uint32_t surface_width() const = 0;
    virtual std::uint32_t surface_height() const = 0;
    virtual void set_ime_allowed(bool) {}
    /// The diagonal resize arrow, or the default arrow.
    virtual void set_resize_cursor(bool) {}
    /// Borderless fullscreen, or windowed at the size.
    virtual void set_fullscreen(bool /*on*/, std::uint32_t /*width*/, std::uint32_t /*height*/) {}
};

using SteadyInstant = std::chrono::steady_clock::time_point;

struct ClientApp {
    std::unique_ptr<ClientMode> mode;
    input::PadHost pad_host;
    input::PadFrame step_frame;
    double step_accumulator = 0.0;  // video fields owed to the game
    std::uint64_t step_counter = 0; // game steps since start-up
    std::optional<draw::DrawList> kept_draw_list;
    ReplayQueue replay_queue;
    PadLog pad_log;
    bool quit_requested = false;
    bool reader_failed = false;  // the controller reader failed and ended the run
    bool swap_confirm_cancel = false;
    OptionsOverlay options_overlay;  // open, its error line and, once drawn, its Dear ImGui state
    HeldKeys held_keys;
    std::unique_ptr<GamepadPoller> controllers;  // none without SDL's game-controller input
    std::unique_ptr<FrameRenderer> renderer;
    std::unique_ptr<SoundApi> sound;  // none: requests are taken and dropped, the game runs silently
    SteadyInstant last_frame_instant{};
    std::function<SteadyInstant()> clock = [] { return std::chrono::steady_clock::now(); };
    DeveloperConsole console;
    std::unique_ptr<ShellWindow> window;  // none before the window exists

    // Input state.
    bool ctrl_held = false;
    bool alt_held = false;
    double pointer_x = -1.0;  // window pixels; -1, -1 once the pointer left the window
    double pointer_y = -1.0;
    bool ime_allowed = false;
    std::int32_t display_offset_x = 0;  // fifths of a game pixel
    std::int32_t display_offset_y = 0;  // game lines

    // The live display and scene options the console changes.
    RenderSettings render_settings;
    std::uint32_t windowed_width = 960;
    std::uint32_t windowed_height = 720;
    bool fullscreen = false;
    std::uint8_t display_mode = 0;  // 0 windowed, 1 borderless
    bool vsync = true;
    bool fps_counter = false;
    std::uint32_t fps_cap = 240;
    SteadyInstant frame_deadline{};
    bool hidden = false;  // zero-sized, minimised or covered: nothing is presented
    std::uint32_t frames_counted = 0;
    SteadyInstant fps_sample_start{};
    float measured_fps = 0.0f;
    bool deflicker = false;
    float hud_scale = 0.5f;
    fieldui::HudScales hud_scales;
    float actor_draw_distance = 24000.0f;
    float actor_shadow_distance = 2000.0f;
    bool distant_animation_lod = true;
    Backend backend = Backend::Auto;
    std::optional<std::string> gpu_description;  // none before the GPU exists
    std::optional<std::filesystem::path> logs_dir;  // where `pad_log` alone writes

    // The rest of the live options, the record they are saved into and where it goes.
    EffectHideScope hide_buff_effects = EffectHideScope::Off;
    EffectHideScope hide_debuff_effects = EffectHideScope::Off;
    RenderDistance entity_distance = RenderDistance::Max;
    RenderDistance scenery_distance = RenderDistance::Max;
    bool shortcut_hud_enabled = true;
    NotificationRouting notification_routing;
    bool silent_chest_disarm = false;
    bool hide_trap_messages = false;
    fieldui::ChatLogLayout chat_layout;
    bool disable_dpad_movement = false;
    Settings settings;
    DataRoot data_root;
    bool settings_dirty = false;             // the live options differ from settings.xml

    // Storage kept from step to step.
    std::string pad_log_line;
    draw::DrawList interpolated;
};

}  // namespace ostwend::client
