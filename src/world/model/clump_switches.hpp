#pragma once

// The clumps a clip switches on per object from a frame on, and the further clumps bound to a drawn clump.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "draw/draw_types.hpp"

namespace ostwend::data {
struct MorphState;
}

namespace ostwend::world {

struct ClumpSwitch {
    std::uint32_t object = 0;
    std::vector<draw::WordPair> words;  // (clump id, word)
    friend bool operator==(const ClumpSwitch&, const ClumpSwitch&) = default;
};

/// The keyed states in force, their words copied, in order.
std::vector<ClumpSwitch> own_keyed_states(std::span<const data::MorphState> states);

/// The words of every switch whose object the pair map maps to the clump, in switch and word order.
std::vector<draw::WordPair> collect_switched_clumps(std::span<const ClumpSwitch> switches,
                                                    const std::unordered_map<std::uint32_t, std::uint32_t>& pairs,
                                                    std::uint32_t clump_id);

}  // namespace ostwend::world
