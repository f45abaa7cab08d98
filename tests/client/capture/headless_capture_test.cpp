/*
 * Runs the headless capture from end to end with a scripted mode and a fake renderer in place of
 * the game and the GPU. A test fills in a Capture, whose run() builds the input, calls
 * run_headless_capture and returns the exit code, the captured standard output and the mode for
 * later checks. Many mode scripts put the step number in the red byte of the clear colour, and the
 * fake renderer reports that byte back, which shows which steps were drawn. The remaining checks
 * read the log, the written files and the paced clock.
 */
#include "client/capture/headless_capture.hpp"

#include "client/capture/webp_capture.hpp"
#include "support/console_font.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/recording_mode.hpp"
#include "support/scripted_mode.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace ostwend::client {
namespace {

using support::ScriptedMode;

/// A 4 x 2 picture filled with the red byte of the last list's clear colour.
class FakeCaptureRenderer : public CaptureRenderer {
public:
    void sync_asset_loader(std::shared_ptr<data::DiscSource>) override {}
    // Keeps the red byte for a later capture() and copies what the test asked for through the
    // pointers that are set. A null pointer means that the test does not want that record.
    void render(const draw::DrawList& list) override {
        red_ = list.clear_colour[0];
        ++renders;
        if (reds_out) reds_out->push_back(red_);
        if (textures_out) *textures_out = list.textures;
        if (cmds_out) *cmds_out = list.cmds.size();
    }
    std::uint32_t output_width() const override { return 4; }
    std::uint32_t output_height() const override { return 2; }
    // Returns the picture of the last render() call: 32 bytes, with red at every fourth byte and
    // 255 in the others. Before the first render the red byte is 0.
    std::vector<std::uint8_t> capture() override {
        ++captures;
        std::vector<std::uint8_t> rgba(4 * 2 * 4, 255);
        for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = red_;
        return rgba;
    }
    int renders = 0;
    int captures = 0;
    // These point into the Capture that started the run. The renderer is handed over to the run,
    // so results kept in its own members could not be read afterwards.
    std::vector<draw::DrawTexture>* textures_out = nullptr;
    std::size_t* cmds_out = nullptr;
    std::vector<int>* reds_out = nullptr;

private:
    std::uint8_t red_ = 0;
};

/// Records the text calls with the number of steps run before each.
class CaptureTypingMode final : public support::RecordingMode {
public:
    // An entry starts with the steps already made, so input for frame 1 is recorded as "1:", after
    // frame 0's step and before its own.
    std::vector<std::string> typed;
    void insert_text(std::string_view t) override { typed.push_back(fmt::format("{}: insert {}", steps, t)); }
    void on_tab_key() override { typed.push_back(fmt::format("{}: tab", steps)); }
    bool submit_text() override {
        typed.push_back(fmt::format("{}: submit", steps));
        return true;
    }
    // Sets typing, so text scripted for the same frame after the Enter finds an open field.
    bool begin_text_entry() override {
        typed.push_back(fmt::format("{}: begin", steps));
        typing = true;
        return true;
    }
};

// What a test can look at after a run. mode points at the object that kept owns, so it is valid
// only as long as this result lives. The code starts at -1, which none of the tests expects.
struct CaptureRun {
    int code = -1;
    std::string out;
    ScriptedMode* mode = nullptr;
    std::unique_ptr<ScriptedMode> kept;
};

// Settings and results of one run. Tests set the upper fields first and read last_textures,
// last_cmds and drawn_steps afterwards. run() moves the key script out, so a second run of the
// same object would have no keys, and drawn_steps would go on growing.
struct Capture {
    LaunchOptions options;
    std::optional<ReplayQueue> replay;
    std::filesystem::path png;
    std::optional<std::filesystem::path> webp;
    std::function<void(ScriptedMode&)> set_up;
    // False makes the renderer factory return an error instead of a renderer.
    bool gpu = true;
    std::shared_ptr<const GameFont> console_font;
    KeyScript keys;
    std::vector<draw::DrawTexture> last_textures;  // of the last rendered list
    std::size_t last_cmds = 0;
    std::vector<int> drawn_steps;  // the red byte (the step) of every rendered list, in order
    std::shared_ptr<StepPacing> pacing;

