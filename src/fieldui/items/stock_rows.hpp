#pragma once

// The rows of the open shop or storage window: the shops' stock lists, the bag's rows to sell or store and the
// storage rows to withdraw.

#include "fieldui/commerce/shop_window.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

struct StockEntry {
    std::uint8_t category = 0;
    std::uint16_t id = 0;
};

/// The stock list of a weapon, item or magic shop for shop index 0..4 (5 counts as 4, and so does any index
/// above it); nothing for the storage shop or an unknown kind.
std::span<const StockEntry> shop_stock(ShopKind kind, std::uint64_t shop_index);

/// Display rows of the shop's stock in list order; entries the catalogue lacks are left out.
std::vector<InventoryRow> stock_rows(const data::Catalog& catalog, ShopKind kind, std::uint64_t shop_index);

/// Rebuilds the window's rows from the lists (none without lists) by its kind and action, takes the lists'
/// stamp as its inventory key and keeps the cursor and scroll on the new rows.
void rebuild_item_rows(ShopWindow& window, const InventoryLists* lists, const data::Catalog& catalog);

}  // namespace ostwend::fieldui
