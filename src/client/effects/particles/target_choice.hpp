#pragma once

// Choices over the field's actors and things: the target context the field UI is handed for a candidate, the
// nearest object or breakable the player can interact with, and the nearest of a list of points.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "data/effect/actor_anchors.hpp"
#include "data/effect/coordinate_space.hpp"
#include "fieldui/targeting/field_target_record.hpp"

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

inline constexpr std::uint8_t TARGET_SELECTION_ACTIVE = 2;

/// What the field frame hands with every candidate: the player, the field mode and its three mode words, the
/// selection state, the anchors and the field UI (absent while none is installed).
struct FieldTargetInputs {
    NativeVec4 player{};
    std::uint8_t mode = 0;
    std::array<std::uint32_t, 3> mode_words{};
    std::uint8_t selection = 0;
    const data::ActorMap* anchors = nullptr;
    fieldui::FieldTargetLayout layout;
    std::optional<std::uint8_t> ui_flag;
};

struct TargetCandidate {
    std::uint64_t actor = 0;  // the foe's record reference
    std::uint8_t shown = 0;
    std::uint8_t hidden = 0;
    std::uint32_t counter = 0;
    std::array<std::uint32_t, 2> words{};
};

struct FieldTargetContext {
    NativeVec4 anchor{};  // w is 1.0
    NativeFloat height;
    NativeFloat distance;
    std::array<std::uint32_t, 2> words{};
    fieldui::FieldTargetRecord record;
    friend constexpr bool operator==(const FieldTargetContext&, const FieldTargetContext&) = default;
};

/// The context of a candidate with an anchor at most 3000 away while the selection is active; none otherwise.
/// The field UI must be installed.
std::optional<FieldTargetContext> field_target_context(const FieldTargetInputs& inputs,
                                                       const TargetCandidate& candidate);

struct InteractionObject {
    std::uint64_t id = 0;
    NativeVec4 position{};
    NativeFloat radius;
    std::uint32_t margin = 0;  // the flags word the range test reads
    std::uint8_t targetable = 0;
};

struct InteractionBreakable {
    std::uint64_t id = 0;
    NativeVec4 position{};
    std::uint8_t broken = 0;
};

/// The player's side of every bearing of one search.
struct InteractionBearing {
    data::CoordinateSpace space{};
    NativeVec4 player{};
    NativeFloat facing;
    NativeFloat reach;
    bool narrow = false;
    bool flag_margins = false;
};

struct InteractionBest {
    std::uint64_t id = 0;
    NativeFloat distance;
    friend constexpr bool operator==(const InteractionBest&, const InteractionBest&) = default;
};

/// Carries the search on over the remaining objects (targetable ones), then the breakables (unbroken ones): one
/// in range replaces the best only when strictly nearer, so the first of equals stays.
InteractionBest nearest_interaction_target(std::span<const InteractionObject> objects,
                                           std::span<const InteractionBreakable> breakables,
                                           const InteractionBearing& bearing, InteractionBest best);

struct PointBearing {
    NativeFloat distance;
    NativeFloat heading;
    friend constexpr bool operator==(const PointBearing&, const PointBearing&) = default;
};

/// The ground distance to the nearest point (the first of equal ones) and the heading towards it;
/// 10000.0 and the fallback heading for no points.
PointBearing nearest_point_bearing(const data::CoordinateSpace& space, const NativeVec4& reference,
                                   std::span<const NativeVec4> points, NativeFloat fallback_heading);

}  // namespace ostwend::client
