#pragma once

// The windowed client: the game window and its GPU objects made when the loop starts, the window's events,
// each redraw's picture (the GS frame, the console image, present) and the loop itself, with the start-up
// road that builds the client around it.

#include "client/shell/client_app.hpp"
#include "client/console/console_font.hpp"
#include "client/shell/launch_options.hpp"
#include "client/settings/options_action.hpp"
#include "client/input/pad_log.hpp"
#include "client/settings/settings.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/presentation.hpp"
#include "platform/game_window.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace ostwend::client {

class SdlInputRouter;

/// The window's title: the product's name and the version.
std::string window_title();
inline constexpr std::string_view WINDOW_CLASS = "OstwendGameWindow";

/// The window icon: 64 x 64 RGBA, rows top first.
inline constexpr std::uint32_t WINDOW_ICON_SIZE = 64;
const std::vector<std::uint8_t>& window_icon_pixels();

/// The surface the window shows: a picture of the window's size that is copied to its back buffer.
struct SurfaceConfig {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    platform::TextureFormat format = platform::TextureFormat::Rgba8UnormSrgb;
    bool vsync = true;
};

/// The console's panel inputs of the redraw.
ConsolePanelStatus console_panel_status(ClientApp& app, std::uint32_t width, std::uint32_t height);

/// The GS renderer on the window's device, with the presentation objects for the window's surface.
class WindowRenderer final : public FrameRenderer {
public:
    /// Without a window the picture is drawn offscreen only.
    WindowRenderer(platform::GameWindow* window, std::unique_ptr<gs::GsRenderer> renderer, gs::PresentState present,
                   SurfaceConfig config);
    ~WindowRenderer() override;

    void sync_asset_loader(std::shared_ptr<data::DiscSource> source) override;
    void render(const draw::DrawList& list) override;
    void set_render_settings(const RenderSettings& settings) override;
    void set_vsync(bool on) override;
    std::optional<gs::RenderStats> render_stats() const override { return std::nullopt; }

    const SurfaceConfig& config() const { return config_; }
    /// The surface at a new size (each at least 1).
    void configure(std::uint32_t width, std::uint32_t height);
    /// Draws the picture with the console image and shows it; the options overlay's requests (none here).
    std::vector<OptionsAction> present(ClientApp& app);
    /// Draws the picture into the surface without showing it.
    void draw_picture(ClientApp& app);
    /// The surface's last picture: RGBA rows top first.
    std::vector<std::uint8_t> capture_surface();

    gs::GsRenderer& gs() { return *renderer_; }
    gs::PresentState& present_state() { return present_; }

private:
    platform::GameWindow* window_;
    std::unique_ptr<gs::GsRenderer> renderer_;
    struct Frame;
    std::unique_ptr<Frame> frame_;
    gs::PresentState present_;
    SurfaceConfig config_;
    std::unique_ptr<platform::GpuTexture> surface_;
    gs::PresentSettings present_settings_;
};

/// The window and its renderer, as the loop holds them.
struct WindowParts {
    std::unique_ptr<platform::GameWindow> window;
    WindowRenderer* renderer = nullptr;  // owned by the app
};

/// Makes the window, its surface and the renderer when none exists (the app's `renderer_input` is taken);
/// a failure ends the program with its message.
void on_resumed(ClientApp& app, WindowParts& parts, std::optional<gs::GsAssets>& renderer_input);

/// What one event asks of the loop.
enum class EventOutcome : std::uint8_t { Continue, Redraw, Exit };

/// One event of the queue: controller events to the poller, window events, input to the routing.
EventOutcome handle_window_event(ClientApp& app, WindowParts& parts, SdlInputRouter& router, const SDL_Event& event);

/// Runs the client in its window until a close request or the mode's quit: the window is made, then events,
/// redraws and pacing; an error text when the loop cannot go on.
std::optional<std::string> run_event_loop(ClientApp& app, std::optional<gs::GsAssets> renderer_input);

/// What the start-up hands the windowed road.
struct WindowedInput {
    std::unique_ptr<ClientMode> mode;
    input::PadHost pad_host;
    std::optional<ReplayQueue> replay;
    std::filesystem::path image_path;
    gs::GsAssets renderer_input;
    std::function<std::shared_ptr<const GameFont>()> load_console_font;
};

/// The client's start values from the launch options and the settings.
void set_client_start_values(ClientApp& app, const LaunchOptions& options, const Settings& settings,
                             const DataRoot& root);

/// The windowed client from the controllers to the end of the loop; the program's exit code (1 when the loop
/// ended on an error or a controller reader failure).
int run_windowed_client(WindowedInput input, const LaunchOptions& options, const Settings& settings,
                        const DataRoot& root);

}  // namespace ostwend::client
