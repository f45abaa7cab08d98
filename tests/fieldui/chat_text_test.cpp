/*
 * Checks the chat text drawing: the glyph atlases of fonts 1 and 2, the offset that centres a
 * string, and the sprites a string turns into. The ChatFont tests read the built atlas and glyph
 * boxes directly, while the drawing tests call draw_chat_text on a Layers object and flatten it
 * with chat_text_prims. Flattening moves the layers away, so textures and groups are checked
 * before that call. Two scales are in play: atlas pixels, with a cell of 32 x 64 for a glyph, and
 * layout units, in which a glyph's sprite is 8 x 16.
 */
#include "fieldui/chat/chat_text.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/chat/chat_types.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/sprite_runs.hpp"
#include "support/test_paths.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// Built on the first call and then shared, so the archive is scanned and the skins loaded once for
// the tests here. The synthetic bundle fills both font arguments.
const WindowSkins& chat_text_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_chat_text_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

// Sets just the two fields these tests vary; the rest of the layout keeps its defaults.
ChatLogLayout chat_text_layout(std::uint8_t font, bool shadow) {
    ChatLogLayout layout;
    layout.font = font;
    layout.text_shadow = shadow;
    return layout;
}

// The sprites drawn, one a primitive.
std::vector<draw::Prim> chat_text_prims(desktop::Layers&& layers) {
    // finish_layers consumes the layers, so a caller must look at layers.textures or layers.layers
    // first.
    return support::single_sprite_prims(desktop::finish_layers(std::move(layers)));
}

// The atlas is row-major with four bytes a pixel and alpha last. In an atlas 512 wide, pixel (32,
// 0) has its alpha at byte (0 * 512 + 32) * 4 + 3 = 131.
std::uint8_t atlas_alpha(const ChatFont& font, std::uint32_t x, std::uint32_t y) {
    return font.atlas[(y * CHAT_FONT_ATLAS_SIZE + x) * 4 + 3];
}

// Values are in the font file's own design units; the descender is negative for a font that
// reaches below its baseline, which is why the line height is ascender minus descender.
struct FontFileMetrics {
    float ascender = 0.0f;
    float descender = 0.0f;
    float m_advance = 0.0f;
};

// The file's vertical metrics and the advance of 'M', as fontTools reads them.
std::optional<FontFileMetrics> font_tools_metrics(std::uint8_t font) {
    // Without the source directory the font files cannot be found, and the empty result makes the
    // caller skip instead of fail.
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    if (!source) return std::nullopt;
    const std::string file = font == 1 ? "Cousine-Regular.ttf" : "RobotoMono-Regular.ttf";
    const auto path = std::filesystem::path(source) / "src/fieldui/chat/fonts" / file;
    // Debian's python3-fonttools belongs to the system interpreter, which another python3 on PATH may hide.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // Code point 77 is 'M'. A missing interpreter or fontTools module gives a non-zero status, and
    // its message is dropped so that the skip stays quiet.
    const auto result = support::run_capture(
        python + " -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                 "m = f['hmtx'][f.getBestCmap()[77]][0]; "
                 "print(f['hhea'].ascent, f['hhea'].descent, m)\" " +
        path.string() + " 2>/dev/null");
    if (result.status != 0) return std::nullopt;
    std::istringstream in(result.output);
    FontFileMetrics m;
    if (!(in >> m.ascender >> m.descender >> m.m_advance)) return std::nullopt;
    return m;
}

TEST(ChatFont, ScaleAndBaselineFollowTheFileMetrics) {
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        const auto metrics = font_tools_metrics(font);
        if (!metrics) GTEST_SKIP() << "python3 with fontTools is not installed";
        const float a = metrics->ascender;
        const float d = metrics->descender;
        // At 48 pixels from ascender to descender 'M' advances 48 / (a - d) * m, and 48 is then
        // scaled so that the advance becomes 26. With a = 1000, d = -200 and m = 600 that advance
        // is 24, so k = 26 / 24 * 48 = 52. The comparison with pixel_size is exact, so reordering
        // these float operations could break it in the last bit.
        const float k = 26.0f / ((48.0f / (a - d)) * metrics->m_advance) * 48.0f;
        const float s = k / (a - d);
        // The line of k pixels is centred in the 64-pixel cell and the ascender is added below its
        // top. In the same example s = 52 / 1200, so b = 43.33 + (64 - 52) / 2 = 49.33.
        const float b = a * s + (64.0f - k) * 0.5f;
        const ChatFont& built = chat_font(font);
        EXPECT_EQ(built.pixel_size, k);
        EXPECT_EQ(built.baseline, b);
        EXPECT_FLOAT_EQ(metrics->m_advance * s, 26.0f);  // 'M' advances 26 pixels
    }
}

