/*
 * Loads two scene members from the archive into animation players and then runs a three-state
 * screen, one step per draw call: the opening, the menu and a short confirmation delay. Loading
 * has to come first, because drawing indexes the player lists it builds. Each draw call reads the
 * pressed buttons, changes the state, advances the players it shows and returns the finished
 * layers. The choice and the sounds are left in the screen object for the caller; nothing here
 * clears them again.
 */
#include "desktop/desktop_screen.hpp"

#include <string_view>

#include "data/scene/scene_resource.hpp"

namespace ostwend::desktop {
namespace {

// The order is a contract with the drawing code: player 0 sets up the layers, player 1 is drawn
// without advancing, and players from 2 on are restarted by the name at their own index.
constexpr std::array<std::string_view, 5> DESKTOP_SCENE_ANIMATIONS{"ANM_xddcamer", "ANM_xddback0", "ANM_xddtunne",
                                                                   "ANM_xddwave0", "ANM_xddrainb"};
constexpr std::array<std::string_view, 6> DESKTOP_ICON_NAMES{"ANM_xddroll1", "ANM_xddroll2", "ANM_xddroll3",
                                                             "ANM_xddroll4", "ANM_xddroll5", "ANM_xddroll6"};
constexpr std::array<std::string_view, 6> DESKTOP_SELECTED_NAMES{"ANM_xddsele1", "ANM_xddsele2", "ANM_xddsele3",
                                                                 "ANM_xddsele4", "ANM_xddsele5", "ANM_xddsele6"};
constexpr std::array<std::string_view, 6> DESKTOP_LOGO_NAMES{"ANM_xddlogo1", "ANM_xddlogo2", "ANM_xddlogo3",
                                                             "ANM_xddlogo4", "ANM_xddlogo5", "ANM_xddlogo6"};
constexpr std::array<std::string_view, 3> DESKTOP_ICON_DEBUG{"lathrim-icon-1", "lathrim-icon-2", "lathrim-icon-3"};
constexpr std::array<std::string_view, 3> DESKTOP_SELECTED_DEBUG{"lathrim-selected-1", "lathrim-selected-2",
                                                                 "lathrim-selected-3"};
constexpr std::array<std::string_view, 3> DESKTOP_LOGO_DEBUG{"lathrim-logo-1", "lathrim-logo-2", "lathrim-logo-3"};

constexpr std::uint8_t DESKTOP_CONFIRM_STEPS = 19;  // the result comes when the count exceeds this
constexpr std::uint32_t DESKTOP_MOVE_SOUND = 2;
constexpr std::uint32_t DESKTOP_CHOOSE_SOUND = 8;

// Returns the scene under shared ownership so that the screen and its players can refer to one
// loaded copy; a failure is reduced to its message text.
std::expected<std::shared_ptr<const data::SceneResource>, std::string> desktop_load_member(const data::Archive& archive,
                                                                                           std::string_view name) {
    auto loaded = data::load_scene_resource(archive, name);
    if (!loaded) return std::unexpected(loaded.error().text());
    return std::make_shared<const data::SceneResource>(std::move(*loaded));
}

/// Advances the player and starts its animation again when it reports the end.
void desktop_advance_restarting(AnmPlayer& player, const std::shared_ptr<const data::SceneResource>& scene,
                                std::string_view name) {
    // The restart happens before the caller draws, so a looping animation shows its start again in
    // the same step in which it reported its end.
    if (advance_animation(player)) select_animation(player, scene, name);
}

}  // namespace

std::expected<DesktopScreen, std::string> load_desktop_scene(const data::Archive& archive, std::uint32_t confirm_mask) {
    // Both members are loaded before any player is built, so a failure returns only the message
    // and no half-built screen.
    auto desk = desktop_load_member(archive, "xddesk01");
    if (!desk) return std::unexpected(std::move(desk.error()));
    auto wall = desktop_load_member(archive, "xddwal00");
    if (!wall) return std::unexpected(std::move(wall.error()));

    DesktopScreen screen;
    screen.scene = *desk;
    screen.opening = new_anm_player("lathrim-opening");
    select_animation(screen.opening, screen.scene, "ANM_xddesk01");
    screen.wall = new_anm_player("lathrim-wall");
    select_animation(screen.wall, *wall, "ANM_xddwal00_a");
    // The wall is advanced once here and only drawn afterwards, so it keeps this pose for the
    // whole life of the screen.
    advance_animation(screen.wall);
    screen.scene_players = build_players(screen.scene, DESKTOP_SCENE_ANIMATIONS, 0);
    // The three icon, highlighted icon and logo lists share one index, the cursor value 0 to 2, so
    // their name tables must stay in the same order.
    screen.icons = build_named_players(screen.scene, std::span{DESKTOP_ICON_NAMES}.first<3>(), DESKTOP_ICON_DEBUG, 3);
    screen.selected_icons =
        build_named_players(screen.scene, std::span{DESKTOP_SELECTED_NAMES}.first<3>(), DESKTOP_SELECTED_DEBUG, 3);
    screen.logos = build_named_players(screen.scene, std::span{DESKTOP_LOGO_NAMES}.first<3>(), DESKTOP_LOGO_DEBUG, 3);
    screen.confirm_mask = confirm_mask;
    return screen;
}

draw::DrawList draw_desktop_screen(DesktopScreen& screen, const ScreenPad& pad) {
    // Uses at(), so a screen without players throws here instead of reading past the list.
    Layers layers = screen_layers(screen.scene_players.at(0));
    const std::uint32_t flags = pad.pressed;
    const bool confirm = (flags & screen.confirm_mask) != 0;

    if (screen.menu_state == DESKTOP_OPENING) {
        // The opening is drawn even in the step that ends it, and the menu appears with the next
        // call. A confirm press here only skips the opening; the early return keeps it from also
        // choosing an icon.
        const bool ended = advance_animation(screen.opening);
        draw_animation(screen.opening, layers);
        draw_animation(screen.wall, layers);
        if (ended || confirm) screen.menu_state = DESKTOP_MENU;
        return finish_layers(std::move(layers));
    }

    if (screen.menu_state == DESKTOP_MENU) {
        const std::uint64_t c = screen.cursor;
        // A direction takes precedence over confirm in the same step.
        if ((flags & (SCREEN_PAD_UP | SCREEN_PAD_RIGHT)) != 0 || (flags & (SCREEN_PAD_DOWN | SCREEN_PAD_LEFT)) != 0) {
            // Adding 2 modulo 3 steps back without going below zero: from 0 it gives 2, while the
            // forward step takes 2 to 0. Up or right wins when opposite directions are pressed
            // together.
            screen.cursor = (flags & (SCREEN_PAD_UP | SCREEN_PAD_RIGHT)) != 0 ? (c + 2) % 3 : (c + 1) % 3;
            if (screen.cursor != c) screen.sound_requests.push_back({DESKTOP_SOUND_EFFECT, DESKTOP_MOVE_SOUND});
        } else if (confirm) {
            // Only the first icon passes through the delay with its fade-out; the others report
            // their result at once and leave the menu running.
            if (c == 0) {
                screen.menu_state = DESKTOP_CONFIRMING;
                screen.confirm_count = 0;
                screen.sound_requests.push_back({DESKTOP_SOUND_EFFECT, DESKTOP_CHOOSE_SOUND});
                screen.sound_requests.push_back({DESKTOP_SOUND_FADE_OUT, 0});
            } else {
                screen.result = 1;
            }
        }
    }

    draw_animation(screen.wall, layers);
    draw_animation(screen.scene_players.at(1), layers);
    for (std::size_t i = 2; i < screen.scene_players.size(); ++i) {
        desktop_advance_restarting(screen.scene_players[i], screen.scene, DESKTOP_SCENE_ANIMATIONS.at(i));
        draw_animation(screen.scene_players[i], layers);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const bool selected = i == screen.cursor;
        AnmPlayer& player = selected ? screen.selected_icons.at(i) : screen.icons.at(i);
        // Only the variant on show advances, so the hidden one resumes where it stopped when the
        // cursor moves.
        desktop_advance_restarting(player, screen.scene, selected ? DESKTOP_SELECTED_NAMES[i] : DESKTOP_ICON_NAMES[i]);
        draw_animation(player, layers);
    }
    AnmPlayer& logo = screen.logos.at(screen.cursor);
    desktop_advance_restarting(logo, screen.scene, DESKTOP_LOGO_NAMES.at(screen.cursor));
    draw_animation(logo, layers);

    if (screen.menu_state == DESKTOP_CONFIRMING) {
        // The choosing call already reaches this block and counts 1, so the result comes in the
        // 20th call, when 20 exceeds 19. The state is then back at the menu and accepts input
        // again.
        const auto count = static_cast<std::uint8_t>(screen.confirm_count + 1);
        if (count > DESKTOP_CONFIRM_STEPS) {
            screen.menu_state = DESKTOP_MENU;
            screen.result = 0;
        } else {
            screen.confirm_count = count;
        }
    }
    return finish_layers(std::move(layers));
}

}  // namespace ostwend::desktop
