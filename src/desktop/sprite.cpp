/*
 * Turns strings of cell codes into textured sprites in GS coordinates, and a field image into a
 * quad. A cell walk reads the string byte by byte, moves a pen, drops cells outside the window and
 * stops at the terminator or the sprite limit. Upright cells in one colour go through a walk whose
 * sink decides the output form, while turned or four-coloured cells are built as strip packets and
 * decoded into primitives. Both walks are templates over a set of arithmetic steps, so the same
 * code runs on the plain native functions or on a host unit. The cursor carries position and count
 * from one call to the next.
 */
#include "desktop/sprite.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/native_unit_matrix.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/sprite_prims.hpp"

namespace ostwend::desktop {
namespace {

using data::native_f32_to_i32;

// GS coordinates add with 32-bit wrap-around: a saturated size or pen sits at the ends of the range.
std::int32_t gs_add(std::int32_t a, std::int32_t b) {
    // Signed overflow is undefined in C++, so the sum is made unsigned: 0x7FFFFFFF + 1 gives
    // 0x80000000, read back as the lowest negative value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The walks' native steps one call at a time, each form choosing its own way.
struct PlainSteps {
    NativeFloat plus(NativeFloat a, NativeFloat b) const { return data::native_plus(a, b); }
    NativeFloat mul(NativeFloat a, NativeFloat b) const { return data::native_mul(a, b); }
    std::uint64_t pair_plus(std::uint64_t a, std::uint64_t b) const { return data::native_vec2_add(a, b); }
    data::NativeMat4 turn(NativeFloat a) const { return data::vu_rotate_matrix(data::native_identity_matrix(), 2, a); }
    data::NativeVec4 apply(const data::NativeMat4& m, const data::NativeVec4& v) const {
        return data::native_vec4_mul_mat4(m, v);
    }
    std::uint64_t project(const data::NativeMat4& view, std::uint64_t p) const { return data::native_project_point2(view, p); }
};

// The same steps on the caller's host unit, which gives the same words without the scalar forms' double
// checks, where a host cannot round toward zero by instruction.
struct UnitSteps {
    // Held by reference, so the unit must outlive the walk.
    const data::NativeHostUnit& unit;
    NativeFloat plus(NativeFloat a, NativeFloat b) const { return unit.plus(a, b); }
    NativeFloat mul(NativeFloat a, NativeFloat b) const { return unit.mul(a, b); }
    std::uint64_t pair_plus(std::uint64_t a, std::uint64_t b) const {
        return data::native_pack_pair(unit.plus({data::native_pair_x(a)}, {data::native_pair_x(b)}).bits,
                                      unit.plus({data::native_pair_y(a)}, {data::native_pair_y(b)}).bits);
    }
    data::NativeMat4 turn(NativeFloat a) const {
        return data::vu_rotate_matrix(unit, data::native_identity_matrix(), 2, a);
    }
    data::NativeVec4 apply(const data::NativeMat4& m, const data::NativeVec4& v) const {
        return data::native_vec4_mul_mat4(unit, m, v);
    }
    // A point through a scissor view (scales on the diagonal, +0 off it): each column's sum in order is the
    // point's product with the scale, two zeros that leave it alone, and 1 × the origin, which is the origin
    // read by the console's rules; a zero sum's sign is lost in the integer.
    std::uint64_t project(const data::NativeMat4& view, std::uint64_t p) const {
        const auto column = [&](std::uint32_t v, NativeFloat scale, NativeFloat origin) {
            return static_cast<std::uint32_t>(native_f32_to_i32(unit.plus(unit.mul({v}, scale), origin)));
        };
        return data::native_pack_pair(column(data::native_pair_x(p), view[0][0], view[3][0]),
                                      column(data::native_pair_y(p), view[1][1], view[3][1]));
    }
};

constexpr std::string_view SPRITE_UNTERMINATED = "unterminated Lathrim numeric font string";
constexpr std::string_view SPRITE_STRIP_UNTERMINATED = "unterminated Lathrim strip cell sequence";
constexpr std::string_view SPRITE_ZERO_COLUMNS = "Lathrim sprite zero column divisor";

std::unexpected<DesktopError> sprite_error(std::string_view text) { return std::unexpected(DesktopError{std::string(text)}); }

// One step of a cell string.
enum class SpriteByte : std::uint8_t { End, LineBreak, Move, Draw };

// Writes the cell only when it returns Draw. Raw strings can use 0 to 0xFD as cell numbers. Text
// strings have no line break code, and their cell is the byte less 0x20, so 0x41 draws cell 33.
SpriteByte sprite_classify(std::uint8_t b, bool raw, std::uint32_t& cell) {
    if (raw) {
        if (b == 0xFF) return SpriteByte::End;
        if (b == 0xFE) return SpriteByte::LineBreak;
        cell = b;
        return SpriteByte::Draw;
    }
    if (b == 0x00) return SpriteByte::End;
    // The signed comparison makes bytes from 0x80 up negative, so they move the pen without
    // drawing, as 0x01 to 0x20 do.
    if (static_cast<std::int8_t>(b) < 0x21) return SpriteByte::Move;
    cell = b - 0x20u;
    return SpriteByte::Draw;
}

// The 512 × 448 GS window around (2048, 2048), widened by the margin horizontally.
bool sprite_visible(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::uint32_t margin) {
    // Coordinates are in sixteenths of a pixel: 0x7000 and 0x9000 are 1792 and 2304, 0x7200 and
    // 0x8E00 are 1824 and 2272. A cell that only touches an edge counts as visible. The 64-bit
    // sums keep saturated sizes from overflowing.
    return x < std::int64_t{margin} + 0x9001 && y + h >= 0x7200 && x + w > 0x6FFF - std::int64_t{margin} &&
           y <= 0x8E00;
}

// Texel coordinates of two opposite corners, in sixteenths of a texel.
struct SpriteTexels {
    std::int32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Rows count from the sheet's top, V from its first row in memory.
SpriteTexels sprite_texels(const SpriteCursor& c, std::uint32_t cell, std::uint32_t height_code, std::int64_t pull) {
    // The division needs a column count above zero, which both callers check first. With 16
    // columns, cell 33 is column 1 of row 2.
    const std::int64_t col = cell % c.columns;
    const std::int64_t row = cell / c.columns;
    const std::int64_t left = std::int64_t{c.origin_u} + 16 * col * c.texel_width;
    const std::int64_t right = left + 16 * std::int64_t{c.texel_width};
    // With height code 8 the sheet is 16 << 8 = 4096 high. Row 2 of 16-texel cells then starts at
    // 4096 - 512 = 3584 and ends at 3328, before the origin is taken off.
    const std::int64_t top = (std::int64_t{16} << height_code) - 16 * row * c.texel_height - c.origin_v;
    const std::int64_t bottom = top - 16 * std::int64_t{c.texel_height};
    // The top edge is moved inwards by the pull, so that sampling stays off the row above.
    const std::int64_t pulled = top - pull;
    SpriteTexels t;
    // A mirrored span is also shifted by one sixteenth: 128 to 256 becomes 255 to 127.
    t.u0 = static_cast<std::int32_t>(c.flip_u ? right - 1 : left);
    t.u1 = static_cast<std::int32_t>(c.flip_u ? left - 1 : right);
    t.v0 = static_cast<std::int32_t>(c.flip_v ? bottom : pulled);
    t.v1 = static_cast<std::int32_t>(c.flip_v ? pulled : bottom);
    return t;
}

// The four bits from bit 30 hold the texture height as a power of two, which sprite_texels shifts
// by.
std::uint32_t sprite_height_code(std::uint64_t texture_word) { return static_cast<std::uint32_t>((texture_word >> 30) & 0xFu); }

// The axis-aligned walk; sink(sprite, rgba) takes each visible sprite. Writes the pen and count back.
template <typename Steps, typename Sink>
std::expected<void, DesktopError> sprite_walk(const Steps& steps, SpriteCursor& c, std::span<const std::uint8_t> cells, bool raw,
                                              const data::NativeMat4& view, std::uint64_t texture_word,
                                              std::uint32_t limit, Sink&& sink) {
    // One nonzero pixel offset is enough to snap positions and sizes on both axes to whole pixels.
    // Clearing the low four bits rounds down, so 0x8007 becomes 0x8000 and -1 becomes -16.
    const bool snap = c.pixel_offset_x != 0 || c.pixel_offset_y != 0;
    const auto snapped = [snap](std::int32_t v) { return snap ? static_cast<std::int32_t>(v & ~15) : v; };
    const NativeFloat m00 = view[0][0];
    const NativeFloat m11 = view[1][1];
    // The font offset goes into the projected pen only. The position written back to the cursor
    // leaves it out, so the next call does not add it twice.
    const std::uint64_t pen = data::native_project_point2(
        view, data::native_pack_pair(steps.plus(c.x, c.offset_x).bits, steps.plus(c.y, c.offset_y).bits));
    const std::int32_t x0 = snapped(static_cast<std::int32_t>(data::native_pair_x(pen)));
    std::int32_t gx = x0;
    std::int32_t gy = snapped(static_cast<std::int32_t>(data::native_pair_y(pen)));
    const std::int32_t w = snapped(native_f32_to_i32(steps.mul(c.cell_width, m00)));
    const std::int32_t h = snapped(native_f32_to_i32(steps.mul(c.cell_height, m11)));
    // The shadow lies one unit of the view's scale to the right and below, snapped like the cell
    // itself.
    const std::int32_t shadow_dx = snapped(native_f32_to_i32(m00));
    const std::int32_t shadow_dy = snapped(native_f32_to_i32(m11));
    const std::uint32_t code = sprite_height_code(texture_word);
    // The pull is one sixteenth of a texel without a vertical pixel offset, otherwise half that
    // offset, so 8 gives 4.
    const std::int64_t pull = c.pixel_offset_y == 0 ? 1 : c.pixel_offset_y / 2;
    const NativeFloat start_x = c.x;
    // Two pens advance side by side: gx and gy are integers and place the sprites, x and y are
    // native floats and go back to the cursor. Deriving one from the other would round
    // differently.
    NativeFloat x = c.x;
    NativeFloat y = c.y;

    const auto finish = [&]() {
        c.x = x;
        c.y = y;
    };
    // False when the limit ends the walk.
    const auto place = [&](std::int32_t sx, std::int32_t sy, std::uint32_t cell,
                           bool shadow) -> std::expected<bool, DesktopError> {
        // Hidden cells return before the other checks, so they use none of the limit, and a zero
        // column count is an error only once a cell is visible. The test uses the position before
        // the pixel offset is added.
        if (!sprite_visible(sx, sy, w, h, c.margin)) return true;
        if (c.columns == 0) return sprite_error(SPRITE_ZERO_COLUMNS);
        // Shadows and faces both count, so a shadowed cell takes two places. If only one is left,
        // the shadow is emitted without its face.
        if (c.count >= limit) return false;
        const SpriteTexels t = sprite_texels(c, cell, code, pull);
        const auto rgba = data::fade_colour(c.fade, c.colour, shadow);
        const std::int32_t px = gs_add(sx, static_cast<std::int32_t>(c.pixel_offset_x));
        const std::int32_t py = gs_add(sy, static_cast<std::int32_t>(c.pixel_offset_y));
        // The colour stays 0 here and is handed over separately, because the sinks store it in
        // different forms.
        sink(GsSprite{.x0 = px, .y0 = py, .x1 = gs_add(px, w), .y1 = gs_add(py, h), .u0 = t.u0, .v0 = t.v0, .u1 = t.u1,
                      .v1 = t.v1, .colour = 0, .shadow = static_cast<std::uint8_t>(shadow ? 1 : 0)},
             rgba);
        ++c.count;
        return true;
    };

    for (std::size_t i = 0;; ++i) {
        // A string must contain its terminator. Sprites emitted before the end of the span stay in
        // the output, and the pen is still written back.
        if (i >= cells.size()) {
            finish();
            return sprite_error(SPRITE_UNTERMINATED);
        }
        std::uint32_t cell = 0;
        const SpriteByte kind = sprite_classify(cells[i], raw, cell);
        if (kind == SpriteByte::End) break;
        if (kind == SpriteByte::LineBreak) {
            // The new line starts at the x this call began with, not at the left edge of the
            // window.
            gx = x0;
            gy = gs_add(gy, h);
            x = start_x;
            y = steps.plus(y, c.cell_height);
            continue;
        }
        if (kind == SpriteByte::Draw) {
            if (c.shadow) {
                // The shadow goes out before the face, so that the face is drawn over it.
                const auto placed = place(gs_add(gx, shadow_dx), gs_add(gy, shadow_dy), cell, true);
                if (!placed) return std::unexpected(placed.error());
                // Leaves the walk before the pen advances, so the cursor is left at the cell that
                // did not fit.
                if (!*placed) break;
            }
            const auto placed = place(gx, gy, cell, false);
            if (!placed) return std::unexpected(placed.error());
            if (!*placed) break;
        }
        // Drawn, hidden and move-only cells advance the pen by the same width.
        gx = gs_add(gx, w);
        x = steps.plus(x, c.cell_width);
    }
    finish();
    return {};
}

std::uint32_t sprite_rgba_word(const std::array<std::uint32_t, 4>& c) {
    // Red lands in the lowest byte: 0x10, 0x20, 0x30, 0x80 give 0x80302010. The masks keep a
    // larger component from spilling into its neighbour.
    return (c[0] & 0xFFu) | ((c[1] & 0xFFu) << 8) | ((c[2] & 0xFFu) << 16) | ((c[3] & 0xFFu) << 24);
}

// Each positive inset pulls both ends of a two-vertex texel span toward its centre.
void sprite_push_cell_prim(std::vector<draw::Prim>& out, draw::Prim prim, const draw::Blend& blend,
                           std::array<float, 2> inset) {
    prim.state.blend = blend;
    // Strips have four vertices and pass through unchanged, so the inset affects only two-vertex
    // sprites.
    if (prim.vertices.size() == 2) {
        draw::Vertex& a = prim.vertices[0];
        draw::Vertex& b = prim.vertices[1];
        const auto shrink = [](float& first, float& second, float by) {
            // Written as a negated comparison so that a NaN inset is skipped too.
            if (!(by > 0.0f)) return;
            const float half = (second - first) / 2.0f;
            // A span no longer than twice the inset is left alone, as shrinking it would collapse
            // or reverse it.
            if (std::abs(half) <= by) return;
            const float centre = first + half;
            // Mirrored spans have a negative half, so the inset is added to it. With 0.5, 0 to 16
            // becomes 0.5 to 15.5, and 16 to 0 becomes 15.5 to 0.5.
            const float reduced = half > 0.0f ? half - by : half + by;
            first = centre - reduced;
            second = centre + reduced;
        };
        shrink(a.u, b.u, inset[0]);
        shrink(a.v, b.v, inset[1]);
    }
    out.push_back(std::move(prim));
}

// Reads the four vertices back out of a finished packet and adds the state the draw list needs,
// which comes from the batch and the scissor rather than from the packet's registers.
draw::Prim sprite_strip_prim(const data::UiStrip& strip, const CellBatch& batch, std::uint64_t scissor, bool gradient) {
    std::vector<data::StripVertex> vertices;
    vertices.reserve(4);
    data::ui_strip_vertices(strip, 0, 4, vertices);
    draw::Prim prim;
    for (const data::StripVertex& v : vertices)
        prim.vertices.push_back(draw::Vertex{
            .x = v.x, .y = v.y, .z = v.z, .u = v.u, .v = v.v,
            .rgba = {static_cast<std::uint8_t>(v.rgba), static_cast<std::uint8_t>(v.rgba >> 8),
                     static_cast<std::uint8_t>(v.rgba >> 16), static_cast<std::uint8_t>(v.rgba >> 24)}});
    prim.state.texture = batch.texture;
    prim.state.scissor = scissor;
    prim.state.blend = batch.blend;
    prim.gouraud = gradient;
    prim.kind = draw::PrimKind::TriangleStrip;
    return prim;
}

// The low half of each 64-bit value comes first, giving the four words in memory order.
std::array<std::uint32_t, 4> sprite_quadword(std::uint64_t low, std::uint64_t high) {
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32), static_cast<std::uint32_t>(high),
            static_cast<std::uint32_t>(high >> 32)};
}

// The turned or four-coloured cells of a batch, as UI strip packets.
template <typename Steps>
std::expected<void, DesktopError> sprite_strip_walk(const Steps& steps, std::vector<draw::Prim>& out, CellBatch& batch, SpriteCursor& c,
                                                    const CellTransform& t, std::span<const std::uint8_t> cells,
                                                    bool raw, const Scissor& view_scissor,
                                                    std::array<float, 2> inset) {
    // Unlike sprite_walk, this one builds its view from the scissor, so the matrix has only scales
    // and an origin, as UnitSteps::project requires. It counts in the batch and never writes the
    // pen back to the cursor.
    const data::NativeMat4 view = scissor_view_matrix(view_scissor);
    const NativeFloat m00 = view[0][0];
    const NativeFloat m11 = view[1][1];
    const bool rotate = t.rotate != 0;
    const bool gradient = t.gradient == 1;
    // The vectors a and b are the steps along a line and down to the next one. Turning both makes
    // whole lines follow the angle, not just the single cells.
    data::NativeVec4 a{c.cell_width, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO};
    data::NativeVec4 b{data::NATIVE_ZERO, c.cell_height, data::NATIVE_ZERO, data::NATIVE_ZERO};
    std::uint64_t pen = 0;
    if (rotate) {
        const data::NativeMat4 turn = steps.turn(data::native_negate(t.angle));
        a = steps.apply(turn, a);
        b = steps.apply(turn, b);
        // The font offset is turned but the cursor position is not, so the text rotates about the
        // cursor position.
        const data::NativeVec4 off = steps.apply(turn, {c.offset_x, c.offset_y, data::NATIVE_ZERO, data::NATIVE_ZERO});
        pen = data::native_pack_pair(steps.plus(c.x, off[0]).bits, steps.plus(c.y, off[1]).bits);
    } else {
        pen = data::native_pack_pair(steps.plus(c.x, c.offset_x).bits, steps.plus(c.y, c.offset_y).bits);
    }
    const std::uint64_t step_a = data::native_pack_pair(a[0].bits, a[1].bits);
    const std::uint64_t step_b = data::native_pack_pair(b[0].bits, b[1].bits);
    const std::uint64_t shadow_step = data::native_pack_pair(m00.bits, m11.bits);
    // These integer sizes serve upright cells only. Turned cells project each corner instead.
    const std::int32_t w = native_f32_to_i32(steps.mul(c.cell_width, m00));
    const std::int32_t h = native_f32_to_i32(steps.mul(c.cell_height, m11));
    const std::int32_t shadow_dx = native_f32_to_i32(m00);
    const std::int32_t shadow_dy = native_f32_to_i32(m11);
    const std::uint32_t code = sprite_height_code(batch.texture_word);
    std::uint64_t line_start = pen;
    using Corners = std::array<std::array<std::int32_t, 2>, 4>;  // top-left, bottom-left, top-right, bottom-right

    // Returns the four projected corners and whether the cell can be seen.
    const auto corners_of = [&](std::uint64_t p) -> std::pair<Corners, bool> {
        Corners q{};
        if (!rotate) {
            const std::uint64_t g = steps.project(view, p);
            const auto gx = static_cast<std::int32_t>(data::native_pair_x(g));
            const auto gy = static_cast<std::int32_t>(data::native_pair_y(g));
            q = {{{gx, gy}, {gx, gs_add(gy, h)}, {gs_add(gx, w), gy}, {gs_add(gx, w), gs_add(gy, h)}}};
            return {q, sprite_visible(gx, gy, w, h, c.margin)};
        }
        // The order is start, down, across, then both, which matches Corners and lets a triangle
        // strip cover the cell.
        const std::array<std::uint64_t, 4> points{p, steps.pair_plus(p, step_b), steps.pair_plus(p, step_a),
                                                  steps.pair_plus(steps.pair_plus(p, step_a), step_b)};
        bool any = false;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint64_t g = steps.project(view, points[k]);
            q[k] = {static_cast<std::int32_t>(data::native_pair_x(g)), static_cast<std::int32_t>(data::native_pair_y(g))};
            // Each corner is tested with a box of the transform's rotated size, and one hit is
            // enough to draw the cell.
            any = any || sprite_visible(q[k][0], q[k][1], t.rotated_size[0], t.rotated_size[1], c.margin);
        }
        return {q, any};
    };
    const auto emit = [&](const Corners& q, std::uint32_t cell, bool shadow) -> std::expected<bool, DesktopError> {
        if (c.columns == 0) return sprite_error(SPRITE_ZERO_COLUMNS);
        // False tells the walk to stop, as in sprite_walk, but the count compared here is the
        // batch's own.
        if (batch.count >= batch.limit) return false;
        const SpriteTexels tx = sprite_texels(c, cell, code, 1);
        const std::array<std::array<std::int32_t, 2>, 4> uv{{{tx.u0, tx.v0}, {tx.u0, tx.v1}, {tx.u1, tx.v0}, {tx.u1, tx.v1}}};
        data::UiStrip strip;
        strip.colour_per_vertex = gradient;
        // The two values differ only in bit 3, the GS flag for gouraud shading.
        const std::uint64_t prim_bits = gradient ? 0x15C : 0x154;
        // The texture register and four vertices of three registers make 13. With one shared
        // colour it is 1 + 1 + 4 × 2 = 10.
        const std::uint64_t nreg = gradient ? 13 : 10;
        // Registers: TEX0_1, then RGBAQ once or per vertex, UV and XYZ2.
        const std::uint64_t regs = gradient ? 0x5315315315316ull : 0x5353535316ull;
        // The GIF tag: one loop, end of packet at bit 15, the primitive enabled at bit 46 with its
        // value from bit 47, and the register count from bit 60. The descriptors are read from the
        // lowest nibble up.
        strip.quadwords[0] = sprite_quadword(1u | (1ull << 15) | (1ull << 46) | (prim_bits << 47) | (nreg << 60), regs);
        strip.quadwords[1] = sprite_quadword(batch.texture_word, 0x06);
        const auto faded = data::fade_colour(c.fade, c.colour, shadow);
        for (std::size_t k = 0; k < 4; ++k) {
            // Corner colours are used as given, without the cursor's fade. Only the single shared
            // colour is faded.
            std::array<std::uint32_t, 4> colour = gradient ? t.corner_colours[k] : faded;
            // A shadow is dark grey but keeps the alpha of the colour it replaces, so it fades
            // along with its cell.
            if (shadow) colour = {16, 16, 16, colour[3]};
            const auto uv_word = sprite_quadword(static_cast<std::uint32_t>(uv[k][0]) |
                                                     (std::uint64_t{static_cast<std::uint32_t>(uv[k][1])} << 32),
                                                 0);
            const auto xy_word = sprite_quadword(static_cast<std::uint32_t>(q[k][0]) |
                                                     (std::uint64_t{static_cast<std::uint32_t>(q[k][1])} << 32),
                                                 0);
            // Two quadwords come before the vertex data. With a gradient the last vertex fills 11
            // to 13, otherwise 9 and 10, which agrees with the register counts above.
            if (gradient) {
                strip.quadwords[3 * k + 2] = colour;
                strip.quadwords[3 * k + 3] = uv_word;
                strip.quadwords[3 * k + 4] = xy_word;
            } else {
                if (k == 0) strip.quadwords[2] = colour;
                strip.quadwords[2 * k + 3] = uv_word;
                strip.quadwords[2 * k + 4] = xy_word;
            }
        }
        sprite_push_cell_prim(out, sprite_strip_prim(strip, batch, view_scissor.gs_register, gradient), batch.blend, inset);
        ++batch.count;
        return true;
    };

