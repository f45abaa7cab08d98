#pragma once

// The stats a new character shows while it is created: its allocated values with its class's starter
// equipment added.

#include <array>
#include <cstdint>

namespace ostwend::data {

struct Catalog;

/// The allocated stats plus the combat stats of the class's starter equipment (rows missing from the
/// catalogue add nothing), each lane held to -999..999 after every addition; the class must be 0 to 5.
std::array<std::int16_t, 8> add_starter_equipment_stats(const Catalog& catalog, const std::array<std::int16_t, 8>& allocated,
                                                        std::uint8_t character_class);

}  // namespace ostwend::data
