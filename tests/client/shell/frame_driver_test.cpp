/*
 * Drives run_frame with a hand-set clock and checks how elapsed time becomes steps, and what each
 * call draws, plays, logs and keeps. Driver wires a ScriptedMode, a pad host and, unless told
 * otherwise, a RecordingRenderer into a ClientApp; its frame method advances the clock and makes
 * one call. The mode records the steps and pads it receives, and the renderer reduces each list to
 * a Drawn, so a test can tell which step's picture appeared and at what blend factor. Time left
 * over stays in step_accumulator between calls, so successive frames in a test depend on each
 * other.
 */
#include "client/shell/frame_driver.hpp"

#include "support/draw_builders.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/recording_sound.hpp"
#include "support/scripted_mode.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ostwend::client {
namespace {

using namespace std::chrono_literals;
using support::ScriptedMode;

/// What a drawn list was: its step (the clear colour's red byte) and, for a list with a sprite, the sprite's
/// first x (the interpolation factor its callback wrote).
struct Drawn {
    int step = 0;
    // Blend factors run from 0 to 1, so -1 can only mean that the list had no sprite.
    float x = -1.0f;
    bool operator==(const Drawn&) const = default;
};

class RecordingRenderer : public FrameRenderer {
public:
    explicit RecordingRenderer(std::vector<Drawn>& drawn) : drawn_(drawn) {}
    void sync_asset_loader(std::shared_ptr<data::DiscSource>) override { ++syncs; }
    void render(const draw::DrawList& list) override {
        Drawn d{.step = list.clear_colour[0]};
        // The list arrives with its callbacks already applied, so this x is the blended one.
        // std::get throws if the first command is not a Prim, so test lists must put their sprite
        // first.
        if (!list.cmds.empty()) d.x = std::get<draw::Prim>(list.cmds[0]).vertices[0].x;
        drawn_.push_back(d);
    }
    int syncs = 0;

private:
    std::vector<Drawn>& drawn_;
};

/// A list of the step whose sprite's x becomes the factor it is blended at.
draw::DrawList interpolable_list(std::uint64_t step) {
    draw::DrawList list;
    // The red byte carries the step number, which wraps at 256, so tests that compare drawn steps
    // must stay below that.
    list.clear_colour = {static_cast<std::uint8_t>(step), 0, 0};
    list.cmds.emplace_back(support::tagged_sprite(1));
    // The callback entry is what makes the list interpolable; index 0 points at the sprite just
    // added to cmds.
    list.prim_callbacks.push_back(
        {.index = 0, .callback = draw::DrawCallback::for_prim([](float t, draw::Prim& p) { p.vertices[0].x = t; })});
    return list;
}

/// A plain list of the step that samples the whole picture drawn so far.
draw::DrawList previous_first_list(std::uint64_t step) {
    draw::DrawList list;
    list.clear_colour = {static_cast<std::uint8_t>(step), 0, 0};
    auto sprite = support::tagged_sprite(1);
    sprite.state.texture = draw::FrameTexture{};
    list.cmds.emplace_back(sprite);
    return list;
}

constexpr SteadyInstant START{};
constexpr auto ONE_FIELD = 16'683'350ns;  // 0.999999999 fields
// A single nanosecond more lifts the time from just under one field to about 1.00000006, so a call
// starting from an empty accumulator runs exactly one step.
constexpr auto ONE_STEP = ONE_FIELD + 1ns;

// Keep a Driver where it was built: the renderer holds a reference to drawn, and a copy or move
// would leave it pointing at the old one. The app owns the mode, and the raw pointer is valid as
// long as app.mode is not replaced.
struct Driver {
    ClientApp app;
    ScriptedMode* mode = nullptr;
    std::vector<Drawn> drawn;
    SteadyInstant now = START;

