#pragma once

// Matrices of dungeon room objects: a sampled pose as a local matrix, and a piece placed in its room.

#include "data/native/native_matrix.hpp"

namespace ostwend::data {

struct PoseSample;

/// The pose's rotation rows scaled by its scale, through the vector unit, with its translation added to row 3.
NativeMat4 placement_record_matrix(const PoseSample& pose);

/// Every row of m rotated about the vertical (Z) axis by angle radians, then (dx, dy) added to the translation.
NativeMat4 dungeon_piece_placement(const NativeMat4& m, NativeFloat angle, NativeFloat dx, NativeFloat dy);

}  // namespace ostwend::data
