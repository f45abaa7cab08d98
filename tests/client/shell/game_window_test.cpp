// The game window under a private X server: the real loop driven by events pushed into SDL's queue, the
// window checked from outside with xprop, xwininfo and a grab of its picture, and the program's windowed road.

#include "client/shell/game_window.hpp"

#include "client/input/sdl_input.hpp"
#include "client/shell/fatal_error.hpp"

#include "data/disc/release_data.hpp"
#include "support/client_install.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/recording_sound.hpp"
#include "support/recording_mode.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"
#include "support/xvfb_display.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

// The leak check of this program lets go only of the block that the desktop bus library, opened by SDL, keeps
// at exit. Closing a library does nothing here, so Mesa's software rasteriser stays loaded: unloaded, it would
// leave blocks whose stacks have lost its name, and no suppression could tell them from ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" int dlclose(void*) { return 0; }

namespace ostwend::client {
namespace {

using support::run_capture;

const std::string GAME_WINDOW_TITLE = "Ostwend v0.1.423a";

/// A field of xwininfo's report, such as "Width" or "Window id".
std::string window_info_field(const std::string& report, const std::string& field) {
    const auto at = report.find(field + ": ");
    if (at == std::string::npos) return {};
    const auto start = at + field.size() + 2;
    return report.substr(start, report.find_first_of(" \n", start) - start);
}

std::string window_report(const std::string& display) {
    return run_capture("xwininfo -display " + display + " -name '" + GAME_WINDOW_TITLE + "' 2>/dev/null").output;
}

std::string window_properties(const std::string& display) {
    return run_capture("xprop -display " + display + " -name '" + GAME_WINDOW_TITLE + "' WM_CLASS WM_NAME 2>/dev/null").output;
}

/// One picture of the window as RGB rows, by ffmpeg's X11 grabber or else xwd; empty when neither works.
std::vector<std::uint8_t> window_grab(const std::string& display, const std::string& id, const std::string& name) {
    const auto path = support::scratch_dir(name) / "grab.rgb";
    if (support::program_available("ffmpeg")) {
        const std::string command = "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -window_id " + id + " -i " + display +
                                    " -frames:v 1 -pix_fmt rgb24 -f rawvideo '" + path.string() + "'";
        if (run_capture(command).status == 0) return support::read_file(path.string());
    }
    return {};
}

std::optional<support::XvfbDisplay> open_window_server(const std::string& name, std::string& why) {
    if (!support::program_available("xprop") || !support::program_available("xwininfo")) {
        why = "xprop and xwininfo are not installed (package x11-utils)";
        return std::nullopt;
    }
    auto server = support::XvfbDisplay::start(name, why);
    if (server) {
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    return server;
}

struct WindowEnvironment {
    std::string why;
    std::optional<support::XvfbDisplay> server;
    explicit WindowEnvironment(const std::string& name) : server(open_window_server(name, why)) {}
};

void window_push_event(std::uint8_t kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    e.window.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&e);
}

void window_push_key(SDL_Scancode code, SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

void window_push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}

void window_push_wheel(float lines) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = lines;
    e.wheel.y = static_cast<Sint32>(lines);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

/// The app the loop tests run: the recording mode, the synthetic game program's pad, 120 frames a second without
/// vertical sync at render scale 1, and a data root of its own; none when the program gives no pad.
support::RecordingMode* window_test_app(ClientApp& app, const std::string& root) {
    auto host = input::new_pad_host(support::synthetic_quil_01());
    if (!host) return nullptr;
    app.pad_host = std::move(*host);
    auto owned = std::make_unique<support::RecordingMode>();
    support::RecordingMode* mode = owned.get();
    app.mode = std::move(owned);
    app.fps_cap = 120;
    app.vsync = false;
    app.render_settings.render_scale = 1;
    app.data_root.path = support::scratch_dir(root);
    return mode;
}

TEST(GameWindowLoop, PushedEventsReachTheRoutingAndTheWindowShowsTheOffscreenPicture) {
    WindowEnvironment env("window-loop-x");
    if (!env.server) GTEST_SKIP() << env.why;

    ClientApp app;
    support::RecordingMode* recording = window_test_app(app, "window-loop-root");
    ASSERT_NE(recording, nullptr) << "the synthetic game program gives no pad";
    support::RecordingMode& mode = *recording;
    mode.typing = true;

    std::string report, properties, icon;
    std::vector<std::uint8_t> grabbed, offscreen;
    std::uint64_t hidden_from = 0, hidden_steps = 0, shown_again = 0;
    std::uint32_t width_after_resize = 0;
    // The script runs in the game's steps; while the window is hidden the game still steps.
    mode.make_list = [&](std::uint64_t step) {
        draw::DrawList list;
        list.clear_colour = {40, 120, 200};
        if (app.hidden) ++hidden_steps;
        switch (step) {
        case 5:
            window_push_key(SDL_SCANCODE_A, SDLK_a, true);
            window_push_text("a");
            window_push_key(SDL_SCANCODE_A, SDLK_a, false);
            window_push_wheel(2.0f);
            break;
        case 10: {
            report = window_report(env.server->display());
            properties = window_properties(env.server->display());
            icon = run_capture("xprop -display " + env.server->display() + " -name '" + GAME_WINDOW_TITLE +
                               "' _NET_WM_ICON 2>/dev/null | head -c 200")
                       .output;
            grabbed = window_grab(env.server->display(), window_info_field(report, "Window id"), "window-loop-grab");
            if (auto* gpu = dynamic_cast<WindowRenderer*>(app.renderer.get())) offscreen = gpu->capture_surface();
            break;
        }
        case 12:
            window_push_event(SDL_WINDOWEVENT_MINIMIZED);
            hidden_from = step;
            break;
        case 30: window_push_event(SDL_WINDOWEVENT_RESTORED); break;
        default: break;
        }
        // Several steps may run in one frame on a slow machine: the script waits for what it asked for.
        if (step > 30 && shown_again == 0 && !app.hidden) {
            shown_again = step;
            SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 800, 600);
        }
        if (shown_again != 0 && width_after_resize == 0 && (app.windowed_width == 800 || step > 3000)) {
            width_after_resize = app.windowed_width;
            window_push_event(SDL_WINDOWEVENT_CLOSE);
        }
        return list;
    };

