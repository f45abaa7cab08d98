#pragma once

// Program states that the cinematic world's owner records hold: a wood burst with its centre model, and the
// falling thunder bolts with the groups that strike them one after another; and the items the burst programs
// report.

#include "data/effect/cinematic_steps/burst_rise.hpp"
#include "data/effect/cinematic_steps/ramps.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {

inline constexpr std::uint8_t BURST_ITEM_PIECE = 1;
inline constexpr std::uint8_t BURST_ITEM_SOUND = 2;
inline constexpr std::uint8_t BURST_ITEM_MARKER = 3;
inline constexpr std::uint8_t BURST_ITEM_SHAKE = 4;
inline constexpr std::uint32_t BURST_SHAKE_WORD = 0x000A0200;

/// What a burst step made, by tag: a new piece, a sound (position, id, byte), a marker before an end-of-ring
/// sound of a moved owner, a camera shake.
struct BurstItem {
    std::uint8_t tag = BURST_ITEM_PIECE;
    CinematicBurstPiece piece{};
    NativeVec4 position{};
    std::uint16_t sound_id = 0;
    std::uint8_t sound_byte = 0;
    friend constexpr bool operator==(const BurstItem&, const BurstItem&) = default;
};

inline constexpr std::uint8_t WOOD_ITEM_PIECE = 1;
inline constexpr std::uint8_t WOOD_ITEM_SOUND = 2;
inline constexpr std::uint8_t WOOD_ITEM_MARKER = 3;
inline constexpr std::uint8_t WOOD_ITEM_RISEN = 4;
inline constexpr std::uint8_t WOOD_ITEM_SHAKE = 5;

/// What a wood burst's step made, by tag: a new piece, a sound (position, id, optional byte), a marker before
/// an end-of-ring sound of a moved owner, the end of the rise, a camera shake.
struct WoodItem {
    std::uint8_t tag = WOOD_ITEM_PIECE;
    CinematicBurstPiece piece{};
    NativeVec4 position{};
    std::uint16_t sound_id = 0;
    std::optional<std::uint8_t> sound_byte;
    friend constexpr bool operator==(const WoodItem&, const WoodItem&) = default;
};

/// A wood burst's centre model: where it stands and how it grows or shrinks and fades.
struct WoodCore {
    NativeVec4 position{};
    GrowFade growth{};
    friend constexpr bool operator==(const WoodCore&, const WoodCore&) = default;
};

inline constexpr std::uint8_t WOOD_PHASE_RINGS = 0;  // a four-ring burst rises in this phase first
inline constexpr std::uint8_t WOOD_PHASE_LATE_RINGS = 1;
inline constexpr std::uint8_t WOOD_PHASE_SHRINK = 2;

/// A wood burst (kind 4): its origin, the owner's current position, the centre model's offset (its z the
/// model's height), the steps of the current phase, the model, rings (3 or 4) and phase.
struct WoodBurst {
    NativeVec4 origin{};
    NativeVec4 centre{};
    NativeVec4 core_offset{};
    std::uint32_t step = 0;
    WoodCore core{};
    std::uint8_t rings = 3;
    std::uint8_t phase = WOOD_PHASE_RINGS;
    bool finished = false;
    friend constexpr bool operator==(const WoodBurst&, const WoodBurst&) = default;
};

/// A point of a bolt: on the field, and relative to the ring origin (equal in plain coordinates).
struct ThunderPoint {
    NativeVec4 field{};
    NativeVec4 relative{};
    friend constexpr bool operator==(const ThunderPoint&, const ThunderPoint&) = default;
};

inline constexpr std::uint32_t THUNDER_POINTS = 20;
inline constexpr std::uint32_t THUNDER_SEGMENTS = 19;
inline constexpr std::uint32_t THUNDER_GROWING = 0;
inline constexpr std::uint32_t THUNDER_GROWN = 1;
inline constexpr std::uint32_t THUNDER_FADING = 2;

/// A lightning bolt of nineteen segments from start to end; its inner points are thrown again every step.
/// The delay and fired flag belong to the group that holds the bolt.
struct FallingThunder {
    std::array<ThunderPoint, THUNDER_POINTS> points{};
    NativeVec4 start{};
    NativeVec4 end{};
    std::uint32_t segment_count = 0;
    std::uint32_t state = THUNDER_GROWING;
    NativeFloat fade;
    std::int32_t delay = 0;
    bool fired = false;
    bool finished = false;
    friend constexpr bool operator==(const FallingThunder&, const FallingThunder&) = default;
};

/// One drawn segment of a bolt (output type 7).
struct ThunderSegment {
    NativeMat4 transform{};
    NativeFloat fade;
    std::uint64_t fall = 0;  // which of a delayed thunder's six falls drew it; 0 for other bolts
    friend constexpr bool operator==(const ThunderSegment&, const ThunderSegment&) = default;
};

inline constexpr std::size_t THUNDER_GROUP_BOLTS = 8;

/// Up to eight bolts striking round a centre (kind 7); the tier (3 or 4) is only carried into the requests.
struct FallingThunderGroup {
    std::array<std::optional<FallingThunder>, THUNDER_GROUP_BOLTS> bolts{};
    NativeVec4 centre{};
    std::uint32_t count = 0;
    std::uint8_t tier = 3;
    bool finished = false;
    friend constexpr bool operator==(const FallingThunderGroup&, const FallingThunderGroup&) = default;
};

inline constexpr std::uint8_t THUNDER_ITEM_STRUCK = 0;
inline constexpr std::uint8_t THUNDER_ITEM_MOVING = 1;
inline constexpr std::uint8_t THUNDER_ITEM_FINISHED = 2;

/// What a group's step reports: a bolt struck (at its end point), a mark while the owner moves, the group's end
/// (at its centre).
struct ThunderGroupItem {
    std::uint8_t tag = THUNDER_ITEM_STRUCK;
    NativeVec4 point{};
    friend constexpr bool operator==(const ThunderGroupItem&, const ThunderGroupItem&) = default;
};

}  // namespace ostwend::data
