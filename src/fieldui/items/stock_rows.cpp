/*
 * Fills the row list of a shop or storage window and keeps its cursor within it. The rows come
 * from one of four sources: fixed stock tables resolved through the catalogue, the character's
 * bag, its storage, or the account storage. The window's kind and its chosen action pick the
 * source, and all but the stock tables are filtered by the window's tab. The rows are copies, so
 * the window does not depend on the inventory lists once it is filled.
 */
#include "fieldui/items/stock_rows.hpp"

#include "fieldui/items/inventory_rows.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

// Rows of this category and above are kept out of the bag list.
constexpr std::uint8_t STOCK_KEY_ITEM_CATEGORY = 14;

// Each pair is a category, then an id within it: the second number runs up to 71, while categories
// end at 14. The order here is the order on screen, as the stock is never sorted.
constexpr StockEntry STOCK_WEAPON_0[] = {
    {0, 0}, {0, 2}, {0, 3}, {1, 0}, {1, 3}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 3}, {4, 0}, {4, 2}, {5, 0}, {5, 1},
    {6, 0}, {7, 0}, {8, 0}, {9, 0}
};
constexpr StockEntry STOCK_ITEM_0[] = {
    {10, 0}, {10, 18}, {10, 3}, {10, 4}, {10, 5}, {12, 0}, {12, 1}, {12, 2}, {10, 6}, {10, 7}, {10, 8}, {10, 9},
    {10, 10}, {10, 11}
};
// Ids 42 to 47 appear in the magic tables 0, 2 and 4, and ids 48 to 53 in 1 and 3. Ids 0 to 35 are
// shared out over the tables 0 to 3 without overlap.
constexpr StockEntry STOCK_MAGIC_0[] = {
    {11, 56}, {11, 57}, {11, 42}, {11, 43}, {11, 44}, {11, 45}, {11, 46}, {11, 47}, {11, 0}, {11, 6}, {11, 12}, {11,
    18}, {11, 24}, {11, 30}
};
constexpr StockEntry STOCK_WEAPON_1[] = {
    {0, 6}, {0, 7}, {1, 6}, {2, 6}, {2, 7}, {3, 6}, {4, 5}, {5, 6}, {6, 1}, {6, 21}, {6, 41}, {7, 2}, {7, 22}, {7,
    42}, {8, 1}, {8, 21}, {8, 41}, {9, 2}, {9, 22}, {9, 42}
};
// The entries equal those of STOCK_ITEM_0, but the table is separate, so a change to one shop does
// not reach the other.
constexpr StockEntry STOCK_ITEM_1[] = {
    {10, 0}, {10, 18}, {10, 3}, {10, 4}, {10, 5}, {12, 0}, {12, 1}, {12, 2}, {10, 6}, {10, 7}, {10, 8}, {10, 9},
    {10, 10}, {10, 11}
};
constexpr StockEntry STOCK_MAGIC_1[] = {
    {11, 56}, {11, 57}, {11, 48}, {11, 49}, {11, 50}, {11, 51}, {11, 52}, {11, 53}, {11, 1}, {11, 7}, {11, 13}, {11,
    19}, {11, 25}, {11, 31}
};
constexpr StockEntry STOCK_WEAPON_2[] = {
    {0, 17}, {0, 18}, {1, 18}, {2, 23}, {2, 24}, {3, 18}, {4, 18}, {5, 18}, {6, 6}, {6, 27}, {6, 46}, {7, 6}, {7,
    27}, {7, 46}, {8, 6}, {8, 27}, {8, 46}, {9, 6}, {9, 27}, {9, 46}
};
constexpr StockEntry STOCK_ITEM_2[] = {
    {10, 1}, {10, 18}, {10, 19}, {10, 3}, {10, 4}, {10, 5}, {12, 0}, {12, 1}, {12, 2}, {10, 6}, {10, 7}, {10, 8},
    {10, 9}, {10, 10}, {10, 11}
};
constexpr StockEntry STOCK_MAGIC_2[] = {
    {11, 56}, {11, 58}, {11, 42}, {11, 43}, {11, 44}, {11, 45}, {11, 46}, {11, 47}, {11, 2}, {11, 3}, {11, 8}, {11,
    9}, {11, 14}, {11, 15}, {11, 20}, {11, 21}, {11, 26}, {11, 27}, {11, 32}, {11, 33}
};
constexpr StockEntry STOCK_WEAPON_3[] = {
    {0, 30}, {0, 31}, {0, 32}, {1, 32}, {2, 41}, {2, 42}, {2, 43}, {3, 32}, {4, 32}, {5, 32}, {6, 10}, {6, 30}, {6,
    50}, {7, 10}, {7, 30}, {7, 50}, {8, 10}, {8, 30}, {8, 50}, {9, 10}, {9, 30}, {9, 50}
};
constexpr StockEntry STOCK_ITEM_3[] = {
    {10, 23}, {10, 18}, {10, 19}, {10, 3}, {10, 4}, {10, 5}, {12, 0}, {12, 1}, {12, 2}, {10, 6}, {10, 7}, {10, 8},
    {10, 9}, {10, 10}, {10, 11}
};
constexpr StockEntry STOCK_MAGIC_3[] = {
    {11, 56}, {11, 58}, {11, 48}, {11, 49}, {11, 50}, {11, 51}, {11, 52}, {11, 53}, {11, 4}, {11, 5}, {11, 10}, {11,
    11}, {11, 16}, {11, 17}, {11, 22}, {11, 23}, {11, 28}, {11, 29}, {11, 34}, {11, 35}
};
constexpr StockEntry STOCK_WEAPON_4[] = {
    {0, 40}, {0, 41}, {0, 42}, {1, 42}, {2, 54}, {2, 55}, {2, 56}, {3, 42}, {4, 42}, {5, 42}, {6, 14}, {6, 34}, {6,
    54}, {7, 14}, {7, 34}, {7, 54}, {8, 14}, {8, 34}, {8, 54}, {9, 14}, {9, 34}, {9, 54}
};
constexpr StockEntry STOCK_ITEM_4[] = {
    {10, 2}, {10, 18}, {10, 19}, {10, 20}, {10, 3}, {10, 4}, {10, 5}, {12, 0}, {12, 1}, {12, 2}, {10, 6}, {10, 7},
    {10, 8}, {10, 9}, {10, 10}, {10, 11}
};
constexpr StockEntry STOCK_MAGIC_4[] = {
    {11, 56}, {11, 59}, {11, 42}, {11, 43}, {11, 44}, {11, 45}, {11, 46}, {11, 47}, {11, 60}, {11, 61}, {11, 62},
    {11, 63}, {11, 64}, {11, 65}, {11, 66}, {11, 67}, {11, 68}, {11, 69}, {11, 70}, {11, 71}
};