    const auto failed = run_event_loop(app, gs::GsAssets{});
    SDL_Quit();
    EXPECT_FALSE(failed.has_value()) << *failed;
    EXPECT_FALSE(app.renderer) << "the loop drops the renderer with the window";
    ASSERT_GT(mode.steps, 30u);

    EXPECT_EQ(window_info_field(report, "Width"), "960") << report;
    EXPECT_EQ(window_info_field(report, "Height"), "720") << report;
    EXPECT_NE(properties.find("\"OstwendGameWindow\""), std::string::npos) << properties;
    EXPECT_NE(properties.find("\"" + GAME_WINDOW_TITLE + "\""), std::string::npos) << properties;
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon;

    // The routing: the press with its text reaches the mode's text entry, the wheel its lines.
    const auto called = [&](const std::string& call) {
        return std::find(mode.calls.begin(), mode.calls.end(), call) != mode.calls.end();
    };
    EXPECT_TRUE(called("insert a"));
    EXPECT_TRUE(called("wheel 2"));

    // Minimised: the game kept stepping with nothing shown; restored: shown again; a resize in a window
    // becomes the windowed size.
    EXPECT_EQ(hidden_from, 12u);
    EXPECT_GE(hidden_steps, 10u);
    EXPECT_GT(shown_again, 30u);
    EXPECT_EQ(width_after_resize, 800u);

    // The window holds exactly the picture presented offscreen.
    ASSERT_EQ(offscreen.size(), std::size_t{960} * 720 * 4);
    if (grabbed.empty()) {
        std::cout << "no X11 grab available; the picture comparison was not made\n";
    } else {
        ASSERT_EQ(grabbed.size(), std::size_t{960} * 720 * 3);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < std::size_t{960} * 720; ++i)
            for (int c = 0; c < 3; ++c) differing += grabbed[i * 3 + c] != offscreen[i * 4 + c];
        EXPECT_EQ(differing, 0u);
        EXPECT_NE(offscreen[0] | offscreen[1] | offscreen[2], 0) << "the picture is not the black background";
    }
}

