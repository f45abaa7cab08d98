/*
 * Turns sound requests into text, one line per call in the order they arrive, and plays nothing.
 * Each line starts with the method's name, followed by its arguments, in hex where packed or raw
 * bits matter. The two calls that can fail still log first, then return a result the test sets. A
 * test compares the list as a whole, or clears it between steps.
 */
#pragma once

// A sound API that writes each call it gets as a line. Header-only, for the client suite and benchmarks.

#include "client/sound/sound_dispatch.hpp"

#include <fmt/core.h>

#include <string>
#include <vector>

namespace ostwend::support {

class RecordingSound : public client::SoundApi {
public:
    std::vector<std::string> calls;
    // Holds success until the test assigns std::unexpected with a text; one value serves both
    // streams and stays for later calls.
    std::expected<void, std::string> stream_result;  // what the two embedded streams answer

    // Only the first element of params, data and extra is logged, so two calls that differ further
    // on give equal lines. With no emitter, effect 5, params[0] 7 and flags 1 and 0, the line is
    // "play_effect 5 - p7 1 0".
    void play_effect(std::int64_t effect, const std::optional<client::SoundEmitter>& emitter,
                     const std::array<std::uint8_t, 16>& params, std::uint8_t flag1, std::uint8_t flag2) override {
        calls.push_back(fmt::format("play_effect {} {} p{} {} {}", effect,
                                    emitter ? fmt::format("from {}:{}:{}:{}:{}", emitter->kind, emitter->a, emitter->b,
                                                          emitter->data[0], emitter->extra[0])
                                            : std::string("-"),
                                    params[0], flag1, flag2));
    }
    void play_system_effect(std::int64_t entry) override { calls.push_back(fmt::format("play_system_effect {}", entry)); }
    void stop_music() override { calls.emplace_back("stop_music"); }
    void play_music(std::int64_t selector) override { calls.push_back(fmt::format("play_music {}", selector)); }
    void fade_out_all_music() override { calls.emplace_back("fade_out_all_music"); }
    void set_sound_volumes(float se, float bgm) override { calls.push_back(fmt::format("set_sound_volumes {} {}", se, bgm)); }
    void queue_food_voice(std::uint32_t value, std::int64_t offset) override {
        calls.push_back(fmt::format("queue_food_voice {} {}", value, offset));
    }
    void queue_stream_kind2() override { calls.emplace_back("queue_stream_kind2"); }
    // Hex without prefix or padding: 0x1f logs as "play_music_packed 1f".
    void play_music_packed(std::uint64_t selector) override {
        calls.push_back(fmt::format("play_music_packed {:x}", selector));
    }
    void apply_music_event(std::int32_t code, std::int64_t flag) override {
        calls.push_back(fmt::format("apply_music_event {} {}", code, flag));
    }
    void mark_music_playing() override { calls.emplace_back("mark_music_playing"); }
    void set_voice_stream_mute(bool on) override { calls.push_back(fmt::format("set_voice_stream_mute {}", on)); }
    void set_sequence_slot(std::uint32_t slot, bool on) override {
        calls.push_back(fmt::format("set_sequence_slot {} {}", slot, on));
    }
    std::expected<void, std::string> play_homebrew_music() override {
        calls.emplace_back("play_homebrew_music");
        return stream_result;
    }
    std::expected<void, std::string> play_boss_door_ping() override {
        calls.emplace_back("play_boss_door_ping");
        return stream_result;
    }
    // The parameter's raw bits are logged, so a comparison is exact and free of decimal rounding;
    // bits 0x3f800000 show as 3f800000.
    void set_music_variant(std::uint32_t variant, data::NativeFloat parameter) override {
        calls.push_back(fmt::format("set_music_variant {} {:08x}", variant, parameter.bits));
    }
    void stop_all_streams() override { calls.emplace_back("stop_all_streams"); }
    void update_music_controller() override { calls.emplace_back("update_music_controller"); }
};

}  // namespace ostwend::support