    explicit Driver(bool with_renderer = true) {
        auto owned = std::make_unique<ScriptedMode>();
        mode = owned.get();
        app.mode = std::move(owned);
        auto host = input::new_pad_host(support::synthetic_quil_01());
        // A constructor cannot use ASSERT_TRUE, because that macro returns from the function on
        // failure.
        EXPECT_TRUE(host.has_value());
        app.pad_host = std::move(*host);
        // Starting the app's clock at START makes the first call count its elapsed time in full.
        app.last_frame_instant = START;
        if (with_renderer) app.renderer = std::make_unique<RecordingRenderer>(drawn);
    }
    void frame(std::chrono::nanoseconds elapsed, bool draw = true) {
        now += elapsed;
        run_frame(app, draw, now);
    }
};

TEST(FrameDriver, TurnsElapsedTimeIntoSteps) {
    const struct {
        const char* name;
        // The accumulator counts fields, not steps, and each step takes the mode's fields per step
        // from it. Half a field plus 0.999999999 gives 1.499999999, which pays for one
        // single-field step and leaves 0.499999999. One second is 59.94 fields: four steps run,
        // and the remaining 55.94 are cut to the price of one step.
        double accumulator;
        std::chrono::nanoseconds elapsed;
        std::uint32_t fields;
        std::uint64_t steps;
        double left;
    } cases[] = {
        {"one field from a half", 0.5, ONE_FIELD, 1, 1, 0.499999999},
        {"one field is not two", 0.5, ONE_FIELD, 2, 0, 1.499999999},
        {"two fields pay one double step", 0.0, 2 * ONE_FIELD + 1ms, 2, 1, 0.0599399980},
        {"a stall runs four and keeps one step", 0.0, 1s, 1, 4, 1.0},
        {"a stall of double steps keeps two fields", 0.0, 1s, 2, 4, 2.0},
        {"zero fields count as one", 0.0, 3 * ONE_FIELD + 1ms, 0, 3, 0.0599399970},
        {"a clock going back adds nothing", 0.75, -5s, 1, 0, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d;
        d.mode->fields = c.fields;
        d.app.step_accumulator = c.accumulator;
        d.frame(c.elapsed);
        EXPECT_EQ(d.mode->steps, c.steps);
        EXPECT_EQ(d.app.step_counter, c.steps);
        EXPECT_NEAR(d.app.step_accumulator, c.left, 1e-9);
        if (c.steps == 4) {
            // No time passes here, so only the step's worth of fields left by the clamp can pay
            // for this fifth step.
            d.frame(0ns);
            EXPECT_EQ(d.mode->steps, 5u) << "the step kept after a stall runs on the next call";
        }
    }
}

TEST(FrameDriver, DrawsOnlyTheLastStepsListAndKeepsItWhileItInterpolates) {
    Driver d;
    d.mode->make_list = interpolable_list;
    // Two steps are paid and half a field remains. Only one list is drawn although two were made,
    // and the remainder is its blend factor.
    d.frame(2 * ONE_FIELD + 8'341'675ns);  // 2.5 fields
    // The second step's list, blended at the fraction of the next step already elapsed.
    ASSERT_EQ(d.drawn.size(), 1u);
    EXPECT_EQ(d.drawn[0].step, 2);
    EXPECT_NEAR(d.drawn[0].x, 0.5f, 1e-6);
    ASSERT_TRUE(d.app.kept_draw_list.has_value());

    // A call that runs no step redraws the kept list at the new fraction.
    d.frame(4'170'837ns);
    // A further quarter field brings the fraction from 0.5 to 0.75, still short of a step.
    ASSERT_EQ(d.drawn.size(), 2u);
    EXPECT_EQ(d.drawn[1].step, 2);
    EXPECT_NEAR(d.drawn[1].x, 0.75f, 1e-6);
    EXPECT_EQ(d.mode->steps, 2u);

    // A stall blends at the factor read before the clamp (held to 1 by the blend).
    d.frame(1s);
    // Four more steps follow the first two, which makes this step 6. About 56.69 fields were left
    // when the factor was read, hence the full blend of 1.
    EXPECT_EQ(d.drawn.back().step, 6);
    EXPECT_EQ(d.drawn.back().x, 1.0f);

    // Hidden: steps run, nothing is drawn and nothing kept.
    const auto drawn = d.drawn.size();
    d.frame(ONE_STEP, false);
    EXPECT_EQ(d.mode->steps, 8u);  // the kept step and this one
    EXPECT_EQ(d.drawn.size(), drawn);
    // Dropping the kept list while hidden means that an old picture cannot be redrawn later.
    EXPECT_FALSE(d.app.kept_draw_list.has_value());
}

TEST(FrameDriver, APlainListIsDrawnOnceAndNotKept) {
    Driver d;
    d.frame(ONE_STEP);
    EXPECT_EQ(d.drawn, (std::vector<Drawn>{{1, -1.0f}}));
    EXPECT_FALSE(d.app.kept_draw_list.has_value());
    d.frame(1ns);
    EXPECT_EQ(d.drawn.size(), 1u) << "nothing kept, nothing redrawn";
    EXPECT_EQ(d.app.renderer ? static_cast<RecordingRenderer&>(*d.app.renderer).syncs : 0, 1);

    // Without a renderer an interpolable list is still kept, a plain one dropped.
    Driver bare(false);
    bare.mode->make_list = interpolable_list;
    bare.frame(ONE_STEP);
    EXPECT_TRUE(bare.app.kept_draw_list.has_value());
    // An empty function makes ScriptedMode fall back to its plain list, which replaces the kept
    // one with nothing.
    bare.mode->make_list = {};
    bare.frame(ONE_STEP);
    EXPECT_FALSE(bare.app.kept_draw_list.has_value());
}

TEST(FrameDriver, AListSamplingThePictureHasTheHeldListDrawnFirst) {
    Driver d;
    d.mode->make_list = interpolable_list;
    d.frame(ONE_STEP);  // step 1 kept
    d.mode->make_list = [](std::uint64_t step) { return step == 2 ? previous_first_list(step) : draw::DrawList{}; };
    d.frame(ONE_STEP);  // step 2: the kept list, then its own, both at once
    ASSERT_EQ(d.drawn.size(), 3u);
    // The first draw blended step 1 at about 0.00000006. An exact 0 here therefore also shows that
    // blending did not write into the kept list.
    EXPECT_EQ(d.drawn[1], (Drawn{1, 0.0f}));  // the held list as it was, unblended
    EXPECT_EQ(d.drawn[2].step, 2);
    EXPECT_FALSE(d.app.kept_draw_list.has_value());

    // Within one call the pending list of the step before is the held one.
    Driver two;
    two.mode->make_list = [](std::uint64_t step) {
        return step == 2 ? previous_first_list(step) : interpolable_list(step);
    };
    // Both steps run in this call, so step 1's list is never kept across calls and must be drawn
    // before step 2's samples the picture.
    two.frame(2 * ONE_FIELD + 1ms);
    ASSERT_EQ(two.drawn.size(), 2u);
    EXPECT_EQ(two.drawn[0].step, 1);
    EXPECT_EQ(two.drawn[1].step, 2);
}

TEST(FrameDriver, TheConsoleOrOptionsLeaveTheGameAnIdlePad) {
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console);
        Driver d;
        d.app.held_keys.press(PhysicalKey::KeyZ);        // Cross
        d.app.held_keys.press(PhysicalKey::ArrowRight);  // the D-pad
        // Exactly one of the two overlays is open in each round, so each must idle the pad by
        // itself.
        d.app.console.view.open = console;
        d.app.options_overlay.open = !console;
        d.frame(ONE_STEP);
        ASSERT_EQ(d.mode->raw_frames.size(), 1u);
        EXPECT_EQ(d.mode->raw_frames[0].held, 0u);
        EXPECT_EQ(d.mode->game_frames[0].held, 0u);
        d.app.console.view.open = d.app.options_overlay.open = false;
        // The keys were never released, so closing the overlay is enough for them to reach the
        // game again.
        d.frame(ONE_STEP);
        EXPECT_NE(d.mode->raw_frames[1].held, 0u);
    }
}

