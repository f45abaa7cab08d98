#pragma once

// The title scene: an animated backdrop, the title logo and a three-row menu from the container "titleo".
// It reports a decided row, cursor and confirm moments and the moments of its idle timer as event bytes.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/anm.hpp"
#include "desktop/screen_frame.hpp"
#include "draw/draw_list.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::toppage {

inline constexpr std::uint8_t TITLE_MENU_ACTIVE = 255;

/// Event bytes: 0..2 the outro of that row has ended; the rest as named.
inline constexpr std::uint8_t TITLE_EVENT_CURSOR = 3;
inline constexpr std::uint8_t TITLE_EVENT_CONFIRM = 4;
inline constexpr std::uint8_t TITLE_EVENT_MUSIC_OFF = 5;
inline constexpr std::uint8_t TITLE_EVENT_MUSIC_ON = 6;

struct TitleScene {
    std::array<desktop::AnmPlayer, 3> backdrop;
    desktop::AnmPlayer outro;
    std::array<desktop::AnmPlayer, 3> rows;
    std::array<desktop::AnmPlayer, 3> icons;
    desktop::AnmPlayer camera;
    std::uint32_t cursor = 0;
    std::shared_ptr<const data::SceneResource> scene;
    std::vector<std::uint8_t> events;
    std::uint32_t confirm_mask = 0;
    std::uint32_t idle_count = 0;
    std::int16_t repeat_count = 0;
    std::int16_t repeat_threshold = 30;
    std::uint8_t state = TITLE_MENU_ACTIVE;  // else the decided row, whose outro plays
    bool confirm_pending = false;
};

std::expected<TitleScene, std::string> build_title_scene(const data::Archive& archive, std::uint32_t confirm_mask);

/// Back to the menu: the backdrop and outro from frame 0, the rows and their icons placed again.
void reset_title_menu(TitleScene& title, bool keep_cursor);

/// One step with the step's pressed, released and held words; the step's drawing.
draw::DrawList step_title_menu(TitleScene& title, const desktop::ScreenPad& pad);

draw::DrawList draw_title_scene(TitleScene& title);

/// Pushes the player's instances on layer 0, lighting the models that ask for it.
void draw_title_player(desktop::Layers& layers, const data::SceneResource& scene, desktop::AnmPlayer& player);

}  // namespace ostwend::toppage
