/*
 * Builds the windowed client, runs its event loop and takes it down again. Start-up fills a
 * ClientApp from options and settings, hands the same values to the mode and sound, then enters
 * the loop, which creates the window, device and renderer. Each pass drains the events, redraws if
 * asked, then polls or sleeps as the pacing says. A picture is drawn into an offscreen surface,
 * copied to the back buffer, covered by the options overlay and swapped. The app owns the renderer
 * while the loop's parts own the window, so teardown must release the renderer and window view
 * before the window.
 */
#include "client/shell/game_window.hpp"

#include "client/sound/audio_start.hpp"
#include "client/settings/chat_layout_settings.hpp"
#include "client/console/console_commands.hpp"
#include "client/console/console_model.hpp"
#include "client/options/options_tabs.hpp"
#include "client/shell/fatal_error.hpp"
#include "client/shell/frame_pacing.hpp"
#include "client/input/gamepad.hpp"
#include "client/input/input_routing.hpp"
#include "client/shell/logging.hpp"
#include "client/input/sdl_input.hpp"
#include "client/settings/setting_actions.hpp"
#include "client/shell/version.hpp"
#include "data/disc/release_data.hpp"
#include "gs/asset_services.hpp"
#include "gs/frame_capture.hpp"
#include "gs/gs_frame.hpp"
#include "gs/hud_resolve.hpp"
#include "platform/audio_device.hpp"
#include "platform/gl_device.hpp"
#include "platform/logging.hpp"

#include <SDL.h>
#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace ostwend::client {

namespace {

const platform::Logger& window_log() {
    static const platform::Logger log("ostwend_client::window");
    return log;
}

constexpr std::string_view GRAPHICS_DEVICE_FAILURE =
    "Could not start the graphics device.\nUpdate your GPU driver or change backend in Settings/settings.xml.\n\n";

// Ends the program, so callers go on to use the checked result without an else branch.
[[noreturn]] void graphics_device_failure(std::string_view detail) {
    show_fatal_error(fmt::format("{}{}", GRAPHICS_DEVICE_FAILURE, detail));
}

// Copy source is needed because the finished picture is copied to the back buffer. `configure`
// compares this description with the current surface's to tell whether a rebuild is due; vsync is
// not part of it, so changing vsync keeps the surface.
platform::TextureDesc window_surface_desc(const SurfaceConfig& c) {
    return {c.width, c.height, c.format,
            platform::texture_usage::RENDER_TARGET | platform::texture_usage::COPY_SOURCE};
}

/// The window as the shell's input side sees it.
class SdlShellWindow final : public ShellWindow {
public:
    // Holds plain references, so this object must go before both the window and the renderer it
    // was given.
    SdlShellWindow(platform::GameWindow& window, const WindowRenderer& renderer) : window_(window), renderer_(renderer) {}
    // Reports the size of the surface being drawn to, which can differ from the window's until
    // `configure` has run.
    std::uint32_t surface_width() const override { return renderer_.config().width; }
    std::uint32_t surface_height() const override { return renderer_.config().height; }
    void set_resize_cursor(bool on) override { window_.set_resize_cursor(on); }
    void set_fullscreen(bool on, std::uint32_t width, std::uint32_t height) override {
        window_.set_fullscreen(on, width, height);
    }

private:
    platform::GameWindow& window_;
    const WindowRenderer& renderer_;
};

/// The options overlay over the picture in the back buffer; its requests, or none when it was not drawn.
/// A failed frame closes it and tells the console why.
std::vector<OptionsAction> window_options_frame(ClientApp& app, platform::GameWindow& window,
                                                const SurfaceConfig& config) {
    if (!app.options_overlay.open) return {};
    const OptionsSnapshot snapshot = live_options_snapshot(app);
    OptionsFrame frame = build_imgui_frame(app.options_overlay, sdl_options_adapter(window.sdl()),
                                           OptionsTarget{0, config.width, config.height}, snapshot);
    // The result is a variant: a drawn frame yields its actions, a failed one is handled below,
    // and anything else gives an empty list.
    if (auto* drawn = std::get_if<OptionsDrawn>(&frame)) return std::move(drawn->actions);
    if (const auto* failed = std::get_if<OptionsFailed>(&frame)) {
        window_log().error("Could not draw options: {}", failed->error);
        // Closing the overlay makes the next redraw leave at the open check, so a lasting failure
        // is reported once instead of on every frame.
        set_options_open(app.options_overlay, false);
        console_queue_text(app.console.model, "Could not open Options: " + failed->error);
        // An already open console is left as it is; the message was queued above in either case.
        if (!app.console.view.open) set_console_open(app.console, true, console_help_text(app));
    }
    return {};
}

}  // namespace

