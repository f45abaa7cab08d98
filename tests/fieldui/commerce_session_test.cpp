/*
 * Checks how the storage, status and trade records of a server snapshot reach the field UI.
 * Storage and trade go through apply_session_commerce, which installs account storage in an open
 * storage window and opens or updates the trade window. Money goes through apply_session_snapshot
 * and is then put to use by trying a purchase. The storage cases start from one valid record and
 * alter it before applying it, so the expected result hangs on that change.
 */
#include "fieldui/commerce/session_commerce.hpp"

#include "desktop/message.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/stock_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/server/session_update.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// A character with one bag item, standing at the storage shop with its window open.
FieldUi storage_open_ui() {
    FieldUi ui;
    ui.catalog = &inventory_catalog();
    CharacterInventory c;
    c.bag = {{.id = 3, .category = 10, .slot = 0, .quantity = 2}};
    ui.inventory = *build_inventory_rows(inventory_catalog(), c, 2);
    ui.character_status = CharacterStatus{.money = 900};
    ui.area_server = 2;
    ui.shop_at_hand = ShopKind::Storage;
    // This step is the one that opens the window, so the inventory, the area server and the shop
    // at hand have to be set before it.
    update_field_ui(ui, FrameInput{.pressed = PAD_CIRCLE}, UiStepContext{.catalog = ui.catalog});
    return ui;
}

protocol::AccountStorage two_stored() {
    // The second entry sits on the upper limits, slot 29 and count 99, so the unchanged record
    // also shows that both are still accepted.
    return {.storage_value = 0x5150,
            .entries = {{.slot = 0, .item = {10, 4}, .count = 3}, {.slot = 29, .item = {2, 1}, .count = 99}}};
}

TEST(SessionCommerce, AccountStorageArrivesOnlyForAnOpenStorageShopAndOnlyWhole) {
    using Change = std::function<void(protocol::AccountStorage&)>;
    struct Case {
        const char* label;
        Change change;
        bool installed;
    };
    // The rules tried here are at most 30 entries, counts from 1 to 99, slots from 0 to 29, and no
    // slot or item used twice. One bad entry turns down the whole record, the good entry included.
    const Case cases[] = {
        {"two entries", [](protocol::AccountStorage&) {}, true},
        {"none stored", [](protocol::AccountStorage& s) { s.entries.clear(); }, true},
        {"31 entries",
         [](protocol::AccountStorage& s) {
             s.entries.clear();
             // The slots run from 0 to 30 with a different item in each, so this record breaks the
             // slot limit as well as the limit on entries, but has no duplicates.
             for (std::uint8_t i = 0; i < 31; ++i) s.entries.push_back({.slot = i, .item = {10, i}, .count = 1});
         },
         false},
        {"count 0", [](protocol::AccountStorage& s) { s.entries[0].count = 0; }, false},
        {"count 100", [](protocol::AccountStorage& s) { s.entries[0].count = 100; }, false},
        {"category 14", [](protocol::AccountStorage& s) { s.entries[0].item.category = 14; }, false},
        {"slot 30", [](protocol::AccountStorage& s) { s.entries[1].slot = 30; }, false},
        {"slot twice", [](protocol::AccountStorage& s) { s.entries[1].slot = 0; }, false},
        {"item twice", [](protocol::AccountStorage& s) { s.entries[1].item = s.entries[0].item; }, false},
    };
    for (const Case& c : cases) {
        FieldUi ui = storage_open_ui();
        ASSERT_TRUE(ui.shop_window) << c.label;
        protocol::SessionSnapshot snapshot;
        snapshot.storage = two_stored();
        // The change works on a record made anew for this case, so nothing carries over to the
        // next one.
        c.change(*snapshot.storage);
        EXPECT_EQ(account_storage_valid(*snapshot.storage), c.installed) << c.label;
        // A record that breaks the rules is not an error: the call succeeds and simply leaves the
        // storage unset.
        ASSERT_TRUE(apply_session_commerce(ui, snapshot).has_value()) << c.label;
        ASSERT_EQ(ui.shop_window->account_storage.has_value(), c.installed) << c.label;
        if (c.installed) {
            EXPECT_EQ(ui.shop_window->account_storage->stamp, 0x5150u) << c.label;
            // An empty record is installed with no rows, so account_storage having a value means
            // that the storage has arrived, not that it holds something.
            EXPECT_EQ(ui.shop_window->account_storage->rows.size(), snapshot.storage->entries.size()) << c.label;
        }
    }

    // A weapon shop takes no storage; an entry the catalogue lacks fails and leaves the storage unset.
    FieldUi shop = storage_open_ui();
    // The kind is switched after opening, so it is the only thing that differs from the accepted
    // case above.
    shop.shop_window->kind = ShopKind::Weapon;
    protocol::SessionSnapshot snapshot;
    snapshot.storage = two_stored();
    ASSERT_TRUE(apply_session_commerce(shop, snapshot).has_value());
    EXPECT_FALSE(shop.shop_window->account_storage);
    FieldUi storage = storage_open_ui();
    // Here the call itself fails, unlike for a record that breaks the slot or count rules.
    snapshot.storage->entries[0].item = {10, 900};
    EXPECT_FALSE(apply_session_commerce(storage, snapshot).has_value());
    EXPECT_FALSE(storage.shop_window->account_storage);
}

