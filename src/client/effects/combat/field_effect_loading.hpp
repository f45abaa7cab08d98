#pragma once

// Two entry points around the field effect state: its load when a field's effect assets are prepared, and the
// follow-up requests some shared spells leave on the ground.

#include "data/native/native_matrix.hpp"
#include "world/model/scene_cache.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::client {

struct FieldEffectState;

inline constexpr std::uint32_t FOLLOWUP_ELEMENT_PAIR = 16;
inline constexpr std::uint32_t FOLLOWUP_SPELL = 17;

/// The state over the source's shared "particle" scene and the stage members it names; the scene loader's
/// text ("format: ...", "not found: ...") or the builder's message.
std::expected<FieldEffectState, std::string> load_field_effect_state(const world::SceneSource& source);

/// Appends the follow-up the spell leaves to the state's first per-visit list: kind 16 (an element and the
/// pair index) for 197/198, 209/210, 229/230, 241/242 and 261/262, kind 17 (the spell id) for 201/202,
/// 217/218, 249/250 and 281/282; any other spell leaves nothing.
void queue_shared_spell_followups(FieldEffectState& effects, std::uint64_t value, std::uint16_t spell,
                                  const data::NativeVec4& position);

}  // namespace ostwend::client
