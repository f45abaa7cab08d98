/*
 * Loads the desktop screen from a small synthetic archive and plays it step by step without a
 * display. One call of draw_desktop_screen is one step: it takes the pressed buttons, moves the
 * animations on and may change menu_state, cursor, result and sound_requests, which the tests read
 * straight from the screen. A loaded screen begins in its opening, so the menu tests first go
 * through desktop_test_menu, which spends one confirm press on leaving it.
 */
#include "desktop/desktop_screen.hpp"

#include <gtest/gtest.h>

#include "data/scene/scene_resource.hpp"
#include "support/archive_fixture.hpp"
#include "support/screen_scenes.hpp"

namespace ostwend::desktop {
namespace {

// Handed to the loader as the confirm mask. It must share no bit with the SCREEN_PAD_ directions,
// because some cases press both in one step.
constexpr std::uint32_t DESKTOP_TEST_CONFIRM = 0x20;

DesktopScreen desktop_test_screen(std::uint32_t opening_frames = 5) {
    const auto archive = support::scanned_archive(
        "desktop-screen",
        {{"xddesk01", support::desktop_screen_member(opening_frames)}, {"xddwal00", support::wall_screen_member()}});
    auto screen = load_desktop_scene(*archive, DESKTOP_TEST_CONFIRM);
    // ASSERT_ macros work only in functions that return void, so a failed load is recorded here
    // with the loader's message.
    EXPECT_TRUE(screen.has_value()) << (screen ? std::string{} : screen.error());
    return std::move(screen).value();
}

/// A screen past its opening.
DesktopScreen desktop_test_menu() {
    DesktopScreen screen = desktop_test_screen();
    // The press that ends the opening is not taken as a menu confirm as well. The icon, tunnel and
    // wave players are still at frame 0 afterwards, and the frame numbers in the tests below count
    // from there.
    draw_desktop_screen(screen, {.pressed = DESKTOP_TEST_CONFIRM});
    EXPECT_EQ(screen.menu_state, DESKTOP_MENU);
    return screen;
}

std::string desktop_test_clip(const AnmPlayer& player) {
    // A player without a scene gives an empty name, so an idle player can be compared with "".
    if (!player.scene) return {};
    return player.scene->index.objects.at(player.scene->clips.at(player.animation).object).name;
}

TEST(DesktopScreen, LoadsPlayersWithTheirNames) {
    DesktopScreen screen = desktop_test_screen();
    EXPECT_EQ(screen.menu_state, DESKTOP_OPENING);
    EXPECT_EQ(screen.result, DESKTOP_NO_RESULT);
    EXPECT_EQ(screen.opening.debug_name, "lathrim-opening");
    EXPECT_EQ(screen.opening.frame, 0u);
    // Frames carry 8 fractional bits, so 1 << 8 is frame 1: the wall has already moved one frame
    // at load, while the opening waits at 0.
    EXPECT_EQ(screen.wall.frame, 1u << 8);
    ASSERT_EQ(screen.scene_players.size(), 5u);
    EXPECT_EQ(screen.scene_players[4].debug_name, "lathrim-rainbow");
    EXPECT_EQ(desktop_test_clip(screen.scene_players[4]), "");  // idle: not in the container
    EXPECT_EQ(screen.selected_icons[2].debug_name, "lathrim-selected-3");
    EXPECT_EQ(desktop_test_clip(screen.logos[1]), "ANM_xddlogo2");
}

TEST(DesktopScreen, MissingWallFailsWithTheLoadersMessage) {
    const auto archive =
        support::scanned_archive("desktop-screen-no-wall", {{"xddesk01", support::desktop_screen_member()}});
    const auto screen = load_desktop_scene(*archive, DESKTOP_TEST_CONFIRM);
    // Must stop the test on failure, since error() may only be read when there is no value.
    ASSERT_FALSE(screen.has_value());
    EXPECT_EQ(screen.error(), "not found: xddwal00");
}

TEST(DesktopScreen, OpeningEndsByItselfOrByAConfirmOnly) {
    // Three frames end in two steps: frame 0 goes to 1, then to 2, the last one, and reaching it
    // ends the opening.
    DesktopScreen screen = desktop_test_screen(3);
    draw_desktop_screen(screen, {});
    EXPECT_EQ(screen.menu_state, DESKTOP_OPENING);
    const draw::DrawList list = draw_desktop_screen(screen, {});
    EXPECT_EQ(screen.menu_state, DESKTOP_MENU);
    EXPECT_EQ(list.cmds.size(), 2u);  // the opening and the wall

    DesktopScreen confirmed = desktop_test_screen();
    // Down is pressed together with the confirm. If the menu saw this step too, the cursor would
    // be at 1 or a sound would be queued.
    draw_desktop_screen(confirmed, {.pressed = DESKTOP_TEST_CONFIRM | SCREEN_PAD_DOWN});
    EXPECT_EQ(confirmed.menu_state, DESKTOP_MENU);
    EXPECT_EQ(confirmed.cursor, 0u);
    EXPECT_TRUE(confirmed.sound_requests.empty());
    EXPECT_EQ(confirmed.result, DESKTOP_NO_RESULT);
}

TEST(DesktopScreen, CursorWrapsOverTheThreeIcons) {
    // Up and right step back, down and left step forward, modulo 3: 0 goes back to 2, and 2 goes
    // on to 0. With opposite directions held, stepping back wins, so 1 goes to 0. A direction also
    // wins over a confirm, so the last case moves the cursor and sets no result.
    const struct {
        std::uint64_t start;
        std::uint32_t pressed;
        std::uint64_t cursor;
    } cases[] = {
        {0, SCREEN_PAD_UP, 2},
        {0, SCREEN_PAD_RIGHT, 2},
        {2, SCREEN_PAD_DOWN, 0},
        {2, SCREEN_PAD_LEFT, 0},
        {1, SCREEN_PAD_DOWN, 2},
        {1, SCREEN_PAD_UP, 0},
        {1, SCREEN_PAD_UP | SCREEN_PAD_DOWN, 0},
        {1, SCREEN_PAD_RIGHT | SCREEN_PAD_LEFT | DESKTOP_TEST_CONFIRM, 0},
    };
    for (const auto& c : cases) {
        // A new screen for each case, so sound_requests holds the one move sound of this step.
        DesktopScreen screen = desktop_test_menu();
        screen.cursor = c.start;
        draw_desktop_screen(screen, {.pressed = c.pressed});
        EXPECT_EQ(screen.cursor, c.cursor) << c.start << " " << c.pressed;
        EXPECT_EQ(screen.sound_requests, (std::vector<DesktopSound>{{DESKTOP_SOUND_EFFECT, 2}})) << c.pressed;
        EXPECT_EQ(screen.result, DESKTOP_NO_RESULT);
    }
}

TEST(DesktopScreen, ConfirmOnTheOtherIconsReportsAtOnceWithoutSound) {
    // Icons 1 and 2 share result 1, set in the step of the press, and never pass through
    // DESKTOP_CONFIRMING.
    for (const std::uint64_t icon : {1u, 2u}) {
        DesktopScreen screen = desktop_test_menu();
        screen.cursor = icon;
        draw_desktop_screen(screen, {.pressed = DESKTOP_TEST_CONFIRM});
        EXPECT_EQ(screen.result, 1) << icon;
        EXPECT_EQ(screen.menu_state, DESKTOP_MENU);
        EXPECT_TRUE(screen.sound_requests.empty());
    }
}

TEST(DesktopScreen, ConfirmOnTheFirstIconReportsTwentyStepsLater) {
    DesktopScreen screen = desktop_test_menu();
    draw_desktop_screen(screen, {.pressed = DESKTOP_TEST_CONFIRM});
    EXPECT_EQ(screen.menu_state, DESKTOP_CONFIRMING);
    EXPECT_EQ(screen.sound_requests,
              (std::vector<DesktopSound>{{DESKTOP_SOUND_EFFECT, 8}, {DESKTOP_SOUND_FADE_OUT, 0}}));
    screen.sound_requests.clear();
    // Counting starts at 1 because the confirm above was the first step; 19 more draws bring it to
    // 20. The bound of 40 turns a screen that never reports into a failure instead of an endless
    // loop.
    int step = 1;
    while (screen.result == DESKTOP_NO_RESULT && step < 40) {
        // Down on even steps and confirm on odd ones must be ignored during the wait: the cursor
        // stays at 0 and no sound is queued.
        draw_desktop_screen(screen, {.pressed = (step % 2 == 0 ? SCREEN_PAD_DOWN : DESKTOP_TEST_CONFIRM)});
        ++step;
    }
    EXPECT_EQ(step, 20);
    EXPECT_EQ(screen.result, 0);
    EXPECT_EQ(screen.menu_state, DESKTOP_MENU);
    EXPECT_EQ(screen.cursor, 0u);
    EXPECT_TRUE(screen.sound_requests.empty());
}

TEST(DesktopScreen, EndedAnimationsStartAgainInTheSameStep) {
    DesktopScreen screen = desktop_test_menu();
    // The tunnel has 3 frames and does not loop; the wave has 4 and loops by itself.
    std::vector<std::uint32_t> tunnel;
    std::vector<std::uint32_t> wave;
    for (int s = 0; s < 5; ++s) {
        draw_desktop_screen(screen, {});
        // Frame 2 of the tunnel and frame 3 of the wave never show up here, because reaching the
        // last frame puts the player back at 0 within the step.
        tunnel.push_back(screen.scene_players[2].frame >> 8);
        wave.push_back(screen.scene_players[3].frame >> 8);
    }
    // The tunnel reports its end on reaching its last frame and is drawn from frame 0 in that step.
    EXPECT_EQ(tunnel, (std::vector<std::uint32_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(wave, (std::vector<std::uint32_t>{1, 2, 0, 1, 2}));
}

TEST(DesktopScreen, OnlyTheCursorIconShowsSelectedAndResumesWhereItStopped) {
    DesktopScreen screen = desktop_test_menu();
    const draw::DrawList list = draw_desktop_screen(screen, {});
    // wall, back, tunnel, wave, three icons, the logo; the rainbow is idle.
    EXPECT_EQ(list.cmds.size(), 8u);
    // Each icon has two players, and one of them runs per step: the selected one under the cursor,
    // the plain one elsewhere. The other keeps its frame.
    EXPECT_EQ(screen.selected_icons[0].frame, 1u << 8);
    EXPECT_EQ(screen.icons[0].frame, 0u);
    EXPECT_EQ(screen.icons[1].frame, 1u << 8);
    draw_desktop_screen(screen, {.pressed = SCREEN_PAD_DOWN});
    draw_desktop_screen(screen, {.pressed = SCREEN_PAD_UP});
    // The first icon was shown selected in two of the three steps, so its player went from 1 to 2
    // instead of starting over. The second logo ran for one step, so the logo follows the cursor
    // too.
    EXPECT_EQ(screen.selected_icons[0].frame, 2u << 8);
    EXPECT_EQ(screen.logos[1].frame, 1u << 8);
}

}  // namespace
}  // namespace ostwend::desktop
