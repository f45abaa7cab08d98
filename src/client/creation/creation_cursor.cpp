/*
 * Animates a menu cursor from state that lives between frames in CreationCursor. Each draw call
 * first lights a bar if the target changed, then fades the lit bars, and last moves the pointer
 * and its trail. The level of the newest bar also sets the pointer's bob, so bars fade even in
 * modes that do not show them. Motion is counted in calls, so call it once per frame.
 */
#include "client/creation/creation_cursor.hpp"

#include "data/native/host_single.hpp"
#include "fieldui/cells/cell_batch.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

using data::NativeFloat;

constexpr fieldui::CellGrid CURSOR_BAR_GRID{.unit_width = 16, .unit_height = 20, .origin_u = 0x600, .origin_v = 0x600, .columns = 3};
constexpr fieldui::CellGrid CURSOR_POINTER_GRID{.unit_width = 16, .unit_height = 16, .origin_u = 0, .origin_v = 0x300, .columns = 16};
constexpr std::uint8_t POINTER_CELL = 10;

NativeFloat cursor_units(std::int32_t value) { return data::native_i32_to_f32(value); }

// For the newest bar 128 goes to 125, 96 to 94, then down by 1 per call to 47 and back to 96, a
// cycle of 49 calls that never reaches 0. An older bar loses at least 4 per call, and a result
// below 8 becomes 0, so it goes out for good: 12, 8, 0.
std::int16_t faded_level(std::int16_t level, bool newest) {
    if (newest) {
        // The newest bar falls fast, then slowly to 47, and jumps back to 96: a slow pulse while it rests.
        if (level < 48) return 96;
        return static_cast<std::int16_t>(std::min(128, level - std::max(1, (level - 32) / 32)));
    }
    const int next = level - std::max(4, level / 16);
    return static_cast<std::int16_t>(next < 8 ? 0 : std::min(next, 128));
}

void cursor_push_sized(fieldui::CellBatch& batch, std::uint8_t cell, NativeFloat width, NativeFloat height) {
    batch.cell_width = width;
    batch.cell_height = height;
    fieldui::push_cell(batch, cell, fieldui::cell_payload(), 1);
}

void draw_bar(const CreationCursor& cursor, std::size_t bar, fieldui::CellBatch& batch) {
    batch.grid = CURSOR_BAR_GRID;
    batch.alpha = static_cast<std::uint32_t>(cursor.spark_levels[bar]);
    batch.base_colour = {128, 128, 128};
    // The pen is set once for all three pieces: a fixed left cap, a middle as wide as the bar
    // needs and a fixed right cap.
    batch.pen_x = data::native_word(cursor.spark_x[bar]);
    batch.pen_y = data::native_word(cursor.spark_y[bar]);
    cursor_push_sized(batch, 0, cursor_units(16), cursor_units(20));
    cursor_push_sized(batch, 1, data::native_word(cursor.spark_widths[bar]), cursor_units(20));
    cursor_push_sized(batch, 2, cursor_units(16), cursor_units(20));
}

void draw_pointer_point(fieldui::CellBatch& batch, NativeFloat x, NativeFloat y, std::uint8_t alpha, std::uint8_t grey) {
    batch.grid = CURSOR_POINTER_GRID;
    batch.alpha = alpha;
    batch.base_colour = {grey, grey, grey};
    batch.pen_x = x;
    batch.pen_y = y;
    cursor_push_sized(batch, POINTER_CELL, cursor_units(20), cursor_units(20));
}

}  // namespace

void reset_creation_cursor(CreationCursor& cursor) {
    // Clearing the levels is enough to hide the bars, and the unset target makes the next draw
    // refill the trail, so old positions need no clearing.
    cursor.last_target = CREATION_CURSOR_UNSET;
    cursor.newest_spark = 0;
    cursor.spark_levels = {};
}

