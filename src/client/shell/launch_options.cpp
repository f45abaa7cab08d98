/*
 * Start-up options are built in two passes over one LaunchOptions: launch_defaults fills it from
 * the settings, then read_launch_arguments overwrites single fields in the order of the command
 * line, so the later of two conflicting options wins. The parse functions serve both passes and
 * answer none for text they refuse. Their caller decides what none means: a fixed fallback, the
 * value already held, or an error text that ends the reading. Numbers that have a range are mostly
 * clamped into it, while a resolution outside its range is refused.
 */
#include "client/shell/launch_options.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ostwend::client {

const std::string_view USAGE_TEXT =
    "ostwend-client [--iso PATH] [--mode MODE] [--connect HOST:PORT] [--tls-ca CERT.pem] [--server-name NAME] "
    "[--dev-start title|login] [--mute] [--deflicker] [--no-vsync] [--fps-cap N] [--fps-counter] "
    "[--graphics original|enhanced] [--render-scale N] [--presentation-filter linear|nearest] [--aa] [--bloom N] "
    "[--hdr] [--exposure N] [--ssao N] [--ui-scale N] [--draw-distance N] [--shadow-distance N] "
    "[--no-distant-lod] [--resolution WIDTHxHEIGHT] [--fullscreen] [--backend auto|dx12|vulkan] [--pad-log FILE] "
    "[--replay FILE] [--version]\n"
    "--iso PATH: the original Lathrim disc image\n"
    "ostwend-client [--iso PATH] [--mode MODE] --shot OUT.png [--frames N] [--press F[-G]:BUTTON,... | --replay "
    "FILE] [--every N]\n"
    "--pad-log FILE: every frame's pad into FILE; --replay FILE: those pads again, then the live pad\n"
    "--every N: with --shot, a picture every N frames too (OUT-FRAME.png); --frame-times FILE: with --shot, every frame "
    "drawn and its microseconds and resident KiB into FILE\n"
    "--webp OUT.webp [--webp-from F] [--webp-every N] [--webp-quality Q]: the frames from F on (every Nth, lossy "
    "at Q, 80) as one animated WebP; runs headless like --shot (--shot OUT.webp does the same)\n"
    "--console \"CMD;CMD\": with --shot, the debug console's commands run first and the console shown (in the "
    "window, backquote opens it; help lists them); --keys FILE: with --shot, the file's keys and text typed at "
    "their frames\n"
    "modes: game (default; Lathrim opens its title), lathrim-town, lathrim-class-selection, "
    "lathrim-point-allocation, lathrim-name-entry (development comparisons)\n"
    "Secure login uses Settings/settings.xml and the release's embedded server certificate. --connect and "
    "--tls-ca are development overrides.\n";

