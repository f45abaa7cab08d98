// The account session's answers in the field UI: a snapshot with an unchanged book of 99 addresses, a party of 3
// and 8 chat lines (the snapshot's copy, which the call takes over, is timed with it), and one server outcome of
// each code. The goals on one core: the snapshot under 60 microseconds, an outcome under 1.

#include <benchmark/benchmark.h>

#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/server/session_update.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/account_records.hpp"
#include "support/inventory_catalog.hpp"

#include <string>

namespace ostwend::fieldui {
namespace {

const protocol::Identity SELF{1};

protocol::MemberCard bench_card(std::uint8_t id) {
    return protocol::MemberCard{.identity = protocol::Identity{id, 7}, .name = "Member " + std::to_string(id),
                                .appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3},
                                .flag = true};
}

protocol::SessionSnapshot bench_snapshot() {
    protocol::SessionSnapshot s;
    for (std::uint8_t i = 0; i < 99; ++i) s.addresses.push_back({.card = bench_card(i + 10), .online = i % 2 == 0});
    s.party = protocol::SnapshotParty{.mode = 0, .members = {bench_card(1), bench_card(2), bench_card(3)}};
    for (std::uint8_t i = 0; i < 8; ++i) {
        s.chat.push_back({.target = {.channel = static_cast<std::uint8_t>(i % 3)},
                          .sender = protocol::Identity{2},
                          .sender_name = "Member 2",
                          .text = support::chat_text_of("see you at the gate")});
    }
    return s;
}

void BM_ApplySessionSnapshot(benchmark::State& state) {
    FieldUi ui;
    ui.catalog = &support::inventory_catalog();
    const protocol::SessionSnapshot snapshot = bench_snapshot();
    // The book and the party are already installed: the portraits stay.
    (void)apply_session_snapshot(ui, nullptr, SELF, snapshot);
    for (auto _ : state) {
        auto applied = apply_session_snapshot(ui, nullptr, SELF, snapshot);
        benchmark::DoNotOptimize(applied);
        ui.events.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ApplySessionSnapshot);

void BM_ApplyServerOutcome(benchmark::State& state) {
    const auto code = static_cast<std::uint16_t>(state.range(0));
    FieldUi ui;
    ui.catalog = &support::inventory_catalog();
    const protocol::ServerOutcome outcome{.kind = code, .item = protocol::ItemRef{.category = 10, .entry = 2}};
    for (auto _ : state) {
        apply_server_outcome(ui, outcome);
        ui.events.clear();
        ui.field_notices.queue.clear();
        ui.trap_boxes = TrapBoxes{};
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ApplyServerOutcome)->DenseRange(0, 25);

}  // namespace
}  // namespace ostwend::fieldui
