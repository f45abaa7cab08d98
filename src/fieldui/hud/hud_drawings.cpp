/*
 * Builds the HUD's small drawings: the field banners, bubble frames, the chat entry box with its
 * caret, and text in the small font. The frame, box and caret functions return cell items for the
 * caller to render, while the banners and draw_font_text add to the layers themselves. Banner
 * motion and fading are pure functions of the frame number passed in. Sizes are given in pixels
 * and converted to native units as each cell is set up.
 */
#include "fieldui/hud/hud_drawings.hpp"

#include "fieldui/cells/text_canvas.hpp"

#include "data/native/host_single.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite_prims.hpp"
#include "desktop/text_run.hpp"
#include "fieldui/account/login_screen.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/notices/item_receipts.hpp"

#include <algorithm>
#include <string>

namespace ostwend::fieldui {

namespace {

using data::native_word;

constexpr std::int32_t GS_PIXEL = 16;            // one pixel in GS 12.4 coordinates

// Takes the three colour components only; each batch sets its alpha separately.
CellRgb rgb_of(std::uint32_t colour_index) {
    const auto c = ui_colour(colour_index);
    return {c[0], c[1], c[2]};
}

// Sheet origins are stored in sixteenths of a texel, cell sizes in whole texels.
CellGrid texel_grid(std::int32_t w, std::int32_t h, std::int32_t u, std::int32_t v, std::int32_t columns) {
    return {.unit_width = w, .unit_height = h, .origin_u = u * 16, .origin_v = v * 16, .columns = columns};
}

// Changes position and width only, so the cell height has to be set on the batch beforehand.
void push_at(CellBatch& batch, std::uint8_t index, std::int32_t x, std::int32_t y, std::int32_t width) {
    batch.pen_x = cell_units(x);
    batch.pen_y = cell_units(y);
    batch.cell_width = cell_units(width);
    push_cell(batch, index, cell_payload(), 0);
}

desktop::Scissor full_screen_scissor() {
    return desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, cell_units(512), cell_units(384),
                                     data::NATIVE_ONE, data::NATIVE_ONE);
}

// Three copies of the strip scroll left along the top of the screen. They stand 256 pixels apart,
// the distance covered in one cycle, so at the wrap each copy stands where its left neighbour
// began and no jump shows. At counter 24 the shift is 128, which puts the centres at 0, 256 and
// 512.
void draw_steady_strip(const WindowSkins& skins, const BannerState& banner, float scale, desktop::Layers& layers) {
    CellBatch batch = new_cell_batch(3, 0, 3);
    batch.base_colour = rgb_of(2);
    batch.alpha = banner.pulse;
    batch.grid = texel_grid(80, 16, 168, 160, 1);
    batch.cell_width = cell_units(160);
    batch.cell_height = cell_units(32);
    batch.offset_x = cell_units(-80);
    batch.offset_y = cell_units(-16);
    batch.pen_y = cell_units(16);
    // One period of 256 units a pulse cycle of 48 frames.
    const NativeFloat g = data::native_div(
        data::native_mul(cell_units(static_cast<std::int32_t>(banner.pulse_counter)), cell_units(256)), cell_units(48));
    for (const std::int32_t x : {128, 384, 640}) {
        batch.pen_x = data::native_minus(cell_units(x), g);
        batch.scale_x_about_pivot = 1;
        batch.scale_y_about_pivot = 1;
        // The pivot moves with each copy, so a smaller scale shrinks every copy about its own
        // centre and the screen's top edge and leaves the spacing as it is.
        batch.pivot_x = batch.pen_x;
        batch.pivot_y = data::NATIVE_ZERO;
        push_cell(batch, 0, cell_payload(), 0);
    }
    render_batch_with_skin(batch.items, skins, layers, scale, full_screen_scissor());
}

// Expects f in 16..60, which draw_banner ensures: further out banner_alpha turns negative and the
// unsigned cast would make it huge.
void draw_sliding_banner(const WindowSkins& skins, std::int32_t kind, std::int32_t f, desktop::Layers& layers) {
    const bool steady_kind = kind == 1;
    CellBatch batch = new_cell_batch(3, 0, 2);
    batch.base_colour = rgb_of(steady_kind ? 2 : 17);
    batch.alpha = static_cast<std::uint32_t>(banner_alpha(f));
    batch.cell_height = cell_units(30);
    batch.offset_y = cell_units(-15);
    batch.pen_x = native_word(256.0f - banner_slide(f));
    batch.pen_y = cell_units(176);

    batch.grid = texel_grid(76, 15, 168, 161, 1);
    batch.cell_width = cell_units(152);
    // The two pieces are centred together on the pen with a 12 pixel gap. Kind 1 spans -104 to 48
    // and 60 to 104; the other kinds span -110 to 42 and 54 to 110.
    batch.offset_x = cell_units(steady_kind ? -104 : -110);
    push_cell(batch, 0, cell_payload(), 0);

    batch.grid = steady_kind ? texel_grid(22, 15, 171, 177, 1) : texel_grid(28, 15, 203, 177, 1);
    batch.cell_width = cell_units(steady_kind ? 44 : 56);
    batch.offset_x = cell_units(steady_kind ? 60 : 54);
    push_cell(batch, 0, cell_payload(), 0);
    render_batch_with_skin(batch.items, skins, layers, 1.0f, full_screen_scissor());
}

}  // namespace

