#pragma once

// Two small native-arithmetic helpers: the four animated scalars of a scene light at one time, and a
// rectangle projected through a matrix into integer corner records.

#include "data/scene/animation_types.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>

namespace ostwend::data {

/// Per curve: +0.0 when absent, the constant, or the keyed curve sampled at the 24.8 time.
std::array<NativeFloat, 4> sample_light_channels(const ScalarCurve& a, const ScalarCurve& b, const ScalarCurve& c,
                                                 const ScalarCurve& d, std::uint32_t time);

struct NativeRect {
    NativeFloat x, y, w, h;
};

/// One corner record: x and y, then eight zero bytes.
struct ProjectedCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::array<std::uint8_t, 8> zero{};
    friend bool operator==(const ProjectedCorner&, const ProjectedCorner&) = default;
};

/// The corners (X, Y), (X, Y + H), (X + W, Y), (X + W, Y + H) of the rectangle through the matrix.
std::array<ProjectedCorner, 4> native_project_rect(const NativeRect& rect, const NativeMat4& m);

}  // namespace ostwend::data
