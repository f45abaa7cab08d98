// End to end: rings of flying numbers pushed, stepped, laid out over a sheet cut from the synthetic font blocks,
// flushed into the number layer and rendered headless.

#include "client/effects/overlays/fly_draw.hpp"
#include "client/effects/overlays/fly_font.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/font_blocks.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::client {
namespace {

constexpr std::uint32_t FLY_FRAME_SHEET = 3;

data::NativeFloat fly_frame_word(float v) { return {std::bit_cast<std::uint32_t>(v)}; }

// A 256 x 256 four-bit sheet: the first 32 KiB of the font blocks' sheets through their palette.
draw::DrawTexture fly_frame_sheet() {
    const support::FontBlocks blocks = support::synthetic_font_blocks();
    draw::DrawTexture t{.id = FLY_FRAME_SHEET, .width = 256, .height = 256, .format = draw::DrawTextureFormat::Indexed4};
    t.pixels.assign(blocks.sheets.begin(), blocks.sheets.begin() + 256 * 256 / 2);
    for (const std::uint32_t c : blocks.palette)
        t.palette.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                             static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 24)});
    return t;
}

// Pixels to 12.4 GS window units with the screen's corner at 0x7000.
data::NativeMat4 fly_frame_view() {
    data::NativeMat4 m{};
    m[0][0] = fly_frame_word(16.0f);
    m[1][1] = fly_frame_word(16.0f);
    m[2][2] = data::NATIVE_ONE;
    m[3] = {fly_frame_word(28672.0f), fly_frame_word(28672.0f), data::NATIVE_ZERO, data::NATIVE_ONE};
    return m;
}

struct FlyFrameAnchor {
    std::int16_t x;
    std::int16_t y;
};
constexpr FlyFrameAnchor FLY_FRAME_ANCHORS[] = {{120, 300}, {260, 220}, {400, 330}};

class FlyFrame : public gs::fixture::GsDrawTest {
protected:
    gs::AssetServices services{gs::GsAssets{}};
    gs::GsFrameState frame_state;

    // Three rings of three texts each (a small, a middle and a large value), stepped six times, drawn and flushed
    // at 1.25 times their size.
    std::vector<std::uint8_t> play_and_render() {
        desktop::SpriteCursor pen;
        pen.fade = data::NATIVE_ONE;
        std::vector<FlyFontRing> rings;
        for (std::size_t r = 0; r < std::size(FLY_FRAME_ANCHORS); ++r) {
            FlyFontRing ring = new_fly_font_ring();
            ring.anchor_x = FLY_FRAME_ANCHORS[r].x;
            ring.anchor_y = FLY_FRAME_ANCHORS[r].y;
            for (const std::int32_t value : {7, 250, 4096}) {
                const FlyText text = format_fly_number(0, value + static_cast<std::int32_t>(r), 0, 0);
                std::vector<std::uint8_t> glyphs = text.glyphs;
                glyphs.push_back(0);
                const std::uint64_t scale = text.scale[0].bits | (std::uint64_t{text.scale[1].bits} << 32);
                EXPECT_TRUE(fly_font_ring_slot(ring, glyphs, 2 + static_cast<std::int32_t>(r), 0, scale, pen));
            }
            rings.push_back(ring);
        }
        FlySpriteBatch batch{.texture = draw::GeneratedTexture{FLY_FRAME_SHEET}, .header = {.pending = 1, .changed = 1}};
        FlyDrawContext context{.pen = pen, .matrix = fly_frame_view(), .texture_word = FLY_NUMBER_TEX0,
                               .sprites = batch.sprites};
        std::vector<FlyRingSpan> spans;
        for (FlyFontRing& ring : rings) {
            for (int s = 0; s < 6; ++s) step_fly_font_ring(ring);
            EXPECT_TRUE(draw_fly_numeric_string(ring, context));
            spans.push_back({batch.sprites.size(), ring.anchor_x, ring.anchor_y});
        }
        EXPECT_EQ(batch.sprites.size(), 2u * 3 * (1 + 3 + 4));  // each digit with its shadow
        desktop::Layers layers;
        layers.textures.resize(FLY_FRAME_SHEET);
        layers.textures.push_back(fly_frame_sheet());
        flush_fly_sprites(batch, layers, spans, 1.25f);
        draw::DrawList list = desktop::finish_layers(std::move(layers));
        list.clear_colour = {10, 12, 20};
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }

    // Pixels other than the clear colour in the box.
    std::size_t lit_in(const std::vector<std::uint8_t>& frame, int x0, int y0, int x1, int y1) {
        std::size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const gs::fixture::Rgba c = pixel(frame, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                n += c.r != 10 || c.g != 12 || c.b != 20 ? 1 : 0;
            }
        return n;
    }
};

TEST_F(FlyFrame, RingsRiseAboveTheirAnchorsTheSameTwice) {
    const auto frame = play_and_render();
    ASSERT_EQ(frame.size(), 512u * 448 * 4);
    EXPECT_EQ(play_and_render(), frame);
    for (const FlyFrameAnchor& a : FLY_FRAME_ANCHORS) {
        SCOPED_TRACE(a.x);
        // The texts are centred on the anchor and stacked above it, the oldest highest.
        EXPECT_GT(lit_in(frame, a.x - 40, a.y - 90, a.x + 40, a.y), 400u);
        EXPECT_EQ(lit_in(frame, a.x - 40, a.y + 8, a.x + 40, a.y + 40), 0u);
    }
    EXPECT_EQ(lit_in(frame, 0, 0, 512, 100), 0u);
    expect_checked_png("client-fly-frame", frame);
}

}  // namespace
}  // namespace ostwend::client
