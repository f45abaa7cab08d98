#pragma once

// The headless run: the starting mode stepped once a frame without a window, driven by scripted presses or a
// replayed pad log, its pictures written as PNGs and an animated WebP.

#include "client/shell/client_app.hpp"
#include "client/console/console_model.hpp"
#include "client/shell/launch_options.hpp"
#include "client/input/key_script.hpp"
#include "client/input/pad_log.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/step_pacing.hpp"
#include "input/pad_host.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::gs {
struct GsAssets;
struct GsSettings;
}  // namespace ostwend::gs

namespace ostwend::client {

/// A renderer whose picture can be read back.
class CaptureRenderer : public FrameRenderer {
public:
    virtual std::uint32_t output_width() const = 0;
    virtual std::uint32_t output_height() const = 0;
    /// The last rendered picture: RGBA rows top first.
    virtual std::vector<std::uint8_t> capture() = 0;
};

/// The GS renderer on a surfaceless GPU device with the render options; the GPU layer's error text.
std::expected<std::unique_ptr<CaptureRenderer>, std::string> new_headless_renderer(const gs::GsAssets& assets,
                                                                                    const gs::GsSettings& settings);

/// The renderer's options of the launch options.
gs::GsSettings render_settings_of(const LaunchOptions& options);

/// Frames of a long run without a frame count.
inline constexpr std::uint32_t LONG_RUN_FRAMES = 36000;

struct HeadlessInput {
    std::unique_ptr<ClientMode> mode;
    input::PadHost pad_host;
    std::optional<ReplayQueue> replay;  // with --replay
    std::filesystem::path png_path;     // empty: no final PNG
    std::optional<std::filesystem::path> webp_path;
    std::shared_ptr<const GameFont> console_font;  // with --console: shown over every frame; none: not shown
    KeyScript keys;                                // with --keys: typed at their frames, before the pad
    std::shared_ptr<StepPacing> pacing;            // the mode's sessions and clocks, moved by the run's steps
};

/// Runs the capture and gives the program's exit code: 0, 1 (no GPU, the controller reader, the final PNG or a
/// WebP never made) or 2 (a bad press token). Progress lines go to standard output.
int run_headless_capture(HeadlessInput input, const LaunchOptions& options, const Settings& settings,
                         const std::function<std::expected<std::unique_ptr<CaptureRenderer>, std::string>()>&
                             make_renderer);

/// Hands the launch's display and HUD values to the mode, in the start-up's order (no input preferences).
void hand_display_settings(ClientMode& mode, const LaunchOptions& options, const Settings& settings);

}  // namespace ostwend::client
