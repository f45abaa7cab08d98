#pragma once

// Falling thunder groups (kind 7): up to eight bolts that wait out their delays and strike one after another
// round a centre.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <vector>

namespace ostwend::data {

/// One step of the group: the segments of the bolts that ran and the step's reports are appended. A finished
/// group does nothing; a running one clears the store first.
void step_falling_thunder_group(FallingThunderGroup& group, const NativeVec4& moved_position, bool moved,
                                const RingReference& ring, const CinematicDraw& draw, ReturnAddressStore& store,
                                std::vector<ThunderSegment>& segments, std::vector<ThunderGroupItem>& items);

}  // namespace ostwend::data
