// A scripted visit to a town shop and a trade against the tests' loopback account server: the front end's own
// report loop carries the town's requests over TLS and applies the server's town answers. The player opens the
// personal menu, buys at the item shop (the purchase leaves in a report and its outcome comes back in the money),
// then accepts the trade the server's script offers, confirms the offer and the trade, and reads the result.
// The shop and the trade are captured headless: pngcheck passes and each frame draws the same twice.

#include "client/town/town_loopback.hpp"

#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/trade/trade_window.hpp"

#include "support/account_records.hpp"
#include "support/account_server_messages.hpp"
#include "support/archive_fixture.hpp"
#include "support/headless_frame.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace ostwend::client {
namespace {

using namespace town_loopback;

constexpr std::uint64_t LOOP_TRADE = 0x3301;
constexpr std::uint64_t LOOP_MONEY = 5000;
constexpr std::uint64_t LOOP_PRICE = 50;  // every item of the catalogue
constexpr std::uint32_t LOOP_PARTNER_GP = 300;

/// The server's side of the visit: every town report is answered with one town state page. A purchase is
/// answered with its outcome; once the player has left the shop the partner offers a trade and moves it on as
/// the client answers: accepted, both offers confirmed, completed.
struct TradeScript {
    std::mutex mutex;
    bool bought = false;
    bool offering = false;  // set once the player has left the shop
    int reports = 0;
    std::vector<std::string> seen;
    protocol::TradeState trade;

    TradeScript() {
        trade.trade_value = LOOP_TRADE;
        trade.other[15] = 9;
        trade.flag = true;  // the partner asked
        trade.value2 = 1;
    }

