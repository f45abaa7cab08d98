#pragma once

// The music controller: turns the game's music selections into sound commands (load the bank, install and start
// the parts, set their port levels), fades the parts frame by frame, follows music events and variants, and
// hands the queued voice lines to the engine. It never touches the synthesizer itself.

#include "audio/sound_command.hpp"
#include "data/native/native_float.hpp"
#include "data/sound/sound_tables.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ostwend::audio {

enum FadeMode : std::uint8_t {
    FADE_NONE = 0,
    FADE_TO_LEVEL = 1,
    FADE_AND_STOP = 3,  // the part is turned off when the fade ends
};

/// A part level fading over frames, indexed by sequence slot.
struct PartFade {
    std::int32_t step = 0;  // subtracted from level every frame
    std::int32_t frames_left = 0;
    std::int32_t level = 0;  // 256 x port level
    std::uint16_t target = 0;
    std::uint8_t mode = FADE_NONE;
    friend bool operator==(const PartFade&, const PartFade&) = default;
};

enum VoiceQueueEntry : std::uint8_t {
    VOICE_QUEUE_EMPTY = 0,
    VOICE_QUEUE_START = 1,
    VOICE_QUEUE_STOP = 2,
};

struct MusicController {
    std::uint32_t part_count = 0;  // parts installed by the last start, 0..3
    std::array<std::uint16_t, 4> port_levels{256, 0, 0, 0};  // the last level sent for ports 0..3
    std::array<PartFade, 3> fades{};
    VoiceStreamRequest voice_request;
    std::array<std::uint8_t, 2> voice_queue{};  // VoiceQueueEntry
    bool queue_changed = false;
    std::uint32_t master_level = 256;
    std::uint32_t se_level = 256;
    std::uint32_t bgm_level = 256;
    std::array<data::sound::SequencePart, 3> part_map{{{0, 1, 0}, {1, 2, 0}, {2, 3, 0}}};
    std::array<std::int32_t, 3> part_states{-1, -1, -1};  // 1 on, 0 off, -1 off since a start
    std::uint32_t state = 0;  // the kind of music playing, 0..7
    std::uint32_t variant = 0;
    std::uint32_t arrangement = 0;
    bool switchable = false;
    bool variant_active = false;
    std::uint32_t selected_variant = 0;
    bool music_active = false;
    bool starting = false;
    bool started = false;
    bool voice_muted = false;  // also selects part 1 as the wanted part
    std::uint32_t current_part = 0;
    bool reset_pending = false;
    bool reverb_reset_pending = false;
    bool se_changed = false;
    bool bgm_changed = false;
    // Kept for the sound API.
    std::uint32_t step_counter = 0;
    std::array<std::int32_t, 3> system_effect_steps{};  // step counter when system effects 17, 18, 19 last played
    bool kind2_blocked = false;
    bool stream_mode = false;
    friend bool operator==(const MusicController&, const MusicController&) = default;
};

/// A game music event: its number, code, flag and extra byte.
struct MusicEvent {
    std::int32_t number = 0;
    std::uint32_t code = 0;
    bool flag = false;
    std::uint8_t extra = 0;
};

/// Starts the music a cue names: reset, bank load, parts installed and levelled, one part turned on. A cue that
/// does not resolve to a bank changes nothing.
void start_music_entry(MusicController& controller, const data::sound::SoundTables& tables,
                       const data::sound::MusicCue& cue, std::vector<SoundCommand>& commands);

/// Starts the music a packed selector names; one that does not resolve only resets port 0's level.
void start_music_packed(MusicController& controller, const data::sound::SoundTables& tables, std::uint64_t packed,
                        std::vector<SoundCommand>& commands);

/// The controller's step of one game frame: part switching and fades, the voice queue, changed levels and resets.
void music_controller_frame(MusicController& controller, std::vector<SoundCommand>& commands);

/// Turns on the parts a game music event selects for the playing music.
void music_event_parts(MusicController& controller, const MusicEvent& event, std::vector<SoundCommand>& commands);

/// Moves between the two variants of switchable music; x sets the level of variant 0 by distance.
void switch_music_variant(MusicController& controller, std::uint32_t variant, data::NativeFloat x,
                          std::vector<SoundCommand>& commands);

/// Fades every installed part out over frames and stops it at the end.
void fade_out_parts(MusicController& controller, std::uint32_t frames);

/// Turns a part on (at its level, 0 when muted) or off; parts beyond the part count are ignored.
void set_part_playing(MusicController& controller, std::uint32_t part, bool muted, bool on,
                      std::vector<SoundCommand>& commands);

/// Variant 0's level for a distance: 128 at 3500, falling linearly to 0 at 0 and 7000.
std::uint16_t variant_level_from_distance(data::NativeFloat x);

}  // namespace ostwend::audio
