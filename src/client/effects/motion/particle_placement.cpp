#include "client/effects/motion/particle_placement.hpp"

#include "data/effect/stream_draws.hpp"
#include "data/native/native_unit_batch.hpp"

#include <array>

namespace ostwend::client {
namespace {

using data::NativeFloat;

constexpr NativeFloat PLACEMENT_TEN{0x41200000u};
constexpr double PLACEMENT_JITTER = 50.0;

// x / 2^n by the exponent alone: a word whose exponent field is n or less becomes a zero of its sign.
NativeFloat placement_lower_exponent(NativeFloat x, std::uint32_t n) {
    if (data::native_exponent(x) <= n) return {x.bits & data::NATIVE_SIGN_BIT};
    return {x.bits - (n << 23)};
}

// A zero of either sign as +0.
NativeFloat placement_nonzero(NativeFloat x) { return data::native_magnitude_bits(x) == 0 ? data::NATIVE_ZERO : x; }

}  // namespace

std::optional<RingSpawn> next_ring_spawn(RingEmitter& emitter, data::Mt19937& stream) {
    if (emitter.spawned >= emitter.count) return std::nullopt;
    const bool ring = emitter.count >= 4;
    if (!ring || emitter.spawned == 0) emitter.angle = data::stream_heading_draw(stream);
    const NativeFloat reach = ring ? emitter.radius : data::native_mul(emitter.speed, PLACEMENT_TEN);
    const NativeFloat outward = ring ? emitter.speed : placement_lower_exponent(emitter.speed, 1);

    // (x, 0, 0, 1) turned about z: the first two words are x times the turn's top row (+0 where the product is a
    // zero: the sums end with +0 terms), the third +0.
    const data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 2, emitter.angle);
    const auto turned = [&turn](NativeFloat x, std::size_t j) { return placement_nonzero(data::native_mul(x, turn[0][j])); };
    // Written in place: words stored one by one and read back as a whole struct would wait on the stores.
    std::optional<RingSpawn> out{std::in_place};
    RingSpawn& spawn = *out;
    spawn.position[0] = data::native_plus(turned(reach, 0), emitter.centre[0]);
    spawn.position[1] = data::native_plus(turned(reach, 1), emitter.centre[1]);
    spawn.position[2] = data::native_plus(data::NATIVE_ZERO, emitter.centre[2]);
    spawn.position[3] = data::NATIVE_ONE;
    spawn.velocity[0] = turned(outward, 0);
    spawn.velocity[1] = turned(outward, 1);
    spawn.velocity[2] = data::native_plus(data::NATIVE_ZERO, placement_lower_exponent(emitter.speed, 2));
    spawn.velocity[3] = data::NATIVE_ONE;
    spawn.speed = emitter.speed;
    spawn.tag = emitter.tag;

    if (ring) {
        const NativeFloat step = data::native_div(data::NATIVE_TWO_PI, data::native_i32_to_f32(emitter.count));
        NativeFloat next = data::native_plus(emitter.angle, step);
        if (data::native_less(data::NATIVE_PI, next)) next = data::native_minus(next, data::NATIVE_TWO_PI);
        emitter.angle = next;
    }
    ++emitter.spawned;
    return out;
}

NativeFloat jitter_coordinate(NativeFloat value, data::Mt19937& stream) {
    return data::native_plus(value, data::stream_scaled_draw(stream, PLACEMENT_JITTER));
}

TrailRecordPoints wrap_trail_points(const TrailRecordPoints& record, const data::CoordinateSpace& origin) {
    if (origin.kind == data::COORDINATE_PLAIN) return record;
    TrailRecordPoints out = record;
    for (data::NativeVec4& point : out.points) {
        const data::NativeVec4 d = data::field_ring_delta(origin.origin, point);
        point[0] = data::native_plus(origin.origin[0], d[0]);
        point[1] = data::native_plus(origin.origin[1], d[1]);
    }
    return out;
}

}  // namespace ostwend::client
