#pragma once

// The shards a water burst throws: four pieces of one of four drop models into free slots of the field's
// effect pool.

#include "client/effects/combat/field_effect_state.hpp"
#include "data/effect/cinematic_commands.hpp"
#include "data/effect/random_streams.hpp"

#include <cstdint>

namespace ostwend::client {

struct WaterBurstPlaced {
    bool placed = false;  // the fourth shard found a slot
    std::uint32_t serial = 0;
    friend constexpr bool operator==(const WaterBurstPlaced&, const WaterBurstPlaced&) = default;
};

/// One draw picks the model (114..117 with the burst byte set, 155..158 without), then one draw per shard; a
/// shard without a free slot is skipped. A flash request never comes here: it stops the program.
WaterBurstPlaced spawn_water_burst(const data::command::Burst2& request, data::LcgStream& random,
                                   FieldEffectState& effects);

}  // namespace ostwend::client
