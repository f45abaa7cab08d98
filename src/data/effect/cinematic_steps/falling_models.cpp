/*
 * Picks the model name for a falling object and builds the matrix that scales, turns and places
 * it. Each transform starts from a diagonal scale, applies the turns in the order its element or
 * mode asks for, and writes the fourth row last, so the turns leave the position alone. No state
 * is kept between calls.
 */
#include "data/effect/cinematic_steps/falling_models.hpp"

#include <array>

namespace ostwend::data {
namespace {

constexpr NativeFloat FALLING_MINUS_HALF_PI{0xBFC90FDBu};

NativeMat4 falling_scale(const NativeVec3& scale) {
    NativeMat4 m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = scale[i];
    m[3][3] = NATIVE_ONE;
    return m;
}

// The order of the calls is the order of the turns. Turns about different axes do not commute, so
// swapping this with falling_zyx changes the result as soon as two angles are non-zero.
NativeMat4 falling_xyz(NativeMat4 m, const NativeVec3& a) {
    m = vu_rotate_matrix(m, 0, a[0]);
    m = vu_rotate_matrix(m, 1, a[1]);
    return vu_rotate_matrix(m, 2, a[2]);
}

NativeMat4 falling_zyx(NativeMat4 m, const NativeVec3& a) {
    m = vu_rotate_matrix(m, 2, a[2]);
    m = vu_rotate_matrix(m, 1, a[1]);
    return vu_rotate_matrix(m, 0, a[0]);
}

// The fourth row (0, 0, 0, 1) moved by the position's x, y and z.
NativeMat4 falling_moved(NativeMat4 m, const NativeVec4& p) {
    m[3] = {native_plus(NATIVE_ZERO, p[0]), native_plus(NATIVE_ZERO, p[1]), native_plus(NATIVE_ZERO, p[2]), NATIVE_ONE};
    return m;
}

// Takes the position's w as it stands, where falling_moved ignores it and writes one.
NativeMat4 falling_placed(NativeMat4 m, const NativeVec4& p) {
    m[3] = p;
    return m;
}

}  // namespace

std::optional<std::string_view> falling_model_name(const FallingModel& object, std::uint32_t element) {
    static constexpr std::array<std::string_view, 4> EARTH{"CMP_x102a", "CMP_x102b", "CMP_x102c", "CMP_x102d"};
    static constexpr std::array<std::string_view, 4> WATER{"CMP_x202a", "CMP_x202b", "CMP_x202c", "CMP_x202d"};
    // The element is compared as a whole value, not bit by bit: 12 (4 and 8 together) gets no
    // name.
    switch (element) {
    case 4:
        if (object.variant >= EARTH.size()) return std::nullopt;
        return EARTH[object.variant];
    case 8:
        if (object.variant >= WATER.size()) return std::nullopt;
        return WATER[object.variant];
    case 16: return "ANM_x300";
    case 128: return "CMP_x604";
    default: return std::nullopt;
    }
}

NativeMat4 falling_model_transform(const FallingModel& object, std::uint32_t element, const NativeVec4& position) {
    const NativeMat4 s = falling_scale(object.scale);
    switch (element) {
    case 16: {
        // With all three angles zero the quarter turns about z cancel and only the extra yaw
        // remains; otherwise the angles act between them.
        NativeMat4 m = vu_rotate_matrix(s, 1, object.extra_yaw);
        m = vu_rotate_matrix(m, 2, NATIVE_HALF_PI);
        m = falling_xyz(m, object.angles);
        return falling_placed(vu_rotate_matrix(m, 2, FALLING_MINUS_HALF_PI), position);
    }
    case 8: return falling_placed(vu_rotate_matrix(falling_xyz(s, object.angles), 2, FALLING_MINUS_HALF_PI), position);
    default: return falling_moved(falling_zyx(s, object.angles), position);
    }
}

NativeMat4 falling_object_transform(const NativeVec4& position, const NativeVec3& angles, const NativeVec3& scale,
                                    std::uint8_t mode) {
    const NativeMat4 s = falling_scale(scale);
    switch (mode) {
    case 0: return falling_moved(falling_zyx(s, angles), position);
    case 2: return falling_placed(vu_rotate_matrix(falling_xyz(s, angles), 2, FALLING_MINUS_HALF_PI), position);
    default: return falling_moved(falling_xyz(s, angles), position);
    }
}

}  // namespace ostwend::data
