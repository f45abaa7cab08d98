/*
 * Turns a water burst request into four shard records that share one randomly picked model, and
 * stores each in a free slot of the effect pool together with the request's value.
 */
#include "client/effects/cinematic/water_burst_fx.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/pieces/shards.hpp"

namespace ostwend::client {

namespace {

constexpr NativeFloat WATER_SHARD_SCALE{0x3F000000u};   // 0.5
constexpr NativeFloat WATER_SHARD_HEIGHT{0x42340000u};  // 45.0
constexpr std::uint16_t WATER_SHARD_BURST_MODEL = 114;
constexpr std::uint16_t WATER_SHARD_PLAIN_MODEL = 155;
constexpr int WATER_SHARDS = 4;

}  // namespace

WaterBurstPlaced spawn_water_burst(const data::command::Burst2& request, data::LcgStream& random,
                                   FieldEffectState& effects) {
    if (request.flash == 1) data::invariant_failure("a flash does not allocate impact particles");
    // Bits 3 and 4 of the draw give an offset of 0..3: a draw of 0x1D gives 3, so model 117 with
    // the burst byte set and 158 without.
    const std::uint32_t v = (data::lcg_next(random) >> 3) & 3u;
    const auto model =
        static_cast<std::uint16_t>((request.burst != 0 ? WATER_SHARD_BURST_MODEL : WATER_SHARD_PLAIN_MODEL) + v);
    const data::ShardParams params{WATER_SHARD_SCALE, model, 0, 0};
    const data::NativeVec3 point{NativeFloat{request.second[0]}, NativeFloat{request.second[1]},
                                 NativeFloat{request.second[2]}};
    bool placed = false;
    for (int i = 0; i < WATER_SHARDS; ++i) {
        // Drawn before the slot is claimed, so a burst takes five draws from the stream even when
        // the pool is full, and later draws do not depend on free slots.
        const auto u = static_cast<std::int32_t>(data::lcg_next(random));
        const data::ShardRecord shard = data::impact_shard_transform(params, request.position, point,
                                                                     WATER_SHARD_HEIGHT, u, effects.serial_counter);
        const std::optional<ClaimedSlot> slot = claim_free_slot(effects);
        placed = slot.has_value();
        if (slot) effects.slots[slot->index] = ImpactShardSlot{shard, request.value};
    }
    return {placed, effects.serial_counter};
}

}  // namespace ostwend::client
