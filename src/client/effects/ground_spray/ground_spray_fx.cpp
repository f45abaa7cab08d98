/*
 * Hands out free effect slots and finds the nearest of several points with its heading. Both work
 * on what the caller passes in and keep no state here.
 */
#include "client/effects/ground_spray/ground_spray_fx.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat NO_POINT_DISTANCE{0x461C4000u};  // 10000.0

}  // namespace

// Marks the slot active under a fresh serial but leaves its content free. The caller must write
// the content before the next claim, or the same index is handed out again. A full pool uses up no
// serial.
std::optional<ClaimedSlot> claim_free_slot(FieldEffectState& state) {
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        if (!std::holds_alternative<FreeEffectSlot>(state.slots[i])) continue;
        if (i >= state.activity.size() || i >= state.stop_flags.size())
            data::invariant_failure("effect slot outside its activity and stop flags");
        const std::uint32_t serial = state.serial_counter++;
        state.activity[i] = {1, serial};
        state.stop_flags[i] = 0;
        return ClaimedSlot{i, serial};
    }
    return std::nullopt;
}

PointBearing nearest_point_bearing(const data::CoordinateSpace& space, const NativeVec4& reference,
                                   std::span<const NativeVec4> points, NativeFloat fallback_heading) {
    using namespace data::native_operators;
    std::optional<PointBearing> best;
    for (const NativeVec4& p : points) {
        const NativeVec4 d = space.kind == data::COORDINATE_PLAIN
                                 ? NativeVec4{p[0] + -reference[0], p[1] + -reference[1], {}, {}}
                                 : data::field_ring_delta(reference, p);
        const NativeFloat distance = data::native_sqrt(d[0] * d[0] + d[1] * d[1]);
        // Only a strictly smaller distance replaces the best, so the first of two equally near
        // points wins.
        if (best && !data::native_less(distance, best->distance)) continue;
        best = PointBearing{distance, data::yaw_towards(space, reference, p)};
    }
    // Without points the result is distance 10000 and the fallback heading.
    return best.value_or(PointBearing{NO_POINT_DISTANCE, fallback_heading});
}

}  // namespace ostwend::client
