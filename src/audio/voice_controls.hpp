#pragma once

// The synthesizer's MIDI-like port messages, the channel controllers, the voice updates they send and the
// channel events that hold, release and free voices.

#include <cstdint>
#include <memory>
#include <span>

namespace ostwend::data::sound {
struct HdBank;
}

namespace ostwend::audio {

struct Hsyn;
class RegisterAccess;

enum VoiceUpdateKind : std::uint8_t {
    UPDATE_VOLUME = 0,
    UPDATE_EXPRESSION = 1,
    UPDATE_BEND = 2,
    UPDATE_PAN = 4,
    UPDATE_MODULATION = 5,
};

struct VoiceUpdate {
    std::uint8_t kind = UPDATE_VOLUME;
    std::int64_t value = 0;        // volume, expression, bend, pan or depth value
    std::uint64_t volume = 128;    // the channel volume, for kinds 0 and 1
    bool mono = false;             // for kind 4
    bool from_breath = false;      // for kind 5: breath instead of the modulation wheel
};

/// Which voices of a channel an update reaches: all, or those of a note id (127 = any) and perhaps a key.
struct VoiceSelector {
    bool all = true;
    std::uint64_t note_id = 127;
    std::uint64_t key = 0;
    bool key_matters = false;
};

enum ChannelEventKind : std::uint8_t {
    EVENT_NOTE_OFF = 0,
    EVENT_DAMPER_RELEASED = 1,
    EVENT_ALL_NOTES_OFF = 2,
    EVENT_ALL_SOUND_OFF = 3,
    EVENT_EXCLUSIVE_GROUP = 4,
};

/// A note-off event word: key, damper-down bit and note id (255 = any).
constexpr std::uint64_t note_off_event(std::uint64_t key, bool damper_down, std::uint64_t note_id) {
    return EVENT_NOTE_OFF | (key & 0xFF) << 8 | (damper_down ? 1ull << 16 : 0) | (note_id & 0xFF) << 32;
}

void run_port_messages(Hsyn& hsyn, unsigned port, std::span<const std::uint8_t> bytes, RegisterAccess& target);
void control_change(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t controller, std::uint8_t value,
                    RegisterAccess& target);
void apply_voice_update(Hsyn& hsyn, unsigned port, unsigned channel, const VoiceSelector& selector,
                        const VoiceUpdate& update);
void channel_event(Hsyn& hsyn, unsigned port, unsigned channel, std::uint64_t event, RegisterAccess* target);
void all_notes_off(Hsyn& hsyn, unsigned port);
void all_sound_off(Hsyn& hsyn, unsigned port, RegisterAccess& target);
void reset_all_controllers(Hsyn& hsyn, unsigned port);
void attach_port_bank(Hsyn& hsyn, unsigned port, std::shared_ptr<const data::sound::HdBank> bank,
                      std::uint32_t sample_base);

/// Applies an update to one voice's parameters; the registers follow at the voice's next refresh. False when the
/// voice's program is gone from its bank.
struct VoiceParameters;
bool update_voice_parameter(VoiceParameters& params, const VoiceUpdate& update);

}  // namespace ostwend::audio
