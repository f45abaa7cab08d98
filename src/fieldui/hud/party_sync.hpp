#pragma once

// The party status slots kept in step with the area snapshot: which presence entry each slot shows, the styles
// that travel with their members, and the status blocks copied into the HUD entries.

#include "fieldui/state/presence_types.hpp"

#include <array>
#include <cstdint>

namespace ostwend::fieldui {

struct FieldUi;

/// One slot's match: whether its key is in the map, and that entry's presence id.
struct PartyMatch {
    bool found = false;
    std::uint32_t presence_id = 0;
    bool operator==(const PartyMatch&) const = default;
};

/// The three slots matched by key: the roster's first three ids, or without a roster the local identity in
/// slot 0.
std::array<PartyMatch, 3> match_party_members(const FieldUi& ui, const PresenceMap& presence);

/// Matches the slots to the snapshot, moves each style with its member (by presence id), and copies the status
/// block of every entry found into the slot's HUD entry; an id whose presence id names no entry leaves its slot
/// not present and its block unchanged.
void sync_party_from_snapshot(FieldUi& ui, const PresenceMap& presence);

}  // namespace ostwend::fieldui