void draw_creation_cursor(CreationCursor& cursor, fieldui::CellBatch& batch, NativeFloat x, NativeFloat y,
                          std::int32_t target, std::uint32_t columns, std::uint32_t mode) {
    if (cursor.last_target == CREATION_CURSOR_UNSET) {
        // All points start at the resting place beside the target, so the pointer does not glide
        // in from its previous position. A real target must not use the unset value, or this would
        // run on every call and no bar would start.
        cursor.trail_x.fill(data::native_plus(x, cursor_units(-16)));
        cursor.trail_y.fill(data::native_plus(y, cursor_units(-18)));
    }
    if (target != cursor.last_target) {
        cursor.last_target = target;
        // min_element returns the first of equal values, so dark slots fill in order. When all
        // twelve are lit, the faintest is reused.
        const auto dimmest = std::min_element(cursor.spark_levels.begin(), cursor.spark_levels.end());
        const auto bar = static_cast<std::size_t>(dimmest - cursor.spark_levels.begin());
        cursor.newest_spark = bar;
        cursor.spark_levels[bar] = 128;
        // Widening to signed 64 bits before subtracting keeps 0 columns from wrapping around.
        // Twelve columns give 11 * 14 = 154.
        cursor.spark_widths[bar] = static_cast<float>((static_cast<std::int64_t>(columns) - 1) * 14);
        cursor.spark_x[bar] = data::host_single(x) + 6.0f;
        cursor.spark_y[bar] = data::host_single(y) - 1.0f;
    }
    for (std::size_t bar = 0; bar < cursor.spark_levels.size(); ++bar) {
        std::int16_t& level = cursor.spark_levels[bar];
        if (level == 0) continue;
        level = faded_level(level, bar == cursor.newest_spark);
        if (mode >= CREATION_CURSOR_BARS) draw_bar(cursor, bar, batch);
    }
    if ((mode & CREATION_CURSOR_POINTER) == 0) return;

    // A new bar has already faded once, so v is 125 and the bob 12.5. At rest v runs from 96 to 47
    // and the bob from 4 to just under 0. It is added to both x and y, so the pointer swings
    // diagonally.
    const std::int16_t v = cursor.spark_levels[cursor.newest_spark];
    NativeFloat bob = cursor_units(-4);
    if (v > 96) {
        bob = data::native_div(cursor_units(v), cursor_units(10));
    } else if (v != 0) {
        bob = data::native_plus(data::native_div(cursor_units(v), cursor_units(12)), cursor_units(-4));
    }
    const NativeFloat target_x = data::native_plus(x, data::native_plus(bob, cursor_units(-16)));
    const NativeFloat target_y = data::native_plus(y, data::native_plus(bob, cursor_units(-18)));
    const auto closer = [](NativeFloat from, NativeFloat to, NativeFloat rate) {
        return data::native_plus(from, data::native_div(data::native_minus(to, from), rate));
    };
    // Running from the tail to the head lets each point start from where the point before it was
    // on the last call; the other direction would read positions already moved. Alpha goes from 8
    // at point 5 to 40 at point 1, and grey from 88 to 120.
    for (std::size_t k = 5; k >= 1; --k) {
        const NativeFloat rate = cursor_units(static_cast<std::int32_t>(10 - k));  // 5 for point 5 .. 9 for point 1
        cursor.trail_x[k] = closer(cursor.trail_x[k - 1], target_x, rate);
        cursor.trail_y[k] = closer(cursor.trail_y[k - 1], target_y, rate);
        draw_pointer_point(batch, cursor.trail_x[k], cursor.trail_y[k], static_cast<std::uint8_t>(8 * (6 - k)),
                           static_cast<std::uint8_t>(88 + 8 * (5 - k)));
    }
    const NativeFloat head_rate = data::native_word(4.5f);
    // The head closes 1/4.5 of its gap per call: a gap of 45 shrinks to 35.
    cursor.trail_x[0] = closer(cursor.trail_x[0], target_x, head_rate);
    cursor.trail_y[0] = closer(cursor.trail_y[0], target_y, head_rate);
    draw_pointer_point(batch, cursor.trail_x[0], cursor.trail_y[0], 128, 128);
}

}  // namespace ostwend::client
