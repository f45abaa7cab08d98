#pragma once

// One step of one live cinematic object: taken out of its slot, run by its kind against its owner's record, put
// back, and its requests handed to the event selector.

#include "data/effect/cinematic/cinematic_world.hpp"

#include <cstdint>

namespace ostwend::data {

/// The element bit of a delayed owner's trigger marker by its variant 0..5.
inline constexpr std::array<std::uint32_t, 6> DELAYED_VARIANT_ELEMENTS{64, 32, 128, 4, 8, 16};

/// Runs the object of pool entry `entry` (slot + 1) for one step. An object whose transported random value was
/// missing or spent leaves the world without a trace of this step (no outputs, requests or store change).
void run_cinematic_object(CinematicStepContext& context, std::uint32_t entry, CinematicPool& pool);

}  // namespace ostwend::data
