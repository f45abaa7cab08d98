/*
 * Takes the shop window from the first press to the transfer it sends and the outcome that comes
 * back, for weapon, item and storage shops. Some tests open it by pressing Confirm at a shop;
 * others put a ShopWindow into the wanted state and build its rows themselves. Input goes through
 * press, and settle runs the fades that a pending state waits for. The transfer to send is read
 * from ui.request and the sounds from the event queue, which empties on reading. Money is never
 * worked out locally: it changes when an outcome is applied.
 */
#include "fieldui/commerce/shop_window.hpp"

#include "fieldui/core/pad_bits.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/inventory_marks.hpp"
#include "fieldui/items/stock_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// All eight bytes differ, so a stamp that was cut short or reordered on its way into a transfer
// would not compare equal.
constexpr std::uint64_t SHOP_TEST_STAMP = 0x1122334455667788ull;

// A character at area server 1 standing at a shop of `kind`, with the bag and storage given; equipment costs
// 100 GP and items 50 GP in the catalogue.
FieldUi shop_test_ui(ShopKind kind, std::vector<InventoryEntry> bag, std::vector<InventoryEntry> storage = {},
                     std::uint64_t money = 5000) {
    FieldUi ui;
    ui.catalog = &inventory_catalog();
    CharacterInventory c;
    c.bag = std::move(bag);
    c.storage = std::move(storage);
    c.stamp = SHOP_TEST_STAMP;
    // The result is dereferenced without a check, so the bag and storage passed in must be ones
    // that build_inventory_rows accepts.
    ui.inventory = *build_inventory_rows(inventory_catalog(), c, 2);
    ui.character_status = CharacterStatus{.money = money};
    ui.area_server = 1;
    // This only places the character at the shop. The window itself comes from a later Confirm
    // press or is set by the test.
    ui.shop_at_hand = kind;
    return ui;
}

// One game step and the frame after it, which runs the window's message fades.
void press(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat = 0) {
    update_field_ui(ui, FrameInput{.pressed = pressed, .repeat = repeat}, UiStepContext{.catalog = ui.catalog});
    // The step may have closed the window, so it is checked again before the fade runs.
    if (ui.shop_window) desktop::step_message_window(ui.shop_window->message, 2, 0, data::NATIVE_ZERO);
}

// Steps without input until no fade is pending.
void settle(FieldUi& ui) {
    // The limit of 16 steps keeps a fade that never ends from hanging the run; the caller's state
    // check fails instead.
    for (int i = 0; i < 16 && ui.shop_window && ui.shop_window->pending_state != SHOP_NO_PENDING_STATE; ++i) {
        press(ui, 0);
    }
}

// Moves down from wherever the cursor stands, not from the top, then confirms and waits, so the
// new state is in place on return. Movement is read from the repeat bits, Confirm from the pressed
// bits.
void choose(FieldUi& ui, int downs) {
    for (int i = 0; i < downs; ++i) press(ui, 0, PAD_DOWN);
    press(ui, PAD_CIRCLE);
    settle(ui);
}

std::vector<std::string> message_texts(const desktop::MessageWindow& w) {
    std::vector<std::string> out;
    for (const auto& line : w.lines) {
        // Unset lines are left out, so the expected lists name only the filled ones.
        if (line) out.emplace_back(line->begin(), line->end());
    }
    return out;
}

// Reading empties the queue. Tests call this just before a step to drop older sounds, and then
// what they read next comes from that step alone.
std::vector<std::uint32_t> sounds(FieldUi& ui) { return drain_ui_events(ui); }

bool has_sound(const std::vector<std::uint32_t>& s, std::uint32_t n) { return std::ranges::count(s, n) > 0; }