TEST(ChatFont, GlyphsSitInTheirCellsOnOneBaseline) {
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        const ChatFont& built = chat_font(font);
        // The size must hold before the loops below, which index the atlas without a bounds check.
        ASSERT_EQ(built.atlas.size(), 512u * 512u * 4u);

        // Ink only in the 95 cells of 32 x 64 (rows 384 and below stay empty), never above full coverage.
        std::uint8_t strongest = 0;
        for (std::uint32_t y = 0; y < 512; ++y)
            for (std::uint32_t x = 0; x < 512; ++x) {
                const std::uint8_t a = atlas_alpha(built, x, y);
                strongest = std::max(strongest, a);
                // Cells run 16 to a row, in character order from the space. Pixel (448, 320) gives
                // 5 * 16 + 14 = 94, the cell of '~'. The sixteenth cell of that row lies above row
                // 384 yet has no glyph, so the row check alone would miss ink there.
                const std::uint32_t cell = (y / 64) * 16 + x / 32;
                if (a != 0) {
                    ASSERT_LT(y, 384u);
                    ASSERT_LT(cell, CHAT_FONT_GLYPHS);
                    ASSERT_NE(cell, 0u) << "the space has no ink";
                    const std::size_t at = (std::size_t{y} * 512 + x) * 4;
                    // Red and blue stay at 255 even where the ink is faint, so an edge pixel
                    // differs in its alpha and not in these two bytes.
                    ASSERT_EQ(built.atlas[at], 255);
                    ASSERT_EQ(built.atlas[at + 2], 255);
                }
            }
        // Full coverage is stored as 128, not 255. Equality also shows that at least one pixel
        // reaches it, so an empty atlas fails here.
        EXPECT_EQ(strongest, 128);

        // '!' (index 1) in the cell from (32, 0), '~' (index 94) in the cell from (448, 320).
        const auto cell_has_ink = [&](std::uint32_t x0, std::uint32_t y0) {
            for (std::uint32_t y = y0; y < y0 + 64; ++y)
                for (std::uint32_t x = x0; x < x0 + 32; ++x)
                    if (atlas_alpha(built, x, y) != 0) return true;
            return false;
        };
        EXPECT_TRUE(cell_has_ink(32, 0));
        EXPECT_TRUE(cell_has_ink(448, 320));
        EXPECT_FALSE(cell_has_ink(0, 0));

        // The ink band holds every glyph: boxes inside 8 x 16 units, the tallest touching both ends.
        float top = INFINITY;
        float bottom = -INFINITY;
        // A box holds left, top, right and bottom. The loop starts at 1 because the space has no
        // ink and its box is infinite, as checked below.
        for (std::size_t g = 1; g < CHAT_FONT_GLYPHS; ++g) {
            const ChatGlyphBox& box = built.boxes[g];
            ASSERT_TRUE(std::isfinite(box[0])) << g;
            EXPECT_GE(box[0], 0.0f);
            EXPECT_LE(box[2], 8.0f);
            EXPECT_LT(box[0], box[2]);
            top = std::min(top, box[1]);
            bottom = std::max(bottom, box[3]);
        }
        EXPECT_TRUE(std::isinf(built.boxes[0][0]));
        EXPECT_GT(top, 0.0f);       // S lies one row above the first inked row
        EXPECT_LE(bottom, 16.0f);
        EXPECT_GT(bottom, 15.0f);

        // One baseline: 'H' and 'x' end on the same row, 'g' and 'p' go below it, 'H' and 'h' start together.
        const auto box = [&](char c) { return built.boxes[static_cast<unsigned char>(c) - 32]; };
        // One atlas row is 16 / ink_height units, so 'H' and 'x' may differ by a single row of
        // rasterising. The descenders of 'p' and 'g' get two rows.
        EXPECT_NEAR(box('H')[3], box('x')[3], 16.0f / built.ink_height);
        EXPECT_GT(box('g')[3], box('H')[3] + 1.0f);
        EXPECT_NEAR(box('p')[3], box('g')[3], 2.0f * 16.0f / built.ink_height);
        EXPECT_LT(box('x')[1], box('H')[3]);
        EXPECT_GT(box('x')[1], box('H')[1] + 1.0f);
        // Monospaced at 26 pixels an 'M': the widest glyph spans at most 7 units of its 8.
        EXPECT_LE(box('M')[2] - box('M')[0], 7.0f);
    }
}

