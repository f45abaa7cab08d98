/*
 * Checks how a shop or storage window gets its item rows. Stock lists are read by shop kind and
 * area index, and rebuild_item_rows turns a window's kind, action, account choice and tab into
 * rows from the character's lists, the account storage or a shop's stock. The character comes from
 * one helper that passes its entries through build_inventory_rows, so changing an entry or its
 * slot there can shift expectations in several tables. The last test follows the cursor and scroll
 * when the rows under them change.
 */
#include "fieldui/items/stock_rows.hpp"

#include "fieldui/items/inventory_rows.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;
using StockKey = std::pair<std::uint8_t, std::uint16_t>;  // category, id

// Keeps the order of the rows, so comparing the result checks order as well as membership. The
// pair puts the category first while the entries below name the id first: {.id = 3, .category =
// 10} is expected as {10, 3}.
std::vector<StockKey> stock_keys_of(const std::vector<InventoryRow>& rows) {
    std::vector<StockKey> out;
    for (const InventoryRow& r : rows) out.emplace_back(r.category, r.id);
    return out;
}

// A character with items and carried equipment of two tabs in scrambled bag slots, worn pieces, a key item
// and storage of two tabs.
InventoryLists stock_character() {
    CharacterInventory c;
    c.worn = {{.id = 1, .category = 2, .slot = 4}, {.id = 2, .category = 6, .slot = 0}};
    // The listing order differs from the slot order, so a plain copy of the list can't pass. Ids
    // 3, 4 and 9 of the first tab sit in slots 7, 2 and 5 and must come out as 4, 9, 3.
    c.bag = {{.id = 3, .category = 10, .slot = 7, .quantity = 5}, {.id = 4, .category = 12, .slot = 2, .quantity = 1},
             {.id = 6, .category = 2, .slot = 1, .quantity = 1},  {.id = 5, .category = 11, .slot = 0, .quantity = 2},
             {.id = 44, .category = 14, .slot = 84, .quantity = 1}, {.id = 7, .category = 7, .slot = 3, .quantity = 1},
             {.id = 9, .category = 10, .slot = 5, .quantity = 1}};
    // Ids 1 and 2 also occur among the worn pieces under other categories, so an id alone does not
    // identify an entry.
    c.storage = {{.id = 8, .category = 10, .slot = 0, .quantity = 9}, {.id = 1, .category = 8, .slot = 1, .quantity = 1},
                 {.id = 2, .category = 12, .slot = 2, .quantity = 3}};
    // The stamp travels with the built lists and turns up as the window's inventory_key after a
    // rebuild.
    c.stamp = 0x55AA;
    return *build_inventory_rows(inventory_catalog(), c, 2);
}

TEST(StockRows, EachShopAndIndexHasItsList) {
    const struct {
        ShopKind kind;
        std::uint64_t index;
        std::size_t size;
        StockKey first;
        StockKey last;
    } cases[] = {
        {ShopKind::Weapon, 0, 18, {0, 0}, {9, 0}},   {ShopKind::Item, 0, 14, {10, 0}, {10, 11}},
        {ShopKind::Magic, 0, 14, {11, 56}, {11, 30}}, {ShopKind::Weapon, 1, 20, {0, 6}, {9, 42}},
        {ShopKind::Item, 1, 14, {10, 0}, {10, 11}},  {ShopKind::Magic, 1, 14, {11, 56}, {11, 31}},
        {ShopKind::Weapon, 2, 20, {0, 17}, {9, 46}}, {ShopKind::Item, 2, 15, {10, 1}, {10, 11}},
        {ShopKind::Magic, 2, 20, {11, 56}, {11, 33}}, {ShopKind::Weapon, 3, 22, {0, 30}, {9, 50}},
        {ShopKind::Item, 3, 15, {10, 23}, {10, 11}}, {ShopKind::Magic, 3, 20, {11, 56}, {11, 35}},
        {ShopKind::Weapon, 4, 22, {0, 40}, {9, 54}}, {ShopKind::Item, 4, 16, {10, 2}, {10, 11}},
        {ShopKind::Magic, 4, 20, {11, 56}, {11, 71}},
        // Index 5 (the sixth area server) and anything past it read index 4's lists.
        {ShopKind::Weapon, 5, 22, {0, 40}, {9, 54}}, {ShopKind::Magic, 200, 20, {11, 56}, {11, 71}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " index " << c.index);
        const auto stock = shop_stock(c.kind, c.index);
        // This has to be an ASSERT: front() and back() on an empty list would be undefined.
        ASSERT_EQ(stock.size(), c.size);
        EXPECT_EQ(StockKey(stock.front().category, stock.front().id), c.first);
        EXPECT_EQ(StockKey(stock.back().category, stock.back().id), c.last);
    }
    EXPECT_TRUE(shop_stock(ShopKind::Storage, 0).empty());
    EXPECT_TRUE(shop_stock(static_cast<ShopKind>(9), 0).empty());
}

