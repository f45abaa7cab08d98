#include "data/scene/animation_curve.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_matrix.hpp"

#include "support/animation_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ostwend::data {
namespace {

using support::f32_bits;

using support::f;

TEST(ScalarCurve, BuildsHoldsAndSamplesTheWorkedValues) {
    const std::vector<ScalarKey> keys{{0, f(0.0f)}, {10, f(1.0f)}};
    const KeyedCurve curve = build_scalar_curve(keys, 20);
    EXPECT_EQ(curve, (KeyedCurve{{2560, f(0.0f), f(1.0f)}, {2560, f(1.0f), f(0.0f)}}));
    const struct {
        std::uint32_t time, want;
    } samples[] = {{0, 0x00000000}, {1280, 0x3F000000}, {2560, 0x3F800000}, {4000, 0x3F800000}, {0xFFFFFFFF, 0x3F800000}};
    for (const auto& s : samples) {
        SCOPED_TRACE(s.time);
        EXPECT_EQ(sample_scalar_curve(curve, s.time).bits, s.want);
    }
}

TEST(ScalarCurve, OpeningHoldAndWrappingTerminalHold) {
    // First key at frame 5: the first value holds up to 5 x 256 inclusive.
    const std::vector<ScalarKey> late{{5, f(2.0f)}, {6, f(3.0f)}};
    const KeyedCurve held = build_scalar_curve(late, 8);
    ASSERT_EQ(held.size(), 3u);
    EXPECT_EQ(held[0], (CurveSegment{1280, f(2.0f), f(0.0f)}));
    for (std::uint32_t t : {0u, 640u, 1280u}) EXPECT_EQ(sample_scalar_curve(held, t), f(2.0f)) << t;
    EXPECT_EQ(sample_scalar_curve(held, 1280 + 128), f(2.5f));

    // A last key after the end frame: the terminal hold's length wraps, its start value still holds.
    const std::vector<ScalarKey> past{{0, f(1.0f)}, {30, f(4.0f)}};
    const KeyedCurve wrapped = build_scalar_curve(past, 20);
    ASSERT_EQ(wrapped.size(), 2u);
    EXPECT_EQ(wrapped[1].length, 20u * 256u - 30u * 256u);
    EXPECT_EQ(sample_scalar_curve(wrapped, 30 * 256 + 10), f(4.0f));
}

TEST(ScalarCurve, StartValuesAccumulateNativeDeltas) {
    // 0.1 then 0.3: the delta is taken in truncating arithmetic, and the next start is 0.1 + delta.
    const std::vector<ScalarKey> keys{{0, f(0.1f)}, {1, f(0.3f)}, {2, f(0.7f)}};
    const KeyedCurve curve = build_scalar_curve(keys, 2);
    const NativeFloat d1 = native_minus(f(0.3f), f(0.1f));
    const NativeFloat r1 = native_plus(f(0.1f), d1);
    const NativeFloat d2 = native_minus(f(0.7f), r1);
    EXPECT_EQ(curve, (KeyedCurve{{256, f(0.1f), d1}, {256, native_plus(f(0.1f), d1), d2},
                                 {0, native_plus(native_plus(f(0.1f), d1), d2), f(0.0f)}}));
    // A zero-length segment divides by zero: the ratio is the signed maximum, the delta saturates the sum.
    EXPECT_EQ(sample_scalar_curve(curve, 512).bits, curve[2].start.bits);
}

TEST(CurveTime, ConvertsLikeTheConsole) {
    const struct {
        std::uint32_t value, want;
    } cases[] = {{0, 0x00000000}, {256, 0x43800000}, {0x01000001, 0x4B800000}, {0x80000000, 0x4F000000},
                 {0xFFFFFFFF, 0x4F7FFFFF}};
    for (const auto& c : cases) EXPECT_EQ(curve_time_to_float(c.value).bits, c.want) << std::hex << c.value;
}

TEST(Vec3Curve, InterpolatesEachComponentWithOneRatio) {
    const std::vector<Vec3Key> keys{{0, {f(0.0f), f(10.0f), f(-4.0f)}}, {4, {f(1.0f), f(20.0f), f(4.0f)}}};
    const KeyedVec3Curve curve = build_vec3_curve(keys, 4);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(sample_vec3_curve(curve, 512), (NativeVec3{f(0.5f), f(15.0f), f(0.0f)}));
    EXPECT_EQ(sample_vec3_curve(curve, 5000), (NativeVec3{f(1.0f), f(20.0f), f(4.0f)}));
}

TEST(RotationCurve, ChannelForms) {
    EXPECT_EQ(sample_rotation_curve(rotation_channel_curve(Vec3Channel{}, 10).value(), 77), native_identity_matrix());
    const Vec3Channel one_key{CurveKind::Keyed, {}, {{0, {f(0.0f), f(0.0f), f(45.0f)}}}};
    const auto refused = rotation_channel_curve(one_key, 10);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "format: Lathrim keyed rotation requires an established relative turn");
    // A constant rotation is not quantised to game angles.
    const Vec3Channel constant{CurveKind::Constant, {f(0.0f), f(0.0f), f(90.0f)}, {}};
    const RotationCurve c = rotation_channel_curve(constant, 10).value();
    const NativeVec3 r = native_degrees_to_radians3(constant.constant);
    EXPECT_EQ(c.constant, euler_rotation_matrix(r[0], r[1], r[2]));
}

