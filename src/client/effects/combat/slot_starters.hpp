#pragma once

// The starters of the combat effects' slots. Each takes the lowest free slot at the moment it runs; a starter of
// several slots repeats the claim per part and skips a part that finds the pool full.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "data/effect/random_streams.hpp"

namespace ostwend::client {

inline constexpr std::uint8_t HIT_MODE_PART_ONLY = 2;
inline constexpr std::uint32_t SPRAY_LIGHTNING_ELEMENT = 64;
inline constexpr std::uint64_t SPRAY_LIGHTNING_SOUND = 68;
inline constexpr std::size_t GROUND_SPRAY_PIECES = 7;

std::optional<ClaimedSlot> start_ground_slot_effect(FieldEffectState& state, const NativeVec4& position,
                                                    std::uint32_t extra);
std::optional<ClaimedSlot> start_record_slot(FieldEffectState& state, const SlotRecord& record);
std::optional<ClaimedSlot> start_block_slot(FieldEffectState& state, const SlotBlock& block);
std::optional<ClaimedSlot> start_twin_point_slot(FieldEffectState& state, std::uint8_t side, const NativeVec4& a,
                                                 const NativeVec4& b);
bool start_point_slot(FieldEffectState& state, const NativeVec4& point, std::uint8_t flag);

/// Mode 2: the last part alone. Otherwise part 0, the hit, then unless suppressed parts 2 and 1.
void start_hit_effects(FieldEffectState& state, const data::ActorKey& target, std::uint8_t mode,
                       std::uint32_t hit_flags, std::uint32_t value, bool suppress);

/// A spell's cast at its caster: the cast parts a hit of mode 0 starts (part 0 with its flash, then parts 2 and 1),
/// tinted by the skill's element word, at no height above the caster.
void start_cast_effect(FieldEffectState& state, const data::ActorKey& caster, std::uint32_t element_word);

/// The seven pieces of a ground spray, 0 to 6.
void start_ground_spray(FieldEffectState& state, std::uint8_t tier, std::uint32_t value, const NativeVec4& position,
                        const NativeVec4& second);

/// One slot; element 64 steps the stream once (the value is not used) and raises its sound, only when a slot was
/// taken. A tier outside 1..4 stops the program.
void start_tiered_ground_spray(FieldEffectState& state, std::uint8_t tier, std::uint32_t element,
                               const NativeVec4& position, const NativeVec4& second, data::LcgStream& random,
                               std::vector<FieldSoundCue>& cues);

/// When started, the element bit of the index (0 for index 6); an index above 6 stops the program.
std::optional<std::uint32_t> start_ground_element_burst(FieldEffectState& state, std::uint64_t element_index,
                                                        std::uint16_t special, std::uint32_t value,
                                                        const NativeVec4& position);

}  // namespace ostwend::client
