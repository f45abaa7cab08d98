#pragma once

// The pieces a blow, a spell or a broken object throws off the struck point: built from packed random bits
// (s = u >> 3 picks the launch direction, bits from 7 and 11 the spins, bits from 11 and 19 the speed loss),
// and their bounce when a falling piece meets the ground.

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

/// Shard modes with a fixed meaning to the builders; the others only choose lifetimes and bounce factors.
inline constexpr std::uint8_t SHARD_BURST_STONE = 6;
inline constexpr std::uint8_t SHARD_BURST_DUST = 7;
inline constexpr std::uint8_t SHARD_ELEMENT_BURST = 11;

/// Flag bits of a shard.
inline constexpr std::uint8_t SHARD_LANDED = 1;   // vertical motion has stopped
inline constexpr std::uint8_t SHARD_AT_REST = 2;  // all motion has stopped

struct ShardParams {
    NativeFloat size;
    std::uint16_t particle = 0;
    std::uint16_t variant = 0;  // the first animation frame
    std::uint8_t mode = 0;
    friend constexpr bool operator==(const ShardParams&, const ShardParams&) = default;
};

struct ShardRecord {
    NativeVec4 position{};  // z is the height
    NativeVec4 rotation{};  // spin angle A, 0, spin angle B, w (radians)
    NativeVec4 velocity{};  // per step; z vertical
    NativeFloat size_factor;
    NativeFloat second_factor;
    NativeFloat fade;
    std::uint32_t serial = 0;
    std::uint8_t flags = 0;
    std::uint16_t spin_a = 0;  // 16-bit angle units per step
    std::uint16_t spin_b = 0;
    NativeFloat yaw;
    std::uint16_t particle = 0;
    std::uint16_t frame = 0;
    std::int16_t age = 0;
    std::int16_t life = 0;
    std::uint16_t lifetime = 0;
    std::uint16_t extra = 0;
    std::uint8_t mode = 0;
    std::array<std::uint8_t, 2> ended{};  // finished, end requested
    friend constexpr bool operator==(const ShardRecord&, const ShardRecord&) = default;
};

/// A shard launched at speed from the position, its direction turned by the orientation (three angles).
ShardRecord impact_shard_transform(const ShardParams& params, const NativeVec4& position, const NativeVec3& orientation,
                                   NativeFloat speed, std::int32_t u, std::uint32_t serial);

/// A burst stone (kind 6) or dust puff (kind 7); any other kind is an internal fault.
ShardRecord burst_shard_transform(std::uint8_t kind, const NativeVec4& position, const NativeVec3& orientation,
                                  std::int32_t u, std::int32_t f, std::uint32_t serial);

/// A burst stone coloured by the element (0 or one of the bits 4 to 128; another value is an internal fault).
ShardRecord element_burst_shard_transform(std::uint32_t element, const NativeVec4& position,
                                          const NativeVec3& orientation, std::int32_t u, std::int32_t f,
                                          std::int32_t c, std::uint32_t serial);

/// A piece of a broken object of the family (0 to 3; another is an internal fault), started up to 50 units
/// out along its launch.
ShardRecord family_shard_transform(std::uint8_t family, const NativeVec4& position, std::int32_t u,
                                   std::uint32_t serial);

/// The bounce of a falling piece on the ground: slower, vertical motion reversed, stopped below thresholds.
void bounce_shard(ShardRecord& shard);

}  // namespace ostwend::data
