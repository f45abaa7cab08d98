/*
 * Builds shard records from packed random words and damps them when they meet the ground. The
 * builders are layered: impact_shard_transform fills the common fields, the burst and family
 * builders call it and overwrite what differs, and the element builder does the same on top of a
 * burst stone. Assignments after an inner call must therefore stay after it. Every launch
 * direction starts as a unit vector along negative y that is turned by matrices. bounce_shard
 * later edits a finished record in place, choosing its damping by the mode the builder stored.
 */
#include "data/effect/pieces/shards.hpp"

#include "data/core/invariant.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat SHARD_HUNDRED{0x42C80000u};       // 100
constexpr NativeFloat SHARD_FIFTY{0x42480000u};         // 50
constexpr NativeFloat SHARD_BURST_SPEED{0x42200000u};   // 40
constexpr NativeFloat SHARD_FAMILY_SPEED{0x41900000u};  // 18
constexpr NativeFloat SHARD_STONE_SIZE{0x3E99999Au};    // 0.3
constexpr NativeFloat SHARD_TIP_OVER{0xBFC90FDBu};      // -pi/2
// Horizontal components below this after damping are set to zero.
constexpr NativeFloat SHARD_FOUR{0x40800000u};
// The vertical cut-off, twice the horizontal one, so bouncing ends while a shard may still slide.
constexpr NativeFloat SHARD_EIGHT{0x41000000u};
constexpr NativeFloat SHARD_THREE_QUARTERS{0x3F400000u};  // 0.75
constexpr NativeFloat SHARD_FOUR_FIFTHS{0x3F4CCCCDu};     // 0.8

// Shifts as an unsigned word, so bits leaving the top are simply dropped.
std::int32_t shard_shl(std::int32_t v, int n) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << n); }
// Fills with zeros from the top, where >> on a negative value would copy the sign bit.
std::uint32_t shard_lsr(std::int32_t v, int n) { return static_cast<std::uint32_t>(v) >> n; }

// The identity turned about z by pitch, then about y by yaw, then about x by roll.
NativeMat4 shard_rotation(NativeFloat pitch, NativeFloat yaw, NativeFloat roll) {
    NativeMat4 m = vu_rotate_matrix(native_identity_matrix(), 2, pitch);
    m = vu_rotate_matrix(m, 1, yaw);
    return vu_rotate_matrix(m, 0, roll);
}

NativeVec4 shard_launch(NativeFloat pitch, NativeFloat yaw) {
    return native_vec4_mul_mat4(shard_rotation(pitch, yaw, NATIVE_ZERO),
                                {NATIVE_ZERO, NATIVE_MINUS_ONE, NATIVE_ZERO, NATIVE_ONE});
}

// The angles are passed in reverse because the rotation takes its z angle first: element 2 turns
// about z, 1 about y and 0 about x.
NativeVec4 shard_oriented(const NativeVec4& d, const NativeVec3& orientation) {
    return native_vec4_mul_mat4(shard_rotation(orientation[2], orientation[1], orientation[0]), d);
}

// (100 - n) / 100 for n = (u >> 11) mod 50: 0.51 to 1.0.
NativeFloat shard_speed_loss(std::int32_t u) {
    using namespace native_operators;
    // The range above needs a non-negative u, because % keeps the sign of its left side.
    return (SHARD_HUNDRED - native_i32_to_f32((u >> 11) % 50)) / SHARD_HUNDRED;
}

NativeVec4 shard_scaled(const NativeVec4& d, NativeFloat k) {
    using namespace native_operators;
    // The fourth component is scaled too, so a velocity's w is not 1.
    return {d[0] * k, d[1] * k, d[2] * k, d[3] * k};
}

// Keeps six bits, giving 64 headings. For s = 0x15 the shift gives 0x1500 and the mask 0x1400,
// which is 28.125 degrees.
NativeFloat shard_heading(std::int32_t s) { return angle16_to_radians(shard_shl(s, 8) & 0xFC00); }

// A zero exponent field counts as zero whatever the other bits hold.
bool shard_negligible(NativeFloat v, NativeFloat below) {
    return native_exponent(v) == 0 || native_less(native_abs(v), below);
}

}  // namespace

