// The front end's step on the login screen with a fade running and 16 account responses waiting, over a scripted
// session (no thread, no socket). The goal: under 20 us a step and no allocation once warm beyond the draw list.

#include <benchmark/benchmark.h>

#include <chrono>

#include "client/frontend/frontend_mode.hpp"
#include "support/fake_account_session.hpp"
#include "support/tls_fixture.hpp"

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {

void BM_FrontendLoginStepWithFadeAndResponses(benchmark::State& state) {
    support::FakeFrontendServices fake;
    FrontendMode mode(FrontendSetup{
        .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801"),
                       .built_in_anchor = support::read_text_file(support::TlsCertificates::shared().ca_cert)},
        .services = fake.services()});
    mode.next_query_time = fake.now + std::chrono::hours(1);
    // The terminate-and-login retry: every "session replaced" answer re-arms its retry time.
    mode.focus = 0;
    mode.insert_text("abc");
    mode.focus = 1;
    mode.insert_text("pw");
    mode.submit_text();
    auto& session = *fake.sessions.back().state;
    session.incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{
        protocol::responses::Error{.error = {.kind = protocol::AccountErrorKind::AlreadyLoggedIn}}}});
    for (int i = 0; i < 25; ++i) mode.step(input::PadFrame{});
    mode.step(input::PadFrame{.pressed = CIRCLE_CONFIRM_MASK});
    if (login_phase_number(mode.phase) != 3) {
        state.SkipWithError("the login did not reach the terminate retry");
        return;
    }
    const protocol::AccountEvent replaced{protocol::account_event::Response{protocol::responses::SessionReplaced{}}};
    const auto queue_responses = [&] {
        for (int i = 0; i < 16; ++i) session.incoming.push_back(replaced);
        if (mode.fade.state != FADE_TO_BLACK) mode.fade = ScreenFade{.state = FADE_TO_BLACK, .counter = 0};
    };
    for (int i = 0; i < 64; ++i) {
        queue_responses();
        benchmark::DoNotOptimize(mode.step(input::PadFrame{}));
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        queue_responses();
        state.ResumeTiming();
        const std::size_t before = allocation_count();
        draw::DrawList list = mode.step(input::PadFrame{});
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        list = draw::DrawList{};  // the list's own release is not part of the step
        state.ResumeTiming();
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrontendLoginStepWithFadeAndResponses);

}  // namespace
}  // namespace ostwend::client
