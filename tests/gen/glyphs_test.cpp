/*
 * Checks the extractors that cut glyph bitmaps and the small menu font out of the main executable.
 * The expected bitmaps are computed here from the raw file bytes: a glyph index splits into an
 * atlas row (index / 16) and a column (index % 16), with rows of cells 1792 bytes apart and
 * columns 7 bytes apart, counted from 0x3C64A0. Further tests cover the zero tail of a segment,
 * the error text for addresses beyond it, and the agreement between calling an extractor with a
 * disc and revision and calling it with an already opened program.
 */
#include "gen/glyphs.hpp"

#include "gen/main_program.hpp"
#include "gen/menu_layout.hpp"
#include "support/elf_builder.hpp"
#include "support/ui_release.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

// The 16 rows at a first-row address, 112 bytes apart, from the file as the builder wrote it.
GlyphBitmap glyph_at(const std::vector<std::uint8_t>& file, std::uint32_t first_row) {
    GlyphBitmap out{};
    // One pixel row of the atlas runs through 16 cells of 7 bytes, so the same cell continues 112
    // bytes further on. The result drops that gap: row r lands at byte 7 * r.
    for (std::uint32_t r = 0; r < 16; ++r) {
        const auto row = support::program_file_bytes(file, first_row + 112 * r, 7);
        std::ranges::copy(row, out.begin() + 7 * r);
    }
    return out;
}

TEST(Glyphs, ReadsTheFontAndGlyphsAtTheAtlasFormula) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "gen_glyphs");
    const auto font = extract_small_menu_font(opened.disc, opened.revision);
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_EQ(*font, support::program_file_bytes(files.main_executable, 0x4896A0, 8960));

    const auto labels = extract_dungeon_map_label_glyphs(opened.disc, opened.revision);
    ASSERT_TRUE(labels.has_value()) << labels.error();
    ASSERT_EQ(labels->size(), 2u);
    // Index 0 is the atlas's first cell; index 32 the first cell of its third row of cells.
    EXPECT_EQ((*labels)[0], (CodedGlyph{0x8140, glyph_at(files.main_executable, 0x3C64A0)}));
    EXPECT_EQ((*labels)[1], (CodedGlyph{0x8160, glyph_at(files.main_executable, 0x3C64A0 + 2 * 1792)}));

    const auto announcement = extract_cooperative_announcement_glyphs(opened.disc, opened.revision);
    ASSERT_TRUE(announcement.has_value()) << announcement.error();
    ASSERT_EQ(announcement->size(), 11u);
    // Glyph 3667: atlas row 229, column 3.
    EXPECT_EQ(announcement->front().bitmap, glyph_at(files.main_executable, 0x3C64A0 + 229 * 1792 + 21));
    std::vector<std::uint16_t> codes;
    for (const auto& g : *announcement) codes.push_back(g.code);
    // The vector comparison fixes the order of the glyphs as well as their codes.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x9841, 0x8C67, 0x8358, 0x834C, 0x838B, 0x82AA, 0x94AD, 0x93AE, 0x82B5,
                                                 0x82BD, 0x8149}));

    const auto servers = extract_area_server_glyphs(opened.disc, opened.revision);
    ASSERT_TRUE(servers.has_value()) << servers.error();
    codes.clear();
    for (const auto& g : *servers) codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0x83A2, 0x83A6, 0x83A9, 0x83B0, 0x83B6}));
    // 487 = 30 * 16 + 7, so the cell starts 30 rows of cells down and 7 columns of 7 bytes in.
    EXPECT_EQ((*servers)[4].bitmap, glyph_at(files.main_executable, 0x3C64A0 + 30 * 1792 + 7 * 7));  // Omega, 487

    const auto marks = extract_inventory_marks(opened.disc, opened.revision);
    ASSERT_TRUE(marks.has_value()) << marks.error();
    EXPECT_EQ((*marks)[0].code, 0x819A);
    // 62 = 3 * 16 + 14, and below 97 = 6 * 16 + 1, whose single column adds just 7 bytes.
    EXPECT_EQ((*marks)[1].bitmap, glyph_at(files.main_executable, 0x3C64A0 + 3 * 1792 + 14 * 7));  // 62
    const auto triangle = extract_triangle_outline(opened.disc, opened.revision);
    ASSERT_TRUE(triangle.has_value()) << triangle.error();
    EXPECT_EQ(*triangle, glyph_at(files.main_executable, 0x3C64A0 + 6 * 1792 + 7));  // 97
}

