/*
 * Checks how the launch options come about: single words are parsed, the settings give a first
 * record, and the arguments then change that record from left to right. Malformed resolutions,
 * backend words and addresses are refused, while many numeric options are held to a range or fall
 * back instead. The argument tests compare whole records, so an option that touches a field it
 * should not also fails.
 */
#include "client/shell/launch_options.hpp"

#include "client/settings/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ostwend::client;

// Width runs from 640 to 7680 and height from 480 to 4320, both ends included. Values outside are
// refused, not held to the nearest limit. Spaces, a minus sign and a second `x` are refused too,
// while a plus sign and a capital `X` pass.
TEST(LaunchOptions, ResolutionTakesTwoPlainNumbersInRange) {
    EXPECT_EQ(parse_resolution("960x720"), (Resolution{960, 720}));
    EXPECT_EQ(parse_resolution("+640X+480"), (Resolution{640, 480}));
    EXPECT_EQ(parse_resolution("7680x4320"), (Resolution{7680, 4320}));
    for (const char* refused : {"", "x720", "960x", "960", "639x480", "640x479", "7681x480", "640x4321",
                                "960 x720", "960x720 ", "-960x720", "960x0x720", "4294967296x480", "0x10x480"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_resolution(refused).has_value());
    }
}

TEST(LaunchOptions, BackendWordsIgnoreAsciiCase) {
    EXPECT_EQ(parse_backend("AUTO"), Backend::Auto);
    EXPECT_EQ(parse_backend("D3D12"), Backend::Direct3D12);
    EXPECT_EQ(parse_backend("dx12"), Backend::Direct3D12);
    EXPECT_EQ(parse_backend("Vk"), Backend::Vulkan);
    EXPECT_EQ(parse_backend("vulkan"), Backend::Vulkan);
    // The whole word must match: a leading space is not trimmed, and an empty word does not mean
    // Auto.
    for (const char* refused : {"", "metal", " auto", "gl"}) EXPECT_FALSE(parse_backend(refused).has_value());
}

}  // namespace