std::string window_title() { return fmt::format("{} {}", PRODUCT_NAME, VERSION); }

const std::vector<std::uint8_t>& window_icon_pixels() {
    // A light ring on a deep blue tile with a rounded edge.
    static const std::vector<std::uint8_t> pixels = [] {
        constexpr std::uint32_t n = WINDOW_ICON_SIZE;
        std::vector<std::uint8_t> p(std::size_t{n} * n * 4);
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                // Measures from the pixel's centre to the middle of the tile. With 64 pixels a
                // side, x = 0 gives -31.5 and x = 63 gives 31.5, so the image is symmetric.
                const double dx = x + 0.5 - n / 2.0;
                const double dy = y + 0.5 - n / 2.0;
                const double r = std::sqrt(dx * dx + dy * dy);
                std::uint8_t* px = &p[(std::size_t{y} * n + x) * 4];
                // For a 64-pixel icon the ring lies between radii 15.36 and 23.04.
                const bool ring = r > n * 0.24 && r < n * 0.36;
                px[0] = ring ? 236 : 28;
                px[1] = ring ? 214 : 44;
                px[2] = ring ? 160 : 92;
                // The larger of the two distances describes a square, not a circle. The limit is
                // 31, so the outermost pixels at 31.5 become transparent and the next ones at 30.5
                // stay opaque, leaving a clear border one pixel wide.
                const double edge = std::max(std::abs(dx), std::abs(dy));
                px[3] = edge < n / 2.0 - 1.0 ? 255 : 0;
            }
        }
        return p;
    }();
    return pixels;
}

// Gathers the panel's values afresh for one redraw: the crowd sizes from the mode, picture options
// from the render settings and the rest from the app. The output size comes from the caller, so
// the panel shows the surface actually drawn.
ConsolePanelStatus console_panel_status(ClientApp& app, std::uint32_t width, std::uint32_t height) {
    const RenderSettings& r = app.render_settings;
    ConsolePanelStatus s;
    // Without a mode both crowd sizes keep the defaults of the status type.
    if (app.mode) {
        s.stress_actors = app.mode->synthetic_crowd_size();
        s.route_npcs = app.mode->route_crowd_size();
    }
    s.render_scale = r.render_scale;
    s.bloom = r.bloom;
    s.exposure = r.exposure;
    s.ambient_occlusion = r.ssao;
    s.aspect = static_cast<std::uint8_t>(r.aspect_mode);
    s.enhanced = r.enhanced;
    s.linear_filter = r.presentation_filter == gs::PresentationFilter::Linear;
    s.anti_aliasing = r.edge_aa;
    s.tone_mapping = r.hdr_tonemap;
    s.output_width = width;
    s.output_height = height;
    s.ui_scale = app.hud_scale;
    s.fps_limit = app.fps_cap;
    s.draw_distance = app.actor_draw_distance;
    s.shadow_distance = app.actor_shadow_distance;
    s.fullscreen = app.fullscreen;
    s.vsync = app.vsync;
    s.fps_counter = app.fps_counter;
    s.animation_lod = app.distant_animation_lod;
    return s;
}

// Defined here and only declared in the header, so the header does not need the frame state and
// asset service includes. The services are built from the renderer's assets, so the renderer must
// exist first and is released after this.
struct WindowRenderer::Frame {
    explicit Frame(const gs::GsAssets& assets) : services(assets) {}
    gs::GsFrameState state;
    gs::AssetServices services;
};

