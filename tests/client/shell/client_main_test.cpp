/*
 * Runs the built client as a separate process in an install folder that each test makes for
 * itself, and judges it by exit status, standard output and log. The tests follow a launch in its
 * own order: options, settings file, server address, disc, controller tables, archive, window;
 * then come captures, log files and the TLS check. The status is 2 when the command line or a
 * script it names is wrong, and 1 when a later step fails. Tests that need an admitted disc put a
 * synthetic one in place first, and skip when the build does not embed the matching fingerprints.
 */
#include "client/shell/client_main.hpp"
#include "client/shell/launch_options.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/starting_mode.hpp"
#include "data/disc/release_data.hpp"
#include "support/client_install.hpp"
#include "support/png_reader.hpp"
#include "support/settings_xml.hpp"
#include "support/test_paths.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using support::ClientInstall;
using support::ClientRun;

// Runs print this first on standard output, while messages go to the log. Output is compared
// whole, so a stray line printed by the client fails these tests, and a new version or build name
// has to be entered here.
const std::string BANNER = "Ostwend v0.1.423a (build 53273dd)\n";
// SHA-256 of the synthetic discs 1 and 2. A change of even one byte in how those images are made
// changes the digest, and the embedded release's list must then follow.
const std::string DIGEST_1 = "fa0ba438b410df4570cda980a444d7cbefadd5fc06830ee14747f3d11e08855d";
const std::string DIGEST_2 = "c20f3aa49fe34a9e26fcae4329ecf5f4d41c5a7456b7d70a4452de7419865be5";

std::filesystem::path source_dir() {
    // Without the variable the paths are taken from the current directory, so the tests must then
    // be started in the source root.
    const char* root = std::getenv("OSTWEND_SOURCE_DIR");
    return root ? root : ".";
}

// The test preset embeds tests/support/release, whose fingerprints are those of the synthetic disc.
bool embeds_test_release() { return data::embedded_release().text("discs.json").has_value(); }

bool has_line(const ClientRun& run, std::string_view level, std::string_view text) {
    // Looks for "[level] text" anywhere in the log. The end is left open, so a text may be just
    // the beginning of the logged message, which callers use where the rest varies.
    return run.log.find(std::string("[") + std::string(level) + "] " + std::string(text)) != std::string::npos;
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // 0 for success, 2 for a bad command line or a bad script named on it, 1 for a failure further
    // on.
    int status;
    std::string output;      // exact standard output
    std::string error_line;  // text of an ERROR line that must be logged, or empty for none at all
};

// An empty error_line is a demand, not a gap: the log must then hold no error at all. With a text
// given, that line must be there, but further errors are allowed.
void expect_run(const ClientInstall& install, const Case& c) {
    SCOPED_TRACE(c.name);
    const ClientRun run = install.run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.log;
    EXPECT_EQ(run.output, c.output);
    if (c.error_line.empty()) {
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    } else {
        EXPECT_TRUE(has_line(run, "error", c.error_line)) << run.log;
    }
}

