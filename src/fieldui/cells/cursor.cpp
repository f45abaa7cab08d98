/*
 * Animates and draws the selection cursor of a list. Each draw_cursor call is one animation step:
 * it notices a changed row, ages the highlight bars, then moves the hand and its copies towards
 * the row. The life of the current bar is the shared clock, driving the hand's bob and the
 * marker's size as well as the bar's own alpha. All state between steps lives in the CursorTrail,
 * so a list needs its own trail and one call per step. The batch is left with the grid, pen,
 * sizes, alpha and possibly base colour of the last part drawn.
 */
#include "fieldui/cells/cursor.hpp"

#include <algorithm>

#include "data/core/invariant.hpp"
#include "fieldui/cells/window_stream.hpp"

namespace ostwend::fieldui {
namespace {

using data::native_div;
using data::native_minus;
using data::native_mul;
using data::native_plus;

constexpr CellGrid HAND_GRID{.unit_width = 16, .unit_height = 16, .origin_u = 0, .origin_v = 48 * 16, .columns = 16};
// 16.0, 20.0 and 4.5 as single-precision bit patterns.
constexpr NativeFloat CURSOR_F16{0x41800000u};
constexpr NativeFloat CURSOR_F20{0x41A00000u};
constexpr NativeFloat FOUR_AND_A_HALF{0x40900000u};

// Every cursor cell is placed absolutely, so the advance is 0 and the pen never carries over from
// one cell to the next.
void cursor_push_at(CellBatch& b, std::uint8_t cell, NativeFloat x, NativeFloat y, NativeFloat w, NativeFloat h) {
    b.pen_x = x;
    b.pen_y = y;
    b.cell_width = w;
    b.cell_height = h;
    push_cell(b, cell, cell_payload(), 0);
}

// One step of the ghost's life; 0 frees it.
std::int32_t cursor_next_life(std::int32_t life, bool current, std::int32_t h, std::int32_t max_alpha) {
    // The current bar pulses: it sinks to 47, jumps back to 96 and sinks again. With h = 1, a life
    // of 128 loses (128 - 32) >> 4 = 6 and becomes 122; the loss is at least 1, so it cannot
    // stall.
    if (current) {
        life = life < 48 ? 96 : life - std::max(((life - 32) >> 4) / h, 1);
    } else {
        // A bar that was left fades by an eighth of its life, at least 4 a step: with h = 1, 96
        // becomes 84. Below 8 its slot is freed.
        life -= std::max((life / 8) / h, 4);
        if (life < 8) return 0;
    }
    return std::min(life, max_alpha);
}

// Up to life 96 the offset runs from -4 through 0 (life 48) to 4 (life 96). A fresh bar above 96
// uses life / 10 instead, so 120 gives 12 and the hand is thrown further out just after a row
// change.
NativeFloat cursor_bob_offset(std::int32_t life) {
    if (life == 0) return cell_units(-4);
    if (life <= 96) return native_minus(native_div(cell_units(life), cell_units(12)), cell_units(4));
    return native_div(cell_units(life), cell_units(10));
}

}  // namespace

void draw_cursor(CursorTrail& trail, CellBatch& batch, NativeFloat x, NativeFloat y, std::uint32_t width_cells,
                 std::int32_t row, std::int32_t max_alpha, std::uint32_t parts, std::int32_t frame_rate,
                 std::uint32_t colour) {
    // An invisible cursor leaves the trail untouched, so its animation is paused rather than run
    // on unseen.
    if (max_alpha < 1) return;
    if (frame_rate != 1 && frame_rate != 2) data::invariant_failure("Lathrim cursor requires frame rate1 or2");
    // Divides the fading: 2 at frame rate 1 and 1 at frame rate 2, so the mode with shorter steps
    // fades less in each. The check above also keeps this from being zero.
    const std::int32_t h = 3 - frame_rate;
    // On first use the hand and its copies all start at the row, so they do not glide in from the
    // origin.
    if (trail.last_row == CURSOR_NO_ROW) {
        trail.spring_x.fill(native_minus(x, CURSOR_F16));
        trail.spring_y.fill(native_minus(y, cell_units(18)));
    }
    // A new row starts a new bar in the slot with the least life: a free one if there is any, else
    // the faintest. The old bar stays in its slot and begins to fade because it is no longer
    // current.
    if (row != trail.last_row) {
        trail.last_row = static_cast<std::int16_t>(row);
        std::size_t pick = 0;
        for (std::size_t i = 1; i < trail.ghosts.size(); ++i)
            if (trail.ghosts[i].life < trail.ghosts[pick].life) pick = i;
        trail.current_ghost = static_cast<std::uint8_t>(pick);
        // Width of the stretched middle, without the two 16-wide caps: 9 cells give 14 * 9 - 14 =
        // 112, a bar of 144 in all. The product is taken in 64 bits so that a large cell count
        // cannot wrap.
        const std::int64_t width = 14 * std::int64_t{width_cells} - 14;
        trail.ghosts[pick] = CursorGhost{.x = native_plus(x, cell_units(6)), .y = native_minus(y, data::NATIVE_ONE),
                                         .width = cell_units(static_cast<std::int32_t>(width)), .life = 128};
    }

    batch.grid = CURSOR_BAR_GRID;
    for (std::size_t i = 0; i < trail.ghosts.size(); ++i) {
        CursorGhost& g = trail.ghosts[i];
        if (g.life == 0) continue;
        // Ageing happens even when the bars are not drawn, because the hand and marker read the
        // current bar's life. A new bar is aged in the same call, so it first shows below 128.
        g.life = static_cast<std::int16_t>(cursor_next_life(g.life, i == trail.current_ghost, h, max_alpha));
        if (g.life == 0 || (parts & CURSOR_BARS) == 0) continue;
        batch.alpha = static_cast<std::uint32_t>(g.life);
        const NativeFloat middle = native_plus(g.x, CURSOR_F16);
        cursor_push_at(batch, 0, g.x, g.y, CURSOR_F16, CURSOR_F20);
        cursor_push_at(batch, 1, middle, g.y, g.width, CURSOR_F20);
        cursor_push_at(batch, 2, native_plus(middle, g.width), g.y, CURSOR_F16, CURSOR_F20);
    }

    const std::int32_t life = trail.ghosts[trail.current_ghost].life;
    const NativeFloat bob = cursor_bob_offset(life);
    if ((parts & CURSOR_HAND) != 0) {
        const NativeFloat tx = native_plus(x, native_minus(bob, CURSOR_F16));
        const NativeFloat ty = native_plus(y, native_minus(bob, cell_units(18)));
        batch.grid = HAND_GRID;
        constexpr std::array<std::uint8_t, 5> GREYS{88, 96, 104, 112, 120};
        constexpr std::array<std::int32_t, 5> ALPHAS{8, 16, 24, 32, 40};
        const NativeFloat rate = cell_units(3 - frame_rate);
        // Runs from the last copy to the first so that each copy reads its leader's position from
        // the previous step, before that leader moves. It also draws the faintest copy first,
        // beneath the others.
        for (std::int32_t k = 4; k >= 0; --k) {
            const auto i = static_cast<std::size_t>(k);
            // Divisors go from 5 for the last copy to 9 for the first, doubled at frame rate 1.
            // Each copy lands on its leader's old position plus that fraction of the way to the
            // target.
            const NativeFloat divisor = native_mul(cell_units(9 - k), rate);
            trail.spring_x[i + 1] =
                native_plus(trail.spring_x[i], native_div(native_minus(tx, trail.spring_x[i]), divisor));
            trail.spring_y[i + 1] =
                native_plus(trail.spring_y[i], native_div(native_minus(ty, trail.spring_y[i]), divisor));
            const std::size_t copy = 4 - i;  // entries 5, 4, 3, 2, 1
            batch.base_colour = {GREYS[copy], GREYS[copy], GREYS[copy]};
            batch.alpha = static_cast<std::uint32_t>(std::min(max_alpha, ALPHAS[copy]));
            cursor_push_at(batch, 10, trail.spring_x[i + 1], trail.spring_y[i + 1], CURSOR_F20, CURSOR_F20);
        }
        // The hand covers 1/4.5 of the remaining distance at frame rate 1 and 1/2.25 at frame rate
        // 2: from 45 away it moves 10 or 20. It moves after the copies, since the first copy needs
        // its old position, and is drawn over them.
        const NativeFloat pull = native_div(FOUR_AND_A_HALF, cell_units(frame_rate));
        trail.spring_x[0] = native_plus(trail.spring_x[0], native_div(native_minus(tx, trail.spring_x[0]), pull));
        trail.spring_y[0] = native_plus(trail.spring_y[0], native_div(native_minus(ty, trail.spring_y[0]), pull));
        batch.base_colour = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                             static_cast<std::uint8_t>(colour >> 16)};
        batch.alpha = static_cast<std::uint32_t>(max_alpha);
        cursor_push_at(batch, 10, trail.spring_x[0], trail.spring_y[0], CURSOR_F20, CURSOR_F20);
    }

    if ((parts & CURSOR_MARKER) != 0) {
        // The scale follows the current bar: life 48 gives 1.5 and life 96 gives 2.
        const NativeFloat k =
            life == 0 ? data::NATIVE_ONE : native_plus(data::NATIVE_ONE, native_div(cell_units(life), cell_units(96)));
        use_standard_grid(batch);
        // The offsets are half the 14 x 16 size at the same scale, so the marker grows about its
        // centre. They are cleared afterwards because later pushes to this batch would inherit
        // them.
        batch.offset_x = native_mul(cell_units(-7), k);
        batch.offset_y = native_mul(cell_units(-8), k);
        batch.alpha = static_cast<std::uint32_t>(max_alpha);
        cursor_push_at(batch, 26, native_minus(x, cell_units(10)), native_plus(y, cell_units(8)), native_mul(cell_units(14), k),
                native_mul(CURSOR_F16, k));
        batch.offset_x = data::NATIVE_ZERO;
        batch.offset_y = data::NATIVE_ZERO;
    }
}

}  // namespace ostwend::fieldui
