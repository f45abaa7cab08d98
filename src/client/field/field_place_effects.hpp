#pragma once

// The effect work a surface generation asks of the new place: the spring's water figure at the first water spot
// and the persistent emitters on the two entrances, into the place's pond slot and particle state.

#include "client/field/normal_field_disc.hpp"

#include <memory>

namespace ostwend::client {

struct FieldEffects;

/// The place's generation effects over its record, which must outlive them: the water figure fills the pond slot
/// (a second one for a held pond is refused with `SPRING_POSITION_CHANGED` unless it stands there), and each
/// emitter is registered in the particle state (none without one).
std::shared_ptr<NormalFieldEffects> place_field_effects(FieldEffects& effects);

}  // namespace ostwend::client
