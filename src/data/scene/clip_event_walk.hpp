#pragma once

// The frame events of a clip window walked in place, for steps that must not allocate a list of them.

#include "data/scene/animation_types.hpp"

#include <cstdint>
#include <span>

namespace ostwend::data {

/// fn(first, second) for the events with from ≤ frame < to, last event first: collect_clip_events' order.
template <typename Fn>
void for_each_clip_event(std::span<const FrameEvent> events, std::uint32_t from, std::uint32_t to, Fn&& fn) {
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (from <= e->frame && e->frame < to) fn(e->first, e->second);
}

}  // namespace ostwend::data
