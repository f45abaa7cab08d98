#pragma once

// The scripted town runs against the tests' loopback account server: a town as the front end holds it, over a
// real town mode, whose reports the front end's own loop carries over TLS and whose answers it applies; the run
// that steps the front end with a pad; the headless draw of a frame.

#include "client/frontend/frontend_mode.hpp"
#include "client/frontend/world_disc.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/town_social.hpp"
#include "client/town/town_values.hpp"
#include "client/town/walking_town.hpp"

#include "fieldui/cells/window_skins.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/account_server.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace ostwend::client::town_loopback {

inline constexpr std::uint32_t LOOP_PLAYER = 52;

/// The town as the front end holds it: the report carries the field UI's request and item action; the town's
/// acknowledgement hands the outcome and the session snapshot to the field UI through `services`.
class LoopbackTown final : public WorldTown {
public:
    LoopbackTown(std::unique_ptr<TownMode> town, std::shared_ptr<const data::Archive> archive,
                 TownSocialServices services)
        : mode_(std::move(town)), archive_(std::move(archive)), services_(std::move(services)) {}
    ClientMode* mode() override { return &mode_; }
    std::optional<CarriedUiSettings> ui_settings() override { return std::nullopt; }
    void apply_ui_settings(const CarriedUiSettings&) override {}
    std::optional<FieldWish> take_field_request() override { return std::nullopt; }
    std::optional<std::uint16_t> take_server_switch() override { return std::nullopt; }
    std::uint16_t current_area() override { return 2; }
    std::optional<protocol::requests::TownStateReport> take_report() override {
        return town_state_report(town(), LOOP_PLAYER);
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
        return client::check_field_warp_authority(town(), *archive_, town_social_snapshot(state.snapshot), services_);
    }
    TownMode& town() { return mode_.town(); }

private:
    TownClientMode mode_;
    std::shared_ptr<const data::Archive> archive_;
    TownSocialServices services_;
};

/// A walking town at the second town's item shop, the player's identity set, its field UI with the archive's
/// window skins (when it has them), the tests' catalogue and the second area server.
inline std::unique_ptr<TownMode> loopback_town(const std::shared_ptr<const data::Archive>& archive) {
    auto town = test::walking_town();
    town->archive = archive;
    town->local_player_id = LOOP_PLAYER;
    town->motion.position = {float_word(3900.0f), float_word(-3850.0f), float_word(0.0f), data::NATIVE_ONE};
    fieldui::FieldUi& ui = town->ui.field_ui;
    if (auto skins = fieldui::load_window_skins(*archive, support::synthetic_font_bundle(),
                                                support::synthetic_font_bundle())) {
        ui.window_skins = std::move(*skins);
    }
    ui.catalog = &support::inventory_catalog();
    ui.area_server = 2;
    return town;
}

/// The front end in the town screen with its session to a loopback server that answers every message with
/// `answer`; the first report is on its way.
class LoopbackRun {
    // First, so that it is set up before the front end and outlives its session.
    static support::AccountTestServer server_for(
        std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)> answer) {
        std::vector<support::AccountServerStep> steps;
        for (int i = 0; i < 2000; ++i) steps.push_back(support::account_server_answer(answer));
        const auto& certs = support::TlsCertificates::shared();
        return support::AccountTestServer({.cert = certs.server_cert, .key = certs.server_key}, std::move(steps));
    }
    support::AccountTestServer server_;

public:
    using Answer = std::function<std::vector<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

    LoopbackRun(Answer answer, std::unique_ptr<TownMode> owned, std::shared_ptr<const data::Archive> archive,
                TownSocialServices services)
        : server_(server_for(std::move(answer))) {
        using namespace std::chrono_literals;
        const auto& certs = support::TlsCertificates::shared();
        mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse(server_.address_text()),
                           .trust_anchor_path = certs.ca_cert},
            .services =
                system_frontend_services({.connect_timeout = 3000ms, .socket_timeout = 3000ms, .idle_wait = 5ms})});
        town = owned.get();
        auto world_town = std::make_unique<LoopbackTown>(std::move(owned), std::move(archive), std::move(services));
        port = world_town.get();
        mode->identity = SessionIdentity{};
        mode->authenticated = true;
        mode->screen = FrontendScreen::Town;
        mode->town = std::move(world_town);
        auto target = account_session_target(mode->connection);
        EXPECT_TRUE(target.has_value());
        if (!target) return;
        auto first = *port->take_report();
        first.sequence = 1;
        mode->town_sequence = 1;
        mode->session = mode->services.spawn_session(std::move(*target), std::move(first));
        mode->report_in_flight = true;
        mode->next_report_time = mode->services.now() + 80ms;
    }

    bool ready() const { return server_.ready() && mode->session != nullptr; }

    /// One front-end step with the buttons held and pressed (the town hands its field UI no repeat word).
    void step(std::uint32_t pressed = 0) {
        last = mode->step(input::PadFrame{.held = pressed, .pressed = pressed});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    /// Steps until `done` holds, at most 4,000 steps.
    template <typename Done>
    bool until(Done done) {
        for (int i = 0; i < 4000; ++i) {
            if (done()) return true;
            step();
        }
        return done();
    }

    std::unique_ptr<FrontendMode> mode;
    TownMode* town = nullptr;
    LoopbackTown* port = nullptr;
    draw::DrawList last;
};

/// Draws a frame's list headless over the archive and reads the picture back.
class TownLoopbackTest : public gs::fixture::GsDrawTest {
protected:
    std::vector<std::uint8_t> render(const draw::DrawList& list) {
        gs::AssetServices services{gs::GsAssets{archive}};
        gs::GsFrameState state;
        gs::render_gs_frame(*renderer, state, services, list);
        return capture();
    }
    std::shared_ptr<const data::Archive> archive;
};

}  // namespace ostwend::client::town_loopback
