#pragma once

// The models of falling and phase cinematic objects, named by element, and the transforms that place them:
// a diagonal scale turned axis by axis in each mode's order, then moved to the position.

#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostwend::data {

/// What the model and transform read of a falling object.
struct FallingModel {
    NativeVec3 angles{};  // radians about x, y and z
    NativeVec3 scale{};
    NativeFloat extra_yaw;  // radians, element 16
    std::uint8_t variant = 0;  // 0..3, elements 4 and 8
    friend constexpr bool operator==(const FallingModel&, const FallingModel&) = default;
};

/// "CMP_x102a".."d" (element 4) and "CMP_x202a".."d" (element 8) by variant, "ANM_x300" (16), "CMP_x604" (128);
/// none for any other element mask or a variant above 3.
std::optional<std::string_view> falling_model_name(const FallingModel& object, std::uint32_t element);

/// Element 16: S·Ry(extra yaw)·Rz(π/2)·Rx·Ry·Rz·Rz(−π/2) with the position as the fourth row; element 8:
/// S·Rx·Ry·Rz·Rz(−π/2) with the position; others: S·Rz·Ry·Rx moved by the position's x, y and z.
NativeMat4 falling_model_transform(const FallingModel& object, std::uint32_t element, const NativeVec4& position);

/// Mode 0: S·Rz·Ry·Rx; mode 2: S·Rx·Ry·Rz·Rz(−π/2) with the position as the fourth row; any other mode:
/// S·Rx·Ry·Rz. Modes 0 and 1 are moved by the position's x, y and z.
NativeMat4 falling_object_transform(const NativeVec4& position, const NativeVec3& angles, const NativeVec3& scale,
                                    std::uint8_t mode);

}  // namespace ostwend::data
