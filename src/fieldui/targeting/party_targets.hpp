#pragma once

// The town's candidate targets of a skill aimed at party members: who is in the area, in reach and in a state
// the skill fits, nearest first where the shortcut asks for it.

#include "data/effect/coordinate_space.hpp"
#include "fieldui/lists/list_operations.hpp"
#include "fieldui/state/presence_types.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct FieldUi;
struct TargetRow;

/// Whether a party member among the roster's first three (or, with no party, the player) is in the area.
bool party_present_in_area(const FieldUi& ui, const PresenceMap& presence);

/// The player's position and the rule of the area's coordinates.
using TargetOrigin = PlayerOrigin;

/// At most 8 rows for party skill `skill_id`: the located members, then the other known members by distance;
/// only active entries within the skill's reach in a state the skill fits.
std::vector<TargetRow> collect_party_targets(const FieldUi& ui, const data::Catalog& catalog, const TargetOrigin& origin,
                                             const PresenceMap& presence, std::uint16_t skill_id);

/// Orders player targets nearest first (`player_target_closer`); every row must have its entry in the map.
inline PlayerTargetCloser compare_target_distance(const TargetOrigin& origin, const PresenceMap& presence) {
    return player_target_closer(origin, presence);
}

}  // namespace ostwend::fieldui