// The initialisers depend on member order: `renderer_` is declared before `frame_`, so its assets
// can be read when the frame is built. Moving `frame_` ahead of it in the class would dereference
// a null pointer. No surface exists yet, so the call to `configure` creates the first one.
WindowRenderer::WindowRenderer(platform::GameWindow* window, std::unique_ptr<gs::GsRenderer> renderer,
                               gs::PresentState present, SurfaceConfig config)
    : window_(window),
      renderer_(std::move(renderer)),
      frame_(std::make_unique<Frame>(renderer_->assets())),
      present_(std::move(present)),
      config_(config) {
    configure(config.width, config.height);
}

WindowRenderer::~WindowRenderer() {
    // Every GPU object goes before the device the renderer owns.
    surface_.reset();
    present_ = gs::PresentState{};
    frame_.reset();
}

void WindowRenderer::sync_asset_loader(std::shared_ptr<data::DiscSource> source) {
    gs::sync_asset_loader(frame_->state, frame_->services, std::move(source));
}

// Updates the renderer's own targets; the window's surface is filled later by `draw_picture`.
void WindowRenderer::render(const draw::DrawList& list) {
    gs::render_gs_frame(*renderer_, frame_->state, frame_->services, list);
}

// Splits one settings object in two: scales and aspect go to the GS renderer and affect the next
// `render`, while filter and effects are stored here and passed to the next `draw_picture`. Both
// structures are replaced whole, so a field not listed falls back to its default.
void WindowRenderer::set_render_settings(const RenderSettings& s) {
    renderer_->settings = {.render_scale = s.render_scale,
                           .hud_render_scale = s.hud_render_scale,
                           .aspect_mode = static_cast<std::uint8_t>(s.aspect_mode)};
    present_settings_ = {.filter = s.presentation_filter,
                         .effects = {.edge_aa = s.edge_aa,
                                     .bloom = s.bloom,
                                     .tone_mapping = s.hdr_tonemap,
                                     .exposure = s.exposure,
                                     .ambient_occlusion = s.ssao,
                                     .crt = s.crt,
                                     .crt_thickness = s.crt_thickness}};
}

void WindowRenderer::set_vsync(bool on) {
    // Records the requested value even when the driver refuses the interval; a refusal is logged
    // and the client goes on.
    config_.vsync = on;
    if (window_ != nullptr && !window_->set_swap_interval(on))
        window_log().info("the driver keeps its swap interval: {}", SDL_GetError());
}

// Brings the surface to the given size and can be called repeatedly: an unchanged description
// returns early and keeps the texture. A size of 0 becomes 1, so a zero-sized texture is not
// requested.
void WindowRenderer::configure(std::uint32_t width, std::uint32_t height) {
    config_.width = std::max<std::uint32_t>(width, 1);
    config_.height = std::max<std::uint32_t>(height, 1);
    if (surface_ != nullptr && surface_->desc() == window_surface_desc(config_)) return;
    // Releases the old surface before asking for the new one, so this object does not hold both at
    // once. There is no old surface to fall back on afterwards, and a failed creation ends the
    // program.
    surface_.reset();
    auto made = renderer_->device().create_texture(window_surface_desc(config_), "window surface");
    if (!made) graphics_device_failure(made.error().text());
    surface_ = std::move(*made);
}

void WindowRenderer::draw_picture(ClientApp& app) {
    const std::uint32_t w = config_.width;
    const std::uint32_t h = config_.height;
    // The overlay stays in a local until `present_frame` has returned, because the image passed
    // there is filled from it. With no overlay, a null pointer is passed instead.
    const auto overlay = console_overlay_texture(app.console, w, h, console_panel_status(app, w, h));
    gs::OverlayImage image;
    if (overlay) image = {overlay->pixels, overlay->width, overlay->height, overlay->raster_generation};
    // The horizontal offset is set in fifths and the vertical one in whole units: x = 10, y = 3
    // becomes 2.0 and 3.0.
    const gs::DisplayCircuits circuits{.offset_x = static_cast<float>(app.display_offset_x) / 5.0f,
                                       .offset_y = static_cast<float>(app.display_offset_y),
                                       .deflicker = app.deflicker};
    // The HUD resolve may be absent; a null target is then passed on.
    const gs::RenderImage* hud_target = renderer_->hud_resolve() ? &renderer_->hud_resolve()->after : nullptr;
    gs::present_frame(present_, *renderer_, *surface_, w, h, circuits, present_settings_, overlay ? &image : nullptr,
                      hud_target);
}

