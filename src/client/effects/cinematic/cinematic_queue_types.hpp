#pragma once

// What the cinematic queue driver keeps in the homing state between frames: the parts of the value families
// gathered per owner, and which kinds of dropped server data it logged this visit.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ostwend::client {

/// A group of kinds 50, 52, 54 and 63's waves: the fields every part must repeat and one slot per part (a wave
/// keeps each part's position beside its slot).
struct CinematicGroup {
    std::uint16_t effect = 0;
    data::NativeVec4 anchor{};
    bool plain = true;
    std::optional<data::NativeVec4> origin;  // field-ring space only
    std::vector<std::uint32_t> group_words;
    std::vector<std::optional<std::uint64_t>> slots;
    std::vector<data::NativeVec4> part_points;
    friend bool operator==(const CinematicGroup&, const CinematicGroup&) = default;
};

/// The event kind and the owner.
using CinematicGroupKey = std::pair<std::uint8_t, std::uint64_t>;

/// One bit per kind of drop, logged once a visit.
struct CinematicQueueNotes {
    std::uint32_t logged = 0;
    friend constexpr bool operator==(const CinematicQueueNotes&, const CinematicQueueNotes&) = default;
};

}  // namespace ostwend::client
