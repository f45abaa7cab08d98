#pragma once

// The delayed thunders' falls of one world step, made side by side: each owner program takes its thunder's
// draws, state and events at its turn and leaves its segments' places in the outputs; once the step's owners
// have run, the falls' inner points, arctangents, turns and segment products of them all are made together,
// sixteen to a register, exactly as step_delayed_thunder makes each.

#include "data/effect/cinematic/delayed_thunder.hpp"
#include "data/native/native_matrix.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace ostwend::data {

struct CinematicDraw;
struct CinematicWorld;
struct FallingThunder;
struct RingReference;
struct ViewFrame;

class ThunderBatch {
public:
    /// Whether this host has the side-by-side forms (AVX-512 F and DQ).
    static bool host_side_by_side();

    ThunderBatch() : ThunderBatch(host_side_by_side()) {}
    /// Off, every thunder takes step_delayed_thunder.
    explicit ThunderBatch(bool side_by_side) : side_by_side_(side_by_side) {}

    /// The thunder's step as step_delayed_thunder takes it, its draws, state and events at once and its segments
    /// appended to the world's outputs with their transforms (and the falls' inner points) left to `finish`;
    /// false, with nothing done, for a thunder that step must take itself: off, finished, in its barrage, or
    /// with a fall or ring origin too far out for the side-by-side forms.
    bool gather(CinematicWorld& world, std::uint64_t owner, DelayedThunder& thunder, const NativeVec4& moved_position,
                const RingReference& ring, bool moved, const ViewFrame& view, const CinematicDraw& draw,
                std::vector<ThunderEvent>& events);

    /// Makes every gathered fall's inner points, in its owner's record, and segment transforms, in the world's
    /// outputs; outputs from `outputs_kept` on were cut away with their object and are not written.
    void finish(CinematicWorld& world, std::size_t outputs_kept = std::numeric_limits<std::size_t>::max());

    /// While held (the world's step over its pool), gathered falls wait for `finish`; otherwise the owner
    /// program finishes its own at once.
    void hold(bool held) { held_ = held; }
    bool held() const { return held_; }
    bool pending() const { return !falls_.empty(); }

    /// One gathered fall.
    struct Fall {
        std::uint64_t owner = 0;
        std::size_t index = 0;      // which of the thunder's falls
        std::size_t output = 0;     // its first segment in the world's outputs
        std::uint32_t count = 0;    // segments drawn this step
        std::uint32_t points = 0;   // its first inner point in the batch's draws
        bool ring = false;          // on the field ring round `origin`
        NativeVec4 origin{};
        FallingThunder* fall = nullptr;  // found when finishing
    };

private:
    std::vector<Fall> falls_;
    std::vector<std::uint32_t> draws_;  // r1, r2 of each inner point
    bool side_by_side_ = false;
    bool held_ = false;
};

}  // namespace ostwend::data
