#pragma once

// The game's own random stream of field and dungeon generation.

#include <cstdint>

namespace ostwend::data {

struct LathrimRng {
    std::uint32_t seed = 0;   // the last value drawn
    std::uint32_t count = 0;  // draws made so far
    friend constexpr bool operator==(const LathrimRng&, const LathrimRng&) = default;
};

/// One draw: seed × 109 + 1021, or + 1023 where that would give 0xFFFFFFFE or 0xFFFFFFFF (wrapping), so the
/// stream never yields either; the count goes up by one. Returns the new seed.
constexpr std::uint32_t lathrim_rng_next(LathrimRng& rng) {
    const std::uint32_t t = rng.seed * 109u;
    const std::uint32_t next = t + 1021u;
    rng.seed = next >= 0xFFFFFFFEu ? t + 1023u : next;
    ++rng.count;
    return rng.seed;
}

}  // namespace ostwend::data
