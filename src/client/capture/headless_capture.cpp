#include "client/capture/headless_capture.hpp"

#include "client/settings/chat_layout_settings.hpp"
#include "client/input/press_tokens.hpp"
#include "client/capture/webp_capture.hpp"
#include "client/sound/sound_dispatch.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"
#include "platform/logging.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace ostwend::client {

namespace {

const platform::Logger& capture_log() {
    static const platform::Logger log("ostwend_client::capture");
    return log;
}

void print_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string full_path_text(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path.string() : absolute.string();
}

class GsCaptureRenderer final : public CaptureRenderer {
public:
    GsCaptureRenderer(std::unique_ptr<gs::GsRenderer> renderer, const gs::GsAssets& assets)
        : renderer_(std::move(renderer)), services_(assets) {}

    void sync_asset_loader(std::shared_ptr<data::DiscSource> source) override {
        gs::sync_asset_loader(state_, services_, std::move(source));
    }
    void render(const draw::DrawList& list) override { gs::render_gs_frame(*renderer_, state_, services_, list); }
    std::uint32_t output_width() const override { return renderer_->render_image().width; }
    std::uint32_t output_height() const override { return renderer_->render_image().height; }
    std::vector<std::uint8_t> capture() override {
        return gs::capture_frame(*renderer_->render_image().colour, renderer_->device());
    }

private:
    std::unique_ptr<gs::GsRenderer> renderer_;
    gs::GsFrameState state_;
    gs::AssetServices services_;
};

/// The neutral pad of a frame nothing replays: analog sticks reported only when a press moves one.
input::PadState neutral_pad(bool analog) {
    input::PadState pad;
    pad.analog_flag = analog ? 1 : 0;
    return pad;
}

/// The process's resident size in KiB, or 0 where the system does not say.
std::uint64_t resident_kib() {
#if defined(__linux__)
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) / 1024 : 0;
#else
    return 0;
#endif
}

/// One line a frame: its number, its wall time in microseconds (step and drawing) and the resident size in KiB,
/// read once every 60 frames and at the last.
class FrameTimeLog {
public:
    explicit FrameTimeLog(const std::filesystem::path& path) : file_(std::fopen(path.string().c_str(), "w")) {}
    FrameTimeLog(const FrameTimeLog&) = delete;
    FrameTimeLog& operator=(const FrameTimeLog&) = delete;
    ~FrameTimeLog() {
        if (file_) std::fclose(file_);
    }
    bool is_open() const { return file_ != nullptr; }
    void start() { started_ = std::chrono::steady_clock::now(); }
    void finish(std::uint32_t frame, bool last) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_).count();
        if (frame % 60 == 0 || last) resident_ = resident_kib();
        std::fprintf(file_, "%u %lld %llu\n", frame, static_cast<long long>(micros),
                     static_cast<unsigned long long>(resident_));
    }

private:
    std::FILE* file_;
    std::chrono::steady_clock::time_point started_;
    std::uint64_t resident_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<CaptureRenderer>, std::string> new_headless_renderer(const gs::GsAssets& assets,
                                                                                    const gs::GsSettings& settings) {
    auto made = gs::new_headless_gs(assets);
    if (!made) return std::unexpected(made.error());
    (*made)->settings = settings;
    return std::make_unique<GsCaptureRenderer>(std::move(*made), assets);
}

gs::GsSettings render_settings_of(const LaunchOptions& options) {
    return {.render_scale = options.render_scale,
            .hud_render_scale = options.hud_render_scale,
            .aspect_mode = static_cast<std::uint8_t>(options.aspect_mode)};
}

void hand_display_settings(ClientMode& mode, const LaunchOptions& options, const Settings& settings) {
    mode.set_widescreen(options.aspect_mode == gs::AspectMode::Widescreen);
    mode.apply_hud_scales(options.hud_scales);
    mode.apply_chat_layout(chat_log_layout_from_settings(settings));
    mode.set_shortcut_hud_enabled(settings.shortcut_hud_enabled);
    const NotificationRouting r = settings.notification_routing.value_or(NotificationRouting{});
    mode.set_notification_options({r.chests, r.breakables, r.key_items, r.hald_rewards, r.party, r.personal,
                                   r.filter_system, settings.silent_chest_disarm, settings.hide_trap_messages});
    mode.set_visibility_options(static_cast<std::uint32_t>(settings.hide_buff_effects) |
                                static_cast<std::uint32_t>(settings.hide_debuff_effects) << 8 |
                                static_cast<std::uint32_t>(settings.entity_distance) << 16 |
                                static_cast<std::uint32_t>(settings.scenery_distance) << 24);
    mode.set_draw_distance(options.actor_draw_distance);
    mode.set_shadow_distance(options.actor_shadow_distance);
    mode.set_distant_lod(options.distant_animation_lod);
}

