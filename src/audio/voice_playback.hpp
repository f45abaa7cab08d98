#pragma once

// Programming a voice at key-on and refreshing it every tick: volume words, pitch, envelope words, mix masks.

#include <cstdint>
#include <utility>

namespace ostwend::audio {

struct Hsyn;
struct VoiceParameters;
class RegisterAccess;

/// The two volume words of a voice for its parameters and port level, phase-inverted when asked.
std::pair<std::uint16_t, std::uint16_t> voice_volume_words(const VoiceParameters& p, std::uint64_t port_level);

/// The voice's pitch offset in 1/128 semitone: modulator, portamento and bend.
std::int32_t voice_pitch_offset(const VoiceParameters& p);

/// Programs a pending voice and marks it for key-on.
void start_voice(Hsyn& hsyn, unsigned voice, RegisterAccess& target);

/// One tick of a sounding voice; false when the voice was freed.
bool refresh_voice(Hsyn& hsyn, unsigned voice, std::uint32_t end_flags, RegisterAccess& target);

}  // namespace ostwend::audio
