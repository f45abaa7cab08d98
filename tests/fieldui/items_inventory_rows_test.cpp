/*
 * Checks the path from a character's stored entries to the lists a page shows.
 * build_inventory_rows joins worn, bag, storage and skill entries with the catalogue, the collect
 * functions pick the rows for a page and tab, and sort_inventory_rows orders them by that tab's
 * mode. Picked rows are pointers into the InventoryLists, so the lists must outlive them and keep
 * their vectors unchanged. Item marks live apart from the rows, in InventoryPreferences, and the
 * last tests toggle and list them there.
 */
#include "fieldui/items/inventory_rows.hpp"

#include "fieldui/items/inventory_marks.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// Enough of a row to tell which entry it came from, without names, stats or quantities, so an
// expected list shows only kind, key and order.
struct RowKey {
    InventoryRowKind kind;
    std::uint8_t category;
    std::uint16_t id;
    std::uint8_t slot;
    friend bool operator==(const RowKey&, const RowKey&) = default;
};

std::vector<RowKey> keys_of(const std::vector<InventoryRow>& rows) {
    std::vector<RowKey> out;
    for (const InventoryRow& r : rows) out.push_back({r.kind, r.category, r.id, r.slot});
    return out;
}

// Reads through the pointers, so the lists the refs were collected from must still be alive.
std::vector<std::pair<std::uint8_t, std::uint16_t>> ids_of(const RowRefs& rows) {
    std::vector<std::pair<std::uint8_t, std::uint16_t>> out;
    for (const InventoryRow* r : rows) out.emplace_back(r->category, r->id);
    return out;
}

// The bag mixes items, equipment and a key item so that the build has to split it, and storage
// holds one item and one piece of equipment. Skill 305 stands between two ordinary skills and must
// drop out.
CharacterInventory small_character() {
    CharacterInventory c;
    c.worn = {{.id = 1, .category = 0, .slot = 4}, {.id = 2, .category = 6, .slot = 0}};
    c.bag = {{.id = 3, .category = 10, .slot = 0, .quantity = 5},
             {.id = 2, .category = 0, .slot = 1, .quantity = 1},
             {.id = 44, .category = 14, .slot = 40, .quantity = 1},
             {.id = 5, .category = 7, .slot = 2, .quantity = 1}};
    c.storage = {{.id = 4, .category = 11, .slot = 0, .quantity = 9}, {.id = 1, .category = 8, .slot = 1, .quantity = 1}};
    c.skills = {3, 305, 7};
    c.stamp = 77;
    return c;
}

