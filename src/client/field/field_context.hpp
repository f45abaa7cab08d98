#pragma once

// Small helpers of the field's scene context: the order of player candidates by distance from the local player,
// and the random values the gate window shows beside the selected words (the town frame rolls them the same way).

#include "client/effects/common/ribbon_records.hpp"
#include "data/effect/coordinate_space.hpp"
#include "fieldui/state/presence_types.hpp"
#include "fieldui/targeting/action_availability.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::fieldui {
struct FieldUi;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldNumbers;
struct FieldScene;
struct TargetingContext;

/// A player of the scene by id, at its position.
struct ScenePlayerPosition {
    std::uint32_t id = 0;
    data::NativeVec4 position{};
};

/// What the candidate order measures from: the local player, the scene's coordinate space and its players.
struct CandidateContext {
    data::NativeVec4 local_position{};
    data::CoordinateSpace space{};
    std::span<const ScenePlayerPosition> players;
};

/// True when player `a` is strictly nearer the local player than player `b`, the distances compared in the total
/// order of 32-bit floats. A candidate missing from the players is an internal fault.
bool candidate_is_closer(const CandidateContext& context, std::uint32_t a, std::uint32_t b);

/// Orders candidate ids by increasing distance; candidates at equal distances keep their order.
void sort_candidates_by_distance(const CandidateContext& context, std::vector<std::uint32_t>& candidates);

/// The key that orders 32-bit float patterns by their total order (negative NaNs first, positive NaNs last).
constexpr std::uint32_t float_total_order_key(std::uint32_t bits) {
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

/// What an action's targets are looked up in: the scene with its enemies and objects, the catalogue, the enemy
/// search's context, the area's players and the local player with the scene's players for the distance order.
struct ActionSource {
    const FieldScene& scene;
    const data::Catalog& catalog;
    const TargetingContext& targeting;
    const fieldui::PresenceMap& presence;
    CandidateContext candidates;
};

/// An action's targets and whether it has any.
struct ActionTargets {
    std::vector<fieldui::ActionTarget> targets;
    bool any = false;
};

/// The targets of an action of `kind`: 1 the party members in the area (nearest first while a shortcut drives
/// the action); 0 skill `skill_id`, its party targets first when it aims at allies, then the enemies; any other
/// kind the breakable objects. A skill the catalogue does not admit is an internal fault ("validated Lathrim
/// action skill").
ActionTargets collect_action_targets(const ActionSource& source, const fieldui::FieldUi& ui, std::uint16_t kind,
                                     std::uint16_t skill_id);

/// True while a view of the selected gate words is up: the word page of the personal menu, or the gate window's
/// word list.
bool gate_word_view_up(const fieldui::FieldUi& ui);

/// Refreshes the gate words' random values while a word view is up and the offline tables are present: one step
/// of the stream per set attribute of each selected word, in the order A, B, C and attribute order; unset
/// attributes and absent words keep their values.
void roll_gate_word_values(fieldui::FieldUi& ui, std::uint64_t& pcg_state);

/// Carries a player's weapon trail across a snapshot: each new record exchanges its trail history, width and
/// cursor with the first old record of the same key; header, key, flag, endpoints and index stay put, and a new
/// record without a partner keeps its fresh trail.
void hand_over_ribbon_state(std::span<RibbonRecord> fresh, std::span<RibbonRecord> old);

/// Draws the field's number glyphs at scale 1. The glyph set was checked when it was loaded, so a failure here
/// stops the program ("validated Lathrim numeric glyphs").
void draw_numeric_glyphs_checked(FieldNumbers& numbers, desktop::Layers& layers);

}  // namespace ostwend::client
