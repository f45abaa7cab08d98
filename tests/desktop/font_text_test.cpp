/*
 * Checks how a font bundle is filled and how glyphs are read back from it. install_font_sheets
 * builds a bundle from the base blocks, the online and area server installers put further glyphs
 * or another small font on top, and find_glyph and glyph_bitmap look codes up in the result.
 * Bundles are copied cheaply by sharing their blocks, so an install has to replace what its own
 * bundle refers to and leave the shared data alone. The synthetic blocks have known pixels per
 * block and cell, so comparing pixels tells which cell a lookup chose.
 */
#include "desktop/font_text.hpp"

#include <gtest/gtest.h>

#include "support/error_text.hpp"
#include "support/font_blocks.hpp"
#include "support/font_bundle.hpp"

namespace ostwend::desktop {
namespace {

using support::FontBlockId;

// Returns a bundle of the test's own, so an install in one test does not reach the next.
FontBundle font_text_bundle() { return support::synthetic_font_bundle(); }

// Whether the glyph reads exactly the pattern of that cell of that block.
::testing::AssertionResult font_text_reads_cell(const GlyphRef& glyph, FontBlockId block, std::uint32_t cell,
                                                std::uint32_t width) {
    // The width comes first, since it bounds the pixel loops below and tells a 7-wide small-font
    // glyph from a 14-wide sheet or extra glyph at once.
    if (glyph.width != width) return ::testing::AssertionFailure() << "width " << glyph.width;
    for (std::uint32_t r = 0; r < 16; ++r)
        for (std::uint32_t k = 0; k < width; ++k)
            if (glyph_pixel(glyph, r, k) != support::font_cell_pixel(block, cell, r, k))
                return ::testing::AssertionFailure() << "pixel (" << r << ", " << k << ")";
    return ::testing::AssertionSuccess();
}

TEST(FontSheets, InstallChecksEveryBlockSize) {
    // The sizes fit 16-row cells at 4 bits a pixel. A 7-wide cell takes 56 bytes, so 8960 bytes
    // are 160 cells; a 14-wide cell takes 112, so 799232 bytes are 7136 cells and 5376 bytes are
    // 48. Each failing case is off by one in a single block, which ties the refusal to that block.
    // Longer input is refused too, not cut down.
    const struct {
        const char* name;
        std::size_t small, sheets, extra, palette;
        std::string_view text;
    } cases[] = {
        {"exact", 8960, 799232, 5376, 16, "ok"},
        {"small font one short", 8959, 799232, 5376, 16, "invalid authenticated Lathrim font sheets"},
        {"small font one long", 8961, 799232, 5376, 16, "invalid authenticated Lathrim font sheets"},
        {"sheets", 8960, 799231, 5376, 16, "invalid authenticated Lathrim font sheets"},
        {"extra sheet", 8960, 799232, 5377, 16, "invalid authenticated Lathrim font sheets"},
        {"palette of 15", 8960, 799232, 5376, 15, "invalid authenticated Lathrim font sheets"},
        {"palette of 17", 8960, 799232, 5376, 17, "invalid authenticated Lathrim font sheets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> palette(c.palette, 0);
        const auto bundle = install_font_sheets(std::vector<std::uint8_t>(c.small), std::vector<std::uint8_t>(c.sheets),
                                                std::vector<std::uint8_t>(c.extra), palette);
        EXPECT_EQ(support::error_text(bundle), c.text);
    }
}

TEST(FontSheets, FailedInstallsLeaveTheBundleAsItWas) {
    FontBundle bundle = font_text_bundle();
    const FontBlock small = bundle.small_font;
    // extra_glyphs points to the glyph map. Equality further down means the bundle still refers to
    // this same map, and the empty() check that nothing was added to it in place.
    const auto glyphs = bundle.extra_glyphs;
    // The area server installer wants the full set of five codes in this order. Four of them, or
    // five with the first two swapped, are refused.
    const std::vector<GlyphRecord> four{{0x83A2, support::synthetic_extra_glyph(1)},
                                        {0x83A6, support::synthetic_extra_glyph(2)},
                                        {0x83A9, support::synthetic_extra_glyph(3)},
                                        {0x83B0, support::synthetic_extra_glyph(4)}};
    std::vector<GlyphRecord> five = four;
    five.push_back({0x83B6, support::synthetic_extra_glyph(5)});
    std::vector<GlyphRecord> reordered = five;
    std::swap(reordered[0], reordered[1]);
    // The bad record is the last one, 111 bytes instead of 112, so an installer that stored
    // records while checking them would leave four glyphs behind.
    std::vector<GlyphRecord> short_glyph = five;
    short_glyph[4].pixels.resize(111);

    EXPECT_EQ(support::error_text(install_online_small_font(bundle, std::vector<std::uint8_t>(8959))),
              "invalid authenticated Lathrim online small font");
    EXPECT_EQ(support::error_text(install_online_small_font(bundle, std::vector<std::uint8_t>(8961))),
              "invalid authenticated Lathrim online small font");
    EXPECT_EQ(support::error_text(install_area_server_glyphs(bundle, four)),
              "invalid authenticated Lathrim Zere Dezezu glyphs");
    EXPECT_EQ(support::error_text(install_area_server_glyphs(bundle, reordered)),
              "invalid authenticated Lathrim Zere Dezezu glyphs");
    // A wrong glyph size gives the geometry message from both installers, while a wrong count or
    // order gives the area server's own message.
    EXPECT_EQ(support::error_text(install_area_server_glyphs(bundle, short_glyph)),
              "invalid authenticated Lathrim online glyph geometry");
    EXPECT_EQ(support::error_text(install_online_glyph_geometry(bundle, short_glyph)),
              "invalid authenticated Lathrim online glyph geometry");
    // Nothing changed: the caller keeps its fonts.
    EXPECT_EQ(bundle.small_font, small);
    EXPECT_EQ(bundle.extra_glyphs, glyphs);
    EXPECT_TRUE(bundle.extra_glyphs->empty());

    // After all the refusals the same bundle still accepts the correct set. Record i was made with
    // pattern i + 1, so the loop also shows that no two glyphs were mixed up.
    ASSERT_EQ(support::error_text(install_area_server_glyphs(bundle, five)), "ok");
    for (std::uint16_t i = 0; i < 5; ++i) {
        const auto glyph = find_glyph(bundle, five[i].code);
        ASSERT_TRUE(glyph.has_value());
        EXPECT_TRUE(font_text_reads_cell(*glyph, FontBlockId::ExtraGlyph, i + 1u, 14));
    }
}

TEST(FontSheets, ClonesShareBlocksButNotChanges) {
    const FontBundle original = font_text_bundle();
    FontBundle online = original;
    EXPECT_EQ(online.sheets, original.sheets);  // shared, not copied

    // Both records have the code 0x41 but different patterns, 0x100 and 0x41, so the pixels show
    // which one was kept.
    const std::vector<GlyphRecord> records{{0x41, support::synthetic_extra_glyph(0x100)},
                                           {0x41, support::synthetic_extra_glyph(0x41)}};
    ASSERT_EQ(support::error_text(install_online_glyph_geometry(online, records)), "ok");
    support::FontBlocks other = support::synthetic_font_blocks();
    // 0x11 puts a 1 in both pixels of a byte, so a glyph read from this font gives 1 wherever it
    // is sampled.
    other.small_font.assign(8960, 0x11);
    ASSERT_EQ(support::error_text(install_online_small_font(online, std::move(other.small_font))), "ok");

    // The later record of a code wins, and an extra glyph takes precedence over the small font.
    const auto in_online = find_glyph(online, 0x41);
    ASSERT_TRUE(in_online.has_value());
    EXPECT_TRUE(font_text_reads_cell(*in_online, FontBlockId::ExtraGlyph, 0x41, 14));
    // 0x42 has no extra glyph, so the lookup falls through to the small font just installed in the
    // clone.
    const auto b_online = find_glyph(online, 0x42);
    ASSERT_TRUE(b_online.has_value());
    EXPECT_EQ(glyph_pixel(*b_online, 0, 1), 1);  // the new small font

    // The original still finds 0x41 in its own small font, in cell 0x41 - 0x20 = 33, after both
    // installs into the clone.
    const auto in_original = find_glyph(original, 0x41);
    ASSERT_TRUE(in_original.has_value());
    EXPECT_TRUE(font_text_reads_cell(*in_original, FontBlockId::SmallFont, 33, 7));
    EXPECT_TRUE(original.extra_glyphs->empty());
}

TEST(FindGlyph, MapsCodesToCells) {
    const FontBundle bundle = font_text_bundle();
    // One-byte codes up to 0x7E take cell code - 0x20, and 0xA1 to 0xDF take code - 0x40, so 0xDF
    // is 159; 0x7F stands apart at 127. Trail byte 0x7F is skipped in pairs, which makes 0x8180
    // cell 63 and not 64. Sheet cells do not follow the codes by one fixed offset: 0x824F and
    // 0x8260 are 17 codes apart but 16 cells. Several codes can share a cell, as 0xED40 and 0xFA5C
    // do.
    const struct {
        std::uint16_t code;
        std::optional<FontBlockId> block;
        std::uint32_t cell;
    } cases[] = {
        {0x20, FontBlockId::SmallFont, 0},    {0x41, FontBlockId::SmallFont, 33},
        {0x7E, FontBlockId::SmallFont, 94},   {0x7F, FontBlockId::SmallFont, 127},
        {0xA1, FontBlockId::SmallFont, 97},   {0xDF, FontBlockId::SmallFont, 159},
        {0xA0, std::nullopt, 0},              {0x1F, std::nullopt, 0},
        {0x80, std::nullopt, 0},              {0xE0, std::nullopt, 0},
        {0x8140, FontBlockId::Sheets, 0},     {0x8180, FontBlockId::Sheets, 63},
        {0x824F, FontBlockId::Sheets, 192},   {0x8260, FontBlockId::Sheets, 208},   // digit 0, Latin A
        {0x829F, FontBlockId::Sheets, 272},   {0x82A0, FontBlockId::Sheets, 273},   // hiragana
        {0x889F, FontBlockId::Sheets, 752},   {0xEAA4, FontBlockId::Sheets, 7117},  // kanji levels 1 and 2
        {0x8754, FontBlockId::Sheets, 676},                                          // NEC row 13
        {0xED40, FontBlockId::ExtraSheet, 0}, {0xFA5C, FontBlockId::ExtraSheet, 0},
        {0xFA40, FontBlockId::Sheets, 7120},  {0xFA4A, FontBlockId::Sheets, 676},   // IBM codes of the listed head
        {0xFA55, FontBlockId::Sheets, 7131},  {0xFA5B, FontBlockId::Sheets, 745},
        {0xFB40, FontBlockId::Sheets, 96},    {0xFC4B, FontBlockId::Sheets, 96},    // the tail's shared glyph
        {0xFA66, FontBlockId::ExtraSheet, 10},  // tail place 10: NEC 0xED4A
        {0xED6E, FontBlockId::ExtraSheet, 46}, {0xED6F, FontBlockId::Sheets, 96},
        {0xEF40, std::nullopt, 0},            {0x817F, std::nullopt, 0},
        {0xA040, std::nullopt, 0},            {0x8130, std::nullopt, 0},
        {0x8240, std::nullopt, 0},  // JIS 0x2321 lies in no range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        const auto glyph = find_glyph(bundle, c.code);
        // Equal has_value() results also make *c.block valid below, since the loop goes on only
        // when a glyph was found.
        ASSERT_EQ(glyph.has_value(), c.block.has_value());
        if (!glyph) continue;
        EXPECT_TRUE(font_text_reads_cell(*glyph, *c.block, c.cell, *c.block == FontBlockId::SmallFont ? 7 : 14));
    }
}

TEST(GlyphBitmap, TakesSevenPixelsOfPrintableCodes) {
    FontBundle bundle = font_text_bundle();
    // Narrower than find_glyph: 0xA1 has a small-font glyph but gets no bitmap.
    const struct {
        std::uint8_t code;
        bool found;
    } cases[] = {{0x20, true}, {0x41, true}, {0x7F, true}, {0x1F, false}, {0x80, false}, {0xA1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.code});
        const auto bitmap = glyph_bitmap(bundle, c.code);
        ASSERT_EQ(bitmap.has_value(), c.found);
        if (!bitmap) continue;
        // 0x7F is the exception to code - 0x20, which would give 95.
        const std::uint32_t cell = c.code == 0x7F ? 127u : c.code - 0x20u;
        for (std::uint32_t r = 0; r < 16; ++r) {
            for (std::uint32_t k = 0; k < 7; ++k)
                EXPECT_EQ((*bitmap)[r][k], support::font_cell_pixel(FontBlockId::SmallFont, cell, r, k));
            // Rows are 8 wide and the glyph fills 7, so the last column must be clear.
            EXPECT_EQ((*bitmap)[r][7], 0);
        }
    }
    // An installed extra glyph replaces the small-font one here too. It is 14 wide, and the check
    // reads column 6, the last of the seven that are taken.
    const std::vector<GlyphRecord> wide{{0x41, support::synthetic_extra_glyph(0x41)}};
    ASSERT_EQ(support::error_text(install_online_glyph_geometry(bundle, wide)), "ok");
    const auto bitmap = glyph_bitmap(bundle, 0x41);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ((*bitmap)[5][6], support::font_cell_pixel(FontBlockId::ExtraGlyph, 0x41, 5, 6));
}

}  // namespace
}  // namespace ostwend::desktop
