#pragma once

// The ribbon that follows a weapon or limb for a while after an action: coloured on its first step, swung,
// swelling and fading along half a sine wave over its duration, kept on the field ring next to its anchor,
// and drawn as the eight blades of one trail point.

#include "data/effect/trails/trail_blades.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {

inline constexpr std::uint16_t TRAIL_NEW = 0;
inline constexpr std::uint16_t TRAIL_RUNNING = 1;
inline constexpr std::uint16_t TRAIL_ENDING = 2;

struct EffectTrail {
    NativeVec4 position{};  // x and y follow the anchor's period of the ring; the rest is not changed
    std::uint64_t colour_index = 0;  // 0..7
    std::uint32_t head_colour = 0;
    std::uint32_t tail_colour = 0;
    NativeVec4 head_rgb{};  // the head colour's red, green and blue in 0..1, then 0
    NativeFloat swing;  // radians, kept within −π..π
    NativeFloat envelope_angle;
    std::array<NativeFloat, 5> envelope{};  // s, 40 s, 20 s, 10 s and 1.5 s of s = sin(envelope angle)
    std::uint16_t phase = TRAIL_NEW;
    std::int16_t count = 0;  // steps since the phase began
    std::int16_t duration = 0;
    bool active = false;
    friend constexpr bool operator==(const EffectTrail&, const EffectTrail&) = default;
};

inline constexpr std::uint32_t TRAIL_ANCHOR_KEEP = 1;

struct TrailAnchor {
    std::uint32_t mode = 0;  // TRAIL_ANCHOR_KEEP leaves the stored position as it is
    NativeVec4 point{};
};

using TrailSegments = std::optional<TrailBlades>;

/// The trail point and blade angles of the record: the blades reach 40 s from the stored position, 20 s
/// high and 10 s to either side, tilted by the swing, their alpha scaled by 1.5 s, head colour at the foot
/// and tail colour at the top; the attachment's point gives the turn about y (first value) and z (third).
struct TrailFrame {
    TrailPoint point{};
    NativeVec3 angles{};
};
TrailFrame trail_frame(const EffectTrail& trail, const NativeVec4& attachment);

/// One step of an active trail: its eight segments, or none once it has ended.
TrailSegments step_trail_record(EffectTrail& trail, const NativeVec4& attachment, const TrailAnchor& anchor);

}  // namespace ostwend::data