    std::vector<std::vector<std::uint8_t>> answer(std::span<const std::uint8_t> request) {
        std::lock_guard lock(mutex);
        const auto decoded = support::decode_state_report_message(request);
        if (!decoded) return {};
        const auto* report = std::get_if<protocol::requests::TownStateReport>(&*decoded);
        if (!report) return {};
        ++reports;
        protocol::responses::TownState state;
        state.page = {.snapshot_tick = static_cast<std::uint32_t>(reports), .player = LOOP_PLAYER,
                      .first_page = true, .last_page = true};
        if (report->item_use.form == 6 && !bought) {
            seen.push_back("purchase");
            bought = true;
            state.outcome = {.kind = fieldui::SHOP_BOUGHT, .outcome_value = LOOP_MONEY - LOOP_PRICE};
        }
        if (report->request.kind == 2) {
            const std::uint8_t form = report->request.kind2.form;
            seen.push_back("trade " + std::to_string(form));
            // Accept (form 1), Offer OK (3), Trade OK (5): each moves the trade one phase on.
            if ((form == 1 && trade.stage == 0) || (form == 3 && trade.stage == 1) || (form == 5 && trade.stage == 2)) {
                ++trade.stage;
                ++trade.value2;
                if (trade.stage == 1) trade.offer_b.gp = LOOP_PARTNER_GP;
                if (trade.stage == 2) trade.flags = {true, true, false, false};
                if (trade.stage == 3) trade.flags[2] = true;
            }
        }
        if (offering) {
            protocol::MemberCard partner = support::random_member_card(3);
            partner.identity = trade.other;
            partner.name = "Bo";
            state.snapshot.cards_a = {partner};
            state.snapshot.trade = trade;
        }
        auto bytes = support::encode_area_response_message(protocol::AccountResponse{std::move(state)});
        if (!bytes) return {};
        return {std::move(*bytes)};
    }
};

using TownCommerceLoopback = TownLoopbackTest;

// The loopback town with a bag item and 5000 GP.
std::unique_ptr<TownMode> shop_town(const std::shared_ptr<const data::Archive>& archive) {
    auto town = loopback_town(archive);
    fieldui::FieldUi& ui = town->ui.field_ui;
    fieldui::CharacterInventory c;
    c.bag = {{.id = 3, .category = 10, .slot = 0, .quantity = 2}};
    c.stamp = 0x44;
    ui.inventory = *fieldui::build_inventory_rows(support::inventory_catalog(), c, 2);
    ui.character_status = fieldui::CharacterStatus{.money = LOOP_MONEY};
    ui.own_record = fieldui::OwnPlayerRecord{.name = "Arden", .status = 1};
    return town;
}

// The session's own update (which starts a new identity from an empty status) is not what this run is about:
// only the snapshot's storage and trade reach the field UI.
TownSocialServices commerce_only_services() {
    TownSocialServices services = field_ui_social_services();
    services.apply_session_snapshot = [](fieldui::FieldUi&, const data::Archive&, const protocol::Identity&,
                                         const TownSocialSnapshot&) -> std::expected<void, std::string> { return {}; };
    return services;
}

TEST_F(TownCommerceLoopback, ABuyAndATradeTheServerPlaysGoThroughTheReports) {
    archive = support::scanned_archive("town_commerce_loopback", support::window_skin_members());
    TradeScript script;
    LoopbackRun run([&script](std::span<const std::uint8_t> r) { return script.answer(r); }, shop_town(archive),
                    archive, commerce_only_services());
    ASSERT_TRUE(run.ready());
    fieldui::FieldUi& ui = run.town->ui.field_ui;
    draw::DrawList& last = run.last;
    const auto step = [&](std::uint32_t pressed = 0) { run.step(pressed); };
    const auto until = [&](auto done) { return run.until(done); };
    const auto shop_settled = [&] {
        return ui.shop_window && ui.shop_window->pending_state == fieldui::SHOP_NO_PENDING_STATE;
    };

    // The personal menu opens and closes.
    step(fieldui::PAD_TRIANGLE);
    ASSERT_TRUE(until([&] { return ui.menu_mode == 2; }));
    step(fieldui::PAD_CROSS);
    ASSERT_TRUE(until([&] { return ui.menu_mode == 0; }));

    // The buy: Confirm at the item shop, Buy, the first row, one, OK.
    step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(until(shop_settled));
    step(fieldui::PAD_DOWN);
    step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return shop_settled() && ui.shop_window->state == fieldui::ShopState::ItemList; }));
    for (int i = 0; i < 10; ++i) step();
    const std::vector<std::uint8_t> shop_frame = render(last);
    EXPECT_EQ(render(last), shop_frame);
    EXPECT_TRUE(std::ranges::any_of(shop_frame, [](std::uint8_t b) { return b != 0 && b != 255; }))
        << "the shop's list drew nothing";
    step(fieldui::PAD_CIRCLE);
    step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return shop_settled() && ui.shop_window->state == fieldui::ShopState::ConfirmTransaction; }));
    step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return ui.character_status->money == LOOP_MONEY - LOOP_PRICE; }));
    ASSERT_TRUE(until([&] { return shop_settled() && ui.shop_window->state == fieldui::ShopState::ItemList; }));
    for (int i = 0; i < 3 && ui.shop_window; ++i) {  // back out: list, menu, closed
        step(fieldui::PAD_CROSS);
        until([&] { return !ui.shop_window || shop_settled(); });
    }
    ASSERT_TRUE(until([&] { return !ui.shop_window; }));
    {
        std::lock_guard lock(script.mutex);
        EXPECT_TRUE(script.bought);
        script.offering = true;
    }

    // The trade the server offers: OK on "Trade with Bo?".
    ASSERT_TRUE(until([&] { return ui.trade_window.has_value() && ui.trade_window->alpha == 128; }));
    step(fieldui::PAD_UP);
    step(fieldui::PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return ui.trade_window && ui.trade_window->record.phase == 1; }));
    ASSERT_TRUE(until([&] { return ui.trade_window->record.partner_gp == static_cast<std::int32_t>(LOOP_PARTNER_GP); }));
    for (int i = 0; i < 10; ++i) step();
    const std::vector<std::uint8_t> trade_frame = render(last);
    EXPECT_EQ(render(last), trade_frame);
    EXPECT_NE(trade_frame, shop_frame);
    step(0x2000);  // right: the buttons
    step(fieldui::PAD_CIRCLE);  // Offer OK
    ASSERT_TRUE(until([&] { return ui.trade_window && ui.trade_window->record.phase == 2; }));
    for (int i = 0; i < 10; ++i) step();
    step(fieldui::PAD_CIRCLE);  // Trade OK
    ASSERT_TRUE(until([&] { return ui.trade_window && ui.trade_window->record.phase == 3; }));
    const auto& line = ui.trade_window->message.lines[0];
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line->begin(), line->end()), "Trade completed.");
    for (int i = 0; i < 200 && ui.trade_window; ++i) step(i % 10 == 0 ? fieldui::PAD_CIRCLE : 0);
    EXPECT_FALSE(ui.trade_window);

    {
        std::lock_guard lock(script.mutex);
        EXPECT_EQ(script.seen, (std::vector<std::string>{"purchase", "trade 1", "trade 3", "trade 5"}));
    }
    run.mode.reset();
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("town-commerce-shop") / "shop.png", shop_frame);
    support::expect_checked_png(support::scratch_dir("town-commerce-trade") / "trade.png", trade_frame);
}

}  // namespace
}  // namespace ostwend::client
