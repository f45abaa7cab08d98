/*
 * Turns game-side requests into changes to the shared sound engine. An operation hands
 * run_sound_operation a lambda that edits the music controller, fills a command list, or both, and
 * the frame around it then executes that list. The lambdas therefore run under both locks, and
 * slow work such as decoding an embedded stream is done before the frame is entered. State that
 * lives across calls sits in the engine's MusicController. Its step counter, advanced by
 * update_music_controller, is the clock that play_system_effect measures repeats against.
 */
#include "audio/sound_api.hpp"

#include "audio/engine_commands.hpp"
#include "data/disc/iso.hpp"
#include "data/sound/sound_archive.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/sound/sound_tables.hpp"
#include "platform/audio_device.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace ostwend::audio {

namespace {

constexpr std::uint64_t HOMEBREW_MUSIC_FADE = HOMEBREW_MUSIC_FADE_FRAMES;
// Fade lengths handed to fade_out_parts: stop_music takes the longer one, fade_out_all_music the
// shorter.
constexpr std::uint32_t STOP_MUSIC_FADE_STEPS = 20;
constexpr std::uint32_t FADE_ALL_MUSIC_STEPS = 8;
constexpr std::int32_t SYSTEM_EFFECT_REPEAT_STEPS = 5;

const platform::Logger& sound_api_log() {
    static const platform::Logger log("ostwend_audio::sound_api");
    return log;
}

// The shared frame of every operation: the API lock, the engine's mutex around work and the executor, and the
// voice lines' disc reads with that mutex released.
template <class Work>
void run_sound_operation(SoundSystem& sound, Work&& work) {
    // Held across both engine sections below, so no other operation can slip in while the engine's
    // mutex is released for the disc reads. The mutex is not recursive: work must never call
    // another operation of this API, or the thread deadlocks on itself.
    const std::lock_guard api{sound.api_lock};
    try {
        std::vector<SoundCommand> commands;
        // Without a voice line the list is applied in this same section, so the output never
        // renders a frame between the controller's change and its commands. With one, the list is
        // left intact here because the reads below still need it.
        const bool reads = sound.engine.with_engine([&](SoundEngine& engine) {
            work(engine, commands);
            const bool any = std::any_of(commands.begin(), commands.end(), [](const SoundCommand& c) {
                return c.kind == SoundCommandKind::StartVoiceStream;
            });
            if (!any) apply_sound_requests(engine, *sound.banks, std::move(commands), {});
            return any;
        });
        if (!reads) return;
        PreparedVoiceStreams prepared;
        // One entry per StartVoiceStream, in command order. A failed read still pushes its empty
        // result, so the entries stay lined up with the commands they belong to.
        for (const SoundCommand& c : commands)
            if (c.kind == SoundCommandKind::StartVoiceStream) prepared.push_back(read_voice_stream(sound.disc.get(), c.voice));
        sound.engine.with_engine([&](SoundEngine& engine) {
            apply_sound_requests(engine, *sound.banks, std::move(commands), std::move(prepared));
        });
    } catch (const std::exception& e) {
        // An exception ends the operation here and does not reach the caller. Controller changes
        // made before the throw are not rolled back.
        sound_api_log().error("Sound operation failed error={}", e.what());
    }
}

// Only a playing stream begins to fade. A second call during a fade leaves fade_left alone, so
// repeated requests cannot stretch it, and a stopped stream stays stopped. The renderer marks the
// stream Stopped once fade_left reaches 0.
void fade_engine_streams(SoundEngine& engine) {
    HomebrewMusicPlayer& music = engine.homebrew_music;
    if (music.state == StreamPlayerState::Playing) {
        music.state = StreamPlayerState::Fading;
        music.fade_left = music.fade_length = HOMEBREW_MUSIC_FADE;
    }
    AmbientNoise& noise = engine.ambient_noise;
    if (noise.state == StreamPlayerState::Playing) {
        noise.state = StreamPlayerState::Fading;
        noise.fade_left = AMBIENT_NOISE_FADE_FRAMES;
    }
}

SoundCommand messages_command(std::vector<std::uint8_t> bytes) {
    SoundCommand c;
    c.kind = SoundCommandKind::Messages;
    c.messages = std::move(bytes);
    return c;
}

// Puts the entry in the first empty slot, so entries lie in the order they were asked for. A full
// queue keeps its contents.
void queue_voice_entry(MusicController& c, std::uint8_t entry) {
    c.queue_changed = true;
    for (std::uint8_t& slot : c.voice_queue) {
        if (slot == VOICE_QUEUE_EMPTY) {
            slot = entry;
            return;
        }
    }
}

}  // namespace

