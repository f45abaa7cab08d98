// One frame of the party HUD at its limits: the slots synced from a snapshot of 100 players, three status
// panels with their styles stepped, the target marker, and the party targets of a skill over 100 players and
// 40 known members. The goal for the whole frame is 50 microseconds of one core.

#include <benchmark/benchmark.h>

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/hud/party_slots.hpp"
#include "fieldui/hud/party_sync.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/hud/target_marker.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/party_targets.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/window_skins.hpp"

#include <cstdlib>
#include <string>

namespace ostwend::fieldui {
namespace {

using Id = std::array<std::uint8_t, 16>;

// A single scene holds the UI, a snapshot of players and the origin for the target search, and
// every benchmark builds its own copy before timing. Ids made from a number tie the parts
// together: the same number gives the same key in the roster, the known members and the snapshot,
// with the number's low 16 bits in the first two bytes, so 300 starts 0x2C, 0x01. The full frame
// syncs, draws panels and marker, then collects targets; the other benchmarks time those stages
// apart.
Id party_bench_id(std::uint32_t n) { return Id{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0x5A}; }

// The origin stands at 24000, 24000, the corner from which the snapshot's players are spread
// towards higher x and y.
struct PartyBenchScene {
    FieldUi ui;
    PresenceMap presence;
    TargetOrigin origin{.position = {data::native_word(24000.0f), data::native_word(24000.0f), data::NATIVE_ZERO,
                                     data::NATIVE_ONE}};
};

// Player 0 is the local one, 1 to 3 are the roster and 4 to 43 the known members, so the groups do
// not overlap, and all of them are present in the snapshot.
PartyBenchScene party_bench_scene() {
    PartyBenchScene s;
    const auto archive = support::scanned_archive("bench-fieldui-party-hud", support::window_skin_members());
    auto skins = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    if (!skins) std::abort();
    s.ui.window_skins = std::move(*skins);
    s.ui.local_identity = party_bench_id(0);
    s.ui.party_roster = std::vector<RosterMember>{{.name = "Birch", .player_id = party_bench_id(1)},
                                                  {.name = "Cedar", .player_id = party_bench_id(2)},
                                                  {.name = "Dune", .player_id = party_bench_id(3)}};
    // Three entries in the roster's order; the panel helper indexes them 0 to 2, so there must be
    // no fewer.
    s.ui.hud_members = {{.name = "Birch"}, {.name = "Cedar"}, {.name = "Dune"}};
    for (std::uint32_t n = 0; n < 100; ++n) {
        // The two strides spread the players without random numbers, so every run sees the same
        // scene. Player 50 has offsets 1850 % 1700 = 150 and 2650 % 1300 = 50, which puts it at
        // 24150, 24050.
        const float x = 24000.0f + static_cast<float>((n * 37) % 1700);
        const float y = 24000.0f + static_cast<float>((n * 53) % 1300);
        // State 5 goes to the 15 players whose number divides by 7, and active is 0 for the 10
        // whose number divides by 11. Numbers 0 and 77 get both. The mix keeps the snapshot from
        // being one uniform case.
        s.presence[party_bench_id(n)] = {.status = {static_cast<std::uint8_t>(n), 0, 200, 0, 40, 0, 90, 0},
                                         .presence_id = 1000 + n,
                                         .position = {data::native_word(x), data::native_word(y), data::NATIVE_ZERO,
                                                      data::NATIVE_ONE},
                                         .state = static_cast<std::uint8_t>(n % 7 == 0 ? 5 : 0),
                                         .active = static_cast<std::uint8_t>(n % 11 == 0 ? 0 : 1)};
        // Takes n from 4 to 43, which is 40 members.
        if (n >= 4 && n < 44) s.ui.party_members.push_back({"Member " + std::to_string(n), party_bench_id(n)});
    }
    return s;
}

// Steps each panel's style and then draws with it, in that order, so the drawing uses this frame's
// style. The panels are placed at 0, 170 and 340. The caller must have loaded the skins and passes
// a frame number that goes up by one each time, since the styles persist in ui between calls.
void party_bench_panels(FieldUi& ui, desktop::Layers& layers, std::uint32_t frame) {
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& status = ui.hud_members[k].status;
        step_slot_style(ui.slot_styles[k], false, status_hp(status), status_max_hp(status), frame, true);
        draw_party_member_slot(*ui.window_skins, ui.hud_members[k], 0, 170.0f * static_cast<float>(k), layers, 128,
                               ui.slot_styles[k]);
    }
}

// The snapshot goes into the UI before anything is drawn from it. The target search comes last and
// reads both the UI and the snapshot itself.
void BM_PartyHudFrame(benchmark::State& state) {
    PartyBenchScene s = party_bench_scene();
    const data::Catalog& catalog = support::inventory_catalog();
    const TargetMarker marker{.visible = 1, .x = 300, .y = 200, .timer = 9};
    std::uint32_t frame = 0;
    for (auto _ : state) {
        sync_party_from_snapshot(s.ui, s.presence);
        desktop::Layers layers;
        // Raised before use, so the first frame is number 1.
        party_bench_panels(s.ui, layers, ++frame);
        draw_target_panel(*s.ui.window_skins, marker, layers, 1.0f, false);
        auto rows = collect_party_targets(s.ui, catalog, s.origin, s.presence, 150);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_PartyHudFrame)->Unit(benchmark::kMicrosecond);

void BM_SyncPartyFromSnapshot(benchmark::State& state) {
    PartyBenchScene s = party_bench_scene();
    for (auto _ : state) {
        sync_party_from_snapshot(s.ui, s.presence);
        benchmark::DoNotOptimize(s.ui.party_slots);
    }
    // The 100 ids are distinct, so the snapshot holds 100 entries and the rate is per player
    // present.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.presence.size()));
}
BENCHMARK(BM_SyncPartyFromSnapshot);

void BM_StatusPanelsAndMarker(benchmark::State& state) {
    PartyBenchScene s = party_bench_scene();
    // Synced once, outside the loop, so that only the styles and the drawing are timed.
    sync_party_from_snapshot(s.ui, s.presence);
    const TargetMarker marker{.visible = 1, .x = 300, .y = 200, .timer = 9};
    std::uint32_t frame = 0;
    for (auto _ : state) {
        desktop::Layers layers;
        party_bench_panels(s.ui, layers, ++frame);
        draw_target_panel(*s.ui.window_skins, marker, layers, 1.0f, false);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_StatusPanelsAndMarker)->Unit(benchmark::kMicrosecond);

void BM_CollectPartyTargets(benchmark::State& state) {
    PartyBenchScene s = party_bench_scene();
    const data::Catalog& catalog = support::inventory_catalog();
    // Kept outside the loop so the last result's size can be checked after timing.
    std::size_t kept = 0;
    for (auto _ : state) {
        auto rows = collect_party_targets(s.ui, catalog, s.origin, s.presence, 150);
        kept = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    // A search that finds nobody would look fast while skipping the work on kept rows, so it
    // counts as an error.
    if (kept == 0) state.SkipWithError("no party targets");
    // The rate is per known member, 40 for each search, not per player in the snapshot.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.ui.party_members.size()));
}
BENCHMARK(BM_CollectPartyTargets);

}  // namespace
}  // namespace ostwend::fieldui
