/*
 * Converts the text slots of a number ring into textured sprite packets, then turns the queued
 * packets into one group of draw commands. Layout runs in 12.4 fixed point: the slot's anchor,
 * offset and rise give a pen position, the context's matrix takes it to GS window units, and each
 * printable glyph becomes a shadow and a face packet. The packet list and the pen's sprite count
 * carry over between rings, so the flush needs spans in queue order to know which anchor a sprite
 * scales about.
 */
#include "client/effects/overlays/fly_draw.hpp"

#include "client/field/field_draw_helpers.hpp"
#include "data/effect/fades.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"

namespace ostwend::client {

namespace {

using data::NativeFloat;

std::unexpected<std::string> fail(const char* text) { return std::unexpected(std::string(text)); }

// Drops the fraction of a 12.4 value, rounding towards minus infinity: 37 becomes 32 and −5
// becomes −16.
std::int32_t snap(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) & ~0xFu); }

std::array<std::uint32_t, 4> word_pair(std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) { return {a, b, c, 0}; }

}  // namespace

std::expected<void, std::string> draw_fly_numeric_string(const FlyFontRing& ring, FlyDrawContext& ctx) {
    if (ring.enabled == 0 || ring.live == 0) return {};
    desktop::SpriteCursor& pen = ctx.pen;
    const NativeFloat m00 = ctx.matrix[0][0];
    const NativeFloat m11 = ctx.matrix[1][1];
    // Bits 30..33 of a TEX0 word hold the log2 of the texture height. FLY_NUMBER_TEX0 has 8 there,
    // which gives 4096, or 256 texels in sixteenths.
    const std::uint32_t sheet_height = 16u << std::min<std::uint32_t>((ctx.texture_word >> 30) & 0xF, 15);
    std::int32_t y_fixed = std::int32_t{ring.anchor_y} * 16;
    std::uint16_t index = ring.newest & 15;
    for (std::uint16_t n = 0; n < std::min<std::uint16_t>(ring.live, 16); ++n) {
        const FlyFontSlot& slot = ring.slots[index];
        index = static_cast<std::uint16_t>((index + 15) & 15);
        // The font is reloaded for each slot because it resets the cell size; scaling must follow
        // it, or one slot's scale would carry into the next.
        load_fly_font(pen, slot.style);
        desktop::scale_font_metrics(pen, slot.scale_x.bits | (std::uint64_t{slot.scale_y.bits} << 32));
        pen.shadow = true;
        if (slot.colour_index < 0 || slot.colour_index > 23) return fail("unbound Lathrim numeric font colour");
        const auto rgb = fieldui::ui_colour(static_cast<std::uint32_t>(slot.colour_index));
        pen.colour = {rgb[0], rgb[1], rgb[2], slot.alpha};
        const std::int32_t x_fixed = std::int32_t{ring.anchor_x} * 16 + slot.x_offset;
        pen.x = data::native_i32_to_f32(x_fixed >> 4);
        // Rises add up from the newest slot to the oldest, so each text stands above the newer
        // ones. With anchor 100, a rise of 288 and a 16-pixel cell, the top lands at 82 − 16 = 66.
        y_fixed -= slot.rise;
        pen.y = data::native_i32_to_f32((y_fixed >> 4) - data::native_f32_to_i32(pen.cell_height));
        // Tested only after y_fixed has moved, so a text that is not drawn here still holds its
        // place in the stack.
        if ((ctx.pen_mask & ctx.mask) == 0) continue;
        ctx.drawn = true;
        const data::NativeVec4 at = data::native_vec4_mul_mat4(
            ctx.matrix, {data::native_plus(pen.x, pen.offset_x), data::native_plus(pen.y, pen.offset_y),
                         data::NATIVE_ZERO, data::NATIVE_ONE});
        std::int32_t x = data::native_f32_to_i32(at[0]);
        std::int32_t y = data::native_f32_to_i32(at[1]);
        std::int32_t w = data::native_f32_to_i32(data::native_mul(pen.cell_width, m00));
        std::int32_t h = data::native_f32_to_i32(data::native_mul(pen.cell_height, m11));
        const auto glyph_x = static_cast<std::int32_t>(pen.pixel_offset_x);
        const auto pad = static_cast<std::int32_t>(pen.pixel_offset_y);
        // Any pixel offset in the pen switches the whole text to whole-pixel positions and sizes,
        // the shadow included.
        const bool snapping = glyph_x != 0 || pad != 0;
        if (snapping) {
            x = snap(x);
            y = snap(y);
            w = snap(w);
            h = snap(h);
        }
        const auto margin = static_cast<std::int32_t>(pen.margin);
        // Culls sprites that lie wholly outside the GS window, 0x7000..0x9000 across and
        // 0x7200..0x8E00 down. The margin widens only the horizontal limits.
        const auto visible = [&](std::int32_t sx, std::int32_t sy) {
            return sx < margin + 0x9001 && sy + h > 0x71FF && sx + w > 0x6FFF - margin && sy <= 0x8E00;
        };
        const std::int32_t cell_u = static_cast<std::int32_t>(pen.texel_width * 16);
        const std::int32_t cell_v = static_cast<std::int32_t>(pen.texel_height * 16);
        // Pulls the upper v edge in by half the vertical pixel offset, or by a sixteenth of a
        // texel when there is none.
        const std::int32_t half = pad != 0 ? pad / -2 : -1;
        for (std::size_t i = 0; i < slot.text.size(); ++i) {
            const std::uint8_t code = slot.text[i];
            if (code == 0) break;
            // A slot holds 16 bytes, so the last one must be the terminator.
            if (i == 15) return fail("unterminated Lathrim numeric font string");
            // Codes up to 32 draw nothing but still advance the pen.
            if (code > 32) {
                if (pen.count >= FLY_SPRITE_CAP) break;
                if (pen.columns == 0) return fail("Lathrim sprite zero column divisor");
                const std::uint32_t g = code - 32u;
                const auto u0 = static_cast<std::int32_t>(pen.origin_u + (g % pen.columns) * pen.texel_width * 16);
                // Glyph rows are counted down from v = sheet height, so v falls as the screen y
                // grows. Code 33 in a font with origin 0, 16 columns and 12 by 16 cells gives u0
                // 192 and base 4096, and spans v 4095 to 3840.
                const std::int32_t base = static_cast<std::int32_t>(sheet_height) -
                                          static_cast<std::int32_t>(g / pen.columns) * cell_v -
                                          static_cast<std::int32_t>(pen.origin_v);
                const std::int32_t ua = pen.flip_u ? u0 + cell_u - 1 : u0;
                const std::int32_t ub = pen.flip_u ? u0 - 1 : u0 + cell_u;
                const std::int32_t va = pen.flip_v ? base - cell_v : base + half;
                const std::int32_t vb = pen.flip_v ? base + half : base - cell_v;
                const auto emit = [&](std::int32_t sx, std::int32_t sy, bool shadow) {
                    if (!visible(sx, sy)) return;
                    const auto c = data::fade_colour(pen.fade, pen.colour, shadow);
                    ImagePacket p;
                    p.entries[0] = word_pair(static_cast<std::uint32_t>(ctx.texture_word),
                                             static_cast<std::uint32_t>(ctx.texture_word >> 32));
                    p.entries[1] = c;
                    p.entries[2] = word_pair(static_cast<std::uint32_t>(ua), static_cast<std::uint32_t>(va));
                    p.entries[3] = word_pair(static_cast<std::uint32_t>(sx + glyph_x), static_cast<std::uint32_t>(sy + pad));
                    p.entries[4] = word_pair(static_cast<std::uint32_t>(ub), static_cast<std::uint32_t>(vb));
                    p.entries[5] = word_pair(static_cast<std::uint32_t>(sx + glyph_x + w),
                                             static_cast<std::uint32_t>(sy + pad + h));
                    ctx.sprites.push_back(p);
                    ++pen.count;
                };
                // The shadow sits one matrix-scaled pixel right and down, and is queued first so
                // that the face follows it.
                if (pen.shadow) {
                    std::int32_t sx = data::native_f32_to_i32(data::native_plus(data::native_i32_to_f32(x), m00));
                    std::int32_t sy = data::native_f32_to_i32(data::native_plus(data::native_i32_to_f32(y), m11));
                    if (snapping) {
                        sx = snap(sx);
                        sy = snap(sy);
                    }
                    emit(sx, sy, true);
                    // The cap is checked again here because the shadow may have taken the last
                    // place; the face is then left out.
                    if (pen.count >= FLY_SPRITE_CAP) break;
                }
                emit(x, y, false);
                if (pen.count >= FLY_SPRITE_CAP) break;
            }
            // Culled and blank glyphs advance too, so the rest of the text keeps its spacing.
            x += w;
            pen.x = data::native_plus(pen.x, pen.cell_width);
        }
    }
    return {};
}

