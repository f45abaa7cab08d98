#pragma once

// The launch options: the settings' values, then the command line read over them.

#include "client/settings/settings.hpp"
#include "fieldui/state/field_ui_types.hpp"
#include "gs/presentation_options.hpp"
#include "platform/tcp_socket.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The graphics interface chosen at start.
enum class Backend : std::uint8_t { Auto = 0, Direct3D12 = 1, Vulkan = 2 };

struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Resolution&) const = default;
};

/// The default server name: the loopback host's name.
inline constexpr std::string_view LOOPBACK_HOST_NAME = "localhost";

/// Everything the start-up and the first state of the client take from the settings and the command line.
struct LaunchOptions {
    std::filesystem::path disc_path;
    std::string mode = "game";
    std::optional<platform::SocketAddress> connect_address;
    std::optional<std::filesystem::path> tls_ca;
    std::string server_name = std::string(LOOPBACK_HOST_NAME);
    std::optional<std::string> dev_start;
    bool check_disc = false;
    bool check_connection = false;
    bool mute = false;
    bool vsync = true;
    std::uint32_t fps_cap = 0;
    bool fps_counter = false;
    bool deflicker = false;
    bool enhanced = false;
    std::uint32_t render_scale = 1;      // 1..8
    std::uint32_t hud_render_scale = 1;  // 1..8
    bool edge_aa = false;
    bool hdr_tonemap = false;
    float ssao = 0.0f;       // 0..1
    float bloom = 0.0f;      // 0..1
    float exposure = 1.0f;   // 0.25..2
    bool crt = false;
    float crt_thickness = 0.35f;  // 0.1..0.9
    gs::PresentationFilter presentation_filter = gs::PresentationFilter::Linear;
    gs::AspectMode aspect_mode = gs::AspectMode::Original;
    Resolution resolution{960, 720};
    DisplayMode display_mode = DisplayMode::Windowed;
    Backend backend = Backend::Auto;
    float hud_scale = 0.5f;
    fieldui::HudScales hud_scales;
    float actor_draw_distance = 24000.0f;
    float actor_shadow_distance = 2000.0f;
    bool distant_animation_lod = true;
    std::optional<std::filesystem::path> pad_log;
    std::optional<std::filesystem::path> replay;
    std::optional<std::filesystem::path> shot_path;
    bool shot_requested = false;
    std::optional<std::filesystem::path> webp_path;
    std::uint32_t webp_from = 0;
    std::uint32_t webp_every = 1;  // at least 1
    float webp_quality = 80.0f;
    std::uint32_t frames = 60;
    bool frames_given = false;
    std::optional<std::uint32_t> every;
    std::optional<std::filesystem::path> frame_times;  // headless runs only: each frame's time and resident size
    std::string press;
    std::optional<std::string> console;
    std::optional<std::filesystem::path> keys;  // headless runs only: keys typed into the mode (key_script)

    bool operator==(const LaunchOptions&) const = default;
};

/// How reading the command line ended when no option failed.
enum class ArgumentsRead : std::uint8_t { All, Help };

/// The nine lines printed by -h and --help, each ending with a line feed.
extern const std::string_view USAGE_TEXT;

/// The options every launch starts from: the settings' values (the settings were validated when they
/// loaded), the disc folder "Iso" under the data root, and the fixed defaults.
LaunchOptions launch_defaults(const Settings& settings, const DataRoot& root);

/// Reads the arguments after the program's name into options, in order. Stops at "-h"/"--help" (Help),
/// or with the option's error text ("unknown argument {}" for a word that is no option).
std::expected<ArgumentsRead, std::string> read_launch_arguments(std::span<const std::string> arguments,
                                                                LaunchOptions& options);

/// "WIDTHxHEIGHT" (or "X"), each side an unsigned decimal with an optional "+", the width 640 to 7680
/// and the height 480 to 4320; none for anything else.
std::optional<Resolution> parse_resolution(std::string_view text);

/// "auto", "dx12"/"d3d12", "vk"/"vulkan" (ASCII case ignored); none for anything else.
std::optional<Backend> parse_backend(std::string_view text);

/// An unsigned 32-bit decimal: digits with one optional leading "+", nothing else; none otherwise.
std::optional<std::uint32_t> parse_unsigned_option(std::string_view text);

/// A decimal number with an optional sign, fraction and exponent ("1", "-0.5", ".5", "2e-1"); none otherwise.
std::optional<float> parse_float_option(std::string_view text);

}  // namespace ostwend::client
