/*
 * Checks which model name a falling object gets and how its transform matrix is built. The name
 * depends on the element and the variant. The transform depends on the element, which picks one of
 * the modes of falling_object_transform or, for element 16, a longer chain of turns. The tests
 * build the expected matrices by hand from the same rotation calls in the same order, so most
 * comparisons are exact, and a tolerance is used only where a quarter turn leaves rounding.
 */
#include "data/effect/cinematic_steps/falling_models.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostwend::data {
namespace {

using support::f;

// Reinterprets the bits as a host float, because EXPECT_NEAR needs ordinary floating-point
// arguments.
float falling_models_host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(FallingModels, NamesByElementAndVariant) {
    struct Case {
        std::uint32_t element;
        std::uint8_t variant;
        std::optional<std::string_view> name;
    };
    // The elements that have names are single bits. 12 sets the bits of 4 and 8 together and gets
    // no name, and neither does a variant beyond the range, such as 4 or 255.
    const Case cases[] = {
        {4, 0, "CMP_x102a"}, {4, 2, "CMP_x102c"}, {8, 3, "CMP_x202d"}, {16, 3, "ANM_x300"}, {128, 0, "CMP_x604"},
        {32, 0, std::nullopt}, {0, 0, std::nullopt}, {12, 0, std::nullopt}, {4, 4, std::nullopt}, {8, 255, std::nullopt},
    };
    for (const Case& c : cases) {
        // A variant is at most 255, so the trace number is unique to the pair: element 4 with
        // variant 2 shows as 4002.
        SCOPED_TRACE(c.element * 1000 + c.variant);
        EXPECT_EQ(falling_model_name(FallingModel{.variant = c.variant}, c.element), c.name);
    }
}

const NativeVec3 FALLING_MODELS_UNIT{f(1), f(1), f(1)};
const NativeVec3 FALLING_MODELS_NONE{f(0), f(0), f(0)};
// The w of 7 shows whether a mode keeps the position's own w or puts 1 in its place.
const NativeVec4 FALLING_MODELS_AT{f(100), f(-200), f(30), f(7)};

TEST(FallingModels, ObjectTransformByMode) {
    NativeMat4 expected = native_identity_matrix();
    expected[0][0] = f(2);
    expected[1][1] = f(3);
    expected[2][2] = f(4);
    // The translation sits in the last row, not the last column.
    expected[3] = {f(100), f(-200), f(30), f(1)};
    EXPECT_EQ(falling_object_transform(FALLING_MODELS_AT, FALLING_MODELS_NONE, {f(2), f(3), f(4)}, 0), expected)
        << "the scale moved by x, y and z, its w 1";

    // Mode 2 turns a quarter back about z and keeps the position's own w.
    const NativeMat4 quarter = falling_object_transform(FALLING_MODELS_AT, FALLING_MODELS_NONE, FALLING_MODELS_UNIT, 2);
    EXPECT_NEAR(falling_models_host(quarter[0][0]), 0, 1e-6);
    EXPECT_NEAR(std::abs(falling_models_host(quarter[0][1])), 1, 1e-6);
    // A turn by minus a quarter has the opposite sine, so this entry is the negated one of a
    // forward quarter turn.
    EXPECT_EQ(quarter[0][1], native_negate(vu_rotate_matrix(native_identity_matrix(), 2, NATIVE_HALF_PI)[0][1]));
    EXPECT_EQ(quarter[2], (NativeVec4{f(0), f(0), f(1), f(0)}));
    EXPECT_EQ(quarter[3], FALLING_MODELS_AT);

    // Turns about two axes: x then y differs from y then x.
    const NativeVec3 two{f(0.3f), f(0.5f), f(0)};
    const NativeMat4 zyx = falling_object_transform(FALLING_MODELS_AT, two, FALLING_MODELS_UNIT, 0);
    const NativeMat4 xyz = falling_object_transform(FALLING_MODELS_AT, two, FALLING_MODELS_UNIT, 1);
    EXPECT_NE(zyx, xyz);
    EXPECT_EQ(falling_object_transform(FALLING_MODELS_AT, two, FALLING_MODELS_UNIT, 9), xyz) << "any other mode";
    // Mode 1 turns about x, then y, then z. Mode 0 takes the same angles in the reverse order, as
    // the second chain below shows.
    NativeMat4 by_hand = vu_rotate_matrix(vu_rotate_matrix(native_identity_matrix(), 0, two[0]), 1, two[1]);
    by_hand = vu_rotate_matrix(by_hand, 2, two[2]);
    // Only the first three rows are compared, since the chain built by hand has no translation.
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(xyz[r], by_hand[r]) << r;
    NativeMat4 reversed = vu_rotate_matrix(vu_rotate_matrix(native_identity_matrix(), 2, two[2]), 1, two[1]);
    reversed = vu_rotate_matrix(reversed, 0, two[0]);
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(zyx[r], reversed[r]) << r;
}

TEST(FallingModels, ModelTransformByElement) {
    // The extra yaw is not zero here, so the equalities for elements 4, 128 and 8 also show that
    // it has no effect on them.
    const FallingModel object{.angles = {f(0.3f), f(0.5f), f(-1.1f)}, .scale = {f(2), f(1), f(0.5f)},
                              .extra_yaw = f(0.7f), .variant = 1};
    EXPECT_EQ(falling_model_transform(object, 4, FALLING_MODELS_AT),
              falling_object_transform(FALLING_MODELS_AT, object.angles, object.scale, 0));
    EXPECT_EQ(falling_model_transform(object, 128, FALLING_MODELS_AT),
              falling_object_transform(FALLING_MODELS_AT, object.angles, object.scale, 0));
    EXPECT_EQ(falling_model_transform(object, 8, FALLING_MODELS_AT),
              falling_object_transform(FALLING_MODELS_AT, object.angles, object.scale, 2));

    // Element 16: the extra yaw first, and the angles between a quarter turn about z and its undoing.
    const FallingModel upright{.scale = {f(1), f(1), f(1)}, .extra_yaw = f(0)};
    // With no angles the two quarter turns cancel, which leaves the identity up to rounding.
    const NativeMat4 plain = falling_model_transform(upright, 16, FALLING_MODELS_AT);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(falling_models_host(plain[r][c]), r == c ? 1 : 0, 1e-6);
    EXPECT_EQ(plain[3], FALLING_MODELS_AT);
    const NativeMat4 spun = falling_model_transform(object, 16, FALLING_MODELS_AT);
    NativeMat4 m = native_identity_matrix();
    // The scale goes in before any turn, and its y is 1, so that entry needs no change.
    m[0][0] = f(2);
    m[2][2] = f(0.5f);
    m = vu_rotate_matrix(m, 1, object.extra_yaw);
    m = vu_rotate_matrix(m, 2, NATIVE_HALF_PI);
    m = vu_rotate_matrix(m, 0, object.angles[0]);
    m = vu_rotate_matrix(m, 1, object.angles[1]);
    m = vu_rotate_matrix(m, 2, object.angles[2]);
    m = vu_rotate_matrix(m, 2, native_negate(NATIVE_HALF_PI));
    // The position replaces the last row after the turns, with its w of 7 kept.
    m[3] = FALLING_MODELS_AT;
    EXPECT_EQ(spun, m);
}

}  // namespace
}  // namespace ostwend::data
