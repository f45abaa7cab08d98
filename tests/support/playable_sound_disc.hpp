#pragma once

// A synthetic sound disc that sounds: the common effects bank and every music bank hold one looping sine sample
// (program 0, volume 127, full sustain), each music bank three SQ files that hold one long note of program 0, and
// system effect 1 plays program 0 on channel 0. Plus the sound system built over it in-process, without output.

#include "audio/sound_api.hpp"
#include "data/disc/iso.hpp"
#include "support/archive_fixture.hpp"
#include "data/sound/sound_archive.hpp"
#include "data/sound/sound_bank.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ostwend::support {

inline constexpr std::int32_t PLAYABLE_SYSTEM_EFFECT = 1;
inline constexpr std::int16_t PLAYABLE_SINE_AMPLITUDE = 12'000;

/// The playable disc's files, built once per program.
const SoundDiscFiles& playable_sound_disc_files();

/// The sound system over a disc of the files written to a scratch folder of that name: census, food voice table
/// and common effects bank as the start-up reads them; release gives the embedded streams. Header-only, so that
/// only the suites that use it link the audio library.
inline std::unique_ptr<audio::SoundSystem> playable_sound_system(const SoundDiscFiles& files, const std::string& name,
                                                          data::ReleaseData release = {}) {
    auto disc = std::make_shared<const data::DiscImage>(open_sound_disc(files, name));
    const data::DiscRevision revision = sound_revision(files);
    auto archive = data::sound::census_sound_banks(*disc, revision);
    EXPECT_TRUE(archive.has_value()) << archive.error().text();
    if (!archive) return nullptr;
    const auto food = data::load_food_voice_table(*disc, revision);
    EXPECT_TRUE(food.has_value()) << food.error().text();
    if (!food) return nullptr;
    auto effects = data::sound::load_common_effects_bank(*archive, *archive->tables);
    EXPECT_TRUE(effects.has_value()) << effects.error().text();
    if (!effects) return nullptr;
    auto banks = std::make_shared<const data::sound::SoundArchive>(std::move(*archive));
    return audio::make_sound_system(std::move(disc), std::move(banks), *food, std::move(*effects), release);
}

/// The shape of a busy system's streams: the homebrew music's length in frames and whether it is fading out (over
/// 20,000 frames) or playing on, and the Ping's length in frames.
struct BusySound {
    std::size_t music_frames = 48'000;
    bool music_fading = false;
    std::size_t ping_frames = 5'000;
};

/// A busy engine over the playable disc: music and the three sequence slots, effect notes on port 0 until every one
/// of the 48 voices sounds, the homebrew music, the ambient noise and the Ping.
inline std::unique_ptr<audio::SoundSystem> busy_sound_system(const std::string& name, const BusySound& shape) {
    auto sound = playable_sound_system(playable_sound_disc_files(), name);
    if (!sound) return nullptr;
    audio::play_music(*sound, 1);
    for (std::int32_t slot = 0; slot < 3; ++slot) audio::set_sequence_slot(*sound, slot, true);
    audio::update_music_controller(*sound);  // the reverb rebuilt after the music's restart
    sound->engine.with_engine([&shape](audio::SoundEngine& e) {
        e.hsyn.ports[0].voice_limit = 48;
        for (std::uint8_t n = 0; n < 48; ++n) {
            const auto ch = static_cast<std::uint8_t>(n % 16);
            const std::uint8_t message[] = {static_cast<std::uint8_t>(0xC0 | ch), 0, static_cast<std::uint8_t>(0x90 | ch),
                                            static_cast<std::uint8_t>(40 + n), 100};
            e.pending_messages.insert(e.pending_messages.end(), std::begin(message), std::end(message));
        }
        std::vector<std::int16_t> music(2 * shape.music_frames);
        for (std::size_t i = 0; i < music.size(); ++i) music[i] = static_cast<std::int16_t>((i * 37) % 20'000 - 10'000);
        if (shape.music_fading)
            e.homebrew_music = {.state = audio::StreamPlayerState::Fading, .fade_left = 20'000, .fade_length = 20'000,
                                .samples = music};
        else
            e.homebrew_music = {.state = audio::StreamPlayerState::Playing, .samples = music};
        e.ambient_noise = audio::start_ambient_noise();
        e.ping = audio::PingPlayer{.samples = std::vector<std::int16_t>(2 * shape.ping_frames, 3'000), .position = 0};
        return 0;
    });
    return sound;
}

}  // namespace ostwend::support
