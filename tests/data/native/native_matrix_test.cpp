#include "data/native/native_matrix.hpp"

#include "data/native/native_unit_matrix.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_vec3.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

using support::w;
using support::MINUS_ONE;
using support::ONE;
using support::ZERO;

TEST(NativeAngle, ConvertsSixteenBitAngles) {
    const struct {
        std::int32_t angle;
        std::uint32_t radians;
    } to_radians[] = {
        {16384, 0x3FC90FDB}, {-32768, 0xC0490FDB}, {0, 0x00000000}, {1, 0x38C90FDB},
        {65536 + 16384, 0x3FC90FDB}, {32768, 0xC0490FDB}, {-1, 0xB8C90FDB},
    };
    for (const auto& c : to_radians) EXPECT_EQ(angle16_to_radians(c.angle).bits, c.radians) << c.angle;

    const struct {
        std::uint32_t radians;
        std::int32_t angle;
    } to_angle[] = {
        {0x40490FDB, 32768}, {0xC0490FDB, -32768}, {0x00000000, 0}, {0x40C90FDB, 65535}, {0x7F000000, INT32_MAX},
    };
    for (const auto& c : to_angle) EXPECT_EQ(radians_to_angle16(w(c.radians)), c.angle) << fmt::format("{:08X}", c.radians);

    EXPECT_EQ(angle16_sin_cos(16384), native_sin_cos(w(0x3FC90FDB)));
}

TEST(NativeAngle, HeadingBetweenPoints) {
    const NativeVec3 origin{ZERO, ZERO, ZERO};
    const struct {
        const char* name;
        NativeVec3 to;
        std::uint32_t heading;
    } cases[] = {
        {"along x", {ONE, ZERO, ZERO}, 0x3FC90FDB},
        {"along y", {ZERO, ONE, ZERO}, 0x40490FDA},
        {"along -y", {ZERO, MINUS_ONE, ZERO}, 0x34000000},
        {"along -x wraps below pi", {MINUS_ONE, ZERO, ZERO}, 0xBFC90FE0},
        {"same point", {ZERO, ZERO, ONE}, 0x3FC90FDB},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heading_between(origin, c.to).bits, c.heading) << c.name;
        const NativeHostUnit unit;
        EXPECT_EQ(heading_between(unit, origin, c.to).bits, c.heading) << c.name << " in a scope";
    }
}

TEST(NativeAngle, DegreesToRadians) {
    const NativeVec3 r = native_degrees_to_radians3({w(0x43340000), w(0x42B40000), w(0xC3340000)});
    // The product 180 × π loses six bits to truncation, so the quotient lands two units below π.
    EXPECT_EQ(r[0].bits, 0x40490FD9u);
    EXPECT_EQ(r[1].bits, 0x3FC90FD9u);
    EXPECT_EQ(r[2].bits, 0xC0490FD9u);
}

TEST(NativeMatrix, RotationCosineAndSine) {
    const struct {
        std::uint32_t a, cos, sin;
    } cases[] = {
        {0x00000000, 0x3F800000, 0x00000000}, {0x3F000000, 0x3F60A93F, 0x3EF57748},
        {0x3F800000, 0x3F0A513F, 0x3F576AA5}, {0xBF000000, 0x3F60A93F, 0xBEF57748},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{:08X}", c.a));
        const NativeMat4 z = vu_rotate_matrix(native_identity_matrix(), 2, w(c.a));
        EXPECT_EQ(z[0][0].bits, c.cos);
        EXPECT_EQ(z[0][1].bits, c.sin);
        EXPECT_EQ(z[1][0].bits, c.sin == 0 ? 0u : c.sin ^ NATIVE_SIGN_BIT);
        EXPECT_EQ(z[1][1].bits, c.cos);
        EXPECT_EQ(z[2], (NativeVec4{ZERO, ZERO, ONE, ZERO}));
        EXPECT_EQ(z[3], (NativeVec4{ZERO, ZERO, ZERO, ONE}));

        // About X the rotation moves y and z; axis 3 acts as axis 0.
        const NativeMat4 x = vu_rotate_matrix(native_identity_matrix(), 0, w(c.a));
        EXPECT_EQ(x[1][1].bits, c.cos);
        EXPECT_EQ(x[1][2].bits, c.sin);
        EXPECT_EQ(x[0], (NativeVec4{ONE, ZERO, ZERO, ZERO}));
        EXPECT_EQ(vu_rotate_matrix(native_identity_matrix(), 3, w(c.a)), x);
    }
}