std::unique_ptr<SoundSystem> make_sound_system(std::shared_ptr<const data::DiscImage> disc,
                                               std::shared_ptr<const data::sound::SoundArchive> banks,
                                               const data::FoodVoiceTable& food_voices,
                                               data::sound::SoundBank effect_bank, data::ReleaseData release) {
    auto sound = std::make_unique<SoundSystem>();
    // The tables are read through banks here and on the next line, so both must come before banks
    // is moved into the system.
    sound->sound_tables = banks->tables;
    sound->engine = share_sound_engine(build_sound_engine(std::move(effect_bank), banks->tables));
    sound->disc = std::move(disc);
    sound->banks = std::move(banks);
    sound->food_voices = food_voices;
    sound->release = release;
    return sound;
}

bool start_sound_output(SoundSystem& sound, platform::AudioHost& host) {
    // The old stream is dropped before the new one starts, since both would draw frames from the
    // same renderer. If the start then fails, the system is left without output, but its
    // operations still work on the engine.
    sound.output.reset();
    auto output = start_audio_output(sound.engine.renderer, host);
    if (!output) {
        sound.output_failure = std::move(output.error());
        return false;
    }
    sound.output_failure.clear();
    sound.output.emplace(std::move(*output));
    return true;
}

bool start_sound_output(SoundSystem& sound) {
    const auto host = platform::make_sdl_audio_host();
    return start_sound_output(sound, *host);
}

std::optional<std::vector<std::uint8_t>> read_voice_stream(const data::DiscImage* disc,
                                                           const VoiceStreamRequest& request) {
    if (disc == nullptr || request.offset < 0) return std::nullopt;
    const std::int64_t size = request.size;
    // Rounds up to whole units in 64 bits, so a size near the 32-bit limit cannot overflow. A size
    // of 40,000 gives 40,960; a size of 5,000 gives 6,144, which the next line raises to 32,768. A
    // zero or negative size also reads the minimum, and the disc budget caps the result.
    std::uint64_t count = size <= 0 ? 0 : (static_cast<std::uint64_t>(size) + VOICE_READ_UNIT - 1) / VOICE_READ_UNIT * VOICE_READ_UNIT;
    count = std::min(std::max(count, VOICE_READ_MINIMUM), data::DISC_READ_BUDGET);
    auto bytes = data::read_disc_file_range(*disc, request.path, static_cast<std::uint64_t>(request.offset), count);
    if (!bytes) {
        sound_api_log().error("Voice stream could not be read path={} offset={} error={}", request.path,
                              request.offset, bytes.error().message);
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::uint32_t sound_volume_level(float volume) {
    // NaN must go first: it fails every comparison below and would reach the integer cast, which
    // is undefined for it. Values above 1, infinity included, give 256 and negative ones give 0.
    // As an example, 0.3 scales to 76.8 and becomes 77.
    if (std::isnan(volume)) return 0;
    if (volume > 1.0f) return 256;
    const float scaled = std::round(std::max(volume, 0.0f) * 256.0f);
    if (scaled <= 0.0f) return 0;
    if (scaled >= 256.0f) return 256;
    return static_cast<std::uint32_t>(scaled);
}

void play_effect(SoundSystem& sound, std::uint64_t effect, const std::optional<SoundListener>& listener,
                 const data::NativeVec3& source, std::uint32_t override_flag, std::uint8_t override_note) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        const auto& effects = engine.sound_tables->system_effects;
        // An index past the table leaves the command list empty, so the operation ends without a
        // sound.
        if (effect >= effects.size()) return;
        commands.push_back(messages_command(
            build_positional_effect_message(effects[effect], listener, source, override_flag, override_note)));
    });
}

