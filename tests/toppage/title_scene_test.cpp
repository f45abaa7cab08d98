/*
 * Drives a title menu step by step with made-up pad input and checks the cursor, the selected
 * clips, the events, the idle count and the draw list. A scene is built from a generated container
 * and then handed to step_title_menu, which takes one step's pad state, changes the scene in place
 * and returns what to draw. Where a test wants the events of later steps alone, it empties the
 * list first. Frame positions are fixed point with eight fractional bits, so 30u << 8 stands for
 * frame 30.
 */
#include "toppage/title_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "screen_fixture.hpp"
#include "support/error_text.hpp"
#include "support/screen_scenes.hpp"

namespace ostwend::toppage {
namespace {

using desktop::SCREEN_PAD_DOWN;
using desktop::SCREEN_PAD_UP;
using desktop::ScreenPad;
using fixture::selected_clip;

// The scene is told at build time which pad bit confirms; the tests press this same bit.
constexpr std::uint32_t TITLE_TEST_CONFIRM = 0x20;

// With `outro` false the container leaves the outro player idle. A scene that fails to build is
// reported with its error text first, and then value() throws, which ends the calling test.
TitleScene title_test_scene(bool outro = true, std::uint32_t outro_frames = 4) {
    const auto archive = support::scanned_archive(outro ? "title-scene" : "title-scene-idle-outro",
                                                  {{"titleo", support::title_screen_member(outro, outro_frames)}});
    auto title = build_title_scene(*archive, TITLE_TEST_CONFIRM);
    EXPECT_TRUE(title.has_value()) << (title ? std::string{} : title.error());
    return std::move(title).value();
}

std::vector<std::string> title_test_rows(const TitleScene& title) {
    return {selected_clip(title.rows[0]), selected_clip(title.rows[1]), selected_clip(title.rows[2])};
}

// The scene keeps its floats as raw 32-bit words; the cast reads the same bits without converting
// the number.
float title_test_f(data::NativeFloat v) { return std::bit_cast<float>(v.bits); }

TEST(TitleScene, BuildsTheMenuWithTheCursorRowThirtyFramesIn) {
    TitleScene title = title_test_scene();
    EXPECT_EQ(title_test_rows(title), (std::vector<std::string>{"ANM_xdt_ch00", "ANM_xdt_ne03", "ANM_xdt_ne42"}));
    EXPECT_EQ(title.rows[0].frame, 30u << 8);
    EXPECT_EQ(title.rows[1].frame, 0u);
    EXPECT_EQ(title.state, TITLE_MENU_ACTIVE);
    EXPECT_EQ(title.repeat_threshold, 30);
    EXPECT_EQ(title.camera.debug_name, "lathrim-camera");
    EXPECT_EQ(selected_clip(title.backdrop[2]), "");  // "ANM_xdt_ne09" is not in the container
    // Each icon sits where its position source puts the row's icon object, not its decoy.
    for (std::size_t r = 0; r < 3; ++r) {
        // The expected x values are 5, 15 and 25 for rows 0, 1 and 2.
        EXPECT_EQ(title_test_f(title.icons[r].transform[3][0]), 10.0f * static_cast<float>(r) + 5.0f) << r;
        EXPECT_EQ(title_test_f(title.icons[r].transform[3][1]), 20.0f) << r;
        EXPECT_EQ(title_test_f(title.icons[r].transform[3][2]), -618.0f) << r;
    }
}

TEST(TitleScene, MissingContainerNamesTheMember) {
    const auto archive = support::scanned_archive("title-scene-missing", {{"other", support::wall_screen_member()}});
    const auto title = build_title_scene(*archive, TITLE_TEST_CONFIRM);
    ASSERT_FALSE(title.has_value());
    EXPECT_TRUE(title.error().starts_with("Lathrim titleo: ")) << title.error();
}

TEST(TitleScene, CursorMovesAndEvents) {
    const struct {
        const char* name;
        std::uint32_t start;
        ScreenPad pad;
        std::uint32_t cursor;
        std::vector<std::uint8_t> events;
    } cases[] = {
        {"up on row 0 stays", 0, {.pressed = SCREEN_PAD_UP}, 0, {}},
        {"down on row 2 stays", 2, {.pressed = SCREEN_PAD_DOWN}, 2, {}},
        {"down moves", 0, {.pressed = SCREEN_PAD_DOWN}, 1, {TITLE_EVENT_CURSOR}},
        {"up and down from row 1 come back", 1, {.pressed = SCREEN_PAD_UP | SCREEN_PAD_DOWN}, 1, {TITLE_EVENT_CURSOR}},
        {"move and confirm",
         1,
         {.pressed = SCREEN_PAD_UP | TITLE_TEST_CONFIRM},
         0,
         {TITLE_EVENT_CURSOR, TITLE_EVENT_CONFIRM}},
        {"release is no move", 0, {.released = SCREEN_PAD_DOWN}, 0, {}},
    };
    // Each case gets a fresh scene, so no clip, event or count carries over from the one before.
    for (const auto& c : cases) {
        TitleScene title = title_test_scene();
        title.cursor = c.start;
        // Starting from 100 tells the two outcomes apart: a step without a direction counts on to
        // 101, while a direction clears the count and the same step then counts 1.
        title.idle_count = 100;
        step_title_menu(title, c.pad);
        EXPECT_EQ(title.cursor, c.cursor) << c.name;
        EXPECT_EQ(title.events, c.events) << c.name;
        // Any press of a direction clears the idle count, moved or not.
        EXPECT_EQ(title.idle_count, (c.pad.pressed & (SCREEN_PAD_UP | SCREEN_PAD_DOWN)) != 0 ? 1u : 101u) << c.name;
        if (!c.events.empty() && c.events[0] == TITLE_EVENT_CURSOR) {
            // Begins with the clips of three unselected rows and swaps in the selected clip at the
            // cursor. For "down moves" that gives ANM_xdt_ne02, ANM_xdt_ch01, ANM_xdt_ne42, so the
            // row left behind must change as well.
            std::vector<std::string> expected{"ANM_xdt_ne02", "ANM_xdt_ne03", "ANM_xdt_ne42"};
            expected[c.cursor] = std::array{"ANM_xdt_ch00", "ANM_xdt_ch01", "ANM_xdt_ch05"}[c.cursor];
            EXPECT_EQ(title_test_rows(title), expected) << c.name;
            EXPECT_EQ(title.rows[c.cursor].frame, 1u << 8) << c.name;  // from frame 0, one step on
        }
    }
}

TEST(TitleScene, HeldDownRepeatsAfterThirtyStepsThenEverySeven) {
    TitleScene title = title_test_scene();
    step_title_menu(title, {.pressed = SCREEN_PAD_DOWN, .held = SCREEN_PAD_DOWN});
    EXPECT_EQ(title.cursor, 1u);
    std::vector<int> moves;
    for (int s = 1; s <= 40; ++s) {
        // Emptied before each step, so a non-empty list means that this very step moved the
        // cursor.
        title.events.clear();
        step_title_menu(title, {.held = SCREEN_PAD_DOWN});
        if (!title.events.empty()) moves.push_back(s);
        // One step short of the threshold the cursor must still be on row 1.
        if (s == 29) { EXPECT_EQ(title.cursor, 1u); }
    }
    EXPECT_EQ(title.cursor, 2u);
    EXPECT_EQ(moves, std::vector<int>{30});  // the later repeats find row 2 the last one
    EXPECT_EQ(title.repeat_threshold, 9);
    // Repeats at the bottom still clear the idle count: held step 37 was the last repeat.
    EXPECT_EQ(title.idle_count, 4u);
    // Letting go restores the long first delay, so the next hold waits 30 steps again.
    step_title_menu(title, {.released = SCREEN_PAD_DOWN});
    EXPECT_EQ(title.repeat_threshold, 30);
}

// Follows a confirm through its three stages: the press only sets confirm_pending, the next step
// enters state 1 and switches the row to its third clip, and the end of the outro reports the row
// and resets the menu.
TEST(TitleScene, ConfirmDecidesOnTheNextStepAndTheOutroEndsIt) {
    TitleScene title = title_test_scene(true, 4);
    step_title_menu(title, {.pressed = SCREEN_PAD_DOWN});
    step_title_menu(title, {.pressed = TITLE_TEST_CONFIRM});
    EXPECT_TRUE(title.confirm_pending);
    EXPECT_EQ(selected_clip(title.rows[1]), "ANM_xdt_ch01");
    title.events.clear();
    step_title_menu(title, {.pressed = SCREEN_PAD_DOWN});  // not read while deciding
    EXPECT_EQ(title.state, 1);
    EXPECT_EQ(selected_clip(title.rows[1]), "ANM_xdt_de01");
    EXPECT_EQ(title.cursor, 1u);
    // The move set the count to 1 and the confirm step made it 2; the deciding step must leave it
    // there.
    const std::uint32_t idle = title.idle_count;
    std::vector<std::uint8_t> seen;
    int steps = 0;
    // The bound of 10 ends the loop even if the outro never finishes. The deciding step already
    // advanced the outro once, so two more steps make the three advances.
    while (title.state != TITLE_MENU_ACTIVE && steps < 10) {
        step_title_menu(title, {});
        ++steps;
    }
    EXPECT_EQ(idle, 2u);              // frozen while deciding
    EXPECT_EQ(title.idle_count, 1u);  // restarted by the reset, counted in the same step
    EXPECT_EQ(steps, 2);              // outro frames 1..3: the end is reported on the third advance
    // The event is the confirmed row's number, here 1, although the cursor is back on row 0 by
    // then.
    EXPECT_EQ(title.events, std::vector<std::uint8_t>{1});
    EXPECT_EQ(title.cursor, 0u);
    EXPECT_EQ(selected_clip(title.rows[0]), "ANM_xdt_ch00");
    EXPECT_EQ(title.rows[0].frame, 30u << 8);
}

// Without an outro clip there is nothing to wait for: the step after the press both decides and
// resets, and reports row 0 as event 0.
TEST(TitleScene, IdleOutroEndsTheDecisionAtOnce) {
    TitleScene title = title_test_scene(false);
    ASSERT_EQ(selected_clip(title.outro), "");
    step_title_menu(title, {.pressed = TITLE_TEST_CONFIRM});
    title.events.clear();
    step_title_menu(title, {});
    EXPECT_EQ(title.events, std::vector<std::uint8_t>{0});
    EXPECT_EQ(title.state, TITLE_MENU_ACTIVE);
}

TEST(TitleScene, IdleTimerCuesTheMusic) {
    TitleScene title = title_test_scene();
    std::vector<std::pair<int, std::uint8_t>> cues;
    // Two full rounds of 2430 steps without input. Music goes off at 2380 and on 50 steps later,
    // and the second round must show the same spacing, which proves that the count starts over.
    for (int s = 1; s <= 2430 * 2; ++s) {
        step_title_menu(title, {});
        for (const std::uint8_t e : title.events) cues.emplace_back(s, e);
        title.events.clear();
    }
    EXPECT_EQ(cues, (std::vector<std::pair<int, std::uint8_t>>{{2380, TITLE_EVENT_MUSIC_OFF},
                                                               {2430, TITLE_EVENT_MUSIC_ON},
                                                               {2430 + 2380, TITLE_EVENT_MUSIC_OFF},
                                                               {4860, TITLE_EVENT_MUSIC_ON}}));
}

TEST(TitleScene, DrawsBackdropThenRowsWithIconsAndLightsFlaggedModels) {
    TitleScene title = title_test_scene();
    const draw::DrawList list = step_title_menu(title, {});
    // Each icon comes right before its row's model, with row 2 first and row 0 last. The idle
    // third backdrop player adds no command.
    const auto names = fixture::drawn_names(*title.scene, list);
    // One layer, whose newest group is drawn first.
    EXPECT_EQ(names, (std::vector<std::string>{"MDL_xdt_ic15", "MDL_xdt_ne42", "MDL_xdt_ic01", "MDL_xdt_ne03",
                                               "MDL_xdt_ic00", "MDL_xdt_ch00", "MDL_xdt_ne40", "MDL_xdt_ne41"}));
    // The last command is MDL_xdt_ne41, which must carry lights; the one before it, MDL_xdt_ne40,
    // must carry none.
    const auto& lit = *std::get<draw::Box<draw::ModelDraw>>(list.cmds.back());
    ASSERT_TRUE(lit.lights.has_value());
    const auto& l = lit.lights->directions[2];
    // A squared length of 1 shows that the direction was normalised; the sign of x alone then
    // tells which way it points.
    EXPECT_NEAR(l[0] * l[0] + l[1] * l[1] + l[2] * l[2], 1.0f, 1e-6f);
    EXPECT_LT(l[0], 0.0f);  // towards x -8500
    EXPECT_EQ(lit.lights->colours[2], (std::array<float, 3>{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(lit.lights->ambient, (std::array<float, 3>{0.35f, 0.35f, 0.35f}));
    EXPECT_EQ(lit.lights->directions[0], (std::array<float, 3>{}));
    EXPECT_FALSE(std::get<draw::Box<draw::ModelDraw>>(list.cmds[list.cmds.size() - 2])->lights.has_value());
}

}  // namespace
}  // namespace ostwend::toppage
