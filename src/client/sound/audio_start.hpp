#pragma once

// The windowed client's audio start-up: the disc opened a second time for the audio side, the census of its sound
// banks, the food voice table and the common effects bank, the engine built and shared with the output stream;
// and the sound API the frame driver calls, over that system.

#include "audio/sound_api.hpp"
#include "client/sound/sound_dispatch.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace ostwend::data {
class ReleaseData;
}
namespace ostwend::platform {
class AudioHost;
}

namespace ostwend::client {

/// The sound system of the disc image at path, its output started on host; the first failing step's text
/// otherwise. A system whose output did not start is a success (its `output_failure` says why).
std::expected<std::unique_ptr<audio::SoundSystem>, std::string> start_audio_system(const std::filesystem::path& image,
                                                                                   const data::ReleaseData& release,
                                                                                   platform::AudioHost& host);
/// As above with this build's release data and SDL's default output device.
std::expected<std::unique_ptr<audio::SoundSystem>, std::string> start_audio_system(const std::filesystem::path& image);

/// The "no sound: " line of a system whose output did not start, or nothing when it runs.
std::optional<std::string> audio_output_warning(const audio::SoundSystem& sound);

class SoundSystemApi;

/// The windowed start-up's audio step: nothing when muted; otherwise the system, or nothing after the warning
/// "no sound: {}" with the error; a system without output is kept after the output's warning.
std::unique_ptr<SoundSystemApi> start_client_sound(const std::filesystem::path& image, bool muted,
                                                   const data::ReleaseData& release, platform::AudioHost& host);

/// The frame driver's sound API over a sound system. The request fields the audio side takes in typed form:
/// effect_params bytes 0-11 the source position (three floats); the emitter's data words 0-2 the listener's
/// position and word 3 its mode, its extra bytes 0-7 the x and y of the point it faces; flag1 and flag2 the
/// override flag and note; a food voice's value its marker and its offset the food index; a music event's code
/// its number and b's bits 0-31 its code, 32-39 its flag and 40-47 its extra byte.
class SoundSystemApi final : public SoundApi {
public:
    explicit SoundSystemApi(std::unique_ptr<audio::SoundSystem> sound) : sound_(std::move(sound)) {}

    audio::SoundSystem& system() { return *sound_; }
    void set_sound_volumes(float se_volume, float bgm_volume) override { audio::set_sound_volumes(*sound_, se_volume, bgm_volume); }
    bool handle_device_event(const SDL_Event& event) override { return sound_->output && sound_->output->handle_event(event); }

    void play_effect(std::int64_t effect, const std::optional<SoundEmitter>& emitter,
                     const std::array<std::uint8_t, 16>& params, std::uint8_t flag1, std::uint8_t flag2) override;
    void play_system_effect(std::int64_t entry) override;
    void stop_music() override { audio::stop_music(*sound_); }
    void play_music(std::int64_t selector) override;
    void fade_out_all_music() override { audio::fade_out_all_music(*sound_); }
    void queue_food_voice(std::uint32_t value, std::int64_t offset) override;
    void queue_stream_kind2() override { audio::queue_stream_kind2(*sound_); }
    void play_music_packed(std::uint64_t selector) override { audio::play_music_packed(*sound_, selector); }
    void apply_music_event(std::int32_t code, std::int64_t flag) override;
    void mark_music_playing() override { audio::mark_music_playing(*sound_); }
    void set_voice_stream_mute(bool on) override { audio::set_voice_stream_mute(*sound_, on); }
    void set_sequence_slot(std::uint32_t slot, bool on) override;
    std::expected<void, std::string> play_homebrew_music() override { return audio::play_homebrew_music(*sound_); }
    std::expected<void, std::string> play_boss_door_ping() override { return audio::play_boss_door_ping(*sound_); }
    void set_music_variant(std::uint32_t variant, data::NativeFloat parameter) override {
        audio::set_music_variant(*sound_, variant, parameter);
    }
    void stop_all_streams() override { audio::stop_all_streams(*sound_); }
    void update_music_controller() override { audio::update_music_controller(*sound_); }

private:
    std::unique_ptr<audio::SoundSystem> sound_;
};

}  // namespace ostwend::client
