/*
 * Pushes a sphere of radius 45 at the origin out of small sets of colliders and checks the hit
 * flag, the summed push and the joined kind bits. The sphere moves away from each touching
 * collider by the overlap of the radii.
 */
#include "data/field/collider_push.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

ColliderSphere collider_push_sphere(std::uint32_t kind, float x, float y, float z, float r, bool active = true) {
    return {kind, {f(x), f(y), f(z)}, f(r), active};
}

TEST(ColliderPush, PushesOutOfTouchingCollidersOfTheMask) {
    const struct {
        const char* name;
        std::vector<ColliderSphere> colliders;
        PushOut expected;
    } cases[] = {
        {"64 apart with radii 45", {collider_push_sphere(7, 64, 0, 0, 45)}, {true, {f(-26), f(0), f(0)}, 7}},
        {"at the centre: counted, no push", {collider_push_sphere(2, 0, 0, 0, 45)}, {true, {f(0), f(0), f(0)}, 2}},
        {"exactly touching", {collider_push_sphere(1, 0, 90, 0, 45)}, {true, {f(0), f(0), f(0)}, 1}},
        {"apart", {collider_push_sphere(1, 0, 91, 0, 45)}, {}},
        {"inactive", {collider_push_sphere(1, 10, 0, 0, 45, false)}, {}},
        {"kind outside the mask", {collider_push_sphere(8, 10, 0, 0, 45)}, {}},
        {"two pushes summed, kinds joined",
         {collider_push_sphere(1, 64, 0, 0, 45), collider_push_sphere(4, 0, 0, -32, 45)},
         {true, {f(-26), f(0), f(58)}, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With radii adding up to 90, a collider 64 away on +x gives 90 - 64 = 26 towards -x. Mask
        // 7 lets kinds 1, 2 and 4 through but not 8.
        EXPECT_EQ(push_out_of_colliders(c.colliders, {f(0), f(0), f(0)}, f(45), 7), c.expected);
    }
    // The push is truncated as the console truncates: 60 apart gives a hair under 30.
    const PushOut sixty = push_out_of_colliders(std::vector{collider_push_sphere(1, 60, 0, 0, 45)}, {f(0), f(0), f(0)},
                                                f(45), 1);
    // The word for -30 is 0xC1F00000, so this is the next one towards zero.
    EXPECT_EQ(sixty.push[0], w(0xC1EFFFFF));
}

}  // namespace
}  // namespace ostwend::data
