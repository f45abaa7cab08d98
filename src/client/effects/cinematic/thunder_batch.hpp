#pragma once

// Delayed thunders stepped together: each step is the one data::step_delayed_thunder makes (the same draws in
// the same order, the same events, segments and state), but the falls' points, arctangents, turns and segment
// products of the whole batch are made side by side, sixteen to a register.

#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic/delayed_thunder.hpp"
#include "data/effect/coordinate_space.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::client {

/// One thunder of a batch with the arguments of its step_delayed_thunder call.
struct ThunderBatchStep {
    data::DelayedThunder* thunder = nullptr;
    data::NativeVec4 moved_position{};
    data::RingReference ring{};
    bool moved = false;
    data::CinematicDraw draw{};
    data::ThunderSpawn* spawn = nullptr;
    data::ReturnAddressStore* store = nullptr;
    std::vector<data::ThunderEvent>* events = nullptr;
    std::vector<data::ThunderSegment>* segments = nullptr;
};

/// Steps batches of delayed thunders; it keeps its working space between batches, so a warm batch allocates
/// nothing of its own.
class DelayedThunderBatch {
public:
    /// Steps each thunder once, in order, exactly as step_delayed_thunder called on each in turn with `view`
    /// would. A thunder in its barrage, or with a fall or ring origin too far out for the side-by-side forms,
    /// takes step_delayed_thunder itself in its place; so does every thunder on a host without AVX-512. A thunder
    /// appears once in a batch.
    void step(std::span<const ThunderBatchStep> steps, const data::ViewFrame& view);

    /// One fall's share of the batch.
    struct Fall {
        data::FallingThunder* fall = nullptr;
        data::RingReference ring{};
        std::vector<data::ThunderSegment>* segments = nullptr;
        data::NativeFloat fade;      // the fade its segments carry
        std::uint64_t index = 0;     // which of the thunder's falls
        std::uint32_t count = 0;     // segments drawn this step
        std::uint32_t points = 0;    // its first inner point in the batch's draws
    };

private:
    /// The gathered falls' points and segments, appended to their lists in order.
    void finish_falls();

    std::vector<Fall> falls_;
    std::vector<std::uint32_t> draws_;  // r1, r2 of each inner point
};

}  // namespace ostwend::client