    for (std::size_t i = 0;; ++i) {
        if (i >= cells.size()) return sprite_error(SPRITE_STRIP_UNTERMINATED);
        std::uint32_t cell = 0;
        const SpriteByte kind = sprite_classify(cells[i], raw, cell);
        if (kind == SpriteByte::End) break;
        if (kind == SpriteByte::LineBreak) {
            // Lines are stepped from the start of the previous line, not from the pen, so the
            // cells already walked do not shift the next line.
            line_start = steps.pair_plus(line_start, step_b);
            pen = line_start;
            continue;
        }
        if (kind == SpriteByte::Draw) {
            if (c.shadow) {
                auto [q, visible] = corners_of(rotate ? steps.pair_plus(pen, shadow_step) : pen);
                if (!rotate)
                    for (auto& corner : q) corner = {gs_add(corner[0], shadow_dx), gs_add(corner[1], shadow_dy)};
                // corners_of tested the unshifted cell, so upright shadows are tested again after
                // the shift.
                if (!rotate) visible = sprite_visible(q[0][0], q[0][1], w, h, c.margin);
                if (visible) {
                    const auto placed = emit(q, cell, true);
                    if (!placed) return std::unexpected(placed.error());
                    if (!*placed) break;
                }
            }
            const auto [q, visible] = corners_of(pen);
            if (visible) {
                const auto placed = emit(q, cell, false);
                if (!placed) return std::unexpected(placed.error());
                if (!*placed) break;
            }
        }
        pen = steps.pair_plus(pen, step_a);
    }
    return {};
}

}  // namespace

