#pragma once

// The synthesizer driver between the game's sound sources and the sound processor: four message ports of 16
// channels, 48 voice slots with their free, pending and sounding lists, and the per-tick voice lifecycle.

#include "audio/voice_parameters.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::data::sound {
struct HdBank;
}

namespace ostwend::audio {

class RegisterAccess;

inline constexpr std::uint32_t VOICE_FLAG_RISING = 1u << 1;
inline constexpr std::uint32_t VOICE_FLAG_FALLING = 1u << 2;
inline constexpr std::uint32_t VOICE_FLAG_KEY_ON_PENDING = 1u << 3;
inline constexpr std::uint32_t VOICE_STATE_MASK = 3u << 8;
inline constexpr std::uint32_t VOICE_STATE_RELEASED = 0u << 8;
inline constexpr std::uint32_t VOICE_STATE_HELD = 1u << 8;
inline constexpr std::uint32_t VOICE_STATE_KEYED = 2u << 8;
inline constexpr std::uint16_t FORCED_SILENCE_ADSR2 = 0xC021;

/// A list of voice numbers, newest at the front, that never allocates.
class VoiceList {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    /// Entry i from the front.
    std::uint8_t operator[](std::size_t i) const { return items_[i]; }
    std::uint8_t back() const { return items_[count_ - 1]; }
    void push_front(std::uint8_t v);
    void push_back(std::uint8_t v);
    void pop_back() { --count_; }
    bool remove(std::uint8_t v);
    bool contains(std::uint8_t v) const;
    void clear() { count_ = 0; }

    friend bool operator==(const VoiceList& a, const VoiceList& b) {
        return a.count_ == b.count_ && std::equal(a.items_.begin(), a.items_.begin() + a.count_, b.items_.begin());
    }

private:
    std::array<std::uint8_t, 48> items_{};
    std::size_t count_ = 0;
};

struct HsynChannel {
    bool program_selected = false;
    std::uint64_t program = 0;
    std::uint64_t portamento_time = 0;
    std::int64_t bend = 0;
    std::int64_t bend_override = -1;  // bit 15 set = none
    std::uint64_t volume = 128;
    std::uint64_t expression = 128;
    std::uint64_t breath = 0;
    std::uint64_t modulation = 0;
    std::uint64_t expression_override = 255;
    std::uint64_t pan_override = 255;
    std::int64_t pan = 0;
    std::uint64_t damper = 0;
    std::uint64_t portamento_source = 255;
    std::uint8_t bank_select = 0;

    friend bool operator==(const HsynChannel&, const HsynChannel&) = default;
};

struct HsynPort {
    std::array<HsynChannel, 16> channels{};
    std::array<std::array<VoiceList, 3>, 16> channel_voices{};
    std::vector<std::uint8_t> input;
    std::uint64_t priority_offset = 16;
    std::uint64_t voice_limit = 32;
    std::uint64_t level = 256;
    std::shared_ptr<const data::sound::HdBank> bank;
    std::uint32_t sample_base = 0;
    std::uint64_t voice_count = 0;
};

struct VoiceSlot {
    bool routed = false;
    std::uint64_t port = 0;
    std::uint64_t channel = 0;
    std::optional<VoiceParameters> params;
    std::uint64_t priority = 0;
    std::uint64_t key = 0;
    std::uint64_t note_id = 255;
    std::uint64_t last_level = 0;
    std::uint64_t grace = 0;
    std::uint64_t owner_port = 0;
    std::uint32_t flags = 0;
    std::uint8_t free_mark = 255;
};

struct Hsyn {
    std::array<VoiceSlot, 48> slots{};
    std::array<VoiceList, 2> free_voices{};
    std::array<VoiceList, 2> pending_voices{};
    std::array<VoiceList, 2> sounding_voices{};
    std::array<HsynPort, 4> ports{};
    std::array<std::uint32_t, 2> key_on_mask{};
    std::array<std::uint32_t, 2> key_off_mask{};
    std::array<std::array<std::uint32_t, 4>, 2> mix_masks{};  // dry left, dry right, wet left, wet right
    std::array<std::uint32_t, 2> noise_mask{};
    std::uint32_t random_seed = 0x2CEE9D7;
    bool reclaim_armed = true;
    bool mono = false;
    // Bank faults met on the audio thread, reported by report_synth_faults on another.
    bool short_modulation_period_met = false;
    bool short_modulation_period_reported = false;
    std::vector<std::uint8_t> message_scratch;  // a port's taken input, reused so a tick does not allocate
};

/// A fresh driver: every voice free, ports 0 (effects) and 1-3 (music) without banks.
Hsyn new_hsyn();

/// One engine tick: port messages, key-off flush, voice starts and key-on, refresh and reclaim.
void synth_tick(Hsyn& hsyn, RegisterAccess& target);

inline constexpr std::string_view SHORT_MODULATION_PERIOD_TEXT = "Lathrim modulation period rounds to zero ticks";

/// Logs each kind of bank fault the ticks met, once per driver, as a warning; call it outside the audio thread,
/// under the lock that guards the driver (the log allocates).
void report_synth_faults(Hsyn& hsyn);

/// Releases a voice slot, putting it at the front of its core's free list when asked.
void free_voice(Hsyn& hsyn, unsigned voice, bool to_free_list);

/// Moves a routed voice to list 1 (held) or 2 (released) of its channel.
void route_voice(Hsyn& hsyn, unsigned voice, unsigned list);

/// Silences and frees a voice whose state broke an invariant that bank data can reach.
void stop_broken_voice(Hsyn& hsyn, unsigned voice);

/// The register word of a voice register kind.
constexpr std::uint16_t voice_register(unsigned kind, unsigned voice) {
    return static_cast<std::uint16_t>(kind << 8 | (voice % 24) << 1 | voice / 24);
}

}  // namespace ostwend::audio
