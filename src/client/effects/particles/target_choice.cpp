/*
 * Picks targets and points by distance. field_target_context filters one candidate through a chain
 * of cheap tests, then the anchor lookup and the reach, before it builds the record for the field
 * UI. nearest_interaction_target folds objects and then breakables into a running best through
 * choice_offer, and nearest_point_bearing does a similar search over bare points. No state is kept
 * here: the running best is passed in and returned, so a search can be split over several calls.
 */
#include "client/effects/particles/target_choice.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::client {
namespace {

constexpr NativeFloat CHOICE_NO_POINT_DISTANCE{0x461C4000u};  // 10000.0
constexpr NativeFloat CHOICE_TARGET_REACH{0x453B8000u};       // 3000.0
constexpr NativeFloat CHOICE_BREAKABLE_RADIUS{0x42700000u};   // 60.0
constexpr std::uint32_t CHOICE_BREAKABLE_MARGIN = 0x00800000u;  // the smallest normal float's pattern
constexpr std::uint32_t CHOICE_MIN_COUNTER = 32;

// Native words ordered as the floats' total order (negative patterns below positive ones).
std::int32_t choice_total_order_key(NativeFloat f) {
    const auto bits = static_cast<std::int32_t>(f.bits);
    // Flipping the low 31 bits reverses the order of the negative patterns, which otherwise grow
    // as the value falls. -1.0 (0xBF800000) becomes 0xC07FFFFF and -2.0 (0xC0000000) becomes
    // 0xBFFFFFFF, which is smaller as a signed word. Negative zero becomes -1, just below positive
    // zero.
    return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

void choice_offer(InteractionBest& best, std::uint64_t id, const data::ObjectBearing& bearing,
                  const InteractionBearing& inputs) {
    if (data::within_interaction_range(bearing, inputs.narrow, inputs.flag_margins) != 1) return;
    // The starting best's distance also acts as a limit: an object in range but no nearer than it
    // is not taken.
    if (choice_total_order_key(bearing.distance) < choice_total_order_key(best.distance))
        best = {id, bearing.distance};
}

}  // namespace

std::optional<FieldTargetContext> field_target_context(const FieldTargetInputs& inputs,
                                                       const TargetCandidate& candidate) {
    if (inputs.selection != TARGET_SELECTION_ACTIVE) return std::nullopt;
    if (candidate.shown == 0 || candidate.hidden != 0 || candidate.counter < CHOICE_MIN_COUNTER) return std::nullopt;
    if (inputs.anchors == nullptr) return std::nullopt;
    // A candidate without an anchor gives no context, just like one that is hidden.
    const std::optional<data::ActorAnchor> anchor =
        data::find_actor_anchor(*inputs.anchors, data::ActorKey::wide(candidate.actor));
    if (!anchor) return std::nullopt;
    const NativeVec4 point{NativeFloat{std::bit_cast<std::uint32_t>(anchor->position[0])},
                           NativeFloat{std::bit_cast<std::uint32_t>(anchor->position[1])},
                           NativeFloat{std::bit_cast<std::uint32_t>(anchor->position[2])}, data::NATIVE_ONE};
    const NativeFloat height{std::bit_cast<std::uint32_t>(anchor->height)};
    const NativeFloat distance = data::planar_distance(inputs.player, point);
    // Written as reach less than distance, so a candidate at exactly 3000.0 is kept.
    if (data::native_less(CHOICE_TARGET_REACH, distance)) return std::nullopt;
    // Tested after the filters, so a missing field UI stops the program just when a candidate
    // would really yield a context.
    if (!inputs.ui_flag) data::invariant_failure("validated Lathrim field UI for a target context");
    // Mode 2 takes word 2 and mode 3 takes word 1; the remaining modes take word 0.
    const std::uint32_t mode_word = inputs.mode == 2   ? inputs.mode_words[2]
                                    : inputs.mode == 3 ? inputs.mode_words[1]
                                                       : inputs.mode_words[0];
    return FieldTargetContext{
        .anchor = point,
        .height = height,
        .distance = distance,
        .words = candidate.words,
        .record = fieldui::build_field_target_record(point, height, distance, candidate.words, inputs.layout,
                                                     inputs.player, mode_word, *inputs.ui_flag)};
}

InteractionBest nearest_interaction_target(std::span<const InteractionObject> objects,
                                           std::span<const InteractionBreakable> breakables,
                                           const InteractionBearing& inputs, InteractionBest best) {
    for (const InteractionObject& object : objects) {
        if (object.targetable != 1) continue;
        choice_offer(best, object.id,
                     data::object_bearing(inputs.space, inputs.player, object.position, inputs.facing, inputs.reach,
                                          object.radius, object.margin),
                     inputs);
    }
    for (const InteractionBreakable& breakable : breakables) {
        if (breakable.broken != 0) continue;
        // Breakables carry no radius or margin of their own, so they share one fixed pair.
        choice_offer(best, breakable.id,
                     data::object_bearing(inputs.space, inputs.player, breakable.position, inputs.facing,
                                          inputs.reach, CHOICE_BREAKABLE_RADIUS, CHOICE_BREAKABLE_MARGIN),
                     inputs);
    }
    return best;
}

PointBearing nearest_point_bearing(const data::CoordinateSpace& space, const NativeVec4& reference,
                                   std::span<const NativeVec4> points, NativeFloat fallback_heading) {
    using namespace data::native_operators;
    // Empty until a first point is seen, so that point is accepted however far away it is, even
    // beyond the 10000.0 reported for an empty list.
    std::optional<PointBearing> best;
    for (const NativeVec4& p : points) {
        const NativeVec4 d = space.kind == data::COORDINATE_PLAIN
                                 ? NativeVec4{p[0] + -reference[0], p[1] + -reference[1], {}, {}}
                                 : data::field_ring_delta(reference, p);
        // The height difference is left out: points 3 and 4 apart on the two ground axes are 5
        // apart whatever their heights.
        const NativeFloat distance = data::native_sqrt(d[0] * d[0] + d[1] * d[1]);
        if (best && !data::native_less(distance, best->distance)) continue;
        // The heading is worked out just for a point that becomes the new best.
        best = PointBearing{distance, data::yaw_towards(space, reference, p)};
    }
    return best.value_or(PointBearing{CHOICE_NO_POINT_DISTANCE, fallback_heading});
}

}  // namespace ostwend::client
