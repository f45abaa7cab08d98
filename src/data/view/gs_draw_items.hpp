#pragma once

#include "data/native/native_float.hpp"

namespace ostwend::data {

/// The single-precision value nearest to 7/6 (448 GS lines over 384 desktop rows).
inline constexpr NativeFloat SEVEN_SIXTHS{0x3F955555u};

/// A desktop rectangle in GS units: x and width times 1, y and height times 7/6.
struct StretchedRect {
    NativeFloat x;
    NativeFloat y;
    NativeFloat width;
    NativeFloat height;
};
StretchedRect stretch_desktop_rect(NativeFloat x, NativeFloat y, NativeFloat width, NativeFloat height);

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