TEST(ChatText, CentreOffsetMovesTheInkToTheMiddle) {
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        const ChatFont& built = chat_font(font);
        for (const std::string_view text : {"Area", "Tell", "i", "WW"}) {
            SCOPED_TRACE(text);
            const float lo = built.boxes[static_cast<unsigned char>(text.front()) - 32][0];
            // The last glyph's cell starts 7 units further right for each character before it, so
            // "Area" puts its final box at 21.
            const float hi = built.boxes[static_cast<unsigned char>(text.back()) - 32][2] +
                             7.0f * static_cast<float>(text.size() - 1);
            const float offset = chat_text_center_offset(text, font);
            // Ink is centred when its two ends add up to the text width of 7 units a character.
            // For "Area" with lo = 1 and hi = 26, the offset is (28 - 27) / 2 = 0.5, and the ends
            // 1.5 and 26.5 add up to 28.
            EXPECT_NEAR((lo + offset) + (hi + offset), 7.0f * static_cast<float>(text.size()), 1e-4f);
        }
        EXPECT_EQ(chat_text_center_offset("", font), 0.0f);
        // Spaces have infinite boxes, so text without ink needs its own answer; plain arithmetic
        // on those boxes would not give a finite offset.
        EXPECT_EQ(chat_text_center_offset("    ", font), 0.0f);
        // Measuring must replace bytes as drawing does, or a mended string would sit off centre.
        EXPECT_EQ(chat_text_center_offset("\x80\x01", font), chat_text_center_offset("??", font));
        // A leading space widens the text but is not ink. The width grows by 7 and both ink ends
        // move right by 7, so twice the offset changes by 7 - 14 and the offset by -3.5.
        EXPECT_EQ(chat_text_center_offset(" i", font), chat_text_center_offset("i", font) - 3.5f);
    }
    EXPECT_EQ(chat_text_center_offset("Party", 0), 0.0f);
}

TEST(ChatText, SpritesAdvanceSevenUnitsShadowsFirst) {
    // Shadows lie one unit right and down of their glyphs and come first in the list, so the
    // glyphs are painted over them. The shadow colour keeps the alpha 0x80 of the text.
    const struct {
        bool shadow;
        std::vector<float> lefts;
        std::vector<float> drops;  // down from the glyphs' top
        std::vector<std::uint32_t> colours;
    } cases[] = {
        {false, {10.0f, 17.0f}, {0.0f, 0.0f}, {0x80305080u, 0x80305080u}},
        {true, {11.0f, 18.0f, 10.0f, 17.0f}, {1.0f, 1.0f, 0.0f, 0.0f},
         {0x80040404u, 0x80040404u, 0x80305080u, 0x80305080u}},
    };
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        const ChatFont& built = chat_font(font);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "font " << int{font} << " shadow " << c.shadow);
            desktop::Layers layers;
            draw_chat_text(chat_text_skins(), layers, 10.0f, 20.0f, "Hi", 0x80305080u, chat_text_layout(font, c.shadow),
                           241);
            ASSERT_EQ(layers.layers.find(241)->groups.group_count(), 1u);
            ASSERT_EQ(layers.textures.size(), 1u);
            // Read here because chat_text_prims takes the layers away on the next line.
            EXPECT_EQ(layers.textures[0].pixels, built.atlas);
            const auto prims = chat_text_prims(std::move(layers));
            ASSERT_EQ(prims.size(), c.lefts.size());
            // The last sprite is a glyph with or without shadows, so its top is the undropped one
            // that the drops are measured from.
            const float top = prims.back().vertices[0].y;
            // The ink of the row's tallest glyph ends inside the 18.875-unit row, a unit above its end.
            EXPECT_GE(top, 20.0f);
            EXPECT_LE(top + 16.0f, 20.0f + 18.875f);
            for (std::size_t i = 0; i < prims.size(); ++i) {
                const draw::Prim& p = prims[i];
                SCOPED_TRACE(i);
                ASSERT_EQ(p.vertices.size(), 2u);
                EXPECT_EQ(p.vertices[0].x, c.lefts[i]);
                EXPECT_EQ(p.vertices[1].x - p.vertices[0].x, 8.0f);
                EXPECT_EQ(p.vertices[0].y, top + c.drops[i]);
                EXPECT_FLOAT_EQ(p.vertices[1].y - p.vertices[0].y, 16.0f);
                // Shadows and glyphs both run 'H' then 'i', so parity picks the letter. 'H' is
                // index 72 - 32 = 40, column 8 of row 2, with its cell at (256, 128); 'i' is 73,
                // with its cell at (288, 256).
                const std::uint32_t g = (i % 2 == 0 ? 'H' : 'i') - 32u;
                EXPECT_EQ(p.vertices[0].u, static_cast<float>((g % 16) * 32));
                EXPECT_EQ(p.vertices[0].v, static_cast<float>((g / 16) * 64) + built.ink_top);
                EXPECT_EQ(p.vertices[1].u - p.vertices[0].u, 32.0f);
                // The sprite takes the cell's full width but only the rows of the ink band,
                // starting at ink_top, and these fill the 16 units of height.
                EXPECT_FLOAT_EQ(p.vertices[1].v - p.vertices[0].v, built.ink_height);
                const std::uint32_t colour = c.colours[i];
                // The colour's lowest byte is red: 0x80305080 becomes red 0x80, green 0x50, blue
                // 0x30 and alpha 0x80.
                EXPECT_EQ(p.vertices[0].rgba, (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(colour),
                                                                          static_cast<std::uint8_t>(colour >> 8),
                                                                          static_cast<std::uint8_t>(colour >> 16),
                                                                          static_cast<std::uint8_t>(colour >> 24)}));
                EXPECT_TRUE(p.state.bilinear);
                EXPECT_TRUE(p.state.tcc);
                EXPECT_EQ(p.state.depth, draw::Depth::NONE);
                EXPECT_EQ(p.state.scissor, draw::FULL_FRAME_SCISSOR);
                EXPECT_EQ(p.state.blend, draw::Blend::ALPHA);
                EXPECT_EQ(p.state.texture, draw::TextureRef{draw::GeneratedTexture{0}});
            }
        }
    }
}

