#pragma once

// The tint of a character that receives a combat effect: the layers' colour scale and far value are set for
// exactly one body presentation, and the colour goes back to neutral (128) afterwards.

#include "data/native/native_float.hpp"
#include "world/model/model_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct Body;
}

namespace ostwend::client {

inline constexpr std::uint32_t RECEIVING_NEUTRAL_COLOUR = 128;
inline constexpr std::int16_t RECEIVING_LAST_POSE = 25;

/// The colour (a × 128 rounded half up, its low byte) and the colour word (b + 2b) of a tint.
struct ReceivingTint {
    std::uint8_t colour = 128;
    data::NativeFloat word;
    friend constexpr bool operator==(const ReceivingTint&, const ReceivingTint&) = default;
};
ReceivingTint receiving_tint(data::NativeFloat a, data::NativeFloat b);

/// What both presentations share: the body with its clip list (by pose index), the view and lights, and the
/// dead-state blend of the character table, when it reports one.
struct ReceivingBody {
    world::Body& body;
    std::span<const std::uint64_t> clips;
    const world::Matrix4& view;
    const world::LightRig& rig;
    std::optional<std::uint8_t> dead_blend;
};

/// The cursor of the pose: entry min(max(pose, 0), 25) of the clip list with the clip words. The list must hold
/// that entry (the field tints only bodies whose lists cover it).
world::ClipCursor receiving_cursor(std::span<const std::uint64_t> clips, std::int16_t pose,
                                   const std::array<std::uint32_t, 3>& words);

/// A body placed by position and heading: three clip words (frame, sample frame, step).
struct ReceivingPlacement {
    std::int16_t pose = 0;
    std::array<std::uint32_t, 3> clip_words{};
    std::array<float, 3> position{};
    float heading = 0.0f;
    float opacity = 1.0f;
};
void present_receiving_body(desktop::Layers& layers, data::NativeFloat a, data::NativeFloat b,
                            const ReceivingBody& body, const ReceivingPlacement& placement);

/// A character record: the clip words as a u64 (frame low, sample frame high) and a u16 step; bit 18 of the flag
/// word asks for the fixed directional light.
struct ReceivingActor {
    std::int16_t pose = 0;
    std::uint64_t clip_time = 0;
    std::uint16_t clip_step = 256;
    std::array<float, 3> position{};
    std::array<float, 3> angles{};
    std::uint32_t flags = 0;
    float opacity = 1.0f;
};
void present_receiving_actor(desktop::Layers& layers, data::NativeFloat a, data::NativeFloat b,
                             const ReceivingBody& body, const ReceivingActor& actor);

}  // namespace ostwend::client
