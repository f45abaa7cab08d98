#pragma once

// The decoded field events of a server page as the shared handler takes them. The wire numbers its kinds in
// its own order; each kind the handler knows is moved into its flat record under the handler's kind, and the
// cinematic ones also carry the record the cinematic queue reads.

#include "client/field/field_event_types.hpp"

#include <optional>
#include <span>
#include <vector>

namespace ostwend::protocol {
struct FieldEvent;
}

namespace ostwend::client {

/// The handler's kind of a wire kind; none for a kind the handler has no use for.
std::optional<std::uint8_t> shared_kind_of_wire(std::uint8_t wire_kind);

/// The event as the shared handler takes it; none for a kind it has no use for.
std::optional<SharedFieldEvent> map_shared_event(const protocol::FieldEvent& event);

/// Appends the mapped events in order; a kind without a mapping is dropped, one log line per kind.
void map_shared_events(std::span<const protocol::FieldEvent> events, std::vector<SharedFieldEvent>& out);

}  // namespace ostwend::client