void play_system_effect(SoundSystem& sound, std::int32_t effect) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        const auto& effects = engine.sound_tables->system_effects;
        if (effect < 0 || static_cast<std::size_t>(effect) >= effects.size()) return;
        MusicController& c = engine.music_controller;
        // Effects 17 to 19 each remember the step they last started on, and a repeat within five
        // steps is swallowed. With a last start at step 100, a request at 104 is dropped and one
        // at 105 plays. A dropped request does not move the remembered step, so constant requests
        // still sound every fifth step. The lower bound lets an effect play when the remembered
        // step lies far ahead of the counter.
        if (effect >= 17 && effect <= 19) {
            std::int32_t& last = c.system_effect_steps[static_cast<std::size_t>(effect - 17)];
            const std::int64_t since = std::int64_t{c.step_counter} - last;
            if (since < SYSTEM_EFFECT_REPEAT_STEPS && since > -SYSTEM_EFFECT_REPEAT_STEPS) {
                // A swallowed request still issues a Messages command, only with no bytes in it.
                commands.push_back(messages_command({}));
                return;
            }
            last = static_cast<std::int32_t>(c.step_counter);
        }
        const data::sound::SystemEffectEntry& e = effects[static_cast<std::size_t>(effect)];
        // A program with its top bit set cannot be a MIDI data byte, so such an entry sends no
        // notes.
        if ((e.program & 0x80) != 0) {
            commands.push_back(messages_command({}));
            return;
        }
        // A MIDI program change followed by a note-on for the same channel; the program has to
        // come first to apply to the note. Channel 2 gives C2 program, 92 note volume. The masks
        // keep note and volume below 0x80, where they cannot be taken for status bytes.
        const auto channel = static_cast<std::uint8_t>(e.channel & 0x0F);
        commands.push_back(messages_command({static_cast<std::uint8_t>(0xC0 | channel), e.program,
                                             static_cast<std::uint8_t>(0x90 | channel),
                                             static_cast<std::uint8_t>(e.note & 0x7F),
                                             static_cast<std::uint8_t>(e.base_volume & 0x7F)}));
    });
}

void play_music(SoundSystem& sound, std::uint64_t selector) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        const auto& cues = engine.sound_tables->music_cues;
        if (selector >= cues.size()) return;
        start_music_entry(engine.music_controller, *engine.sound_tables, cues[selector], commands);
    });
}

void play_music_packed(SoundSystem& sound, std::uint64_t packed) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        // Unlike play_music, nothing is checked against the cue table here; the packed value goes
        // on as it came.
        start_music_packed(engine.music_controller, *engine.sound_tables, packed, commands);
    });
}

void apply_music_event(SoundSystem& sound, const MusicEvent& event) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        music_event_parts(engine.music_controller, event, commands);
    });
}

void set_music_variant(SoundSystem& sound, std::uint32_t variant, data::NativeFloat parameter) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        switch_music_variant(engine.music_controller, variant, parameter, commands);
    });
}

void set_sequence_slot(SoundSystem& sound, std::int32_t slot, bool on) {
    // Rejected before the cast, which would turn -1 into slot 4,294,967,295.
    if (slot < 0) return;
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        set_part_playing(engine.music_controller, static_cast<std::uint32_t>(slot), false, on, commands);
    });
}

void mark_music_playing(SoundSystem& sound) {
    run_sound_operation(sound, [](SoundEngine& engine, std::vector<SoundCommand>&) {
        // Sets the flag alone: no command is issued and no part is started.
        engine.music_controller.music_active = true;
    });
}

void stop_music(SoundSystem& sound) {
    run_sound_operation(sound, [](SoundEngine& engine, std::vector<SoundCommand>&) {
        engine.music_controller.music_active = false;
        fade_out_parts(engine.music_controller, STOP_MUSIC_FADE_STEPS);
    });
}

void fade_out_all_music(SoundSystem& sound) {
    // Fades the program's own streams together with the sequenced parts, but leaves music_active
    // as it was, unlike stop_music.
    run_sound_operation(sound, [](SoundEngine& engine, std::vector<SoundCommand>&) {
        fade_engine_streams(engine);
        fade_out_parts(engine.music_controller, FADE_ALL_MUSIC_STEPS);
    });
}

void stop_all_streams(SoundSystem& sound) {
    std::optional<PingPlayer> dropped;  // freed once the locks are released
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>&) {
        fade_engine_streams(engine);
        // The ping has no fade and goes silent at once, while the music and noise fade out.
        dropped.swap(engine.ping);
        engine.music_controller.music_active = false;
        engine.music_controller.stream_mode = false;
    });
}

