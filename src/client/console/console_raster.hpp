#pragma once

// The developer console drawn on the CPU into one RGBA8 image in the game's font: the output with its
// scrollbar, the input line and, in wide windows, the graphics and test-tools panel. Besides the pixels it
// gives the clickable regions and the layout numbers the pointer and keys need.

#include "client/console/console_model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace ostwend::client {

struct ConsoleResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ConsoleResolution&) const = default;
};

/// What a panel entry asks the shell to do: the kind and its one payload.
struct ConsoleAction {
    std::uint8_t kind = 0;
    std::variant<bool, std::uint8_t, std::uint32_t, float, ConsoleResolution, std::uint64_t> value;
    bool operator==(const ConsoleAction&) const = default;
};

/// The values the panel shows; floats compare by value, so a NaN never equals.
struct ConsolePanelStatus {
    std::optional<std::uint64_t> stress_actors;
    std::optional<std::uint64_t> route_npcs;
    std::uint32_t render_scale = 1;
    float bloom = 0.0f;
    float exposure = 1.0f;
    float ambient_occlusion = 0.0f;
    std::uint8_t aspect = 0;  // 0 original, 1 widescreen, 2 stretch
    bool enhanced = false;
    bool linear_filter = true;
    bool anti_aliasing = false;
    bool tone_mapping = false;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    float ui_scale = 0.5f;
    std::uint32_t fps_limit = 0;
    float draw_distance = 24000.0f;
    float shadow_distance = 2000.0f;
    bool fullscreen = false;
    bool vsync = true;
    bool fps_counter = false;
    bool animation_lod = true;
    bool operator==(const ConsolePanelStatus&) const = default;
};

struct ConsoleRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ConsoleRect&) const = default;
};

enum class ConsoleHitKind : std::uint8_t { Button = 0, Slider = 1, FpsListToggle = 2, OutputScrollbar = 3 };

struct ConsoleHitRegion {
    ConsoleRect rect;
    ConsoleHitKind kind = ConsoleHitKind::Button;
    std::uint8_t slider = 0;
    std::optional<ConsoleAction> action;
    // The output scrollbar's only:
    std::uint64_t max_scroll = 0;
    std::uint64_t rows_per_page = 0;
    ConsoleRect thumb;
};

struct ConsolePanelRect {
    bool present = false;
    ConsoleRect rect;
    bool operator==(const ConsolePanelRect&) const = default;
};

/// The output scrollbar and at most 29 panel entries.
inline constexpr std::size_t CONSOLE_HIT_REGIONS_MAX = 32;

struct ConsoleHitList {
    std::array<ConsoleHitRegion, CONSOLE_HIT_REGIONS_MAX> regions{};
    std::size_t count = 0;
    std::span<const ConsoleHitRegion> view() const { return {regions.data(), count}; }
};

struct ConsoleRaster {
    std::vector<std::uint8_t> pixels;  // RGBA8, rows top first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ConsoleHitList hits;
    std::uint64_t rows_per_page = 0;
    std::uint64_t max_scroll = 0;
    std::uint64_t panel_max_scroll = 0;
    ConsolePanelRect panel;
};

/// The console image for a W × H window, or none when W or H is 0 or above 16,384 or the image would pass
/// 33,554,432 pixels. Without a status (or below 640 pixels wide) there is no panel.
std::optional<ConsoleRaster> rasterize_console(const GameFont& font, std::uint32_t width, std::uint32_t height,
                                               const ConsoleModel& model,
                                               const std::optional<ConsolePanelStatus>& status,
                                               std::uint64_t panel_scroll, bool fps_list_open);

/// The pieces of a line wrapped to w columns (at least 1): at the last space past the first character, else
/// hard at w.
std::vector<std::string_view> wrap_console_line(std::string_view text, std::size_t w);

}  // namespace ostwend::client
