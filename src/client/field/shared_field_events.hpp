#pragma once

// The server's shared field events applied to the local field: sounds, placements, pond states, statue and
// symbol triggers, chests, tints, enemy animations and the spell effects they ask for, each offered to the
// number pop-ups. Cinematic events are handed back for a closed simulation frame of the cinematic world.

#include "client/field/field_event_types.hpp"

#include <span>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::client {

struct FieldScene;

/// Applies the events in order up to an end marker; the cinematic kinds (53 to 68, 70 and 71) are appended to
/// `cinematic` in arrival order and nothing else is done with them. An event naming what the field or the
/// catalogue does not hold does nothing.
void apply_shared_field_events(FieldScene& scene, const data::Catalog& catalog,
                               std::span<const SharedFieldEvent> events, std::vector<SharedFieldEvent>& cinematic);

/// The step after the number pop-ups for one event; a cinematic kind here stops the program.
void shared_event_post_step(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event);

/// True for the kinds replayed in closed simulation frames.
bool is_shared_cinematic_kind(std::uint8_t kind);

}  // namespace ostwend::client
