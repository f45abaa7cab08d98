/*
 * Checks the reader of a 100-byte record that describes the root menu: fixed fields in the first
 * 20 bytes, then ten rows of 8. The tests start from a freshly built valid record, change a few
 * bytes or its length, and compare the layout or the exact error. A separate table test covers the
 * lookup from menu id to entry.
 */
#include "gen/ui_evidence.hpp"

#include <gtest/gtest.h>

namespace ostwend::gen {
namespace {

// Overwrites bytes in place and leaves the length alone; the offset plus the number of bytes must
// stay within the record, as the copy is not bounded.
UiEvidence with(std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    UiEvidence out = build_ui_evidence();
    std::ranges::copy(bytes, out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

// Cuts the record short or pads it with zero bytes, leaving the bytes that remain unchanged.
UiEvidence resized(std::size_t size) {
    UiEvidence out = build_ui_evidence();
    out.resize(size, 0);
    return out;
}

TEST(UiEvidence, ReadsTheRootMenu) {
    const auto layout = read_ui_evidence(build_ui_evidence());
    ASSERT_TRUE(layout.has_value()) << layout.error();
    EXPECT_EQ(layout->title_pointer, 0x5F8348u);
    EXPECT_EQ(layout->data_pointer, 0x4BB190u);
    EXPECT_EQ(layout->display, 7);
    EXPECT_EQ(layout->width, 9);
    EXPECT_EQ(layout->page_layout, PAGE_LAYOUT_BLOCK);
    // Expected entry numbers and kinds in row order; the pointers and ids come from the shared
    // constants, so all four lists run in parallel.
    const std::uint8_t entries[] = {2, 3, 4, 5, 6, 7, 8, 10, 11, 24};
    const std::uint8_t kinds[] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 1};
    ASSERT_EQ(layout->rows.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(layout->rows[k], (MenuRow{ROOT_SOURCE_POINTERS[k], ROOT_MENU_IDS[k], entries[k], kinds[k]}));
    }
    // Only the ids are compared: another source pointer is taken as it stands.
    const auto moved = read_ui_evidence(with(24, {0x11, 0x22, 0x33, 0x44}));
    ASSERT_TRUE(moved.has_value()) << moved.error();
    // Offset 24 is the second word of row 0, since rows start at 20; the bytes are read lowest
    // first.
    EXPECT_EQ(moved->rows[0].source_pointer, 0x44332211u);
    // The page layout block's two-byte words hold byte pairs, low byte first.
    EXPECT_EQ(PAGE_LAYOUT_BLOCK[7], 16 | 8 << 8);
    // The shift binds tighter than the or, so this is 12 * 256 + 29 = 3101.
    EXPECT_EQ(PAGE_LAYOUT_BLOCK[102], 29 | 12 << 8);
}

TEST(UiEvidence, RefusesChangedRecords) {
    // The checks run in the order magic, version, pointers, shape, length, rows. A 19-byte record
    // still holds the count at offset 18 and so reaches the length check, while an 18-byte one
    // fails on reading the count. The five-byte version patch also clears the low byte of the
    // title pointer, yet the version is reported. Row 3 starts at 20 + 8 * 3 = 44 with its id.
    const struct {
        const char* name;
        UiEvidence bytes;
        std::string message;
    } cases[] = {
        {"three bytes", {'L', 'M', 'U'}, "Lathrim UI evidence has a bad magic"},
        {"another magic", with(0, {'L', 'M', 'U', 'J'}), "Lathrim UI evidence has a bad magic"},
        {"five bytes", resized(5), "format: read of 2 bytes at 0x4 runs past the end (0x5)"},
        {"version 2", with(4, {2}), "Lathrim UI evidence version 2 is unsupported"},
        {"version before pointers", with(4, {2, 0, 0, 0, 0}), "Lathrim UI evidence version 2 is unsupported"},
        {"title pointer", with(8, {0x4C}), "Lathrim root pointers changed: title 0x005f834c, data 0x004bb190"},
        {"count", with(18, {9}), "Lathrim root shape changed: display=7, width=9, count=9"},
        {"101 bytes", resized(101), "Lathrim UI evidence is 101 bytes, expected 100"},
        {"19 bytes", resized(19), "Lathrim UI evidence is 19 bytes, expected 100"},
        {"18 bytes", resized(18), "format: read of 1 bytes at 0x12 runs past the end (0x12)"},
        {"row id", with(20 + 8 * 3, {8}), "Lathrim root row 3 is ID 8, expected 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = read_ui_evidence(c.bytes);
        ASSERT_FALSE(layout.has_value());
        EXPECT_EQ(layout.error(), c.message);
    }
}

TEST(UiEvidence, MapsMenuIdsToPersonalEntries) {
    // The ids are sparse: 12 and 14 have entries while 13 between them has none, and an unknown id
    // gives no entry rather than an error.
    const struct {
        std::uint16_t id;
        std::optional<RootMenuEntry> entry;
    } cases[] = {
        {4, RootMenuEntry{2, 1}},   {9, RootMenuEntry{10, 0}}, {12, RootMenuEntry{12, 0}}, {14, RootMenuEntry{24, 1}},
        {63, RootMenuEntry{7, 1}},  {87, RootMenuEntry{9, 1}}, {95, RootMenuEntry{23, 1}}, {0, std::nullopt},
        {13, std::nullopt},         {96, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(root_menu_entry(c.id), c.entry);
    }
}

}  // namespace
}  // namespace ostwend::gen
