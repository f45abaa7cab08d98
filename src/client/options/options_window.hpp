#pragma once

// The options window's content, drawn with Dear ImGui inside the frame the overlay host builds.

#include "client/options/options_tabs.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::client {

/// How the host places the window; applied on every frame.
struct OptionsWindowSetup {
    float x = 0.0f;
    float y = 0.0f;
    float width = 620.0f;
    float height = 440.0f;
    bool take_focus = false;  // the frame the overlay opened
};

/// What one frame of the window reads and writes.
struct OptionsWindowContext {
    const OptionsSnapshot* snapshot = nullptr;
    std::uint64_t shown_tab = 0;  // out
    float body_height_base = 264.0f;
    float scale = 1.0f;
    std::vector<OptionsAction>* actions = nullptr;  // appended in drawing order
    bool close_popup = false;
    const std::optional<std::string>* error_text = nullptr;
    float window_width = 620.0f;
    float window_height = 440.0f;
    bool popup_was_open = false;
};

inline constexpr const char* OPTIONS_WINDOW_NAME = "Options";

/// Centred window of 620 x 440 scaled by `scale` over a surface of `width` x `height`.
OptionsWindowSetup options_window_setup(std::uint32_t width, std::uint32_t height, float scale, bool take_focus);

/// Begins the window, draws the title, tabs, rows, error and footer, and ends it; false when the window was not begun.
bool draw_player_options(const OptionsWindowSetup& window, OptionsWindowContext& context);

/// A slider's new value as its action holds it: back from percent for percentage slots, to two decimals.
float options_slider_result(std::uint8_t slot, float shown);

/// An edited colour packed red | green << 8 | blue << 16, each component clamped to 0..1 and rounded to 0..255.
std::uint32_t options_pack_color(float r, float g, float b);

}  // namespace ostwend::client