TEST(ShopWindow, BuyingSendsOnePurchaseAndTheOutcomeSetsTheMoney) {
    FieldUi ui = shop_test_ui(ShopKind::Weapon, {{.id = 3, .category = 10, .slot = 0, .quantity = 2}});
    // The first press opens the window at the shop at hand; it does not choose anything in it yet.
    press(ui, PAD_CIRCLE);
    ASSERT_TRUE(ui.shop_window);
    EXPECT_TRUE(ui.windows.shop);
    EXPECT_EQ(ui.shop_window->state, ShopState::MainMenu);
    EXPECT_EQ(message_texts(ui.shop_window->message),
              (std::vector<std::string>{"Weapon Shop", "Welcome!", "This is the Weapon Shop."}));
    EXPECT_TRUE(has_sound(sounds(ui), SOUND_WINDOW_OPEN));
    settle(ui);
    choose(ui, 1);  // Buy
    ASSERT_EQ(ui.shop_window->state, ShopState::ItemList);
    ASSERT_EQ(ui.shop_window->rows.size(), 18u);
    press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.shop_window->state, ShopState::Quantity);
    EXPECT_EQ(ui.shop_window->quantity, 1);
    press(ui, 0, PAD_UP);
    EXPECT_EQ(ui.shop_window->quantity, 2);
    press(ui, PAD_CIRCLE);
    // Two blades at 100 GP make 200. The question's text is set at once while the state still
    // waits for the fade, hence settle comes before the state is checked.
    EXPECT_EQ(message_texts(ui.shop_window->message), (std::vector<std::string>{"Blade 00 x2", "Buy for 200 GP."}));
    settle(ui);
    ASSERT_EQ(ui.shop_window->state, ShopState::ConfirmTransaction);
    // Agreeing to the quantity sends nothing; the transfer is built by the press that follows.
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.shop_window->state, ShopState::AwaitingResult);
    ASSERT_EQ(ui.request.kind, 32);
    ASSERT_TRUE(ui.request.transfer);
    // has_slot is 0 because a purchase takes nothing out of the bag and so has no slot to name.
    // The stamp tells which inventory the request was based on.
    EXPECT_EQ(*ui.request.transfer, (InventoryTransfer{ShopTransfer{.inventory_key = SHOP_TEST_STAMP,
                                                                    .item_id = 0,
                                                                    .category = 0,
                                                                    .shop_kind = 0,
                                                                    .quantity = 2,
                                                                    .has_slot = 0}}));
    EXPECT_EQ(ui.request.action, transfer_item_use(*ui.request.transfer));
    // Nothing changed locally until the outcome.
    EXPECT_EQ(ui.character_status->money, 5000u);
    // The server's figure is taken as it stands: 4800 is what is left of 5000 after paying 200.
    apply_shop_result(ui, 4800, SHOP_BOUGHT, ui.catalog);
    EXPECT_EQ(ui.character_status->money, 4800u);
    // The return to the list waits for a fade, so it shows in pending_state here and not yet in
    // state.
    EXPECT_EQ(ui.shop_window->pending_state, static_cast<std::uint8_t>(ShopState::ItemList));
}

TEST(ShopWindow, ServerSixSellsServerFivesStock) {
    FieldUi ui = shop_test_ui(ShopKind::Weapon, {});
    ui.area_server = 6;
    press(ui, PAD_CIRCLE);
    ASSERT_TRUE(ui.shop_window);
    // The stock index is the server number less one, held at 4, so servers 5 and 6 share the last
    // one.
    EXPECT_EQ(ui.shop_window->area_server_index, 4u);
    ui.area_server = 7;
    // The window and its flag are both cleared, so that the refusal for server 7 cannot be put
    // down to a window still being up.
    ui.shop_window.reset();
    ui.windows.shop = false;
    press(ui, PAD_CIRCLE);
    EXPECT_FALSE(ui.shop_window);
}