// The rotation on the host unit against its word-by-word rule: angles of every size (zero-exponent words,
// near π/2 where the root's operand cancels, exponent 255), about each axis, of matrices in and out of the
// products' range.
TEST(NativeMatrix, RotationOnTheHostUnitMatchesTheWordRule) {
    std::mt19937 engine{1606};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto angle = [&] {
        switch (random() % 7) {
            case 0: return w((random() & 0x807FFFFFu) | ((random() % 256) << 23));
            case 1: return w((NATIVE_HALF_PI.bits + random() % 64 - 32) ^ (random() & NATIVE_SIGN_BIT));
            case 2: return w(random() & 0x807FFFFFu);
            case 3:
                // π/2 − |a| about the least the turns outside a scope take (2^-9), and π/2 itself.
                return w(native_minus(NATIVE_HALF_PI, w((random() & 0x807FFFFFu) | ((112 + random() % 12) << 23))).bits ^
                         (random() & NATIVE_SIGN_BIT));
            case 4:
                // About 3π/2, where the series' cosine passes through zero.
                return w((0x4096CBE4u + random() % 8192 - 4096) ^ (random() & NATIVE_SIGN_BIT));
            default: return w((random() & 0x807FFFFFu) | ((110 + random() % 20) << 23));
        }
    };
    int failures = 0;
    for (int t = 0; t < 40000; ++t) {
        NativeMat4 m;
        const std::uint32_t low = random() % 4 == 0 ? 0 : 115;
        for (auto& row : m)
            for (auto& x : row) x = w((random() & 0x807FFFFFu) | ((low + random() % (low == 0 ? 256 : 20)) << 23));
        // Axes past 2 wrap, the largest ones included (whose two indices can meet).
        const std::uint32_t axis = random() % 8 == 0 ? random() | 0xFFFFFFF0u : random() % 4;
        const NativeFloat a = angle();
        const NativeMat4 rule = vu_rotate_matrix_exact(m, axis, a);
        NativeMat4 scoped, scoped_first;
        {
            // The caller's scope, and a first turn of the identity, which skips the product.
            const NativeHostUnit unit;
            scoped = vu_rotate_matrix(unit, m, axis, a);
            scoped_first = vu_rotate_matrix(unit, native_identity_matrix(), axis, a);
        }
        if ((vu_rotate_matrix(m, axis, a) != rule || scoped != rule ||
             scoped_first != vu_rotate_matrix_exact(native_identity_matrix(), axis, a)) &&
            ++failures <= 8)
            ADD_FAILURE() << fmt::format("axis {} angle {:08X} m[0][0] {:08X}", axis, a.bits, m[0][0].bits);
    }

    // Turns made several at a time (their series side by side when every argument is small, one by one
    // otherwise), in runs of one to nine, and the three turns about z, y and x.
    for (int t = 0; t < 20000; ++t) {
        const std::size_t n = 1 + random() % 9;
        std::vector<std::uint32_t> axes(n);
        std::vector<NativeFloat> angles(n);
        const bool wide = random() % 4 == 0;  // some runs mix in arguments too large for the side-by-side series
        for (std::size_t i = 0; i < n; ++i) {
            axes[i] = random() % 3;
            angles[i] = wide ? angle() : w((random() & 0x807FFFFFu) | ((100 + random() % 28) << 23));
        }
        NativeMat4 m;
        for (auto& row : m)
            for (auto& x : row) x = w((random() & 0x807FFFFFu) | ((115 + random() % 20) << 23));
        if (random() % 4 == 0) m = native_identity_matrix();
        // A part turned twice and a vector through both turns, whose words are now and then at or past the
        // products' range; a vector through the turn about z, y and x, and through m turned and then the part.
        const std::uint32_t low = random() % 4 == 0 ? 0 : 115;
        NativeMat4 part;
        for (auto& row : part)
            for (auto& x : row)
                x = random() % 6 == 0 ? w(random() & 0x80000000u)
                                      : w((random() & 0x807FFFFFu) | ((low + random() % (low == 0 ? 256 : 20)) << 23));
        NativeVec4 v;
        for (auto& x : v) x = random() % 5 == 0 ? w(random() & 0x80000000u) : w((random() & 0x807FFFFFu) | ((low + random() % (low == 0 ? 256 : 20)) << 23));
        std::vector<NativeFloat> second(n);
        for (std::size_t i = 0; i < n; ++i) second[i] = angles[(i + 3) % n];
        const std::uint32_t first_axis = random() % 3, second_axis = random() % 3;
        std::vector<NativeMat4> turns(n), turned(n);
        std::vector<NativeVec4> moved(n);
        NativeMat4 zyx;
        NativeTurnedVector zyx_moving;
        NativeVec4 through;
        const NativeVec3 zyx_angles{angles[0], angles[n > 1 ? 1 : 0], angles[n > 2 ? 2 : 0]};
        bool agree = true;
        {
            const NativeHostUnit unit;
            vu_rotation_matrices(unit, axes, angles, turns);
            zyx = vu_rotate_matrix_zyx(unit, m, zyx_angles);
            vu_turn_part_twice(unit, part, v, first_axis, angles, second_axis, second, turned, moved);
            zyx_moving = vu_rotation_zyx_moving(unit, zyx_angles, v);
            through = vu_turned_vector(unit, m, first_axis, angles[0], part, v);
        }
        agree = agree && through == native_vec4_mul_mat4_exact(
                                        vu_mat4_mul_exact(part, vu_rotate_matrix_exact(m, first_axis, angles[0])), v);
        for (std::size_t i = 0; i < n; ++i) {
            agree = agree && turns[i] == vu_rotate_matrix_exact(native_identity_matrix(), axes[i], angles[i]);
            const NativeMat4 a = vu_rotate_matrix_exact(native_identity_matrix(), first_axis, angles[i]);
            const NativeMat4 b = vu_rotate_matrix_exact(native_identity_matrix(), second_axis, second[i]);
            agree = agree && turned[i] == vu_mat4_mul_exact(b, vu_mat4_mul_exact(a, part)) &&
                    moved[i] == native_vec4_mul_mat4_exact(vu_mat4_mul_exact(b, a), v);
        }
        const auto zyx_of = [&](const NativeMat4& from) {
            return vu_rotate_matrix_exact(vu_rotate_matrix_exact(vu_rotate_matrix_exact(from, 2, zyx_angles[2]), 1, zyx_angles[1]), 0,
                                          zyx_angles[0]);
        };
        const NativeMat4 zyx_rule = zyx_of(m), zyx_identity = zyx_of(native_identity_matrix());
        agree = agree && zyx_moving.turn == zyx_identity && zyx_moving.moved == native_vec4_mul_mat4_exact(zyx_identity, v);
        if ((!agree || zyx != zyx_rule) && ++failures <= 8)
            ADD_FAILURE() << fmt::format("run of {} from angle {:08X} about {}", n, angles[0].bits, axes[0]);
    }
}