// Scales the cell size and font offset and leaves the position alone. The result is stored in
// place, so repeated calls multiply up.
void scale_font_metrics(SpriteCursor& cursor, std::uint64_t scale) {
    const NativeFloat sx{data::native_pair_x(scale)};
    const NativeFloat sy{data::native_pair_y(scale)};
    cursor.cell_width = data::native_mul(cursor.cell_width, sx);
    cursor.offset_x = data::native_mul(cursor.offset_x, sx);
    cursor.cell_height = data::native_mul(cursor.cell_height, sy);
    cursor.offset_y = data::native_mul(cursor.offset_y, sy);
}

data::NativeMat4 scissor_view_matrix(const Scissor& s) {
    data::NativeMat4 m{};
    m[0][0] = s.scale_x;
    m[1][1] = s.scale_y;
    m[2][2] = data::NATIVE_ONE;
    // Points are row vectors, so the origin sits in the last row.
    m[3] = {s.origin_x, s.origin_y, data::NATIVE_ZERO, data::NATIVE_ONE};
    return m;
}

std::expected<void, DesktopError> emit_glyph_sprites(std::vector<GsSprite>& out, SpriteCursor& cursor,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const data::NativeMat4& view, std::uint64_t texture_word,
                                                     std::uint32_t limit, bool enabled) {
    // Checked before the enabled flags, so an unbound cursor fails even when nothing would be
    // drawn. emit_window_sprites and the cell builders bind the cursor themselves.
    if (!cursor.bound) data::invariant_failure("host packet buffer is already bound");
    if (!enabled || !cursor.enabled) return {};
    // The limit applies to the cursor's running count, which this call continues rather than
    // resets.
    return sprite_walk(PlainSteps{}, cursor, cells, raw, view, texture_word, limit,
                       [&out](GsSprite s, const std::array<std::uint32_t, 4>& rgba) {
                           s.colour = sprite_rgba_word(rgba);
                           out.push_back(s);
                       });
}

