/*
 * Brings up the client's sound and adapts raw game requests to the audio engine's calls.
 * start_audio_system opens the disc image, gathers the sound data step by step and returns the
 * text of the first step that fails. start_client_sound turns that failure into a warning and a
 * null result, so the client can go on without sound. The SoundSystemApi methods then unpack bytes
 * and wide integers into the engine's types, and several drop or replace out-of-range values
 * before a cast could wrap them.
 */
#include "client/sound/audio_start.hpp"

#include "data/disc/disc_revision.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/release_data.hpp"
#include "data/sound/sound_archive.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/tables/food_voice_table.hpp"
#include "platform/audio_device.hpp"
#include "platform/logging.hpp"

#include <bit>
#include <cstring>
#include <limits>

namespace ostwend::client {

namespace {

// Assembles four little-endian bytes into the bits of a single-precision value, whatever the
// host's byte order or the pointer's alignment: 00 00 80 3F gives 0x3F800000, which is 1.0. The
// caller must provide four readable bytes.
data::NativeFloat audio_start_float(const std::uint8_t* bytes) {
    return data::NativeFloat{std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                             std::uint32_t{bytes[3]} << 24};
}

}  // namespace

std::expected<std::unique_ptr<audio::SoundSystem>, std::string> start_audio_system(const std::filesystem::path& image,
                                                                                   const data::ReleaseData& release,
                                                                                   platform::AudioHost& host) {
    const auto revision = data::load_disc_revision(release);
    if (!revision) return std::unexpected(revision.error().text());
    auto disc = data::open_disc_image_at(image);
    if (!disc) return std::unexpected(disc.error().text());
    auto shared_disc = std::make_shared<const data::DiscImage>(std::move(*disc));
    auto archive = data::sound::census_sound_banks(*shared_disc, *revision);
    if (!archive) return std::unexpected(archive.error().text());
    const auto food = data::load_food_voice_table(*shared_disc, *revision);
    if (!food) return std::unexpected(food.error().text());
    // Reads from the archive and its tables, so it has to run before the archive is moved into the
    // shared pointer below.
    auto effects = data::sound::load_common_effects_bank(*archive, *archive->tables);
    if (!effects) return std::unexpected(effects.error().text());
    auto banks = std::make_shared<const data::sound::SoundArchive>(std::move(*archive));
    auto sound = audio::make_sound_system(std::move(shared_disc), std::move(banks), *food, std::move(*effects), release);
    // Returns nothing to check: a failed start shows in the system's output and output_failure,
    // and the system is still returned as a success.
    audio::start_sound_output(*sound, host);
    return sound;
}

std::expected<std::unique_ptr<audio::SoundSystem>, std::string> start_audio_system(const std::filesystem::path& image) {
    const auto host = platform::make_sdl_audio_host();
    return start_audio_system(image, data::embedded_release(), *host);
}

std::optional<std::string> audio_output_warning(const audio::SoundSystem& sound) {
    if (sound.output) return std::nullopt;
    // This one failure text gets a shorter wording; every other text is passed on unchanged, so
    // the comparison must match it exactly.
    if (sound.output_failure == "No default audio output device") return std::string{"no sound: no output device"};
    return "no sound: " + sound.output_failure;
}

std::unique_ptr<SoundSystemApi> start_client_sound(const std::filesystem::path& image, bool muted,
                                                   const data::ReleaseData& release, platform::AudioHost& host) {
    // Leaves before the disc is opened, so a muted run does none of the loading.
    if (muted) return nullptr;
    static const platform::Logger log("ostwend_client");
    auto sound = start_audio_system(image, release, host);
    if (!sound) {
        log.warn("no sound: {}", sound.error());
        return nullptr;
    }
    if (const auto warning = audio_output_warning(**sound)) log.warn("{}", *warning);
    return std::make_unique<SoundSystemApi>(std::move(*sound));
}

void SoundSystemApi::play_effect(std::int64_t effect, const std::optional<SoundEmitter>& emitter,
                                 const std::array<std::uint8_t, 16>& params, std::uint8_t flag1, std::uint8_t flag2) {
    // A negative effect plays nothing; the cast to unsigned below would turn -1 into the largest
    // 64-bit index.
    if (effect < 0) return;
    const data::NativeVec3 source{audio_start_float(&params[0]), audio_start_float(&params[4]),
                                  audio_start_float(&params[8])};
    // Stays empty for a request without an emitter, so the engine gets the source position and no
    // listener.
    std::optional<audio::SoundListener> listener;
    if (emitter) {
        // The data words already hold float bits and are taken as they are, while the facing point
        // comes as bytes and has to be assembled first. That point has just x and y.
        listener = audio::SoundListener{
            .position = {data::NativeFloat{emitter->data[0]}, data::NativeFloat{emitter->data[1]},
                         data::NativeFloat{emitter->data[2]}},
            .facing = {audio_start_float(&emitter->extra[0]), audio_start_float(&emitter->extra[4]), data::NativeFloat{}},
            .centre = emitter->data[3]};
    }
    audio::play_effect(*sound_, static_cast<std::uint64_t>(effect), listener, source, flag1, flag2);
}

void SoundSystemApi::play_system_effect(std::int64_t entry) {
    // A value that does not fit 32 bits becomes -1 instead of being cut: 0x100000005 would
    // otherwise turn into entry 5.
    const bool fits = entry >= std::numeric_limits<std::int32_t>::min() && entry <= std::numeric_limits<std::int32_t>::max();
    audio::play_system_effect(*sound_, fits ? static_cast<std::int32_t>(entry) : -1);
}

void SoundSystemApi::play_music(std::int64_t selector) {
    if (selector >= 0) audio::play_music(*sound_, static_cast<std::uint64_t>(selector));
}

void SoundSystemApi::queue_food_voice(std::uint32_t value, std::int64_t offset) {
    // An index outside the table is refused by the API as 16.
    const std::uint32_t index = offset >= 0 && offset < 16 ? static_cast<std::uint32_t>(offset) : 16;
    // The marker keeps its bit pattern and changes only in sign: 0xFFFFFFFF arrives as -1.
    audio::queue_food_voice(*sound_, std::bit_cast<std::int32_t>(value), index);
}

void SoundSystemApi::apply_music_event(std::int32_t code, std::int64_t flag) {
    // Unsigned, so the shifts below bring in zeros. A flag of 0x050100000007 splits into code 7,
    // flag true (byte 0x01) and extra 5.
    const auto b = static_cast<std::uint64_t>(flag);
    audio::apply_music_event(*sound_, audio::MusicEvent{.number = code,
                                                        .code = static_cast<std::uint32_t>(b),
                                                        .flag = (b >> 32 & 0xFF) != 0,
                                                        .extra = static_cast<std::uint8_t>(b >> 40)});
}

void SoundSystemApi::set_sequence_slot(std::uint32_t slot, bool on) {
    audio::set_sequence_slot(*sound_, std::bit_cast<std::int32_t>(slot), on);
}

}  // namespace ostwend::client
