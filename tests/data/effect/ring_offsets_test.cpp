/*
 * Checks that ring_offsets4 leaves points as they are for a plain reference, and for a field-ring
 * reference turns them into offsets from it, folded at half of a 48000-unit ring.
 */
#include "data/effect/ring_offsets.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;

NativeVec4 offsets_at(float x, float y, float z, float w) { return {f(x), f(y), f(z), f(w)}; }

TEST(RingOffsets, PlainPointsStayAndRingPointsBecomeFoldedOffsets) {
    const std::array<NativeVec4, 4> points{offsets_at(30100, 100, 7, 3), offsets_at(100, 47900, 8, 2), offsets_at(24100, 100, 9, 0),
                                           offsets_at(50, 60, 10, 5)};
    EXPECT_EQ(ring_offsets4({COORDINATE_PLAIN, offsets_at(100, 100, 0, 1)}, points), points);

    // A difference above 24000 loses a whole ring: 30100 - 100 = 30000 becomes -18000. Each z
    // passes through although the reference holds 55, and w comes out as 1 whatever the point
    // held.
    const std::array<NativeVec4, 4> offsets = ring_offsets4({COORDINATE_FIELD_RING, offsets_at(100, 100, 55, 1)}, points);
    EXPECT_EQ(offsets[0], offsets_at(-18000, 0, 7, 1));  // 30000 beyond the reference
    EXPECT_EQ(offsets[1], offsets_at(0, -200, 8, 1));    // across the seam
    EXPECT_EQ(offsets[2], offsets_at(24000, 0, 9, 1));   // exactly half the ring stays
    EXPECT_EQ(offsets[3], offsets_at(-50, -40, 10, 1));
}

}  // namespace
}  // namespace ostwend::data