// Needs no disc and no embedded release, because each row ends while the options are handled or
// right after the settings check.
TEST(ClientStartup, ChecksAndOptionErrorsEndWithTheirCodes) {
    const ClientInstall install("startup-options", OSTWEND_BIN);
    const std::string usage = BANNER + std::string(USAGE_TEXT);
    // Options are read from left to right, and the order decides the outcome. --help stops at
    // once, so a later --bogus goes unseen, but after --bogus it comes too late and the status is
    // 2. --version and --check-settings still win over an earlier unknown option. A bad value,
    // such as --backend gl, ends the reading before a later --help. The width 639 is one below the
    // smallest allowed.
    const Case cases[] = {
        {"version after an unknown option", {"--bogus", "--version"}, 0, BANNER, ""},
        {"short version", {"-V"}, 0, BANNER, ""},
        {"settings check ignores the rest", {"--bogus", "--check-settings"}, 0, BANNER, ""},
        {"help stops reading", {"--help", "--bogus"}, 0, usage, ""},
        {"unknown option before help", {"--bogus", "-h"}, 2, BANNER, "unknown argument --bogus"},
        {"connect wants an address literal", {"--connect", "localhost:24801"}, 2, BANNER, "--connect requires HOST:PORT"},
        {"connect with a missing value", {"--connect"}, 2, BANNER, "--connect requires HOST:PORT"},
        {"connect with a development mode",
         {"--connect", "127.0.0.1:9", "--mode", "lathrim-name-entry"},
         2,
         BANNER,
         "--connect is only valid with Lathrim's normal launch or --mode lathrim-town"},
        {"server name missing", {"--server-name"}, 2, BANNER, "--server-name requires a DNS name or IP address"},
        {"dev start missing", {"--dev-start"}, 2, BANNER, "--dev-start requires title or login"},
        {"dev start refused", {"--dev-start", "login"}, 2, BANNER,
         "--dev-start login: --dev-* options are rejected by release builds"},
        {"unknown mode", {"--mode", "lathrim-dungeon"}, 2, BANNER,
         "Lathrim supports normal launch, --mode lathrim-town, --mode lathrim-class-selection, --mode "
         "lathrim-point-allocation, or --mode lathrim-name-entry"},
        {"graphics word", {"--graphics", "fancy"}, 2, BANNER, "--graphics wants original or enhanced"},
        {"resolution", {"--resolution", "639x480"}, 2, BANNER,
         "--resolution wants WIDTHxHEIGHT (640x480 through 7680x4320)"},
        {"backend", {"--backend", "metal"}, 2, BANNER, "--backend wants auto, dx12, or vulkan"},
        {"aspect mode", {"--aspect-mode"}, 2, BANNER, "--aspect-mode wants original, widescreen, or stretch"},
        {"presentation filter", {"--presentation-filter", "cubic"}, 2, BANNER,
         "--presentation-filter wants linear or nearest"},
        {"the failing option stops the reading", {"--backend", "gl", "--help"}, 2, BANNER,
         "--backend wants auto, dx12, or vulkan"},
    };
    for (const auto& c : cases) expect_run(install, c);
}

