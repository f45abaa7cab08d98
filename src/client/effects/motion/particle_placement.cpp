#include "client/effects/motion/particle_placement.hpp"

#include "data/effect/stream_draws.hpp"
#include "data/native/native_lanes.hpp"
#include "data/native/native_unit_batch.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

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

// What a burst's spawns share: reach and outward scale the turn's top row, then the centre's x and y are added.
struct RingShared {
    NativeFloat reach, outward, rise, height;
    const RingEmitter* emitter;
};

// One spawn by the word rules on the caller's unit.
void ring_place(const data::NativeHostUnit& u, const RingShared& s, NativeFloat c0, NativeFloat s_plus, RingSpawn& spawn) {
    spawn.position[0] = u.plus(placement_nonzero(u.mul(s.reach, c0)), s.emitter->centre[0]);
    spawn.position[1] = u.plus(placement_nonzero(u.mul(s.reach, s_plus)), s.emitter->centre[1]);
    spawn.position[2] = s.height;
    spawn.position[3] = data::NATIVE_ONE;
    spawn.velocity[0] = placement_nonzero(u.mul(s.outward, c0));
    spawn.velocity[1] = placement_nonzero(u.mul(s.outward, s_plus));
    spawn.velocity[2] = s.rise;
    spawn.velocity[3] = data::NATIVE_ONE;
    spawn.speed = s.emitter->speed;
    spawn.tag = s.emitter->tag;
}

#if defined(__x86_64__)
#define OSTWEND_RING8 __attribute__((target("avx2,fma"), always_inline)) inline
OSTWEND_RING8 __m256 ring_all(NativeFloat x) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(x.bits))); }
// The product with a zero of either sign made +0.
OSTWEND_RING8 __m256 ring_nonzero(__m256 p) {
    const __m256i twice = _mm256_add_epi32(_mm256_castps_si256(p), _mm256_castps_si256(p));
    return _mm256_andnot_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(twice, _mm256_setzero_si256())), p);
}
#undef OSTWEND_RING8

// Up to eight spawns side by side on the caller's unit (AVX2), each word the one ring_place makes; false, with
// nothing written, where a lane's product or sum is not an ordinary word (ring_place's rules then serve).
__attribute__((target("avx2,fma"))) bool ring_place_eight(const RingShared& s, const NativeFloat* c0, const NativeFloat* s_plus,
                                                          std::size_t n, RingSpawn* out) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 c = _mm256_maskload_ps(reinterpret_cast<const float*>(c0), lanes);
    const __m256 p = _mm256_maskload_ps(reinterpret_cast<const float*>(s_plus), lanes);
    const __m256 reach = ring_all(s.reach), outward = ring_all(s.outward);
    const __m256 rc = data::unit_lanes::mul(reach, c), rp = data::unit_lanes::mul(reach, p);
    const __m256 v0 = data::unit_lanes::mul(outward, c), v1 = data::unit_lanes::mul(outward, p);
    const __m256 p0 = data::unit_lanes::add(ring_nonzero(rc), ring_all(s.emitter->centre[0]));
    const __m256 p1 = data::unit_lanes::add(ring_nonzero(rp), ring_all(s.emitter->centre[1]));
    using data::unit_lanes::saturated;
    const __m256i bad = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(saturated(rc), saturated(rp)), _mm256_or_si256(saturated(v0), saturated(v1))),
                                        _mm256_or_si256(saturated(p0), saturated(p1)));
    if (!_mm256_testz_si256(bad, lanes)) return false;
    const __m256 one = ring_all(data::NATIVE_ONE);
    data::unit_lanes::store_lane_rows(p0, p1, ring_all(s.height), one, n, [out](std::size_t k) { return out[k].position.data(); });
    data::unit_lanes::store_lane_rows(ring_nonzero(v0), ring_nonzero(v1), ring_all(s.rise), one, n, [out](std::size_t k) { return out[k].velocity.data(); });
    for (std::size_t k = 0; k < n; ++k) {
        out[k].speed = s.emitter->speed;
        out[k].tag = s.emitter->tag;
    }
    return true;
}
#endif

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
            NativeFloat angle = emitter.angle;  // in a register along the chain
            for (std::size_t k = 0; k < m; ++k) {
                angles[k] = angle;
                angle = u.plus(angle, step);
                if (data::native_less(data::NATIVE_PI, angle)) angle = u.minus(angle, data::NATIVE_TWO_PI);
            }
            emitter.angle = angle;
        } else {
            emitter.angle = angles[m - 1];
        }
        // The turn about z's top row is (c0, s_plus); as in next_ring_spawn each word is x times it, +0 for a zero.
        data::vu_rotation_words(u, std::span{angles}.first(m), std::span{c0}.first(m), std::span{s_plus}.first(m),
                                std::span{s_minus}.first(m));
        const RingShared shared{.reach = ring ? emitter.radius : u.mul(emitter.speed, PLACEMENT_TEN),
                                .outward = ring ? emitter.speed : placement_lower_exponent(emitter.speed, 1),
                                .rise = u.plus(data::NATIVE_ZERO, placement_lower_exponent(emitter.speed, 2)),
                                .height = u.plus(data::NATIVE_ZERO, emitter.centre[2]),
                                .emitter = &emitter};
        // Eight at a time side by side where the host has AVX2; a run with a word out of the ordinary by the rules.
        for (std::size_t h = 0; h < m; h += 8) {
            const std::size_t k = std::min<std::size_t>(8, m - h);
#if defined(__x86_64__)
            if (data::native_detail::host_eight_lanes && ring_place_eight(shared, &c0[h], &s_plus[h], k, &out[start + h])) [[likely]]
                continue;
#endif
            for (std::size_t j = h; j < h + k; ++j) ring_place(u, shared, c0[j], s_plus[j], out[start + j]);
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