bool queue_food_voice(SoundSystem& sound, std::int32_t marker, std::uint32_t food_index) {
    // Can be tested without a lock because the table is filled in make_sound_system and only read
    // here.
    if (marker != FOOD_VOICE_MARKER || food_index >= sound.food_voices.size()) return false;
    bool queued = false;
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>&) {
        const data::FoodVoiceEntry& entry = sound.food_voices[food_index];
        MusicController& c = engine.music_controller;
        // An offset of -1 marks a food without a voice line. This and the mute are decided under
        // the engine's mutex, since the mute flag belongs to the controller.
        if (entry.offset == -1 || c.voice_muted) return;
        // The controller holds a single request, and the queue entry only says that a start is
        // due. The request is written first, and a later line replaces the one stored here.
        c.voice_request = {std::string{FOOD_VOICE_FILE}, entry.offset, static_cast<std::int32_t>(entry.size),
                           FOOD_VOICE_VOLUME};
        queue_voice_entry(c, VOICE_QUEUE_START);
        queued = true;
    });
    return queued;
}

void queue_stream_kind2(SoundSystem& sound) {
    run_sound_operation(sound, [](SoundEngine& engine, std::vector<SoundCommand>&) {
        MusicController& c = engine.music_controller;
        if (!c.kind2_blocked) queue_voice_entry(c, VOICE_QUEUE_STOP);
    });
}

void set_voice_stream_mute(SoundSystem& sound, bool muted) {
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>&) {
        // The flag makes queue_food_voice refuse new lines; no stop command is issued for a line
        // already streaming.
        engine.music_controller.voice_muted = muted;
    });
}

std::expected<void, std::string> play_homebrew_music(SoundSystem& sound) {
    // Decoding happens before any lock is taken, so the output keeps rendering meanwhile and a
    // failure returns with nothing changed.
    auto decoded = decode_homebrew_music(sound.release);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    HomebrewMusicPlayer previous;  // its samples are freed once the locks are released
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        // The three sequence parts are switched off first, so the decoded music does not play over
        // them.
        for (std::uint32_t part = 0; part < 3; ++part) set_part_playing(engine.music_controller, part, false, false, commands);
        previous = std::exchange(engine.homebrew_music, std::move(*decoded));
        // Playback always restarts from the first sample, and the ambient noise restarts with it,
        // even if both were already playing or fading.
        engine.homebrew_music.state = StreamPlayerState::Playing;
        engine.homebrew_music.position = 0;
        engine.ambient_noise = start_ambient_noise();
    });
    return {};
}

std::expected<void, std::string> play_boss_door_ping(SoundSystem& sound) {
    auto decoded = decode_ping_stream(sound.release);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    std::optional<PingPlayer> previous;
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>&) {
        // The swap moves the old player out and leaves the engine's slot empty for emplace, so the
        // old samples are destroyed with previous, after the locks are released.
        previous.swap(engine.ping);
        engine.ping.emplace(std::move(*decoded));
        engine.ping->position = 0;
    });
    return {};
}

void set_sound_volumes(SoundSystem& sound, float se_volume, float bgm_volume) {
    const std::uint32_t se = sound_volume_level(se_volume);
    const std::uint32_t bgm = sound_volume_level(bgm_volume);
    run_sound_operation(sound, [&](SoundEngine& engine, std::vector<SoundCommand>&) {
        MusicController& c = engine.music_controller;
        // The changed flags are raised only when the rounded level differs, so passing the same
        // settings repeatedly marks nothing. Volumes 0.5 and 0.501 both give 128 and count as
        // equal. A flag already raised is not cleared here.
        if (c.se_level != se) {
            c.se_level = se;
            c.se_changed = true;
        }
        if (c.bgm_level != bgm) {
            c.bgm_level = bgm;
            c.bgm_changed = true;
        }
    });
}

void update_music_controller(SoundSystem& sound) {
    run_sound_operation(sound, [](SoundEngine& engine, std::vector<SoundCommand>& commands) {
        music_controller_frame(engine.music_controller, commands);
        // Counted after the controller's frame, so that frame still sees the old step. Skipping
        // this call would freeze the repeat window of play_system_effect.
        ++engine.music_controller.step_counter;
        report_synth_faults(engine.hsyn);
    });
}

}  // namespace ostwend::audio