ShardRecord impact_shard_transform(const ShardParams& params, const NativeVec4& position, const NativeVec3& orientation,
                                   NativeFloat speed, std::int32_t u, std::uint32_t serial) {
    using namespace native_operators;
    const std::int32_t s = u >> 3;
    // Sixteen pitches, from 0x1000 (22.5 degrees) to 0x1F00 (about 43.6).
    const NativeVec4 d = shard_oriented(shard_launch(angle16_to_radians((s & 0xF00) | 0x1000), shard_heading(s)),
                                        orientation);
    // One factor scales both speed and size, so slower shards are also smaller: n = 25 gives 0.75
    // of each.
    const NativeFloat m = shard_speed_loss(u);
    ShardRecord r;
    r.position = position;
    r.velocity = shard_scaled(d, speed * m);
    r.size_factor = params.size * m;
    r.fade = NATIVE_ONE;
    r.serial = serial;
    // The two spins use separate bits of u, 19 to 22 and 23 to 26, and are multiples of 4096.
    r.spin_a = static_cast<std::uint16_t>(shard_lsr(u, 7) & 0xF000u);
    r.spin_b = static_cast<std::uint16_t>(shard_lsr(u, 11) & 0xF000u);
    r.particle = params.particle;
    r.frame = params.variant;
    r.lifetime = params.mode == 2 || params.mode == 5 ? 90 : 25;
    r.mode = params.mode;
    return r;
}

ShardRecord burst_shard_transform(std::uint8_t kind, const NativeVec4& position, const NativeVec3& orientation,
                                  std::int32_t u, std::int32_t f, std::uint32_t serial) {
    using namespace native_operators;
    if (kind != SHARD_BURST_STONE && kind != SHARD_BURST_DUST)
        invariant_failure("assertion failed: matches!(kind, Kind::BurstStone | Kind::BurstDust)");
    const std::int32_t s = u >> 3;
    // A flatter launch than the impact one: the pitch falls from 33.75 degrees to about 11.6 as
    // the masked bits grow.
    const NativeVec4 d = shard_oriented(shard_launch(angle16_to_radians(0x1800 - (s & 0xFC0)), shard_heading(s)),
                                        orientation);
    const std::int32_t k = (f >> 3) % 4;
    const bool stone = kind == SHARD_BURST_STONE;
    // A stone picks one of the particles 42 to 45 with k, while dust stays at 52 and keeps k in
    // extra instead.
    const ShardParams params{NATIVE_ONE, static_cast<std::uint16_t>((stone ? 42 : 52) + (stone ? k : 0)), 0, kind};
    ShardRecord r = impact_shard_transform(params, position, orientation, SHARD_BURST_SPEED, u, serial);
    // Replaces the velocity of the inner call, which used the impact pitch. The loss factor is the
    // same because u is the same.
    r.velocity = shard_scaled(d, shard_speed_loss(u) * SHARD_BURST_SPEED);
    if (stone) {
        r.lifetime = 45;
        r.size_factor = SHARD_STONE_SIZE;
    } else {
        r.extra = static_cast<std::uint16_t>(k);
        r.lifetime = 25;
        // A fixed size replaces the one the inner call had shrunk by the loss factor.
        r.size_factor = NATIVE_ONE;
    }
    // Takes the same shifts as the impact shard but a lower mask, so the spin is a multiple of 64,
    // at most 960 units a step.
    r.spin_a = static_cast<std::uint16_t>(shard_lsr(u, 7) & 0x3C0u);
    r.spin_b = static_cast<std::uint16_t>(shard_lsr(u, 11) & 0x3C0u);
    return r;
}

ShardRecord element_burst_shard_transform(std::uint32_t element, const NativeVec4& position,
                                          const NativeVec3& orientation, std::int32_t u, std::int32_t f,
                                          std::int32_t c, std::uint32_t serial) {
    ShardRecord r = burst_shard_transform(SHARD_BURST_STONE, position, orientation, u, f, serial);
    // The new mode keeps the heavy damping in bounce_shard that a burst stone has. The lifetime of
    // 45 also carries over.
    r.mode = SHARD_ELEMENT_BURST;
    const std::int32_t k = (f >> 3) % 4;
    switch (element) {
    case 0: r.particle = 78; break;
    case 4: r.particle = static_cast<std::uint16_t>(66 + k); break;
    case 8: r.particle = static_cast<std::uint16_t>(70 + k); break;
    case 16: r.particle = 74; break;
    case 32: r.particle = 75; break;
    case 64: r.particle = 76; break;
    case 128: r.particle = 77; break;
    default: invariant_failure("internal error: entered unreachable code");
    }
    // Elements 4 and 8 vary the particle with k and stay at stone size; the rest are drawn at full
    // size.
    r.size_factor = element == 4 || element == 8 ? SHARD_STONE_SIZE : NATIVE_ONE;
    if (element == 32) {
        r.extra = static_cast<std::uint16_t>(k);
        // Five bits of c choose among 32 headings 11.25 degrees apart: a field of 5 gives 10240
        // units, or 56.25 degrees.
        r.yaw = angle16_to_radians(((c >> 14) & 0x1F) * 2048);
    }
    return r;
}

