#pragma once

// A delayed thunder's falls made side by side: its six falls' inner points at once, then the arctangents, turns
// and transforms of all their segments, sixteen to a register, exactly as step_delayed_thunder makes each.

#include "data/effect/cinematic/delayed_thunder.hpp"

#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct CinematicWorld;
struct RingReference;
struct ViewFrame;

class ThunderBatch {
public:
    /// Whether this host has the side-by-side forms (AVX-512 F and DQ).
    static bool host_side_by_side();

    ThunderBatch() : ThunderBatch(host_side_by_side()) {}
    /// Off, or on a host without the side-by-side forms, every thunder takes step_delayed_thunder.
    explicit ThunderBatch(bool side_by_side) : side_by_side_(side_by_side && host_side_by_side()) {}

    /// The thunder's step as step_delayed_thunder takes it past the barrage, its draws, state and events and its
    /// segments appended to the world's outputs; false, with nothing done, for a thunder that step must take
    /// itself: off, finished, in its barrage, or with a fall or ring origin too far out for the lanes.
    bool step(CinematicWorld& world, DelayedThunder& thunder, const NativeVec4& moved_position, const RingReference& ring,
              bool moved, const ViewFrame& view, const CinematicDraw& draw, std::vector<ThunderEvent>& events) const;

private:
    bool side_by_side_ = false;
};

}  // namespace ostwend::data