// The sum is kept in 64 bits and checked after each digit, so it can never wrap however long the
// text is: "4294967295" passes, "4294967296" is refused at its last digit. A lone "+" is empty
// once the sign is removed and gives none.
std::optional<std::uint32_t> parse_unsigned_option(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<float> parse_float_option(std::string_view text) {
    // The shape is checked here, so that words such as "inf", "nan" or "0x10" are refused.
    std::size_t i = 0;
    // Moves i past a run of digits and returns how many there were, so the callers can tell an
    // empty run from a zero.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point are enough: "5." and ".5" both count one, while "." or
    // "-" counts none and is refused.
    if (mantissa == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent mark must be followed by digits. strtof alone would read "2e" as 2 and leave
        // the "e" behind.
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // strtof reads up to a terminating zero, which a string_view does not promise, so it gets a
    // string of its own.
    const std::string copy(text);
    // The program never changes the C locale, so the decimal point is ".". Out of range gives ±inf or 0.
    return std::strtof(copy.c_str(), nullptr);
}

std::optional<Resolution> parse_resolution(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    // Refuses a missing separator or an empty width. An empty height, as in "1280x", is left to
    // parse_unsigned_option, and so is a second separator: "1280x720x2" hands it "720x2", which
    // fails at the "x".
    if (x == std::string_view::npos || x == 0) return std::nullopt;
    const auto width = parse_unsigned_option(text.substr(0, x));
    const auto height = parse_unsigned_option(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    if (*width < 640 || *width > 7680 || *height < 480 || *height > 4320) return std::nullopt;
    return Resolution{.width = *width, .height = *height};
}

std::optional<Backend> parse_backend(std::string_view text) {
    std::string word(text);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (word == "auto") return Backend::Auto;
    if (word == "dx12" || word == "d3d12") return Backend::Direct3D12;
    if (word == "vk" || word == "vulkan") return Backend::Vulkan;
    return std::nullopt;
}

namespace {

// Brings a scale into 1 to 8: 0 becomes 1 and 12 becomes 8.
std::uint32_t held_scale(std::uint32_t scale) { return std::clamp<std::uint32_t>(scale, 1, 8); }

// Also settles the infinities parse_float_option can return: "1e99" becomes +inf and ends at the
// upper bound.
float held(float value, float low, float high) { return std::clamp(value, low, high); }

// Sets the whole group of picture options, not only those that differ between the two modes, so it
// also discards what the settings or earlier options put there. "--bloom 0.5 --graphics original"
// ends with bloom 0, while "--graphics original --bloom 0.5" keeps 0.5. An option meant to refine
// the preset must therefore follow it.
void apply_graphics_preset(LaunchOptions& o, gs::GraphicsMode mode) {
    o.hud_render_scale = 4;
    o.presentation_filter = gs::PresentationFilter::Linear;
    o.crt = false;
    o.crt_thickness = 0.35f;
    o.aspect_mode = gs::AspectMode::Original;
    o.exposure = 1.0f;
    const bool enhanced = mode == gs::GraphicsMode::Enhanced;
    o.render_scale = enhanced ? 3 : 1;
    o.enhanced = enhanced;
    o.edge_aa = enhanced;
    o.hdr_tonemap = enhanced;
    o.ssao = enhanced ? 0.3f : 0.0f;
    o.bloom = enhanced ? 0.25f : 0.0f;
}

}  // namespace

// Fields not assigned here keep the initial values of LaunchOptions. The enhanced flag has to be
// set before edge_aa, hdr_tonemap, ssao and bloom, which are derived from it.
LaunchOptions launch_defaults(const Settings& s, const DataRoot& root) {
    LaunchOptions o;
    o.disc_path = root.path / "Iso";
    o.mute = s.mute;
    o.vsync = s.vsync;
    o.fps_cap = s.fps_cap;
    o.fps_counter = s.fps_counter;
    // A text that names no mode gives an empty optional, which equals no mode, so enhanced is then
    // false.
    o.enhanced = gs::parse_graphics_mode(s.graphics) == gs::GraphicsMode::Enhanced;
    o.render_scale = held_scale(s.render_scale);
    o.hud_render_scale = held_scale(s.hud_render_scale);
    // Only an absent setting follows the graphics mode; an explicit false stays false in enhanced
    // mode. The same holds for hdr_tonemap.
    o.edge_aa = s.edge_aa.value_or(o.enhanced);
    o.hdr_tonemap = s.hdr_tonemap.value_or(o.enhanced);
    // ssao and bloom come from the graphics mode alone here. The amounts match those of
    // apply_graphics_preset, so change both places together.
    o.ssao = o.enhanced ? 0.3f : 0.0f;
    o.bloom = o.enhanced ? 0.25f : 0.0f;
    o.exposure = s.exposure ? held(*s.exposure, 0.25f, 2.0f) : 1.0f;
    o.crt = s.crt;
    o.crt_thickness = held(s.crt_thickness, 0.1f, 0.9f);
    o.presentation_filter = gs::PresentationFilter::Linear;
    o.aspect_mode = gs::parse_aspect_mode(s.aspect_mode).value_or(gs::AspectMode::Original);
    o.resolution = parse_resolution(s.resolution).value_or(Resolution{960, 720});
    // display_mode, when present, outranks the fullscreen flag, which is consulted only without
    // it.
    o.display_mode = s.display_mode.value_or(s.fullscreen ? DisplayMode::Borderless : DisplayMode::Windowed);
    o.backend = parse_backend(s.backend).value_or(Backend::Auto);
    o.hud_scale = s.hud_scale;
    // A part without a scale of its own takes hud_scale for the player status and the minimap, and
    // a fixed size for the others. With hud_scale 0.8 and nothing else set, the minimap gets 0.8
    // but the enemy status stays at 0.5.
    o.hud_scales = fieldui::HudScales{
        .player_status = s.player_status_scale.value_or(s.hud_scale),
        .enemy_status = s.enemy_status_scale.value_or(0.5f),
        .minimap = s.minimap_scale.value_or(s.hud_scale),
        .shortcut = s.shortcut_scale.value_or(0.5f),
        .menu = s.menu_scale.value_or(1.0f),
        .large_announcements = s.large_announcements_scale.value_or(1.0f),
        .interaction_labels = s.interaction_labels_scale.value_or(1.0f),
    };
    o.actor_draw_distance = s.actor_draw_distance;
    o.actor_shadow_distance = s.actor_shadow_distance;
    o.distant_animation_lod = s.distant_animation_lod;
    return o;
}

// Options are written as soon as they are read, so after Help or an error the fields set by
// earlier arguments remain changed.
std::expected<ArgumentsRead, std::string> read_launch_arguments(std::span<const std::string> arguments,
                                                                LaunchOptions& o) {
    // Index of the next unread argument. The loop and the value lambda both advance it, so an
    // option's value is not read again as an option.
    std::size_t next = 0;
    // The next argument as the option's value, whatever it looks like; none at the end of the line.
    const auto value = [&]() -> std::optional<std::string> {
        if (next >= arguments.size()) return std::nullopt;
        // A following option is taken as the value too: "--pad-log --mute" logs to a file named
        // "--mute" and leaves the sound as it was.
        return arguments[next++];
    };
    // The next argument read by `parse`; none at the end of the line or when it does not parse.
    const auto parsed = [&](auto parse) -> decltype(parse(std::string_view{})) {
        const auto v = value();
        // The argument is used up even when it does not parse.
        return v ? parse(*v) : std::nullopt;
    };
    const auto number = [&] { return parsed(parse_unsigned_option); };
    const auto real = [&] { return parsed(parse_float_option); };
    // Gives none only at the end of the line. Options that store this result directly then lose a
    // path set earlier.
    const auto path = [&]() -> std::optional<std::filesystem::path> {
        const auto v = value();
        return v ? std::optional<std::filesystem::path>(*v) : std::nullopt;
    };
    const auto fail = [](std::string_view text) { return std::unexpected(std::string(text)); };

    while (next < arguments.size()) {
        const std::string& word = arguments[next++];
        if (word == "-V" || word == "--version" || word == "--check-settings") {
            // Both were handled before the settings loaded or right after.
        } else if (word == "-h" || word == "--help") {
            // Returns at once, so arguments after the help option are not checked, not even
            // unknown ones.
            return ArgumentsRead::Help;
        } else if (word == "--iso") {
            // Without a value the disc path set so far stays, and --mode behaves alike.
            if (auto v = value()) o.disc_path = *v;
        } else if (word == "--mode") {
            if (auto v = value()) o.mode = *v;
        } else if (word == "--connect") {
            const auto address = parsed(platform::SocketAddress::parse);
            if (!address) return fail("--connect requires HOST:PORT");
            o.connect_address = address;
        } else if (word == "--tls-ca") {
            o.tls_ca = path();
        } else if (word == "--server-name") {
            const auto v = value();
            if (!v) return fail("--server-name requires a DNS name or IP address");
            o.server_name = *v;
        } else if (word == "--dev-start") {
            const auto v = value();
            if (!v) return fail("--dev-start requires title or login");
            o.dev_start = *v;
        } else if (word == "--mute") {
            o.mute = true;
        } else if (word == "--deflicker") {
            o.deflicker = true;
        } else if (word == "--no-vsync") {
            o.vsync = false;
        } else if (word == "--fps-cap") {
            // Missing or unreadable text gives 0, not the cap from the settings: "--fps-cap fast"
            // uses up "fast" and stores 0.
            o.fps_cap = number().value_or(0);
        } else if (word == "--fps-counter") {
            o.fps_counter = true;
        } else if (word == "--graphics") {
            const auto mode = parsed(gs::parse_graphics_mode);
            if (!mode) return fail("--graphics wants original or enhanced");
            apply_graphics_preset(o, *mode);
        } else if (word == "--render-scale") {
            o.render_scale = held_scale(number().value_or(1));
        } else if (word == "--presentation-filter") {
            const auto filter = parsed(gs::parse_presentation_filter);
            if (!filter) return fail("--presentation-filter wants linear or nearest");
            o.presentation_filter = *filter;
        } else if (word == "--aa") {
            o.edge_aa = true;
        } else if (word == "--bloom") {
            o.bloom = held(real().value_or(0.25f), 0.0f, 1.0f);
        } else if (word == "--hdr") {
            o.hdr_tonemap = true;
        } else if (word == "--exposure") {
            // Unlike --bloom and --ssao, which fall back to a fixed amount, an unreadable exposure
            // leaves the present value alone.
            if (auto v = real()) o.exposure = held(*v, 0.25f, 2.0f);
        } else if (word == "--ssao") {
            o.ssao = held(real().value_or(0.3f), 0.0f, 1.0f);
        } else if (word == "--ui-scale" || word == "--hud-scale") {
            // The new scale goes to the same two parts that follow hud_scale in launch_defaults,
            // here replacing even a scale the settings gave them. The other parts keep theirs.
            o.hud_scale = held(real().value_or(1.0f), 0.5f, 1.0f);
            o.hud_scales.player_status = o.hud_scale;
            o.hud_scales.minimap = o.hud_scale;
        } else if (word == "--draw-distance") {
            o.actor_draw_distance = held(real().value_or(24000.0f), 250.0f, 24000.0f);
        } else if (word == "--shadow-distance") {
            o.actor_shadow_distance = held(real().value_or(2000.0f), 0.0f, 24000.0f);
        } else if (word == "--no-distant-lod") {
            o.distant_animation_lod = false;
        } else if (word == "--resolution") {
            const auto resolution = parsed(parse_resolution);
            if (!resolution) return fail("--resolution wants WIDTHxHEIGHT (640x480 through 7680x4320)");
            o.resolution = *resolution;
        } else if (word == "--fullscreen") {
            o.display_mode = DisplayMode::Borderless;
        } else if (word == "--backend") {
            const auto backend = parsed(parse_backend);
            if (!backend) return fail("--backend wants auto, dx12, or vulkan");
            o.backend = *backend;
        } else if (word == "--aspect-mode") {
            const auto aspect = parsed(gs::parse_aspect_mode);
            if (!aspect) return fail("--aspect-mode wants original, widescreen, or stretch");
            o.aspect_mode = *aspect;
        } else if (word == "--pad-log") {
            o.pad_log = path();
        } else if (word == "--replay") {
            o.replay = path();
        } else if (word == "--shot") {
            // Kept apart from the path, so that a bare --shot can still be told from no --shot at
            // all.
            o.shot_requested = true;
            // The one option that looks before it takes: a following option is no path.
            if (next < arguments.size() && !arguments[next].starts_with("--")) {
                o.shot_path = arguments[next++];
            } else {
                // Clears the path of an earlier --shot, so the last one decides.
                o.shot_path.reset();
            }
        } else if (word == "--frames") {
            // Set even when the number is unreadable; frames then keeps its earlier value, 60
            // unless another --frames changed it.
            o.frames_given = true;
            if (auto n = number()) o.frames = *n;
        } else if (word == "--press") {
            o.press = value().value_or("");
        } else if (word == "--frame-times") {
            o.frame_times = path();
        } else if (word == "--every") {
            o.every = number();
        } else if (word == "--webp") {
            o.webp_path = path();
        } else if (word == "--webp-from") {
            o.webp_from = number().value_or(0);
        } else if (word == "--webp-every") {
            // The outer max turns an explicit 0 into 1, keeping the interval at least 1.
            o.webp_every = std::max<std::uint32_t>(number().value_or(1), 1);
        } else if (word == "--webp-quality") {
            o.webp_quality = real().value_or(80.0f);
        } else if (word == "--console") {
            o.console = value();
        } else if (word == "--keys") {
            o.keys = path();
        } else if (word == "--check-disc") {
            o.check_disc = true;
        } else if (word == "--check-connection") {
            o.check_connection = true;
        } else {
            return fail("unknown argument " + word);
        }
    }
    return ArgumentsRead::All;
}

}  // namespace ostwend::client
