#pragma once

// The field effect state's pools made vacant in one allocation: 500 effect slots and 100 cells for a field visit.

#include "client/effects/combat/field_effect_state.hpp"

#include <cstdint>
#include <vector>

namespace ostwend::client {

/// end − first vacant records (a value-initialised record is vacant), allocated at once; empty when end ≤ first.
template <class Record>
std::vector<Record> new_vacant_records(std::int32_t first, std::int32_t end) {
    if (end <= first) return {};
    return std::vector<Record>(static_cast<std::size_t>(std::int64_t{end} - first));
}

/// end − first free effect slots; the field effect state makes its pool with (0, 500).
inline std::vector<FieldEffectSlot> new_vacant_slots(std::int32_t first, std::int32_t end) {
    return new_vacant_records<FieldEffectSlot>(first, end);
}

/// end − first vacant side cells; the field effect state makes its cells with (0, 100).
inline std::vector<FieldEffectCell> new_vacant_cells(std::int32_t first, std::int32_t end) {
    return new_vacant_records<FieldEffectCell>(first, end);
}

}  // namespace ostwend::client
