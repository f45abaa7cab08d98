/*
 * Checks, case by case, whether one position is in facing range of another, given a selector, the
 * own position and a facing angle. The cases pair values just inside and just outside a limit, for
 * the near distance, the reach ahead, the cone's angle and the height, and then compare both
 * selectors across the ring's seam.
 */
#include "world/character/facing_range.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::world {
namespace {

// Packs plain floats as their raw bit patterns, the form in which the check takes positions, with
// w set to 1.
data::NativeVec4 at(float x, float y, float z) {
    const auto w = [](float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; };
    return {w(x), w(y), w(z), w(1.0f)};
}

TEST(FacingRange, NearConeAndHeight) {
    struct Case {
        const char* label;
        std::uint32_t selector;
        data::NativeVec4 own;
        float facing;
        data::NativeVec4 other;
        bool in_range;
    };
    const float half_pi = 1.5707964f;
    // The height limit includes 150 and works both ways: own height 200 against 49 differs by -151
    // and fails. Both seam rows lie 47800 apart when measured without wrapping.
    const Case cases[] = {
        // Facing 0 looks towards -y.
        {"140 behind", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, 140, 0), true},
        {"150 behind", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, 150, 0), true},
        {"300 ahead", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, -300, 0), true},
        {"300 behind", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, 300, 0), false},
        {"390 ahead", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, -390, 0), true},
        {"391 ahead", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, -391, 0), false},
        {"300 at 1.3 rad", FACING_PLAIN_GROUND, at(0, 0, 0), 1.3f, at(0, -300, 0), false},
        {"300 at 1.1 rad", FACING_PLAIN_GROUND, at(0, 0, 0), 1.1f, at(0, -300, 0), true},
        {"facing +x", FACING_PLAIN_GROUND, at(100, 100, 0), half_pi, at(400, 100, 0), true},
        {"height 150", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, 10, 150), true},
        {"height 151", FACING_PLAIN_GROUND, at(0, 0, 0), 0.0f, at(0, 10, 151), false},
        {"height -151", FACING_PLAIN_GROUND, at(0, 0, 200), 0.0f, at(0, 0, 49), false},
        // Across the ring's seam the field sees a short step; the town's plain ground does not wrap.
        {"ring seam, field", 0, at(23900, 0, 0), half_pi, at(-23900, 0, 0), true},
        {"ring seam, town", FACING_PLAIN_GROUND, at(23900, 0, 0), half_pi, at(-23900, 0, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(within_facing_range(c.selector, c.own, c.facing, c.other), c.in_range) << c.label;
}

}  // namespace
}  // namespace ostwend::world
