/*
 * Turns a text canvas that is drawn once into one texture and one group of sprite commands in the
 * frame's layers. push_text_once lays out the bytes, gives the canvas's pixels to a new texture,
 * then builds the commands that refer to it by id. The order matters: layout needs the canvas
 * whole, and the move empties its pixels.
 */
#include "desktop/text_run.hpp"

#include "desktop/font_text.hpp"
#include "desktop/layers.hpp"
#include "desktop/sprite_prims.hpp"

#include <utility>

namespace ostwend::desktop {

std::vector<std::array<std::uint8_t, 4>> text_run_palette(const FontBundle& font) {
    std::vector<std::array<std::uint8_t, 4>> palette;
    palette.reserve(font.palette.size());
    // The lowest byte comes first: 0x80332211 becomes {0x11, 0x22, 0x33, 0x80}.
    for (const std::uint32_t word : font.palette)
        palette.push_back({static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
    return palette;
}

draw::DrawTexture take_text_run(KanjiText&& text, std::uint32_t id, const FontBundle& font) {
    return draw::DrawTexture{.id = id,
                             .width = 128,
                             .height = static_cast<std::uint16_t>(text.height),
                             .format = draw::DrawTextureFormat::Indexed4,
                             .pixels = std::move(text.pixels),
                             .palette = text_run_palette(font)};
}

void push_text_once(Layers& layers, const FontBundle& font, KanjiText&& text, std::int16_t key,
                    const Scissor& scissor, std::span<const std::uint8_t> bytes, const NameSubstitution& names) {
    const std::vector<GsSprite> sprites =
        layout_kanji_cells(text, font, bytes, NO_COLUMN_LIMIT, scissor, &names, false);
    // Returning here adds neither a texture nor a group.
    if (sprites.empty()) return;
    // The id is the index the texture is about to get, so it is read before push_back.
    const auto id = static_cast<std::uint32_t>(layers.textures.size());
    const draw::Blend blend = text_blend(text.blend);
    layers.textures.push_back(take_text_run(std::move(text), id, font));
    std::vector<draw::Cmd> cmds;
    cmds.reserve(sprites.size());
    sprite_prims_from_rects(sprites, scissor.gs_register, id, blend, cmds);
    push_layer_group(layers, key, std::move(cmds));
}

}  // namespace ostwend::desktop
