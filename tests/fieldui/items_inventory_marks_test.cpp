/*
 * Checks item marks against a small catalogue: which items exist, how a sort word and packed mark
 * words become InventoryPreferences, and when they are refused. Building is all or nothing: one
 * bad word gives no preferences at all, so a caller cannot end up with a partly filled set.
 */
#include "fieldui/items/inventory_marks.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend::fieldui;
using ostwend::data::Catalog;

// Equipment 0:5 and 9:1, items 10:5, 13:2 and 14:0. Equipment rows answer only for categories 0..9 and item
// rows only for the others, so 5:10 stands as an item row in the wrong category range.
const Catalog& marks_catalog() {
    // A function-local static, so the catalogue is built once and the returned reference stays
    // good for the tests that follow. If the build fails, value() throws.
    static const Catalog catalog = [] {
        using namespace ostwend::support;
        const std::vector<std::string> rows = {equipment_row(0, 5).text(), equipment_row(9, 1).text(),
                                               item_row(10, 5).text(), item_row(13, 2).text(), item_row(14, 0).text()};
        return ostwend::data::build_catalog(catalog_document(rows).text()).value();
    }();
    return catalog;
}

// The bytes all differ, so a dropped or swapped one would fail the equality check.
constexpr CharacterIdentity MARKS_IDENTITY{0xA0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};

// An id counts only within its category: 5 is known in 0 and 10 but not in 1.
TEST(InventoryMarks, KnownItemsFollowTheCatalogueRowOfTheirCategory) {
    const struct {
        std::uint8_t category;
        std::uint16_t id;
        bool known;
    } cases[] = {{0, 5, true}, {9, 1, true}, {10, 5, true}, {13, 2, true}, {14, 0, true},
                 {0, 6, false}, {10, 6, false}, {1, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.category} << ":" << c.id);
        EXPECT_EQ(item_in_catalog(marks_catalog(), c.id, c.category), c.known);
    }
}

// The sort word holds one byte per tab, lowest byte first: 0x00020102 gives 2, 1, 2, 0, that is
// ByType, ByName, ByType, Unsorted.
TEST(InventoryMarks, BuildsThePreferencesFromPackedWords) {
    const std::vector<std::uint32_t> entries = {pack_item_mark(ItemMark::Junk, 13, 2),
                                                pack_item_mark(ItemMark::Favorite, 0, 5),
                                                pack_item_mark(ItemMark::Favorite, 10, 5)};
    const auto prefs = build_inventory_preferences(marks_catalog(), MARKS_IDENTITY, 0x00020102u, entries);
    ASSERT_TRUE(prefs.has_value());
    EXPECT_TRUE(prefs->valid);
    // Loaded marks do not count as changes; the revision starts at 0 and rises with later toggles.
    EXPECT_EQ(prefs->revision, 0u);
    EXPECT_EQ(prefs->identity, MARKS_IDENTITY);
    EXPECT_EQ(prefs->sort_modes,
              (std::array{SortMode::ByType, SortMode::ByName, SortMode::ByType, SortMode::Unsorted}));
    const std::map<std::pair<std::uint8_t, std::uint16_t>, ItemMark> marks = {
        {{0, 5}, ItemMark::Favorite}, {{10, 5}, ItemMark::Favorite}, {{13, 2}, ItemMark::Junk}};
    EXPECT_EQ(prefs->marks, marks);
}

// 14:0 is in the catalogue, so its refusal comes from the category alone. In 0x02000005 the top
// byte is the mark, here 2, on the known item 0:5. A good word ahead of a bad one does not save
// the set.
TEST(InventoryMarks, RefusesTheWholeFileForAnyBadWord) {
    const std::uint32_t known = pack_item_mark(ItemMark::Favorite, 0, 5);
    const struct {
        const char* name;
        std::uint32_t sorts;
        std::vector<std::uint32_t> entries;
    } cases[] = {
        {"sort byte 3 in the last tab", 0x03020202u, {known}},
        {"sort byte 3 in the first tab", 0x00000003u, {}},
        {"key item category", 0, {pack_item_mark(ItemMark::Favorite, 14, 0)}},
        {"item the catalogue lacks", 0, {known, pack_item_mark(ItemMark::Junk, 10, 6)}},
        {"the same item twice with other marks", 0, {known, pack_item_mark(ItemMark::Junk, 0, 5)}},
        {"mark byte 2", 0, {0x02000005u}},
        {"too many entries", 0, std::vector<std::uint32_t>(MAX_MARKED_ITEMS + 1, known)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(build_inventory_preferences(marks_catalog(), MARKS_IDENTITY, c.sorts, c.entries).has_value());
    }
}

}  // namespace
