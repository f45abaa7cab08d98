#pragma once

#include "data/native_float.hpp"

namespace ostwend::data {

/// A rectangle in GS pixels: the frame's top-left pixel is (1792, 1824), 448 lines tall.
struct ScreenRect {
    NativeFloat left;
    NativeFloat top;
    NativeFloat right;
    NativeFloat bottom;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

/// The GS pixel bounds of a desktop rectangle (desktop rows stretched by 7/6), each edge a whole number; an
/// edge that does not come out above 0 becomes 0.
ScreenRect gs_rect_to_screen(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height);

}  // namespace ostwend::data
