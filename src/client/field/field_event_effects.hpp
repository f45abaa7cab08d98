#pragma once

// What shared field events start in the scene's place: spell-effect requests become the combat effects' hit
// events and homing launches, sparks, hit sparks and emitters go into the place's particle state. The router
// that hands a page's decoded events to the shared handler lives here too.

#include "client/field/field_services.hpp"

#include <optional>

namespace ostwend::client {

struct HitEvent;

/// The hit event a spell-effect request becomes; none for a kind the combat effects do not take from events.
std::optional<HitEvent> spell_request_hit_event(const SpellEffectRequest& request);

}  // namespace ostwend::client
