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


}  // namespace ostwend::support
