#pragma once

// The starts one effect hands over to others inside the slot pass: homing shots of a volley, the landing of an
// element strike (ring, spray growth, record particles), burst debris, element burst phases and debris,
// tiered spray pieces and ray strikes. Each claims the lowest free slot at that moment; draws listed before a
// claim are made even when the pool is full.

#include <cstdint>
#include <optional>

#include "client/effects/slot_pass/effect_slot_pass.hpp"

namespace ostwend::client {

inline constexpr NativeFloat CHAINED_RING_PITCH{0xBFC90FDBu};  // −π/2

/// A homing shot for the launch; none started when the pool is full.
void start_homing_shot(SlotPassContext& context, const HomingLaunch& launch, const HomingVolleySlot& volley);

/// The landing of an element strike of element 4, 16, 64 or 128 at (x, y, z) over the floor.
void land_element_strike(SlotPassContext& context, std::uint32_t element, const NativeVec4& point,
                         NativeFloat floor);

/// Nine ring shards round the point; a = 1 (element 128) makes them particle 65521 of mode 3.
void start_impact_ring(SlotPassContext& context, const NativeVec4& centre, std::uint8_t a);

/// The two six-piece passes of a burst's debris; a clump outside 29..44 sheds none.
void start_material_debris(SlotPassContext& context, std::uint32_t clump, const NativeVec4& point);

/// The four phase bursts (state 12) or the debris (state 22) of a first element burst.
void start_element_burst_chain(SlotPassContext& context, const ElementBurstSlot& burst);

/// `count` orbiting pieces of a tiered spray; an element other than 4, 8, 16, 32 starts none.
void start_tiered_spray_pieces(SlotPassContext& context, const TieredSpraySlot& spray, std::int32_t count);

/// A lightning strike of 1..8 rays at the storm's point, in the first free strike entry if any.
void start_ray_strike(SlotPassContext& context, const LightningSpraySlot& storm);

/// Element shards of a boss or a first element burst: u, then c for elements 4, 8 and 32, the claim, then d
/// for element 32.
void start_element_debris(SlotPassContext& context, std::uint32_t element, const NativeVec4& point, std::uint32_t n);

/// Plain shards with their attached particle, as the boss and the ring emitter throw them.
void start_plain_shards(SlotPassContext& context, std::uint32_t count, NativeFloat speed, const NativeVec4& point,
                        const NativeVec4& orientation);

/// Stores a bolt in the first free strike entry, or drops it.
void store_lightning_strike(FieldEffectState& state, const data::LightningRays& rays);

}  // namespace ostwend::client
