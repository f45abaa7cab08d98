/*
 * Runs one step of a group of bolts: each present, unfinished bolt counts its delay down and, once
 * that is below zero, is stepped and reports its strike once. A bolt counts as live before it is
 * stepped, so the group finishes on the step after its last bolt did.
 */
#include "data/effect/cinematic/thunder_group.hpp"

#include "data/effect/cinematic/falling_thunder.hpp"

namespace ostwend::data {

void step_falling_thunder_group(FallingThunderGroup& group, const NativeVec4& moved_position, bool moved,
                                const RingReference& ring, const CinematicDraw& draw, ReturnAddressStore& store,
                                std::vector<ThunderSegment>& segments, std::vector<ThunderGroupItem>& items) {
    if (group.finished) return;
    clear_store(store);
    const std::uint32_t c = group.count++;
    if (moved) group.centre = moved_position;
    bool live = false;
    for (std::optional<FallingThunder>& entry : group.bolts) {
        if (!entry || entry->finished) continue;
        FallingThunder& bolt = *entry;
        live = true;
        // A delay of 2 holds the bolt for three steps (2, 1, 0); it first runs on the fourth, when
        // d is −1.
        const std::int32_t d = bolt.delay;
        bolt.delay = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) - 1u);  // wraps, as the console's does
        if (d >= 0) continue;
        step_falling_thunder_quiet(bolt, ring, draw, segments);
        if (bolt.state == THUNDER_FADING && !bolt.fired) {
            items.push_back({THUNDER_ITEM_STRUCK, bolt.end});
            bolt.fired = true;
        }
    }
    if (moved && (c == 25 || c == 35 || c == 45 || c == 55)) items.push_back({THUNDER_ITEM_MOVING, {}});
    if (!live) {
        group.finished = true;
        items.push_back({THUNDER_ITEM_FINISHED, group.centre});
    }
}

}  // namespace ostwend::data