TEST(StockRows, RowsComeFromTheWindowsKindAndAction) {
    const InventoryLists lists = stock_character();
    AccountStorageContents account;
    // item_display_row takes the id before the category, so the first row is {10, 11}. The second,
    // of category 13, does not belong to tab 0 and must be missing when that tab of the account is
    // listed.
    account.rows = {*item_display_row(inventory_catalog(), 11, 10), *item_display_row(inventory_catalog(), 3, 13)};
    // For Storage, second_action false lists the bag to store from and true lists the storage to
    // withdraw from; for Item and Weapon, true lists what can be sold. The account flag changes
    // the source only when withdrawing.
    const struct {
        const char* name;
        ShopKind kind;
        bool second_action;
        bool account;
        bool account_delivered;
        std::uint8_t tab;
        std::vector<StockKey> rows;
    } cases[] = {
        // Items of the tab, then carried equipment, by bag slot; worn pieces and key items never.
        {"selling items", ShopKind::Item, true, false, false, 0, {{12, 4}, {10, 9}, {10, 3}}},
        {"selling equipment", ShopKind::Weapon, true, false, false, 3, {{2, 6}, {7, 7}}},
        {"storing scrolls", ShopKind::Storage, false, false, false, 1, {{11, 5}}},
        {"storing with the account chosen", ShopKind::Storage, false, true, true, 0, {{12, 4}, {10, 9}, {10, 3}}},
        {"withdrawing from the own storage", ShopKind::Storage, true, false, false, 0, {{10, 8}, {12, 2}}},
        {"withdrawing equipment", ShopKind::Storage, true, false, false, 3, {{8, 1}}},
        {"withdrawing from the account", ShopKind::Storage, true, true, true, 0, {{10, 11}}},
        {"the account storage not delivered yet", ShopKind::Storage, true, true, false, 0, {}},
        // The catalogue holds scrolls 0..29 only: the rest of the list is left out.
        {"buying scrolls", ShopKind::Magic, false, false, false, 0, {{11, 0}, {11, 6}, {11, 12}, {11, 18}, {11, 24}}},
        {"a kind past the shops", static_cast<ShopKind>(6), false, false, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopWindow window;
        window.kind = c.kind;
        window.second_action = c.second_action;
        window.account = c.account;
        // Without this assignment account_storage keeps its default. With account set, the rows
        // must then be empty and not fall back to the character's own storage.
        if (c.account_delivered) window.account_storage = account;
        window.tab = c.tab;
        rebuild_item_rows(window, &lists, inventory_catalog());
        EXPECT_EQ(stock_keys_of(window.rows), c.rows);
        // The key is taken over even when a case yields no rows.
        EXPECT_EQ(window.inventory_key, 0x55AAu);
    }
}

TEST(StockRows, TheCursorAndScrollStayOnTheNewRows) {
    const InventoryLists lists = stock_character();
    // The expected values fit a screen of eight rows: 18 rows allow a top of 18 - 8 = 10, so
    // scroll 14 becomes 10 and cursor 40 becomes the last row, 17. Scroll 9 with the cursor at 3
    // drops to 3 to keep the cursor in view.
    const struct {
        const char* name;
        ShopKind kind;
        std::uint64_t cursor, scroll;
        std::uint64_t cursor_after, scroll_after;
    } cases[] = {
        {"within the rows", ShopKind::Weapon, 12, 6, 12, 6},     // 18 rows, last top 10
        {"past the last screen", ShopKind::Weapon, 17, 14, 17, 10},
        {"past the last row", ShopKind::Weapon, 40, 30, 17, 10},
        {"the scroll below the cursor", ShopKind::Weapon, 3, 9, 3, 3},
        {"few rows", ShopKind::Storage, 5, 2, 2, 0},  // storing Items: 3 rows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShopWindow window;
        window.kind = c.kind;
        window.cursor = c.cursor;
        window.scroll = c.scroll;
        rebuild_item_rows(window, &lists, inventory_catalog());
        EXPECT_EQ(window.cursor, c.cursor_after);
        EXPECT_EQ(window.scroll, c.scroll_after);
    }

    // Without lists the rows go and nothing else changes.
    ShopWindow window;
    window.kind = ShopKind::Item;
    window.inventory_key = 9;
    window.cursor = 4;
    rebuild_item_rows(window, &lists, inventory_catalog());
    ASSERT_FALSE(window.rows.empty());
    // The first rebuild replaced the earlier 9 with the lists' stamp, so the marker is set again;
    // otherwise the check below could not show that a null call leaves the key alone.
    window.inventory_key = 9;
    rebuild_item_rows(window, nullptr, inventory_catalog());
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.inventory_key, 9u);
    // The cursor stays at 4 with no rows left, so a reader of rows[cursor] has to check for an
    // empty list first.
    EXPECT_EQ(window.cursor, 4u);
}

}  // namespace
}  // namespace ostwend::fieldui
