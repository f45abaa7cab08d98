/*
 * Turns one console line into a reply string. run_console_command splits the line with
 * command_words, takes the first word as the command and the second as its argument, and tries the
 * shell's commands in turn. A match reads or changes fields of the shared ClientApp, hands changes
 * on to the renderer, window or mode where needed, and returns. A line that matches none is
 * written to the pad log and then passed whole to the running mode. Setting replies are built from
 * ClientApp after the change, so they show what is stored rather than what was typed.
 */
#include "client/console/console_commands.hpp"

#include "client/shell/client_app.hpp"
#include "client/shell/launch_options.hpp"
#include "client/shell/logging.hpp"
#include "client/shell/version.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::client {

// The layout matters beyond display: set_console_completions reads help text of this shape and
// takes the first word before the first double space, so "fps [on|off]  yellow..." yields "fps". A
// line without that double space offers no completion, and one placed inside the arguments would
// cut them short.
const std::string_view SHELL_HELP_TEXT =
    "story N  the game again at event N's start\n"
    "version  the build this game was made from (give it with a bug report)\n"
    "deflicker [on|off]  the console's deflicker (each line mixed with the one above)\n"
    "pad_log [FILE|stop]  write this run since power-on (pads and console commands) for a bug report; --replay "
    "FILE plays it\n"
    "vsync [on|off]  the window waits for the display's refresh to show a picture (--no-vsync starts with it off)\n"
    "fps_cap [N]  at most N pictures a second, 0 for no cap (--fps-cap N; default 240); the game itself runs at its "
    "own rate either way\n"
    "F2  open/close recent item notifications\n"
    "fps [on|off]  yellow FPS counter at the top-left (--fps-counter starts it on)\n"
    "graphics [original|enhanced]  show the graphics settings or apply a starting profile (--graphics PROFILE)\n"
    "render_scale [N]  draw at N times the PS2's resolution, 1 to 8 (--render-scale N)\n"
    "presentation_filter [linear|nearest]  filter used to fit the completed frame to the window "
    "(--presentation-filter FILTER)\n"
    "aspect_mode [original|widescreen|stretch]  4:3 bars, 16:9 horizontal view, or uncorrected full-window stretch "
    "(--aspect-mode MODE)\n"
    "aa [on|off]  edge anti-aliasing\n"
    "bloom [N]  bloom strength, 0 to 1\n"
    "hdr [on|off]  HDR-style tone mapping (not HDR monitor output)\n"
    "exposure [N]  tone-mapping exposure, 0.5 to 2\n"
    "ssao [N]  depth-based ambient occlusion strength, 0 to 1\n"
    "ui_scale [N]  minimap and party status scale, 0.5 to 1.0 (--ui-scale N)\n"
    "draw_distance [N]  animated actor draw distance, 250 to 24000 world units (--draw-distance N)\n"
    "shadow_distance [N]  actor shadow distance, 0 disables remote shadows (--shadow-distance N)\n"
    "distant_lod [on|off]  reuse distant actor poses at a lower presentation cadence\n"
    "resolution [WIDTHxHEIGHT]  output/window resolution (--resolution WIDTHxHEIGHT)\n"
    "fullscreen [on|off]  borderless fullscreen (--fullscreen starts enabled)\n"
    "render_stats  latest CPU render preparation, submission, draw and vertex counts\n"
    "backend  active startup GPU API (--backend auto|dx12|vulkan)";

