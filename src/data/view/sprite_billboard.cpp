#include "data/view/sprite_billboard.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_unit_matrix.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat BILLBOARD_MINUS_ONE{0xBF800000u};
constexpr NativeFloat BILLBOARD_SIXTEEN{0x41800000u};

// The host compare the clamps make: a NaN on either side is never below.
bool billboard_below(NativeFloat a, NativeFloat b) { return static_cast<double>(host_single(a)) < static_cast<double>(host_single(b)); }

}  // namespace

CameraRotation sprite_facing_rotation(const NativeMat4& world_to_camera) {
    CameraRotation out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = {world_to_camera[i][0], world_to_camera[i][1], world_to_camera[i][2]};
    return out;
}

NativeMat4 sprite_facing_factor(const CameraRotation& camera) {
    NativeMat4 turned_back = native_identity_matrix();
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) turned_back[i][j] = camera[j][i];

    NativeMat4 flip = native_identity_matrix();
    flip[1][1] = BILLBOARD_MINUS_ONE;
    flip[2][2] = BILLBOARD_MINUS_ONE;
    const NativeHostUnit unit;
    return vu_mat4_mul(unit, turned_back, flip);
}

NativeMat4 sprite_billboard_matrix_facing(const NativeMat4& facing, const NativeMat4& view, const NativeVec3& position,
                                          std::uint64_t scale, NativeFloat angle) {
    const NativeHostUnit unit;  // one switch for the turn and the two products
    return sprite_billboard_matrix_facing(unit, facing, view, position, scale, angle);
}

NativeMat4 sprite_billboard_matrix_facing(const NativeHostUnit& unit, const NativeMat4& facing, const NativeMat4& view,
                                          const NativeVec3& position, std::uint64_t scale, NativeFloat angle) {
    NativeMat4 scaled = native_identity_matrix();
    scaled[0][0] = NativeFloat{native_pair_x(scale)};
    scaled[1][1] = NativeFloat{native_pair_y(scale)};
    if ((angle.bits & NATIVE_MAGNITUDE) != 0) scaled = vu_rotate_matrix(unit, scaled, 2, angle);
    NativeMat4 placed = vu_mat4_mul(unit, facing, scaled);
    for (std::size_t i = 0; i < 3; ++i) placed[3][i] = unit.plus(placed[3][i], position[i]);
    return vu_mat4_mul(unit, view, placed);
}

NativeMat4 sprite_billboard_matrix(const CameraRotation& camera, const NativeMat4& view, const NativeVec3& position,
                                   std::uint64_t scale, NativeFloat angle) {
    return sprite_billboard_matrix_facing(sprite_facing_factor(camera), view, position, scale, angle);
}

std::int32_t sprite_fog_value(const NativeMat4& sprite, const SpriteFog& fog) {
    using namespace native_operators;
    NativeFloat v = native_mul(fog.base, NATIVE_ONE) + native_mul(fog.slope, sprite[3][3]);
    if (!billboard_below(v, fog.far_value)) v = fog.far_value;
    if (!billboard_below(fog.near_value, v)) v = fog.near_value;
    return native_f32_to_i32(native_mul(v, BILLBOARD_SIXTEEN)) >> 4;
}

}  // namespace ostwend::data
