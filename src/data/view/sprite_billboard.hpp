#pragma once

// Camera-facing sprites of the spell effects: the matrix that places one in the view and its GS fog value.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace ostwend::data {

/// Three rows of three: the camera's rotation.
using CameraRotation = std::array<NativeVec3, 3>;

/// The camera rotation that turns a sprite to face the camera: the 3 × 3 part of the world-to-camera matrix (its
/// transpose has the camera's axes in world space as rows). The camera record's own rotation is not it: that one is
/// camera-to-world with y and z negated, and a sprite built from it leans by twice the camera's pitch.
CameraRotation sprite_facing_rotation(const NativeMat4& world_to_camera);

/// The sprite's matrix: the camera rotation turned back, flipped to screen axes (y and z negated), scaled by
/// the pair (sx in the low word) and turned by the angle (radians; ±0 leaves it unturned), moved to the
/// position and carried through the view. Its last row is the projected position.
NativeMat4 sprite_billboard_matrix(const CameraRotation& camera, const NativeMat4& view, const NativeVec3& position,
                                   std::uint64_t scale, NativeFloat angle);

/// The first factor of every sprite matrix of one camera: its rotation turned back and flipped to screen axes.
NativeMat4 sprite_facing_factor(const CameraRotation& camera);

/// sprite_billboard_matrix from the camera's facing factor.
NativeMat4 sprite_billboard_matrix_facing(const NativeMat4& facing, const NativeMat4& view, const NativeVec3& position,
                                          std::uint64_t scale, NativeFloat angle);
/// The same inside the caller's switch of the host unit.
NativeMat4 sprite_billboard_matrix_facing(const NativeHostUnit& unit, const NativeMat4& facing, const NativeMat4& view,
                                          const NativeVec3& position, std::uint64_t scale, NativeFloat angle);

/// sprite_billboard_matrix_facing(unit, facing, view, positions[i], scales[i], +0) into out[i] for every i, inside
/// the caller's switch of the host unit (as many as the shortest span holds).
void sprite_billboard_matrices_facing(const NativeHostUnit& unit, const NativeMat4& facing, const NativeMat4& view,
                                      std::span<const NativeVec3> positions, std::span<const std::uint64_t> scales,
                                      std::span<NativeMat4> out);

/// Fog of a sprite: near value, far value, base and slope.
struct SpriteFog {
    NativeFloat near_value{};
    NativeFloat far_value{};
    NativeFloat base{};
    NativeFloat slope{};
};

/// base + slope × w of the sprite matrix, held between the near and far values, in whole units; the low byte
/// is the GS fog value.
std::int32_t sprite_fog_value(const NativeMat4& sprite, const SpriteFog& fog);

}  // namespace ostwend::data