std::expected<void, DesktopError> emit_window_sprites(std::vector<GsSpritePacket>& out, SpriteCursor& cursor,
                                                      std::span<const std::uint8_t> cells, bool raw,
                                                      const data::NativeMat4& view, std::uint64_t texture_word,
                                                      std::uint32_t limit, bool enabled) {
    if (!enabled || !cursor.enabled) return {};
    // Set only after the enabled test, so a disabled call leaves the cursor as it was.
    cursor.bound = true;
    return sprite_walk(PlainSteps{}, cursor, cells, raw, view, texture_word, limit,
                       [&out, texture_word](const GsSprite& s, const std::array<std::uint32_t, 4>& rgba) {
                           // Each packet repeats the texture word and keeps the colour as four
                           // separate words. The shadow flag is not carried over.
                           out.push_back(GsSpritePacket{.texture_word = texture_word, .r = rgba[0], .g = rgba[1],
                                                        .b = rgba[2], .a = rgba[3], .u0 = s.u0, .v0 = s.v0,
                                                        .x0 = s.x0, .y0 = s.y0, .u1 = s.u1, .v1 = s.v1,
                                                        .x1 = s.x1, .y1 = s.y1});
                       });
}

namespace {

// Shared body of both build_cell_sprites forms, which differ in the arithmetic steps and the texel
// inset.
template <typename Steps>
std::expected<void, DesktopError> cell_sprites(const Steps& steps, std::vector<draw::Prim>& out, CellBatch& batch,
                                               SpriteCursor& cursor, const CellTransform& transform,
                                               std::span<const std::uint8_t> cells, bool raw, const Scissor& view,
                                               std::array<float, 2> uv_inset) {
    cursor.bound = true;
    // The batch owns the count. It is copied into the cursor because sprite_walk counts there, and
    // this happens even when the cursor is disabled.
    cursor.count = batch.count;
    if (!cursor.enabled) return {};
    std::expected<void, DesktopError> result;
    // Only a gradient value of exactly 1 selects strips. Other values are drawn in the single
    // colour unless the cell is turned.
    if (transform.rotate != 0 || transform.gradient == 1) {
        result = sprite_strip_walk(steps, out, batch, cursor, transform, cells, raw, view, uv_inset);
        cursor.count = batch.count;
        return result;
    }
    const data::NativeMat4 matrix = scissor_view_matrix(view);
    result = sprite_walk(steps, cursor, cells, raw, matrix, batch.texture_word, batch.limit,
                         [&](GsSprite s, const std::array<std::uint32_t, 4>& rgba) {
                             s.colour = sprite_rgba_word(rgba);
                             // The blend passed here is provisional, as sprite_push_cell_prim
                             // replaces it with the batch's.
                             sprite_push_cell_prim(out, sprite_prim_from_gs(s, view.gs_register, batch.texture,
                                                                            draw::Blend::ALPHA),
                                                   batch.blend, uv_inset);
                         });
    // Copied back on failure too, since primitives pushed before the error remain in the output.
    batch.count = cursor.count;
    return result;
}

}  // namespace