TEST(ChatText, EachFontsAtlasEntersAFrameOnce) {
    desktop::Layers layers;
    const WindowSkins& skins = chat_text_skins();
    // Empty text must leave no trace: neither an atlas nor an empty layer.
    draw_chat_text(skins, layers, 0.0f, 0.0f, "", 0x80808080u, chat_text_layout(2, true), 241);
    EXPECT_TRUE(layers.textures.empty());
    EXPECT_EQ(layers.layers.find(241), nullptr);

    draw_chat_text(skins, layers, 0.0f, 0.0f, "one", 0x80808080u, chat_text_layout(2, true), 241);
    // The second run differs in layer and in shadow, and still shares the atlas already entered
    // for font 2.
    draw_chat_text(skins, layers, 0.0f, 20.0f, "two", 0x80808080u, chat_text_layout(2, false), 242);
    ASSERT_EQ(layers.textures.size(), 1u);
    draw_chat_text(skins, layers, 0.0f, 40.0f, "three", 0x80808080u, chat_text_layout(1, false), 241);
    draw_chat_text(skins, layers, 0.0f, 60.0f, "four", 0x80808080u, chat_text_layout(2, false), 241);
    ASSERT_EQ(layers.textures.size(), 2u);
    // Atlases are numbered by first use and not by font: font 2 came first and gets 0, font 1 gets
    // 1.
    EXPECT_EQ(layers.textures[0].pixels, chat_font(2).atlas);
    EXPECT_EQ(layers.textures[1].pixels, chat_font(1).atlas);
    EXPECT_EQ(layers.textures[1].id, 1u);

    // Every sprite names its own font's atlas.
    for (const draw::Prim& p : chat_text_prims(std::move(layers))) {
        const auto& ref = std::get<draw::GeneratedTexture>(*p.state.texture);
        // Rows are 20 units apart, so a top from 40 up to 60 picks out "three", the single run in
        // font 1.
        const bool third = p.vertices[0].y >= 40.0f && p.vertices[0].y < 60.0f;
        EXPECT_EQ(ref.id, third ? 1u : 0u);
    }
}

TEST(ChatText, SenderBytesOutsideAsciiShowAsQuestionMarks) {
    for (const std::uint8_t font : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        // Every call draws into new layers, so texture numbers start again and two results can be
        // compared whole.
        const auto drawn = [&](std::string_view text) {
            desktop::Layers layers;
            draw_chat_text(chat_text_skins(), layers, 30.0f, 40.0f, text, 0x80808080u, chat_text_layout(font, true),
                           241);
            return chat_text_prims(std::move(layers));
        };
        // Replacement goes byte by byte: the two bytes c3 a9 of one accented letter become two
        // question marks, and 7f and 01 one each.
        const auto mended = drawn("N\xc3\xa9o\x7f\x01");
        // Two empty lists would also be equal, so this makes the comparison below mean something.
        EXPECT_FALSE(mended.empty());
        EXPECT_EQ(mended, drawn("N??o??"));
    }
}

TEST(ChatText, DesktopFontIsSampledLinearly) {
    desktop::Layers layers;
    draw_chat_text(chat_text_skins(), layers, 30.0f, 40.0f, "Hello", 0x80808080u, chat_text_layout(0, true), 241);
    const auto prims = chat_text_prims(std::move(layers));
    // An empty list would let the loop pass without checking a sprite.
    ASSERT_FALSE(prims.empty());
    for (const draw::Prim& p : prims) {
        ASSERT_TRUE(p.state.texture.has_value());
        EXPECT_TRUE(p.state.bilinear);
    }
}

}  // namespace
