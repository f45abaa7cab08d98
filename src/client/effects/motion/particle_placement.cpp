#include "client/effects/motion/particle_placement.hpp"

#include "data/effect/stream_draws.hpp"
#include "data/native/native_unit_batch.hpp"

#include <algorithm>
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
    // One object on every return, so that it is built in the caller's place.
    std::optional<RingSpawn> out;
    if (emitter.spawned >= emitter.count) return out;
    const bool ring = emitter.count >= 4;
    if (!ring || emitter.spawned == 0) emitter.angle = data::stream_heading_draw(stream);
    const NativeFloat reach = ring ? emitter.radius : data::native_mul(emitter.speed, PLACEMENT_TEN);
    const NativeFloat outward = ring ? emitter.speed : placement_lower_exponent(emitter.speed, 1);

    // (x, 0, 0, 1) turned about z: the first two words are x times the turn's top row (+0 where the product is a
    // zero: the sums end with +0 terms), the third +0.
    const data::NativeMat4 turn = data::vu_rotate_matrix(data::native_identity_matrix(), 2, emitter.angle);
    const auto turned = [&turn](NativeFloat x, std::size_t j) { return placement_nonzero(data::native_mul(x, turn[0][j])); };
    // Written in place: words stored one by one and read back as a whole struct would wait on the stores.
    RingSpawn& spawn = out.emplace();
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

std::size_t next_ring_spawns(RingEmitter& emitter, data::Mt19937& stream, std::span<RingSpawn> out) {
    const std::size_t left = emitter.spawned < emitter.count ? std::size_t{emitter.count} - emitter.spawned : 0;
    const std::size_t n = std::min(left, out.size());
    const bool ring = emitter.count >= 4;
    constexpr std::size_t BLOCK = 16;
    std::array<NativeFloat, BLOCK> angles, c0, s_plus, s_minus;
    for (std::size_t start = 0; start < n; start += BLOCK) {
        const std::size_t m = std::min(BLOCK, n - start);
        // The headings are drawn in host doubles, outside the unit's scope.
        if (!ring) {
            for (std::size_t k = 0; k < m; ++k) angles[k] = data::stream_heading_draw(stream);
        } else if (emitter.spawned == 0) {
            emitter.angle = data::stream_heading_draw(stream);
        }

        const data::NativeHostUnit u;  // one switch for the ring steps, the turns and the products
        if (ring) {
            const NativeFloat step = u.div(data::NATIVE_TWO_PI, data::native_i32_to_f32(emitter.count));
            for (std::size_t k = 0; k < m; ++k) {
                angles[k] = emitter.angle;
                NativeFloat next = u.plus(emitter.angle, step);
                if (data::native_less(data::NATIVE_PI, next)) next = u.minus(next, data::NATIVE_TWO_PI);
                emitter.angle = next;
            }
        } else {
            emitter.angle = angles[m - 1];
        }
        // The turn about z's top row is (c0, s_plus); as in next_ring_spawn each word is x times it, +0 for a zero.
        data::vu_rotation_words(u, std::span{angles}.first(m), std::span{c0}.first(m), std::span{s_plus}.first(m),
                                std::span{s_minus}.first(m));
        const NativeFloat reach = ring ? emitter.radius : u.mul(emitter.speed, PLACEMENT_TEN);
        const NativeFloat outward = ring ? emitter.speed : placement_lower_exponent(emitter.speed, 1);
        const NativeFloat rise = u.plus(data::NATIVE_ZERO, placement_lower_exponent(emitter.speed, 2));
        const NativeFloat height = u.plus(data::NATIVE_ZERO, emitter.centre[2]);
        for (std::size_t k = 0; k < m; ++k) {
            RingSpawn& spawn = out[start + k];
            spawn.position[0] = u.plus(placement_nonzero(u.mul(reach, c0[k])), emitter.centre[0]);
            spawn.position[1] = u.plus(placement_nonzero(u.mul(reach, s_plus[k])), emitter.centre[1]);
            spawn.position[2] = height;
            spawn.position[3] = data::NATIVE_ONE;
            spawn.velocity[0] = placement_nonzero(u.mul(outward, c0[k]));
            spawn.velocity[1] = placement_nonzero(u.mul(outward, s_plus[k]));
            spawn.velocity[2] = rise;
            spawn.velocity[3] = data::NATIVE_ONE;
            spawn.speed = emitter.speed;
            spawn.tag = emitter.tag;
        }
        emitter.spawned = static_cast<std::uint8_t>(emitter.spawned + m);
    }
    return n;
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
