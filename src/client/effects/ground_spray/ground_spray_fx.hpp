#pragma once

// The combat effects' pool of 500 effect slots for one field visit: the slots, their activity and serials,
// the stop flags, and the claim every starter shares (lowest free slot first, no eviction). Also the bearing
// of the nearest of a list of points, which the field's effects share.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "data/effect/coordinate_space.hpp"
#include "data/effect/pieces/shards.hpp"

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

inline constexpr std::size_t FIELD_EFFECT_SLOT_COUNT = 500;

struct FreeEffectSlot {
    friend constexpr bool operator==(const FreeEffectSlot&, const FreeEffectSlot&) = default;
};

/// A piece thrown off a struck point or a broken object.
struct ImpactShardSlot {
    data::ShardRecord shard;
    friend constexpr bool operator==(const ImpactShardSlot&, const ImpactShardSlot&) = default;
};

using FieldEffectSlot = std::variant<FreeEffectSlot, ImpactShardSlot>;

struct SlotActivity {
    std::uint32_t active = 0;
    std::uint32_t serial = 0;
    friend constexpr bool operator==(const SlotActivity&, const SlotActivity&) = default;
};

struct FieldEffectState {
    std::vector<FieldEffectSlot> slots = std::vector<FieldEffectSlot>(FIELD_EFFECT_SLOT_COUNT);
    std::vector<SlotActivity> activity = std::vector<SlotActivity>(FIELD_EFFECT_SLOT_COUNT);
    std::vector<std::uint8_t> stop_flags = std::vector<std::uint8_t>(FIELD_EFFECT_SLOT_COUNT);  // 1: end the slot
    std::uint32_t serial_counter = 0;
};

struct ClaimedSlot {
    std::size_t index = 0;
    std::uint32_t serial = 0;
};

/// Claims the lowest free slot: active with the next serial, its stop flag cleared, its old content released
/// (the slot is free until the caller writes it); none when every slot is taken.
std::optional<ClaimedSlot> claim_free_slot(FieldEffectState& state);

struct PointBearing {
    NativeFloat distance;
    NativeFloat heading;
    friend constexpr bool operator==(const PointBearing&, const PointBearing&) = default;
};

/// The ground distance to the nearest point (the first of equal ones) and the heading towards it;
/// 10000.0 and the fallback heading for no points.
PointBearing nearest_point_bearing(const data::CoordinateSpace& space, const NativeVec4& reference,
                                   std::span<const NativeVec4> points, NativeFloat fallback_heading);

}  // namespace ostwend::client