TEST(ClientStartup, VersionReadsNoSettingsAndSettingsCheckReportsALoadFailure) {
    const ClientInstall install("startup-settings", OSTWEND_BIN);
    EXPECT_EQ(install.run({"--version"}).status, 0);
    // The client creates this folder when it loads settings, so its absence shows that --version
    // ended before that step.
    EXPECT_FALSE(std::filesystem::exists(install.dir() / "Settings"));

    // A missing file is written with the default text, which loads.
    EXPECT_EQ(install.run({"--check-settings"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(install.dir() / "Settings" / "settings.xml"));

    // The second argument drops the document's own render_scale; with both present the error would
    // be a duplicate field and not the bad value 12.
    install.write_settings(support::minimal_settings_xml("<render_scale>12</render_scale>", "render_scale"));
    const ClientRun run = install.run({"--check-settings"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, BANNER);
    EXPECT_TRUE(has_line(run, "error", "Invalid settings.xml value.")) << run.log;
}

// A device or FIFO in place of the file would exhaust memory or block start-up; each fails the load.
TEST(ClientStartup, SettingsThatAreNotASmallRegularFileFailTheLaunch) {
    const ClientInstall install("startup-settings-kind", OSTWEND_BIN);
    const auto file = install.dir() / "Settings" / "settings.xml";
    const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*make)(const std::filesystem::path&);
        std::string reason;
    } cases[] = {
        {"link to a device", [](const std::filesystem::path& f) { std::filesystem::create_symlink("/dev/zero", f); },
         "not a regular file"},
        {"FIFO", [](const std::filesystem::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"over the cap",
         [](const std::filesystem::path& f) { std::ofstream(f) << std::string(SETTINGS_FILE_MAX_BYTES + 1, ' '); },
         "larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the row before left behind. Otherwise the FIFO could not be made over the
        // link, and opening the FIFO to write the large file would wait for a reader.
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        // A failed ASSERT inside the lambda leaves only the lambda, so the run below still takes
        // place. The last row writes one byte more than the cap, 1048577 in all.
        c.make(file);
        const ClientRun run = install.run({"--check-settings"});
        EXPECT_EQ(run.status, 1) << run.log;
        EXPECT_EQ(run.output, BANNER);
        EXPECT_TRUE(has_line(run, "error", "Cannot read " + file.string() + ": " + c.reason)) << run.log;
    }
}

TEST(ClientStartup, OnlyThePlainNormalLaunchResolvesTheSettingsAddress) {
    const ClientInstall install("startup-address", OSTWEND_BIN);
    // The top-level name invalid is reserved and does not resolve, so the lookup fails on a
    // machine with or without a network.
    install.write_settings(support::minimal_settings_xml("<server_address>no-such-host.invalid:24801</server_address>",
                                                         "server_address"));
    // Naming the game mode without a suffix still counts as the normal launch, so the settings'
    // address is looked up, and the failure ends the run before a disc is asked for.
    ClientRun run = install.run({"--mode", "game"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Cannot resolve server_address 'no-such-host.invalid:24801'")) << run.log;

    // Any other launch uses the loopback address and goes on to the mode check and the disc.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {"mode with a suffix", {"--mode", "game:x", "--dev-start", "title"}, 2,
         "--dev-start title: --dev-* options are rejected by release builds"},
        {"disc check", {"--check-disc", "--iso", "missing.iso"}, 1, "Cannot read disc folder missing.iso"},
        {"connect given", {"--connect", "127.0.0.1:9", "--mode", "nothing"}, 2,
         "--connect is only valid with Lathrim's normal launch or --mode lathrim-town"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run = install.run(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.log;
        EXPECT_TRUE(has_line(run, "error", c.line)) << run.log;
        EXPECT_EQ(run.log.find("Cannot resolve"), std::string::npos) << run.log;
    }
}

TEST(ClientStartup, DiscCheckAdmitsTheDiscByItsFingerprint) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-disc", OSTWEND_BIN);
    const auto iso = install.dir() / "Iso";

    // There are two distinct failures before a disc is present: here the folder does not exist,
    // and after it is created below, it exists but holds no match.
    ClientRun run = install.run({"--check-disc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Cannot read disc folder " + iso.string())) << run.log;

    std::filesystem::create_directories(iso);
    run = install.run({"--check-disc"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "No matching Lathrim disc image was found in " + iso.string())) << run.log;

    // The odd name and extension are deliberate: the client has to find the image by its contents
    // alone.
    install.put_synthetic_disc(1, "Iso/any name.bin");
    // Lies outside the Iso folder, so only --iso can lead to it. The differing digest then proves
    // which of the two images was checked.
    const auto other = install.put_synthetic_disc(2, "elsewhere/second.iso");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string digest;
    } cases[] = {
        {"the Iso folder, any file name", {"--check-disc"}, DIGEST_1},
        {"an image named by --iso", {"--check-disc", "--iso", other.string()}, DIGEST_2},
        {"a check with a development mode", {"--mode", "lathrim-town:x", "--check-disc"}, DIGEST_1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run = install.run(c.arguments);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.output, BANNER);
        EXPECT_TRUE(has_line(run, "info", "Verified Lathrim disc SHA-256: " + c.digest)) << run.log;
        // A successful check logs at info level only.
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    }
}

TEST(ClientStartup, NormalLaunchOpensTheControllerReaderAndTheArchiveThenTheWindow) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-normal", OSTWEND_BIN);

    // Without a disc the admission's error is fatal (no display: the log line is all there is).
    ClientRun run = install.run({});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Cannot read disc folder ")) << run.log;

    install.put_synthetic_disc();
    // A game mode with a suffix goes through the same steps as a launch without arguments, up to
    // the window.
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--mode", "game:title"}}) {
        run = install.run(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, BANNER);
        EXPECT_TRUE(has_line(run, "info", "Verified Lathrim disc SHA-256: " + DIGEST_1)) << run.log;
        // The window's error ends the run, so finding this line as well shows that the archive had
        // been opened by then.
        EXPECT_TRUE(has_line(run, "info", "DATA.BIN: 39 members, 100352 compressed bytes, 0 resident source bytes"))
            << run.log;
        // SDL's dummy video has no OpenGL windows: the window is the step that fails here.
        EXPECT_TRUE(has_line(run, "error", "create window: ")) << run.log;
    }

    // Without a display and with no driver chosen, SDL would fall back to a driver that shows nothing and the
    // game would run unseen: the window is refused. (The time-out only ends a run that would not.)
    run = install.run({}, "SDL_VIDEODRIVER= timeout 120");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "create window: no display to open a window on")) << run.log;

    // The second disc's QUIL_01.ELF carries no controller tables.
    const auto second = install.put_synthetic_disc(2, "elsewhere/second.iso");
    run = install.run({"--iso", second.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Lathrim controller: format: Lathrim program: unmapped address 0x00456340"))
        << run.log;
    // The archive's line is missing, so the controller tables are read first and their failure
    // stops the launch before the archive is opened.
    EXPECT_EQ(run.log.find("DATA.BIN"), std::string::npos) << run.log;
}

TEST(ClientStartup, CaptureRunsWriteTheFrontEndsAndTheStandInsPictures) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-capture", OSTWEND_BIN);
    install.put_synthetic_disc();
    const std::string dir = install.dir().string();
    const std::string label = "Lathrim Login";  // the front end's login screen

    // Periodic pictures beside the final one, named after its stem, run in the program's folder.
    ClientRun run = install.run({"--shot", "out.png", "--frames", "5", "--every", "2"});
    ASSERT_EQ(run.status, 0) << run.log;
    // With --every 2, five frames give pictures after frames 2 and 4, numbered with six digits.
    // The periodic lines show the bare name, whereas the final line shows the full path. The final
    // picture comes after frame 5 although 5 is no multiple of 2.
    EXPECT_EQ(run.output, BANNER + "out-000002.png: " + label + "\nout-000004.png: " + label + "\n" + label +
                              " after 5 frames -> " + dir + "/out.png\n");
    // The outside tools are optional; without them these deeper checks of the file are left out
    // and the test still passes.
    if (support::have_program("pngcheck")) {
        const auto checked = support::run_capture("pngcheck '" + dir + "/out.png' '" + dir + "/out-000004.png' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        // The settings' render scale of 4.
        EXPECT_NE(checked.output.find("2048x1792, 32-bit RGB+alpha"), std::string::npos) << checked.output;
    }

    // The town launch mode loads the whole first town from this disc (tests/client/town looks at its picture).
    run = install.run({"--mode", "lathrim-town", "--shot", "town.png", "--frames", "2"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.output, BANNER + "Lathrim town01 - direct probe - ct1eb_rd - ANM_ct1enut2 - pos [0.00, 5600.00, 600.00] "
                                   "- frame 2 after 2 frames -> " + dir + "/town.png\n");
    EXPECT_TRUE(std::filesystem::exists(install.dir() / "town.png"));

    // A WebP named by --shot in capitals, every second frame.
    run = install.run({"--webp", "ignored.webp", "--shot", "ANIM.WEBP", "--frames", "9", "--webp-every", "2"});
    ASSERT_EQ(run.status, 0) << run.log;
    // Reports the frames that are in the file after merging, not those handed to the encoder.
    EXPECT_EQ(run.output, BANNER + label + " after 9 frames\n1 frame -> " + dir + "/ANIM.WEBP\n");
    EXPECT_FALSE(std::filesystem::exists(install.dir() / "ignored.webp"));
    // The login screen stands still on this disc, so the encoder merges its frames into one picture of the whole
    // length.
    if (support::have_program("webpinfo")) {
        const auto info = support::run_capture("webpinfo -summary '" + dir + "/ANIM.WEBP' 2>&1");
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_NE(info.output.find("No error detected."), std::string::npos) << info.output;
        // One still picture, as the line printed says.
        EXPECT_NE(info.output.find("Animation: 0"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Number of frames: 1\n"), std::string::npos) << info.output;
    }
    if (support::have_program("ffprobe")) {
        const auto probe = support::run_capture("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" +
                                                dir + "/ANIM.WEBP' 2>&1");
        // The same size as the PNG above, so both kinds of capture use the settings' render scale.
        EXPECT_EQ(probe.output, "2048,1792\n");
    }
}

TEST(ClientStartup, ANormalLaunchDrawsTheLoginFormOverTheTopPage) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-login-shot", OSTWEND_BIN);
    install.put_synthetic_disc();
    const std::string dir = install.dir().string();
    // Before step 32 only the top page shows; by step 60 the form has faded in over it.
    for (const char* name : {"early.png", "login-a.png", "login-b.png"}) {
        // 20 is before the form appears at step 32, and 60 is after it has faded in. The two later
        // pictures come from separate runs with equal settings, so they can be compared with each
        // other.
        const std::string frames = std::string(name) == "early.png" ? "20" : "60";
        const ClientRun run = install.run({"--shot", name, "--frames", frames});
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.output, BANNER + "Lathrim Login after " + frames + " frames -> " + dir + "/" + name + "\n");
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    }
    if (support::have_program("pngcheck")) {
        const auto checked = support::run_capture("pngcheck '" + dir + "/login-a.png' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
    }
    const auto early = support::read_png_rgba(install.dir() / "early.png");
    const auto login = support::read_png_rgba(install.dir() / "login-a.png");
    const auto again = support::read_png_rgba(install.dir() / "login-b.png");
    // Stops here if one of the pictures could not be read, since the lines below use their
    // contents.
    ASSERT_TRUE(early && login && again);
    // A frame that was only cleared has a single colour, so more than one distinct pixel means
    // that something was drawn.
    EXPECT_GT(support::distinct_pixels(*early), 1u) << "the top page, not a cleared frame";
    EXPECT_NE(login->rgba, early->rgba) << "the form's window over it";
    EXPECT_EQ(login->rgba, again->rgba) << "the same run gives the same picture";
}

TEST(ClientStartup, CaptureAndReplayFailuresEndWithTheirCodes) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-capture-errors", OSTWEND_BIN);
    install.put_synthetic_disc();
    const std::string dir = install.dir().string();
    // An ordinary file that the last row uses as if it were a folder, which makes writing the
    // picture fail with "Not a directory".
    std::ofstream(install.dir() / "notes.txt") << "x";
    // A mistyped line that holds a password: the error names the line, never its text.
    std::ofstream(install.dir() / "keys.txt") << "1 text wanderer\n1 sesame-open\n";
    // Presses, replays, key scripts and the mode are checked before drawing and give 2, while the
    // encoder's quality and the writing of the file fail later and give 1. In several rows --shot
    // stands without a name, which is allowed. The output must be the banner alone, so no line
    // about a finished picture may be printed.
    const Case cases[] = {
        {"a bad press", {"--shot", "--press", "3:bogus"}, 2, BANNER, "3:bogus: unknown button"},
        {"a replay that cannot be read", {"--shot", "--replay", "missing.log"}, 2, BANNER,
         "missing.log: No such file or directory"},
        {"a key script with a bad line", {"--shot", "--keys", "keys.txt"}, 2, BANNER,
         "keys.txt: line 2: want FRAME KEY or FRAME text TEXT"},
        {"a key script that cannot be read", {"--shot", "--keys", "none.txt"}, 2, BANNER,
         "none.txt: No such file or directory"},
        {"a development mode", {"--shot", "--mode", "lathrim-class-selection"}, 2, BANNER,
         "lathrim-class-selection comparison is development-only"},
        {"a quality the encoder refuses", {"--webp", "a.webp", "--webp-quality", "101"}, 1, BANNER,
         "webp: quality 101 is outside 0 to 100"},
        {"a final PNG that cannot be written", {"--shot", "notes.txt/out.png", "--frames", "1"}, 1, BANNER,
         "notes.txt/out.png: Not a directory"},
    };
    for (const auto& c : cases) expect_run(install, c);
}

TEST(ClientStartup, AReplayedLogOfScriptedPressesGivesTheirPictures) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-replay", OSTWEND_BIN);
    install.put_synthetic_disc();
    const std::string dir = install.dir().string();
    // Three frame lines, numbered 0 to 2. The banner, the blank line and the console line between
    // them do not count as frames. The buttons are hexadecimal and match the presses scripted
    // below: right alone on frame 0 is 2000, right with x on frame 1 is 2040, and frame 2 has
    // none.
    std::ofstream(install.dir() / "presses.log")
        << "Ostwend v0.1.423a (build 53273dd)\n\n0 kept | bytes 128 128 128 128 buttons 2000 |\n"
           "console hud off\n1 kept | bytes 128 128 128 128 buttons 2040 |\n"
           "2  | bytes 128 128 128 128 buttons 0000 | l 0.000 0 r 0.000 0 direct 0000 | title\n";
    const ClientRun pressed = install.run({"--shot", "pressed.png", "--frames", "3", "--press", "0-1:right,1:x"});
    ASSERT_EQ(pressed.status, 0) << pressed.log;
    // No --frames is given: the length comes from the log, hence "after 3 frames" in the output.
    const ClientRun replayed = install.run({"--shot", "replayed.png", "--replay", "presses.log"});
    ASSERT_EQ(replayed.status, 0) << replayed.log;
    // The front end's login screen: its label, and the console reply of a mode without console commands.
    const std::string label = "Lathrim Login";
    EXPECT_EQ(replayed.output, BANNER + "replay console> hud off\nno town console commands here\n" + label +
                                   " after 3 frames -> " + dir + "/replayed.png\n");
    // This count is logged at error level even though the run succeeds, so a replay cannot be
    // checked with the usual search for an empty error log.
    EXPECT_TRUE(has_line(replayed, "error", "replay: 3 frames from presses.log")) << replayed.log;
    const auto bytes = [&](const char* name) {
        std::ifstream in(install.dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Compares the files byte for byte, so the drawing and the PNG encoding both have to be
    // repeatable from run to run.
    EXPECT_EQ(bytes("replayed.png"), bytes("pressed.png"));
}

TEST(ClientStartup, AConsoleCaptureDrawsTheConsoleInTheSelectorsFont) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-console", OSTWEND_BIN);
    install.put_synthetic_disc();
    // The synthetic QUIL_01.ELF passes the digest and carries the font tables.
    const ClientRun console = install.run({"--shot", "console.png", "--frames", "2", "--console", "a;b"});
    ASSERT_EQ(console.status, 0) << console.log;
    EXPECT_EQ(console.log.find("the console's font"), std::string::npos) << console.log;
    const ClientRun plain = install.run({"--shot", "plain.png", "--frames", "2"});
    ASSERT_EQ(plain.status, 0) << plain.log;
    const auto bytes = [&](const char* name) {
        std::ifstream in(install.dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A file that is missing would read as empty and still differ from the plain picture, so this
    // has to be checked as well.
    EXPECT_FALSE(bytes("console.png").empty());
    // Comparing inside EXPECT_FALSE keeps the binary contents of both files out of the failure
    // message.
    EXPECT_FALSE(bytes("console.png") == bytes("plain.png")) << "the console is drawn over the picture";
}

TEST(ClientStartup, LogFilterFileAndRetention) {
    if (!embeds_test_release()) GTEST_SKIP() << "this build embeds no test release";
    const ClientInstall install("startup-logs", OSTWEND_BIN);
    install.put_synthetic_disc();
    const std::string verified = "Verified Lathrim disc SHA-256: " + DIGEST_1;

    // The disc line is logged at info level under a target that starts with ostwend_client. The
    // filter "off,ostwend_client=info" therefore shows it, while "warn,ostwend_data=info" raises
    // only another target and hides it. An empty variable or one that cannot be read leaves the
    // default filter in force, which shows info.
    const struct {
        const char* name;
        std::string environment;
        bool info_shown;
    } cases[] = {
        {"default filter", "", true},
        {"empty variable", "OSTWEND_LOG=", true},
        {"errors only", "OSTWEND_LOG=error", false},
        {"target prefix", "OSTWEND_LOG=off,ostwend_client=info", true},
        {"another target", "OSTWEND_LOG=warn,ostwend_data=info", false},
        {"unreadable filter", "OSTWEND_LOG=ostwend=loud", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClientRun run = install.run({"--check-disc"}, c.environment);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(has_line(run, "info", verified), c.info_shown) << run.log;
        // The byte 0x1B followed by a bracket starts a terminal colour sequence.
        EXPECT_EQ(run.log.find("\x1b["), std::string::npos) << "no colour when standard error is a file";
    }

    // Nine old run files and two others: the two oldest runs go, the others stay, the new run's file is added.
    const auto logs = install.dir() / "Logs";
    // Removes the files left by the runs above, so that the counts below are exact.
    std::filesystem::remove_all(logs);
    std::filesystem::create_directories(logs);
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 9; ++i) {
        const auto path = logs / ("client-" + std::to_string(100 + i) + ".log");
        std::ofstream(path) << "old\n";
        // File 100 is 20 days old, 101 is 19, and so on to 108 with 12, so 100 and 101 are the two
        // that must go.
        std::filesystem::last_write_time(path, now - std::chrono::hours(24 * (20 - i)));
    }
    // Two near misses: one has the ending of a run file but not its beginning, the other the
    // beginning but not the ending. Neither may be counted or removed.
    std::ofstream(logs / "notes.log") << "kept\n";
    std::ofstream(logs / "client-7.txt") << "kept\n";
    const ClientRun run = install.run({"--check-disc"});
    ASSERT_EQ(run.status, 0);
    const auto files = install.log_files();
    // Of the nine old files seven remain, the new run adds one, and the two others make ten.
    EXPECT_EQ(files.size(), 10u);
    EXPECT_FALSE(std::filesystem::exists(logs / "client-100.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "client-101.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "client-102.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "notes.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "client-7.txt"));
    bool found_run_file = false;
    // The new file's name is not known here, so it is recognised by the disc line in its text. The
    // old files hold only "old".
    for (const auto& f : files) {
        const std::string text = support::read_text_file(f.string());
        if (text.find(verified) != std::string::npos) {
            found_run_file = true;
            EXPECT_EQ(text.find("\x1b["), std::string::npos);
        }
    }
    EXPECT_TRUE(found_run_file);
}

// Needs neither a disc nor an embedded release: the check ends the run before either matters, and
// each row names its own trust anchor.
TEST(ClientStartup, ConnectionCheckVerifiesPeerNameAndProtocol) {
    const auto& c = support::TlsCertificates::shared();
    ASSERT_FALSE(c.dir.empty()) << "the openssl tool could not make certificates";
    const ClientInstall install("startup-connection", OSTWEND_BIN);
    // The servers live as long as this object, so it has to stay in scope until the last row has
    // run. Apart from the good peer, each is wrong in one respect, which ties a refusal to its
    // cause.
    const support::AccountTlsPeers peers(c, support::scratch_dir("startup-tls-servers"));
    ASSERT_TRUE(peers.ready());
    const std::string good = peers.good.address();
    // The port was free when asked for and nothing is started on it, so connecting is refused.
    const std::string closed = "127.0.0.1:" + std::to_string(support::free_loopback_port());

    // The first two rows succeed, and the rest fail for one reason each: the peer's protocol, its
    // certificate, the trust file, the server name or the connection. The trust file must be a
    // regular file, as the settings file must, so a device is turned away instead of being read
    // without end. A key file can be read but holds no certificate, which has its own message.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string line;  // the info line, or the error line ending in '*' for a prefix
    } cases[] = {
        {"trusted peer with the account protocol",
         {"--check-connection", "--connect", good, "--tls-ca", c.ca_cert.string()},
         0,
         "Verified secure connection to " + good},
        {"by address name",
         {"--check-connection", "--connect", good, "--tls-ca", c.ca_cert.string(), "--server-name", "127.0.0.1"},
         0,
         "Verified secure connection to " + good},
        {"no protocol chosen",
         {"--check-connection", "--connect", peers.no_alpn.address(), "--tls-ca", c.ca_cert.string()},
         1,
         "Connection verification failed: missing account protocol ALPN"},
        {"certificate for another name",
         {"--check-connection", "--connect", peers.wrong_name.address(), "--tls-ca", c.ca_cert.string()},
         1,
         "Connection verification failed: invalid peer certificate: *"},
        {"chain to another CA",
         {"--check-connection", "--connect", peers.other_ca.address(), "--tls-ca", c.ca_cert.string()},
         1,
         "Connection verification failed: invalid peer certificate: *"},
        {"trusting another CA",
         {"--check-connection", "--connect", good, "--tls-ca", c.other_ca_cert.string()},
         1,
         "Connection verification failed: invalid peer certificate: *"},
        {"unreadable trust anchor",
         {"--check-connection", "--connect", good, "--tls-ca", (c.dir / "missing.pem").string()},
         1,
         "Connection verification failed: TLS file error: No such file or directory"},
        {"device as trust anchor",
         {"--check-connection", "--connect", good, "--tls-ca", "/dev/zero"},
         1,
         "Connection verification failed: TLS file error: not a regular file"},
        {"not a certificate",
         {"--check-connection", "--connect", good, "--tls-ca", (c.dir / "ca.key").string()},
         1,
         "Connection verification failed: TLS certificate file contains no certificates"},
        {"bad server name",
         {"--check-connection", "--connect", good, "--tls-ca", c.ca_cert.string(), "--server-name", "no such"},
         1,
         "Connection verification failed: TLS server name is invalid"},
        {"nobody listening",
         {"--check-connection", "--connect", closed, "--tls-ca", c.ca_cert.string()},
         1,
         "Connection verification failed: Connection refused"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const ClientRun run = install.run(k.arguments);
        EXPECT_EQ(run.status, k.status) << run.log;
        EXPECT_EQ(run.output, BANNER);
        if (k.status == 0) {
            EXPECT_TRUE(has_line(run, "info", k.line)) << run.log;
        } else if (k.line.ends_with('*')) {
            // Only the star has to be taken off, as has_line accepts the beginning of a message.
            // The text after it tells why the certificate was refused and is not checked.
            EXPECT_TRUE(has_line(run, "error", k.line.substr(0, k.line.size() - 1))) << run.log;
        } else {
            EXPECT_TRUE(has_line(run, "error", k.line)) << run.log;
        }
    }
}

TEST(ClientStartup, ConnectionCheckTrustsTheReleaseAnchorByDefault) {
    // The run without --tls-ca depends on an anchor built into the client, so there is nothing to
    // test without one.
    if (!data::embedded_release().text("trust-anchor.pem")) GTEST_SKIP() << "this build embeds no trust anchor";
    // Has to be the same certificate that the client embeds. The server presents it with the key
    // below, so the connection succeeds only if the client trusts its built-in copy.
    const auto cert = source_dir() / "tests/support/release/trust-anchor.pem";
    const auto key = source_dir() / "tests/support/tls/trust-anchor.key";
    const ClientInstall install("startup-anchor", OSTWEND_BIN);
    const auto logs = support::scratch_dir("startup-anchor-servers");
    const support::TlsTestServer release_server(cert, key, support::ACCOUNT_PROTOCOL, logs / "release.log");
    ASSERT_TRUE(release_server.ready());
    const auto& c = support::TlsCertificates::shared();
    ASSERT_FALSE(c.dir.empty());
    // Offers the account protocol with a proper server certificate, so its CA is the only thing
    // wrong with it for a client that trusts just the embedded anchor.
    const support::TlsTestServer test_ca_server(c.server_cert, c.server_key, support::ACCOUNT_PROTOCOL,
                                                logs / "test-ca.log");
    ASSERT_TRUE(test_ca_server.ready());

    // The settings' server address is the default for the normal launch.
    const std::string release_at = release_server.address();
    install.write_settings(support::minimal_settings_xml("<server_address>" + release_at + "</server_address>",
                                                         "server_address"));
    // Neither an address nor a trust file is given: the first comes from the settings and the
    // second from the client itself.
    ClientRun run = install.run({"--check-connection"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_TRUE(has_line(run, "info", "Verified secure connection to " + release_at)) << run.log;

    // The embedded anchor is the only root: a peer of another CA is refused.
    run = install.run({"--check-connection", "--connect", test_ca_server.address()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Connection verification failed: invalid peer certificate: ")) << run.log;

    // A development mode ignores the settings' address and goes to the loopback port 24801.
    run = install.run({"--check-connection", "--mode", "lathrim-name-entry"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has_line(run, "error", "Connection verification failed: ")) << run.log;
    // The release server is still listening and would have been accepted, so the failure and the
    // missing address together show that the settings were not used.
    EXPECT_EQ(run.log.find(release_at), std::string::npos) << run.log;
}

}  // namespace
}  // namespace ostwend::client
