/*
 * Cuts glyph bitmaps out of the font atlas in the main program and reads the small menu font as
 * one block. The descriptor tables name the glyphs wanted; extract_coded_glyphs walks a table,
 * extract_glyph gathers one bitmap, and glyph_row_address finds each of its rows. The overloads
 * taking a disc open the main program through from_disc and then call the overload that takes a
 * program, so both give the same result.
 */
#include "gen/glyphs.hpp"

#include "gen/main_program.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace ostwend::gen {
namespace {

constexpr std::uint32_t GLYPH_ATLAS_COLUMNS = 16;
// One pixel row runs across all 16 cells, so this is also the distance between two successive rows
// of the same glyph.
constexpr std::uint32_t GLYPH_ATLAS_PIXEL_ROW = GLYPH_ATLAS_COLUMNS * GLYPH_ROW_BYTES;  // 112
// The distance from a glyph to the one below it, whose index is 16 higher.
constexpr std::uint32_t GLYPH_ATLAS_CELL_ROW = GLYPH_ATLAS_PIXEL_ROW * GLYPH_ROWS;      // 1,792

// The bitmap is found by the index alone and the codes only label the result, so a new entry needs
// both to be right.
constexpr GlyphDescriptor INVENTORY_MARKS[] = {
    {"clear/favorite star", 0x217A819A, 89},
    {"inventory junk cross", 0x215F817E, 62},
};
// The Greek capitals that name the area servers.
constexpr GlyphDescriptor AREA_SERVER_GLYPHS[] = {
    {"Delta", 0x262483A2, 467}, {"Theta", 0x262883A6, 471}, {"Lambda", 0x262B83A9, 474},
    {"Sigma", 0x263283B0, 481}, {"Omega", 0x263883B6, 487},
};
// Both entries share a label, so in a failed read only the row address tells them apart.
constexpr GlyphDescriptor DUNGEON_MAP_LABEL_GLYPHS[] = {
    {"dungeon map label", 0x21218140, 0},
    {"dungeon map label", 0x21418160, 32},
};
// Extracted as a bare bitmap, so its codes never reach the caller.
constexpr GlyphDescriptor TRIANGLE_OUTLINE{"triangle outline", 0x222481A2, 97};
// The announcement that a cooperative skill has been activated, in text order.
constexpr GlyphDescriptor COOPERATIVE_ANNOUNCEMENT_GLYPHS[] = {
    {"cooperative announcement", 0x4F229841, 3667}, {"cooperative announcement", 0x37488C67, 1449},
    {"cooperative announcement", 0x25398358, 392},  {"cooperative announcement", 0x252D834C, 380},
    {"cooperative announcement", 0x256B838B, 442},  {"cooperative announcement", 0x242C82AA, 283},
    {"cooperative announcement", 0x482F94AD, 3022}, {"cooperative announcement", 0x463093AE, 2835},
    {"cooperative announcement", 0x243782B5, 294},  {"cooperative announcement", 0x243F82BD, 302},
    {"cooperative announcement", 0x212A8149, 9},
};

// Keeps the table's order, and gives all the glyphs or none: the first failed read discards those
// already gathered.
std::expected<std::vector<CodedGlyph>, std::string> extract_coded_glyphs(const MainProgram& program,
                                                                        std::span<const GlyphDescriptor> glyphs) {
    std::vector<CodedGlyph> out;
    for (const GlyphDescriptor& glyph : glyphs) {
        auto bitmap = extract_glyph(program, glyph);
        if (!bitmap) return std::unexpected(std::move(bitmap.error()));
        // The lower half is the Shift-JIS code: 0x217A819A is stored as 0x819A.
        out.push_back(CodedGlyph{static_cast<std::uint16_t>(glyph.codes & 0xFFFF), *bitmap});
    }
    return out;
}

/// The extractor over the main program opened from the disc.
template <typename Extract>
auto from_disc(const data::DiscImage& disc, const data::DiscRevision& revision, Extract extract)
    -> decltype(extract(std::declval<const MainProgram&>())) {
    auto program = open_main_program(disc, revision);
    if (!program) return std::unexpected(std::move(program.error()));
    // The opened program is a local and ends with this call, so an extractor has to return data of
    // its own, as the vectors and bitmaps here do.
    return extract(*program);
}

}  // namespace