// The turns and products outside a scope in each of the host's rounding modes (the forms in host doubles must
// read the same in all of them): angles about the ends of the range those forms take (π/2 − |a| about 2^-9 and
// 2^8, π/2 itself, where the sum cancels), zero-exponent words and exponent 255, of matrices and vectors whose
// words are signed zeros, at the products' range edges, or past them.
TEST(NativeMatrix, TurnsAndProductsOutsideAScopeReadTheSameInEveryMode) {
    std::mt19937 engine{3141};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto angle = [&] {
        switch (random() % 6) {
            case 0: return w((random() & 0x807FFFFFu) | ((random() % 256) << 23));
            case 1: return w((NATIVE_HALF_PI.bits + random() % 8 - 4) ^ (random() & NATIVE_SIGN_BIT));
            case 2: return w(random() & 0x807FFFFFu);
            case 3:
                return w(native_minus(NATIVE_HALF_PI, w((random() & 0x807FFFFFu) | ((116 + random() % 4) << 23))).bits ^
                         (random() & NATIVE_SIGN_BIT));
            case 4: return w((random() & 0x807FFFFFu) | ((132 + random() % 4) << 23));
            default: return w((random() & 0x807FFFFFu) | ((110 + random() % 20) << 23));
        }
    };
    const auto word = [&] {
        switch (random() % 8) {
            case 0: return w(random() & NATIVE_SIGN_BIT);
            case 1: return w((random() & 0x807FFFFFu) | (std::array<std::uint32_t, 6>{0, 79, 80, 175, 176, 255}[random() % 6] << 23));
            case 2: return w(std::array<std::uint32_t, 4>{0x7F7FFFFF, 0xFF7FFFFF, 0x00000001, 0x80800000}[random() % 4]);
            default: return w((random() & 0x807FFFFFu) | ((100 + random() % 56) << 23));
        }
    };
    struct Restored {
        ~Restored() { std::fesetround(FE_TONEAREST); }
    } restored;
    int failures = 0;
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (int t = 0; t < 20000; ++t) {
            NativeMat4 m, n;
            for (auto& row : m)
                for (auto& x : row) x = word();
            for (auto& row : n)
                for (auto& x : row) x = random() % 2 == 0 ? word() : w((random() & 0x807FFFFFu) | ((115 + random() % 20) << 23));
            NativeVec4 v;
            for (auto& x : v) x = word();
            if (t % 4 == 0) {
                // The second term all but cancels the first.
                v[1] = native_negate(v[0]);
                m[1] = m[0];
                m[1][1] = w(m[0][1].bits ^ 1);
            }
            const std::uint32_t axis = random() % 3;
            const NativeFloat a = angle();
            const NativeMat4& part = random() % 3 == 0 ? native_identity_matrix() : n;
            const bool turns = vu_rotate_matrix(part, axis, a) == vu_rotate_matrix_exact(part, axis, a);
            const bool products = native_vec4_mul_mat4(m, v) == native_vec4_mul_mat4_exact(m, v) &&
                                  vu_vec4_mul_mat4(m, v) == vu_vec4_mul_mat4_exact(m, v) &&
                                  vu_mat4_mul(m, n) == vu_mat4_mul_exact(m, n);
            if (!(turns && products) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("mode {} turn {} products {}: axis {} angle {:08X} v {:08X} {:08X}", mode, turns,
                                             products, axis, a.bits, v[0].bits, v[1].bits);
        }
    }
}

