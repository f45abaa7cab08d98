#pragma once

// A delayed thunder's falls made side by side: its six falls' inner points at once, then the arctangents, turns
// and transforms of all their segments, sixteen or eight to a register, exactly as step_delayed_thunder makes each.

#include "data/effect/cinematic/delayed_thunder.hpp"

#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct CinematicWorld;
struct RingReference;
struct ViewFrame;

class ThunderBatch {
public:
    /// Whether this host has the side-by-side forms: sixteen lanes (AVX-512 F and DQ) or eight (AVX2 and FMA).
    static bool host_side_by_side();
    /// Whether it has the sixteen-lane forms.
    static bool host_sixteen_lanes();

    ThunderBatch() : ThunderBatch(host_side_by_side()) {}
    /// Off, or on a host without the side-by-side forms, every thunder takes step_delayed_thunder. Sixteen lanes
    /// where the host has them, unless eight are asked for.
    explicit ThunderBatch(bool side_by_side, bool eight_lanes = false);

    /// The thunder's step as step_delayed_thunder takes it past the barrage, its draws, state and events and its
    /// segments appended to the world's outputs; false, with nothing done, for a thunder that step must take
    /// itself: off, finished, in its barrage, or with a fall or ring origin too far out for the lanes.
    bool step(CinematicWorld& world, DelayedThunder& thunder, const NativeVec4& moved_position, const RingReference& ring,
              bool moved, const ViewFrame& view, const CinematicDraw& draw, std::vector<ThunderEvent>& events) const;

private:
    bool side_by_side_ = false;
    bool sixteen_ = false;
};

}  // namespace ostwend::data
