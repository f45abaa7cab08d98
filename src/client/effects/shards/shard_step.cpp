/*
 * Moves a flying shard by one step and throws the pieces of a broken object. step_shard spins and
 * moves the shard, takes the draw values, and only then lets the helpers change its frame, ground
 * contact and fade for the next step. The end takes two calls: one marks ended[1] and still draws,
 * the next sets ended[0] and draws nothing.
 */
#include "client/effects/shards/shard_step.hpp"

#include "client/effects/ground_spray/ground_spray_fx.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "world/effect/ground_queries.hpp"

#include <bit>

namespace ostwend::client {
namespace {

constexpr NativeFloat SHARD_SINK_DEPTH{0xC3FA0000u};    // -500
constexpr NativeFloat SHARD_GRAVITY{0x40000000u};       // 2
constexpr NativeFloat SHARD_PROBE_SPEED{0xC0400000u};   // -3
constexpr NativeFloat SHARD_PROBE_REACH{0x41A00000u};   // 20
constexpr std::size_t BREAKABLE_SHARD_COUNT = 15;

// A zero is never below any limit, because its exponent is 0, so a resting velocity or a fade of
// exactly 0 gives false.
bool below(NativeFloat v, NativeFloat limit) { return data::native_exponent(v) != 0 && data::native_less(v, limit); }

// Particles 134 to 137 neither touch the ground nor fade.
bool shard_drifts(std::uint16_t particle) { return particle >= 134 && particle <= 137; }

bool shard_dust(std::uint8_t mode) { return mode >= 7 && mode <= 10; }

void advance_shard_frame(data::ShardRecord& s) {
    const std::int32_t f = s.frame;
    switch (s.particle) {
    case 51: case 52: case 53: case 54: case 55: {
        // Moves on two frames and wraps within extra: with extra 8, frame 5 goes to 7, 6 to 0 and
        // 7 to 1.
        const std::int32_t f2 = f + 1 < s.extra ? f + 2 : 1;
        s.frame = static_cast<std::uint16_t>(f2 < s.extra ? f2 : 0);
        break;
    }
    case 74: case 76:
        s.frame = static_cast<std::uint16_t>(f + 2);
        if (s.frame >= (s.particle == 74 ? 29 : 17)) s.ended[1] = 1;
        break;
    // Swaps 0 with 2 and 1 with 3.
    case 77: s.frame = static_cast<std::uint16_t>((f & 3) ^ 2); break;
    case 118: case 119: case 159: case 160: s.frame = static_cast<std::uint16_t>((f + 2) % 17); break;
    case 120: case 161:
        s.frame = static_cast<std::uint16_t>(f + 2);
        if (s.frame >= 19) s.ended[1] = 1;
        break;
    case 126: s.frame = static_cast<std::uint16_t>((f + 2) % 29); break;
    default: break;
    }
}

void land_shard(data::ShardRecord& s, const world::GroundScene& ground) {
    using namespace data::native_operators;
    if (s.mode == 0 || shard_dust(s.mode) || shard_drifts(s.particle)) return;
    // Only a shard falling faster than 3 probes the ground, and on one step in four. The low
    // serial bits pick that step, which spreads the probes of shards thrown together.
    if (below(s.velocity[2], SHARD_PROBE_SPEED) && (s.age & 3) == static_cast<std::int32_t>(s.serial & 3)) {
        data::NativeVec3 at{s.position[0], s.position[1], s.position[2]};
        // The span grows with the fall: a velocity of -6 passes -26, so a fast shard does not
        // outrun its probe.
        const NativeFloat h = world::ground_height_in_span(ground, at, s.velocity[2] - SHARD_PROBE_REACH);
        s.position[0] = at[0];
        s.position[1] = at[1];
        if (h != world::GROUND_NONE || (s.flags & data::SHARD_LANDED) != 0) {
            s.position[2] = h;
            data::bounce_shard(s);
            return;
        }
    }
    // A landed shard that is not yet at rest goes on bouncing on odd ages, without a new probe.
    if ((s.flags & 3) == data::SHARD_LANDED && (s.age & 1) != 0) data::bounce_shard(s);
}

// Full until the last span steps, then linear to 0. With lifetime 60 and mode 1 the fade is 1 up
// to age 49, 0.5 at 55 and 0 from 60 on; mode 0 ends ten steps sooner.
void fade_shard(data::ShardRecord& s) {
    using namespace data::native_operators;
    if (shard_drifts(s.particle)) return;
    const std::int32_t end = s.mode == 0 ? s.lifetime - 10 : s.lifetime;
    const std::int32_t span = shard_dust(s.mode) ? 5 : 10;
    if (s.age < end - span) {
        s.fade = data::NATIVE_ONE;
        return;
    }
    const NativeFloat fade = data::native_i32_to_f32(end - s.age) / data::native_i32_to_f32(span);
    s.fade = end == s.age || below(fade, data::NATIVE_ZERO) ? data::NATIVE_ZERO : fade;
}

}  // namespace

std::optional<ShardDraw> step_shard(data::ShardRecord& s, const world::GroundScene& ground) {
    using namespace data::native_operators;
    if (s.ended[0] != 0 || s.ended[1] != 0) {
        s.ended[0] = 1;
        return std::nullopt;
    }
    s.rotation[0] = data::angle16_to_radians(data::radians_to_angle16(s.rotation[0]) + s.spin_a);
    s.rotation[2] = data::angle16_to_radians(data::radians_to_angle16(s.rotation[2]) + s.spin_b);
    for (std::size_t i = 0; i < 3; ++i) s.position[i] = s.position[i] + s.velocity[i];
    constexpr std::uint8_t both = data::SHARD_LANDED | data::SHARD_AT_REST;
    // Testing the flags first makes this happen once; otherwise age and life would be put back to
    // 80 on each step below the limit and the shard might not run out.
    if ((s.flags & both) != both && below(s.position[2], SHARD_SINK_DEPTH)) {
        s.flags |= both;
        s.age = 80;
        s.life = 80;
    }
    s.position[3] = data::NATIVE_ONE;
    if ((s.flags & data::SHARD_LANDED) == 0) s.velocity[2] = s.velocity[2] - SHARD_GRAVITY;
    // Taken before the frame, ground and fade updates, so the draw shows the moved position with
    // the frame and fade left by the step before.
    const ShardDraw draw{s.position, {s.rotation[0], s.rotation[1], s.rotation[2]}, s.size_factor, s.fade, s.yaw,
                         s.frame};
    advance_shard_frame(s);
    land_shard(s, ground);
    fade_shard(s);
    const std::int16_t life_before = s.life;
    ++s.age;
    ++s.life;
    // Compares the life from before the increment: with lifetime 60 a life of 60 goes on and 61
    // ends.
    if (static_cast<std::int32_t>(s.lifetime) < life_before) s.ended[1] = 1;
    return draw;
}

void spawn_breakable_shards(FieldEffectState& state, std::uint8_t kind, const NativeVec4& position,
                            data::Mt19937& stream) {
    if (kind < 7 || kind > 14) return;
    // Kinds pair up: 7 and 8 give family 0, 13 and 14 give family 3.
    const auto family = static_cast<std::uint8_t>((kind - 7) / 2);
    for (std::size_t n = 0; n < BREAKABLE_SHARD_COUNT; ++n) {
        // Drawn before the slot is claimed, so the stream moves on by fifteen draws even when no
        // slot is free.
        const auto u = std::bit_cast<std::int32_t>(data::mt19937_next_u32(stream));
        const std::optional<ClaimedSlot> slot = claim_free_slot(state);
        if (!slot) continue;
        state.slots[slot->index] = ImpactShardSlot{data::family_shard_transform(family, position, u, slot->serial)};
    }
}

}  // namespace ostwend::client
