#pragma once

// The ground of a generated field read as two triangles per height cell, and where a vertical ray meets it.

#include "data/native/native_matrix.hpp"

#include <span>

namespace ostwend::data {

inline constexpr NativeFloat FIELD_HOLE_HEIGHT{0xC3FA0000u};   // -500.0
inline constexpr NativeFloat FIELD_MISS_HEIGHT{0xBF800000u};   // -1.0
inline constexpr NativeFloat FIELD_EDGE_TOLERANCE{0x3A83126Fu};  // the word nearest 0.001

/// (b − a) × (c − b) of three vertices (local x, local y, height).
NativeVec3 triangle_normal(const NativeVec3& p0, const NativeVec3& p1, const NativeVec3& p2);

/// The three vertices of triangle 0 or 1 of height cell (m, n): local corner, height from the wrapped grid.
std::array<NativeVec3, 3> cell_triangle_vertices(std::span<const NativeFloat> map, std::int32_t m, std::int32_t n,
                                                 std::uint32_t triangle);

/// (v.x × −t, v.y × −t, v.z × −t, v.w × −t), the negation giving a zero of the flipped sign for a zero t.
NativeVec4 scale_by_negated(const NativeVec4& v, NativeFloat t);

/// The sign flipped; a zero-exponent word gives the zero of the flipped sign.
constexpr NativeFloat field_negate(NativeFloat v) {
    return native_exponent(v) == 0 ? NativeFloat{(v.bits ^ NATIVE_SIGN_BIT) & NATIVE_SIGN_BIT} : native_negate(v);
}

/// a mod 600.0, truncated toward zero with the sign of a; a zero-exponent result is the zero of its sign.
NativeFloat field_fmod_600(NativeFloat a);

/// The ground height at (px, py): −500.0 over a hole of `holes` (x·40 + y), −1.0 when no triangle is hit.
NativeFloat field_ground_height(std::span<const NativeFloat> map, std::span<const std::uint8_t> holes, NativeFloat px,
                                NativeFloat py);

}  // namespace ostwend::data