namespace {

// Built on the first call and kept for the rest of the run, so no logger is constructed during
// static initialization.
const platform::Logger& console_commands_log() {
    static const platform::Logger log("ostwend_client::console");
    return log;
}

constexpr std::string_view REPLAYED_PAD_LOG_REPLY = "pad_log is not available while a pad log is replayed";

std::string_view on_off_word(bool on) { return on ? "on" : "off"; }

// Matches the two words exactly, case included: "ON" or "1" gives none, which switch_command
// answers with the usage.
std::optional<bool> parse_switch(std::string_view word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

std::string_view filter_word(gs::PresentationFilter f) { return f == gs::PresentationFilter::Linear ? "linear" : "nearest"; }

// There is no `default`, so a compiler that checks enum switches can point at a new mode left out
// here; until it gets a case it would read "original".
std::string_view aspect_mode_word(gs::AspectMode a) {
    switch (a) {
    case gs::AspectMode::Widescreen: return "widescreen";
    case gs::AspectMode::Stretch: return "stretch";
    case gs::AspectMode::Original: break;
    }
    return "original";
}

// Auto leaves the switch for the final return, as would a value without a case of its own. The
// words are the ones the help text lists for --backend.
std::string_view backend_word(Backend b) {
    switch (b) {
    case Backend::Direct3D12: return "dx12";
    case Backend::Vulkan: return "vulkan";
    case Backend::Auto: break;
    }
    return "auto";
}

// The profile word comes from the stored `enhanced` flag and is not worked out from the other
// fields, so it does not by itself tell the current bloom or AA.
std::string graphics_reply(const RenderSettings& s) {
    return fmt::format("profile {} | render scale {} | filter {} | aspect {} | AA {} | bloom {:.2f} | tone mapping "
                       "{} (exposure {:.2f}) | SSAO {:.2f}",
                       s.enhanced ? "enhanced" : "original", s.render_scale, filter_word(s.presentation_filter),
                       aspect_mode_word(s.aspect_mode), on_off_word(s.edge_aa), s.bloom, on_off_word(s.hdr_tonemap),
                       s.exposure, s.ssao);
}

/// A switch command: the flag changed by "on"/"off", then `after` (also without an argument when `always`).
template <typename After>
std::string switch_command(std::string_view name, const std::optional<std::string_view>& arg, bool& flag,
                           After&& after, bool always) {
    // `flag` is never written here: `after` has to do it. The reply reads the flag afterwards, so
    // if `after` leaves it alone the old state is reported.
    if (arg) {
        const auto on = parse_switch(*arg);
        // Refused before `after` runs, so "fps maybe" answers "fps [on|off]" and the flag keeps
        // its value.
        if (!on) return fmt::format("{} [on|off]", name);
        after(*on);
    } else if (always) {
        // With no argument the current value goes through `after` again: "aa" alone reapplies the
        // render settings, and "distant_lod" alone hands the stored flag to the mode.
        after(flag);
    }
    return fmt::format("{} {}", name, on_off_word(flag));
}

/// bloom, exposure, ssao: the accepted range, then the renderer's limits, then applied.
std::string strength_command(ClientApp& app, std::string_view name, const std::optional<std::string_view>& arg,
                             float& value, float low, float high, float limit_low, float limit_high) {
    if (arg) {
        const auto v = parse_float_option(*arg);
        // Written as a negated "inside the range" so that NaN is refused too: both comparisons are
        // false for it, while `v < low || v > high` would let it through.
        if (!v || !(*v >= low && *v <= high)) return fmt::format("{} N, N from {} to {}", name, low, high);
        value = *v;
    }
    // Runs without an argument too, which pulls a value stored from elsewhere inside the limits.
    // These can be wider than the typed range: exposure accepts 0.5 to 2 but clamps to 0.25 to 2,
    // so a stored 0.3 stays, a stored 0.1 becomes 0.25, and typing 0.3 is refused.
    value = std::clamp(value, limit_low, limit_high);
    apply_render_settings(app);
    return fmt::format("{} {:.2f}", name, value);
}

// Gives none both for text that does not parse and for a number outside low to high, ends
// included, so callers have one case to answer. NaN fails the test as in strength_command.
std::optional<float> ranged_float(std::string_view word, float low, float high) {
    const auto v = parse_float_option(word);
    if (!v || !(*v >= low && *v <= high)) return std::nullopt;
    return v;
}

/// draw_distance, shadow_distance: from `low` to 24,000, stored and handed to the mode.
template <typename ToMode>
std::string distance_command(std::string_view name, const std::optional<std::string_view>& arg, float low,
                             float& stored, ToMode&& to_mode, const ClientApp& app) {
    if (arg) {
        const auto v = ranged_float(*arg, low, 24000.0f);
        if (!v) return fmt::format("{} N, N from {:.0f} to {:.0f}", name, low, 24000.0f);
        stored = *v;
        // Both callers pass a `to_mode` that dereferences app.mode without a test of its own, so
        // this check must stay. With no mode running the distance is just stored.
        if (app.mode) to_mode(*v);
    }
    // Rounded for display: 300.4 is stored with its fraction and shown as 300.
    return fmt::format("{} {:.0f}", name, stored);
}

std::string pad_log_command(ClientApp& app, const std::optional<std::string_view>& arg, ConsoleSource source) {
    // Has to precede the "stop" branch, which would otherwise let a replayed line close a log.
    if (source == ConsoleSource::Replayed) return std::string(REPLAYED_PAD_LOG_REPLY);
    if (arg && *arg == "stop") {
        const auto closed = close_pad_log(app.pad_log);
        return closed ? fmt::format("pad log closed: {}", closed->string()) : "no pad log is being written";
    }
    // An open log must be ended with "pad_log stop" before another is started. path() is
    // dereferenced on the strength of is_open().
    if (app.pad_log.is_open())
        return fmt::format("already writing {} (pad_log stop ends it)", app.pad_log.path()->string());
    std::filesystem::path path;
    if (arg) {
        path = std::filesystem::path(std::string(*arg));
    } else {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        // The seconds name the file; a clock set before the epoch counts as 0 and gives pad-0.log.
        const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
        path = app.logs_dir.value_or(std::filesystem::path("Logs")) / "padlogs" / fmt::format("pad-{}.log", seconds);
        std::error_code ignored;
        // Done for the default folder alone; a path given as an argument gets no folder made. A
        // failure is not reported here, and the reply depends on what open_pad_log returns.
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // Stays empty when there is no controller source, while a source that lists no pads gives an
    // empty vector. version_report gets nullopt or a span accordingly, so the two cases stay
    // distinct.
    std::optional<std::vector<ControllerDescription>> controllers;
    if (app.controllers) controllers = app.controllers->controllers();
    const std::string header =
        controllers ? version_report(std::span<const ControllerDescription>(*controllers)) : version_report(std::nullopt);
    auto opened = open_pad_log(app.pad_log, path, header);
    if (!opened) return opened.error();
    return fmt::format("writing {} ({} frames since power-on so far); pad_log stop ends it", path.string(), *opened);
}

}  // namespace

std::string console_help_text(ClientApp& app) {
    // Without a mode the text is just a line feed and the shell's part, so help works before a
    // mode is running.
    std::string text = app.mode ? app.mode->console_command("help") : std::string{};
    text += '\n';
    text += SHELL_HELP_TEXT;
    return text;
}

std::string run_console_command(ClientApp& app, std::string_view line, ConsoleSource source) {
    // The words are views into `line`, which must stay alive throughout the call. A blank line
    // gives no words; `word` is then empty, matches no command and falls through to the mode.
    const std::vector<std::string_view> words = command_words(line);
    const std::string_view word = words.empty() ? std::string_view{} : words[0];
    const std::optional<std::string_view> arg =
        words.size() > 1 ? std::optional<std::string_view>(words[1]) : std::nullopt;
    RenderSettings& rs = app.render_settings;
    // Makes the `after` step for one render setting: store the value, then apply the settings as a
    // whole. `field` is captured by reference and refers to the member of app.render_settings
    // itself, so the closure stays valid after `apply` returns.
    const auto apply = [&](auto& field) {
        return [&app, &field](auto value) {
            field = value;
            apply_render_settings(app);
        };
    };

    if (word == "aa") return switch_command("aa", arg, rs.edge_aa, apply(rs.edge_aa), true);
    if (word == "hdr") return switch_command("hdr", arg, rs.hdr_tonemap, apply(rs.hdr_tonemap), true);
    if (word == "bloom") return strength_command(app, "bloom", arg, rs.bloom, 0.0f, 1.0f, 0.0f, 1.0f);
    if (word == "exposure") return strength_command(app, "exposure", arg, rs.exposure, 0.5f, 2.0f, 0.25f, 2.0f);
    if (word == "ssao") return strength_command(app, "ssao", arg, rs.ssao, 0.0f, 1.0f, 0.0f, 1.0f);
    if (word == "render_scale") {
        if (arg) {
            const auto n = parse_unsigned_option(*arg);
            if (!n || *n < 1 || *n > 8) return "render_scale N, N from 1 to 8";
            // An unchanged value is skipped, so repeating it does not reapply the render settings,
            // whereas "aa" and "bloom" do so even when nothing changed.
            if (*n != rs.render_scale) apply(rs.render_scale)(*n);
        }
        return fmt::format("render_scale {}", rs.render_scale);
    }
    if (word == "presentation_filter") {
        if (arg) {
            const auto f = gs::parse_presentation_filter(*arg);
            if (!f) return "presentation_filter [linear|nearest]";
            if (*f != rs.presentation_filter) apply(rs.presentation_filter)(*f);
        }
        return fmt::format("presentation_filter {}", filter_word(rs.presentation_filter));
    }
    if (word == "aspect_mode") {
        if (arg) {
            const auto a = gs::parse_aspect_mode(*arg);
            if (!a) return "aspect_mode [original|widescreen|stretch]";
            if (*a != rs.aspect_mode) apply(rs.aspect_mode)(*a);
        }
        return fmt::format("aspect_mode {}", aspect_mode_word(rs.aspect_mode));
    }
    if (word == "graphics") {
        if (arg) {
            const auto g = gs::parse_graphics_mode(*arg);
            if (!g) return "graphics [original|enhanced]";
            // Replaces the whole RenderSettings, so a scale, filter or bloom set earlier gives way
            // to the profile's value. Single settings have to follow this command to survive.
            rs = graphics_profile(*g == gs::GraphicsMode::Enhanced);
            apply_render_settings(app);
        }
        return graphics_reply(rs);
    }
    // `always` is false for this switch and for vsync, fps and fullscreen: without an argument
    // they report the state and run nothing.
    if (word == "deflicker")
        return switch_command("deflicker", arg, app.deflicker, [&](bool on) { app.deflicker = on; }, false);
    if (word == "vsync") return switch_command("vsync", arg, app.vsync, [&](bool on) { set_vsync(app, on); }, false);
    if (word == "fps") return switch_command("fps", arg, app.fps_counter, [&](bool on) { app.fps_counter = on; }, false);
    if (word == "fps_cap") {
        if (arg) {
            const auto n = parse_unsigned_option(*arg);
            if (!n) return "fps_cap N (0 for no cap)";
            app.fps_cap = *n;
            // Restarts the deadline at the current clock, so one left over from the old cap does
            // not carry into the new pacing.
            app.frame_deadline = app.clock();
        }
        return app.fps_cap == 0 ? std::string("fps_cap 0 (no cap)") : fmt::format("fps_cap {}", app.fps_cap);
    }
    if (word == "resolution") {
        if (arg) {
            const auto r = parse_resolution(*arg);
            if (!r) return "resolution WIDTHxHEIGHT (640x480 through 7680x4320)";
            set_window_resolution(app, r->width, r->height);
        }
        return fmt::format("resolution {}x{}", app.windowed_width, app.windowed_height);
    }
    if (word == "fullscreen")
        return switch_command("fullscreen", arg, app.fullscreen, [&](bool on) { apply_fullscreen(app, on); }, false);
    // Both names run the same code and answer as "ui_scale".
    if (word == "ui_scale" || word == "hud_scale") {
        if (arg) {
            const auto v = ranged_float(*arg, 0.5f, 1.0f);
            if (!v) return "ui_scale N, N from 0.5 to 1.0";
            // One number drives three fields: the scale shown in the reply, and the two entries
            // handed to the mode. They are stored even when no mode is running.
            app.hud_scale = app.hud_scales.player_status = app.hud_scales.minimap = *v;
            if (app.mode) app.mode->apply_hud_scales(app.hud_scales);
        }
        return fmt::format("ui_scale {}", app.hud_scale);
    }
    if (word == "draw_distance")
        return distance_command("draw_distance", arg, 250.0f, app.actor_draw_distance,
                                [&](float d) { app.mode->set_draw_distance(d); }, app);
    if (word == "shadow_distance")
        return distance_command("shadow_distance", arg, 0.0f, app.actor_shadow_distance,
                                [&](float d) { app.mode->set_shadow_distance(d); }, app);
    if (word == "distant_lod")
        return switch_command("distant_lod", arg, app.distant_animation_lod,
                              [&](bool on) {
                                  app.distant_animation_lod = on;
                                  // switch_command calls this without looking at the mode, unlike
                                  // distance_command, so the test has to be here.
                                  if (app.mode) app.mode->set_distant_lod(on);
                              },
                              true);
    if (word == "render_stats") {
        // A missing renderer and a renderer without figures both end as nullopt and share one
        // answer.
        const auto stats = app.renderer ? app.renderer->render_stats() : std::nullopt;
        return stats ? gs::format_render_stats(*stats) : "render stats unavailable before GPU initialization";
    }
    if (word == "backend")
        return fmt::format("backend requested {}; active {} (startup-only)", backend_word(app.backend),
                           app.gpu_description.value_or("not initialized"));
    if (word == "version") return version_banner();
    if (word == "help") return console_help_text(app);
    if (word == "pad_log") return pad_log_command(app, arg, source);

    // Reached by lines no shell command claimed, as those return above. The line is recorded
    // before the mode acts on it, and a failed recording does not keep it from the mode; it is
    // logged when first_failure() reports true.
    if (auto recorded = record_pad_log_console_line(app.pad_log, line); !recorded && app.pad_log.first_failure())
        console_commands_log().warn("{}", recorded.error());
    return app.mode ? app.mode->console_command(line) : std::string(NO_CONSOLE_COMMANDS);
}

// The result points into `line` and must not outlive its text. " fps  on " gives "fps" (1 to 4)
// and "on" (6 to 8); the last blank then moves `i` to the end, where the empty word fails `i >
// start` and is dropped.
std::vector<std::string_view> command_words(std::string_view line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

}  // namespace ostwend::client