// The money the item shop asks of a purchase is the status record's, which the player's own character record
// in a snapshot brings: without it, or short of the price (50 GP), the purchase is refused; with it, it leaves.
TEST(SessionCommerce, TheOwnCharacterRecordsMoneyPaysForAPurchase) {
    const protocol::Identity me{1};
    const auto record_of = [](std::uint8_t id, std::uint64_t money) {
        protocol::SnapshotStatus record{.level = 3, .value_c = money};
        // The first identity byte decides whose record it is: 1 matches `me`, while 7 belongs to
        // someone else, whose 5000 must not pay for the purchase.
        record.holdings.identity[0] = id;
        return record;
    };
    const struct {
        const char* label;
        std::optional<protocol::SnapshotStatus> record;
        bool sent;
    } cases[] = {
        {"no record", std::nullopt, false},
        {"a party member's record", record_of(7, 5000), false},
        {"short of the price", record_of(1, 49), false},
        {"the price", record_of(1, 50), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FieldUi ui;
        ui.catalog = &inventory_catalog();
        ui.inventory = *build_inventory_rows(inventory_catalog(), CharacterInventory{.stamp = 0x44}, 2);
        ui.area_server = 1;
        protocol::SessionSnapshot snapshot;
        snapshot.status = c.record;
        ASSERT_TRUE(apply_session_snapshot(ui, nullptr, me, std::move(snapshot)).has_value());

        // One game step and one frame of the message fade, as the pending state needs both to move
        // on.
        const auto step = [&](std::uint32_t pressed) {
            update_field_ui(ui, FrameInput{.pressed = pressed}, UiStepContext{.catalog = ui.catalog});
            if (ui.shop_window) desktop::step_message_window(ui.shop_window->message, 2, 0, data::NATIVE_ZERO);
        };
        const auto settle = [&] {
            for (int i = 0; i < 16 && ui.shop_window->pending_state != SHOP_NO_PENDING_STATE; ++i) step(0);
        };
        // The window is placed straight into the list rather than opened by a press, so its rows
        // and the shop flag have to be set by hand.
        ui.shop_window = ShopWindow{.state = ShopState::ItemList, .kind = ShopKind::Item};
        rebuild_item_rows(*ui.shop_window, &*ui.inventory, *ui.catalog);
        ui.windows.shop = true;
        step(PAD_CIRCLE);  // one of the first row
        step(PAD_CIRCLE);  // buy it
        settle();
        // Only an affordable purchase gets as far as the confirmation. A refused one has stopped
        // at its message, and the press is held back so that the message is still there to be read
        // below.
        if (ui.shop_window->state == ShopState::ConfirmTransaction) step(PAD_CIRCLE);
        // At a price of 50, 49 is refused and exactly 50 is enough.
        EXPECT_EQ(ui.request.kind, c.sent ? 32 : UI_REQUEST_EMPTY);
        const auto& line = ui.shop_window->message.lines[0];
        if (!c.sent) {
            ASSERT_TRUE(line);
            EXPECT_EQ(std::string(line->begin(), line->end()), "Not enough money.");
        }
    }
}

protocol::MemberCard card(std::uint8_t id, std::string name) {
    protocol::MemberCard c;
    // The id goes into the same byte that trade.other uses below, so card(5, ...) is the partner
    // and card(4, ...) a stranger.
    c.identity[15] = id;
    c.name = std::move(name);
    return c;
}

TEST(SessionCommerce, TheTradeRecordOpensTheWindowNamingThePartner) {
    protocol::TradeState trade{.trade_value = 0x900, .flag = true, .stage = 0, .value2 = 3};
    trade.other[15] = 5;
    struct Case {
        const char* label;
        std::function<void(protocol::SessionSnapshot&)> known;
        std::string line;
    };
    // The partner's card is put in a different place of the snapshot each time. The stranger
    // listed first in the nearby case shows that the id decides and not the position. With no
    // matching card the window still opens, with the name left empty.
    const Case cases[] = {
        {"nearby", [](protocol::SessionSnapshot& s) { s.cards_a = {card(4, "Al"), card(5, "Bo")}; },
         "Trade with Bo?"},
        {"address", [](protocol::SessionSnapshot& s) { s.addresses = {{.card = card(5, "Cy")}}; }, "Trade with Cy?"},
        {"party",
         [](protocol::SessionSnapshot& s) { s.party = protocol::SnapshotParty{.members = {card(5, "Di")}}; },
         "Trade with Di?"},
        {"unknown", [](protocol::SessionSnapshot& s) { s.cards_a = {card(4, "Al")}; }, "Trade with ?"},
    };
    for (const Case& c : cases) {
        FieldUi ui;
        ui.catalog = &inventory_catalog();
        protocol::SessionSnapshot snapshot;
        snapshot.trade = trade;
        c.known(snapshot);
        ASSERT_TRUE(apply_session_commerce(ui, snapshot).has_value()) << c.label;
        ASSERT_TRUE(ui.trade_window) << c.label;
        const auto& line = ui.trade_window->message.lines[0];
        ASSERT_TRUE(line) << c.label;
        EXPECT_EQ(std::string(line->begin(), line->end()), c.line) << c.label;
        EXPECT_EQ(ui.trade_window->record.requester, 1) << c.label;
    }

    // A later record of the same trade updates the window; a record of no trade leaves it.
    FieldUi ui;
    protocol::SessionSnapshot snapshot;
    snapshot.trade = trade;
    ASSERT_TRUE(apply_session_commerce(ui, snapshot).has_value());
    snapshot.trade->stage = 1;
    snapshot.trade->value2 = 4;
    ASSERT_TRUE(apply_session_commerce(ui, snapshot).has_value());
    // The new stage shows up as the phase of the window already open.
    EXPECT_EQ(ui.trade_window->record.phase, 1);
    // A snapshot without a trade record does not mean that the trade is over, so the window has to
    // survive it.
    snapshot.trade.reset();
    ASSERT_TRUE(apply_session_commerce(ui, snapshot).has_value());
    EXPECT_TRUE(ui.trade_window);
}

}  // namespace
}  // namespace ostwend::fieldui