// Draws, copies, overlays and swaps, in that order. An empty result can mean a skipped picture, a
// failed copy, no window or an overlay with nothing to ask. The caller applies the actions after
// this returns, so a setting change cannot alter the picture halfway through.
std::vector<OptionsAction> WindowRenderer::present(ClientApp& app) {
    if (window_ != nullptr) {
        // A window whose size moved on before its resize event came: the surface follows, this picture is skipped.
        const platform::WindowSize size = window_->drawable_size();
        // A drawable size of zero is ignored, which keeps the present surface. For example, a
        // surface of 1280 x 720 with a drawable of 1920 x 1080 is rebuilt here, and nothing is
        // swapped in this call.
        if (size.width != 0 && size.height != 0 && (size.width != config_.width || size.height != config_.height)) {
            configure(size.width, size.height);
            return {};
        }
    }
    draw_picture(app);
    // Without a window the picture remains in the surface for `capture_surface`. A failed copy
    // also returns before the overlay and the swap.
    if (window_ == nullptr || !window_->copy_to_back_buffer(renderer_->device(), *surface_)) return {};
    // The overlay goes on after the copy, directly over the back buffer, so it does not appear in
    // what `capture_surface` reads.
    std::vector<OptionsAction> actions = window_options_frame(app, *window_, config_);
    window_->swap();
    return actions;
}

std::vector<std::uint8_t> WindowRenderer::capture_surface() { return gs::capture_frame(*surface_, renderer_->device()); }

// Creates everything the window needs in dependency order: window, device, presentation state, GS
// renderer, then the shell objects. Local handles are moved into the app and the parts near the
// end, after the steps that can end the program.
void on_resumed(ClientApp& app, WindowParts& parts, std::optional<gs::GsAssets>& renderer_input) {
    // A second call with a window in place does nothing and leaves the assets untouched.
    if (parts.window) return;
    const auto& icon = window_icon_pixels();
    auto window = platform::GameWindow::create({.title = window_title(),
                                                .class_name = std::string(WINDOW_CLASS),
                                                .width = app.windowed_width,
                                                .height = app.windowed_height,
                                                .icon = platform::WindowIcon{WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, icon}});
    // Device errors get the advice about drivers and backends; other window errors show their own
    // text.
    if (!window && window.error().kind == platform::GameWindowError::Kind::Device)
        graphics_device_failure(window.error().text);
    if (!window) show_fatal_error(fmt::format("create window: {}", window.error().text));
    // This reference outlives the move of the owning pointer into `parts` below, since the move
    // transfers ownership without relocating the window. The renderer keeps its address.
    platform::GameWindow& w = **window;
    if (auto failed = w.set_startup_background()) show_fatal_error(*failed);
    // Applied before the drawable size is read, so the first surface can be made for the window's
    // starting mode.
    w.set_fullscreen(app.fullscreen, app.windowed_width, app.windowed_height);

    if (const std::string warning = platform::backend_warning(static_cast<platform::GpuBackend>(app.backend));
        !warning.empty())
        window_log().warn("{}", warning);
    auto device = w.take_device();
    if (!device) graphics_device_failure(device.error().text());
    const platform::GpuAdapterInfo info = (*device)->adapter_info();
    window_log().info("GPU adapter: {} ({}, driver {})", info.name, info.backend, info.driver);
    app.gpu_description = fmt::format("{} ({})", info.name, info.backend);

    const platform::WindowSize size = w.drawable_size();
    // The window may report a zero size, so each side is raised to 1. The format follows the
    // framebuffer, so surface and back buffer agree on sRGB encoding.
    SurfaceConfig config{.width = std::max<std::uint32_t>(size.width, 1),
                         .height = std::max<std::uint32_t>(size.height, 1),
                         .format = w.srgb_framebuffer() ? platform::TextureFormat::Rgba8UnormSrgb
                                                        : platform::TextureFormat::Rgba8Unorm,
                         .vsync = app.vsync};
    // Must come before the device is moved into the GS renderer, because the local handle is empty
    // from then on.
    auto present = gs::new_present_state(**device, config.format);
    if (!present) graphics_device_failure(present.error().text());

    if (!renderer_input) graphics_device_failure("assets already taken");
    gs::GsAssets assets = std::move(*renderer_input);
    // Moving out of an optional leaves it engaged, so it is cleared explicitly. That is what lets
    // the check above recognise assets that were already taken.
    renderer_input.reset();
    auto gs = gs::new_gs_renderer(std::move(*device), std::move(assets));
    if (!gs) graphics_device_failure(gs.error().text());

    // The window view refers to the renderer, so it is dropped first.
    app.window.reset();
    app.renderer.reset();
    auto renderer = std::make_unique<WindowRenderer>(&w, std::move(*gs), std::move(*present), config);
    renderer->set_render_settings(app.render_settings);
    renderer->set_vsync(app.vsync);
    // Takes the raw pointer before ownership passes to the app. It is valid as long as the app
    // keeps this renderer.
    parts.renderer = renderer.get();
    app.renderer = std::move(renderer);
    parts.window = std::move(*window);
    app.window = std::make_unique<SdlShellWindow>(*parts.window, *parts.renderer);

    // Display mode 1 is borderless fullscreen, as assigned in `set_client_start_values`.
    apply_fullscreen(app, app.display_mode == 1);
    if (app.controllers) app.controllers->set_focused(parts.window->focused());
    // Restarts the frame clock, so the time spent creating the window and device is left out of
    // it.
    app.last_frame_instant = app.clock();
}