std::expected<void, DesktopError> build_cell_sprites(std::vector<draw::Prim>& out, CellBatch& batch,
                                                     SpriteCursor& cursor, const CellTransform& transform,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const Scissor& view, std::array<float, 2> uv_inset) {
    return cell_sprites(PlainSteps{}, out, batch, cursor, transform, cells, raw, view, uv_inset);
}

std::expected<void, DesktopError> build_cell_sprites(const data::NativeHostUnit& unit, std::vector<draw::Prim>& out,
                                                     CellBatch& batch, SpriteCursor& cursor,
                                                     const CellTransform& transform,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const Scissor& view) {
    // A zero inset leaves the texel coordinates untouched.
    return cell_sprites(UnitSteps{unit}, out, batch, cursor, transform, cells, raw, view, {0.0f, 0.0f});
}

draw::Prim image_quad_prim(const data::FieldImage& image, const Scissor& scissor) {
    const std::uint64_t reg = scissor.gs_register;
    // Reads one 11-bit scissor field and moves it to the GS window's origin. The far edges add 1
    // because the register's bounds are inclusive: 0 to 511 becomes 1792 to 2304, and 0 to 447
    // becomes 1824 to 2272.
    const auto edge = [reg](unsigned shift, std::int32_t base, std::int32_t extra) {
        return data::native_i32_to_f32(base + static_cast<std::int32_t>((reg >> shift) & 0x7FFu) + extra);
    };
    const data::DesktopView view{.matrix = default_screen_matrix(),
                                 .screen = {edge(0, 1792, 0), edge(32, 1824, 0), edge(16, 1792, 1), edge(48, 1824, 1)},
                                 .scissor = reg};
    const data::RotatedQuad quad = data::textured_rotated_quad(image, view);
    const std::uint32_t colour = std::uint32_t{image.colour[0]} | (std::uint32_t{image.colour[1]} << 8) |
                                 (std::uint32_t{image.colour[2]} << 16) | (std::uint32_t{image.colour[3]} << 24);
    draw::TextureRef texture = draw::FrameRegionTexture{0, 0, 512, 448};
    // A textured image takes precedence over the frame setting. The exponent is capped at 15
    // because 1 << 16 would become 0 in 16 bits.
    if (image.textured != 0)
        texture = draw::FrameScaledTexture{static_cast<std::uint16_t>(1u << std::min<unsigned>(image.u_code, 15)),
                                           static_cast<std::uint16_t>(1u << std::min<unsigned>(image.v_code, 15))};
    else if (image.frame == 1)
        texture = draw::FrameTexture{};
    return gs_vertices_draw_item(quad.corners, static_cast<std::uint32_t>(quad.depth), colour, reg, texture);
}

}  // namespace ostwend::desktop
