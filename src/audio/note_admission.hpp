#pragma once

// Note-on: the sample records a channel's program assigns to a key and velocity, each given a hardware voice
// from the free lists, by reclaiming finished voices or by stealing a less important one.

#include <cstdint>

namespace ostwend::audio {

struct Hsyn;
class RegisterAccess;

void admit_note(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t key, std::uint8_t velocity,
                std::uint8_t note_id, RegisterAccess& target);

}  // namespace ostwend::audio
