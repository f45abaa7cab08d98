#pragma once

// The effect work a surface generation asks of the new place: the spring's water figure at the first water spot
// and the persistent emitters on the two entrances, into the place's pond slot and particle state.

#include "client/field/normal_field_disc.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

struct FieldEffects;
struct FieldPond;

/// Fills an empty pond slot with the spring's water figure at the position (`area_level` the size); a held pond
/// must stand there (`SPRING_POSITION_CHANGED`). A disc without the figure shows no water, logged once.
std::expected<void, std::string> fill_spring_pond(std::optional<FieldPond>& pond, world::SceneResourceCache* cache,
                                                  const data::NativeVec4& position, std::int32_t size);

/// The place's generation effects over its record, which must outlive them: the water figure fills the pond slot
/// (a second one for a held pond is refused with `SPRING_POSITION_CHANGED` unless it stands there), and each
/// emitter is registered in the particle state (none without one).
std::shared_ptr<NormalFieldEffects> place_field_effects(FieldEffects& effects);

}  // namespace ostwend::client
