#pragma once

// The creation menus' animated cursor: a glowing pointer gliding toward its target with a fading trail and bobbing
// while it rests, and fading highlight bars on the rows it has visited. The cursor's motion is native arithmetic;
// the bars' widths and pens are host single precision.

#include "data/native/native_float.hpp"

#include <array>
#include <cstdint>

namespace ostwend::fieldui {
struct CellBatch;
}

namespace ostwend::client {

inline constexpr std::int32_t CREATION_CURSOR_UNSET = -2;

struct CreationCursor {
    std::array<float, 12> spark_widths{};  // the middle cell of each highlight bar
    std::array<float, 12> spark_x{};
    std::array<float, 12> spark_y{};
    std::uint64_t newest_spark = 0;
    std::array<std::int16_t, 12> spark_levels{};  // 0 off .. 128; also the bar's alpha
    std::array<data::NativeFloat, 6> trail_x{};   // the head, then five trail points
    std::array<data::NativeFloat, 6> trail_y{};
    std::int32_t last_target = CREATION_CURSOR_UNSET;
    friend bool operator==(const CreationCursor&, const CreationCursor&) = default;
};

/// Uninitialised again: no target, no bar lit.
void reset_creation_cursor(CreationCursor& cursor);

inline constexpr std::uint32_t CREATION_CURSOR_POINTER = 1;  // mode bit 0
inline constexpr std::uint32_t CREATION_CURSOR_BARS = 2;     // a mode of 2 or more

/// Moves the cursor toward the target anchored at (x, y) and pushes its bars (mode 2 or more) and pointer (mode bit
/// 0) into the batch; a target id other than the last starts a new bar `columns` cells wide.
void draw_creation_cursor(CreationCursor& cursor, fieldui::CellBatch& batch, data::NativeFloat x, data::NativeFloat y,
                          std::int32_t target, std::uint32_t columns, std::uint32_t mode);

}  // namespace ostwend::client