TEST(Glyphs, ReportsTheFirstRowOutsideTheSegments) {
    // The first row of cells is stored and most of the second is the zero tail.
    const auto stored_cells = support::pattern_bytes(1792, 7);
    // The segment covers 3484 bytes: 1792 from the file and 1692 of zeros. That size lets glyph 16
    // fit and cuts glyph 17 two bytes short.
    const auto program = map_main_program(support::ElfBuilder{}
                                              .segment({.vaddr = 0x3C64A0, .bytes = stored_cells,
                                                        .memsz = 2 * 1792 - 100})
                                              .build(),
                                          "QUIL_00.ELF");
    ASSERT_TRUE(program.has_value()) << program.error();
    // Index 3 is column 3 of the first row of cells, so its first row is bytes 21 to 27 of the
    // stored data.
    const auto stored = extract_glyph(*program, {"dungeon map label", 0x21218140, 3});
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(std::vector<std::uint8_t>(stored->begin(), stored->begin() + 7),
              std::vector<std::uint8_t>(stored_cells.begin() + 21, stored_cells.begin() + 28));
    // Index 16 starts at offset 1792, and its last row ends at 1792 + 15 * 112 + 7 = 3479, inside
    // the 3484 bytes, so it reads as zeros without an error.
    const auto tail = extract_glyph(*program, {"dungeon map label", 0x21418160, 16});
    ASSERT_TRUE(tail.has_value()) << tail.error();
    EXPECT_EQ(*tail, GlyphBitmap{});
    // Same label and code word as before; only the index differs, and it alone moves the address
    // to 0x3C64A0 + 2 * 1792 = 0x3C72A0.
    const auto outside = extract_glyph(*program, {"dungeon map label", 0x21418160, 32});
    ASSERT_FALSE(outside.has_value());
    EXPECT_EQ(outside.error(), "QUIL_00 dungeon map label at 0x003c72a0 is outside a file-backed segment");
    // A glyph whose last row ends past the segment names that row.
    const auto last_row = extract_glyph(*program, {"Omega", 0x263883B6, 17});
    // Index 17 starts at offset 1799. Row 15 starts at 1799 + 1680 = 3479 and would end at 3486,
    // past 3484, hence the address 0x3C64A0 + 0xD97 = 0x3C7237.
    ASSERT_FALSE(last_row.has_value());
    EXPECT_EQ(last_row.error(), "QUIL_00 Omega at 0x003c7237 is outside a file-backed segment");
}

TEST(Glyphs, SmallFontOutsideTheSegmentsNamesItsAddress) {
    auto files = support::build_sound_disc_files();
    // Disc and revision are both made from these changed files, so the identity check passes and
    // the failure comes from reading the font's address.
    files.main_executable = support::ElfBuilder{}.segment({.vaddr = 0x100000, .bytes = {1, 2, 3, 4}}).build();
    const auto opened = support::open_identified_disc(files, "gen_glyphs_font");
    const auto font = extract_small_menu_font(opened.disc, opened.revision);
    ASSERT_FALSE(font.has_value());
    EXPECT_EQ(font.error(), "QUIL_00 small menu font at 0x004896a0 is outside a file-backed segment");
}

TEST(Glyphs, OneOpenedProgramServesEveryExtractorAsEachAloneDoes) {
    const auto& files = support::default_sound_disc_files();
    const auto opened = support::open_identified_disc(files, "gen_glyphs_shared");
    const auto& disc = opened.disc;
    const auto& revision = opened.revision;
    const auto program = open_main_program(disc, revision);
    ASSERT_TRUE(program.has_value()) << program.error();
    // Whole results are compared, so an error from just one of the two forms fails the test as
    // well.
    EXPECT_EQ(extract_small_menu_font(*program), extract_small_menu_font(disc, revision));
    EXPECT_EQ(extract_inventory_marks(*program), extract_inventory_marks(disc, revision));
    EXPECT_EQ(extract_area_server_glyphs(*program), extract_area_server_glyphs(disc, revision));
    EXPECT_EQ(extract_dungeon_map_label_glyphs(*program), extract_dungeon_map_label_glyphs(disc, revision));
    EXPECT_EQ(extract_cooperative_announcement_glyphs(*program),
              extract_cooperative_announcement_glyphs(disc, revision));
    EXPECT_EQ(extract_triangle_outline(*program), extract_triangle_outline(disc, revision));
    EXPECT_EQ(extract_menu_layout(*program), extract_menu_layout(disc, revision));
}

}  // namespace
}  // namespace ostwend::gen