std::uint32_t glyph_row_address(std::uint16_t glyph, std::size_t row) {
    // Index 89 is cell row 5, column 9: 0x3C64A0 + 5 * 1,792 + 9 * 7 = 0x3C87DF for row 0, and row
    // 1 lies 112 bytes on. The division has to come before the multiplication, since it drops the
    // column.
    return GLYPH_ATLAS_ADDRESS + glyph / GLYPH_ATLAS_COLUMNS * GLYPH_ATLAS_CELL_ROW +
           glyph % GLYPH_ATLAS_COLUMNS * GLYPH_ROW_BYTES + static_cast<std::uint32_t>(row) * GLYPH_ATLAS_PIXEL_ROW;
}

std::expected<GlyphBitmap, std::string> extract_glyph(const MainProgram& program, const GlyphDescriptor& glyph) {
    GlyphBitmap bitmap{};
    for (std::size_t r = 0; r < GLYPH_ROWS; ++r) {
        // The rows are read one by one because they are not adjacent. A single read of
        // GLYPH_BYTES, also 112, would instead take the same pixel row of neighbouring glyphs.
        auto row = read_main_program_labelled(program, glyph_row_address(glyph.index, r), GLYPH_ROW_BYTES, glyph.label);
        if (!row) return std::unexpected(std::move(row.error()));
        std::ranges::copy(*row, bitmap.begin() + static_cast<std::ptrdiff_t>(r * GLYPH_ROW_BYTES));
    }
    return bitmap;
}

std::expected<std::vector<std::uint8_t>, std::string> extract_small_menu_font(const MainProgram& program) {
    // Unlike an atlas glyph, the font is one contiguous block and is returned as raw bytes, not
    // split into characters.
    return read_main_program_labelled(program, SMALL_MENU_FONT_ADDRESS, SMALL_MENU_FONT_SIZE, "small menu font");
}
std::expected<std::vector<CodedGlyph>, std::string> extract_inventory_marks(const MainProgram& program) {
    return extract_coded_glyphs(program, INVENTORY_MARKS);
}
std::expected<std::vector<CodedGlyph>, std::string> extract_area_server_glyphs(const MainProgram& program) {
    return extract_coded_glyphs(program, AREA_SERVER_GLYPHS);
}
std::expected<std::vector<CodedGlyph>, std::string> extract_dungeon_map_label_glyphs(const MainProgram& program) {
    return extract_coded_glyphs(program, DUNGEON_MAP_LABEL_GLYPHS);
}
std::expected<std::vector<CodedGlyph>, std::string> extract_cooperative_announcement_glyphs(const MainProgram& program) {
    return extract_coded_glyphs(program, COOPERATIVE_ANNOUNCEMENT_GLYPHS);
}
std::expected<GlyphBitmap, std::string> extract_triangle_outline(const MainProgram& program) {
    return extract_glyph(program, TRIANGLE_OUTLINE);
}

std::expected<std::vector<std::uint8_t>, std::string> extract_small_menu_font(const data::DiscImage& disc,
                                                                             const data::DiscRevision& revision) {
    // The lambda is needed because the extractor's name is overloaded: passed by itself, it would
    // leave the template nothing to deduce Extract from.
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_small_menu_font(p); });
}

std::expected<std::vector<CodedGlyph>, std::string> extract_inventory_marks(const data::DiscImage& disc,
                                                                           const data::DiscRevision& revision) {
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_inventory_marks(p); });
}

std::expected<std::vector<CodedGlyph>, std::string> extract_area_server_glyphs(const data::DiscImage& disc,
                                                                              const data::DiscRevision& revision) {
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_area_server_glyphs(p); });
}

std::expected<std::vector<CodedGlyph>, std::string> extract_dungeon_map_label_glyphs(const data::DiscImage& disc,
                                                                                    const data::DiscRevision& revision) {
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_dungeon_map_label_glyphs(p); });
}

std::expected<std::vector<CodedGlyph>, std::string> extract_cooperative_announcement_glyphs(
    const data::DiscImage& disc, const data::DiscRevision& revision) {
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_cooperative_announcement_glyphs(p); });
}

std::expected<GlyphBitmap, std::string> extract_triangle_outline(const data::DiscImage& disc,
                                                                 const data::DiscRevision& revision) {
    // from_disc takes its return type from the lambda, so the same helper yields a single bitmap
    // here and vectors above.
    return from_disc(disc, revision, [](const MainProgram& p) { return extract_triangle_outline(p); });
}

}  // namespace ostwend::gen
