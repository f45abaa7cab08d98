// A scripted visit to a town shop and a trade against the tests' loopback account server: the front end's own
// report loop carries the town's requests over TLS and applies the server's town answers. The player opens the
// personal menu, buys at the item shop (the purchase leaves in a report and its outcome comes back in the money),
// then accepts the trade the server's script offers, confirms the offer and the trade, and reads the result.
// The shop and the trade are captured headless: pngcheck passes and each frame draws the same twice.

#include "client/frontend/frontend_mode.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/town_social.hpp"
#include "client/town/town_values.hpp"

#include "fieldui/cells/window_skins.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/account_records.hpp"
#include "support/account_server.hpp"
#include "support/account_server_messages.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/headless_frame.hpp"
#include "support/inventory_catalog.hpp"
#include "support/tls_fixture.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace ostwend::client {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t LOOP_PLAYER = 52;
constexpr std::uint64_t LOOP_TRADE = 0x3301;
constexpr std::uint64_t LOOP_MONEY = 5000;
constexpr std::uint64_t LOOP_PRICE = 50;  // every item of the catalogue
constexpr std::uint32_t LOOP_PARTNER_GP = 300;

/// The town as the front end holds it, over a real town mode: the report carries the field UI's request and item
/// action; the town's acknowledgement hands the outcome and the social snapshot to the field UI.
class LoopbackTown final : public WorldTown {
public:
    explicit LoopbackTown(std::unique_ptr<TownMode> town, std::shared_ptr<const data::Archive> archive)
        : mode_(std::move(town)), archive_(std::move(archive)) {}
    ClientMode* mode() override { return &mode_; }
    std::optional<CarriedUiSettings> ui_settings() override { return std::nullopt; }
    void apply_ui_settings(const CarriedUiSettings&) override {}
    std::optional<FieldWish> take_field_request() override { return std::nullopt; }
    std::optional<std::uint16_t> take_server_switch() override { return std::nullopt; }
    std::uint16_t current_area() override { return 2; }
    std::optional<protocol::requests::TownStateReport> take_report() override {
        TownMode& t = town();
        protocol::requests::TownStateReport report;
        report.player = LOOP_PLAYER;
        report.position = {host_float(t.motion.position[0]), host_float(t.motion.position[1]),
                           host_float(t.motion.position[2])};
        report.facing = host_float(t.motion.rotation[2]);
        report.request = std::exchange(t.pending_request, protocol::UiRequest{});
        report.item_use = std::exchange(t.item_use_request, protocol::ItemUseRequest{});
        return report;
    }
    bool take_leave() override { return false; }
    std::optional<std::uint32_t> admitted_player() override { return LOOP_PLAYER; }
    std::expected<bool, std::string> check_town_snapshot(const protocol::responses::TownState&) override {
        return false;
    }
    bool arrival_marked() override { return true; }
    void start_arrival() override {}
    std::expected<void, std::string> apply_town_possession(const protocol::Holdings&) override { return {}; }
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override {
        fieldui::apply_server_outcome(town().ui.field_ui, outcome);
    }
    std::expected<void, std::string> check_field_warp_authority(const protocol::responses::TownState& state) override {
        // The session's own update (which starts a new identity from an empty status) is not what this run is
        // about: only the snapshot's storage and trade reach the field UI.
        TownSocialServices services = field_ui_social_services();
        services.apply_session_snapshot = [](fieldui::FieldUi&, const data::Archive&, const protocol::Identity&,
                                             const TownSocialSnapshot&) -> std::expected<void, std::string> {
            return {};
        };
        return client::check_field_warp_authority(town(), *archive_, TownSocialSnapshot{.snapshot = state.snapshot},
                                                  services);
    }
    TownMode& town() { return mode_.town(); }

private:
    TownClientMode mode_;
    std::shared_ptr<const data::Archive> archive_;
};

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

class TownCommerceLoopback : public gs::fixture::GsDrawTest {
protected:
    std::vector<std::uint8_t> render(const draw::DrawList& list) {
        gs::AssetServices services{gs::GsAssets{archive}};
        gs::GsFrameState state;
        gs::render_gs_frame(*renderer, state, services, list);
        return capture();
    }
    std::shared_ptr<const data::Archive> archive;
};