std::vector<CellItem> draw_bubble_frame(std::int32_t x, std::int32_t y, std::int32_t w, std::uint32_t colour_index,
                                        std::uint8_t alpha, std::uint8_t tail, std::int32_t tail_offset) {
    // At most seven cells: two rows of left end, stretched middle and right end, plus the tail.
    // The ends lie outside x and x + w, so the frame covers x - 14 to x + w + 14 and y - 8 to y +
    // 24.
    CellBatch batch = new_cell_batch(22, 0, 7);
    batch.base_colour = rgb_of(colour_index);
    batch.alpha = alpha;
    batch.cell_height = cell_units(16);
    batch.grid = texel_grid(14, 16, 0, 336, 4);
    push_at(batch, 0, x - 14, y - 8, 14);
    push_at(batch, 1, x, y - 8, w);
    push_at(batch, 2, x + w, y - 8, 14);
    push_at(batch, 8, x - 14, y + 8, 14);
    push_at(batch, 9, x, y + 8, w);
    push_at(batch, 10, x + w, y + 8, 14);
    // The tail starts where the lower row ends, a third of the way along. With w = 100 and no
    // offset it sits at x + 33.
    if (tail == 1) push_at(batch, 7, x + tail_offset + w / 3, y + 24, 14);
    // A member of a local is not moved implicitly on return; without std::move the vector would be
    // copied.
    return std::move(batch.items);
}

// Distance in pixels the banner has moved left by frame f. It stays 0 through frame 45, then each
// step is 1.36 times the one before: about 0.68 at frame 46, 1.61 at 47 and 195 at 60.
float banner_slide(std::int32_t f) {
    float e = 0.5f;
    float sum = 0.0f;
    for (std::int32_t k = 46; k <= f; ++k) {
        e = e + e / 2.75f;
        sum += e;
    }
    return sum;
}

// Fades in, holds at 96 and fades out, in integer steps: 9 at frame 16, 96 from 25 to 45, 89 at 46
// and 0 at 60.
std::int32_t banner_alpha(std::int32_t f) {
    if (f <= 25) return (96 * f - 1440) / 10;
    if (f <= 45) return 96;
    return (60 - f) * 96 / 15;
}

void draw_banner(const WindowSkins& skins, const BannerState& banner, std::int32_t kind, std::int32_t arg, float scale,
                 desktop::Layers& layers) {
    // Kind 1 has both forms: arg 0 gives the scrolling strip, and 16 to 60 is the slide's frame
    // number. Only the strip uses the scale here; the sliding form is left for the caller to
    // scale.
    if (kind == 1 && arg == 0) {
        draw_steady_strip(skins, banner, scale, layers);
    } else if (kind != 0 && arg >= 16 && arg <= 60) {
        draw_sliding_banner(skins, kind, arg, layers);
    }
}

std::vector<CellItem> draw_chat_entry_box(std::uint8_t alpha) {
    CellBatch batch = new_cell_batch(0, 0, 44);
    batch.alpha = alpha;
    batch.cell_width = cell_units(14);
    batch.cell_height = cell_units(12);
    // Each row is 22 pieces of 14 pixels, hence the 44 cells. The twenty middle pieces run from 78
    // to 358, exactly where the right end begins.
    for (const auto& [y, v] : {std::pair{300, 192}, std::pair{312, 228}}) {
        batch.pen_y = cell_units(y);
        const auto piece = [&](std::int32_t x, std::int32_t u) {
            batch.grid = texel_grid(14, 12, u, v, 1);
            batch.pen_x = cell_units(x);
            push_cell(batch, 0, cell_payload(), 0);
        };
        piece(64, 0);
        piece(358, 28);
        for (std::int32_t i = 0; i < 20; ++i) piece(78 + 14 * i, 14);
    }
    return std::move(batch.items);
}

