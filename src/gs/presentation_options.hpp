#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::gs {

/// How the 512 x 448 picture is fitted to the window.
enum class AspectMode : std::uint8_t { Original = 0, Widescreen = 1, Stretch = 2 };

/// How the presented picture is sampled when scaled.
enum class PresentationFilter : std::uint8_t { Nearest = 0, Linear = 1 };

/// The graphics profile: the console's look, or the enhanced effects on top.
enum class GraphicsMode : std::uint8_t { Original = 0, Enhanced = 1 };

/// "original", "4:3", "4x3"; "widescreen", "wide", "16:9", "auto"; "stretch", "stretched" (ASCII case
/// ignored); none for any other text.
std::optional<AspectMode> parse_aspect_mode(std::string_view text);

/// "nearest" or "linear" (ASCII case ignored); none for any other text.
std::optional<PresentationFilter> parse_presentation_filter(std::string_view text);

/// "original" or "enhanced" (ASCII case ignored); none for any other text.
std::optional<GraphicsMode> parse_graphics_mode(std::string_view text);

/// Where the window's pointer is: the window's size in pixels, the pointer in window pixels and the display
/// circuit offset (x in GS pixels, y in lines).
struct WindowPoint {
    AspectMode aspect = AspectMode::Original;
    std::uint32_t window_width = 0;
    std::uint32_t window_height = 0;
    float x = 0.0f;
    float y = 0.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

struct FramePoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const FramePoint&) const = default;
};

/// The point of the 512 x 448 GS frame under the pointer, undoing the picture box and the widescreen squeeze
/// of centred content; none outside the picture box, for an empty window or a pointer that is not finite.
std::optional<FramePoint> map_window_point(const WindowPoint& point);

/// Timings and counts of the last rendered frame.
struct RenderStats {
    std::uint64_t models = 0;
    std::uint64_t reused = 0;
    std::uint64_t vertices = 0;
    std::uint64_t indices = 0;
    std::uint64_t draws = 0;
    float prepare_ms = 0.0f;
    float encode_submit_ms = 0.0f;
    float total_ms = 0.0f;
    bool operator==(const RenderStats&) const = default;
};

/// "render CPU prepare 1.25 ms; encode/submit 0.50 ms; total 1.75 ms; 3 models (1 reused); ..." in one line.
std::string format_render_stats(const RenderStats& stats);

}  // namespace ostwend::gs