TEST(RotationCurve, DegreesQuantiseToGameAngles) {
    const struct {
        float degrees;
        std::uint32_t want;
    } cases[] = {{90.0f, 0x3FC90FDB},   // 16384 units
                 {180.0f, 0xC0490FDB},  // 32768 wraps to -32768
                 {-90.0f, 0xBFC90FDB},
                 {360.0f, 0x00000000},
                 {0.004f, 0x00000000}};  // below one unit
    for (const auto& c : cases) EXPECT_EQ(degrees_to_turn_radians(f(c.degrees)).bits, c.want) << c.degrees;
}

TEST(RotationCurve, EqualKeysGiveAZeroTurnAndSampleTheirBase) {
    const std::vector<Vec3Key> keys{{0, {f(10.0f), f(20.0f), f(30.0f)}}, {10, {f(10.0f), f(20.0f), f(30.0f)}}};
    const auto segments = build_rotation_curve(keys, 10).value();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].axis, (NativeVec3{}));
    EXPECT_EQ(segments[0].angle.bits, 0u);
    const RotationCurve curve{RotationKind::Keyed, {}, segments};
    for (std::uint32_t t : {0u, 1280u, 2560u})
        EXPECT_EQ(sample_rotation_curve(curve, t), segments[0].base) << t;
}

TEST(RotationCurve, TurnAboutZ) {
    const std::vector<Vec3Key> keys{{0, {f(0.0f), f(0.0f), f(0.0f)}}, {10, {f(0.0f), f(0.0f), f(90.0f)}}};
    const auto segments = build_rotation_curve(keys, 10).value();
    ASSERT_EQ(segments.size(), 1u);
    const RotationSegment& s = segments[0];
    EXPECT_EQ(s.base, native_identity_matrix());
    EXPECT_EQ(s.axis, (NativeVec3{f(0.0f), f(0.0f), f(1.0f)}));
    EXPECT_EQ(s.length, 2560u);
    // The angle is π/2 within a unit or two of the quantised key; the sample at half time turns by half of it.
    EXPECT_NEAR(static_cast<double>(s.angle.bits), 0x3FC90FDB, 2);
    const RotationCurve curve{RotationKind::Keyed, {}, segments};
    const NativeFloat half = native_mul(s.angle, native_div(curve_time_to_float(1280), curve_time_to_float(2560)));
    EXPECT_EQ(sample_rotation_curve(curve, 1280), vu_mat4_mul(axis_angle_matrix(s.axis, half), s.base));
    const NativeMat4 quarter = sample_rotation_curve(curve, 1280);
    EXPECT_EQ(sample_rotation_basis(curve, 1280),
              (std::array<NativeFloat, 9>{quarter[0][0], quarter[0][1], quarter[0][2], quarter[1][0], quarter[1][1],
                                          quarter[1][2], quarter[2][0], quarter[2][1], quarter[2][2]}));
    EXPECT_EQ(quarter[0][0], quarter[1][1]);
    EXPECT_EQ(quarter[0][1], native_negate(quarter[1][0]));
    // Past the last segment (reachable through a wrapped frame count) the end of the last segment holds.
    EXPECT_EQ(sample_rotation_curve(curve, 2561), sample_rotation_curve(curve, 2560));
    EXPECT_EQ(sample_rotation_curve(curve, 0xFFFFFF00u), sample_rotation_curve(curve, 2560));
}

TEST(RotationCurve, OpeningHoldAndClosingHold) {
    const std::vector<Vec3Key> keys{{2, {f(0.0f), f(0.0f), f(0.0f)}}, {4, {f(90.0f), f(0.0f), f(0.0f)}}};
    const auto segments = build_rotation_curve(keys, 6).value();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].length, 512u);
    EXPECT_EQ(segments[0].angle.bits, 0u);
    EXPECT_EQ(segments[1].length, 512u);
    EXPECT_EQ(segments[2].length, 512u);
    EXPECT_EQ(segments[2].axis, (NativeVec3{}));
    // The closing hold's base is the first base turned by the applied turn, not the key's own matrix.
    EXPECT_EQ(segments[2].base, vu_mat4_mul(axis_angle_matrix(segments[1].axis, segments[1].angle), segments[1].base));
}

// The turn as a host chain against its word-by-word rule, over axes near unit length, zero axes, and axes
// and angles whose products leave the chain's range.
TEST(AxisAngleMatrix, ChainMatchesTheWordRule) {
    std::mt19937 engine{8};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto component = [&] {
        switch (random() % 5) {
            case 0: return NativeFloat{random() & 0x80000000u};
            case 1: return NativeFloat{(random() & 0x807FFFFFu) | ((random() % 256) << 23)};
            default: return NativeFloat{(random() & 0x807FFFFFu) | ((115 + random() % 12) << 23)};
        }
    };
    int failures = 0;
    for (int i = 0; i < 100000; ++i) {
        const NativeVec3 axis{component(), component(), component()};
        const NativeFloat angle{(random() & 0x807FFFFFu) | ((random() % 8 == 0 ? random() % 256 : 100 + random() % 29) << 23)};
        if (axis_angle_matrix(axis, angle) != axis_angle_matrix_exact(axis, angle) && ++failures <= 8)
            ADD_FAILURE() << std::hex << axis[0].bits << ' ' << axis[1].bits << ' ' << axis[2].bits << " by " << angle.bits;
    }
}

TEST(AxisAngleMatrix, ZeroAxisIsTheIdentity) {
    EXPECT_EQ(axis_angle_matrix({}, f(0.0f)), native_identity_matrix());
}

}  // namespace
}  // namespace ostwend::data
