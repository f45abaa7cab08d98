// The front end's step on the login screen with a fade running and 16 account responses waiting, over a scripted
// session (no thread, no socket). The goal: under 20 us a step and no allocation once warm beyond the draw list.
// And its step with a root town held and a report awaiting its acknowledgement, over a town that does nothing of
// its own, so that the figure is the front end's share beyond the town's step (goal: under 50 us).

#include <benchmark/benchmark.h>

#include <chrono>

#include "client/frontend/frontend_mode.hpp"
#include "support/fake_account_session.hpp"
#include "support/scripted_mode.hpp"
#include "support/tls_fixture.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

// The login is played through the mode's own input calls until its phase number is 3, and from
// then on each iteration feeds that phase the same load: 16 answers and a running fade. The clock
// is paused around the refill and around the release of the list, so the time covers the step and
// the allocation readings beside it.
void BM_FrontendLoginStepWithFadeAndResponses(benchmark::State& state) {
    support::FakeFrontendServices fake;
    FrontendMode mode(FrontendSetup{
        .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801"),
                       .built_in_anchor = support::read_text_file(support::TlsCertificates::shared().ca_cert)},
        .services = fake.services()});
    // The fake clock is not moved in this benchmark, so a query time one hour ahead stays ahead
    // however many iterations run.
    mode.next_query_time = fake.now + std::chrono::hours(1);
    // The terminate-and-login retry: every "session replaced" answer re-arms its retry time.
    mode.focus = 0;
    // The text goes in under the focus set just before it, so each focus assignment has to stay
    // ahead of its own insert and both have to come before the submit.
    mode.insert_text("abc");
    mode.focus = 1;
    mode.insert_text("pw");
    mode.submit_text();
    // Calling back() on an empty container is undefined, so a session must exist by now. The
    // reference lets the benchmark put answers straight into the fake's incoming queue.
    auto& session = *fake.sessions.back().state;
    session.incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{
        protocol::responses::Error{.error = {.kind = protocol::AccountErrorKind::AlreadyLoggedIn}}}});
    // The steps carry an empty pad frame, so the queued error is handled with no button pressed.
    // The confirm press then arrives in one frame of its own.
    for (int i = 0; i < 25; ++i) mode.step(input::PadFrame{});
    mode.step(input::PadFrame{.pressed = CIRCLE_CONFIRM_MASK});
    // In another phase the loop would time a different path and still print a plausible figure, so
    // the run stops with an error instead.
    if (login_phase_number(mode.phase) != 3) {
        state.SkipWithError("the login did not reach the terminate retry");
        return;
    }
    const protocol::AccountEvent replaced{protocol::account_event::Response{protocol::responses::SessionReplaced{}}};
    // A fade that is still running keeps its counter and moves on from step to step. Only when the
    // state has left FADE_TO_BLACK is it started again from 0, so each step begins with a fade
    // under way.
    const auto queue_responses = [&] {
        for (int i = 0; i < 16; ++i) session.incoming.push_back(replaced);
        if (mode.fade.state != FADE_TO_BLACK) mode.fade = ScreenFade{.state = FADE_TO_BLACK, .counter = 0};
    };
    // These steps use the same load as the timed ones, so storage that grows to fit 16 answers has
    // grown before counting starts.
    for (int i = 0; i < 64; ++i) {
        queue_responses();
        benchmark::DoNotOptimize(mode.step(input::PadFrame{}));
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queue_responses();
        state.ResumeTiming();
        // Read after the refill, so what the 16 push_back calls allocate stays out of the sum. The
        // second reading comes straight after the step, while the list is still alive.
        const std::size_t before = allocation_count();
        draw::DrawList list = mode.step(input::PadFrame{});
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        list = draw::DrawList{};  // the list's own release is not part of the step
        state.ResumeTiming();
    }
    // The sum is spread over the iterations: 3,000 allocations in 1,000 steps would show as 3.
    // Those made for the returned list are included.
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrontendLoginStepWithFadeAndResponses);


// A town with fixed answers: it has no settings, field wish, server switch or leave to hand over,
// and its mode draws an empty list. Its values must agree with the benchmark that uses it: area 1
// is also the selected character's area, and player 52 is both the admitted player and the one in
// the report.
class QuietTown final : public WorldTown {
public:
    QuietTown() {
        mode_.record_frames = false;
        mode_.fields = 2;
        mode_.make_list = [](std::uint64_t) { return draw::DrawList{}; };
    }
    // The mode is a member of the town, so the pointer is valid only as long as the town lives and
    // the caller must not delete it.
    ClientMode* mode() override { return &mode_; }
    std::optional<CarriedUiSettings> ui_settings() override { return std::nullopt; }
    void apply_ui_settings(const CarriedUiSettings&) override {}
    std::optional<FieldWish> take_field_request() override { return std::nullopt; }
    std::optional<std::uint16_t> take_server_switch() override { return std::nullopt; }
    std::uint16_t current_area() override { return 1; }
    // A report is handed out at every call and the town never runs dry, so holding back a second
    // one is left wholly to the front end.
    std::optional<protocol::requests::TownStateReport> take_report() override {
        return protocol::requests::TownStateReport{.player = 52};
    }
    bool take_leave() override { return false; }
    std::optional<std::uint32_t> admitted_player() override { return 52; }
    // The false is a value and not an error: the expected holds a result, so a caller testing it
    // for success sees success.
    std::expected<bool, std::string> check_town_snapshot(const protocol::responses::TownState&) override {
        return false;
    }
    bool arrival_marked() override { return true; }
    void start_arrival() override {}
    std::expected<void, std::string> apply_town_possession(const protocol::Holdings&) override { return {}; }
    void apply_server_outcome(const protocol::ServerOutcome&) override {}
    std::expected<void, std::string> check_field_warp_authority(const protocol::responses::TownState&) override {
        return {};
    }

private:
    support::ScriptedMode mode_;
};

// The login is skipped by writing the signed-in state straight into the mode. One step outside the
// timing sends the report, and as nothing here queues an answer, the timed steps run with it
// unacknowledged.
void BM_FrontendStepWithTownAndReportInFlight(benchmark::State& state) {
    support::FakeFrontendServices fake;
    auto session = std::make_shared<support::FakeSessionState>();
    FrontendMode mode(FrontendSetup{.connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
                                    .services = fake.services()});
    // The clock moves 16 ms an iteration, so 24 hours last for 5,400,000 iterations before this
    // time is reached.
    mode.next_query_time = fake.now + std::chrono::hours(24);
    // The mode owns the session object, while its state is shared with the local pointer. That is
    // how the benchmark can still count the sent requests later.
    mode.session = std::make_unique<support::FakeSession>(session);
    mode.identity = SessionIdentity{};
    mode.authenticated = true;
    mode.selected = SelectedCharacter{.area = 1};
    mode.screen = FrontendScreen::Town;
    mode.town = std::make_unique<QuietTown>();
    // Due at the current fake time, so the very first step can send the report without the clock
    // moving.
    mode.next_report_time = fake.now;
    benchmark::DoNotOptimize(mode.step(input::PadFrame{}));  // sends the report, which then stays in flight
    if (!mode.report_in_flight || session->sent.size() != 1) {
        state.SkipWithError("the town's report was not sent");
        return;
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        // Time has to pass for the front end's timed checks to see a new moment at each step.
        // Unlike the login benchmark, nothing is paused here, so the release of each list counts
        // in the time.
        fake.now += std::chrono::milliseconds(16);
        const std::size_t before = allocation_count();
        draw::DrawList list = mode.step(input::PadFrame{});
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(list);
    }
    // The count was 1 before the loop, so any other number means that a timed step sent something
    // and the figure is not that of a waiting report.
    if (session->sent.size() != 1) state.SkipWithError("a second report went out before the acknowledgement");
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrontendStepWithTownAndReportInFlight);

}  // namespace
}  // namespace ostwend::client