TEST(FrameDriver, ReplayRunsItsConsoleLinesThenHandsThePadOver) {
    support::LogCapture log("ostwend_client::frame");
    Driver d;
    d.app.replay_queue.push_back(ReplayConsole{"hello"});
    d.app.replay_queue.push_back(ReplayPad{input::PadState{.buttons = 1u << 6}});  // Cross
    d.app.replay_queue.push_back(ReplayLive{});
    d.app.replay_queue.push_back(ReplayPad{input::PadState{.buttons = 1u << 4}});  // Triangle
    d.app.held_keys.press(PhysicalKey::KeyX);  // Circle, seen only when the replay leaves the live pad
    // Four steps empty the queue. The console entry uses up no step: it runs ahead of the first
    // pad entry, so step 1 sees Cross. Step 2 is the live entry and shows the held Circle, step 3
    // shows Triangle, and step 4 finds nothing queued and returns to the live pad.
    d.frame(4 * ONE_FIELD + 1ms);

    EXPECT_EQ(d.mode->commands, std::vector<std::string>{"hello"});
    ASSERT_EQ(d.mode->raw_frames.size(), 4u);
    EXPECT_EQ(d.mode->raw_frames[0].held, 1u << 6);
    EXPECT_EQ(d.mode->raw_frames[1].held, 1u << 5);
    EXPECT_EQ(d.mode->raw_frames[2].held, 1u << 4);
    EXPECT_EQ(d.mode->raw_frames[3].held, 1u << 5);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"info replay console> hello: ok hello",
                                                     "info replay: done at frame 3; the pad is yours"}));
    // The console line joined the pad history before the step's frame.
    const auto entries = d.app.pad_log.entries();
    // One console line and four pad samples.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0], PadLogEntry{PadLogConsoleLine{"hello"}});
    EXPECT_EQ(std::get<PadSample>(entries[1]).buttons, 1u << 6);
}