// Offers an event to its possible takers in a fixed order: controllers, audio devices, options
// overlay, input router, then window handling. The router can hold input back, so it is flushed
// before anything that changes the state that input should be judged by.
EventOutcome handle_window_event(ClientApp& app, WindowParts& parts, SdlInputRouter& router, const SDL_Event& event) {
    if (app.controllers && app.controllers->take_event(event)) return EventOutcome::Continue;
    if (event.type == SDL_AUDIODEVICEADDED || event.type == SDL_AUDIODEVICEREMOVED) {
        // A removed output device is logged by the output stream.
        if (app.sound) app.sound->handle_device_event(event);
        return EventOutcome::Continue;
    }
    // The overlay sees the event without claiming it, so quitting and the router below still get
    // it.
    forward_options_input(app.options_overlay, event);
    if (event.type == SDL_QUIT) {
        // Delivers held input before saving, so a setting it changes is included.
        router.flush(app);
        save_settings_if_changed(app);
        return EventOutcome::Exit;
    }
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
        // SDL has no event of its own for the modifiers: the key's state tells when they changed.
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        // Held input is flushed under the old modifiers before the new ones are set. Otherwise a
        // key typed just before Ctrl went down could be taken as a Ctrl shortcut.
        if (ctrl != app.ctrl_held || alt != app.alt_held) {
            router.flush(app);
            route_modifiers(app, ctrl, alt);
        }
    }
    if (router.handle(app, event)) return EventOutcome::Continue;
    if (event.type != SDL_WINDOWEVENT) return EventOutcome::Continue;
    // Input received before this window event is delivered before the size, focus or visibility
    // changes.
    router.flush(app);
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // SDL's sizes are signed. A negative value is raised to 0 first, because casting it
        // directly would wrap to a huge unsigned width.
        platform::WindowSize size{static_cast<std::uint32_t>(std::max(event.window.data1, 0)),
                                  static_cast<std::uint32_t>(std::max(event.window.data2, 0))};
        if (parts.window) {
            const platform::WindowSize drawable = parts.window->drawable_size();
            // The drawable size counts in pixels and may differ from the event's on scaled
            // displays, so it wins unless a side is zero.
            if (drawable.width != 0 && drawable.height != 0) size = drawable;
        }
        // A zero size still reaches `window_resized`, which marks the window hidden, but the
        // surface is not rebuilt for it. Coming back to a real size reports a redraw.
        const bool redraw = window_resized(app, size.width, size.height);
        if (parts.renderer && parts.window && size.width != 0 && size.height != 0)
            parts.renderer->configure(size.width, size.height);
        return redraw ? EventOutcome::Redraw : EventOutcome::Continue;
    }
    case SDL_WINDOWEVENT_CLOSE:
        save_settings_if_changed(app);
        return EventOutcome::Exit;
    // X11 tells nothing of occlusion: minimised or hidden counts as covered.
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: return window_occluded(app, true) ? EventOutcome::Redraw : EventOutcome::Continue;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
        return window_occluded(app, false) ? EventOutcome::Redraw : EventOutcome::Continue;
    // An expose while hidden is ignored, since there would be no picture to show.
    case SDL_WINDOWEVENT_EXPOSED: return app.hidden ? EventOutcome::Continue : EventOutcome::Redraw;
    case SDL_WINDOWEVENT_FOCUS_GAINED: route_focus(app, true); return EventOutcome::Continue;
    case SDL_WINDOWEVENT_FOCUS_LOST: route_focus(app, false); return EventOutcome::Continue;
    case SDL_WINDOWEVENT_LEAVE: route_pointer_left(app); return EventOutcome::Continue;
    default: return EventOutcome::Continue;
    }
}