TEST(GameWindowLoop, F1OpensTheOptionsAndEscapeSavesAndClosesThem) {
    WindowEnvironment env("window-options-x");
    if (!env.server) GTEST_SKIP() << env.why;
    if (!support::program_available("xmllint")) GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";

    ClientApp app;
    support::RecordingMode* recording = window_test_app(app, "window-options-root");
    ASSERT_NE(recording, nullptr) << "the synthetic game program gives no pad";
    support::RecordingMode& mode = *recording;
    std::filesystem::remove_all(app.data_root.path);
    const auto saved_file = app.data_root.path / "Settings" / "settings.xml";

    bool attached = false, text_while_open = true;
    bool closed = false, text_after_close = false, saved_after_close = false;
    std::uint64_t escape_at = 0;
    mode.make_list = [&](std::uint64_t step) {
        draw::DrawList list;
        list.clear_colour = {40, 120, 200};
        if (step == 5) window_push_key(SDL_SCANCODE_F1, SDLK_F1, true);
        if (step == 8) window_push_key(SDL_SCANCODE_F1, SDLK_F1, false);
        if (escape_at == 0 && app.options_overlay.attached) {
            attached = true;
            text_while_open = SDL_IsTextInputActive() == SDL_TRUE;
            // An option changes while the overlay is open (F1 itself saved what was pending).
            std::filesystem::remove(saved_file);
            app.settings_dirty = true;
            escape_at = step;
            window_push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
        }
        if (escape_at != 0 && step == escape_at + 10) window_push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
        if (escape_at != 0 && !closed && !app.options_overlay.open) {
            closed = true;
            text_after_close = SDL_IsTextInputActive() == SDL_TRUE;
            saved_after_close = std::filesystem::exists(saved_file);
        }
        if ((closed && step > escape_at + 12) || step > 3000) window_push_event(SDL_WINDOWEVENT_CLOSE);
        return list;
    };

    const auto failed = run_event_loop(app, gs::GsAssets{});
    SDL_Quit();
    EXPECT_FALSE(failed.has_value()) << *failed;
    EXPECT_TRUE(attached) << "F1 opened the overlay and its input was attached";
    EXPECT_FALSE(text_while_open) << "text composition is off while the overlay has the input";
    EXPECT_TRUE(closed) << "Escape closed the overlay";
    EXPECT_TRUE(saved_after_close) << "Escape saved before closing";
    EXPECT_TRUE(text_after_close) << "text input is back for the console and the game";
    EXPECT_FALSE(app.options_overlay.save_error.has_value()) << *app.options_overlay.save_error;
    EXPECT_EQ(run_capture("xmllint --noout '" + saved_file.string() + "' 2>&1").status, 0)
        << run_capture("xmllint --noout '" + saved_file.string() + "' 2>&1").output;
}

// A sound that records the audio device events it is handed.
class DeviceEventSound final : public support::RecordingSound {
public:
    bool handle_device_event(const SDL_Event& event) override {
        calls.push_back(fmt::format("device {} {} {}", event.type == SDL_AUDIODEVICEREMOVED ? "removed" : "added",
                                    event.adevice.which, event.adevice.iscapture));
        return true;
    }
};

TEST(GameWindowLoop, AudioDeviceEventsReachTheSoundOutput) {
    ClientApp app;
    auto owned = std::make_unique<DeviceEventSound>();
    DeviceEventSound& sound = *owned;
    app.sound = std::move(owned);
    WindowParts parts;
    SdlInputRouter router;
    for (const auto& [type, which, capture] : {std::tuple{SDL_AUDIODEVICEADDED, 0u, 0}, std::tuple{SDL_AUDIODEVICEREMOVED, 2u, 0},
                                               std::tuple{SDL_AUDIODEVICEREMOVED, 3u, 1}}) {
        SDL_Event event{};
        event.type = type;
        event.adevice.which = which;
        event.adevice.iscapture = static_cast<Uint8>(capture);
        EXPECT_EQ(handle_window_event(app, parts, router, event), EventOutcome::Continue);
    }
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"device added 0 0", "device removed 2 0", "device removed 3 1"}));
}

TEST(GameWindowRoad, TheExitCodeSaysWhetherTheRunEndedNormally) {
    WindowEnvironment env("window-road-x");
    if (!env.server) GTEST_SKIP() << env.why;
    struct Case {
        const char* name;
        bool break_reader;  // the controller reader fails at the first step
        int code;
    };
    for (const Case& c : {Case{"the mode quits", false, 0}, Case{"the controller reader fails", true, 1}}) {
        SCOPED_TRACE(c.name);
        auto mode = std::make_unique<support::ScriptedMode>();
        mode->quit_at_step = 3;
        auto host = input::new_pad_host(support::synthetic_quil_01());
        ASSERT_TRUE(host.has_value());
        if (c.break_reader) {
            ASSERT_TRUE(input::write_host_u8(*host, input::PAD_CONTROLLER_ADDRESS + 71, 1));
        }
        LaunchOptions options;
        options.mute = true;
        options.resolution = {640, 480};
        DataRoot root{.path = support::scratch_dir(std::string("window-road-") + (c.break_reader ? "1" : "0"))};
        WindowedInput input{.mode = std::move(mode), .pad_host = std::move(*host)};
        EXPECT_EQ(run_windowed_client(std::move(input), options, Settings{}, root), c.code);
    }
}