std::vector<CellItem> draw_chat_caret(std::uint64_t column, std::int32_t blink) {
    // The caret is hidden for blink counts below 30; the caller advances the count.
    if (blink < 30) return {};
    CellBatch batch = new_cell_batch(0, 0, 1);
    batch.grid = texel_grid(8, 16, 176, 120, 1);
    batch.cell_width = cell_units(14);
    batch.cell_height = cell_units(16);
    // Seven pixels a column from x 73, so column 10 puts the caret at 143.
    batch.pen_x = native_word(static_cast<float>(column) * 7.0f + 73.0f);
    batch.pen_y = cell_units(305);
    batch.alpha = 128;
    push_cell(batch, 0, cell_payload(), 0);
    return std::move(batch.items);
}

std::vector<draw::Cmd> glyph_sprites(std::span<const desktop::GsSprite> spans, std::uint64_t scissor,
                                     std::uint32_t texture, std::uint64_t style, bool shadow) {
    std::vector<desktop::GsSprite> kept;
    kept.reserve(spans.size());
    // Taken by value, since shadow spans are altered below and the caller's spans must stay as
    // they are.
    for (desktop::GsSprite span : spans) {
        if (span.shadow != 0) {
            if (!shadow) continue;
            span.x0 += GS_PIXEL;
            span.x1 += GS_PIXEL;
            span.y0 += GS_PIXEL;
            span.y1 += GS_PIXEL;
            // The shadow moves one pixel right and down and turns nearly black; the top byte of
            // its colour is kept.
            span.colour = (span.colour & 0xFF000000u) | 0x040404u;
        }
        kept.push_back(span);
    }
    std::vector<draw::Cmd> cmds;
    cmds.reserve(kept.size());
    desktop::sprite_prims_from_rects(kept, scissor, texture, desktop::text_blend(style), cmds);
    return cmds;
}

// Unlike glyph_sprites, leaves shadow spans to the callee, neither dropping nor shifting them
// here.
std::vector<draw::Cmd> glyph_sprites_plain(std::span<const desktop::GsSprite> spans, std::uint64_t scissor,
                                           std::uint32_t texture) {
    std::vector<draw::Cmd> cmds;
    cmds.reserve(spans.size());
    desktop::plain_span_sprites(spans, scissor, texture, cmds);
    return cmds;
}

void draw_font_text(const WindowSkins& skins, desktop::Layers& layers, float x, float y, std::string_view text,
                    std::uint32_t colour, bool shadow, std::int16_t layer) {
    // The fixed small font lays printable ASCII out only; anything else the server or a record sends shows as '?'.
    const std::string shown = printable_text(text, text.size());
    const desktop::Scissor scissor = text_scissor();
    desktop::KanjiText canvas = desktop::new_kanji_text(TEXT_CANVAS_ROWS);
    canvas.sprite_limit = TEXT_SPRITE_LIMIT;
    canvas.x = native_word(x);
    canvas.y = native_word(y);
    // Red is the lowest byte: 0xFF8040 gives 0x40, 0x80, 0xFF. The top byte of the argument is
    // ignored in favour of a fixed 0x80.
    canvas.colour = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                     static_cast<std::uint8_t>(colour >> 16), 0x80};
    canvas.shadow = shadow ? 1 : 0;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size());
    const std::vector<desktop::GsSprite> spans = desktop::ascii_text_cells(canvas, skins.small_font, bytes, scissor);
    // Leaves before a texture is added, so text without any cells costs no texture slot.
    if (spans.empty()) return;
    // The id is the index the new texture is about to take, so it has to be read before the
    // push_back. The canvas is moved from there and must not be used afterwards.
    const auto id = static_cast<std::uint32_t>(layers.textures.size());
    layers.textures.push_back(desktop::take_text_run(std::move(canvas), id, skins.small_font));
    desktop::push_layer_group(layers, layer, glyph_sprites(spans, scissor.gs_register, id, 0, shadow));
}

}  // namespace ostwend::fieldui
