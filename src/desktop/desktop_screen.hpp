#pragma once

// The desktop screen: an opening animation, then a wall, a backdrop with a tunnel, a wave and a rainbow,
// three icons of which the one under the cursor is highlighted, and the logo of the current icon. It reports
// a result and queues sounds; the front end acts on them.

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

namespace ostwend::desktop {

inline constexpr std::uint8_t DESKTOP_SOUND_EFFECT = 0;
inline constexpr std::uint8_t DESKTOP_SOUND_FADE_OUT = 1;

/// A sound of a desktop step; the front end sends it as request kind 4 x kind + 2 with the value.
struct DesktopSound {
    std::uint8_t kind = DESKTOP_SOUND_EFFECT;
    std::uint32_t value = 0;  // the system-effect entry
    friend bool operator==(const DesktopSound&, const DesktopSound&) = default;
};

inline constexpr std::uint8_t DESKTOP_OPENING = 0;
inline constexpr std::uint8_t DESKTOP_MENU = 1;
inline constexpr std::uint8_t DESKTOP_CONFIRMING = 2;
inline constexpr std::uint8_t DESKTOP_NO_RESULT = 2;

struct DesktopScreen {
    std::uint64_t cursor = 0;  // icon 0..2
    std::uint8_t menu_state = DESKTOP_OPENING;
    std::uint8_t confirm_count = 0;
    AnmPlayer opening;
    AnmPlayer wall;
    std::shared_ptr<const data::SceneResource> scene;  // "xddesk01"
    std::vector<AnmPlayer> scene_players;              // camera, back, tunnel, wave, rainbow
    std::vector<AnmPlayer> icons;
    std::vector<AnmPlayer> selected_icons;
    std::vector<AnmPlayer> logos;
    std::vector<DesktopSound> sound_requests;
    std::uint32_t confirm_mask = 0;
    std::uint8_t result = DESKTOP_NO_RESULT;  // 0 first icon chosen, 1 second or third confirmed
};

/// Loads "xddesk01" and "xddwal00" and builds the screen in its opening state.
std::expected<DesktopScreen, std::string> load_desktop_scene(const data::Archive& archive, std::uint32_t confirm_mask);

/// One step of the screen with the step's pad words (`pressed` is read); the step's drawing.
draw::DrawList draw_desktop_screen(DesktopScreen& screen, const ScreenPad& pad);

}  // namespace ostwend::desktop
