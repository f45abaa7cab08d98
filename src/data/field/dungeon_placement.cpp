/*
 * Builds row-vector matrices with the translation in row 3; a pose gives a local matrix, which can
 * then be turned and moved with its room.
 */
#include "data/field/dungeon_placement.hpp"

#include "data/scene/animation_types.hpp"

namespace ostwend::data {

NativeMat4 placement_record_matrix(const PoseSample& pose) {
    NativeMat4 rotation = native_identity_matrix();
    for (std::size_t r = 0; r < 3; ++r)
        rotation[r] = {pose.rotation[3 * r], pose.rotation[3 * r + 1], pose.rotation[3 * r + 2], NATIVE_ZERO};
    NativeMat4 scale{};
    for (std::size_t r = 0; r < 4; ++r) scale[r][r] = r < 3 ? pose.scale[r] : NATIVE_ONE;
    NativeMat4 out = vu_mat4_mul(rotation, scale);
    // Row 3 is still 0, 0, 0, 1 after the product, so the position goes in unscaled.
    for (std::size_t lane = 0; lane < 3; ++lane) out[3][lane] = native_plus(out[3][lane], pose.position[lane]);
    return out;
}

NativeMat4 dungeon_piece_placement(const NativeMat4& m, NativeFloat angle, NativeFloat dx, NativeFloat dy) {
    NativeMat4 turn = vu_rotate_matrix(native_identity_matrix(), 2, angle);
    turn = vu_rotate_matrix(turn, 1, NATIVE_ZERO);
    turn = vu_rotate_matrix(turn, 0, NATIVE_ZERO);
    NativeMat4 out = vu_mat4_mul(turn, m);
    // The origin is added after the turn, so the piece's own offset turns with the room but the
    // origin does not.
    out[3][0] = native_plus(out[3][0], dx);
    out[3][1] = native_plus(out[3][1], dy);
    return out;
}

}  // namespace ostwend::data