// Owns the window parts for the length of the loop. An empty result means the loop ended by
// request or through `quit_requested`; the caller looks at `reader_failed` to tell a controller
// failure from a normal end.
std::optional<std::string> run_event_loop(ClientApp& app, std::optional<gs::GsAssets> renderer_input) {
    WindowParts parts;
    // The renderer and the shell's view of the window go before the window that holds their context.
    struct Teardown {
        ClientApp& app;
        WindowParts& parts;
        // Runs on every return from the loop, because it is a local destructor, and before `parts`
        // itself is destroyed, because it is declared later.
        ~Teardown() {
            // The overlay's GL objects go while the window's context still lives.
            app.options_overlay.adapter.reset();
            app.options_overlay.imgui.reset();
            app.options_overlay.attached = false;
            app.window.reset();
            app.renderer.reset();
            // The renderer was owned by the app and is gone, so the borrowed pointer is cleared
            // with it.
            parts.renderer = nullptr;
            parts.window.reset();
        }
    } teardown{app, parts};

    on_resumed(app, parts, renderer_input);
    SdlInputRouter router;
    const PresentPicture present = [&parts](ClientApp& a) {
        return parts.renderer ? parts.renderer->present(a) : std::vector<OptionsAction>{};
    };
    // Starts true so the first picture does not wait for an event.
    bool redraw = true;
    SDL_Event event;
    // An event can raise the redraw flag but not lower it, so ten events asking for a redraw in
    // one pass lead to a single one.
    const auto take = [&](const SDL_Event& e) {
        const EventOutcome outcome = handle_window_event(app, parts, router, e);
        if (outcome == EventOutcome::Redraw) redraw = true;
        return outcome != EventOutcome::Exit;
    };
    for (;;) {
        // Empties the queue before stepping the game, so a frame sees all input that has arrived.
        // An exit event stops at once and leaves the rest unread.
        while (SDL_PollEvent(&event) != 0)
            if (!take(event)) return std::nullopt;
        router.flush(app);
        if (redraw) {
            // Cleared before the call, so the flag then stands for the next pass.
            redraw = false;
            if (redraw_window(app, present)) return std::nullopt;
        }
        const LoopWake wake = pace_before_sleep(app);
        // A controller reader failure while hidden ends the loop as it does after a redraw.
        if (app.quit_requested) return std::nullopt;
        // Combined with the old value because the pacing's answer must not erase a redraw already
        // asked for.
        redraw = redraw || wake.redraw;
        if (wake.poll) continue;
        // Rounds up to whole milliseconds. With 0.4 ms left the wait is 1 ms; rounding down would
        // give 0 and spin the loop until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake.until - app.clock()).count();
        if (left <= 0) continue;
        // One wait lasts a second at most, which also keeps the value within an int; a longer one
        // continues on the next pass. The wait removes the event it returns from the queue, so it
        // must be handled here or it would be lost.
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<std::int64_t>(left, 1000))) != 0 && !take(event))
            return std::nullopt;
    }
}