namespace {

using namespace ostwend::client;
using ostwend::fieldui::HudScales;
using ostwend::gs::AspectMode;
using ostwend::gs::PresentationFilter;

// Both sides of the argument tests start from this record, so it must give equal results on each
// call.
LaunchOptions defaults() { return launch_defaults(Settings{}, DataRoot{.path = "/games/ostwend"}); }

TEST(LaunchOptions, DefaultsComeFromTheSettings) {
    LaunchOptions plain = defaults();
    EXPECT_EQ(plain.disc_path, std::filesystem::path("/games/ostwend/Iso"));
    EXPECT_EQ(plain.render_scale, 4u);
    EXPECT_EQ(plain.resolution, (Resolution{960, 720}));
    EXPECT_EQ(plain.hud_scales, (HudScales{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(plain.edge_aa);
    EXPECT_EQ(plain.server_name, "localhost");

    // Values out of range on purpose, mixed with valid ones, to show which limit each setting is
    // held to.
    Settings s;
    s.graphics = "enhanced";
    s.render_scale = 0;
    s.hud_render_scale = 12;
    s.hdr_tonemap = false;
    s.exposure = 9.0f;
    s.crt_thickness = 0.01f;
    s.fullscreen = true;
    s.hud_scale = 0.75f;
    s.enemy_status_scale = 0.6f;
    s.aspect_mode = "16:9";
    s.backend = "vk";
    const LaunchOptions o = launch_defaults(s, DataRoot{});
    EXPECT_TRUE(o.enhanced);
    // Render scales are held to 1 through 8: 0 becomes 1 here, and the 12 below becomes 8.
    EXPECT_EQ(o.render_scale, 1u);
    EXPECT_EQ(o.hud_render_scale, 8u);
    EXPECT_TRUE(o.edge_aa);  // absent: follows the profile
    // An explicit setting beats the enhanced profile; SSAO and bloom were not set, so they take
    // the profile's 0.3 and 0.25.
    EXPECT_FALSE(o.hdr_tonemap);
    EXPECT_FLOAT_EQ(o.ssao, 0.3f);
    EXPECT_FLOAT_EQ(o.bloom, 0.25f);
    // 9 is lowered to the upper limit 2, and the thickness of 0.01 is raised to the lower limit
    // 0.1.
    EXPECT_FLOAT_EQ(o.exposure, 2.0f);
    EXPECT_FLOAT_EQ(o.crt_thickness, 0.1f);
    EXPECT_EQ(o.display_mode, DisplayMode::Borderless);
    EXPECT_EQ(o.aspect_mode, AspectMode::Widescreen);
    EXPECT_EQ(o.backend, Backend::Vulkan);
    // The first and third scales follow `hud_scale`, the second has its own setting, and the rest
    // keep their defaults.
    EXPECT_EQ(o.hud_scales, (HudScales{0.75f, 0.6f, 0.75f, 0.5f, 1.0f, 1.0f, 1.0f}));
}

TEST(LaunchOptions, ArgumentsOverrideInOrder) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // A plain function pointer is enough because the lambdas in the table capture nothing. An
        // empty body means that the arguments must change nothing: `--exposure --hdr` uses up
        // `--hdr` as an unreadable number, so it does not act as an option either.
        void (*expect)(LaunchOptions&);  // turns the defaults into the expected record
    } cases[] = {
        {"shot before an option takes no path", {"--shot", "--frames", "10"},
         [](LaunchOptions& o) { o.shot_requested = true; o.frames_given = true; o.frames = 10; }},
        {"shot takes a single-hyphen word", {"--shot", "-x.png"},
         [](LaunchOptions& o) { o.shot_requested = true; o.shot_path = "-x.png"; }},
        {"exposure takes the next word whatever it is", {"--exposure", "--hdr"}, [](LaunchOptions&) {}},
        {"render scales held", {"--render-scale", "0"}, [](LaunchOptions& o) { o.render_scale = 1; }},
        {"render scale above eight", {"--render-scale", "12"}, [](LaunchOptions& o) { o.render_scale = 8; }},
        {"negative render scale", {"--render-scale", "-2"}, [](LaunchOptions& o) { o.render_scale = 1; }},
        {"webp interval of zero", {"--webp-every", "0", "--every", "0"},
         [](LaunchOptions& o) { o.webp_every = 1; o.every = 0; }},
        {"bad frame count still counts", {"--frames", "ten"}, [](LaunchOptions& o) { o.frames_given = true; }},
        {"plus sign", {"--frames", "+25"}, [](LaunchOptions& o) { o.frames_given = true; o.frames = 25; }},
        {"too large a count", {"--frames", "4294967296"}, [](LaunchOptions& o) { o.frames_given = true; }},
        {"graphics in capitals, then SSAO off", {"--graphics", "ENHANCED", "--ssao", "0"},
         [](LaunchOptions& o) {
             // The preset writes all of these fields, and `--ssao 0` replaces only its own since
             // it comes later. In the next case the order is reversed: the preset comes last and
             // wipes out both `--aa` and the exposure of 1.5.
             o.hud_render_scale = 4; o.render_scale = 3; o.enhanced = true; o.edge_aa = true;
             o.hdr_tonemap = true; o.ssao = 0.0f; o.bloom = 0.25f;
         }},
        {"preset overwrites earlier options", {"--aa", "--exposure", "1.5", "--graphics", "original"},
         [](LaunchOptions& o) { o.hud_render_scale = 4; o.render_scale = 1; }},
        {"held floats and fallbacks",
         {"--bloom", "3", "--ssao", "x", "--draw-distance", "100", "--shadow-distance", "-5", "--ui-scale", "2e-1"},
         [](LaunchOptions& o) {
             // Bloom 3 is lowered to 1, distance 100 is raised to 250 and shadow distance -5 to 0.
             // The unreadable SSAO value gives 0.3. A UI scale of 2e-1 is 0.2, raised to 0.5, and
             // it reaches the player status and the minimap as well.
             o.bloom = 1.0f; o.ssao = 0.3f; o.actor_draw_distance = 250.0f; o.actor_shadow_distance = 0.0f;
             o.hud_scale = 0.5f; o.hud_scales.player_status = 0.5f; o.hud_scales.minimap = 0.5f;
         }},
        {"missing values", {"--fps-cap", "many", "--draw-distance", "inf", "--webp-quality", "nan", "--tls-ca"},
         [](LaunchOptions& o) { o.fps_cap = 0; }},
        {"later wins", {"--mode", "lathrim-town", "--mode", "game:x", "--iso", "a.iso", "--iso"},
         [](LaunchOptions& o) { o.mode = "game:x"; o.disc_path = "a.iso"; }},
        {"address and names", {"--connect", "[::1]:443", "--server-name", "any text", "--dev-start", "x"},
         [](LaunchOptions& o) {
             // The address is kept in parsed form, while the server name is taken as it stands,
             // spaces included.
             o.connect_address = ostwend::platform::SocketAddress::parse("[::1]:443");
             o.server_name = "any text"; o.dev_start = "x";
         }},
        {"switches", {"--mute", "--no-vsync", "--fullscreen", "--no-distant-lod", "--check-disc", "--check-connection"},
         [](LaunchOptions& o) {
             o.mute = true; o.vsync = false; o.display_mode = DisplayMode::Borderless;
             o.distant_animation_lod = false; o.check_disc = true; o.check_connection = true;
         }},
        {"words and capture values",
         {"--resolution", "7680X4320", "--backend", "D3D12", "--aspect-mode", "stretch", "--presentation-filter",
          "nearest", "--webp", "a.webp", "--webp-from", "5", "--webp-quality", "-1.5e1", "--press", "1:Cross",
          "--console", "help", "--keys", "keys.txt"},
         [](LaunchOptions& o) {
             // -1.5e1 is read as -15 and kept: the quality is not held to a range here, and a
             // value may begin with a hyphen.
             o.resolution = {7680, 4320}; o.backend = Backend::Direct3D12; o.aspect_mode = AspectMode::Stretch;
             o.presentation_filter = PresentationFilter::Nearest; o.webp_path = "a.webp"; o.webp_from = 5;
             o.webp_quality = -15.0f; o.press = "1:Cross"; o.console = "help";
             o.keys = "keys.txt";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchOptions got = defaults();
        LaunchOptions want = defaults();
        c.expect(want);
        const auto read = read_launch_arguments(c.arguments, got);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, ArgumentsRead::All);
        // Comparing the whole record also catches side effects on fields that the case does not
        // name.
        EXPECT_TRUE(got == want);
    }
}

// Reading stops at the first help switch or error, so the order decides: `-h` before `--bogus`
// gives help, `--bogus` before `--help` gives the error. A host name is refused for `--connect`,
// although the bracketed numeric address above is accepted.
TEST(LaunchOptions, HelpAndErrorsStopTheReading) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;  // nullptr: help
    } cases[] = {
        {{"--mute", "-h", "--bogus"}, nullptr},
        {{"--help"}, nullptr},
        {{"--bogus", "--help"}, "unknown argument --bogus"},
        {{"-x"}, "unknown argument -x"},
        {{"--connect", "localhost:1"}, "--connect requires HOST:PORT"},
        {{"--resolution", "640*480"}, "--resolution wants WIDTHxHEIGHT (640x480 through 7680x4320)"},
        {{"--resolution", "x480"}, "--resolution wants WIDTHxHEIGHT (640x480 through 7680x4320)"},
        {{"--graphics"}, "--graphics wants original or enhanced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        LaunchOptions o = defaults();
        const auto read = read_launch_arguments(c.arguments, o);
        if (c.error) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), c.error);
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, ArgumentsRead::Help);
        }
    }
}

// The grammar is narrower than that of `strtof`, which would accept `inf`, `nan`, `0x10` and
// leading spaces, and would read `1e` as 1. Here the whole text must match, with at least one
// digit and, after an `e`, digits in the exponent.
TEST(LaunchOptions, FloatSyntaxIsPlainDecimal) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"1", 1.0f}, {"-0.5", -0.5f}, {"+.5", 0.5f}, {"2.", 2.0f}, {"2e-1", 0.2f}, {"1E+2", 100.0f},
        {"", std::nullopt}, {".", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"0x10", std::nullopt}, {"1e", std::nullopt}, {" 1", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact equality, so 2e-1 must give the same float as the literal 0.2f.
        EXPECT_EQ(parse_float_option(c.text), c.value);
    }
}

}  // namespace
