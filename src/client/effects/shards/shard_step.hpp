#pragma once

// One step of a flying shard: spin, flight, sinking, gravity, its animation frame, the ground probe and
// bounce, and the fade at the end of its life. Also the fifteen pieces a broken object throws.

#include <cstdint>
#include <optional>

#include "data/effect/pieces/shards.hpp"

namespace ostwend::data {
struct Mt19937;
}

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct FieldEffectState;

using data::NativeFloat;
using data::NativeVec4;

/// What the slot pass draws of a shard.
struct ShardDraw {
    NativeVec4 position{};
    std::array<NativeFloat, 3> rotation{};  // A, the second angle, B
    NativeFloat size_factor;
    NativeFloat fade;
    NativeFloat yaw;
    std::uint16_t frame = 0;
    friend constexpr bool operator==(const ShardDraw&, const ShardDraw&) = default;
};

/// Advances the shard one step over the ground; its draw values, none once it has finished.
std::optional<ShardDraw> step_shard(data::ShardRecord& shard, const world::GroundScene& ground);

/// Fifteen pieces of the broken object's family (kinds 7 to 14; other kinds throw none), one draw each from
/// the stream, each in the lowest free slot; a draw that finds no slot makes no piece.
void spawn_breakable_shards(FieldEffectState& state, std::uint8_t kind, const NativeVec4& position,
                            data::Mt19937& stream);

}  // namespace ostwend::client