    // Sets both fields, because a count given by the user takes precedence over the replay's
    // length and over a long run.
    void run_frames(std::uint32_t n) {
        options.frames = n;
        options.frames_given = true;
    }

    // Builds the mode, lets set_up change it, wraps it in a forwarding owner and runs the capture
    // with standard output redirected. The text is fetched before returning, so the next run can
    // start a capture of its own.
    CaptureRun run() {
        auto mode = std::make_unique<CaptureTypingMode>();
        if (set_up) set_up(*mode);
        CaptureRun r;
        r.mode = mode.get();
        auto host = input::new_pad_host(support::synthetic_quil_01());
        // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
        // function that returns a result.
        EXPECT_TRUE(host.has_value());
        // The mode outlives the run for the test's checks: the run gets a forwarding owner.
        struct Forward final : ClientMode {
            // Only a reference: destroying the forwarder at the end of the run leaves the scripted
            // mode alive. A ClientMode call that is not passed on below would get the base class's
            // answer, so a test that scripts a further call needs a line here.
            ScriptedMode& m;
            explicit Forward(ScriptedMode& mode) : m(mode) {}
            draw::DrawList step(const input::PadFrame& p) override { return m.step(p); }
            void set_frame_input(const input::PadFrame& p) override { m.set_frame_input(p); }
            std::uint32_t fields_per_step() override { return m.fields_per_step(); }
            std::string status_label() override { return m.status_label(); }
            bool run_hook(std::string_view n) override { return m.run_hook(n); }
            std::string console_command(std::string_view l) override { return m.console_command(l); }
            bool wants_long_run() override { return m.wants_long_run(); }
            bool run_finished() override { return m.run_finished(); }
            bool text_input_active() override { return m.text_input_active(); }
            void insert_text(std::string_view t) override { m.insert_text(t); }
            void on_tab_key() override { m.on_tab_key(); }
            bool submit_text() override { return m.submit_text(); }
            bool begin_text_entry() override { return m.begin_text_entry(); }
        };
        // The input owns the forwarder and the pad host, while replay, paths, font and pacing are
        // copied and stay usable in the Capture.
        HeadlessInput input{.mode = std::make_unique<Forward>(*mode),
                            .pad_host = std::move(*host),
                            .replay = replay,
                            .png_path = png,
                            .webp_path = webp,
                            .console_font = console_font,
                            .keys = std::move(keys),
                            .pacing = pacing};
        // Started just before the call, so that the text compared in the tests holds only what the
        // capture prints.
        testing::internal::CaptureStdout();
        r.code = run_headless_capture(std::move(input), options, Settings{},
                                      [&]() -> std::expected<std::unique_ptr<CaptureRenderer>, std::string> {
                                          if (!gpu) return std::unexpected(std::string("no device here"));
                                          auto fake = std::make_unique<FakeCaptureRenderer>();
                                          fake->textures_out = &last_textures;
                                          fake->cmds_out = &last_cmds;
                                          fake->reds_out = &drawn_steps;
                                          return fake;
                                      });
        r.out = testing::internal::GetCapturedStdout();
        // Moving the owner does not move the mode, so r.mode stays valid.
        r.kept = std::move(mode);

        return r;
    }
};

// Neutral pads, for tests where only the length of the replay matters.
ReplayQueue replay_of(int frames) {
    ReplayQueue q;
    for (int i = 0; i < frames; ++i) q.push_back(ReplayPad{input::PadState{}});
    return q;
}

// Order of precedence: a given count, then a long run that lasts until the mode is finished, then
// the replay's length, then 60 frames. The long run finishes at step 500 and reports 499 frames,
// so the finishing step is not counted. With a count of 5 the mode's end at step 3 has no effect.
TEST(HeadlessCapture, TheFrameCountComesFromTheOptionsTheReplayOrTheMode) {
    const struct {
        const char* name;
        std::optional<std::uint32_t> frames;
        int replay_frames;  // -1: no replay
        bool long_run;
        std::uint64_t finished_at;
        std::uint64_t rendered;
    } cases[] = {
        {"default", std::nullopt, -1, false, 0, 60},
        {"given", 7, -1, false, 0, 7},
        {"replay length", std::nullopt, 120, false, 0, 120},
        {"given beats replay", 30, 120, false, 0, 30},
        {"long run ends when finished", std::nullopt, 120, true, 500, 499},
        {"given count ignores the long run", 5, -1, true, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Capture cap;
        if (c.frames) {
            cap.run_frames(*c.frames);
        }
        if (c.replay_frames >= 0) cap.replay = replay_of(c.replay_frames);
        cap.set_up = [&](ScriptedMode& m) {
            m.long_run = c.long_run;
            m.finished_at_step = c.finished_at;
            m.record_frames = false;
        };
        const CaptureRun r = cap.run();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, fmt::format("scripted after {} frames\n", c.rendered));
    }
}

TEST(HeadlessCapture, ScriptedPressesHooksAndReplayedConsoleLines) {
    support::LogCapture log("ostwend_client::capture");
    Capture cap;
    cap.run_frames(120);
    // Ranges include both ends and the empty entry between two commas is skipped. A name that is
    // not a button is tried as a hook.
    cap.options.press = "0-59:right,,30:x,100-120:gofield,2:gateout";
    // The empty command between the two semicolons is sent to the mode as well.
    cap.options.console = "a;;b";
    // The console line takes up no frame: the pad after it still lands on frame 0.
    cap.replay = ReplayQueue{ReplayConsole{"hud off"}, ReplayPad{input::PadState{.buttons = 1u << 4}}};
    cap.set_up = [](ScriptedMode& m) { m.hook = [](std::string_view name) { return name == "gofield"; }; };
    const CaptureRun r = cap.run();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "replay console> hud off\nok hud off\n"
              "console> a\nok a\nconsole> \nok \nconsole> b\nok b\n"
              "scripted after 120 frames\n");
    const auto& raw = r.mode->raw_frames;
    ASSERT_EQ(raw.size(), 120u);
    constexpr std::uint32_t RIGHT = 1u << 13, CROSS = 1u << 6, TRIANGLE = 1u << 4;
    // Replayed and scripted buttons are combined on the same frame. From frame 1 the replay has
    // run out and only the script presses.
    EXPECT_EQ(raw[0].held, RIGHT | TRIANGLE);
    EXPECT_EQ(raw[29].held, RIGHT);
    EXPECT_EQ(raw[30].held, RIGHT | CROSS);
    EXPECT_EQ(raw[59].held, RIGHT);
    EXPECT_EQ(raw[60].held, 0u);
    // The hook is called once for the whole range 100-120, not once a frame. gateout is recorded
    // too, as the mode was asked before it refused.
    EXPECT_EQ(r.mode->hooks, (std::vector<std::string>{"gateout", "gofield"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning frame 2: the mode has no hook gateout"});
}

TEST(HeadlessCapture, ScriptedKeysReachTheModeBeforeTheStepOfTheirFrame) {
    Capture cap;
    cap.run_frames(6);
    // Text before a field is open goes nowhere; Enter opens one, as a window's Enter would.
    auto keys = parse_key_script("0 text lost\n1 enter\n1 text ab\n1 tab\n4 text c d\n4 enter\n9 text late\n", "k");
    ASSERT_TRUE(keys) << keys.error();
    cap.keys = std::move(*keys);
    const CaptureRun r = cap.run();
    EXPECT_EQ(r.code, 0);
    // The cast holds because run() always creates a CaptureTypingMode.
    EXPECT_EQ(static_cast<CaptureTypingMode*>(r.mode)->typed,
              (std::vector<std::string>{"1: begin", "1: insert ab", "1: tab", "4: insert c d", "4: submit"}));
}

TEST(HeadlessCapture, PeriodicAndFinalPictures) {
    const auto dir = support::scratch_dir("headless-pictures");
    Capture cap;
    cap.run_frames(25);
    // The number in a periodic file name is the count of frames run so far, padded to six digits.
    // 25 frames give 10 and 20, and the final picture keeps the plain name.
    cap.options.every = 10;
    cap.png = dir / "pic.png";
    const CaptureRun r = cap.run();
    EXPECT_EQ(r.code, 0);
    const std::string stem = (dir / "pic").string();
    EXPECT_EQ(r.out, stem + "-000010.png: scripted\n" + stem + "-000020.png: scripted\nscripted after 25 frames -> " +
                         (dir / "pic.png").string() + "\n");
    for (const char* name : {"pic-000010.png", "pic-000020.png", "pic.png"}) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;

    // Without a path: no final picture, periodic ones named after "shot" in the working folder.
    Capture bare;
    bare.run_frames(3);
    EXPECT_EQ(bare.run().out, "scripted after 3 frames\n");
}

TEST(HeadlessCapture, OnlyTheFramesTakenOrSampledAreDrawn) {
    const auto dir = support::scratch_dir("headless-drawn");
    // Step 6's list samples the picture drawn before it, so step 5 is drawn whether or not step 6 is kept.
    const auto samples_at_six = [](std::uint64_t step) {
        draw::DrawList list;
        list.clear_colour = {static_cast<std::uint8_t>(step), 0, 0};
        if (step == 6) {
            draw::Prim prim;
            // A texture of this kind stands for the picture drawn before, which makes the list
            // depend on the step ahead of it.
            prim.state.texture = draw::FrameTexture{};
            list.cmds.emplace_back(prim);
        }
        return list;
    };
    const struct {
        const char* name;
        std::uint32_t frames;
        std::optional<std::uint32_t> every;
        std::optional<std::uint32_t> webp_from;
        std::uint64_t finished_at;
        // Steps count from 1 and frames from 0, so an animation from frame 8 begins with step 9.
        // With pictures at every fourth frame, steps 4 and 8 are drawn for themselves, 10 as the
        // last and 5 for the list of step 6.
        std::vector<int> drawn;
    } cases[] = {
        {"the last frame", 10, std::nullopt, std::nullopt, 0, {5, 10}},
        {"every fourth and the last", 10, 4, std::nullopt, 0, {4, 5, 8, 10}},
        {"every frame of the animation from the ninth step", 10, std::nullopt, 8, 0, {5, 9, 10}},
        {"a long run drawing the last stepped frame", 0, 4, std::nullopt, 7, {4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Capture cap;
        // Zero marks the long run. It must go without a given count, which would otherwise decide
        // its length.
        if (c.frames != 0) cap.run_frames(c.frames);
        cap.options.every = c.every;
        cap.png = dir / "pic.png";
        if (c.webp_from) {
            cap.options.webp_from = *c.webp_from;
            cap.webp = dir / "anim.webp";
        }
        cap.set_up = [&](ScriptedMode& m) {
            m.make_list = samples_at_six;
            m.long_run = c.finished_at != 0;
            // In the long run step 7 only reports the end, so step 6 is the last frame and is
            // drawn for the final picture.
            m.finished_at_step = c.finished_at;
        };
        const CaptureRun r = cap.run();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(cap.drawn_steps, c.drawn);
    }
}

TEST(HeadlessCapture, ATimedRunDrawsEveryFrameAndWritesOneLineEach) {
    const auto dir = support::scratch_dir("headless-frame-times");
    Capture cap;
    cap.run_frames(7);
    cap.png = dir / "pic.png";
    cap.options.frame_times = dir / "times.txt";
    cap.set_up = [](ScriptedMode& m) {
        m.make_list = [](std::uint64_t step) {
            draw::DrawList list;
            list.clear_colour = {static_cast<std::uint8_t>(step), 0, 0};
            return list;
        };
    };
    const CaptureRun r = cap.run();
    ASSERT_EQ(r.code, 0);
    // With just one picture to take, step 7 alone would be drawn if the run were not timed.
    EXPECT_EQ(cap.drawn_steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    // "frame micros resident-KiB", the size read at the first frame and the last, carried between.
    std::ifstream in(*cap.options.frame_times);
    std::vector<std::uint64_t> frames, resident;
    std::uint64_t frame = 0, micros = 0, kib = 0;
    while (in >> frame >> micros >> kib) {
        frames.push_back(frame);
        resident.push_back(kib);
    }
    // Frames are numbered from 0 in the file, while the red bytes above carry steps from 1.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6}));
    // Stops the test here if lines are missing, because front() and back() need a filled vector.
    ASSERT_EQ(resident.size(), 7u);
    EXPECT_GT(resident.front(), 0u);
    EXPECT_GT(resident.back(), 0u);
    // Frame 1 repeats the size from frame 0, as no new reading is made between the ends.
    EXPECT_EQ(resident[1], resident[0]);

    // The missing folder is not created, so the run ends with exit code 1.
    Capture unwritable;
    unwritable.run_frames(2);
    unwritable.png = dir / "other.png";
    unwritable.options.frame_times = dir / "no-such-folder" / "times.txt";
    EXPECT_EQ(unwritable.run().code, 1);
}

/// Records, at each wait, the steps the mode made and the paced clock in microseconds.
class RecordingAnswers final : public DueAnswers {
public:
    // Registers its own address, so the object must stay where it was built, and the pacing and
    // the step counter must outlive it.
    RecordingAnswers(StepPacing& pacing, const std::uint64_t& steps) : pacing_(pacing), steps_(steps) {
        pacing_.add(*this);
    }
    ~RecordingAnswers() override { pacing_.remove(*this); }
    void wait_for_due(std::chrono::steady_clock::time_point deadline) override {
        // The deadline is checked against the host's clock, while the recorded time comes from the
        // paced clock.
        EXPECT_GT(deadline, std::chrono::steady_clock::now());
        waits.emplace_back(steps_, std::chrono::duration_cast<std::chrono::microseconds>(pacing_.now() - START).count());
    }
    static constexpr std::chrono::steady_clock::time_point START{std::chrono::seconds(1000)};
    std::vector<std::pair<std::uint64_t, std::int64_t>> waits;

private:
    StepPacing& pacing_;
    const std::uint64_t& steps_;
};

// A paced run waits for its sessions' answers before every step, and its clock moves by the fields each step
// consumed, not with the host's.
TEST(HeadlessCapture, APacedRunWaitsBeforeEachStepAndKeepsStepTime) {
    Capture cap;
    cap.run_frames(3);
    // Starts the wall clock at 5000 ms. The run moves it by 100 ms, hence 5100 below.
    cap.pacing = std::make_shared<StepPacing>(RecordingAnswers::START, 5000);
    std::uint64_t steps = 0;
    // Declared after cap and steps, so it is destroyed first and can still remove itself from the
    // pacing. emplace builds it in place, as its address is registered.
    std::optional<RecordingAnswers> answers;
    answers.emplace(*cap.pacing, steps);
    cap.set_up = [&](ScriptedMode& m) {
        m.fields = 2;
        m.make_list = [&](std::uint64_t step) {
            steps = step;
            return draw::DrawList{};
        };
    };
    EXPECT_EQ(cap.run().code, 0);
    // The first wait comes before any step. Two fields at 60 a second are 33333 microseconds and
    // four are 66666.
    const std::vector<std::pair<std::uint64_t, std::int64_t>> expected = {{0, 0}, {1, 33333}, {2, 66666}};
    EXPECT_EQ(answers->waits, expected);
    // Six fields make exactly 100000. Adding 33333 three times would end at 99999, so the time has
    // to come from the total of fields.
    EXPECT_EQ(cap.pacing->now() - RecordingAnswers::START, std::chrono::microseconds(100000));
    EXPECT_EQ(cap.pacing->wall_ms(), 5100u);
    // A source that is gone is no longer asked.
    answers.reset();
    // The pacing no longer holds the address, so the wait has nobody to ask. A source left
    // registered would be called after its destruction.
    cap.pacing->wait_for_answers();
}

// A malformed press script gives exit code 2, the other failures 1. The step counts show when a
// failure is noticed: the first three end the run before any step, the two unwritable files only
// after both frames.
TEST(HeadlessCapture, FailuresAndTheirExitCodes) {
    const auto dir = support::scratch_dir("headless-failures");
    // A plain file used as a folder makes the two write cases fail with "Not a directory".
    std::ofstream(dir / "file") << "x";
    support::LogCapture log("ostwend_client::capture");
    const struct {
        const char* name;
        std::function<void(Capture&)> set_up;
        int code;
        std::string error;
        std::uint64_t steps;
    } cases[] = {
        {"bad press", [](Capture& c) { c.options.press = "3:bogus"; }, 2, "error 3:bogus: unknown button", 0},
        {"no GPU", [](Capture& c) { c.gpu = false; }, 1, "error no GPU: no device here", 0},
        {"webp quality", [&](Capture& c) {
             c.webp = dir / "a.webp";
             c.options.webp_quality = 150.0f;
         },
         1, "error webp: quality 150 is outside 0 to 100", 0},
        {"final PNG", [&](Capture& c) { c.png = dir / "file" / "x.png"; }, 1,
         "error " + (dir / "file" / "x.png").string() + ": Not a directory", 2},
        {"WebP file", [&](Capture& c) { c.webp = dir / "file" / "x.webp"; }, 1,
         "error " + (dir / "file" / "x.webp").string() + ": Not a directory", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Capture cap;
        cap.run_frames(2);
        c.set_up(cap);
        // One log serves all cases, so each case looks for exactly one line more than before.
        const auto before = log.lines().size();
        const CaptureRun r = cap.run();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.mode->steps, c.steps);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back(), c.error);
    }
}

// The stamps fit 1001/60 ms a field, rounded to the nearest: 5 fields are 83.4 and give 83, 20
// fields are 333.7 and give 334, where an even 60 a second would give 333. Values too large for a
// 32-bit stamp are held at INT32_MAX.
TEST(HeadlessCapture, WebpFramesAreStampedByTheirFields) {
    EXPECT_EQ(webp_stamp_ms(0), 0);
    EXPECT_EQ(webp_stamp_ms(5), 83);
    EXPECT_EQ(webp_stamp_ms(10), 167);
    EXPECT_EQ(webp_stamp_ms(20), 334);
    EXPECT_EQ(webp_stamp_ms(std::uint64_t{1} << 40), INT32_MAX);

    // The stamp checks above need no tool and have run by now; only the file check is skipped.
    if (!support::have_program("webpinfo")) GTEST_SKIP() << "webpinfo is not installed";
    const auto dir = support::scratch_dir("headless-webp");
    Capture cap;
    cap.run_frames(30);
    // From frame 10 at every fifth, 30 frames give pictures at 10, 15, 20 and 25. The end of the
    // run closes the last one.
    cap.options.webp_from = 10;
    cap.options.webp_every = 5;
    cap.webp = dir / "anim.webp";
    CaptureRun r = cap.run();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "scripted after 30 frames\n4 frames -> " + (dir / "anim.webp").string() + "\n");
    const auto info = support::run_capture("webpinfo '" + (dir / "anim.webp").string() + "' 2>&1");
    std::vector<int> durations;
    const std::regex duration("Duration: *([0-9]+)");
    for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), duration); it != std::sregex_iterator();
         ++it)
        durations.push_back(std::stoi((*it)[1]));
    // Stamps 0, 83, 167, 250 and the end at 334.
    EXPECT_EQ(durations, (std::vector<int>{83, 84, 83, 84})) << info.output;

    // Starting after the last frame makes no file and prints nothing for it.
    Capture late;
    late.run_frames(50);
    late.options.webp_from = 100;
    late.webp = dir / "late.webp";
    r = late.run();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "scripted after 50 frames\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "late.webp"));
}

TEST(HeadlessCapture, TheConsoleCoversEveryFrameAndRepeatsExactly) {
    // Returns copies, since the Capture that holds the textures ends with the call.
    const auto run_console = [](std::shared_ptr<const GameFont> font) {
        Capture cap;
        cap.run_frames(3);
        cap.options.console = "a;b";
        cap.console_font = std::move(font);
        cap.run();
        return std::pair{cap.last_textures, cap.last_cmds};
    };
    const auto [textures, cmds] = run_console(support::console_block_font());
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(textures[0].width, 512);
    EXPECT_EQ(textures[0].height, 336);
    // The console's layer is the one command in the list.
    EXPECT_EQ(cmds, 1u);
    // The echo "> a" on the first output row (y 28), in the echo colour.
    const std::size_t echo = (28 * 512 + 8) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(textures[0].pixels.begin() + echo, textures[0].pixels.begin() + echo + 4),
              (std::vector<std::uint8_t>{250, 215, 125, 128}));
    // A second run has to give the same texture byte for byte.
    EXPECT_EQ(run_console(support::console_block_font()).first, textures);
    // Without a font nothing is laid over the frames.
    EXPECT_TRUE(run_console(nullptr).first.empty());
}

}  // namespace
}  // namespace ostwend::client