// Fills the app from two sources: picture, window and distance options from the launch options,
// play and interface preferences from the saved settings. It must run before `hand_start_values`
// and the loop, which read these fields back.
void set_client_start_values(ClientApp& app, const LaunchOptions& options, const Settings& settings,
                             const DataRoot& root) {
    RenderSettings& r = app.render_settings;
    r.render_scale = options.render_scale;
    r.hud_render_scale = options.hud_render_scale;
    r.bloom = options.bloom;
    r.exposure = options.exposure;
    r.ssao = options.ssao;
    r.crt_thickness = options.crt_thickness;
    r.aspect_mode = options.aspect_mode;
    r.enhanced = options.enhanced;
    r.presentation_filter = options.presentation_filter;
    r.edge_aa = options.edge_aa;
    r.hdr_tonemap = options.hdr_tonemap;
    r.crt = options.crt;
    app.windowed_width = options.resolution.width;
    app.windowed_height = options.resolution.height;
    app.fullscreen = options.display_mode == DisplayMode::Borderless;
    app.display_mode = app.fullscreen ? 1 : 0;
    app.vsync = options.vsync;
    app.fps_counter = options.fps_counter;
    app.fps_cap = options.fps_cap;
    app.deflicker = options.deflicker;
    app.hud_scale = options.hud_scale;
    app.hud_scales = options.hud_scales;
    app.actor_draw_distance = options.actor_draw_distance;
    app.actor_shadow_distance = options.actor_shadow_distance;
    app.distant_animation_lod = options.distant_animation_lod;
    app.backend = options.backend;
    app.swap_confirm_cancel = settings.swap_confirm_cancel;
    app.hide_buff_effects = settings.hide_buff_effects;
    app.hide_debuff_effects = settings.hide_debuff_effects;
    app.entity_distance = settings.entity_distance;
    app.scenery_distance = settings.scenery_distance;
    app.shortcut_hud_enabled = settings.shortcut_hud_enabled;
    // Settings without a routing entry get the default-constructed one.
    app.notification_routing = settings.notification_routing.value_or(NotificationRouting{});
    app.silent_chest_disarm = settings.silent_chest_disarm;
    app.hide_trap_messages = settings.hide_trap_messages;
    app.chat_layout = chat_log_layout_from_settings(settings);
    app.disable_dpad_movement = settings.disable_dpad_movement;
    app.settings = settings;
    app.data_root = root;
    const SteadyInstant now = app.clock();
    // All three time marks start at the present, so the first capped frame is not held back and
    // the rate sample does not begin at the clock's zero.
    app.fps_sample_start = now;
    app.frame_deadline = app.clock();
    app.last_frame_instant = app.clock();
}

namespace {

/// The current values handed to the mode and the sound, in the start-up's order.
void hand_start_values(ClientApp& app, SoundSystemApi* sound) {
    // The mode is dereferenced without a check, so it must be installed in the app first. Sound
    // may be null, as it is when muted.
    ClientMode& mode = *app.mode;
    mode.set_widescreen(app.render_settings.aspect_mode == gs::AspectMode::Widescreen);
    if (sound != nullptr) sound->set_sound_volumes(app.settings.se_volume, app.settings.bgm_volume);
    mode.set_swap_confirm_cancel(app.settings.swap_confirm_cancel);
    mode.set_hold_to_attack(app.settings.hold_to_attack);
    mode.set_disable_autorun(app.settings.disable_autorun);
    mode.apply_hud_scales(app.hud_scales);
    mode.apply_chat_layout(app.chat_layout);
    mode.set_shortcut_hud_enabled(app.shortcut_hud_enabled);
    const NotificationRouting& n = app.notification_routing;
    // These values are matched by position, so their order must follow the option type's fields.
    mode.set_notification_options({n.chests, n.breakables, n.key_items, n.hald_rewards, n.party, n.personal,
                                   n.filter_system, app.silent_chest_disarm, app.hide_trap_messages});
    // Packs four values into one word, eight bits each, lowest first. Buffs 1, debuffs 0, entity
    // distance 2 and scenery distance 3 give 0x03020001. A value above 255 would spill into its
    // neighbour.
    mode.set_visibility_options(static_cast<std::uint32_t>(app.hide_buff_effects) |
                                static_cast<std::uint32_t>(app.hide_debuff_effects) << 8 |
                                static_cast<std::uint32_t>(app.entity_distance) << 16 |
                                static_cast<std::uint32_t>(app.scenery_distance) << 24);
    (void)mode.set_draw_distance(app.actor_draw_distance);
    (void)mode.set_shadow_distance(app.actor_shadow_distance);
    mode.set_distant_lod(app.distant_animation_lod);
}

}  // namespace

