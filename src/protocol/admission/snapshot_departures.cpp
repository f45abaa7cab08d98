/*
 * Reads the two departure orders out of a session snapshot as optionals, copying the numbers as
 * they stand, with no range check.
 */
#include "protocol/admission/snapshot_departures.hpp"

namespace ostwend::protocol {

std::optional<std::uint16_t> snapshot_server_switch(const SessionSnapshot& snapshot) { return snapshot.party_value; }

std::optional<FieldWarp> snapshot_field_warp(const SessionSnapshot& snapshot) {
    if (!snapshot.extra_values) return std::nullopt;
    return FieldWarp{.origin = snapshot.extra_values->value, .words = snapshot.extra_values->numbers};
}

}  // namespace ostwend::protocol