TEST(FrameDriver, AQuitRequestEndsTheCallBeforeItsSoundAndPicture) {
    Driver d;
    d.mode->quit_at_step = 2;
    d.frame(3 * ONE_FIELD + 1ms);
    EXPECT_TRUE(d.app.quit_requested);
    // Time for three steps was paid in, but the request at step 2 stops the third. The list of
    // step 1 is not drawn either.
    EXPECT_EQ(d.mode->steps, 2u);
    EXPECT_TRUE(d.drawn.empty());
}

TEST(FrameDriver, EveryStepsSoundIsAppliedThenTheMusicStepped) {
    for (const bool draw : {true, false}) {
        SCOPED_TRACE(draw);
        Driver d;
        auto owned = std::make_unique<support::RecordingSound>();
        auto& sound = *owned;
        d.app.sound = std::move(owned);
        SoundRequest stop;
        stop.kind = 4;
        SoundRequest end;
        end.kind = -1;
        // The kind -1 ends the list, so the second stop must be ignored: each step yields one
        // stop_music, then one music update. Hidden calls must give the same sequence.
        d.mode->sounds_each_step = {stop, end, stop};
        d.frame(2 * ONE_FIELD + 1ms, draw);
        EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop_music", "update_music_controller", "stop_music",
                                                         "update_music_controller"}));
    }
    // Without a sound system the requests are taken and dropped.
    Driver silent;
    silent.mode->sounds_each_step = {SoundRequest{}};
    silent.frame(ONE_STEP);
    EXPECT_EQ(silent.mode->steps, 1u);
}

TEST(FrameDriver, AControllerReaderFailureEndsTheCallAndAsksToQuit) {
    support::LogCapture log("ostwend_client::frame");
    Driver d;
    d.mode->make_list = interpolable_list;
    d.frame(ONE_STEP);
    ASSERT_TRUE(input::write_host_u8(d.app.pad_host, input::PAD_CONTROLLER_ADDRESS + 71, 1));  // another port
    const double before = d.app.step_accumulator;
    d.frame(1s);
    EXPECT_TRUE(d.app.quit_requested);
    EXPECT_EQ(d.mode->steps, 1u);
    EXPECT_EQ(d.drawn.size(), 1u);
    // The failing step has already been paid for when the reader fails, so one field is gone from
    // the 59.94 added. The call ends before the clamp, the mode's step and the redraw of the kept
    // list.
    EXPECT_NEAR(d.app.step_accumulator, before + FIELDS_PER_SECOND - 1.0, 1e-9) << "not clamped";
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error Lathrim controller: controller reader requested an unbound desktop port"});
}

TEST(FrameDriver, AnOpenPadLogGetsOneLinePerStep) {
    const auto path = support::scratch_dir("frame-driver-pad-log") / "run.log";
    std::filesystem::remove(path);
    Driver d;
    d.mode->label = "title";
    d.frame(ONE_STEP);
    // The return value counts the samples already in the history, which are written to the new
    // file marked as kept.
    ASSERT_EQ(open_pad_log(d.app.pad_log, path, "header"), 1u);
    d.app.held_keys.press(PhysicalKey::KeyZ);
    d.frame(ONE_STEP);
    // Closing before reading makes sure that no line is still waiting in a buffer.
    close_pad_log(d.app.pad_log);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "header\n"
              "0 kept | bytes 128 128 128 128 buttons 0000 |\n"
              "2  | bytes 128 128 128 128 buttons 0040 | l 0.000 0 r 0.000 0 direct 0040 | title\n");
}

TEST(FrameDriver, AFailingPadLogIsReportedOnceAndTheGameGoesOn) {
    const auto path = support::scratch_dir("frame-driver-pad-log-full") / "run.log";
    std::filesystem::remove(path);
    support::LogCapture log("ostwend_client::frame");
    Driver d;
    ASSERT_TRUE(open_pad_log(d.app.pad_log, path, "header"));
    // Files of this process may not grow past 4 KiB for a while, so the log's flushes fail with EFBIG.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Only the soft limit is lowered, because a process may raise that again up to its hard limit.
    // SIGXFSZ has to be ignored first, since its default action would kill the test instead of
    // letting the write fail.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // At some 70 characters a line, 240 steps write far more than 4096 bytes, so the limit is hit
    // well before the loop ends and later steps run with the log already failed.
    for (int i = 0; i < 240; ++i) d.frame(ONE_STEP);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(d.mode->steps, 240u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning " + path.string() + ": File too large"});
    // The history in memory still gains a sample for every step, whatever happens to the file.
    EXPECT_EQ(d.app.pad_log.size(), 240u);
}

}  // namespace
}  // namespace ostwend::client