// By shop index, then weapon, item and magic shop.
constexpr std::array<std::array<std::span<const StockEntry>, 3>, 5> STOCK_LISTS{{
    {STOCK_WEAPON_0, STOCK_ITEM_0, STOCK_MAGIC_0},
    {STOCK_WEAPON_1, STOCK_ITEM_1, STOCK_MAGIC_1},
    {STOCK_WEAPON_2, STOCK_ITEM_2, STOCK_MAGIC_2},
    {STOCK_WEAPON_3, STOCK_ITEM_3, STOCK_MAGIC_3},
    {STOCK_WEAPON_4, STOCK_ITEM_4, STOCK_MAGIC_4},
}};

// Appends without clearing, so the caller must empty the list first. The source must not be the
// list being filled, since it may move as it grows.
void stock_copy_tab_rows(std::vector<InventoryRow>& out, std::span<const InventoryRow> rows, std::uint8_t tab) {
    for (const InventoryRow& row : rows) {
        if (row.tab == tab) out.push_back(row);
    }
}

// The bag's rows of the tab that may leave it: items, then carried equipment, by bag slot.
std::vector<InventoryRow> stock_bag_rows(const InventoryLists& lists, std::uint8_t tab) {
    std::vector<InventoryRow> out;
    const auto take = [&](const InventoryRow& row) {
        return row.tab == tab && row.category < STOCK_KEY_ITEM_CATEGORY;
    };
    for (const InventoryRow& row : lists.item_rows) {
        if (take(row)) out.push_back(row);
    }
    for (const InventoryRow& row : lists.equipment_rows) {
        // The equipment list starts with the worn rows. Their slot is a loadout slot, not a bag
        // slot, so they must be left out before the sort by slot.
        if (row.kind == InventoryRowKind::BagEquipment && take(row)) out.push_back(row);
    }
    std::ranges::stable_sort(out, {}, &InventoryRow::slot);
    return out;
}

}  // namespace

std::span<const StockEntry> shop_stock(ShopKind kind, std::uint64_t shop_index) {
    const auto k = static_cast<std::size_t>(kind);
    // A kind without a column in the table has no stock and gives an empty span.
    if (k >= STOCK_LISTS[0].size()) return {};
    // An index past the last shop uses the last shop's stock: 7 reads the lists of shop 4.
    return STOCK_LISTS[std::min<std::uint64_t>(shop_index, STOCK_LISTS.size() - 1)][k];
}

std::vector<InventoryRow> stock_rows(const data::Catalog& catalog, ShopKind kind, std::uint64_t shop_index) {
    std::vector<InventoryRow> rows;
    for (const StockEntry& entry : shop_stock(kind, shop_index)) {
        // An entry that gives no display row is skipped, so a row's index can be lower than its
        // index in the stock table.
        if (auto row = item_display_row(catalog, entry.id, entry.category)) rows.push_back(std::move(*row));
    }
    return rows;
}

// Must run again whenever the kind, action, tab, account choice or inventory changes, as the rows
// are copied here and not followed.
void rebuild_item_rows(ShopWindow& window, const InventoryLists* lists, const data::Catalog& catalog) {
    if (!lists) {
        // Without an inventory only the rows are emptied; the key, cursor and scroll keep their
        // values.
        window.rows.clear();
        return;
    }
    // The stamp records which inventory the rows were built from.
    window.inventory_key = lists->stamp;
    window.rows.clear();
    if (window.kind == ShopKind::Storage && window.second_action) {
        // While the account storage is chosen but not there, the list stays empty and does not
        // fall back to the character's storage.
        if (!window.account) stock_copy_tab_rows(window.rows, lists->storage_rows, window.tab);
        else if (window.account_storage) stock_copy_tab_rows(window.rows, window.account_storage->rows, window.tab);
    } else if (window.kind == ShopKind::Storage || window.second_action) {
        // The bag serves both the first action of the storage window and the second action of a
        // shop.
        window.rows = stock_bag_rows(*lists, window.tab);
    } else {
        window.rows = stock_rows(catalog, window.kind, window.area_server_index);
    }
    const std::uint64_t n = window.rows.size();
    // The empty list is a case of its own because n - 1 would wrap around. With 5 rows a cursor of
    // 9 becomes 4.
    window.cursor = std::min(window.cursor, n == 0 ? 0 : n - 1);
    const std::uint64_t last_top = n > SHOP_VISIBLE_ROWS ? n - SHOP_VISIBLE_ROWS : 0;
    // The top row may pass neither the last full view nor the cursor, so a shorter list leaves no
    // blank lines that earlier rows could fill, and the cursor is never above the view.
    window.scroll = std::min({last_top, window.cursor, window.scroll});
}

}  // namespace ostwend::fieldui
