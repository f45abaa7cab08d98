/*
 * Draws a body once with a tint taken from two values. Both public presentations build a clip
 * cursor, then share one routine that sets the layers, swaps the body's blend if needed, presents
 * the body and puts blend and colour back. They differ only in where the clip words, angles and
 * directional flag come from.
 */
#include "client/effects/combat/receiving_colour.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"

#include <algorithm>

namespace ostwend::client {
namespace {

// The body's own blend stays with the body; the dead-state blend only holds for the one presentation.
void receiving_present(desktop::Layers& layers, data::NativeFloat a, data::NativeFloat b, const ReceivingBody& in,
                       const world::ClipCursor& cursor, const std::array<float, 3>& position,
                       const std::array<float, 3>& angles, float opacity, std::uint8_t fixed_directional) {
    const ReceivingTint tint = receiving_tint(a, b);
    layers.alpha = tint.colour;
    layers.far = data::host_single(tint.word);
    // The body is held by reference, so the override changes the caller's object and has to be
    // restored after the draw. Without a dead-state blend the body's own value is used as it is.
    const std::optional<std::uint8_t> saved_blend = in.body.blend_override;
    if (in.dead_blend) in.body.blend_override = in.dead_blend;
    world::ClumpShading shading;
    world::present_body_at(in.body, layers, in.view, cursor, position, angles, opacity, in.rig, fixed_directional,
                           {}, shading);
    in.body.blend_override = saved_blend;
    // Only the colour is reset; layers.far keeps the tint's word until something else sets it.
    layers.alpha = RECEIVING_NEUTRAL_COLOUR;
}

}  // namespace

ReceivingTint receiving_tint(data::NativeFloat a, data::NativeFloat b) {
    const auto [n, w] = data::native_fixed_pair(a, b);
    // Keeping the low byte means 1.0 gives the neutral 128 and 1.5 gives 192, while 2.0 reaches
    // 256 and wraps to 0.
    return {static_cast<std::uint8_t>(n), w};
}

world::ClipCursor receiving_cursor(std::span<const std::uint64_t> clips, std::int16_t pose,
                                   const std::array<std::uint32_t, 3>& words) {
    // Pose -3 reads entry 0 and pose 40 reads entry 25. The list needs to reach only the clamped
    // entry, and a shorter one is an invariant failure.
    const auto i = static_cast<std::size_t>(std::clamp<std::int16_t>(pose, 0, RECEIVING_LAST_POSE));
    if (clips.size() <= i) data::invariant_failure("receiving body clip list covers its pose");
    return {.clip = clips[i], .frame = words[0], .sample_frame = words[1], .step = words[2]};
}

void present_receiving_body(desktop::Layers& layers, data::NativeFloat a, data::NativeFloat b,
                            const ReceivingBody& body, const ReceivingPlacement& placement) {
    const world::ClipCursor cursor = receiving_cursor(body.clips, placement.pose, placement.clip_words);
    // The heading becomes the third angle with the other two at zero, and the fixed directional
    // light stays off.
    receiving_present(layers, a, b, body, cursor, placement.position, {0.0f, 0.0f, placement.heading},
                      placement.opacity, 0);
}

void present_receiving_actor(desktop::Layers& layers, data::NativeFloat a, data::NativeFloat b,
                             const ReceivingBody& body, const ReceivingActor& actor) {
    // A clip_time of 0x0000000500000003 splits into frame 3 and sample frame 5.
    const world::ClipCursor cursor =
        receiving_cursor(body.clips, actor.pose,
                         {static_cast<std::uint32_t>(actor.clip_time), static_cast<std::uint32_t>(actor.clip_time >> 32),
                          actor.clip_step});
    receiving_present(layers, a, b, body, cursor, actor.position, actor.angles, actor.opacity,
                      static_cast<std::uint8_t>((actor.flags >> 18) & 1u));
}

}  // namespace ostwend::client