void flush_fly_sprites(FlySpriteBatch& batch, desktop::Layers& layers, std::span<const FlyRingSpan> rings,
                       float scale) {
    // On this early return the queued sprites stay in the batch.
    if (!data::emit_texture_state_packet(batch.header, FLY_NUMBER_TEX0, 0, 0)) return;
    // Reused from call to call: the layer takes the commands' contents, not the list.
    thread_local std::vector<draw::Cmd> cmds;
    cmds.clear();
    std::size_t ring = 0;
    for (std::size_t i = 0; i < batch.sprites.size(); ++i) {
        draw::Prim prim = image_packet_draw_item(batch.sprites[i], batch.texture);
        while (ring < rings.size() && rings[ring].end <= i) ++ring;
        // The span index only moves forward, so the ends must not decrease. With ends 4, 4 and 10,
        // sprite 4 belongs to the third ring; sprites past the last end keep their size.
        if (scale != 1.0f && ring < rings.size()) {
            const float ax = rings[ring].anchor_x;
            const float ay = rings[ring].anchor_y;
            for (draw::Vertex& v : prim.vertices) {
                // A vertex at 120 with anchor 100 and scale 1.5 moves to 130.
                v.x = (v.x - ax) * scale + ax;
                v.y = (v.y - ay) * scale + ay;
            }
        }
        cmds.emplace_back(std::move(prim));
    }
    batch.sprites.clear();
    desktop::push_layer_group(layers, FLY_NUMBER_LAYER, std::span<draw::Cmd>(cmds));
}

}  // namespace ostwend::client
