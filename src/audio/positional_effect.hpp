#pragma once

// The synthesizer message of a sound effect played at a point of the scene: program, pan from the emitter's
// bearing against the listener's facing, a rear setting behind the listener, and a note-on whose volume falls
// off with distance. Console arithmetic throughout.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::data::sound {
struct SystemEffectEntry;
}

namespace ostwend::audio {

struct SoundListener {
    data::NativeVec3 position{};
    data::NativeVec3 facing{};  // a point the listener faces; x and y are used
    std::uint32_t centre = 0;   // 1: an emitter straight on the x axis plays centred
    friend bool operator==(const SoundListener&, const SoundListener&) = default;
};

struct EffectPan {
    std::int32_t pan = 63;             // 0..126, 63 centre
    std::uint16_t difference = 0;      // the emitter's angle less the facing angle, 16-bit units
    friend bool operator==(const EffectPan&, const EffectPan&) = default;
};

/// The note volume 0..127 at the emitter's distance (127 without a listener), or -1 when out of range.
std::int32_t effect_distance_volume(const data::sound::SystemEffectEntry& entry, const std::optional<SoundListener>& listener,
                                    const data::NativeVec3& emitter);

/// The pan and the angle between the emitter and the listener's facing (63 and 0 without a listener).
EffectPan effect_pan(const std::optional<SoundListener>& listener, const data::NativeVec3& emitter);

/// The effect's port message (14 bytes, or 19 behind the listener); empty for a silent entry or note, or when
/// the emitter is out of range. Flag bit 0 plays the request's note instead of the entry's.
std::vector<std::uint8_t> build_positional_effect_message(const data::sound::SystemEffectEntry& entry,
                                                          const std::optional<SoundListener>& listener,
                                                          const data::NativeVec3& emitter, std::uint32_t flags,
                                                          std::uint8_t note);

}  // namespace ostwend::audio
