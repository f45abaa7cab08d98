/*
 * Checks the helpers that turn addresses, skills, storage entries, keywords and portrait or flag
 * sources into menu labels, rows, sort keys and maps. Catalogue lookups are tested both ways: a
 * complete list gives rows, while one unknown entry makes the whole call fail with a message
 * instead of a shorter list. Other gaps are filled in place, as with unknown keyword words. Each
 * test builds its own input, apart from the shared inventory catalogue, which is only read.
 */
#include "fieldui/lists/menu_entries.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/tables/area_words.hpp"
#include "draw/vertex_list.hpp"
#include "support/catalog_builder.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

// The parsed code is dereferenced without a check, so callers must pass a well-formed member code.
// The id fills the whole player id, which keeps the test addresses distinct.
MemberAddress menu_address(std::string name, std::uint8_t id, std::string_view code) {
    MemberAddress a;
    a.name = std::move(name);
    a.player_id.fill(id);
    a.member_code = *protocol::parse_member_code(code);
    return a;
}

TEST(MenuEntries, TellCandidatesNameTheirCodesWhenNamesClashInAsciiCase) {
    // The first two names are equal once ASCII letters are lowered, so both labels get their
    // codes. A longer or shorter name is no clash, and the last two differ in a non-ASCII letter
    // whose case is not folded. Sharing a member code does not matter either.
    const std::vector<MemberAddress> addresses{
        menu_address("Rowan", 1, "1234-5678-C"), menu_address("rOWAN", 2, "ABCD-EFGH-G"),
        menu_address("Rowan2", 3, "1234-5678-C"), menu_address("Rowa", 4, "1234-5678-C"),
        menu_address("R\xc3\xb6wan", 5, "1234-5678-C"), menu_address("R\xc3\x96wan", 6, "1234-5678-C"),
    };
    std::vector<std::string> labels;
    for (const MemberAddress& a : addresses) labels.push_back(tell_candidate_label(a, addresses));
    EXPECT_EQ(labels, (std::vector<std::string>{"Rowan [1234-5678-C]", "rOWAN [ABCD-EFGH-G]", "Rowan2", "Rowa",
                                                "R\xc3\xb6wan", "R\xc3\x96wan"}));
}

TEST(MenuEntries, SkillRowsSkipTheAwakeningIds) {
    std::vector<std::string> rows;
    for (const std::uint16_t id : {303, 340}) {
        auto row = support::skill_row("normal", id, 0x10000);
        row.set("english_name", support::json_string("Skill " + std::to_string(id)));
        // The cost is derived from the id so that a row can be traced to its skill: 340 / 10 = 34.
        row.set("sp_cost", std::to_string(id / 10));
        rows.push_back(row.text());
    }
    const auto catalog = data::build_catalog(support::catalog_document(rows).text());
    ASSERT_TRUE(catalog.has_value());

    // Ids 304 and 339 are not in the catalogue, yet the call must succeed, so they have to be
    // skipped before the lookup. Their neighbours 303 and 340 are kept, which marks both ends of
    // the skipped range.
    const std::vector<std::uint16_t> ids{303, 304, 339, 340};
    const auto built = collect_skill_rows(ids, *catalog);
    // The streamed error() is evaluated only when the assertion fails, so it is not called on a
    // result that holds rows.
    ASSERT_TRUE(built.has_value()) << built.error();
    ASSERT_EQ(built->size(), 2u);
    EXPECT_EQ((*built)[0].name, "Skill 303");
    EXPECT_EQ((*built)[1].id, 340);
    EXPECT_EQ((*built)[1].kind, InventoryRowKind::Skill);
    EXPECT_EQ((*built)[1].sp_cost, 34);
    EXPECT_EQ((*built)[1].type_flags, 0x10000);
    EXPECT_FALSE((*built)[1].quantity.has_value());
    EXPECT_FALSE((*built)[1].stats.has_value());

    // Id 341 lies past the skipped range and is really missing, so the call fails even though 303
    // and 340 could be resolved.
    const std::vector<std::uint16_t> with_missing{303, 341, 340};
    const auto failed = collect_skill_rows(with_missing, *catalog);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "available skill is missing from the Lathrim catalog");
}

TEST(MenuEntries, StorageRowsByCategory) {
    const data::Catalog& catalog = support::inventory_catalog();
    // The category decides the kind of row: 9 becomes equipment with stats, 10 becomes an item.
    // The slots must be carried over from the entries and not renumbered from 0.
    const std::vector<InventoryEntry> entries{{.id = 3, .category = 9, .slot = 5, .quantity = 1},
                                              {.id = 4, .category = 10, .slot = 6, .quantity = 12}};
    const auto rows = storage_rows(entries, catalog);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].kind, InventoryRowKind::BagEquipment);
    EXPECT_TRUE((*rows)[0].stats.has_value());
    EXPECT_EQ((*rows)[0].slot, 5);
    EXPECT_EQ((*rows)[1].kind, InventoryRowKind::Item);
    EXPECT_EQ((*rows)[1].id, 4);
    EXPECT_EQ((*rows)[1].category, 10);
    EXPECT_EQ((*rows)[1].slot, 6);
    EXPECT_EQ((*rows)[1].quantity, 12);

    const std::vector<InventoryEntry> missing{entries[0], {.id = 999, .category = 11, .slot = 0, .quantity = 1}};
    const auto failed = storage_rows(missing, catalog);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "storage definition is missing from the Lathrim catalog");
}