// Equipment rows are the worn pieces first, then the bag's equipment, each in stored order, and
// the rest of the bag goes to item_rows. Storage keeps both kinds in one list. Skill 305 is
// dropped without an error or a gap.
TEST(InventoryRows, BuildsEveryListInOrder) {
    const auto lists = build_inventory_rows(inventory_catalog(), small_character(), 0);
    ASSERT_TRUE(lists.has_value()) << lists.error();
    using K = InventoryRowKind;
    EXPECT_EQ(keys_of(lists->equipment_rows),
              (std::vector<RowKey>{{K::Worn, 0, 1, 4}, {K::Worn, 6, 2, 0}, {K::BagEquipment, 0, 2, 1},
                                   {K::BagEquipment, 7, 5, 2}}));
    EXPECT_EQ(keys_of(lists->item_rows), (std::vector<RowKey>{{K::Item, 10, 3, 0}, {K::Item, 14, 44, 40}}));
    EXPECT_EQ(keys_of(lists->storage_rows), (std::vector<RowKey>{{K::Item, 11, 4, 0}, {K::BagEquipment, 8, 1, 1}}));
    EXPECT_EQ(keys_of(lists->skill_rows), (std::vector<RowKey>{{K::Skill, 0, 3, 0}, {K::Skill, 0, 7, 0}}));
    EXPECT_EQ(lists->stamp, 77u);
    EXPECT_EQ(lists->bag_count, 3u);  // the key item does not count

    const InventoryRow& worn = lists->equipment_rows[0];
    EXPECT_EQ(worn.name, "Blade 01");
    EXPECT_EQ(worn.description, "Keen  edge  #YRare#W\nForged long ago.");
    EXPECT_EQ(worn.stats->skill_ids, (std::array<std::int16_t, 7>{12, -1, -1, 340, -1, 303, -1}));
    // A worn piece has no quantity at all, while a piece in the bag has 1.
    EXPECT_FALSE(worn.quantity.has_value());
    EXPECT_EQ(worn.tab, 3);
    EXPECT_EQ(worn.icon, 0);
    EXPECT_EQ(lists->equipment_rows[3].icon, 12);
    EXPECT_EQ(lists->equipment_rows[2].equipable, 1);
    EXPECT_EQ(lists->equipment_rows[2].quantity, 1);

    const InventoryRow& tonic = lists->item_rows[0];
    EXPECT_EQ(tonic.quantity, 5);
    EXPECT_FALSE(tonic.stats.has_value());
    EXPECT_EQ(tonic.description, "A test row.");
    EXPECT_EQ(tonic.tab, 0);
    EXPECT_EQ(lists->item_rows[1].tab, ROW_NO_TAB);
    EXPECT_EQ(lists->item_rows[1].icon, 8);

    EXPECT_EQ(lists->storage_rows[0].quantity, 9);
    // 8:1 has level 1 + 1 % 3 = 2, which class 0 can wear from the bag, as 7:1 shows in the test
    // of class and armour weight. In storage equipable is 0 all the same.
    EXPECT_EQ(lists->storage_rows[1].equipable, 0);
    EXPECT_TRUE(lists->storage_rows[1].stats.has_value());
    EXPECT_EQ(lists->skill_rows[0].sp_cost, 12);
    EXPECT_EQ(lists->skill_rows[0].type_flags, 0x10000);  // skill 3: the Buff bit
    EXPECT_EQ(lists->skill_rows[0].name, "Skill 003");
}

