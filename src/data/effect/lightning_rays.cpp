/*
 * Builds a fan in two passes over one random stream: lightning_ray_lengths first fills the segment
 * counts and raises ray_count, then decode_lightning_rays goes over the same slots and sets each
 * end point. The order of draws is part of the result, since moving one would give later rays
 * different words from the stream.
 */
#include "data/effect/lightning_rays.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/stream_draws.hpp"
#include "data/native/native_narrow.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat LIGHTNING_TEN{0x41200000u};

}  // namespace

void lightning_ray_lengths(Mt19937& stream, std::uint8_t rays, LightningRays& fan) {
    // Relies on ray_count being at most 8: the subtraction is unsigned and would wrap for a larger
    // count.
    if (rays > LIGHTNING_MAX_RAYS - fan.ray_count) invariant_failure("lightning fan past its eight rays");
    for (std::uint8_t i = 0; i < rays; ++i) {
        const auto segments = static_cast<std::uint8_t>(5u + (mt19937_next_u32(stream) & 7u));
        fan.ray_slots[fan.ray_count++] = {.end = {}, .segments = segments};
    }
}

LightningRays decode_lightning_rays(const NativeVec4& origin, std::uint8_t rays, NativeFloat length, Mt19937& stream) {
    if (rays < 1 || rays > LIGHTNING_MAX_RAYS) invariant_failure("assertion failed: (1..=8).contains(&rays)");
    LightningRays out;
    lightning_ray_lengths(stream, rays, out);

    // The console's quotient: a zero-exponent length and a tenth below the normal range both give zero.
    const double spread = native_widen_flushed(native_div(length, LIGHTNING_TEN));
    for (std::size_t i = 0; i < rays; ++i) {
        const NativeFloat angle = stream_heading_draw(stream);
        const NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, angle);
        const NativeFloat jitter = stream_scaled_draw(stream, spread);
        // The ray starts along the y axis at its jittered length; the turn then swings it to its
        // angle, and adding the origin moves it into place.
        const NativeVec4 local{NATIVE_ZERO, native_minus(length, jitter), NATIVE_ZERO, NATIVE_ONE};
        const NativeVec4 reach = native_vec4_mul_mat4(turn, local);
        NativeVec4& end = out.ray_slots[i].end;
        for (std::size_t c = 0; c < 4; ++c) end[c] = native_plus(origin[c], reach[c]);
    }
    return out;
}

}  // namespace ostwend::data
