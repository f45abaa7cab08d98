#pragma once

// Which of a channel's voices a note-off, sustain release, release-all, silence-all or exclusive-group request
// touches, and what happens to each.

#include <array>
#include <cstdint>

namespace ostwend::audio {

enum VoiceRequestKind : std::uint8_t {
    REQUEST_NOTE_OFF = 0,
    REQUEST_SUSTAIN_RELEASE = 1,
    REQUEST_RELEASE_ALL = 2,
    REQUEST_SILENCE_ALL = 3,
    REQUEST_LINKED_CHANNEL = 4,  // the exclusive group: "channel" is the group number
};

enum VoiceActionCode : std::uint8_t {
    ACTION_FREE = 0,
    ACTION_KEY_OFF_AND_FREE = 1,
    ACTION_HOLD = 2,
    ACTION_RELEASE = 3,
    ACTION_END = 255,
};

struct VoiceRequest {
    std::uint8_t kind = REQUEST_NOTE_OFF;
    std::uint8_t channel = 0;
    bool sustain_down = false;
    std::uint32_t note = 255;     // the key; 255 = any
    std::uint32_t note_id = 255;  // the note identifier; 255 = any
};

struct VoiceEntry {
    std::uint8_t voice = 0;
    std::uint32_t note = 0;
    std::uint32_t note_id = 255;
    std::uint32_t flags = 0;  // bit 3: key-on still pending, so it cannot be released
    bool linked = false;      // the voice has parameters
    std::uint8_t linked_channel = 0;  // its exclusive group
};

struct VoiceAction {
    std::uint8_t voice = 0;
    std::uint8_t action = ACTION_END;
    bool flag = false;
    friend bool operator==(const VoiceAction&, const VoiceAction&) = default;
};

/// A channel's three lists: 0 keyed, 1 held by the pedal, 2 released; each in entry order.
struct ChannelVoiceView {
    std::array<std::array<VoiceEntry, 48>, 3> lists{};
    std::array<std::uint8_t, 3> counts{};
};

struct VoiceActionList {
    std::array<VoiceAction, 48 * 3 + 1> actions{};
    std::size_t count = 0;  // the entry at count has action ACTION_END
};

/// The actions a request causes, in list order and entry order.
VoiceActionList select_voice_actions(const VoiceRequest& request, const ChannelVoiceView& view);

}  // namespace ostwend::audio
