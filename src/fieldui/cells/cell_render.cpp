/*
 * Turns pushed cell items into sprites and queues them on a desktop layer. The present functions
 * pick a full-desktop scissor from the first item's sheet kind, then the skin and layer are looked
 * up, and render_cell_batch builds one sprite group from the items. The first item decides kind,
 * skin, layer and blend for the whole list, so items of different sheets must not share a list.
 * Message windows take a separate path: they are stepped and then rendered with the skins' font
 * and frame texture.
 */
#include "fieldui/cells/cell_render.hpp"

#include "fieldui/cells/text_canvas.hpp"

#include <bit>
#include <vector>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "desktop/sprite.hpp"

namespace ostwend::fieldui {
namespace {

using data::host_single;
using data::native_word;

// 512.0 and 384.0 as single-precision bit patterns.
constexpr NativeFloat DESKTOP_WIDTH{0x44000000u};
constexpr NativeFloat DESKTOP_HEIGHT{0x43C00000u};
constexpr draw::Blend ADDITIVE{0, 2, 0, 1, 0};
constexpr std::uint32_t WIDE_CULL_MARGIN = 1376;

// Where one axis of a cell ends up after scaling; x and y are worked out separately, since each
// has its own pivot switch.
struct AxisPlacement {
    NativeFloat position;
    NativeFloat size;
    NativeFloat offset;
    float half_pixel = 0.0f;
};

// A scaled axis grows about its pivot in host single precision; an unscaled one keeps its pen and offset.
AxisPlacement place_axis(bool about_pivot, float scale, NativeFloat pen, NativeFloat offset, NativeFloat pivot,
                         NativeFloat size) {
    // At scale 1 the pen and offset stay separate and no host arithmetic touches them, so their
    // bits pass through unchanged.
    if (scale == 1.0f || !about_pivot) return {pen, size, offset, 0.0f};
    const float p = host_single(pivot);
    // The offset is folded into the position and therefore returned as zero, or it would count
    // twice. With pen 100, offset -8, pivot 50, size 20 and scale 0.5, the position is (100 - 8 -
    // 50) * 0.5 + 50 = 71 and the size 10. Scaled axes also carry a half-pixel value of 0.5 to the
    // sprite builder.
    return {native_word((host_single(pen) + host_single(offset) - p) * scale + p), native_word(host_single(size) * scale),
            data::NATIVE_ZERO, 0.5f};
}

}  // namespace

desktop::Scissor sheet_scissor(std::uint8_t sheet_kind) {
    const NativeFloat vertical = sheet_kind == 20 || sheet_kind == 21 ? data::NATIVE_ONE : SIX_SEVENTHS;
    return desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, DESKTOP_WIDTH, DESKTOP_HEIGHT,
                                     data::NATIVE_ONE, vertical);
}

desktop::Scissor text_scissor() { return sheet_scissor(0); }

void present_cell_batch(std::span<const CellItem> items, const SkinSheets& skins, desktop::Layers& layers, float scale) {
    // Must come before items.front(), which is undefined on an empty span.
    if (items.empty()) return;
    render_batch_with_skin(items, skins, layers, scale, sheet_scissor(items.front().sheet_kind));
}

void present_batch_ref(const SkinSheets& skins, std::span<const CellItem> items, desktop::Layers& layers) {
    present_cell_batch(items, skins, layers, 1.0f);
}

void render_batch_with_skin(std::span<const CellItem> items, const SkinSheets& skins, desktop::Layers& layers,
                            float scale, const desktop::Scissor& scissor) {
    if (items.empty()) return;
    const auto target = sheet_target(skins, items.front().sheet_kind, items.front().sheet_index);
    // A kind without a skin, or one whose slot is empty, is skipped quietly rather than treated as
    // an error.
    if (!target) return;
    render_cell_batch(items, *target->skin, layers, scale, scissor, target->layer);
}

