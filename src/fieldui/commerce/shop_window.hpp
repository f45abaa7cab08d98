#pragma once

// The shop and storage window: the talk, buy, sell, junk sale and storage flows of a town's shopkeepers. Nothing
// is changed locally: a confirmed transaction leaves as one item action request and the window waits for the
// server's outcome; the rows come back with the next inventory.

#include "desktop/message.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/commerce/inventory_transfer.hpp"
#include "fieldui/items/inventory_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::protocol {
struct AccountStorage;
struct ServerOutcome;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FrameInput;
struct WindowSkins;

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
inline constexpr std::uint64_t SHOP_MONEY_LIMIT = 9'999'999;

// Outcome codes the window answers.
inline constexpr std::uint16_t SHOP_DONE = 3;
inline constexpr std::uint16_t SHOP_NO_STORAGE_ROOM = 4;
inline constexpr std::uint16_t SHOP_BOUGHT = 5;
inline constexpr std::uint16_t SHOP_SOLD = 6;
inline constexpr std::uint16_t SHOP_NO_MONEY = 7;
inline constexpr std::uint16_t SHOP_OVER_99 = 8;
inline constexpr std::uint16_t SHOP_BAG_FULL = 25;
inline constexpr std::uint16_t SHOP_INVENTORY_CHANGED = 26;
inline constexpr std::uint16_t SHOP_NO_OUTCOME = 0xFFFF;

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
    std::array<std::uint64_t, 12> scroll_slots{};
    CursorTrail list_trail;
    CursorTrail quantity_trail;
    bool pointer_highlight = false;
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

/// The storage shop's own name: its caption, talk title and greeting.
inline constexpr std::string_view STORAGE_SHOP_NAME = "Keepsake Storage";

/// The shop's name by kind; a kind above 3 is an invariant violation.
std::string_view shop_name(ShopKind kind);
/// Talk text n (0..3) of the kind, lines split at line feeds; the storage shop's text 1 depends on `account`.
std::string_view shop_talk_text(ShopKind kind, std::uint8_t n, bool account);
/// The message lines of an outcome code; none for a success or 0xFFFF.
std::optional<std::vector<std::string>> shop_outcome_lines(std::uint16_t code, bool account, bool storing_at_storage,
                                                           std::string_view item_name);

/// The money the field UI knows, if any.
std::optional<std::uint64_t> field_money(const FieldUi& ui);
/// The carried quantity of an item in the two bag lists, equipment side first; 0 when absent or not loaded.
std::uint8_t bag_quantity(const FieldUi& ui, std::uint8_t category, std::uint16_t id);

/// The opening test: with nothing open, Confirm at a shop with the inventory loaded and an area server of 1..6
/// opens the window (the storage shop also asks the session for its contents); whether it opened.
bool try_open_shop(FieldUi& ui, const FrameInput& input);
/// One step of the open window; nothing without one.
void update_shop_window(FieldUi& ui, const FrameInput& input, const data::Catalog& catalog);
/// A local refusal or a server outcome: the money for codes 5 and 6, then, for a window awaiting a result, the
/// rows rebuilt and the list again or the outcome's message.
void apply_shop_result(FieldUi& ui, std::uint64_t value, std::uint16_t code, const data::Catalog* catalog);
/// `apply_shop_result` with the outcome record's value and kind.
void apply_shop_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome);
/// The session's account storage, taken while a storage shop window is open; entries the catalogue lacks fail.
std::expected<void, std::string> install_account_storage(FieldUi& ui, const protocol::AccountStorage& storage,
                                                         const data::Catalog& catalog);

/// The selected row's quantity at the transfer's destination.
std::uint8_t carried_quantity(const FieldUi& ui, const ShopWindow& window);
/// The code that refuses the storage transfer of the selected row, if any.
std::optional<std::uint16_t> check_storage_transfer(const FieldUi& ui, const ShopWindow& window);
/// The offer of every junk-marked bag row with a price, its total capped below the money limit.
std::optional<JunkSaleOffer> build_junk_sale_offer(const FieldUi& ui, const data::Catalog& catalog);
/// The selected row's price for `quantity` (halved when selling), capped at 9,999,999.
std::uint64_t shop_price(const ShopWindow& window, const data::Catalog& catalog, std::uint64_t quantity);
/// Opens talk text n in the window's message window, titled with the shop's name.
void show_shop_talk(ShopWindow& window, const desktop::NameSubstitution& names, std::uint8_t n);
/// Shows up to four lines in the window's message window at (39, 240).
void show_shop_lines(ShopWindow& window, const std::vector<std::string>& lines,
                     const desktop::NameSubstitution& names);
/// The row under the cursor, if any.
const InventoryRow* selected_shop_row(const ShopWindow& window);

/// Draws the window; false when none is open.
bool draw_shop_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);
/// The ": Talk" plate of the shop at hand, only while nothing is open.
void draw_shop_caption(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);
/// The ": Talk" plate of the caption at hand, only while nothing is open.
void draw_place_caption(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
