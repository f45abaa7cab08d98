#pragma once

// The cell walk: a pen steps along a cell string and places one sprite per cell of a cell sheet (font glyphs,
// window frame pieces, icons, digits). Raw strings name cells 0..253, 0xFE ends a line and 0xFF the string;
// text strings end at 0x00, bytes below 0x21 (as signed) move the pen, others draw cell byte − 0x20.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "data/native/native_float.hpp"
#include "data/native/native_matrix.hpp"
#include "desktop/desktop_error.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite_types.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::data {
struct FieldImage;
}

namespace ostwend::desktop {

/// The pen and the cell sheet it draws from.
struct SpriteCursor {
    std::array<std::uint32_t, 4> colour{};  // R, G, B, A (0x80 full); only the low byte of B and A is used
    NativeFloat cell_width;                 // one cell on screen, desktop pixels
    NativeFloat cell_height;
    std::uint32_t texel_width = 0;          // one cell in the sheet, texels
    std::uint32_t texel_height = 0;
    std::uint32_t origin_u = 0;             // the sheet's cell block, 12.4 texels
    std::uint32_t origin_v = 0;
    NativeFloat offset_x;                   // added to the pen before the view
    NativeFloat offset_y;
    std::uint32_t pixel_offset_x = 0;       // 12.4; when either is set positions and sizes snap to whole pixels
    std::uint32_t pixel_offset_y = 0;
    std::uint32_t columns = 0;              // cells a sheet row
    NativeFloat fade;
    std::uint32_t margin = 0;               // widens the horizontal visibility window on both sides (12.4)
    NativeFloat x;                          // the pen, advanced by the walk
    NativeFloat y;
    std::uint32_t count = 0;                // sprites emitted so far
    bool enabled = false;
    bool bound = false;                     // a GS sprite batch is open on the cursor
    bool flip_u = false;
    bool flip_v = false;
    bool shadow = false;                    // a grey drop shadow under every cell
};

/// What a cell-batch item adds: rotation and four corner colours.
struct CellTransform {
    std::uint32_t rotate = 0;  // nonzero: the cells are turned by the angle
    NativeFloat angle;         // radians
    std::uint32_t gradient = 0;  // 1: four corner colours
    std::array<std::array<std::uint32_t, 4>, 4> corner_colours{};  // top-left, bottom-left, top-right, bottom-right
    std::array<std::int32_t, 2> rotated_size{};  // GS width and height of the visibility test of a turned corner
};

inline constexpr std::uint32_t CELL_BATCH_SPRITES = 4096;

/// The field UI's cell batch.
struct CellBatch {
    draw::TextureRef texture;
    std::uint64_t texture_word = 0;  // GS TEX0 of the sheet; height code in bits 30..33
    std::uint32_t count = 0;         // sprites so far; at most `limit`
    draw::Blend blend = draw::Blend::ALPHA;
    std::uint32_t limit = CELL_BATCH_SPRITES;  // sprites the batch takes
};

/// Scales the pen's cell size and offset: sx (the low half of the pair's bits) across, sy down.
void scale_font_metrics(SpriteCursor& cursor, std::uint64_t scale);

/// The view of a scissor: desktop pixels to GS 12.4 window units.
data::NativeMat4 scissor_view_matrix(const Scissor& scissor);

/// Text sprites of the cell string; the cursor must be bound. Errors: "unterminated Lathrim numeric font
/// string", "Lathrim sprite zero column divisor".
std::expected<void, DesktopError> emit_glyph_sprites(std::vector<GsSprite>& out, SpriteCursor& cursor,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const data::NativeMat4& view, std::uint64_t texture_word,
                                                     std::uint32_t limit, bool enabled);

/// Window sprite packets of the cell string, binding the cursor on first use; the same errors.
std::expected<void, DesktopError> emit_window_sprites(std::vector<GsSpritePacket>& out, SpriteCursor& cursor,
                                                      std::span<const std::uint8_t> cells, bool raw,
                                                      const data::NativeMat4& view, std::uint64_t texture_word,
                                                      std::uint32_t limit, bool enabled);

/// Primitives of a cell batch: sprites, or triangle strips for turned or four-coloured cells; the batch's
/// count is written back. The same errors, or "unterminated Lathrim strip cell sequence" for strips.
std::expected<void, DesktopError> build_cell_sprites(std::vector<draw::Prim>& out, CellBatch& batch,
                                                     SpriteCursor& cursor, const CellTransform& transform,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const Scissor& view, std::array<float, 2> uv_inset);
/// The primitives build_cell_sprites makes with no inset inside the caller's NativeHostUnit scope, with the walk's
/// native steps on the unit.
std::expected<void, DesktopError> build_cell_sprites(const data::NativeHostUnit& unit, std::vector<draw::Prim>& out,
                                                     CellBatch& batch, SpriteCursor& cursor,
                                                     const CellTransform& transform,
                                                     std::span<const std::uint8_t> cells, bool raw,
                                                     const Scissor& view);

/// The quad of a field image over the default screen matrix.
draw::Prim image_quad_prim(const data::FieldImage& image, const Scissor& scissor);

}  // namespace ostwend::desktop
