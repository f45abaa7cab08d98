/*
 * Steps the game, presents a visible window's picture and works out how long the loop may sleep.
 * After a presented frame the pacing stores a deadline, which the check before sleeping compares
 * with the clock. The resize and occlusion handlers set the shared `hidden` flag that switches
 * between drawing and stepping without a picture.
 */
#include "client/shell/frame_pacing.hpp"

#include "client/shell/frame_driver.hpp"
#include "client/input/input_routing.hpp"
#include "client/settings/setting_actions.hpp"

#include <algorithm>

namespace ostwend::client {

void pace_frame(ClientApp& app, SteadyInstant now) {
    if (app.fps_cap > 0) {
        const auto step = std::chrono::nanoseconds(static_cast<std::int64_t>(1.0e9 / static_cast<double>(app.fps_cap)));
        // Deadlines advance from the previous deadline, so small delays do not add up. At a cap of
        // 50 the step is 20 ms: a deadline of 100 ms and a frame at 105 ms give 120 ms. A frame at
        // 130 ms gives 130 ms, so a stall is not followed by a burst of catch-up frames.
        app.frame_deadline = std::max(app.frame_deadline + step, now);
    } else {
        app.frame_deadline = now;
    }
    ++app.frames_counted;
    const auto since = now - app.fps_sample_start;
    const float elapsed = since.count() < 0 ? 0.0f : std::chrono::duration<float>(since).count();
    // Averages over at least half a second: 30 frames in 0.5 s read as 60.
    if (elapsed >= 0.5f) {
        app.measured_fps = static_cast<float>(app.frames_counted) / elapsed;
        app.frames_counted = 0;
        app.fps_sample_start = now;
    }
}

bool redraw_window(ClientApp& app, const PresentPicture& present) {
    run_frame(app, !app.hidden, app.clock());
    update_pointer_hover(app);
    update_ime_permission(app);
    if (!app.hidden) {
        if (app.window && present) {
            for (const OptionsAction& action : present(app)) {
                if (action.tag == OPTIONS_LIST_END) break;
                apply_setting_action(app, action);
            }
        }
        pace_frame(app, app.clock());
    }
    return app.quit_requested;
}

LoopWake pace_before_sleep(ClientApp& app) {
    const SteadyInstant now = app.clock();
    if (app.hidden) {
        run_frame(app, false, now);
        return LoopWake{.poll = false, .until = now + HIDDEN_FIELD_WAIT, .redraw = false};
    }
    if (app.fps_cap > 0 && now < app.frame_deadline)
        return LoopWake{.poll = false, .until = app.frame_deadline, .redraw = false};
    return LoopWake{.poll = true, .until = {}, .redraw = app.window != nullptr};
}

bool window_resized(ClientApp& app, std::uint32_t width, std::uint32_t height) {
    const bool was_hidden = app.hidden;
    app.hidden = width == 0 || height == 0;
    if (!app.hidden && app.window && !app.fullscreen) {
        app.windowed_width = width;
        app.windowed_height = height;
    }
    return was_hidden && !app.hidden && app.window;
}

bool window_occluded(ClientApp& app, bool occluded) {
    const bool was_hidden = app.hidden;
    app.hidden = occluded;
    return was_hidden && !occluded && app.window;
}

}  // namespace ostwend::client
