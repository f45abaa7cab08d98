#pragma once

// The event selector: every request of an object program becomes an event for the client side, and some make
// ground fades, animated objects or burst pieces (the only place those kinds are born).

#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>
#include <span>

namespace ostwend::data {

/// Walks the requests up to the first of type 255. A request of a type the owner's flag silences is dropped
/// whole; the others act by type and append their event. An object that finds no slot is lost.
void select_cinematic_events(CinematicWorld& world, CinematicPool& pool, std::uint64_t owner,
                             std::span<const CinematicRequest> requests);

}  // namespace ostwend::data