TEST(InventoryTransfer, BytesFollowTheFieldOrder) {
    struct Case {
        const char* name;
        InventoryTransfer transfer;
        std::vector<std::uint8_t> bytes;
    };
    // Each form starts with its number in four bytes and the inventory key in eight, low byte
    // first, followed by its own fields. The junk sale's mask 0x8000000000000011 thus becomes 11,
    // six zeros and 80. The storage and shop forms carry a zero byte between the category and the
    // next field, while the account storage form goes from the category straight to the slot.
    const std::vector<Case> cases = {
        {"junk sale", JunkSaleTransfer{.inventory_key = 0x0102030405060708, .slot_mask = 0x8000000000000011, .shop_kind = 1},
         {2, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0x11, 0, 0, 0, 0, 0, 0, 0x80, 1}},
        {"account storage", AccountStorageTransfer{.inventory_key = 0xA1, .storage_stamp = 0xB2C3, .item_id = 0x0D0E,
                                                   .category = 11, .slot = 7, .quantity = 9, .withdraw = 1},
         {3, 0, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0xB2, 0, 0, 0, 0, 0, 0, 0x0E, 0x0D, 11, 7, 9, 1}},
        {"storage", StorageTransfer{.inventory_key = 0xA1, .item_id = 0x0102, .category = 6, .slot = 39, .quantity = 1,
                                    .withdraw = 0},
         {5, 0, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01, 6, 0, 39, 1, 0}},
        {"shop sale", ShopTransfer{.inventory_key = 0xA1, .item_id = 0x0203, .category = 12, .shop_kind = 2,
                                   .quantity = 4, .has_slot = 1, .slot = 17},
         {6, 0, 0, 0, 0xA1, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x02, 12, 0, 2, 4, 1, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inventory_transfer_bytes(c.transfer), c.bytes);
        // The form number given to the item use must agree with the first byte written, or the two
        // descriptions of one transfer would differ.
        EXPECT_EQ(transfer_item_use(c.transfer).form, static_cast<std::int32_t>(c.bytes[0]));
    }
    // The sale's slot rides as the form's optional byte; a purchase has none.
    EXPECT_EQ(transfer_item_use(cases[3].transfer).second, std::optional<std::uint8_t>(17));
    EXPECT_FALSE(transfer_item_use(ShopTransfer{.quantity = 1}).second);
}

// A window in Quantity over the first row, the list rebuilt from the inventory.
void enter_quantity(FieldUi& ui, bool sell, std::uint8_t quantity) {
    ShopWindow w;
    w.kind = ui.shop_at_hand.value_or(ShopKind::Weapon);
    w.second_action = sell;
    w.tab = sell ? 0 : 0;
    // The shop kind and the buy-or-sell flag are set before this call because they decide which
    // rows the list gets.
    rebuild_item_rows(w, &*ui.inventory, *ui.catalog);
    w.state = ShopState::Quantity;
    w.quantity = quantity;
    w.alpha = 128;
    ui.shop_window = std::move(w);
    ui.windows.shop = true;
}

TEST(ShopWindow, QuantityMovesWithinItsLimit) {
    struct Case {
        const char* name;
        bool sell;
        std::uint8_t start;
        std::uint32_t repeat;
        std::uint8_t want;
    };
    // Up and Down change the quantity by one. Left raises it and Right lowers it by a bigger step,
    // and the result is held to the range: 95 stops at 99, 5 stops at 1, and a sale from a row of
    // seven goes from 1 to 7.
    const Case cases[] = {
        {"down from 1 stays 1", false, 1, PAD_DOWN, 1},
        {"left from 95 stops at 99", false, 95, PAD_LEFT, 99},
        {"right from 5 gives 1", false, 5, PAD_RIGHT, 1},
        {"up adds one", false, 5, PAD_UP, 6},
        {"selling stops at the row's quantity", true, 1, PAD_LEFT, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = shop_test_ui(ShopKind::Item, {{.id = 0, .category = 10, .slot = 3, .quantity = 7}});
        // Pieces already held count against the carry limit of 99. With the seven left in the bag,
        // the purchase cases could not reach 99.
        if (!c.sell) ui.inventory->item_rows.clear();  // nothing of the stock held
        enter_quantity(ui, c.sell, c.start);
        press(ui, 0, c.repeat);
        EXPECT_EQ(ui.shop_window->quantity, c.want);
    }
}

TEST(ShopWindow, BuyingWithNinetyNineHeldRefusesWithTheCarryLimit) {
    FieldUi ui = shop_test_ui(ShopKind::Weapon, {{.id = 0, .category = 0, .slot = 0, .quantity = 99}});
    // Starting in the list skips the greeting and the menu, so the next press acts on the first
    // row, Blade 00.
    ui.shop_window = ShopWindow{.state = ShopState::ItemList, .kind = ShopKind::Weapon};
    rebuild_item_rows(*ui.shop_window, &*ui.inventory, *ui.catalog);
    ui.windows.shop = true;
    press(ui, PAD_CIRCLE);
    ASSERT_EQ(ui.shop_window->state, ShopState::Quantity);
    // With 99 held there is room for 99 - 99 = 0 more, so the quantity starts below its usual
    // least value of 1 and Up cannot raise it.
    EXPECT_EQ(ui.shop_window->quantity, 0);
    press(ui, 0, PAD_UP);
    EXPECT_EQ(ui.shop_window->quantity, 0);
    press(ui, PAD_CIRCLE);
    // The refusal comes when the quantity is confirmed, not when the row is chosen, and the state
    // changes without waiting for a fade.
    EXPECT_EQ(ui.shop_window->state, ShopState::ResultMessage);
    EXPECT_EQ(message_texts(ui.shop_window->message),
              (std::vector<std::string>{"You can not carry", "more than 99 of Blade 00."}));
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
}

TEST(ShopWindow, OutcomesShowTheirMessages) {
    struct Case {
        std::uint16_t code;
        bool account;
        std::vector<std::string> lines;
    };
    // The storage code is the only one here with two texts; the window's account flag chooses
    // between the limit of 30 kinds and that of 99.
    std::vector<Case> cases = {
        {SHOP_NO_STORAGE_ROOM, true, {"Account storage holds 30 different types", "of items."}},
        {SHOP_NO_STORAGE_ROOM, false, {"You can only deposit 99 different types", "of items."}},
        {SHOP_NO_MONEY, false, {"Not enough money."}},
        {SHOP_BAG_FULL, false, {"Inventory is full. (40/40)"}},
        {SHOP_INVENTORY_CHANGED, false, {"Your inventory changed. Please try again."}},
    };
    // Codes without a text of their own share one general message.
    for (std::uint16_t code : {0, 1, 2, 9, 10, 15, 24}) {
        cases.push_back({code, false, {"The transaction could not be completed."}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FieldUi ui = shop_test_ui(ShopKind::Storage, {});
        // The window has to be awaiting a result, otherwise the outcome would not change what it
        // shows.
        ui.shop_window = ShopWindow{.state = ShopState::AwaitingResult, .account = c.account, .kind = ShopKind::Storage};
        apply_shop_result(ui, 123, c.code, ui.catalog);
        EXPECT_EQ(ui.shop_window->state, ShopState::ResultMessage);
        EXPECT_EQ(message_texts(ui.shop_window->message), c.lines);
        // The 123 that came with the refusal must not be taken over as the money.
        EXPECT_EQ(ui.character_status->money, 5000u);
    }
}

TEST(ShopWindow, AnOutcomeNoWindowAwaitsChangesOnlyTheMoney) {
    FieldUi ui = shop_test_ui(ShopKind::Item, {});
    // This goes in through the server's own record: its kind serves as the result code and its
    // value as the new money.
    apply_shop_outcome(ui, protocol::ServerOutcome{.kind = SHOP_SOLD, .outcome_value = 777});
    EXPECT_EQ(ui.character_status->money, 777u);
    // Neither code stands for a finished sale or purchase, so the amounts 1 and 2 that come with
    // them are ignored.
    apply_shop_result(ui, 1, SHOP_NO_OUTCOME, ui.catalog);
    apply_shop_result(ui, 2, SHOP_NO_MONEY, ui.catalog);
    EXPECT_EQ(ui.character_status->money, 777u);
    ui.shop_window = ShopWindow{.state = ShopState::ItemList, .kind = ShopKind::Item};
    apply_shop_result(ui, 900, SHOP_BOUGHT, ui.catalog);
    EXPECT_EQ(ui.character_status->money, 900u);
    // The money follows a finished purchase even now, but a window showing its list is not waiting
    // for a result and is left as it was.
    EXPECT_EQ(ui.shop_window->state, ShopState::ItemList);
    EXPECT_EQ(ui.shop_window->pending_state, SHOP_NO_PENDING_STATE);
}

// The sell list of an item shop with a junk row (item 1: 4 x 25 GP) and a favourite row (item 2).
FieldUi junk_test_ui(std::uint64_t money) {
    FieldUi ui = shop_test_ui(ShopKind::Item,
                              {{.id = 1, .category = 10, .slot = 5, .quantity = 4},
                               {.id = 2, .category = 10, .slot = 6, .quantity = 1}},
                              {}, money);
    // The marks live in the preferences, apart from the inventory rows. Nothing is marked to begin
    // with, so one toggle sets each mark.
    toggle_item_mark(ui.inventory_preferences, 1, 10, ItemMark::Junk);
    toggle_item_mark(ui.inventory_preferences, 2, 10, ItemMark::Favorite);
    ui.shop_window = ShopWindow{.alpha = 128, .state = ShopState::ItemList, .second_action = true, .kind = ShopKind::Item};
    rebuild_item_rows(*ui.shop_window, &*ui.inventory, *ui.catalog);
    ui.windows.shop = true;
    return ui;
}

TEST(ShopWindow, JunkSaleTotalsHalfPricesCappedBelowTheMoneyLimit) {
    struct Case {
        std::uint64_t money;
        std::uint64_t total;
    };
    // Half of 50 GP for four pieces gives 4 x 25 = 100. The total is then cut to what still fits
    // under 9,999,999: from 9,999,950 that leaves 49. At the limit or beyond it the total is 0, so
    // money above the limit must not make the subtraction wrap round.
    for (const Case c : {Case{0, 100}, Case{9'999'950, 49}, Case{9'999'999, 0}, Case{20'000'000, 0}}) {
        SCOPED_TRACE(c.money);
        const FieldUi ui = junk_test_ui(c.money);
        const auto offer = build_junk_sale_offer(ui, *ui.catalog);
        ASSERT_TRUE(offer);
        // One bit stands for one bag slot. Only bit 5 is set, as the favourite in slot 6 is not
        // part of the sale.
        EXPECT_EQ(offer->slot_mask, std::uint64_t{1} << 5);
        EXPECT_EQ(offer->total, c.total);
        EXPECT_EQ(offer->inventory_key, SHOP_TEST_STAMP);
    }
    FieldUi unknown = junk_test_ui(0);
    unknown.character_status.reset();
    // Without a status record there is no money to measure the limit against, so the full 100 is
    // offered.
    EXPECT_EQ(build_junk_sale_offer(unknown, *unknown.catalog)->total, 100u);
}

TEST(ShopWindow, JunkSaleSendsTheOfferOrRefusesAChangedBag) {
    for (const bool bag_changed : {false, true}) {
        SCOPED_TRACE(bag_changed);
        FieldUi ui = junk_test_ui(0);
        press(ui, PAD_SQUARE);
        // The question is up at once, but the answer is only read after the fade, so settle has to
        // come before the cursor moves.
        EXPECT_EQ(message_texts(ui.shop_window->message),
                  (std::vector<std::string>{"Sell all junk items?", "You will receive 100 GP."}));
        settle(ui);
        ASSERT_EQ(ui.shop_window->state, ShopState::ConfirmJunkSale);
        EXPECT_EQ(ui.shop_window->menu_cursor, 1u);  // "No"
        // The cursor starts on the refusing answer, so a hasty Confirm sells nothing; the test has
        // to move up to agree.
        press(ui, 0, PAD_UP);
        // The row moves from slot 5 to slot 9 while the question is up. The offer's mask still
        // says bit 5, so it no longer matches the bag, even though the stamp is the same.
        if (bag_changed) ui.inventory->item_rows[0].slot = 9;
        press(ui, PAD_CIRCLE);
        EXPECT_EQ(ui.shop_window->state, bag_changed ? ShopState::ResultMessage : ShopState::AwaitingResult);
        if (bag_changed) {
            EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
            EXPECT_EQ(message_texts(ui.shop_window->message),
                      (std::vector<std::string>{"Your inventory changed. Please try again."}));
        } else {
            ASSERT_TRUE(ui.request.transfer);
            EXPECT_EQ(*ui.request.transfer, (InventoryTransfer{JunkSaleTransfer{
                                                .inventory_key = SHOP_TEST_STAMP, .slot_mask = 1u << 5, .shop_kind = 1}}));
        }
    }
}

TEST(ShopWindow, AFavoriteRowIsNeverSold) {
    FieldUi ui = junk_test_ui(0);
    ui.shop_window->cursor = 1;  // item 2, the favourite
    ASSERT_EQ(ui.shop_window->rows[1].id, 2);
    // Older sounds are dropped so that the comparison below can ask for exactly one.
    sounds(ui);
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.shop_window->state, ShopState::ItemList);
    EXPECT_EQ(sounds(ui), std::vector<std::uint32_t>{SOUND_REFUSED});
    // Even from the confirmation, nothing leaves.
    ui.shop_window->state = ShopState::ConfirmTransaction;
    ui.shop_window->menu_cursor = 0;
    press(ui, PAD_CIRCLE);
    EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    EXPECT_TRUE(has_sound(sounds(ui), SOUND_REFUSED));
}

// Makes n different kinds, one to a slot: ids run from 0 to 29 and then start again in the next
// category. Entry 30 is 11:0 and entry 98 is 13:8, so 99 entries span categories 10 to 13.
std::vector<InventoryEntry> item_entries(std::size_t n, std::uint8_t first_slot) {
    std::vector<InventoryEntry> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back({.id = static_cast<std::uint16_t>(i % 30), .category = static_cast<std::uint8_t>(10 + i / 30),
                       .slot = static_cast<std::uint8_t>(first_slot + i), .quantity = 1});
    }
    return out;
}

TEST(ShopWindow, StorageRefusesANewKindAtAFullDestination) {
    struct Case {
        const char* name;
        bool account;
        bool withdraw;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"own storage of 99 kinds", false, false, {"You can only deposit 99 different types", "of items."}},
        {"account storage of 30 kinds", true, false, {"Account storage holds 30 different types", "of items."}},
        {"bag of 40 kinds", false, true, {"Inventory is full. (40/40)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bag holds equipment piece 5:3 (and 39 items when withdrawing); storage holds items, or piece 5:9.
        std::vector<InventoryEntry> bag{{.id = 3, .category = 5, .slot = 0, .quantity = 1}};
        // The equipment piece and 39 items in slots 1 to 39 make 40 kinds, which is a full bag.
        if (c.withdraw) {
            for (auto e : item_entries(39, 1)) bag.push_back(e);
        }
        std::vector<InventoryEntry> storage = item_entries(c.withdraw ? 1 : 99, 0);
        // Piece 5:9 is not in the bag, so withdrawing it would need a new row and could not just
        // add to an existing one.
        if (c.withdraw) storage[0] = {.id = 9, .category = 5, .slot = 0, .quantity = 1};
        FieldUi ui = shop_test_ui(ShopKind::Storage, bag, storage);
        ShopWindow w{.alpha = 128, .state = ShopState::ItemList, .account = c.account, .second_action = c.withdraw,
                     .kind = ShopKind::Storage, .tab = 3};
        if (c.account) {
            protocol::AccountStorage account;
            // Thirty different items of category 11 take up slots 0 to 29, leaving no room for
            // piece 5:3.
            for (std::uint16_t i = 0; i < 30; ++i) account.entries.push_back({.slot = static_cast<std::uint8_t>(i), .item = {11, i}});
            // The account storage is installed into ui.shop_window, so the draft is put there
            // first and copied back afterwards. Without the copy, w would be lacking the storage
            // when it replaces the window below.
            ui.shop_window = w;
            ASSERT_TRUE(install_account_storage(ui, account, *ui.catalog));
            w = *ui.shop_window;
        }
        rebuild_item_rows(w, &*ui.inventory, *ui.catalog);
        // With an empty list the press would have no row to act on, and the refusal would not be
        // put to the test.
        ASSERT_FALSE(w.rows.empty());
        ui.shop_window = w;
        ui.windows.shop = true;
        press(ui, PAD_CIRCLE);
        // The full destination is noticed as soon as the row is chosen, before a quantity is asked
        // for.
        EXPECT_EQ(ui.shop_window->state, ShopState::ResultMessage);
        EXPECT_EQ(message_texts(ui.shop_window->message), c.lines);
        EXPECT_EQ(ui.request.kind, UI_REQUEST_EMPTY);
    }
}

TEST(ShopWindow, StorageAsksForTheAccountAndWaitsForIt) {
    FieldUi ui = shop_test_ui(ShopKind::Storage, {{.id = 3, .category = 10, .slot = 0, .quantity = 2}});
    press(ui, PAD_CIRCLE);
    ASSERT_TRUE(ui.shop_window);
    EXPECT_EQ(ui.shop_window->state, ShopState::StorageChoice);
    // Opening has already raised a request. Taking it here also clears ui.request, so what is
    // found there at the end is the transfer.
    EXPECT_EQ(take_ui_request(ui).kind, 1);
    settle(ui);
    choose(ui, 0);  // Account Storage
    ASSERT_EQ(ui.shop_window->state, ShopState::MainMenu);
    EXPECT_TRUE(ui.shop_window->account);
    press(ui, 0, PAD_DOWN);
    sounds(ui);
    press(ui, PAD_CIRCLE);  // Store Items before the storage arrived
    // The press is turned down without leaving the menu: the loading text replaces the message and
    // the back sound is heard.
    EXPECT_EQ(ui.shop_window->state, ShopState::MainMenu);
    EXPECT_EQ(message_texts(ui.shop_window->message), std::vector<std::string>{"Loading account storage..."});
    EXPECT_TRUE(has_sound(sounds(ui), SOUND_BACK));
    // An account with nothing stored is enough to end the waiting; its value comes back as
    // storage_stamp in the transfer.
    protocol::AccountStorage account{.storage_value = 0xABCD};
    ASSERT_TRUE(install_account_storage(ui, account, *ui.catalog));
    // The cursor is still on Store Items, so the same press works now without moving again.
    press(ui, PAD_CIRCLE);
    settle(ui);
    ASSERT_EQ(ui.shop_window->state, ShopState::ItemList);
    press(ui, PAD_CIRCLE);
    press(ui, PAD_CIRCLE);  // one
    settle(ui);
    EXPECT_EQ(message_texts(ui.shop_window->message), std::vector<std::string>{"#Gtonic 97#W: 1 Storing"});
    press(ui, PAD_CIRCLE);
    ASSERT_TRUE(ui.request.transfer);
    // The transfer carries two stamps, one for the bag and one for the account storage, since it
    // touches both. Of the two tonics held only one is stored, and withdraw is 0 for a deposit.
    EXPECT_EQ(*ui.request.transfer,
              (InventoryTransfer{AccountStorageTransfer{.inventory_key = SHOP_TEST_STAMP, .storage_stamp = 0xABCD,
                                                        .item_id = 3, .category = 10, .slot = 0, .quantity = 1,
                                                        .withdraw = 0}}));
}

TEST(ShopWindow, StorageTalkRunsItsFourTexts) {
    FieldUi ui = shop_test_ui(ShopKind::Storage, {});
    // The menu is set up with its cursor on the first entry, so a single Confirm starts the talk.
    ui.shop_window = ShopWindow{.alpha = 128, .state = ShopState::MainMenu, .kind = ShopKind::Storage};
    ui.windows.shop = true;
    press(ui, PAD_CIRCLE);  // Talk
    settle(ui);
    ASSERT_EQ(ui.shop_window->state, ShopState::Talk);
    std::vector<std::vector<std::string>> seen{message_texts(ui.shop_window->message)};
    // Idle steps come between the presses so that the text can run on. The loop ends once the
    // window is about to leave the talk, and after 200 steps at the latest.
    for (int i = 0; i < 200 && ui.shop_window->state == ShopState::Talk &&
                    ui.shop_window->pending_state == SHOP_NO_PENDING_STATE;
         ++i) {
        press(ui, i % 2 ? PAD_CIRCLE : 0);
        const auto now = message_texts(ui.shop_window->message);
        // A page is noted only when the lines differ from the last ones noted, so the steps spent
        // on one page count once and seen ends up with three entries.
        if (now != seen.back()) seen.push_back(now);
    }
    EXPECT_EQ(ui.shop_window->pending_state, static_cast<std::uint8_t>(ShopState::MainMenu));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"Keepsake Storage", "Up to 99 different items can be", "stored."}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"Keepsake Storage", "Stored Items are protected from penalties."}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"Keepsake Storage", "You can also withdraw items here."}));
}

}  // namespace
}  // namespace ostwend::fieldui
