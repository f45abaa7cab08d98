#pragma once

// Keyed curves: key lists turned into piecewise segments once, sampled at 24.8 frame times in native
// arithmetic. Rotations keep, per interval, a base orientation and a relative turn scaled by the elapsed part.

#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"

#include <expected>
#include <span>
#include <utility>

namespace ostwend::data {

/// A 24.8 time or length as a word, truncated the console's way (values from 2^31 on halved, then doubled).
NativeFloat curve_time_to_float(std::uint32_t value);

/// The 24.8 time at the start of a frame; frames from 2^24 on, past the time range, hold the largest time.
constexpr std::uint32_t frame_start_time(std::uint64_t frame) {
    return frame >= (std::uint64_t{1} << 24) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frame << 8);
}

/// The segments of a non-empty key list, closed with a hold up to the end frame.
KeyedCurve build_scalar_curve(std::span<const ScalarKey> keys, std::uint32_t end_frame);
KeyedVec3Curve build_vec3_curve(std::span<const Vec3Key> keys, std::uint32_t end_frame);
/// The rotation segments of keys in degrees; "Lathrim keyed rotation requires an established relative turn"
/// for fewer than two keys.
std::expected<std::vector<RotationSegment>, AssetError> build_rotation_curve(std::span<const Vec3Key> keys,
                                                                             std::uint32_t end_frame);

ScalarCurve scalar_channel_curve(const ScalarChannel& channel, std::uint32_t end_frame);
Vec3Curve vec3_channel_curve(const Vec3Channel& channel, std::uint32_t end_frame);
/// Identity, the constant rotation of the angles, or the keyed curve; the builder's error is passed on.
std::expected<RotationCurve, AssetError> rotation_channel_curve(const Vec3Channel& channel, std::uint32_t end_frame);

NativeFloat sample_scalar_curve(const KeyedCurve& curve, std::uint32_t time);
NativeVec3 sample_vec3_curve(const KeyedVec3Curve& curve, std::uint32_t time);
/// The rotation at the time; a time past every segment holds the end of the last one.
NativeMat4 sample_rotation_curve(const RotationCurve& curve, std::uint32_t time);
/// The upper-left 3×3 of the sampled rotation, row by row, with the bits of sample_rotation_curve.
std::array<NativeFloat, 9> sample_rotation_basis(const RotationCurve& curve, std::uint32_t time);

/// Identity rotated about Z by z, then Y by y, then X by x (radians).
NativeMat4 euler_rotation_matrix(NativeFloat x, NativeFloat y, NativeFloat z);
/// The turn about a unit (or zero) axis by an angle in radians.
NativeMat4 axis_angle_matrix(const NativeVec3& axis, NativeFloat angle);
/// The same turn word by word: the reference rule axis_angle_matrix follows when it runs as a host chain.
NativeMat4 axis_angle_matrix_exact(const NativeVec3& axis, NativeFloat angle);

struct RelativeTurn {
    NativeVec3 axis{};
    NativeFloat angle;
    friend bool operator==(const RelativeTurn&, const RelativeTurn&) = default;
};
/// The axis and angle turning orientation `from` into `to`; a zero turn below the threshold gives zeros.
RelativeTurn relative_turn(const NativeMat4& from, const NativeMat4& to);
/// Degrees quantised to a 16-bit game angle, in radians.
NativeFloat degrees_to_turn_radians(NativeFloat degrees);

}  // namespace ostwend::data