void render_cell_batch(std::span<const CellItem> items, const SkinRecord& skin, desktop::Layers& layers, float scale,
                       const desktop::Scissor& scissor, std::int16_t layer) {
    if (items.empty()) return;
    // The height is passed on below as its base-2 logarithm, which is exact only for a power of
    // two; zero has none.
    if (skin.height == 0 || !std::has_single_bit(skin.height))
        data::invariant_failure("assertion failed: height > 0 && (height as u32).is_power_of_two()");
    const std::uint8_t kind = items.front().sheet_kind;
    // The texture word holds log2 of the height from bit 30 up: a height of 256 gives 8 << 30. The
    // value is widened to 64 bits before the shift because that result no longer fits in 32. Sheet
    // kind 2 alone blends additively.
    desktop::CellBatch record{.texture = skin.texture,
                              .texture_word = std::uint64_t{static_cast<std::uint32_t>(std::countr_zero(skin.height))} << 30,
                              .blend = kind == 2 ? ADDITIVE : draw::Blend::ALPHA};
    // Only sheet kinds 3, 4 and 11 get the wider margin, and only while the layers are in
    // widescreen; otherwise it is 0.
    const std::uint32_t margin = layers.widescreen != 0 && (kind == 3 || kind == 4 || kind == 11) ? WIDE_CULL_MARGIN : 0;
    std::vector<draw::Prim> prims;
    prims.reserve(items.size());
    std::vector<std::uint8_t> cells;
    for (const CellItem& item : items) {
        // Both axes use the same scale, but an item may scale on one axis and keep its pushed
        // placement on the other.
        const AxisPlacement px = place_axis(item.scale_x_about_pivot != 0, scale, item.pen_x, item.offset_x, item.pivot_x,
                                            item.cell_width);
        const AxisPlacement py = place_axis(item.scale_y_about_pivot != 0, scale, item.pen_y, item.offset_y, item.pivot_y,
                                            item.cell_height);
        desktop::SpriteCursor c;
        c.colour = {item.base_colour[0], item.base_colour[1], item.base_colour[2], item.alpha};
        c.cell_width = px.size;
        c.cell_height = py.size;
        c.texel_width = static_cast<std::uint32_t>(item.grid.unit_width);
        c.texel_height = static_cast<std::uint32_t>(item.grid.unit_height);
        c.origin_u = static_cast<std::uint32_t>(item.grid.origin_u);
        c.origin_v = static_cast<std::uint32_t>(item.grid.origin_v);
        c.offset_x = px.offset;
        c.offset_y = py.offset;
        c.columns = static_cast<std::uint32_t>(item.grid.columns);
        c.fade = data::NATIVE_ONE;
        c.margin = margin;
        c.x = px.position;
        c.y = py.position;
        c.enabled = true;
        c.flip_u = item.mirror_x != 0;
        c.flip_v = item.mirror_y != 0;
        c.shadow = item.shadow != 0;
        desktop::CellTransform t;
        // Rotation applies to sheet kind 4 alone. Its size is given in sixteenths, truncated to
        // integers, with the height stretched by 7/6, the inverse of the 6/7 vertical factor: a 20
        // x 20 cell becomes 320 x 373.
        if (kind == 4) {
            t.rotate = 1;
            t.angle = item.rotation;
            t.rotated_size = {static_cast<std::int32_t>(host_single(px.size) * 16.0f),
                              static_cast<std::int32_t>(host_single(py.size) * 16.0f * 7.0f / 6.0f)};
        }
        t.gradient = item.gradient;
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t ch = 0; ch < 4; ++ch) t.corner_colours[k][ch] = item.corner_colours[k][ch];
        // The buffer is reused between items, so it has to be emptied before each one.
        cells.clear();
        if (item.payload.is_text) {
            // The comparison is signed, so bytes 0x80 to 0xFF count as negative and become spaces
            // along with everything up to 0x20. No zero from the text survives, which leaves the
            // one appended below as the sole terminator.
            for (const std::uint8_t b : item.payload.text) cells.push_back(static_cast<std::int8_t>(b) < 0x21 ? 0x20 : b);
            cells.push_back(0);
        } else {
            // A single cell is a list of one index closed by 255, not by 0, since 0 is a usable
            // cell index.
            cells = {item.cell_index, 255};
        }
        const auto made = desktop::build_cell_sprites(prims, record, c, t, cells, !item.payload.is_text, scissor,
                                                      {px.half_pixel, py.half_pixel});
        // A refused grid is treated as a programming error, so the group is never queued with
        // sprites missing.
        if (!made) data::invariant_failure("valid Lathrim UI cell grid");
    }
    std::vector<draw::Cmd> cmds;
    cmds.reserve(prims.size());
    // The sprites are moved in push order, so later items follow earlier ones within the group.
    for (draw::Prim& p : prims) cmds.emplace_back(std::move(p));
    desktop::push_layer_group(layers, layer, std::move(cmds));
}

std::optional<desktop::WindowAtlas> window_atlas(const WindowSkins& skins) {
    // Without a window sheet the message is still rendered, with no atlas passed.
    if (!skins.window_sheet) return std::nullopt;
    return desktop::WindowAtlas{.texture = skins.window_sheet->texture, .height = skins.window_sheet->height};
}

void step_skinned_message(desktop::MessageWindow& window, const WindowSkins& skins, std::uint64_t colours,
                          desktop::Layers& layers) {
    // The step comes first and yields the pieces to draw, so each call both advances the window
    // and draws it; call it once per step.
    const std::vector<desktop::WindowPiece> pieces = desktop::step_message_window(window, 2, colours, data::NATIVE_ZERO);
    desktop::render_message_window(pieces, layers, skins.small_font, skins.name_substitution, window_atlas(skins),
                                   desktop::FontKind::LathrimSmallFixed);
}

}  // namespace ostwend::fieldui
