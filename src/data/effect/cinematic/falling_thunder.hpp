#pragma once

// Falling thunder bolts (kind 2, and the bolts of thunder groups): nineteen segments from the start point down
// to the end point, the inner points thrown again each step so the bolt flickers; one more segment shows each
// step until all do, then the bolt fades out.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"

#include <vector>

namespace ostwend::data {

/// One step of the bolt, its segments appended to `segments`; then the store takes the last segment's row 1.
void step_falling_thunder(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                          ReturnAddressStore& store, std::vector<ThunderSegment>& segments);
/// The same step without the store.
void step_falling_thunder_quiet(FallingThunder& bolt, const RingReference& ring, const CinematicDraw& draw,
                                std::vector<ThunderSegment>& segments);

}  // namespace ostwend::data
