#pragma once

// World points to pixels of the frame through a camera's world-to-screen matrix, for labels, bubbles and
// markers: GS 12.4 screen coordinates centred on 2048, then pixels with the frame's top line at GS 1824.

#include "data/native/native_matrix.hpp"

#include <cstdint>

namespace ostwend::data {

struct ScreenTransform {
    NativeMat4 world_to_screen{};
    NativeFloat width;  // of the frame, in pixels
    friend constexpr bool operator==(const ScreenTransform&, const ScreenTransform&) = default;
};

/// A projected point; x and y are pixels only when valid (else the raw 12.4 values).
struct ScreenPoint {
    std::uint8_t valid = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t depth = 0;  // 12.4 fixed point
    std::int32_t w = 0;      // 12.4 fixed point
    friend constexpr bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

/// A label's pixel position, or invalid.
struct LabelAnchor {
    bool valid = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(const LabelAnchor&, const LabelAnchor&) = default;
};

/// trunc(value x 16), saturating at the 32-bit limits.
std::int32_t screen_fixed16(NativeFloat value);

/// The point moved by the offset (left in the caller's point, with w = 1) and projected; valid for a depth
/// in front of the camera and inside the depth range (1 to 0xFFFFFFE).
ScreenPoint project_to_screen(const ScreenTransform& transform, NativeVec4& point, const NativeVec3& offset);

/// The anchor of a label over a point `height` tall: refused off the frame's margins, else clamped to the
/// label area 16..496 x 16..440.
LabelAnchor project_label_anchor(const ScreenTransform& transform, NativeVec4& point, NativeFloat height);

/// Writes a target label's pixel position to out; 0 not shown, 1 inside the mode's area, 2 outside it (modes
/// other than 0). Mode 0 uses the label margins, mode 2 the narrow band of the map screen.
std::uint8_t place_target_label(const ScreenTransform& transform, NativeVec4& point, const NativeVec3& offset,
                                std::int32_t mode, std::int32_t (&out)[2]);

}  // namespace ostwend::data
