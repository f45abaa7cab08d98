#pragma once

// The departures a session snapshot orders. `party_value` names the area server the player is sent to: in the
// town a switch to that server, in a field the Gate Out back to the field's origin server. `extra_values`
// allows a warp into a generated field: the town it leaves from, then the destination's three area words.

#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::protocol {

struct FieldWarp {
    std::uint16_t origin = 0;
    std::array<std::uint32_t, 3> words{};
    friend bool operator==(const FieldWarp&, const FieldWarp&) = default;
};

std::optional<std::uint16_t> snapshot_server_switch(const SessionSnapshot& snapshot);
std::optional<FieldWarp> snapshot_field_warp(const SessionSnapshot& snapshot);

}  // namespace ostwend::protocol