TEST(MenuEntries, SortKeysLowerAsciiOnly) {
    // The accented capital must keep its bytes, since only ASCII letters are lowered. The hex
    // escape ends before the l because that is not a hex digit; a letter from a to f there would
    // be read as part of it.
    InventoryRow a{.name = "Zeal \xc3\x89lan"};
    a.category = 11;
    a.id = 7;
    InventoryRow b{.name = "apple"};
    const std::vector<const InventoryRow*> rows{&a, &b};
    const auto keys = row_sort_keys(rows);
    ASSERT_EQ(keys.size(), 2u);
    // The last field is the row's position in the input. The keys are returned unsorted, so "zeal"
    // stays ahead of "apple".
    EXPECT_EQ(keys[0], (RowSortKey{"zeal \xc3\x89lan", 11, 7, 0}));
    EXPECT_EQ(keys[1], (RowSortKey{"apple", 0, 0, 1}));

    const std::vector<std::string_view> names{"B-Side", "b-side", "a"};
    const auto named = name_sort_keys(names);
    // Two names that are equal after lowering still give distinct keys through their positions, so
    // sorting by key keeps their input order.
    EXPECT_EQ(named, (std::vector<NameSortKey>{{"b-side", 0}, {"b-side", 1}, {"a", 2}}));
}

TEST(MenuEntries, KeywordTextsReadTheWordNames) {
    // Rows by (slot, id); the names follow the rows' positions.
    std::vector<data::WordRow> rows(4);
    rows[0] = {.slot = 0, .id = 10};
    rows[1] = {.slot = 1, .id = 10};
    rows[2] = {.slot = 2, .id = 11};
    rows[3] = {.slot = 1, .id = 12};
    const std::vector<std::string> names{"Bright", "Silent", "Grove", "Hollow"};
    // Each word is looked up by its position as the slot together with its id. In {11, 12, 10},
    // slot 0 has no id 11, slot 1 has id 12 in row 3, "Hollow", and slot 2 has no id 10, giving "?
    // Hollow ?".
    const std::vector<std::array<std::uint32_t, 3>> keywords{{10, 10, 11}, {10, 11, 11}, {11, 12, 10}};
    EXPECT_EQ(format_keyword_text(keywords, rows, names),
              (std::vector<std::string>{"Bright Silent Grove", "Bright ? Grove", "? Hollow ?"}));

    // A row past the name table reads "?" too.
    const std::vector<std::string> short_names{"Bright"};
    EXPECT_EQ(format_keyword_text(keywords, rows, short_names), (std::vector<std::string>{"Bright ? ?", "Bright ? ?", "? ? ?"}));
}

TEST(MenuEntries, SeparatorLinesPairTheirEnds) {
    EXPECT_TRUE(line_vertices(4.0f, 90.0f, 128, {}).empty());
    // The lowest byte of the colour is red: 0x302010 gives 0x10, 0x20, 0x30. The alpha comes from
    // the third argument.
    const std::vector<SeparatorLine> lines{{10.5f, 0x302010}, {20.0f, 0x0000FF}};
    const auto v = line_vertices(4.0f, 90.0f, 64, lines);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].x, 4.0f);
    EXPECT_EQ(v[1].x, 90.0f);
    EXPECT_EQ(v[1].y, 10.5f);
    EXPECT_EQ(v[0].rgba, (std::array<std::uint8_t, 4>{0x10, 0x20, 0x30, 64}));
    EXPECT_EQ(v[3].rgba, (std::array<std::uint8_t, 4>{0xFF, 0, 0, 64}));
    EXPECT_EQ(v[2].y, 20.0f);
}

TEST(MenuEntries, PortraitAndFlagMaps) {
    PlayerId one{};
    one.fill(1);
    PlayerId two{};
    two.fill(2);
    const SkinRecord first{.texture = draw::GeneratedTexture{1}, .height = 16};
    const SkinRecord later{.texture = draw::GeneratedTexture{3}, .height = 32};
    const SkinRecord card{.texture = draw::GeneratedTexture{9}, .height = 8};
    // Player one appears twice, and the later skin replaces the first. The third member of each
    // source must not end up in the map.
    const std::vector<PortraitSource> sources{{first, one, card}, {first, two, card}, {later, one, card}};
    const auto skins = collect_portrait_skins(sources);
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins.at(one), later);
    EXPECT_EQ(skins.at(two), first);

    // The map is built anew for each call because collect_flag_map receives it by move.
    const auto flags_of = [](bool captured) {
        std::map<FlagKey, FlagSource> source;
        source[{1, 2}] = {{"x"}, 1};
        source[{-3, 4}] = {{}, 1};
        source[{5, -6}] = {{"y"}, 0};
        return collect_flag_map(std::move(source), captured);
    };
    // A zero number gives false in both modes. An empty first member matters only when captured is
    // true, so {-3, 4} is the one key that changes between the two calls.
    EXPECT_EQ(flags_of(true), (std::map<FlagKey, bool>{{{1, 2}, true}, {{-3, 4}, false}, {{5, -6}, false}}));
    EXPECT_EQ(flags_of(false), (std::map<FlagKey, bool>{{{1, 2}, true}, {{-3, 4}, true}, {{5, -6}, false}}));
}

}  // namespace
