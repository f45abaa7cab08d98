#pragma once

// The changes the main thread asks of the sound engine, applied in order between two output buffers.

#include "data/sound/sound_tables.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::audio {

enum class SoundCommandKind : std::uint8_t {
    Messages = 0,          // messages: synthesizer bytes for port 0, delivered at the next tick
    PortLevel = 1,         // target: port, level: its level
    MasterVolume = 2,      // level: both halves of the processor's master volume
    LoadMusicBank = 3,     // bank: the music bank to load
    StopAll = 4,           // the streams stopped, every slot and port stopped and silenced
    SetStereo = 5,         // word: 0 for mono
    SetReverb = 6,         // word: the reverb mode byte
    AttachMusicBank = 7,   // target: the sequence slot whose part is installed
    StartSlot = 8,         // target: sequence slot
    StopSlot = 9,          // target: sequence slot
    StartVoiceStream = 10, // voice: the clip to stream
    StopVoiceStream = 11,
    SelectionState = 12,   // word: a mark the engine ignores
    SetVariantWord = 13,   // word: the sequencer mode
    SwitchVariant = 14,
};

/// A voice line on the disc: the file, the clip's byte offset and size, and the volume pair (left in the high
/// half, right in the low half).
struct VoiceStreamRequest {
    std::string path;
    std::int32_t offset = 0;
    std::int32_t size = 0;
    std::uint32_t volume = 0;
    friend bool operator==(const VoiceStreamRequest&, const VoiceStreamRequest&) = default;
};

/// One command of a sound command list; only the fields of its kind are read.
struct SoundCommand {
    SoundCommandKind kind = SoundCommandKind::Messages;
    std::uint64_t target = 0;
    std::uint16_t level = 0;
    std::uint32_t word = 0;
    std::vector<std::uint8_t> messages;
    data::sound::BankDescriptor bank;
    VoiceStreamRequest voice;
    friend bool operator==(const SoundCommand&, const SoundCommand&) = default;
};

}  // namespace ostwend::audio
