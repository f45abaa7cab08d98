/*
 * Checks when the client draws and how long its loop sleeps, using a clock that moves only when a
 * test moves it. The tests advance `now`, call `redraw_window` or report a window change, then
 * read the app's fields and the `LoopWake` from `pace_before_sleep`. Drawing sets the next
 * deadline and waking compares the clock with it, so the order of the calls matters. Both
 * functions also advance the game, which is why a hidden window can go on stepping without
 * pictures.
 */
#include "client/shell/frame_pacing.hpp"

#include "support/recording_mode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace ostwend::client;
using namespace std::chrono_literals;
using ostwend::support::RecordingMode;

class PacingWindow final : public ShellWindow {
public:
    std::uint32_t surface_width() const override { return 960; }
    std::uint32_t surface_height() const override { return 720; }
};

// The two lambdas capture `this`, so a copied or moved PacingApp would still use the clock and
// counters of the old one. The tests build it in place.
struct PacingApp {
    ClientApp app;
    // Borrowed: the app owns the mode, so this pointer is good only while `app.mode` is left
    // alone.
    RecordingMode* mode = nullptr;
    // Starting at 100 s leaves room for the test that sets the clock back 5 s.
    SteadyInstant now = SteadyInstant{} + 100s;
    int presented = 0;
    std::vector<OptionsAction> overlay_actions;
    PresentPicture present = [this](ClientApp&) {
        ++presented;
        return overlay_actions;
    };

    PacingApp() {
        auto m = std::make_unique<RecordingMode>();
        mode = m.get();
        app.mode = std::move(m);
        app.window = std::make_unique<PacingWindow>();
        app.clock = [this] { return now; };
        // All three instants start at `now`, so the first call sees no elapsed time and no late
        // deadline.
        app.last_frame_instant = now;
        app.frame_deadline = now;
        app.fps_sample_start = now;
    }
};

TEST(FramePacing, ACapSpacesPicturesAndAStallCausesNoBurst) {
    PacingApp t;
    t.app.fps_cap = 240;
    // 1,000,000,000 ns / 240 is 4,166,666.67, and the fraction is dropped.
    const auto period = 4'166'666ns;
    redraw_window(t.app, t.present);
    EXPECT_EQ(t.app.frame_deadline, t.now + period);
    t.now += 1ms;
    // The deadline stays on the grid of the first picture: 1 ms has passed, so about 3.17 ms of
    // sleep remain.
    EXPECT_EQ(pace_before_sleep(t.app), (LoopWake{.poll = false, .until = t.now - 1ms + period, .redraw = false}));

    t.now += 1s;  // a stall
    redraw_window(t.app, t.present);
    // The old deadline plus one period is far in the past, so the deadline becomes the present;
    // the missed pictures are not made up.
    EXPECT_EQ(t.app.frame_deadline, t.now);
    EXPECT_EQ(pace_before_sleep(t.app), (LoopWake{.poll = true, .until = {}, .redraw = true}));
    t.now += 100us;
    redraw_window(t.app, t.present);
    // The period is added to the previous deadline, not to the moment of drawing, so being 100 us
    // late does not slow the rate.
    EXPECT_EQ(t.app.frame_deadline, t.now - 100us + period);
    EXPECT_FALSE(pace_before_sleep(t.app).poll);
}

TEST(FramePacing, WithoutACapTheDeadlineIsTheLastPicture) {
    PacingApp t;
    t.app.fps_cap = 0;
    for (int i = 0; i < 3; ++i) {
        t.now += 3ms;
        redraw_window(t.app, t.present);
        EXPECT_EQ(t.app.frame_deadline, t.now);
        EXPECT_EQ(pace_before_sleep(t.app), (LoopWake{.poll = true, .until = {}, .redraw = true}));
    }
    t.app.window.reset();
    EXPECT_FALSE(pace_before_sleep(t.app).redraw);
}