int run_headless_capture(HeadlessInput input, const LaunchOptions& options, const Settings& settings,
                         const std::function<std::expected<std::unique_ptr<CaptureRenderer>, std::string>()>&
                             make_renderer) {
    const platform::Logger& log = capture_log();
    const auto finish = [](int code) {
        std::fflush(stdout);
        platform::flush_logs();
        return code;
    };

    std::vector<PressEntry> presses;
    std::string_view press_text = options.press;
    while (!press_text.empty()) {
        const auto comma = press_text.find(',');
        const std::string_view token = press_text.substr(0, comma);
        press_text = comma == std::string_view::npos ? std::string_view{} : press_text.substr(comma + 1);
        if (token.empty()) continue;
        auto entry = parse_press_token(token);
        if (!entry) {
            log.error("{}", entry.error());
            return finish(2);
        }
        presses.push_back(std::move(*entry));
    }
    const bool stick_press = std::any_of(presses.begin(), presses.end(),
                                         [](const PressEntry& p) { return p.stick != PressStick::None; });

    auto renderer = make_renderer();
    if (!renderer) {
        log.error("no GPU: {}", renderer.error());
        return finish(1);
    }
    CaptureRenderer& gpu = **renderer;
    ClientMode& mode = *input.mode;
    hand_display_settings(mode, options, settings);

    // A WebP the encoder would refuse is reported before the run rather than after it.
    if (input.webp_path) {
        if (auto probe = new_webp_capture(1, 1, options.webp_quality); !probe) {
            log.error("{}", probe.error());
            return finish(1);
        }
    }

    std::uint32_t frame_count = options.frames;
    if (!options.frames_given && input.replay) frame_count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count_replay_frames(*input.replay), UINT32_MAX));
    bool long_run = false;
    if (!options.frames_given && mode.wants_long_run()) {
        frame_count = LONG_RUN_FRAMES;
        long_run = true;
    }

    std::optional<FrameTimeLog> frame_times;
    if (options.frame_times) {
        frame_times.emplace(*options.frame_times);
        if (!frame_times->is_open()) {
            log.error("{}: cannot write the frame times", options.frame_times->string());
            return finish(1);
        }
    }

    std::string shot_stem = !input.png_path.empty()  ? input.png_path.string()
                            : input.webp_path        ? input.webp_path->string()
                                                     : std::string("shot");
    if (shot_stem.ends_with(".png")) {
        shot_stem.resize(shot_stem.size() - 4);
    } else if (shot_stem.ends_with(".webp")) {
        shot_stem.resize(shot_stem.size() - 5);
    }

    ReplayQueue replay = input.replay ? std::move(*input.replay) : ReplayQueue{};
    DeveloperConsole console;
    if (options.console) {
        console.model.font = input.console_font;
        set_console_open(console, true, {});
    }
    std::optional<WebpCapture> webp;
    bool webp_refused = false;
    std::uint32_t pending_fields = 0;
    std::uint32_t rendered = 0;
    std::size_t key_cursor = 0;
    std::optional<draw::DrawList> undrawn;
    std::shared_ptr<data::DiscSource> undrawn_source;
    const auto draw_undrawn = [&] {
        gpu.sync_asset_loader(std::move(undrawn_source));
        gpu.render(*undrawn);
        undrawn.reset();
    };
    for (std::uint32_t i = 0; i < frame_count; ++i) {
        // A step sees every answer its sessions wait for, however fast the machine steps.
        if (input.pacing) input.pacing->wait_for_answers();
        if (frame_times) frame_times->start();
        if (options.console && i == 1) {
            std::string_view text = *options.console;
            for (;;) {
                const auto semicolon = text.find(';');
                const std::string_view command = text.substr(0, semicolon);
                push_console_lines(console.model, fmt::format("> {}", command));
                const std::string reply = mode.console_command(command);
                print_out(fmt::format("console> {}\n{}\n", command, reply));
                console_queue_text(console.model, reply);
                if (semicolon == std::string_view::npos) break;
                text.remove_prefix(semicolon + 1);
            }
        }

        type_scripted_keys(mode, input.keys, key_cursor, i);

        input::PadState pad = neutral_pad(stick_press);
        while (!replay.empty()) {
            ReplayEntry entry = replay.front();
            replay.pop_front();
            if (const auto* console = std::get_if<ReplayConsole>(&entry)) {
                print_out(fmt::format("replay console> {}\n{}\n", console->line, mode.console_command(console->line)));
                continue;
            }
            if (const auto* replayed = std::get_if<ReplayPad>(&entry); replayed && replayed->pad) pad = *replayed->pad;
            break;
        }
        for (const PressEntry& p : presses) {
            if (i < p.first_frame || i > p.last_frame) continue;
            pad.buttons |= p.buttons;
            if (p.stick == PressStick::Left) {
                pad.left_x = p.stick_x;
                pad.left_y = p.stick_y;
            } else if (p.stick == PressStick::Right) {
                pad.right_x = p.stick_x;
                pad.right_y = p.stick_y;
            }
            if (!p.hook.empty() && i == p.first_frame && !mode.run_hook(p.hook))
                log.warn("frame {}: the mode has no hook {}", i, p.hook);
        }

        auto frames = input::step_pad_reader(input.pad_host, pad, mode.fields_per_step());
        if (!frames) {
            log.error("Lathrim controller: {}", frames.error().message);
            return finish(1);
        }
        mode.set_frame_input(frames->raw);
        draw::DrawList list = mode.step(frames->game);
        const std::uint32_t f = mode.fields_per_step();
        if (input.pacing) input.pacing->advance(f);
        if (long_run && mode.run_finished()) break;
        // No sound plays here: the requests are dropped, named at debug.
        log_sound_requests(mode.take_sound_requests(), false, i + 1);
        if (console.view.open) composite_console_overlay(console, list);
        // Each frame starts from a clear, so only a frame that is kept, or that the next list samples whole
        // (`FrameTexture`), needs drawing.
        if (undrawn && draw::draws_previous_first(list)) draw_undrawn();
        undrawn.reset();
        const bool webp_due =
            input.webp_path && i >= options.webp_from && (i - options.webp_from) % options.webp_every == 0;
        const bool shot_due = options.every && *options.every != 0 && (i + 1) % *options.every == 0;
        // A timed run draws every frame, so that its times are whole frames.
        if (webp_due || shot_due || i + 1 == frame_count || frame_times) {
            gpu.sync_asset_loader(mode.asset_source());
            gpu.render(list);
        } else {
            undrawn = std::move(list);
            undrawn_source = mode.asset_source();
        }

        if (input.webp_path && i >= options.webp_from) {
            if ((i - options.webp_from) % options.webp_every != 0) {
                pending_fields += f;
            } else {
                const std::uint32_t a = f + pending_fields;
                if (!webp) {
                    auto made = new_webp_capture(gpu.output_width(), gpu.output_height(), options.webp_quality);
                    if (made) {
                        webp = std::move(*made);
                    } else {
                        log.error("{}", made.error());
                        webp_refused = true;
                    }
                }
                if (webp) {
                    pending_fields = 0;
                    if (auto added = add_webp_frame(*webp, gpu.capture(), a); !added) log.error("{}", added.error());
                } else {
                    pending_fields = a;
                }
            }
        }

        rendered = i + 1;
        if (options.every && *options.every != 0 && rendered % *options.every == 0) {
            const std::string path = fmt::format("{}-{:06}.png", shot_stem, rendered);
            const auto pixels = gpu.capture();
            if (auto written = write_whole_file(path, gs::write_png_rgba(gpu.output_width(), gpu.output_height(), pixels));
                !written)
                log.warn("{}", written.error());
            print_out(fmt::format("{}: {}\n", path, mode.status_label()));
        }
        if (frame_times) frame_times->finish(i, i + 1 == frame_count);
    }

    if (undrawn) draw_undrawn();

    int code = 0;
    if (!input.png_path.empty()) {
        const auto pixels = gpu.capture();
        if (auto written =
                write_whole_file(input.png_path, gs::write_png_rgba(gpu.output_width(), gpu.output_height(), pixels));
            !written) {
            log.error("{}", written.error());
            code = 1;
        } else {
            print_out(fmt::format("{} after {} frames -> {}\n", mode.status_label(), rendered,
                                  full_path_text(input.png_path)));
        }
    } else {
        print_out(fmt::format("{} after {} frames\n", mode.status_label(), rendered));
    }
    if (webp) {
        auto finished = finish_webp_capture(*webp, *input.webp_path, mode.fields_per_step() * options.webp_every);
        if (finished) {
            print_out(fmt::format("{} {} -> {}\n", *finished, *finished == 1 ? "frame" : "frames",
                                  full_path_text(*input.webp_path)));
        } else {
            log.error("{}", finished.error());
            code = 1;
        }
    } else if (webp_refused) {
        code = 1;
    }
    return finish(code);
}

}  // namespace ostwend::client
