#pragma once

// The open shop or storage window: what it lists, where its cursors stand and which step it is in. The
// window's steps and drawing come with the shop window itself; the item lists fill its rows.

#include "desktop/message.hpp"
#include "fieldui/items/inventory_types.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::fieldui {

enum class ShopKind : std::uint8_t { Weapon = 0, Item = 1, Magic = 2, Storage = 3 };

enum class ShopState : std::uint8_t {
    StorageChoice = 0,
    MainMenu = 1,
    Talk = 2,
    ItemList = 3,
    Quantity = 4,
    ConfirmTransaction = 5,
    ConfirmJunkSale = 6,
    AwaitingResult = 7,
    ResultMessage = 8,
    ResultPause = 9,
    StatusView = 10,
    Closing = 11,
};

inline constexpr std::uint8_t SHOP_NO_PENDING_STATE = 255;
inline constexpr std::size_t SHOP_VISIBLE_ROWS = 8;

/// Every junk-marked bag row offered for sale at once.
struct JunkSaleOffer {
    std::uint64_t inventory_key = 0;
    std::uint64_t slot_mask = 0;  // bit n = bag slot n
    std::uint64_t total = 0;      // GP
    friend bool operator==(const JunkSaleOffer&, const JunkSaleOffer&) = default;
};

/// The account storage the session delivered while the storage shop was open.
struct AccountStorageContents {
    std::vector<InventoryRow> rows;  // at most 30
    std::vector<InventoryEntry> entries;
    std::uint64_t stamp = 0;  // echoed by every account storage request
    friend bool operator==(const AccountStorageContents&, const AccountStorageContents&) = default;
};

struct ShopWindow {
    std::optional<JunkSaleOffer> junk_offer;
    std::optional<AccountStorageContents> account_storage;
    desktop::MessageWindow message;
    std::uint64_t area_server_index = 0;  // 0..4; picks the buy list's stock
    std::uint64_t inventory_key = 0;      // the inventory stamp, echoed in every transfer
    std::vector<InventoryRow> rows;
    std::uint64_t cursor = 0;
    std::uint64_t scroll = 0;  // first visible row
    std::uint64_t menu_cursor = 0;
    std::int32_t alpha = 0;
    ShopState state = ShopState::MainMenu;
    std::uint8_t sub_counter = 0;
    std::uint8_t pending_state = SHOP_NO_PENDING_STATE;
    std::uint8_t pending_sub_counter = 0;
    bool account = false;        // the storage shop's account storage was chosen
    bool second_action = false;  // Sell at a shop, Withdraw at the storage shop
    ShopKind kind = ShopKind::Weapon;
    std::uint8_t tab = 0;  // Items, Magic Scrolls, Treasures, Equipment
    std::uint8_t quantity = 1;
};

}  // namespace ostwend::fieldui
