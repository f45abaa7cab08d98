// The personal menu on the Social page with notices queued: one input step with its tick, and one frame of the
// town's window chain. The goals on one core: the step under 3 microseconds, the frame under 80.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include <cstdlib>
#include <string>

namespace ostwend::fieldui {
namespace {

FieldUi menu_bench_ui() {
    const auto archive = support::scanned_archive("bench-fieldui-menu", support::window_skin_members());
    auto built = build_town_field_ui(support::game_root_menu(), *archive, support::synthetic_font_bundle(),
                                     support::synthetic_font_bundle());
    if (!built) std::abort();
    FieldUi ui = std::move(*built);
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.windows.menu_page = MENU_SOCIAL;
    ui.social.role = PARTY_ROLE_LEADER;
    ui.social.party_requests = {{.name = "Rowan", .player_id = support::player_id(7)}};
    for (int i = 0; i < 4; ++i) ui.notices.timed_notices.push_back({.text = "Received Potion x" + std::to_string(i)});
    for (std::uint8_t i = 0; i < 30; ++i) ui.member_addresses.push_back(support::address("Member", i, i % 2));
    return ui;
}

void BM_MenuStep(benchmark::State& state) {
    FieldUi ui = menu_bench_ui();
    std::uint32_t n = 0;
    for (auto _ : state) {
        // Down and up on alternate steps keep the page where it is.
        const std::uint32_t pad = (++n & 1) != 0 ? 0x4000u : 0x1000u;
        const UiStepResult r = update_field_ui(ui, {.held = pad, .pressed = pad, .repeat = pad}, {});
        benchmark::DoNotOptimize(r);
        ui.events.clear();
    }
    if (ui.windows.menu_page != MENU_SOCIAL || ui.menu_mode != 2) state.SkipWithError("the menu left its page");
}
BENCHMARK(BM_MenuStep);

void BM_TownChainFrame(benchmark::State& state) {
    FieldUi ui = menu_bench_ui();
    for (auto _ : state) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        draw_town_field_ui(ui, layers);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_TownChainFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::fieldui
