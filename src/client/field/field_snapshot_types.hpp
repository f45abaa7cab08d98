#pragma once

// What the field keeps of the area server's per-player records: the admission entry as the field reads it, the
// other players of the scene with their bodies and smoothers, and the local character's server-reported motion.

#include "client/effects/common/ribbon_records.hpp"
#include "client/field/action_tracker.hpp"
#include "client/field/running_dust.hpp"
#include "client/town/remote_motion.hpp"
#include "protocol/admission/location.hpp"
#include "world/character/avatar.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::client {

/// The action part of an admission entry (its bytes 72..103).
struct EntryAction {
    std::array<float, 2> map_position{};  // 72..79
    std::uint64_t word_a = 0;             // 80..87
    std::uint32_t action_word = 0;        // 88..91, one performance of the action
    std::uint64_t word_b = 0;             // 92..99: low u16, next u16, top u16 the UI value
    std::uint8_t state = 0;               // 100: 4 ghost, the character is down
    std::uint8_t kind = 0;                // 101
    std::uint8_t tag = 2;                 // 102: 2 no action
    std::uint8_t last = 0;                // 103
    friend bool operator==(const EntryAction&, const EntryAction&) = default;
};

inline constexpr std::uint8_t ENTRY_NO_ACTION = 2;

/// One player of an area-instance snapshot (168 bytes in the game's memory; the offsets are those bytes).
struct AdmissionEntry {
    std::uint64_t presence = 0;                  // 0..7: 0 present, 1 present and defeated, 2 absent
    std::array<std::uint8_t, 24> defeat_key{};   // 8..31
    std::uint32_t bind_flag = 0;                 // 32..35
    std::uint32_t bind_id = 0;                   // 36..39
    protocol::AreaLocation location;             // 40..47
    std::array<float, 3> position{};             // 48..59
    float facing = 0.0f;                         // 60..63
    std::uint32_t report_frame = 0;              // 64..67
    EntryAction action;                          // 72..103
    std::array<std::uint8_t, 16> identity{};     // 104..119
    std::uint64_t status = 0;                    // 120..127, low i16 the remaining life
    std::uint64_t conditions = 0;                // 128..135
    std::int16_t action_hold = 0;                // 136..137
    std::uint16_t action_hold_frames = 0;        // 138..139
    std::int16_t arrival = 0;                    // 140..141
    std::uint16_t arrival_frames = 0;            // 142..143
    std::uint16_t server_hold = 0;               // 144..145
    std::uint16_t server_hold_frames = 0;        // 146..147
    std::array<std::uint8_t, 4> appearance{};    // 148..151
    std::uint32_t player_id = 0;                 // 152..155
    std::uint16_t weapon_id = 0;                 // 156..157
    std::uint8_t weapon_category = 0;            // 158
    std::uint32_t pending = 0;                   // 160..163, 0 when complete
    std::uint8_t spell_bound = 0;                // 164
    std::uint8_t tail_byte = 255;                // 165, 255 no effect
    friend bool operator==(const AdmissionEntry&, const AdmissionEntry&) = default;
};

inline constexpr std::uint64_t ENTRY_PRESENT = 0;
inline constexpr std::uint64_t ENTRY_DEFEATED = 1;
inline constexpr std::uint64_t ENTRY_ABSENT = 2;

/// The entry's remaining life (the status value's low i16).
constexpr std::int16_t entry_life(const AdmissionEntry& entry) { return static_cast<std::int16_t>(entry.status); }

/// What a remote player's body is made of.
struct RemoteBody {
    world::Avatar avatar;
    std::vector<RibbonRecord> ribbon;
    std::uint8_t character_class = 0;
};

/// Another player of the scene.
struct FieldRemotePlayer {
    RemoteBody body;
    RemoteMotion motion;
    std::array<float, 4> last_position{};
    std::uint32_t last_frame = 0;   // the report frame of the last position
    std::uint8_t hold = 0;
    std::uint16_t hold_frames = 0;
    std::uint8_t arrival = 0;
    std::uint16_t arrival_frames = 0;
    ActionTracker action;
    std::uint32_t act = 0;          // motion-animation state: 0, 5, 6, 12 or 13
    std::uint32_t clip_time = 0;
    std::uint32_t page_frame = 0;   // the last applied page's frame number
    std::array<std::uint8_t, 4> appearance{};
    std::uint8_t latch = 0;         // cleared when a hold starts
    std::uint8_t down = 0;
    std::uint64_t conditions = 0;
    std::uint8_t effect_byte = 255;

    // Presentation, kept by the frame's player pass
    std::uint32_t action_flags = 0;  // bit 2 slowed, bit 22 hasted
    std::uint8_t stance = 0;         // 2 bits
    world::ClipCursor action_cursor;
    std::uint32_t high_water = 0;    // the furthest clip time whose events were taken
    std::array<float, 3> shown{};    // the sampled position
    float facing = 0.0f;
    std::uint8_t cache_present = 0;  // the reduced-rate pose cache
    std::uint32_t cache_act = 0;
    std::uint32_t cache_time = 0;
    RunningDustLatch dust_latch;
};

/// The local character's server-reported motion.
struct FieldServerMotion {
    std::array<float, 3> position{};
    float facing = 0.0f;
    std::uint32_t frame = 0;
    std::optional<RemoteMotion> smoother;
};

}  // namespace ostwend::client
