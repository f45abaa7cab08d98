#pragma once

// The delayed owner program (object kind 12): once a step it takes the spell's record out of its map, lets the
// trigger decide whether the variant's program runs, runs it and turns its results into outputs and requests.

#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>

namespace ostwend::data {

/// The delay of variants 4 (flag 0) and 5 (flag 1): whether the program runs; when it does, the store takes
/// the delay's report.
bool advance_delayed_trigger(DelayedOwner& record, bool finished, bool flag, ReturnAddressStore& store);

/// One step of the owner's program; its requests go to the world's step requests. Objects the program starts
/// go into `pool`, the pool being stepped.
void step_delayed_owner(CinematicStepContext& context, std::uint64_t owner, const CinematicDraw& draw,
                        CinematicPool& pool);

}  // namespace ostwend::data
