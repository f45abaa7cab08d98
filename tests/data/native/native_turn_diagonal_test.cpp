#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include <fmt/format.h>

namespace ostwend::data {
namespace {

using support::w;

// Words for the batch turns: ordinary ones, signed zeros, zero-exponent words, exponent 255, the edges of the
// products' range (79/80 and 175/176) and angles near π/2, where the series' argument is near zero.
struct TurnWords {
    std::mt19937 engine;
    std::uint32_t next() { return static_cast<std::uint32_t>(engine()); }
    NativeFloat exponent(std::uint32_t e) { return w((next() & 0x807FFFFFu) | (e << 23)); }
    NativeFloat edge() {
        switch (next() % 6) {
            case 0: return w(next() & NATIVE_SIGN_BIT);
            case 1: return w(next() & 0x807FFFFFu);
            case 2: return exponent(255);
            case 3: return exponent(79 + next() % 2);
            case 4: return exponent(175 + next() % 2);
            default: return exponent(next() % 256);
        }
    }
    NativeFloat angle() {
        switch (next() % 8) {
            case 0: return edge();
            case 1: return w((NATIVE_HALF_PI.bits + next() % 64 - 32) ^ (next() & NATIVE_SIGN_BIT));
            case 2: return exponent(110 + next() % 25);
            default: return exponent(120 + next() % 9);  // |a| below 4, where the series runs side by side
        }
    }
    NativeFloat value() { return next() % 8 == 0 ? edge() : exponent(110 + next() % 30); }
};

NativeMat4 turn_rule(std::uint32_t axis, NativeFloat a) { return vu_rotate_matrix_exact(native_identity_matrix(), axis, a); }

TEST(NativeTurnBatch, RotationWordsAreTheWordsOfTheTurn) {
    TurnWords words{std::mt19937{7306}};
    int failures = 0;
    for (int t = 0; t < 4000; ++t) {
        // Runs across the sixteen lanes, some with an argument too large for the lanes among them.
        const std::size_t n = 1 + words.next() % 40;
        const bool wide = words.next() % 4 == 0;
        std::vector<NativeFloat> angles(n), c0(n), s_plus(n), s_minus(n);
        for (NativeFloat& a : angles) a = wide ? words.angle() : words.exponent(100 + words.next() % 28);
        {
            const NativeHostUnit unit;
            vu_rotation_words(unit, angles, c0, s_plus, s_minus);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const NativeMat4 r = turn_rule(2, angles[i]);
            if ((c0[i] != r[0][0] || s_plus[i] != r[0][1] || s_minus[i] != r[1][0]) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("angle {:08X} at {} of {}", angles[i].bits, i, n);
        }
    }
}

// The diagonal part turned about x and then z against the products made word by word, over diagonals and
// vectors of every kind of word, with now and then a part or vector of another shape, which takes the general
// turns.
TEST(NativeTurnBatch, ADiagonalTurnedAboutXThenZGivesTheWordRulesProducts) {
    TurnWords words{std::mt19937{5118}};
    int failures = 0;
    for (int t = 0; t < 6000; ++t) {
        NativeMat4 m{};
        for (std::size_t i = 0; i < 3; ++i) m[i][i] = words.value();
        m[3][3] = NATIVE_ONE;
        NativeVec4 v{w(words.next() & NATIVE_SIGN_BIT), words.value(), w(words.next() & 0x807FFFFFu), NATIVE_ONE};
        switch (words.next() % 10) {
            case 0: m[words.next() % 4][words.next() % 4] = words.value(); break;  // the diagonal too, now and then
            case 1: m[0][1] = w(NATIVE_SIGN_BIT); break;
            case 2: m[3][3] = words.value(); break;
            case 3: v[words.next() % 4] = words.value(); break;
            default: break;
        }
        const std::size_t n = 1 + words.next() % 40;
        const bool wide = words.next() % 3 == 0;
        std::vector<NativeFloat> tilts(n), headings(n);
        for (std::size_t i = 0; i < n; ++i) {
            tilts[i] = wide ? words.angle() : words.exponent(112 + words.next() % 16);
            headings[i] = wide ? words.angle() : words.exponent(112 + words.next() % 16);
        }
        std::vector<NativeMat4> turned(n);
        std::vector<NativeVec4> moved(n);
        {
            const NativeHostUnit unit;
            vu_turn_diagonal_xz(unit, m, v, tilts, headings, turned, moved);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const NativeMat4 a = turn_rule(0, tilts[i]);
            const NativeMat4 b = turn_rule(2, headings[i]);
            if ((turned[i] != vu_mat4_mul_exact(b, vu_mat4_mul_exact(a, m)) ||
                 moved[i] != native_vec4_mul_mat4_exact(vu_mat4_mul_exact(b, a), v)) &&
                ++failures <= 8)
                ADD_FAILURE() << fmt::format("run {} turn {} of {}: tilt {:08X} heading {:08X} diagonal {:08X} {:08X} {:08X}",
                                             t, i, n, tilts[i].bits, headings[i].bits, m[0][0].bits, m[1][1].bits,
                                             m[2][2].bits);
        }
    }
}

// Vectors through a part turned by each of a run of angles and then through another matrix, against one at a time
// and the products made word by word: runs of 1 to 11 in place and into another span, the words of the parts,
// angles and vectors now and then at the range's edges, so that a run of four falls back as a whole.
TEST(NativeTurnBatch, TurnedVectorsGiveWhatOneAtATimeGives) {
    TurnWords words{std::mt19937{9304}};
    // Mostly words whose products stay in range, so that most runs take the words side by side.
    const auto word = [&words] { return words.next() % 48 == 0 ? words.edge() : words.exponent(118 + words.next() % 18); };
    const auto matrix = [&] {
        NativeMat4 m;
        for (auto& row : m)
            for (NativeFloat& x : row) x = words.next() % 3 == 0 ? NATIVE_ZERO : word();
        return m;
    };
    int failures = 0;
    for (int t = 0; t < 4000; ++t) {
        const NativeMat4 m = t % 4 == 0 ? vu_rotate_matrix(native_identity_matrix(), 2, NATIVE_ZERO) : matrix();
        const NativeMat4 after = t % 4 == 0 ? vu_rotate_matrix(native_identity_matrix(), 0, NATIVE_ZERO) : matrix();
        const std::uint32_t axis = words.next() % 3;
        const std::size_t n = 1 + words.next() % 11;
        std::vector<NativeFloat> angles(n);
        std::vector<NativeVec4> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            angles[i] = words.angle();
            v[i] = {word(), word(), word(), words.next() % 2 == 0 ? NATIVE_ZERO : word()};
        }
        std::vector<NativeVec4> apart(n), in_place = v, one(n);
        {
            const NativeHostUnit unit;
            vu_turned_vectors(unit, m, axis, angles, after, v, apart);
            vu_turned_vectors(unit, m, axis, angles, after, in_place, in_place);
            for (std::size_t i = 0; i < n; ++i) one[i] = vu_turned_vector(unit, m, axis, angles[i], after, v[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const NativeVec4 rule =
                native_vec4_mul_mat4_exact(vu_mat4_mul_exact(after, vu_rotate_matrix_exact(m, axis, angles[i])), v[i]);
            if ((apart[i] != one[i] || in_place[i] != one[i] || one[i] != rule) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("run {} vector {} of {}: axis {} angle {:08X}", t, i, n, axis, angles[i].bits);
        }
    }
}


// The identity turned about z, y and x and a vector carried through, a run of particles side by side against
// one at a time and the word rules: runs of 1 to 20 (a full block of eight and a short one), most of them in
// the products' range, now and then an angle or speed at the range's edges so that a block falls back.
TEST(NativeTurnBatch, TurnsAboutZYXGiveWhatOneAtATimeGives) {
    TurnWords words{std::mt19937{6620}};
    const auto word = [&words] { return words.next() % 64 == 0 ? words.edge() : words.exponent(118 + words.next() % 18); };
    const auto angle = [&words] {
        switch (words.next() % 24) {
            case 0: return words.angle();
            case 1: return w(words.next() & NATIVE_SIGN_BIT);
            case 2: return w((NATIVE_HALF_PI.bits + words.next() % 8 - 4) ^ (words.next() & NATIVE_SIGN_BIT));
            default: return words.exponent(112 + words.next() % 16);
        }
    };
    int failures = 0;
    for (int t = 0; t < 4000; ++t) {
        const std::size_t n = 1 + words.next() % 20;
        std::vector<NativeVec3> angles(n);
        std::vector<NativeVec4> v(n);
        for (std::size_t i = 0; i < n; ++i) {
            angles[i] = {angle(), angle(), angle()};
            v[i] = {word(), words.next() % 4 == 0 ? NATIVE_ZERO : word(), words.next() % 4 == 0 ? w(NATIVE_SIGN_BIT) : word(),
                    words.next() % 8 == 0 ? word() : NATIVE_ZERO};
        }
        std::vector<NativeTurnedVector> batch(n), one(n);
        {
            const NativeHostUnit unit;
            vu_rotations_zyx_moving(unit, angles, v, batch);
            for (std::size_t i = 0; i < n; ++i) one[i] = vu_rotation_zyx_moving(unit, angles[i], v[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const NativeMat4 rule = vu_rotate_matrix_exact(
                vu_rotate_matrix_exact(vu_rotate_matrix_exact(native_identity_matrix(), 2, angles[i][2]), 1, angles[i][1]), 0,
                angles[i][0]);
            if ((batch[i].turn != one[i].turn || batch[i].moved != one[i].moved || one[i].turn != rule ||
                 one[i].moved != native_vec4_mul_mat4_exact(rule, v[i])) &&
                ++failures <= 8)
                ADD_FAILURE() << fmt::format("run {} particle {} of {}: angles {:08X} {:08X} {:08X}", t, i, n, angles[i][0].bits,
                                             angles[i][1].bits, angles[i][2].bits);
        }
    }
}

// Vectors through one matrix inside the scope, a run side by side against one at a time and the word rule: runs
// of 1 to 20 in place and into another span, matrices and vectors mostly in the products' range with signed
// zeros, and now and then a word at its edges.
TEST(NativeTurnBatch, VectorsThroughAMatrixGiveWhatOneAtATimeGives) {
    TurnWords words{std::mt19937{4471}};
    const auto word = [&words] {
        switch (words.next() % 40) {
            case 0: return words.edge();
            case 1: return w(words.next() & NATIVE_SIGN_BIT);
            default: return words.exponent(100 + words.next() % 56);
        }
    };
    int failures = 0;
    for (int t = 0; t < 4000; ++t) {
        NativeMat4 m;
        for (auto& row : m)
            for (NativeFloat& x : row) x = words.next() % 3 == 0 ? w(words.next() & NATIVE_SIGN_BIT) : word();
        if (t % 5 == 0) m[words.next() % 4][words.next() % 4] = words.edge();
        const std::size_t n = 1 + words.next() % 20;
        std::vector<NativeVec4> v(n);
        for (NativeVec4& x : v) x = {word(), word(), word(), words.next() % 2 == 0 ? NATIVE_ZERO : word()};
        std::vector<NativeVec4> apart(n), in_place = v, one(n);
        {
            const NativeHostUnit unit;
            native_vec4s_mul_mat4(unit, m, v, apart);
            native_vec4s_mul_mat4(unit, m, in_place, in_place);
            for (std::size_t i = 0; i < n; ++i) one[i] = native_vec4_mul_mat4(unit, m, v[i]);
        }
        for (std::size_t i = 0; i < n; ++i)
            if ((apart[i] != one[i] || in_place[i] != one[i] || one[i] != native_vec4_mul_mat4_exact(m, v[i])) && ++failures <= 8)
                ADD_FAILURE() << fmt::format("run {} vector {} of {}: {:08X} {:08X} {:08X} {:08X}", t, i, n, v[i][0].bits,
                                             v[i][1].bits, v[i][2].bits, v[i][3].bits);
    }
}

}  // namespace
}  // namespace ostwend::data