// The text names the source of the bad entry, so each case breaks one entry of a fresh character.
// Category 15 lies above the equipment categories 0 to 9, so it is reported as a missing item and
// not as missing equipment.
TEST(InventoryRows, AMissingCatalogueEntryStopsTheBuild) {
    const struct {
        const char* text;
        std::function<void(CharacterInventory&)> break_it;
    } cases[] = {
        {"loadout definition is missing from the Lathrim catalog",
         [](CharacterInventory& c) { c.worn[1].id = 20; }},
        {"inventory item is missing from the Lathrim catalog", [](CharacterInventory& c) { c.bag[0].id = 30; }},
        {"inventory item is missing from the Lathrim catalog",
         [](CharacterInventory& c) { c.bag[0].category = 15; }},
        {"inventory equipment is missing from the Lathrim catalog",
         [](CharacterInventory& c) { c.bag[1].id = 20; }},
        {"available skill is missing from the Lathrim catalog", [](CharacterInventory& c) { c.skills[2] = 250; }},
        {"storage definition is missing from the Lathrim catalog",
         [](CharacterInventory& c) { c.storage[1].id = 99; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CharacterInventory character = small_character();
        c.break_it(character);
        const auto lists = build_inventory_rows(inventory_catalog(), character, 0);
        ASSERT_FALSE(lists.has_value());
        EXPECT_EQ(lists.error(), c.text);
    }
    // Awakening skills are left out before the catalogue is asked.
    CharacterInventory awakening = small_character();
    awakening.skills = {304, 339};
    EXPECT_TRUE(build_inventory_rows(inventory_catalog(), awakening, 0).has_value());
}

// A weapon fits the class with its category's number: 3 fits class 3 and 5 fits class 5. Armour
// goes by level: 7:2 has 1 + 2 % 3 = 3 and fits classes 1 to 3, 7:1 has level 2 and adds classes 0
// and 4, and 9:0 has level 1 and adds class 5.
TEST(InventoryRows, EquipableFollowsClassAndArmourWeight) {
    // Armour entry e has level 1 + e % 3: entry 2 is heavy (3), entry 1 medium, entry 0 light.
    const struct {
        std::uint8_t category;
        std::uint16_t id;
        std::array<std::uint8_t, 7> by_class;  // classes 0..5, then no class
    } cases[] = {
        {7, 2, {0, 1, 1, 1, 0, 0, 0}},
        {7, 1, {1, 1, 1, 1, 1, 0, 0}},
        {9, 0, {1, 1, 1, 1, 1, 1, 0}},
        {3, 0, {0, 0, 0, 1, 0, 0, 0}},
        {5, 4, {0, 0, 0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        for (std::uint8_t cls = 0; cls < 7; ++cls) {
            SCOPED_TRACE(testing::Message() << int{c.category} << ":" << c.id << " class " << int{cls});
            CharacterInventory character;
            character.bag = {{.id = c.id, .category = c.category, .slot = 0, .quantity = 1}};
            // Index 6 of the table stands for a character without a class, for whom none of these
            // pieces is equipable.
            const auto lists = build_inventory_rows(inventory_catalog(), character, cls == 6 ? NO_CLASS : cls);
            ASSERT_TRUE(lists.has_value());
            EXPECT_EQ(lists->equipment_rows.at(0).equipable, c.by_class[cls]);
        }
    }
}

// Marks are cut out of the first line and a single one is put back at its end after a space.
// "Sharp #YRare#W edge" keeps both spaces around the cut, and "Keen #YRare#W" ends with its own
// space plus the added one. A newline with nothing behind it is dropped when a mark was moved, but
// "Plain\n" stays as it is. Marks on a later line are not touched.
TEST(EquipmentDescription, MovesTheRareMarkToTheFirstLinesEnd) {
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"#YRare#W A blade #YRare#W\nOld", " A blade  #YRare#W\nOld"},
        {"Sharp #YRare#W edge", "Sharp  edge #YRare#W"},
        {"Keen #YRare#W\n", "Keen  #YRare#W"},
        {"Plain\n", "Plain\n"},
        {"Plain\nnot #YRare#W here", "Plain\nnot #YRare#W here"},
        {"", ""},
        {"#YRare#W", " #YRare#W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(equipment_description(c.text), c.shown);
    }
}

TEST(ItemDisplayRow, RowsForKeysWithoutAnEntry) {
    // The id comes before the category here: (1, 0) is the blade 0:1, and (44, 14) the key item
    // 14:44. The kind is Item even for equipment, which still carries its stats, and there is no
    // quantity because no stored entry stands behind the row.
    const auto blade = item_display_row(inventory_catalog(), 1, 0);
    ASSERT_TRUE(blade.has_value());
    EXPECT_EQ(blade->kind, InventoryRowKind::Item);
    EXPECT_EQ(blade->slot, 0);
    EXPECT_TRUE(blade->stats.has_value());
    EXPECT_FALSE(blade->quantity.has_value());
    EXPECT_EQ(blade->description, "Keen  edge  #YRare#W\nForged long ago.");

    const auto key = item_display_row(inventory_catalog(), 44, 14);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->icon, 8);
    EXPECT_EQ(key->tab, ROW_NO_TAB);

    EXPECT_FALSE(item_display_row(inventory_catalog(), 20, 0).has_value());
    EXPECT_FALSE(item_display_row(inventory_catalog(), 0, 15).has_value());
    // Icon 0 is also the icon of the blade's category 0, so it does not mark an unknown category
    // by itself; ROW_NO_TAB does not either, since key items have it too.
    for (const std::uint8_t category : {15, 200, 255}) {
        EXPECT_EQ(category_icon(category), 0);
        EXPECT_EQ(category_tab(category), ROW_NO_TAB);
    }
}

// class_index picks both the character and the class the rows are built for. If the build fails,
// value() throws, so a test stops there instead of going on with empty lists.
InventoryLists full_lists(std::uint8_t class_index = 1) {
    return build_inventory_rows(inventory_catalog(), support::full_character_inventory(class_index), class_index)
        .value();
}

// Flag 0x1 leads to tab 0, 0x2 to tab 1, 0x40000 to tab 2, 0x10000 to tab 3 and 0x20000 to tab 4.
// Skill 13 has two of them and is listed in tabs 0 and 4, while 10, with 0x2 and 0x10000, is in
// tab 3 only. Two ids go against their flags: 2 has the same flag as 9 but is in no tab, and 179
// is in tab 2 instead of 3.
TEST(CollectRows, SkillTabsPickTheirFlags) {
    InventoryLists lists;
    const auto skill = [](std::uint16_t id, std::int32_t flags) {
        return InventoryRow{.type_flags = flags, .kind = InventoryRowKind::Skill, .id = id};
    };
    lists.skill_rows = {skill(1, 0x1),      skill(2, 0x2),     skill(9, 0x2),     skill(10, 0x10002),
                        skill(11, 0x40000), skill(179, 0x10000), skill(12, 0x10000), skill(13, 0x20001)};
    lists.skill_rows.push_back(InventoryRow{.kind = InventoryRowKind::Skill, .id = 14});  // no flags: never listed
    const std::vector<std::vector<std::uint16_t>> expected = {{1, 13}, {9}, {11, 179}, {10, 12}, {13}, {}};
    for (std::uint64_t tab = 0; tab < expected.size(); ++tab) {
        SCOPED_TRACE(tab);
        std::vector<std::uint16_t> ids;
        for (const InventoryRow* r : collect_skill_rows(lists, tab)) ids.push_back(r->id);
        EXPECT_EQ(ids, expected[tab]);
    }
}

// The ids sit at the edges of the groups, such as 25 and 26, or 61 and 62. Tab 3 takes 44 and 45
// out of the middle of tab 0's run, and 42 and 62 are in no tab. Rows come out by rising id
// whatever the list order: 61 is listed first and ends last in its group.
TEST(CollectRows, KeyItemGroups) {
    InventoryLists lists;
    for (const std::uint16_t id : {61, 44, 42, 0, 43, 26, 62, 45, 25, 46, 41}) {
        lists.item_rows.push_back(InventoryRow{.id = id, .category = 14});
    }
    lists.item_rows.push_back(InventoryRow{.id = 43, .category = 13});  // not a key item
    const std::vector<std::vector<std::uint16_t>> expected = {{43, 46, 61}, {26, 41}, {0, 25}, {44, 45}, {}};
    for (std::uint64_t tab = 0; tab < expected.size(); ++tab) {
        SCOPED_TRACE(tab);
        std::vector<std::uint16_t> ids;
        for (const InventoryRow* r : collect_key_item_rows(lists, tab)) ids.push_back(r->id);
        EXPECT_EQ(ids, expected[tab]);
    }
}

// Nothing is sorted at this stage: 10:0 is followed by 12:2, so the order within a tab is settled
// only by sort_inventory_rows.
TEST(CollectRows, TabRowsTakeItemsThenBagEquipment) {
    const InventoryLists lists = full_lists();
    const RowRefs equipment = collect_tab_rows(lists, 3);
    ASSERT_EQ(equipment.size(), 10u);  // the bag's equipment; the worn pieces never
    for (const InventoryRow* r : equipment) EXPECT_EQ(r->kind, InventoryRowKind::BagEquipment);
    const RowRefs items = collect_tab_rows(lists, 0);  // categories 10 and 12
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(ids_of(items).front(), (std::pair<std::uint8_t, std::uint16_t>{10, 0}));
    EXPECT_EQ(ids_of(items)[1], (std::pair<std::uint8_t, std::uint16_t>{12, 2}));
}

// The slot here counts like a tab of the equipment page: 0 is the weapon, 1 to 4 are categories 6
// to 9, and 9 is held to the last one. The worn piece leads, and the bag's pieces follow. Without
// a class no carried weapon fits, which leaves only the worn 1:1.
TEST(CollectRows, SlotRowsOfTheEquipmentPage) {
    const InventoryLists lists = full_lists(1);
    const struct {
        std::uint64_t slot;
        std::uint8_t class_index;
        std::vector<std::pair<std::uint8_t, std::uint16_t>> rows;
    } cases[] = {
        {0, 1, {{1, 1}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9}}},
        {0, NO_CLASS, {{1, 1}}},
        {1, 1, {{6, 2}, {6, 13}}},
        {2, 1, {{7, 3}, {7, 10}, {7, 14}}},
        {3, 1, {{8, 4}, {8, 11}}},
        {4, 1, {{9, 5}, {9, 12}}},
        {9, 1, {{9, 5}, {9, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " class " << int{c.class_index});
        EXPECT_EQ(ids_of(collect_slot_rows(lists, c.slot, c.class_index)), c.rows);
    }
}

// Missing lists, an unknown page and a tab past the skill groups must all give an empty result.
// For the item pages the tab picks both the rows and the sort mode, and the equipment page uses
// its tab as the slot.
TEST(CollectRows, PagesChooseTheirRows) {
    const InventoryLists lists = full_lists();
    InventoryPreferences prefs;
    prefs.sort_modes[0] = SortMode::ByType;
    EXPECT_TRUE(collect_list_rows(nullptr, prefs, PAGE_ITEMS, 0, 1).empty());
    EXPECT_TRUE(collect_list_rows(&lists, prefs, 6, 0, 1).empty());
    EXPECT_TRUE(collect_list_rows(&lists, prefs, PAGE_SKILLS, 5, 1).empty());
    const RowRefs items = collect_list_rows(&lists, prefs, PAGE_ITEMS, 0, 1);
    ASSERT_EQ(items.size(), 10u);
    EXPECT_TRUE(std::ranges::is_sorted(items, {}, [](const InventoryRow* r) { return std::pair{r->category, r->id}; }));
    // RowRefs hold pointers, so this demands the very same rows in the same order, not merely
    // equal ones.
    EXPECT_EQ(collect_list_rows(&lists, prefs, PAGE_DISCARD, 0, 1), items);
    EXPECT_EQ(collect_list_rows(&lists, prefs, PAGE_KEY_ITEMS, 0, 1).size(), 5u);  // 43, 46..49
    EXPECT_EQ(collect_list_rows(&lists, prefs, PAGE_EQUIPMENT, 1, 1), collect_slot_rows(lists, 1, 1));
    EXPECT_EQ(collect_list_rows(&lists, prefs, PAGE_SKILLS, 0, 1), collect_skill_rows(lists, 0));
}

InventoryRow named(std::string name, std::uint8_t category, std::uint16_t id) {
    return InventoryRow{.name = std::move(name), .id = id, .category = category};
}

// Sets the mode for the tested tab alone, with tabs past 3 stored in the last of the four places.
// The category and id in each string tell rows of the same name apart.
std::vector<std::string> sorted_names(const std::vector<InventoryRow>& rows, SortMode mode, std::uint64_t tab) {
    InventoryPreferences prefs;
    prefs.sort_modes[std::min<std::uint64_t>(tab, 3)] = mode;
    RowRefs refs;
    for (const InventoryRow& r : rows) refs.push_back(&r);
    sort_inventory_rows(prefs, refs, tab);
    std::vector<std::string> out;
    for (const InventoryRow* r : refs) out.push_back(r->name + "/" + std::to_string(r->category) + ":" + std::to_string(r->id));
    return out;
}

// Names are compared in lower case: "[" comes before "a" in ASCII but after "Z", and here it leads
// "apple". Equal names fall back to category and then id, giving 1:3, 1:7, 3:2. Bytes count as
// unsigned, so the 0xC3 that starts the last name follows the letters instead of going ahead of
// them.
TEST(SortRows, ByNameByTypeAndUnsorted) {
    const std::vector<InventoryRow> rows = {named("Sword II", 0, 1), named("apple", 12, 4), named("Banana", 10, 9),
                                            named("Sword", 3, 2),    named("sword", 1, 7),  named("Sword", 1, 3),
                                            named("[x", 10, 1),      named("\xc3\xa9t", 10, 2)};
    EXPECT_EQ(sorted_names(rows, SortMode::ByName, 0),
              (std::vector<std::string>{"[x/10:1", "apple/12:4", "Banana/10:9", "Sword/1:3", "sword/1:7", "Sword/3:2",
                                        "Sword II/0:1", "\xc3\xa9t/10:2"}));
    EXPECT_EQ(sorted_names(rows, SortMode::ByType, 7),  // tabs past 3 use the Equipment tab's mode
              (std::vector<std::string>{"Sword II/0:1", "Sword/1:3", "sword/1:7", "Sword/3:2", "[x/10:1",
                                        "\xc3\xa9t/10:2", "Banana/10:9", "apple/12:4"}));
    // Unsorted keeps the rows in the order they were given.
    const std::vector<std::string> listed = sorted_names(rows, SortMode::Unsorted, 1);
    EXPECT_EQ(listed.front(), "Sword II/0:1");
    EXPECT_EQ(listed.back(), "\xc3\xa9t/10:2");
    // A mode value outside the known three is accepted and leaves the rows as listed.
    EXPECT_EQ(sorted_names(rows, static_cast<SortMode>(9), 2), listed);
}

// rows holds name, category and id. order gives, for each place after the sort, the index that row
// had before it.
struct SortCase {
    std::vector<std::tuple<const char*, std::uint8_t, std::uint16_t>> rows;
    std::vector<std::size_t> order;
};

TEST(SortRows, NameOrderAgreesWithTheModel) {
    const std::vector<SortCase> cases = {
#include "row_sort_cases.inc"
    };
    InventoryPreferences prefs;
    prefs.sort_modes[1] = SortMode::ByName;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        std::vector<InventoryRow> rows;
        for (const auto& [name, category, id] : cases[n].rows) rows.push_back(named(name, category, id));
        // Pointers are taken only once rows is full, since a push_back could move the elements. As
        // the vector is contiguous, subtracting rows.data() below recovers each row's original
        // index.
        RowRefs refs;
        for (const InventoryRow& r : rows) refs.push_back(&r);
        sort_inventory_rows(prefs, refs, 1);
        std::vector<std::size_t> order;
        for (const InventoryRow* r : refs) order.push_back(static_cast<std::size_t>(r - rows.data()));
        EXPECT_EQ(order, cases[n].order);
    }
}

// The result owns its rows, unlike RowRefs, so it can outlive the lists it was copied from.
TEST(CloneBagEquipment, CopiesOnlyBagEquipment) {
    const InventoryLists lists = full_lists();
    const std::vector<InventoryRow> copies = clone_bag_equipment_rows(lists.equipment_rows);
    ASSERT_EQ(copies.size(), 10u);
    EXPECT_EQ(copies.front(), lists.equipment_rows[5]);  // after the five worn rows
}

// 0 is the value of the Favorite mark and not a sign of no mark, so an unmarked item has to be
// checked against NO_ITEM_MARK. Replacing a mark is one change, not a removal and an addition, so
// three toggles make revision 3.
TEST(ItemMarks, ToggleReplacesRemovesAndCountsEachChange) {
    InventoryPreferences prefs;
    toggle_item_mark(prefs, 4, 10, ItemMark::Junk);
    EXPECT_EQ(preference_mark(prefs, 4, 10), 1);
    toggle_item_mark(prefs, 4, 10, ItemMark::Favorite);  // replaces the Junk mark
    EXPECT_EQ(preference_mark(prefs, 4, 10), 0);
    toggle_item_mark(prefs, 4, 10, ItemMark::Favorite);  // the same mark again removes it
    EXPECT_EQ(preference_mark(prefs, 4, 10), NO_ITEM_MARK);
    EXPECT_TRUE(prefs.marks.empty());
    EXPECT_EQ(prefs.revision, 3u);
    EXPECT_EQ(preference_mark(prefs, 4, 11), NO_ITEM_MARK);
}

// The number in each pair is the category shifted left by 16 with the id below it: 13:2 gives
// 0xD0002 and 10:0 gives 0xA0000. The list follows that number and not the order of writing, so
// 0:3 comes first. The Favorite 10:1 is left out.
TEST(ItemMarks, JunkNamesInKeyOrderSkippingUnknownItems) {
    InventoryPreferences prefs;
    prefs.marks = {{{13, 2}, ItemMark::Junk},
                   {{0, 3}, ItemMark::Junk},
                   {{0, 99}, ItemMark::Junk},  // not in the catalogue
                   {{10, 1}, ItemMark::Favorite},
                   {{10, 0}, ItemMark::Junk}};
    const std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {0x00003, "Blade 03"}, {0xA0000, "Elixir 100"}, {0xD0002, "Elixir 98"}};
    EXPECT_EQ(junk_item_names(inventory_catalog(), prefs), expected);
}

}  // namespace
}  // namespace ostwend::fieldui
