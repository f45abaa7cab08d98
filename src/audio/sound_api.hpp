#pragma once

// The sound API: what the rest of the client sees of the sound engine. Every operation takes the system's API
// lock, then the engine's mutex, changes the music controller and builds a command list, reads the data of the
// voice lines it starts with the engine's mutex released, and executes the list.

#include "audio/audio_output.hpp"
#include "audio/music_controller.hpp"
#include "audio/positional_effect.hpp"
#include "audio/sound_engine.hpp"
#include "data/disc/release_data.hpp"
#include "data/tables/food_voice_table.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct DiscImage;
}
namespace ostwend::data::sound {
struct SoundArchive;
struct SoundBank;
}  // namespace ostwend::data::sound

namespace ostwend::audio {

inline constexpr std::string_view FOOD_VOICE_FILE = "VOICE/FOOD.BIN";
inline constexpr std::uint32_t FOOD_VOICE_VOLUME = 0x6FFF6FFF;
inline constexpr std::int32_t FOOD_VOICE_MARKER = -100;
/// The least a voice line's read takes, and the unit its size is rounded up to.
inline constexpr std::uint64_t VOICE_READ_MINIMUM = 32'768;
inline constexpr std::uint64_t VOICE_READ_UNIT = 2'048;

struct SoundSystem {
    std::mutex api_lock;  // taken before the engine's mutex, always
    SharedSoundEngine engine;
    std::shared_ptr<const data::DiscImage> disc;  // the voice lines' disc access
    std::shared_ptr<const data::sound::SoundArchive> banks;  // the census, the music banks' loader
    std::shared_ptr<const data::sound::SoundTables> sound_tables;
    data::FoodVoiceTable food_voices{};
    data::ReleaseData release;  // the embedded streams
    std::string output_label = "headless";
    std::string output_failure;  // why output is absent once a start was tried
    std::optional<AudioOutput> output;  // last: stopped before the rest goes
};

/// The system around an engine built from the effect bank; no output yet.
std::unique_ptr<SoundSystem> make_sound_system(std::shared_ptr<const data::DiscImage> disc,
                                               std::shared_ptr<const data::sound::SoundArchive> banks,
                                               const data::FoodVoiceTable& food_voices,
                                               data::sound::SoundBank effect_bank, data::ReleaseData release);

/// Starts the output stream over the system's engine, replacing any stream it had; false with output_failure set
/// when it does not start.
bool start_sound_output(SoundSystem& sound, platform::AudioHost& host);
/// As above on SDL's default output device.
bool start_sound_output(SoundSystem& sound);

/// The bytes of a voice line: its size rounded up to 2,048 and at least 32,768, from its offset; nothing for a
/// negative offset or a failed read (logged with path, offset and error).
std::optional<std::vector<std::uint8_t>> read_voice_stream(const data::DiscImage* disc,
                                                           const VoiceStreamRequest& request);

/// A level word 0..256 of a settings volume 0..1, rounded half away from zero; NaN gives 0.
std::uint32_t sound_volume_level(float volume);

void play_effect(SoundSystem& sound, std::uint64_t effect, const std::optional<SoundListener>& listener,
                 const data::NativeVec3& source, std::uint32_t override_flag, std::uint8_t override_note);
void play_system_effect(SoundSystem& sound, std::int32_t effect);
void play_music(SoundSystem& sound, std::uint64_t selector);
void play_music_packed(SoundSystem& sound, std::uint64_t packed);
void apply_music_event(SoundSystem& sound, const MusicEvent& event);
void set_music_variant(SoundSystem& sound, std::uint32_t variant, data::NativeFloat parameter);
void set_sequence_slot(SoundSystem& sound, std::int32_t slot, bool on);
void mark_music_playing(SoundSystem& sound);
void stop_music(SoundSystem& sound);
void fade_out_all_music(SoundSystem& sound);
void stop_all_streams(SoundSystem& sound);
/// True when the line was queued.
bool queue_food_voice(SoundSystem& sound, std::int32_t marker, std::uint32_t food_index);
void queue_stream_kind2(SoundSystem& sound);
void set_voice_stream_mute(SoundSystem& sound, bool muted);
/// The decode error of the embedded stream, with the engine untouched.
std::expected<void, std::string> play_homebrew_music(SoundSystem& sound);
std::expected<void, std::string> play_boss_door_ping(SoundSystem& sound);
void set_sound_volumes(SoundSystem& sound, float se_volume, float bgm_volume);
/// One music-controller step, after each game step's requests.
void update_music_controller(SoundSystem& sound);

}  // namespace ostwend::audio
