/*
 * Sums the combat stats of five catalogue rows chosen by class, then adds the allocated stats on
 * top. The rows come from a per-class table and a catalogue lookup, and every addition passes
 * through the same clamp, so the order of the additions matters once a lane reaches a limit.
 */
#include "data/effect/creation.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/core/invariant.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

// Entries of equipment categories 6, 7, 8 and 9 by class.
constexpr std::array<std::array<std::uint16_t, 4>, 6> STARTER_ENTRIES{{
    {20, 20, 20, 20}, {20, 20, 20, 20}, {20, 40, 40, 40}, {20, 40, 41, 41}, {20, 21, 20, 21}, {1, 1, 2, 0},
}};

void add_clamped(std::array<std::int16_t, 8>& total, const std::array<std::int16_t, 8>& stats) {
    // The sum is formed in 32 bits, so it cannot overflow before the clamp. 990 + 20 is held to
    // 999, and a following -30 then gives 969, not 980.
    for (std::size_t i = 0; i < total.size(); ++i)
        total[i] = static_cast<std::int16_t>(std::clamp(std::int32_t{total[i]} + stats[i], -999, 999));
}

}  // namespace

std::array<std::int16_t, 8> add_starter_equipment_stats(const Catalog& catalog, const std::array<std::int16_t, 8>& allocated,
                                                        std::uint8_t character_class) {
    if (character_class > 5) invariant_failure("starter equipment class must be 0 to 5");
    const auto& entries = STARTER_ENTRIES[character_class];
    // Categories 6, 7, 9, 8, then the class's own with entry 0.
    const std::array<std::pair<std::uint8_t, std::uint16_t>, 5> rows{{
        {6, entries[0]}, {7, entries[1]}, {9, entries[3]}, {8, entries[2]}, {character_class, 0},
    }};
    std::array<std::int16_t, 8> total{};
    for (const auto& [category, entry] : rows)
        if (const Equipment* row = catalog_equipment(catalog, category, entry)) add_clamped(total, row->combat_stats);
    add_clamped(total, allocated);
    return total;
}

}  // namespace ostwend::data