// A walking town at the second town's item shop, its field UI with the window skins, a bag item and 5000 GP.
std::unique_ptr<TownMode> loopback_town(const std::shared_ptr<const data::Archive>& archive) {
    auto town = std::make_unique<TownMode>();
    town->archive = archive;
    town->motion.clock.state = 2;
    town->town_id = TownId{2};
    town->local_player_id = LOOP_PLAYER;
    auto scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip;
    clip.frame_count = 100;
    scene->clips.push_back(clip);
    town->avatar.scene = scene;
    town->avatar.body.scene = scene;
    town->avatar.clip_bindings.assign(TOWN_MOTION_STATES, 0);
    town->motion.position = {float_word(3900.0f), float_word(-3850.0f), float_word(0.0f), data::NATIVE_ONE};
    fieldui::CharacterIdentity me{};
    me[15] = 1;
    town->identity = me;
    fieldui::FieldUi& ui = town->ui.field_ui;
    if (auto skins = fieldui::load_window_skins(*archive, support::synthetic_font_bundle(),
                                                support::synthetic_font_bundle())) {
        ui.window_skins = std::move(*skins);
    }
    ui.catalog = &support::inventory_catalog();
    fieldui::CharacterInventory c;
    c.bag = {{.id = 3, .category = 10, .slot = 0, .quantity = 2}};
    c.stamp = 0x44;
    ui.inventory = *fieldui::build_inventory_rows(support::inventory_catalog(), c, 2);
    ui.character_status = fieldui::CharacterStatus{.money = LOOP_MONEY};
    ui.own_record = fieldui::OwnPlayerRecord{.name = "Arden", .status = 1};
    ui.area_server = 2;
    return town;
}

TEST_F(TownCommerceLoopback, ABuyAndATradeTheServerPlaysGoThroughTheReports) {
    archive = support::scanned_archive("town_commerce_loopback", support::window_skin_members());
    TradeScript script;
    std::vector<support::AccountServerStep> steps;
    for (int i = 0; i < 2000; ++i)
        steps.push_back(support::account_server_answer([&script](std::span<const std::uint8_t> r) { return script.answer(r); }));
    const auto& certs = support::TlsCertificates::shared();
    support::AccountTestServer server({.cert = certs.server_cert, .key = certs.server_key}, std::move(steps));
    ASSERT_TRUE(server.ready());

    auto mode = std::make_unique<FrontendMode>(FrontendSetup{
        .connection = {.address = *protocol::SocketAddress::parse(server.address_text()),
                       .trust_anchor_path = certs.ca_cert},
        .services = system_frontend_services({.connect_timeout = 3000ms, .socket_timeout = 3000ms, .idle_wait = 5ms})});
    auto owned = loopback_town(archive);
    TownMode* town = owned.get();
    auto world_town = std::make_unique<LoopbackTown>(std::move(owned), archive);
    LoopbackTown* port = world_town.get();
    mode->identity = SessionIdentity{};
    mode->authenticated = true;
    mode->screen = FrontendScreen::Town;
    mode->town = std::move(world_town);
    auto target = account_session_target(mode->connection);
    ASSERT_TRUE(target.has_value());
    auto first = *port->take_report();
    first.sequence = 1;
    mode->town_sequence = 1;
    mode->session = mode->services.spawn_session(std::move(*target), std::move(first));
    mode->report_in_flight = true;
    mode->next_report_time = mode->services.now() + 80ms;

    fieldui::FieldUi& ui = town->ui.field_ui;
    draw::DrawList last;
    // The town hands its field UI no repeat word: a press also moves the cursors.
    const auto step = [&](std::uint32_t pressed = 0) {
        last = mode->step(input::PadFrame{.held = pressed, .pressed = pressed});
        std::this_thread::sleep_for(2ms);
    };
    // Steps until `done` holds, at most 20 s of steps.
    const auto until = [&](auto done) {
        for (int i = 0; i < 4000; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    };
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
    mode.reset();
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("town-commerce-shop") / "shop.png", shop_frame);
    support::expect_checked_png(support::scratch_dir("town-commerce-trade") / "trade.png", trade_frame);
}

}  // namespace
}  // namespace ostwend::client
