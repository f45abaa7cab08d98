#pragma once

// Where effect particles and points are placed: round a pond or ground emitter's ring, scattered about a
// resource particle's spawn point, and a trail record's points brought next to the view across the ring.

#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ostwend::data {
struct Mt19937;
}

namespace ostwend::client {

/// What the ring placement reads and writes of a pond or ground emitter.
struct RingEmitter {
    data::NativeVec3 centre{};
    data::NativeFloat speed{};
    data::NativeFloat radius{};
    std::uint8_t count = 0;  // particles per burst
    std::uint8_t tag = 0;    // handed on to every spawn
    data::NativeFloat angle{};  // radians, the current ring angle
    std::uint8_t spawned = 0;
    friend constexpr bool operator==(const RingEmitter&, const RingEmitter&) = default;
};

struct RingSpawn {
    data::NativeVec4 position{};  // w 1.0
    data::NativeVec4 velocity{};
    data::NativeFloat speed{};
    std::uint8_t tag = 0;
    friend constexpr bool operator==(const RingSpawn&, const RingSpawn&) = default;
};

/// A trail record as its decoder hands it over: four points, then four values the wrap leaves alone.
struct TrailRecordPoints {
    std::array<data::NativeVec4, 4> points{};
    std::array<data::NativeFloat, 4> rest{};
    friend constexpr bool operator==(const TrailRecordPoints&, const TrailRecordPoints&) = default;
};

/// The emitter's next particle, none once `count` are placed. Below four a burst takes a fresh heading per
/// particle at radius 10 × speed; from four on one heading for the first, then even steps round the ring.
std::optional<RingSpawn> next_ring_spawn(RingEmitter& emitter, data::Mt19937& stream);

/// next_ring_spawn again and again while the emitter has particles left and out has room: the spawns in out in
/// their order, and their number. The batch's turns are made together.
std::size_t next_ring_spawns(RingEmitter& emitter, data::Mt19937& stream, std::span<RingSpawn> out);

/// value + an offset strictly inside ±50, one draw.
data::NativeFloat jitter_coordinate(data::NativeFloat value, data::Mt19937& stream);

/// The record unchanged in a plain space; on the ring each point's x and y brought within half a ring of the
/// space's origin.
TrailRecordPoints wrap_trail_points(const TrailRecordPoints& record, const data::CoordinateSpace& origin);

}  // namespace ostwend::client