ShardRecord family_shard_transform(std::uint8_t family, const NativeVec4& position, std::int32_t u,
                                   std::uint32_t serial) {
    using namespace native_operators;
    if (family >= 4) invariant_failure("assertion failed: family < 4");
    // The first of three consecutive particles for each family, indexed by the family checked
    // above.
    constexpr std::array<std::int32_t, 4> base{26, 143, 147, 139};
    const std::int32_t s = u >> 3;
    const auto particle = static_cast<std::uint16_t>(((s & 0xF) % 3) + base[family]);
    const NativeVec4 d1 = shard_launch(angle16_to_radians((s % 0x3000) + 0x1000), shard_heading(s));
    // The extra quarter turn about x must follow the launch turn, since rotations do not commute.
    const NativeVec4 d2 = native_vec4_mul_mat4(shard_rotation(NATIVE_ZERO, NATIVE_ZERO, SHARD_TIP_OVER), d1);
    // Mode 2 is what gives these pieces the 90-step lifetime, which is not overwritten below.
    ShardRecord r = impact_shard_transform({NATIVE_ONE, particle, 0, 2}, position, {}, SHARD_FAMILY_SPEED, u, serial);
    r.velocity = shard_scaled(d2, shard_speed_loss(u) * SHARD_FAMILY_SPEED);
    r.size_factor = NATIVE_ONE;
    r.second_factor = NATIVE_ONE;
    const std::int16_t j = static_cast<std::int16_t>(static_cast<std::int16_t>(u >> 19) % 50);
    // Start distance along the launch: j = 20 gives 0.8 × 50 = 40, and a non-negative u keeps it
    // between 25.5 and 50.
    const NativeFloat g = ((SHARD_HUNDRED - native_i32_to_f32(j)) / SHARD_HUNDRED) * SHARD_FIFTY;
    const NativeVec3 e = native_length3({r.velocity[0], r.velocity[1], r.velocity[2]});
    r.position = {e[0] * g + position[0], e[1] * g + position[1], e[2] * g + position[2], NATIVE_ONE};
    r.spin_a = static_cast<std::uint16_t>(shard_lsr(u, 7) & 0x3C00u);
    r.spin_b = static_cast<std::uint16_t>(shard_lsr(u, 11) & 0x3C00u);
    // Starts the piece already turned by three steps of its own spin, so pieces do not all begin
    // in the same pose.
    r.rotation = {angle16_to_radians(3 * r.spin_a), NATIVE_ZERO, angle16_to_radians(3 * r.spin_b), NATIVE_ONE};
    return r;
}

void bounce_shard(ShardRecord& shard) {
    using namespace native_operators;
    // Heavy modes keep 0.75 of the speed on every axis; the others keep 0.8 along the ground but
    // only half of the vertical.
    const bool heavy = shard.mode == 5 || shard.mode == 6 || shard.mode == SHARD_ELEMENT_BURST;
    const NativeFloat h = heavy ? SHARD_THREE_QUARTERS : SHARD_FOUR_FIFTHS;
    const NativeFloat v = heavy ? SHARD_THREE_QUARTERS : NATIVE_HALF;
    NativeVec4& vel = shard.velocity;
    vel[0] = vel[0] * h;
    vel[1] = vel[1] * h;
    vel[2] = vel[2] * -v;
    for (std::size_t i = 0; i < 2; ++i)
        if (shard_negligible(vel[i], SHARD_FOUR)) vel[i] = NATIVE_ZERO;
    // Tested after damping: a light shard falling at 15 comes back at 7.5 and lands, while one
    // falling at 16 comes back at exactly 8 and bounces on.
    if (shard_negligible(vel[2], SHARD_EIGHT)) {
        vel[2] = NATIVE_ZERO;
        shard.flags |= SHARD_LANDED;
    }
    // The spin is read unsigned, scaled and truncated back into 16 bits.
    const auto spin = [&](std::uint16_t rate) {
        const auto scaled = static_cast<std::uint16_t>(native_f32_to_i32(native_i32_to_f32(rate) * h));
        // Cuts off the slow tail that repeated scaling would leave: at 0.8, a rate of 20 becomes
        // 16 and stays, but 19 becomes 15 and stops.
        return scaled < 16 ? std::uint16_t{0} : scaled;
    };
    shard.spin_a = spin(shard.spin_a);
    shard.spin_b = spin(shard.spin_b);
    if (vel[0] == NATIVE_ZERO && vel[1] == NATIVE_ZERO && vel[2] == NATIVE_ZERO) {
        shard.spin_a = 0;
        shard.spin_b = 0;
        // Jumps to ten steps before the end of the lifetime, so a lifetime of 90 gives 80. This
        // overwrites the age whatever it was.
        shard.age = static_cast<std::int16_t>(shard.lifetime - 10);
        shard.life = shard.age;
        shard.flags |= SHARD_AT_REST;
    }
}

}  // namespace ostwend::data
