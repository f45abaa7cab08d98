/*
 * Turns elapsed time into fixed-size game steps and draws the outcome. Time builds up in
 * app.step_accumulator, counted in fields; each step reads the pad, lets the console, overlay and
 * replay queue alter it, passes it through the pad reader, then steps the mode and hands on its
 * sounds. After the loop the newest picture is drawn, blended by the fraction of a step left over,
 * and may be kept so that a later frame without a step can draw it again.
 */
#include "client/shell/frame_driver.hpp"

#include "client/input/pad_input.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace ostwend::client {

namespace {

const platform::Logger& frame_log() {
    static const platform::Logger log("ostwend_client::frame");
    return log;
}

void note_pad_log_failure(ClientApp& app, const std::expected<void, std::string>& written) {
    if (written || !app.pad_log.first_failure()) return;
    frame_log().warn("{}", written.error());
}

/// The pad the console or the options overlay leaves the game: no buttons, centred sticks, void pressures.
void idle_pad(input::PadState& pad) {
    pad.buttons = 0;
    pad.left_x = pad.left_y = pad.right_x = pad.right_y = 128;
    pad.pressure_flag = 0;
    pad.analog_flag = 1;
}

/// Takes replay entries until one decides the step's pad.
void apply_replay(ClientApp& app, input::PadState& pad) {
    // Console entries run at once without using up the step; a pad entry ends the loop, and one
    // holding no pad leaves the live input as it is. With a command and two pads queued, this step
    // runs the command and takes the first pad, the next step takes the second.
    while (!app.replay_queue.empty()) {
        ReplayEntry entry = app.replay_queue.front();
        app.replay_queue.pop_front();
        if (auto* console = std::get_if<ReplayConsole>(&entry)) {
            const std::string reply = run_console_command(app, console->line, ConsoleSource::Replayed);
            frame_log().info("replay console> {}: {}", console->line, reply);
            continue;
        }
        if (const auto* replayed = std::get_if<ReplayPad>(&entry); replayed && replayed->pad) {
            pad = *replayed->pad;
            // The counter is raised only after the pad reader has run, so this step's number is
            // one more.
            if (app.replay_queue.empty())
                frame_log().info("replay: done at frame {}; the pad is yours", app.step_counter + 1);
        }
        return;
    }
}

void draw_list(ClientApp& app, const draw::DrawList& list) {
    // Needs a non-null app.renderer, which the callers test.
    app.renderer->sync_asset_loader(app.mode->asset_source());
    app.renderer->render(list);
}

}  // namespace

void run_frame(ClientApp& app, bool draw, SteadyInstant now) {
    // A clock reading no later than the last one counts as zero elapsed time, so the accumulator
    // never runs backwards.
    const auto elapsed = now > app.last_frame_instant ? now - app.last_frame_instant : SteadyInstant::duration{};
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    app.step_accumulator += (static_cast<double>(nanoseconds / 1'000'000'000) +
                             static_cast<double>(nanoseconds % 1'000'000'000) / 1e9) *
                            FIELDS_PER_SECOND;
    app.last_frame_instant = now;
    // At least 1: a step size of zero would consume nothing in the loop and divide by zero below.
    const double step_size = static_cast<double>(std::max<std::uint32_t>(app.mode->fields_per_step(), 1));

    int steps_run = 0;
    std::optional<draw::DrawList> pending;
    while (app.step_accumulator >= step_size && steps_run < MAX_STEPS_PER_FRAME) {
        app.step_accumulator -= step_size;

        app.pad_log_line.clear();
        input::PadState pad = read_pad_input(app.held_keys, app.controllers.get(),
                                             app.pad_log.is_open() ? &app.pad_log_line : nullptr,
                                             app.swap_confirm_cancel);
        for (const std::string& line : platform::take_console_log_lines()) {
            push_console_lines(app.console.model, line);
            ++app.console.model.generation;
        }
        if (app.console.view.open || app.options_overlay.open) idle_pad(pad);
        // Comes after the idling, so a replayed pad still reaches the game while the console or
        // overlay is open.
        apply_replay(app, pad);

        auto frames = input::step_pad_reader(app.pad_host, pad, app.mode->fields_per_step());
        if (!frames) {
            frame_log().error("Lathrim controller: {}", frames.error().message);
            app.quit_requested = true;
            app.reader_failed = true;
            return;
        }
        app.step_frame = frames->game;
        ++app.step_counter;
        // Recorded before the mode steps, so the status text describes the state this step starts
        // from.
        note_pad_log_failure(
            app, record_pad_log_frame(app.pad_log, pad_sample(pad),
                                      {.step = app.step_counter,
                                       .input_text = app.pad_log_line,
                                       .left_value = std::bit_cast<float>(app.step_frame.movement_angle.bits),
                                       .left_byte = app.step_frame.movement_strength,
                                       .right_value = std::bit_cast<float>(app.step_frame.right_stick_angle.bits),
                                       .right_byte = app.step_frame.right_stick_strength,
                                       .direct = app.step_frame.held,
                                       .status = app.pad_log.is_open() ? app.mode->status_label() : std::string{}}));
        app.mode->set_frame_input(frames->raw);
        draw::DrawList out = app.mode->step(app.step_frame);
        // Leaves at once: this step's sounds are not collected and no pending picture is drawn.
        if (app.mode->take_quit_request()) {
            app.quit_requested = true;
            return;
        }
        // Collected and logged even without sound output, which also empties the mode's queue.
        const std::vector<SoundRequest> requests = app.mode->take_sound_requests();
        ++steps_run;
        log_sound_requests(requests, app.sound != nullptr, app.step_counter);
        if (app.sound) {
            dispatch_sound_requests(*app.sound, requests);
            app.sound->update_music_controller();
        }

        if (!draw) continue;
        // Such a list is drawn inside the loop, on top of the picture before it: this frame's
        // pending one, else the one kept from an earlier frame. Both are used up even without a
        // renderer.
        if (draw::draws_previous_first(out)) {
            std::optional<draw::DrawList> held = pending ? std::move(pending) : std::move(app.kept_draw_list);
            pending.reset();
            app.kept_draw_list.reset();
            if (app.renderer) {
                if (held) draw_list(app, *held);
                draw_list(app, out);
            }
        } else {
            pending = std::move(out);
        }
    }

    // With steps of 2 fields and 1 field left over, t is 0.5.
    const float t = static_cast<float>(app.step_accumulator / step_size);
    if (pending) {
        const bool interpolate = draw::needs_interpolation(*pending);
        if (app.renderer) {
            if (interpolate) {
                draw::interpolate_draw_list_into(*pending, t, app.interpolated);
                draw_list(app, app.interpolated);
            } else {
                draw_list(app, *pending);
            }
        }
        // Only a list that needs interpolation is kept; after any other, a frame without a step
        // draws nothing.
        if (interpolate) {
            app.kept_draw_list = std::move(pending);
        } else {
            app.kept_draw_list.reset();
        }
    } else if (draw && steps_run == 0) {
        if (app.kept_draw_list && app.renderer) {
            draw::interpolate_draw_list_into(*app.kept_draw_list, t, app.interpolated);
            draw_list(app, app.interpolated);
        }
    } else if (!draw) {
        // An undrawn frame drops the kept list, so drawing cannot resume with an outdated picture.
        app.kept_draw_list.reset();
    }
    // At the step limit at most one step of backlog survives, so a long stall is not caught up:
    // with a step size of 1, a remainder of 40 becomes 1.
    if (steps_run == MAX_STEPS_PER_FRAME) app.step_accumulator = std::min(app.step_accumulator, step_size);
}

}  // namespace ostwend::client
