#pragma once

// The sound operations a game step's requests become, one request kind each, and their dispatch.

#include "client/sound/sound_request.hpp"
#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

union SDL_Event;

namespace ostwend::client {

/// Where a sound comes from: the request's fields `kind` through `emitter_extra`.
struct SoundEmitter {
    std::int32_t kind = 0;
    std::uint32_t a = 0;
    std::int64_t b = 0;
    std::array<std::uint32_t, 4> data{};
    std::array<std::uint8_t, 8> extra{};
    friend bool operator==(const SoundEmitter&, const SoundEmitter&) = default;
};

/// The sound API as the frame driver calls it. Each operation takes the API's lock and then the engine's.
class SoundApi {
public:
    virtual ~SoundApi() = default;
    virtual void play_effect(std::int64_t effect, const std::optional<SoundEmitter>& emitter,
                             const std::array<std::uint8_t, 16>& params, std::uint8_t flag1, std::uint8_t flag2) = 0;
    virtual void play_system_effect(std::int64_t entry) = 0;
    virtual void stop_music() = 0;
    virtual void play_music(std::int64_t selector) = 0;
    virtual void fade_out_all_music() = 0;
    virtual void queue_food_voice(std::uint32_t value, std::int64_t offset) = 0;
    virtual void queue_stream_kind2() = 0;
    virtual void play_music_packed(std::uint64_t selector) = 0;
    virtual void apply_music_event(std::int32_t code, std::int64_t flag) = 0;
    virtual void mark_music_playing() = 0;
    virtual void set_voice_stream_mute(bool on) = 0;
    virtual void set_sequence_slot(std::uint32_t slot, bool on) = 0;
    /// The embedded streams fail with a text for the caller to log.
    virtual std::expected<void, std::string> play_homebrew_music() = 0;
    virtual std::expected<void, std::string> play_boss_door_ping() = 0;
    virtual void set_music_variant(std::uint32_t variant, data::NativeFloat parameter) = 0;
    virtual void stop_all_streams() = 0;
    /// One music-controller step, after each game step's requests.
    virtual void update_music_controller() = 0;
    /// The options' effect and music volumes, each 0..1.
    virtual void set_sound_volumes(float /*se*/, float /*bgm*/) {}
    /// An audio device event of the window's loop, for the output; true when it concerned the output.
    virtual bool handle_device_event(const SDL_Event& /*event*/) { return false; }
};

/// Applies the requests in order until the list ends or a kind of -1; kinds outside 0..18 are skipped.
void dispatch_sound_requests(SoundApi& sound, std::span<const SoundRequest> requests);

/// The debug line of one request: its kind's name and the cue it names, e.g. "effect 159" or "music 3".
std::string sound_request_text(const SoundRequest& request);

/// Logs each request of the step up to a kind of -1 at debug ("sound effect 159 played at step 3951", or
/// "dropped" when the run has no sound), so that a silent run still shows the cues its steps asked for.
void log_sound_requests(std::span<const SoundRequest> requests, bool played, std::uint64_t step);

}  // namespace ostwend::client
