#pragma once

// The program of an animated object (kind 14): it plays the world's clip once or in a loop, grows its quad and,
// in fade mode 1, fades out by a thirtieth a step.

#include "data/effect/cinematic/cinematic_world.hpp"

#include <vector>

namespace ostwend::data {

/// One step: a finished object does nothing; otherwise its clock and growth move on and an output of type 14
/// goes to `outputs` with the alpha of before the step (1.0 in fade mode 2), and the store's state becomes 1.
void step_fading_object(AnimatedObject& object, const CinematicClip* clip, ReturnAddressStore& store,
                        std::vector<CinematicOutput>& outputs);

}  // namespace ostwend::data