// Sets up SDL events, controllers, logs and sound, fills the app, runs the loop and turns its end
// into an exit code. Missing gamepads, pad log or console history are logged and the start
// continues; a failure of the event system returns 1 at once.
int run_windowed_client(WindowedInput input, const LaunchOptions& options, const Settings& settings,
                        const DataRoot& root) {
    const platform::Logger& log = window_log();
    const auto finish = [](int code) {
        platform::flush_logs();
        return code;
    };
    // The loop's queue: SDL's events, started before the controllers share it.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        log.error("event loop: {}", SDL_GetError());
        return finish(1);
    }
    // At the end every SDL user is gone: SDL shuts down whole.
    struct EventsGuard {
        // Declared before the app and the sound host, so on every later return it is destroyed
        // after them.
        ~EventsGuard() {
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
            SDL_Quit();
        }
    } events_guard;

    auto app = std::make_unique<ClientApp>();
    auto controllers = start_gamepads(false);
    if (!controllers) {
        log.warn("no gamepad support: {}", controllers.error());
    } else {
        const auto described = (*controllers)->controllers();
        const std::string text = describe_game_controllers(described);
        log.info("{}", text.empty() ? "SDL gamepad input initialized; no connected controller detected" : text);
        app->controllers = std::move(*controllers);
    }

    if (options.pad_log) {
        std::optional<std::span<const ControllerDescription>> described;
        // The span below points into this list, so the list is declared outside the block and
        // lives until the report is written. No gamepad support leaves `described` empty, which
        // differs from a present but empty list.
        std::vector<ControllerDescription> list;
        if (app->controllers) {
            list = app->controllers->controllers();
            described = std::span<const ControllerDescription>(list);
        }
        if (auto opened = open_pad_log(app->pad_log, *options.pad_log, version_report(described)); opened) {
            log.info("pad log: {}", options.pad_log->string());
        } else {
            log.error("{}", opened.error());
        }
    }

    // Either source can mute. No audio host is then made, and the expression below dereferences
    // the host only in the unmuted case.
    const bool muted = options.mute || settings.mute;
    std::unique_ptr<platform::AudioHost> audio_host = muted ? nullptr : platform::make_sdl_audio_host();
    std::unique_ptr<SoundSystemApi> sound =
        muted ? nullptr : start_client_sound(input.image_path, false, data::embedded_release(), *audio_host);
    // Keeps a borrowed pointer for `hand_start_values`, since the owning one is moved into the app
    // on the next line.
    SoundSystemApi* sound_api = sound.get();
    app->sound = std::move(sound);

    app->console.model.font = input.load_console_font ? input.load_console_font() : nullptr;
    app->mode = std::move(input.mode);
    app->pad_host = std::move(input.pad_host);
    if (input.replay) app->replay_queue = std::move(*input.replay);
    set_client_start_values(*app, options, settings, root);
    hand_start_values(*app, sound_api);

    std::error_code ec;
    const std::filesystem::path logs = resolve_logs_dir(root.path, root);
    // `create_directories` returns false when the folder already exists, so the error code is
    // tested and not the result.
    if (std::filesystem::create_directories(logs, ec); ec) {
        log.warn("cannot keep console history in {}: {}", logs.string(), ec.message());
    } else {
        app->logs_dir = logs;
        load_console_history(app->console.model, logs / "console_history.txt");
        // Marks the console model as changed after its history was loaded.
        ++app->console.model.generation;
    }

    const auto failed = run_event_loop(*app, std::move(input.renderer_input));
    int code = 0;
    if (failed) {
        log.error("{}", *failed);
        code = 1;
    }
    // A controller reader that failed ended the loop: the run did not end normally.
    if (app->reader_failed) code = 1;
    // The app is destroyed by hand while the audio host still lives. The host was declared later,
    // so at the end of the function it would go first, leaving the app's sound without its device
    // host. The failure flag has to be read before this point.
    app.reset();
    return finish(code);
}

}  // namespace ostwend::client

