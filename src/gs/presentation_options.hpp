#pragma once

#include <cstdint>
#include <optional>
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

}  // namespace ostwend::gs
