/*
 * Checks the shell's console commands: their replies, the state they change in the client, and the
 * calls they make to the mode and the renderer. CommandsShell joins a client to a recording mode
 * and a recording renderer, and run_console_command is called with one line at a time. Words the
 * shell knows are handled there and the other lines go on to the mode. The later tests follow the
 * pad log, which keeps the mode's lines for a replay, and compare the help text in full.
 */
#include "client/console/console_commands.hpp"

#include "client/shell/client_app.hpp"
#include "support/scripted_mode.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ostwend::client {
namespace {

/// The scripted mode that also records the shell's option calls.
class CommandsMode : public support::ScriptedMode {
public:
    std::vector<std::string> calls;
    void set_widescreen(bool on) override { calls.push_back(on ? "widescreen on" : "widescreen off"); }
    void apply_hud_scales(const fieldui::HudScales& s) override {
        calls.push_back(fmt::format("hud {} {}", s.player_status, s.minimap));
    }
    // Hands the value back unchanged, as a mode does that accepts the distance as given.
    float set_draw_distance(float d) override {
        calls.push_back(fmt::format("draw {}", d));
        return d;
    }
    float set_shadow_distance(float d) override {
        calls.push_back(fmt::format("shadow {}", d));
        return d;
    }
    void set_distant_lod(bool on) override { calls.push_back(on ? "lod on" : "lod off"); }
    // Answers help without recording it. Other lines go to the scripted mode, which adds them to
    // commands and replies with "ok" and the line.
    std::string console_command(std::string_view line) override {
        if (line == "help") return "story N  the mode's own";
        return ScriptedMode::console_command(line);
    }
};

class CommandsRenderer : public FrameRenderer {
public:
    // Points at the vector in CommandsShell, as the renderer itself is owned by the client and
    // seen there only through its base class.
    std::vector<RenderSettings>* applied;
    bool* vsync;
    explicit CommandsRenderer(std::vector<RenderSettings>* a, bool* v) : applied(a), vsync(v) {}
    void sync_asset_loader(std::shared_ptr<data::DiscSource>) override {}
    void render(const draw::DrawList&) override {}
    void set_render_settings(const RenderSettings& s) override { applied->push_back(s); }
    void set_vsync(bool on) override { *vsync = on; }
};

// A client with both recorders in place, built anew where a test needs fresh defaults. mode stays
// valid as long as app keeps the object it owns. app is declared first and so destroyed last,
// after applied and renderer_vsync, which means the renderer must not use its pointers in a
// destructor.
struct CommandsShell {
    ClientApp app;
    CommandsMode* mode;
    std::vector<RenderSettings> applied;
    bool renderer_vsync = true;
    CommandsShell() {
        // The plain pointer is taken before the ownership moves to the client.
        auto owned = std::make_unique<CommandsMode>();
        mode = owned.get();
        app.mode = std::move(owned);
        app.renderer = std::make_unique<CommandsRenderer>(&applied, &renderer_vsync);
    }
};

// A value that is out of range or unknown gets the usage line and changes nothing, and that
// includes nan, which fails any comparison with the limits. Option values ignore case, as NEAREST
// and 1280X720 show. Some words hand the settings to the renderer even when they only report, such
// as aa and ssao, while render_scale with its present value does not.
TEST(ConsoleCommands, RepliesAndStateChanges) {
    struct Case {
        std::string line;
        std::string reply;
        std::size_t applied;  // render settings handed to the renderer
        // Null where the reply and the number of applied settings say enough.
        std::function<void(const ClientApp&)> check;
    };
    const std::vector<Case> cases = {
        {"aa maybe", "aa [on|off]", 0, [](const ClientApp& a) { EXPECT_FALSE(a.render_settings.edge_aa); }},
        {"aa", "aa off", 1, nullptr},
        {"aa on extra words", "aa on", 1, [](const ClientApp& a) { EXPECT_TRUE(a.render_settings.edge_aa); }},
        {"hdr on", "hdr on", 1, [](const ClientApp& a) { EXPECT_TRUE(a.render_settings.hdr_tonemap); }},
        {"exposure 0.3", "exposure N, N from 0.5 to 2", 0, nullptr},
        {"exposure 2", "exposure 2.00", 1, [](const ClientApp& a) { EXPECT_EQ(a.render_settings.exposure, 2.0f); }},
        {"exposure nan", "exposure N, N from 0.5 to 2", 0, nullptr},
        {"bloom 0.256", "bloom 0.26", 1, nullptr},
        {"bloom 1.5", "bloom N, N from 0 to 1", 0, nullptr},
        {"ssao", "ssao 0.00", 1, nullptr},
        {"render_scale 9", "render_scale N, N from 1 to 8", 0, nullptr},
        {"render_scale 0", "render_scale N, N from 1 to 8", 0, nullptr},
        {"render_scale 4", "render_scale 4", 0, nullptr},  // unchanged: not applied
        {"render_scale +2", "render_scale 2", 1, [](const ClientApp& a) { EXPECT_EQ(a.render_settings.render_scale, 2u); }},
        {"presentation_filter NEAREST", "presentation_filter nearest", 1, nullptr},
        {"presentation_filter soft", "presentation_filter [linear|nearest]", 0, nullptr},
        {"aspect_mode 16:9", "aspect_mode widescreen", 1,
         [](const ClientApp& a) { EXPECT_EQ(a.render_settings.aspect_mode, gs::AspectMode::Widescreen); }},
        {"aspect_mode", "aspect_mode original", 0, nullptr},
        {"graphics ENHANCED",
         "profile enhanced | render scale 3 | filter linear | aspect original | AA on | bloom 0.25 | tone mapping on "
         "(exposure 1.00) | SSAO 0.30",
         1, [](const ClientApp& a) { EXPECT_EQ(a.render_settings, graphics_profile(true)); }},
        {"graphics fancy", "graphics [original|enhanced]", 0, nullptr},
        {"deflicker on", "deflicker on", 0, [](const ClientApp& a) { EXPECT_TRUE(a.deflicker); }},
        {"vsync off", "vsync off", 0, [](const ClientApp& a) { EXPECT_FALSE(a.vsync); }},
        {"fps on", "fps on", 0, [](const ClientApp& a) { EXPECT_TRUE(a.fps_counter); }},
        {"fps_cap 0", "fps_cap 0 (no cap)", 0, [](const ClientApp& a) { EXPECT_EQ(a.fps_cap, 0u); }},
        {"fps_cap -1", "fps_cap N (0 for no cap)", 0, [](const ClientApp& a) { EXPECT_EQ(a.fps_cap, 240u); }},
        {"fps_cap", "fps_cap 240", 0, nullptr},
        {"resolution 1280X720", "resolution 1280x720", 0, [](const ClientApp& a) { EXPECT_EQ(a.windowed_width, 1280u); }},
        {"resolution 100x100", "resolution WIDTHxHEIGHT (640x480 through 7680x4320)", 0, nullptr},
        {"fullscreen on", "fullscreen on", 0,
         [](const ClientApp& a) {
             // The switch and the display mode have to change together.
             EXPECT_TRUE(a.fullscreen);
             EXPECT_EQ(a.display_mode, 1);
         }},
        {"hud_scale 0.8", "ui_scale 0.8", 0,
         [](const ClientApp& a) {
             // hud_scale is another word for ui_scale, and the reply uses the latter. It sets the
             // party status and the minimap, while the enemy status keeps its 0.5.
             EXPECT_EQ(a.hud_scales.player_status, 0.8f);
             EXPECT_EQ(a.hud_scales.minimap, 0.8f);
             EXPECT_EQ(a.hud_scales.enemy_status, 0.5f);
         }},
        {"ui_scale 1.5", "ui_scale N, N from 0.5 to 1.0", 0, nullptr},
        {"ui_scale", "ui_scale 0.5", 0, nullptr},
        {"draw_distance 100", "draw_distance N, N from 250 to 24000", 0, nullptr},
        {"draw_distance 1000.4", "draw_distance 1000", 0, nullptr},
        {"shadow_distance 0", "shadow_distance 0", 0, nullptr},
        {"shadow_distance 24001", "shadow_distance N, N from 0 to 24000", 0, nullptr},
        {"distant_lod", "distant_lod on", 0, nullptr},
        {"render_stats", "render stats unavailable before GPU initialization", 0, nullptr},
        {"backend", "backend requested auto; active not initialized (startup-only)", 0, nullptr},
        {"version", "Ostwend v0.1.423a (build 53273dd)", 0, nullptr},
        {"pad_log stop", "no pad log is being written", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new client for each line, so cases start from the defaults and may stand in any order.
        CommandsShell shell;
        EXPECT_EQ(run_console_command(shell.app, c.line), c.reply);
        EXPECT_EQ(shell.applied.size(), c.applied);
        if (c.check) c.check(shell.app);
        EXPECT_TRUE(shell.mode->commands.empty());  // a shell word never reaches the mode
    }
}

TEST(ConsoleCommands, ModeCallsAndClamps) {
    CommandsShell shell;
    run_console_command(shell.app, "aspect_mode widescreen");
    run_console_command(shell.app, "ui_scale 0.75");
    run_console_command(shell.app, "draw_distance 500");
    run_console_command(shell.app, "shadow_distance 10");
    run_console_command(shell.app, "distant_lod off");
    // Without an argument the command still passes the present state to the mode, which is why
    // "lod off" appears twice below.
    run_console_command(shell.app, "distant_lod");
    // One ui_scale value arrives in both fields of the hud call.
    EXPECT_EQ(shell.mode->calls, (std::vector<std::string>{"widescreen on", "hud 0.75 0.75", "draw 500", "shadow 10",
                                                           "lod off", "lod off"}));

    // Exposure below the command's range but within the renderer's stays; one outside is held.
    shell.app.render_settings.exposure = 0.3f;
    EXPECT_EQ(run_console_command(shell.app, "exposure"), "exposure 0.30");
    // The renderer's lower limit is 0.25, under the command's own 0.5. A bare exposure command
    // brings 0.1 up to that limit and hands it on.
    shell.app.render_settings.exposure = 0.1f;
    EXPECT_EQ(run_console_command(shell.app, "exposure"), "exposure 0.25");
    EXPECT_EQ(shell.applied.back().exposure, 0.25f);

    run_console_command(shell.app, "vsync off");
    // Shows that the renderer was told, since the flag starts as true and only set_vsync changes
    // it.
    EXPECT_FALSE(shell.renderer_vsync);
    // Setting the size directly holds each side within its own limits: 100 rises to 640 and 99999
    // falls to 4320. The console command refuses such a size instead.
    set_window_resolution(shell.app, 100, 99999);
    EXPECT_EQ(run_console_command(shell.app, "resolution"), "resolution 640x4320");
}

TEST(ConsoleCommands, OtherLinesGoToTheModeAndThePadHistory) {
    const auto dir = support::scratch_dir("console_commands_pad");
    CommandsShell shell;
    // The command word itself is case-sensitive, so "AA on" is no shell word and goes to the mode,
    // as does the empty line.
    for (const char* line : {"story 3", "", "AA on"}) EXPECT_EQ(run_console_command(shell.app, line), std::string("ok ") + line);
    EXPECT_EQ(shell.mode->commands, (std::vector<std::string>{"story 3", "", "AA on"}));

    const auto path = dir / "run.log";
    // The log is opened after "story 3" was typed, and that line must still end up in the file,
    // because the history is kept from power-on.
    const std::string opened = run_console_command(shell.app, "pad_log " + path.string());
    EXPECT_EQ(opened, "writing " + path.string() + " (0 frames since power-on so far); pad_log stop ends it");
    // A second pad_log neither restarts the log nor changes its file; it only names the one being
    // written.
    EXPECT_EQ(run_console_command(shell.app, "pad_log"),
              "already writing " + path.string() + " (pad_log stop ends it)");
    run_console_command(shell.app, "aa on");  // a shell word: not recorded
    run_console_command(shell.app, "story 4");
    // The log is closed before it is read back, so the file is complete.
    EXPECT_EQ(run_console_command(shell.app, "pad_log stop"), "pad log closed: " + path.string());
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("console story 3\n"), std::string::npos);
    EXPECT_NE(text.str().find("console story 4\n"), std::string::npos);
    // A shell word is answered before the history is written, so its line must not be found.
    EXPECT_EQ(text.str().find("console aa on"), std::string::npos);

    // Without a file name: the padlogs folder under the logs folder.
    shell.app.logs_dir = dir / "Logs";
    const std::string reply = run_console_command(shell.app, "pad_log");
    // Compares only the start of the name, up to "pad-".
    EXPECT_TRUE(reply.starts_with("writing " + (dir / "Logs" / "padlogs" / "pad-").string())) << reply;
    run_console_command(shell.app, "pad_log stop");
}

TEST(ConsoleCommands, ReplayedPadLogTouchesNoFile) {
    const auto dir = support::scratch_dir("console_commands_replay");
    const auto path = dir / "kept.log";
    // The file must keep this line. Opening it for writing would have emptied it, even if nothing
    // was written afterwards.
    std::ofstream(path) << "keep me\n";
    CommandsShell shell;
    // The std::string around the literals gives the list one element type, which the loop needs to
    // deduce it.
    for (const std::string& line : {"pad_log " + path.string(), std::string("pad_log"), std::string("pad_log stop")}) {
        SCOPED_TRACE(line);
        // The source alone decides here: the form with a file, the bare word and stop are all
        // refused with one reply.
        EXPECT_EQ(run_console_command(shell.app, line, ConsoleSource::Replayed),
                  "pad_log is not available while a pad log is replayed");
        EXPECT_FALSE(shell.app.pad_log.is_open());
    }
    std::ifstream in(path);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
    // Other shell words replay as typed.
    EXPECT_EQ(run_console_command(shell.app, "fps on", ConsoleSource::Replayed), "fps on");
    EXPECT_TRUE(shell.app.fps_counter);
}

TEST(ConsoleCommands, HelpTextIsTheModesThenTheShells) {
    CommandsShell shell;
    // A change to the help text needs this length and the list of lines below changed with it.
    EXPECT_EQ(SHELL_HELP_TEXT.size(), 1977u);
    // The text has no newline at its end, so whoever adds something after it must put one in
    // between.
    EXPECT_FALSE(SHELL_HELP_TEXT.ends_with('\n'));
    const std::string help = console_help_text(shell.app);
    // The mode's part comes first, then a newline, then the shell's text.
    EXPECT_EQ(help, "story N  the mode's own\n" + std::string(SHELL_HELP_TEXT));
    EXPECT_EQ(run_console_command(shell.app, "help"), help);
    // The lines in the order they are shown. Adjacent literals without a comma between them form
    // one line.
    const std::string_view expected_lines[] = {
        "story N  the game again at event N's start",
        "version  the build this game was made from (give it with a bug report)",
        "deflicker [on|off]  the console's deflicker (each line mixed with the one above)",
        "pad_log [FILE|stop]  write this run since power-on (pads and console commands) for a bug report; --replay "
        "FILE plays it",
        "vsync [on|off]  the window waits for the display's refresh to show a picture (--no-vsync starts with it off)",
        "fps_cap [N]  at most N pictures a second, 0 for no cap (--fps-cap N; default 240); the game itself runs at "
        "its own rate either way",
        "F2  open/close recent item notifications",
        "fps [on|off]  yellow FPS counter at the top-left (--fps-counter starts it on)",
        "graphics [original|enhanced]  show the graphics settings or apply a starting profile (--graphics PROFILE)",
        "render_scale [N]  draw at N times the PS2's resolution, 1 to 8 (--render-scale N)",
        "presentation_filter [linear|nearest]  filter used to fit the completed frame to the window "
        "(--presentation-filter FILTER)",
        "aspect_mode [original|widescreen|stretch]  4:3 bars, 16:9 horizontal view, or uncorrected full-window "
        "stretch (--aspect-mode MODE)",
        "aa [on|off]  edge anti-aliasing",
        "bloom [N]  bloom strength, 0 to 1",
        "hdr [on|off]  HDR-style tone mapping (not HDR monitor output)",
        "exposure [N]  tone-mapping exposure, 0.5 to 2",
        "ssao [N]  depth-based ambient occlusion strength, 0 to 1",
        "ui_scale [N]  minimap and party status scale, 0.5 to 1.0 (--ui-scale N)",
        "draw_distance [N]  animated actor draw distance, 250 to 24000 world units (--draw-distance N)",
        "shadow_distance [N]  actor shadow distance, 0 disables remote shadows (--shadow-distance N)",
        "distant_lod [on|off]  reuse distant actor poses at a lower presentation cadence",
        "resolution [WIDTHxHEIGHT]  output/window resolution (--resolution WIDTHxHEIGHT)",
        "fullscreen [on|off]  borderless fullscreen (--fullscreen starts enabled)",
        "render_stats  latest CPU render preparation, submission, draw and vertex counts",
        "backend  active startup GPU API (--backend auto|dx12|vulkan)",
    };
    std::string joined;
    for (const std::string_view line : expected_lines) {
        // The newline goes in front of each line but the first, so the joined text ends without
        // one.
        if (!joined.empty()) joined += '\n';
        joined += line;
    }
    EXPECT_EQ(SHELL_HELP_TEXT, joined);
}

}  // namespace
}  // namespace ostwend::client