bool window_test_embeds_release() { return data::embedded_release().text("discs.json").has_value(); }

/// Starts the installed program on the display with the extra environment assignments, in the background; its
/// pid and, at its end, its status land in files. The pid, or 0 when it did not start.
int start_installed_program(const std::filesystem::path& dir, const std::string& display,
                            const std::string& environment) {
    std::filesystem::remove(dir / "status.txt");
    const std::string command = "cd '" + dir.string() + "' && ( env -u WAYLAND_DISPLAY -u OSTWEND_LOG DISPLAY=" +
                                display + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " + environment +
                                " ASAN_OPTIONS=detect_leaks=0 ./ostwend --mute >out.txt 2>err.txt & "
                                "echo $! >pid.txt; wait $!; echo $? >status.txt ) >/dev/null 2>&1 &";
    if (run_capture(command).status != 0 || !support::wait_for_file(dir / "pid.txt", 30.0)) return 0;
    int pid = 0;
    std::ifstream(dir / "pid.txt") >> pid;
    return pid;
}

TEST(GameWindowProgram, ANormalLaunchOpensTheWindowAndATerminationEndsItCleanly) {
    if (!window_test_embeds_release()) GTEST_SKIP() << "this build embeds no test release";
    WindowEnvironment env("window-program-x");
    if (!env.server) GTEST_SKIP() << env.why;
    const support::ClientInstall install("window-program", OSTWEND_BIN);
    install.put_synthetic_disc();
    const auto dir = install.dir();
    const int pid = start_installed_program(dir, env.server->display(), "");
    ASSERT_GT(pid, 0);

    // Shaders compile on the software rasteriser: the wait is generous.
    std::string report;
    for (int i = 0; i < 1200 && window_info_field(report, "Width").empty(); ++i) {
        report = window_report(env.server->display());
        if (window_info_field(report, "Width").empty()) usleep(100'000);
    }
    const std::string properties = window_properties(env.server->display());
    std::string log;
    for (int i = 0; i < 1200 && log.find("GPU adapter: ") == std::string::npos; ++i) {
        log = support::read_text_file((dir / "err.txt").string());
        if (log.find("GPU adapter: ") == std::string::npos) usleep(100'000);
    }
    kill(pid, SIGTERM);
    ASSERT_TRUE(support::wait_for_file(dir / "status.txt", 120.0)) << log;
    int status = -1;
    std::ifstream(dir / "status.txt") >> status;
    log = support::read_text_file((dir / "err.txt").string());

    EXPECT_EQ(window_info_field(report, "Width"), "960") << report;
    EXPECT_EQ(window_info_field(report, "Height"), "720") << report;
    EXPECT_NE(properties.find("\"OstwendGameWindow\""), std::string::npos) << properties;
    EXPECT_NE(log.find("[info] GPU adapter: "), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_EQ(status, 0) << log;
}

TEST(GameWindowProgram, AGpuWithoutOpenGl45EndsWithTheGraphicsDeviceTextInTheFatalBox) {
    if (!window_test_embeds_release()) GTEST_SKIP() << "this build embeds no test release";
    WindowEnvironment env("window-no-gl45-x");
    if (!env.server) GTEST_SKIP() << env.why;
    const support::ClientInstall install("window-no-gl45", OSTWEND_BIN);
    install.put_synthetic_disc();
    const auto dir = install.dir();
    // Mesa then offers OpenGL 3.3 at most, so the 4.5 core context is refused.
    const int pid = start_installed_program(dir, env.server->display(), "MESA_GL_VERSION_OVERRIDE=3.3");
    ASSERT_GT(pid, 0);

    // The box waits for the player: it is looked for, then the program is ended from outside.
    const std::string box = "xwininfo -display " + env.server->display() + " -name '" +
                            std::string(FATAL_ERROR_CAPTION) + "' 2>/dev/null";
    std::string report;
    for (int i = 0; i < 600 && window_info_field(report, "Width").empty(); ++i) {
        report = run_capture(box).output;
        if (window_info_field(report, "Width").empty()) usleep(100'000);
    }
    const std::string log = support::read_text_file((dir / "err.txt").string());
    kill(pid, SIGKILL);
    ASSERT_TRUE(support::wait_for_file(dir / "status.txt", 60.0));

    EXPECT_NE(log.find("[error] Could not start the graphics device.\nUpdate your GPU driver or change backend in "
                       "Settings/settings.xml.\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("create window"), std::string::npos) << log;
    EXPECT_FALSE(window_info_field(report, "Width").empty()) << "no fatal error box appeared: " << log;
}

}  // namespace
}  // namespace ostwend::client
