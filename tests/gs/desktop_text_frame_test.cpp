// A message window and a pushed text line laid out from the game's font blocks and rendered through the real
// headless frame.

#include "gs/asset_services.hpp"

#include "desktop/font_text.hpp"
#include "desktop/kanji.hpp"
#include "desktop/layers.hpp"
#include "desktop/message.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "support/font_blocks.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;

// The full-width A; its glyph is 14 columns of the palette entries 1..14, the same in every row.
constexpr std::uint16_t TEXT_FRAME_CODE = 0x8260;
const std::vector<std::uint8_t> TEXT_FRAME_BYTES{0x82, 0x60};
constexpr std::uint32_t TEXT_FRAME_SKIN_ID = 7;
constexpr Rgba TEXT_FRAME_SKIN{0, 0, 200, 255};

Rgba text_frame_palette_colour(std::uint32_t n) {
    return {static_cast<std::uint8_t>(16 * n), static_cast<std::uint8_t>(255 - 16 * n), static_cast<std::uint8_t>(8 * n),
            255};
}

desktop::FontBundle text_frame_font() {
    support::FontBlocks blocks = support::synthetic_font_blocks();
    std::array<std::uint32_t, 16> palette{};  // entry 0 clear, the others opaque
    for (std::uint32_t n = 1; n < 16; ++n) {
        const Rgba c = text_frame_palette_colour(n);
        palette[n] = c.r | (c.g << 8) | (c.b << 16) | (0x80u << 24);
    }
    auto bundle = desktop::install_font_sheets(std::move(blocks.small_font), std::move(blocks.sheets),
                                               std::move(blocks.extra_sheet), palette);
    EXPECT_TRUE(bundle.has_value());
    std::vector<std::uint8_t> glyph(112, 0);
    for (std::size_t n = 0; n < 224; ++n) {
        const auto v = static_cast<std::uint8_t>(n % 14 + 1);
        glyph[n / 2] |= n % 2 ? static_cast<std::uint8_t>(v << 4) : v;
    }
    const std::vector<desktop::GlyphRecord> records{{TEXT_FRAME_CODE, glyph}};
    EXPECT_TRUE(desktop::install_online_glyph_geometry(*bundle, records).has_value());
    return std::move(*bundle);
}

class DesktopTextFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{}};
    GsFrameState state;
    desktop::FontBundle font = text_frame_font();

    // Every pixel of the 14 × 16 glyph from (left, top): column k in the colour of palette entry k + 1.
    void expect_glyph_at(const std::vector<std::uint8_t>& frame, std::uint32_t left, std::uint32_t top) {
        for (std::uint32_t row = 0; row < 16; ++row)
            for (std::uint32_t k = 0; k < 14; ++k)
                ASSERT_EQ(pixel(frame, left + k, top + row), text_frame_palette_colour(k + 1)) << k << ", " << row;
    }
};

TEST_F(DesktopTextFrame, GlyphTexelsLandWhereTheLayoutPutsThem) {
    desktop::Layers layers;
    layers.scene_view = desktop::default_scene_view();
    // The skin: one opaque colour, 256 texels square.
    draw::DrawTexture skin{.id = TEXT_FRAME_SKIN_ID, .width = 256, .height = 256,
                           .format = draw::DrawTextureFormat::Direct32, .pixels = {}, .palette = {}};
    for (std::size_t i = 0; i < 256 * 256; ++i)
        skin.pixels.insert(skin.pixels.end(), {TEXT_FRAME_SKIN.r, TEXT_FRAME_SKIN.g, TEXT_FRAME_SKIN.b, 0x80});
    layers.textures.resize(TEXT_FRAME_SKIN_ID);
    layers.textures.push_back(std::move(skin));

    desktop::MessageWindow window;
    const desktop::NameSubstitution names = desktop::default_name_substitution();
    desktop::open_message_window(window, {TEXT_FRAME_BYTES, std::nullopt, std::nullopt, std::nullopt}, names);
    std::vector<desktop::WindowPiece> pieces;
    for (int i = 0; i < 8; ++i) pieces = desktop::step_message_window(window, 1, 0x0080'8080'0080'8080ull, data::NATIVE_ZERO);
    desktop::render_message_window(pieces, layers, font, names,
                                   desktop::WindowAtlas{.texture = draw::GeneratedTexture{TEXT_FRAME_SKIN_ID}, .height = 256},
                                   desktop::FontKind::LathrimSmallFixed);

    // A line of the desktop layer at desktop (100, 60): GS lines of the same scissor as the window's.
    const desktop::Scissor lines = desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, data::NativeFloat{0x44000000u},
                                                             data::NativeFloat{0x43C00000u}, data::NATIVE_ONE,
                                                             data::NativeFloat{0x3F5B6DB7u});
    desktop::KanjiText text = desktop::new_kanji_text(32);
    text.sprite_limit = 16;
    text.x = data::NativeFloat{0x42C80000u};  // 100
    text.y = data::NativeFloat{0x42700000u};  // 60
    desktop::push_text(layers, font, text, 100, lines, TEXT_FRAME_BYTES, names);

    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    // The line's sprite starts at the pen plus the pixel offset 14 / 16.
    const auto& line_prim = std::get<draw::Prim>(list.cmds.front());
    EXPECT_EQ((std::array{line_prim.vertices[0].x, line_prim.vertices[0].y}), (std::array{100.875f, 60.875f}));

    render_gs_frame(*renderer, state, services, list);
    const auto frame = capture();

    // Pixel centres from 101.5 and 61.5 lie inside the sprite: texel column k lands on pixel column 101 + k.
    expect_glyph_at(frame, 101, 61);
    EXPECT_NE(pixel(frame, 100, 68), text_frame_palette_colour(1));
    EXPECT_NE(pixel(frame, 108, 60), text_frame_palette_colour(8));

    // The window: one line centred on 256 from 249 at GS line 200, over a frame from (39, 188) to (473, 236).
    expect_glyph_at(frame, 250, 201);
    EXPECT_EQ(pixel(frame, 45, 195), TEXT_FRAME_SKIN);   // the frame's top-left piece
    EXPECT_EQ(pixel(frame, 240, 210), TEXT_FRAME_SKIN);  // the body beside the text
    EXPECT_EQ(pixel(frame, 470, 230), TEXT_FRAME_SKIN);
    EXPECT_NE(pixel(frame, 30, 210), TEXT_FRAME_SKIN);   // outside the frame
    EXPECT_NE(pixel(frame, 200, 240), TEXT_FRAME_SKIN);
}

}  // namespace
}  // namespace ostwend::gs
