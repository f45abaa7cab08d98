// The town's shops, storage and trade through the town's own step: the spot the player stands at is the shop
// at hand, Confirm opens its window, a purchase leaves as the town's item action and its outcome sets the money;
// the storage shop asks for the account storage, which the next social snapshot installs; a snapshot's trade
// record opens the trade window and its answers leave as the town's pending request.

#include "client/town/lathrim_town.hpp"
#include "client/town/town_social.hpp"
#include "client/town/town_values.hpp"
#include "data/scene/animation_types.hpp"
#include "data/scene/scene_resource.hpp"

#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "support/archive_fixture.hpp"
#include "support/inventory_catalog.hpp"
#include "client/town/walking_town.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace ostwend::client {
namespace {

data::NativeVec4 town_point(float x, float y) { return {float_word(x), float_word(y), float_word(0.0f), data::NATIVE_ONE}; }

// The second town's weapon shop, item shop, magic shop and storage spots.
constexpr std::array<std::array<float, 2>, 4> TOWN2_SPOTS{{{-1550, 300}, {3900, -3850}, {-3900, -850}, {1550, -2700}}};

// A walking town with a one-clip avatar, so that its step runs the field UI, and a character with a bag item
// and 5000 GP; the player stands at `spot` (none: far from every shop).
std::unique_ptr<TownMode> commerce_town(std::optional<std::size_t> spot) {
    auto town = test::walking_town();
    const auto at = spot ? TOWN2_SPOTS[*spot] : std::array<float, 2>{0, 0};
    town->motion.position = town_point(at[0], at[1]);

    fieldui::FieldUi& ui = town->ui.field_ui;
    ui.catalog = &support::inventory_catalog();
    fieldui::CharacterInventory c;
    c.bag = {{.id = 3, .category = 10, .slot = 0, .quantity = 2}};
    c.stamp = 0x44;
    ui.inventory = *fieldui::build_inventory_rows(support::inventory_catalog(), c, 2);
    ui.character_status = fieldui::CharacterStatus{.money = 5000};
    ui.own_record = fieldui::OwnPlayerRecord{.name = "Arden", .status = 1};
    ui.area_server = 2;
    return town;
}

// The town hands its field UI no repeat word: a press also moves the cursors.
void town_press(TownMode& town, std::uint32_t pressed) {
    town.frame_input = input::PadFrame{.pressed = pressed};
    town_mode_step(town);
    town.frame_input = {};
}

// Steps without input while the shop window fades between states.
void town_settle(TownMode& town) {
    for (int i = 0; i < 16; ++i) {
        const auto& w = town.ui.field_ui.shop_window;
        if (!w || w->pending_state == fieldui::SHOP_NO_PENDING_STATE) return;
        town_mode_step(town);
    }
}

bool town_sound(const TownMode& town, std::int64_t sound) {
    return std::ranges::any_of(town.sound_requests, [&](const SoundRequest& s) { return s.kind == 2 && s.a == sound; });
}

TEST(TownCommerce, TheSpotThePlayerStandsAtIsTheShopAtHand) {
    for (std::size_t spot = 0; spot < TOWN2_SPOTS.size(); ++spot) {
        auto town = commerce_town(spot);
        town_mode_step(*town);
        EXPECT_EQ(town->ui.field_ui.shop_at_hand, std::optional(static_cast<fieldui::ShopKind>(spot))) << spot;
        // A suppressed focus holds no shop.
        town->ui.focus.suppress = 1;
        town_mode_step(*town);
        EXPECT_FALSE(town->ui.field_ui.shop_at_hand) << spot;
    }
    auto away = commerce_town(std::nullopt);
    away->ui.field_ui.shop_at_hand = fieldui::ShopKind::Item;
    town_mode_step(*away);
    EXPECT_FALSE(away->ui.field_ui.shop_at_hand);
    // Confirm away from every shop opens nothing.
    town_press(*away, fieldui::PAD_CIRCLE);
    EXPECT_FALSE(away->ui.field_ui.shop_window);
}

TEST(TownCommerce, APurchaseLeavesAsTheTownsItemActionAndItsOutcomeSetsTheMoney) {
    auto town = commerce_town(1);
    fieldui::FieldUi& ui = town->ui.field_ui;
    town_press(*town, fieldui::PAD_CIRCLE);
    ASSERT_TRUE(ui.shop_window);
    EXPECT_EQ(ui.shop_window->kind, fieldui::ShopKind::Item);
    EXPECT_TRUE(town_sound(*town, fieldui::SOUND_WINDOW_OPEN));
    town_settle(*town);
    town_press(*town, fieldui::PAD_DOWN);  // Buy
    town_press(*town, fieldui::PAD_CIRCLE);
    town_settle(*town);
    ASSERT_EQ(ui.shop_window->state, fieldui::ShopState::ItemList);
    ASSERT_FALSE(ui.shop_window->rows.empty());
    const fieldui::InventoryRow first = ui.shop_window->rows[0];
    town_press(*town, fieldui::PAD_CIRCLE);  // quantity 1
    ASSERT_EQ(ui.shop_window->state, fieldui::ShopState::Quantity);
    town_press(*town, fieldui::PAD_CIRCLE);
    town_settle(*town);
    ASSERT_EQ(ui.shop_window->state, fieldui::ShopState::ConfirmTransaction);
    EXPECT_EQ(town->item_use_request.form, -1);
    town_press(*town, fieldui::PAD_CIRCLE);  // OK
    EXPECT_EQ(ui.shop_window->state, fieldui::ShopState::AwaitingResult);
    // The request left the field UI in the same step, as the town's pending item action.
    EXPECT_EQ(ui.request.kind, fieldui::UI_REQUEST_EMPTY);
    const fieldui::InventoryTransfer sent{fieldui::ShopTransfer{.inventory_key = 0x44, .item_id = first.id,
                                                                .category = first.category, .shop_kind = 1,
                                                                .quantity = 1, .has_slot = 0}};
    EXPECT_EQ(town->item_use_request, fieldui::transfer_item_use(sent));
    EXPECT_EQ(ui.character_status->money, 5000u);

    // The server's outcome, as the town's answer hands it on, sets the money and returns to the list.
    fieldui::apply_server_outcome(ui, protocol::ServerOutcome{.kind = fieldui::SHOP_BOUGHT, .outcome_value = 4950});
    EXPECT_EQ(ui.character_status->money, 4950u);
    town_settle(*town);
    EXPECT_EQ(ui.shop_window->state, fieldui::ShopState::ItemList);
}

TEST(TownCommerce, TheStorageShopAsksForTheAccountStorageAndTheSnapshotBringsIt) {
    auto town = commerce_town(3);
    fieldui::FieldUi& ui = town->ui.field_ui;
    town_press(*town, fieldui::PAD_CIRCLE);
    ASSERT_TRUE(ui.shop_window);
    EXPECT_EQ(ui.shop_window->state, fieldui::ShopState::StorageChoice);
    EXPECT_EQ(town->pending_request.kind, 1);  // the account storage wanted
    town_settle(*town);
    town_press(*town, fieldui::PAD_CIRCLE);  // Account Storage
    town_settle(*town);
    town_press(*town, fieldui::PAD_DOWN);  // Store Items
    town_press(*town, fieldui::PAD_CIRCLE);
    EXPECT_EQ(ui.shop_window->state, fieldui::ShopState::MainMenu);  // still loading

    const auto archive = support::scanned_archive("town_commerce_archive", {{"other", {1}}});
    TownSocialSnapshot social;
    social.snapshot.storage = protocol::AccountStorage{
        .storage_value = 0x77, .entries = {{.slot = 0, .item = {10, 4}, .count = 3}}};
    ASSERT_TRUE(check_field_warp_authority(*town, *archive, social, field_ui_social_services()).has_value());
    ASSERT_TRUE(ui.shop_window->account_storage);
    EXPECT_EQ(ui.shop_window->account_storage->stamp, 0x77u);
    town_press(*town, fieldui::PAD_CIRCLE);
    town_settle(*town);
    EXPECT_EQ(ui.shop_window->state, fieldui::ShopState::ItemList);
}

TEST(TownCommerce, ASnapshotsTradeOpensTheWindowAndItsAnswerLeavesAsTheTownsRequest) {
    auto town = commerce_town(std::nullopt);
    fieldui::FieldUi& ui = town->ui.field_ui;
    const auto archive = support::scanned_archive("town_commerce_archive", {{"other", {1}}});
    TownSocialSnapshot social;
    protocol::MemberCard partner;
    partner.identity[15] = 9;
    partner.name = "Bo";
    social.snapshot.cards_a = {partner};
    social.snapshot.trade =
        protocol::TradeState{.trade_value = 0x51, .other = partner.identity, .flag = true, .stage = 0, .value2 = 2};
    ASSERT_TRUE(check_field_warp_authority(*town, *archive, social, field_ui_social_services()).has_value());
    ASSERT_TRUE(ui.trade_window);
    const auto& line = ui.trade_window->message.lines[0];
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line->begin(), line->end()), "Trade with Bo?");

    for (int i = 0; i < 8; ++i) town_mode_step(*town);
    town_press(*town, fieldui::PAD_UP);  // OK
    town_press(*town, fieldui::PAD_CIRCLE);
    EXPECT_EQ(town->pending_request.kind, 2);
    EXPECT_EQ(town->pending_request.kind2.form, 1);  // the acceptance
    EXPECT_EQ(town->pending_request.kind2.first, 0x51u);

    // The server starts the offering: the window follows the record.
    social.snapshot.trade->stage = 1;
    social.snapshot.trade->value2 = 3;
    ASSERT_TRUE(check_field_warp_authority(*town, *archive, social, field_ui_social_services()).has_value());
    EXPECT_EQ(ui.trade_window->record.phase, 1);
}

}  // namespace
}  // namespace ostwend::client