TEST(FramePacing, TheRateIsMeasuredOverHalfASecondAtLeast) {
    PacingApp t;
    t.app.fps_cap = 0;
    for (int i = 0; i < 24; ++i) {
        t.now += 20ms;
        redraw_window(t.app, t.present);
    }
    // 24 pictures of 20 ms make 0.48 s, short of the half second, so no rate is published yet. The
    // 25th gives 25 / 0.5 s = 50.
    EXPECT_EQ(t.app.measured_fps, 0.0f) << "0.48 s";
    t.now += 20ms;
    redraw_window(t.app, t.present);
    EXPECT_NEAR(t.app.measured_fps, 50.0f, 1e-3);
    EXPECT_EQ(t.app.frames_counted, 0u);
    EXPECT_EQ(t.app.fps_sample_start, t.now);

    t.now -= 5s;  // a clock that went back counts as no time
    redraw_window(t.app, t.present);
    EXPECT_EQ(t.app.frames_counted, 1u);
}

TEST(FramePacing, AHiddenWindowKeepsTheGameRunningWithoutPictures) {
    PacingApp t;
    EXPECT_FALSE(window_resized(t.app, 0, 0));
    EXPECT_TRUE(t.app.hidden);
    const auto start = t.now;
    while (t.now - start < 1s) {
        const LoopWake wake = pace_before_sleep(t.app);
        EXPECT_FALSE(wake.redraw);
        // A polling wake carries an empty `until`, which would throw the clock back to zero and
        // keep this loop running, so the test must stop here.
        ASSERT_FALSE(wake.poll);
        EXPECT_EQ(wake.until, t.now + HIDDEN_FIELD_WAIT);
        t.now = wake.until;
    }
    pace_before_sleep(t.app);  // the game catches up with the last wait
    EXPECT_GE(t.mode->steps, 59u);
    EXPECT_LE(t.mode->steps, 60u);
    redraw_window(t.app, t.present);
    EXPECT_EQ(t.presented, 0);
    EXPECT_EQ(t.app.frames_counted, 0u);
    EXPECT_TRUE(window_resized(t.app, 800, 600)) << "shown again: redraw at once";
    redraw_window(t.app, t.present);
    EXPECT_EQ(t.presented, 1);
}

TEST(FramePacing, ResizeAndOcclusion) {
    struct Case {
        const char* name;
        bool fullscreen;
        std::uint32_t w, h;
        std::uint32_t expect_w, expect_h;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"windowed resize", false, 1280, 800, 1280, 800, false},
        {"fullscreen keeps the windowed size", true, 2560, 1440, 960, 720, false},
        {"minimised", false, 0, 0, 960, 720, true},
        {"zero height", false, 500, 0, 960, 720, true},
    };
    // A fresh app for each case, because the hidden flag and the windowed size outlive a call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacingApp t;
        t.app.fullscreen = c.fullscreen;
        EXPECT_FALSE(window_resized(t.app, c.w, c.h));
        EXPECT_EQ(t.app.windowed_width, c.expect_w);
        EXPECT_EQ(t.app.windowed_height, c.expect_h);
        EXPECT_EQ(t.app.hidden, c.hidden);
    }
    PacingApp t;
    EXPECT_FALSE(window_occluded(t.app, true));
    EXPECT_TRUE(t.app.hidden);
    EXPECT_FALSE(window_occluded(t.app, true));
    // Only the change from hidden to shown asks for a redraw; the repeated occlusion above does
    // not.
    EXPECT_TRUE(window_occluded(t.app, false));
    t.app.window.reset();
    window_occluded(t.app, true);
    EXPECT_FALSE(window_occluded(t.app, false)) << "no window, nothing to redraw";
}

TEST(FramePacing, OverlayRequestsApplyAfterThePictureUpToTheListEnd) {
    PacingApp t;
    // The 90 stands behind the list end and must be ignored, leaving the cap at 30.
    t.overlay_actions = {OptionsAction::u32(10, 30), OptionsAction::none(OPTIONS_LIST_END), OptionsAction::u32(10, 90)};
    redraw_window(t.app, t.present);
    EXPECT_EQ(t.app.fps_cap, 30u);
    EXPECT_TRUE(t.app.settings_dirty);
    EXPECT_EQ(t.app.frame_deadline, t.now + 33'333'333ns) << "the new cap paces this very frame";
}

TEST(FramePacing, AQuitRequestEndsTheLoopAfterThePicture) {
    PacingApp t;
    t.mode->quit_at_step = 1;
    // The game makes about 60 steps a second, so 17 ms is just enough for the first step, where
    // the mode quits.
    t.now += 17ms;
    EXPECT_TRUE(redraw_window(t.app, t.present));
    EXPECT_EQ(t.presented, 1);
}

}  // namespace