TEST(NativeMatrix, VectorUnitAccumulatorDiffersOnOverflowAndUnderflow) {
    const struct {
        const char* name;
        NativeVec4 v;
        NativeVec4 column;
        std::uint32_t vector_unit, unit_order;
    } cases[] = {
        {"overflow freezes the accumulator", {w(0x7F000000), w(0x7F000000), ZERO, ZERO},
         {w(0x40800000), w(0xC0000000), ZERO, ZERO}, 0x7FFFFFFF, 0x7F7FFFFE},
        {"underflowing product is skipped", {w(0x80000000), w(0x00800000), w(0x80000000), w(0x80000000)},
         {ONE, w(0x00800000), ONE, ONE}, 0x80000000, 0x00000000},
        {"overflowing sum freezes too", {w(0x7FFFFFFF), w(0x7FFFFFFF), w(0x7FFFFFFF), ZERO},
         {ONE, ONE, MINUS_ONE, ZERO}, 0x7FFFFFFF, 0x00000000},
        {"a sum reaching exponent 255 is no overflow", {w(0x7F7FFFFF), w(0x7F7FFFFF), w(0x7F7FFFFF), ZERO},
         {ONE, ONE, MINUS_ONE, ZERO}, 0x7F7FFFFF, 0x7F7FFFFF},
        {"last overflow wins", {ONE, ZERO, ZERO, w(0xFF000000)}, {ONE, ZERO, ZERO, w(0x40800000)}, 0xFFFFFFFF,
         0xFFFFFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeMat4 m{};
        for (std::size_t k = 0; k < 4; ++k) m[k][0] = c.column[k];
        EXPECT_EQ(vu_vec4_mul_mat4(m, c.v)[0].bits, c.vector_unit);
        EXPECT_EQ(native_vec4_mul_mat4(m, c.v)[0].bits, c.unit_order);
    }
}

TEST(NativeMatrix, BothOrdersAgreeOnOrdinaryValues) {
    // Without overflow or underflow the accumulator sums in the same order as the unit, column by column.
    const auto words = support::native_words(3, 16 * 400 + 4 * 400, 100, 150);
    for (std::size_t t = 0; t < 400; ++t) {
        NativeMat4 m;
        NativeMat4 n;
        for (std::size_t i = 0; i < 16; ++i) m[i / 4][i % 4] = words[t * 16 + i];
        for (std::size_t i = 0; i < 16; ++i) n[i / 4][i % 4] = words[(t * 16 + i + 7) % (16 * 400)];
        const NativeMat4 product = vu_mat4_mul(m, n);
        for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(product[i], native_vec4_mul_mat4(m, n[i])) << t << " row " << i;
    }
}

// The four-lane products against the column-by-column rules: words of the range they take (exponents 80 to
// 175 and signed zeros), its edges, words just outside it, and sums that cancel down to a few units or that
// lose a term far below the other.
TEST(NativeMatrix, FourLaneProductsMatchTheColumnRules) {
    std::mt19937 engine{77};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto word = [&](std::uint32_t kind) {
        const std::uint32_t bits = random() & 0x807FFFFFu;
        switch (kind % 6) {
            case 0: return w(bits & 0x80000000u);
            case 1: return w(bits | ((80 + random() % 96) << 23));
            case 2: {
                // Range edges, zero-exponent words (denormal encodings), exponent 255 (infinity and NaN
                // encodings), signed zeros and the largest words.
                constexpr std::uint32_t words[] = {0x00000001, 0x807FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000,
                                                   0x7FFFFFFF, 0x80000000, 0x7F7FFFFF, 0x00800000};
                if (random() % 4 == 0) return w(words[random() % std::size(words)]);
                return w(bits | (std::array<std::uint32_t, 6>{79, 80, 175, 176, 0, 255}[random() % 6] << 23));
            }
            default: return w(bits | ((120 + random() % 14) << 23));
        }
    };
    int failures = 0;
    for (int t = 0; t < 200000; ++t) {
        NativeMat4 m;
        NativeVec4 v;
        const std::uint32_t spread = random() % 4;  // 0: only wide words, 1: some at or past the edges
        const auto pick = [&] { return word(spread == 0 ? 1 + 2 * (random() % 2) : spread == 1 ? random() : 3 + random() % 3); };
        for (auto& row : m)
            for (auto& x : row) x = random() % 8 == 0 ? w(random() & 0x80000000u) : pick();
        for (auto& x : v) x = random() % 8 == 0 ? w(random() & 0x80000000u) : pick();
        if (t % 3 == 0) {
            // The second term all but cancels the first.
            v[1] = native_negate(v[0]);
            m[1] = m[0];
            m[1][1] = w(m[0][1].bits ^ 1);
        }
        const NativeVec4 plain = native_vec4_mul_mat4(m, v), plain_rule = native_vec4_mul_mat4_exact(m, v);
        const NativeVec4 vu = vu_vec4_mul_mat4(m, v), vu_rule = vu_vec4_mul_mat4_exact(m, v);
        // The same inside a host unit scope, where the products run in single lanes, and a whole matrix product.
        const NativeMat4 n{v, m[2], m[0], m[3]};
        NativeVec4 plain_unit, vu_unit, plain_held, vu_held;
        NativeMat4 mn_unit, mn_held;
        {
            const NativeHostUnit unit;
            plain_unit = native_vec4_mul_mat4(m, v);
            vu_unit = vu_vec4_mul_mat4(m, v);
            mn_unit = vu_mat4_mul(m, n);
            // The forms that take the caller's scope.
            plain_held = native_vec4_mul_mat4(unit, m, v);
            vu_held = vu_vec4_mul_mat4(unit, m, v);
            mn_held = vu_mat4_mul(unit, m, n);
        }
        const NativeMat4 mn = vu_mat4_mul(m, n);
        // Several vectors through the one matrix.
        std::array<NativeVec4, 2> each;
        native_vec4s_mul_mat4(m, std::array{v, m[2]}, each);
        const bool each_agrees = each[0] == plain_rule && each[1] == native_vec4_mul_mat4_exact(m, m[2]);
        // A point's projection reads two of the columns: the rule is the column products, then the integers.
        const std::uint64_t point = native_pack_pair(v[0].bits, v[1].bits);
        const NativeVec4 through = native_vec4_mul_mat4_exact(m, {v[0], v[1], ZERO, ONE});
        const std::uint64_t projected_rule = native_pack_pair(static_cast<std::uint32_t>(native_f32_to_i32(through[0])),
                                                              static_cast<std::uint32_t>(native_f32_to_i32(through[1])));
        std::uint64_t projected_unit = 0;
        {
            const NativeHostUnit unit;
            projected_unit = native_project_point2(m, point);
        }
        const bool projections_agree = native_project_point2(m, point) == projected_rule && projected_unit == projected_rule;
        bool rows_agree = true;
        for (std::size_t i = 0; i < 4; ++i) {
            const NativeVec4 row = vu_vec4_mul_mat4_exact(m, n[i]);
            rows_agree = rows_agree && mn[i] == row && mn_unit[i] == row && mn_held[i] == row;
        }
        if ((plain != plain_rule || vu != vu_rule || plain_unit != plain_rule || vu_unit != vu_rule || !rows_agree ||
             plain_held != plain_rule || vu_held != vu_rule || !each_agrees ||
             !projections_agree) &&
            ++failures <= 4) {
            std::string text;
            for (const auto& row : m) text += fmt::format("{:08X} {:08X} {:08X} {:08X} / ", row[0].bits, row[1].bits, row[2].bits, row[3].bits);
            ADD_FAILURE() << fmt::format("m {} v {:08X} {:08X} {:08X} {:08X}", text, v[0].bits, v[1].bits, v[2].bits, v[3].bits);
        }
    }
}

TEST(NativeMatrix, RigidInverse) {
    EXPECT_EQ(native_invert_rigid_matrix(native_identity_matrix()), native_identity_matrix());

    // A quarter turn about Z with translation (3, 5, -2): the inverse carries the translation back.
    const NativeMat4 m{{{ZERO, ONE, ZERO, ZERO},
                        {MINUS_ONE, ZERO, ZERO, ZERO},
                        {ZERO, ZERO, ONE, ZERO},
                        {w(0x40400000), w(0x40A00000), w(0xC0000000), ONE}}};
    const NativeMat4 inverse = native_invert_rigid_matrix(m);
    const NativeMat4 expected{{{ZERO, MINUS_ONE, ZERO, ZERO},
                               {ONE, ZERO, ZERO, ZERO},
                               {ZERO, ZERO, ONE, ZERO},
                               {w(0xC0A00000), w(0x40400000), w(0x40000000), ONE}}};
    EXPECT_EQ(inverse, expected);
    EXPECT_EQ(vu_mat4_mul(inverse, m), native_identity_matrix()) << "m then its inverse";
}

TEST(NativeMatrix, ProjectsPointsToIntegers) {
    NativeMat4 m = native_identity_matrix();
    m[0][0] = w(0x40000000);               // x scaled by 2
    m[3] = {w(0x41280000), w(0xC06CCCCD), ZERO, ONE};  // translation (10.5, -3.7)
    const std::uint64_t p = native_project_point2(m, native_pack_pair(0x3FC00000, 0x3F800000));  // (1.5, 1)
    EXPECT_EQ(static_cast<std::int32_t>(native_pair_x(p)), 13);
    EXPECT_EQ(static_cast<std::int32_t>(native_pair_y(p)), -2);
}

// The vector helpers in host doubles against their word rules, outside and inside a host unit scope: words
// of the wide range and its edges, zero-exponent words, exponent 255, signed zeros, powers of two, and pairs
// that cancel to a few units or lose one term far below the other.
TEST(NativeMatrix, VectorHelpersInDoublesMatchTheWordRules) {
    std::mt19937 engine{4050};
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    const auto word = [&] {
        constexpr std::uint32_t words[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F800000, 0xFF800000,
                                           0x7FC00000, 0x7FFFFFFF, 0x7F7FFFFF, 0x3F800000, 0xC0000000};
        const std::uint32_t bits = random() & 0x807FFFFFu;
        switch (random() % 6) {
            case 0: return w(words[random() % std::size(words)]);
            case 1: return w(bits | (std::array<std::uint32_t, 6>{79, 80, 175, 176, 1, 254}[random() % 6] << 23));
            case 2: return w((bits & 0x80000000u) | ((80 + random() % 96) << 23));  // powers of two
            default: return w(bits | ((90 + random() % 76) << 23));
        }
    };
    const auto vec = [&] { return NativeVec3{word(), word(), word()}; };
    struct Results {
        NativeVec3 sub, scale, cross, add, unit;
        NativeFloat dot;
        bool operator==(const Results&) const = default;
    };
    const auto run = [](const NativeVec3& a, const NativeVec3& b, NativeFloat s) {
        return Results{native_sub_vec3(a, b), native_vec3_scale(a, s), native_cross3(a, b), native_add_vec3(a, b),
                       native_length3(a), native_dot3(a, b)};
    };
    int failures = 0;
    for (int t = 0; t < 200000; ++t) {
        NativeVec3 a = vec(), b = vec();
        const NativeFloat s = word();
        switch (t % 4) {
            case 0:  // terms that cancel: b against a, and the second product against the first
                b = {native_negate(a[0]), w(a[1].bits ^ 1), a[2]};
                a[1] = a[0];
                b[1] = w(native_negate(b[0]).bits ^ (random() & 3));
                break;
            case 1:  // one term far below the other
                for (std::size_t k = 0; k < 3; ++k)
                    if (native_exponent(a[k]) > 120) b[k] = w((b[k].bits & 0x807FFFFFu) | ((native_exponent(a[k]) - 30 - random() % 40) << 23));
                break;
            default: break;
        }
        const Results words{native_detail::sub_vec3_words(a, b), native_detail::vec3_scale_words(a, s),
                            native_detail::cross3_words(a, b), native_detail::add_vec3_words(a, b),
                            native_detail::vec3_scale_words(a, native_div(NATIVE_ONE, native_sqrt(native_detail::dot3_words(a, a)))),
                            native_detail::dot3_words(a, b)};
        const Results plain = run(a, b, s);
        Results unit_results;
        {
            const NativeHostUnit unit;
            unit_results = run(a, b, s);
        }
        if ((plain != words || unit_results != words) && ++failures <= 4)
            ADD_FAILURE() << fmt::format("a {:08X} {:08X} {:08X} b {:08X} {:08X} {:08X} s {:08X}", a[0].bits, a[1].bits,
                                         a[2].bits, b[0].bits, b[1].bits, b[2].bits, s.bits);
    }
}

TEST(NativeMatrix, VectorHelpers) {
    const std::uint64_t sum = native_vec2_add(native_pack_pair(0x3F800000, 0x40000000), native_pack_pair(0x3F800000, 0xC0000000));
    EXPECT_EQ(native_pair_x(sum), 0x40000000u);
    EXPECT_EQ(native_pair_y(sum), 0x00000000u);

    EXPECT_EQ(native_vec3_half({w(0x00800000), w(0x80FFFFFF), w(0x40000000)}),
              (NativeVec3{w(0x00000000), w(0x80000000), ONE}))
        << "exponent 1 halves to a signed zero";
    EXPECT_EQ(native_vec4_to_int({w(0x40490FDB), w(0xC0490FDB), w(0x4F800000), w(0x3F7FFFFF)}),
              (std::array<std::int32_t, 4>{3, -3, INT32_MAX, 0}));

    const struct {
        const char* name;
        NativeVec3 v;
        NativeVec4 expected;
    } normalize[] = {
        {"zeros", {ZERO, ZERO, ZERO}, {ZERO, ZERO, ZERO, ZERO}},
        {"signed zeros", {w(0x80000000), ZERO, w(0x80000000)}, {w(0x80000000), ZERO, w(0x80000000), ZERO}},
        {"axis, 3 × (1/3) truncated", {ZERO, w(0xC0400000), ZERO}, {ZERO, w(0xBF7FFFFF), ZERO, ZERO}},
        {"3-4-0", {w(0x40400000), w(0x40800000), ZERO}, {w(0x3F199999), w(0x3F4CCCCC), ZERO, ZERO}},
    };
    for (const auto& c : normalize) EXPECT_EQ(native_normalize3(c.v), c.expected) << c.name;
}

}  // namespace
}  // namespace ostwend::data
