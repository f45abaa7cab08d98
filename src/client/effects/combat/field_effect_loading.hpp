#pragma once

// Two entry points around the field effect state: its load when a field's effect assets are prepared, and the
// ground sequences some shared spells leave behind them.

#include "data/native/native_matrix.hpp"
#include "world/model/scene_cache.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::client {

struct FieldEffectState;

/// The state over the source's shared "particle" scene and the stage members it names; the scene loader's
/// text ("format: ...", "not found: ...") or the builder's message.
std::expected<FieldEffectState, std::string> load_field_effect_state(const world::SceneSource& source);

/// Appends the follow-up the spell leaves to the state's hit events, ordered by `value`: a spray sequence
/// (the element, tier 1 or 2 by the pair's member) for 197/198, 209/210, 229/230, 241/242 and 261/262, a
/// burst sequence of the spell for 201/202, 217/218, 249/250 and 281/282, both from counter 0; any other
/// spell leaves nothing.
void queue_shared_spell_followups(FieldEffectState& effects, std::uint64_t value, std::uint16_t spell,
                                  const data::NativeVec4& position);

}  // namespace ostwend::client
