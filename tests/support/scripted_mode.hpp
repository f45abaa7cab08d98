#pragma once

// A client mode driven by the test: it records what the shell hands it and answers from fields the test sets.
// Header-only, for the client suite and benchmarks (which link the client library).

#include "client/shell/client_mode.hpp"
#include "draw/draw_list.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostwend::support {

class ScriptedMode : public client::ClientMode {
public:
    /// The list of a step; the default clears to a colour whose red byte is the step's number (mod 256).
    std::function<draw::DrawList(std::uint64_t step)> make_list;
    std::uint32_t fields = 1;
    std::uint64_t quit_at_step = 0;  // 0: never
    std::vector<client::SoundRequest> sounds_each_step;
    std::string label = "scripted";
    std::function<bool(std::string_view)> hook;
    bool long_run = false;
    std::uint64_t finished_at_step = 0;  // 0: never

    std::uint64_t steps = 0;
    std::vector<input::PadFrame> game_frames;
    std::vector<input::PadFrame> raw_frames;
    std::vector<std::string> commands;
    std::vector<std::string> hooks;
    bool record_frames = true;

    draw::DrawList step(const input::PadFrame& pad) override {
        ++steps;
        if (record_frames) game_frames.push_back(pad);
        if (make_list) return make_list(steps);
        draw::DrawList list;
        list.clear_colour = {static_cast<std::uint8_t>(steps), 0, 0};
        return list;
    }
    void set_frame_input(const input::PadFrame& pad) override {
        if (record_frames) raw_frames.push_back(pad);
    }
    bool take_quit_request() override { return quit_at_step != 0 && steps == quit_at_step; }
    std::vector<client::SoundRequest> take_sound_requests() override { return sounds_each_step; }
    std::uint32_t fields_per_step() override { return fields; }
    std::string status_label() override { return label; }
    bool run_hook(std::string_view name) override {
        hooks.emplace_back(name);
        return hook ? hook(name) : false;
    }
    std::string console_command(std::string_view line) override {
        commands.emplace_back(line);
        return "ok " + std::string(line);
    }
    bool wants_long_run() override { return long_run; }
    bool run_finished() override { return finished_at_step != 0 && steps == finished_at_step; }
};

}  // namespace ostwend::support
