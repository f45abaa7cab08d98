// The orbit rule on the host unit against its word-rule form, over a deterministic sweep of particles and
// centres, with the arctangent and conversion of the word rules as well.

#include "data/effect/particles/online_step.hpp"

#include "../../native/native_atan_reference.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <cstdint>

namespace ostwend::data {
namespace {

// Recomputes the orbit in plain steps from the reference arctangent, giving the sweep a result to
// compare with. The position is read but not changed; the angle and the offset are the outputs.
void orbit_sweep_reference(OnlineParticle& p, std::int16_t step, NativeFloat centre_x, NativeFloat centre_y) {
    using namespace native_operators;
    const NativeFloat dx = centre_x - p.position[0];
    const NativeFloat dy = centre_y - p.position[1];
    // The 16-bit cast wraps the angle at a full turn, so 32767 + 1 becomes -32768. The sum for
    // theta wraps the same way.
    p.angle = static_cast<std::int16_t>(p.angle + step);
    const auto theta = static_cast<std::int16_t>(
        p.angle + atan_reference::reference_radians_to_angle16(atan_reference::reference_atan2(dy, dx)));
    const NativeSinCos t = angle16_sin_cos(theta);
    const NativeFloat r = native_sqrt(((dx * dx) + (dy * dy)) + NATIVE_ZERO);
    // Adding dx cancels the particle's own position, so position plus offset lands on the centre
    // plus r along theta.
    p.offset[0] = dx + (r * t.cos);
    p.offset[1] = dy + (r * t.sin);
}

std::uint32_t orbit_sweep_next(std::uint64_t& s) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(s >> 32);
}

// One value in sixteen is an arbitrary word, which can be an infinity or a NaN, and one has
// exponent 0. The rest are thousandths between -20000 and 20000.
NativeFloat orbit_sweep_coordinate(std::uint64_t& s) {
    const std::uint32_t r = orbit_sweep_next(s);
    if (r % 16 == 0) return NativeFloat{orbit_sweep_next(s)};  // any word
    if (r % 16 == 1) return NativeFloat{(r & 0x80000000u) | (orbit_sweep_next(s) & 0x007FFFFFu)};  // exponent 0
    const auto v = static_cast<float>(static_cast<std::int32_t>(orbit_sweep_next(s) % 40000001u) - 20000000) / 1000.0f;
    return NativeFloat{std::bit_cast<std::uint32_t>(v)};
}

TEST(OrbitRuleSweep, HostUnitMatchesTheWordRules) {
    // A fixed seed makes each run test the same cases, so a reported mismatch can be reproduced.
    std::uint64_t seed = 0xBB67AE8584CAA73Bull;
    std::size_t mismatches = 0;
    for (int i = 0; i < 400000; ++i) {
        OnlineParticle p;
        p.position[0] = orbit_sweep_coordinate(seed);
        p.position[1] = orbit_sweep_coordinate(seed);
        p.angle = static_cast<std::int16_t>(orbit_sweep_next(seed));
        const auto step = static_cast<std::int16_t>(orbit_sweep_next(seed));
        // Every third case orbits the zero centre and draws no numbers for it.
        const NativeFloat cx = i % 3 == 0 ? NATIVE_ZERO : orbit_sweep_coordinate(seed);
        const NativeFloat cy = i % 3 == 0 ? NATIVE_ZERO : orbit_sweep_coordinate(seed);
        OnlineParticle want = p;
        orbit_sweep_reference(want, step, cx, cy);
        online_particle_orientation(p, step, cx, cy);
        const bool same = p.angle == want.angle && p.offset[0] == want.offset[0] && p.offset[1] == want.offset[1];
        // Details are printed for the first eight mismatches, but the counter runs on so that the
        // final check reports the full number.
        if (!same && ++mismatches <= 8)
            ADD_FAILURE() << fmt::format("orbit of ({:08X}, {:08X}) about ({:08X}, {:08X}): ({:08X}, {:08X}), want ({:08X}, {:08X})",
                                         want.position[0].bits, want.position[1].bits, cx.bits, cy.bits,
                                         p.offset[0].bits, p.offset[1].bits, want.offset[0].bits, want.offset[1].bits);
    }
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace ostwend::data
