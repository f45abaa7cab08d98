// The personal menu's pages at work: one refresh of the action availability over 8 shown rows and 4 shortcuts
// with a counting evaluator (goal 3 microseconds of one core), one frame of the Status page of a full character
// with worn bonuses, and one frame of the Equipment page comparing a carried weapon with the worn one (goal 100
// microseconds).

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/personal_page.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/targeting/action_availability.hpp"
#include "support/action_fakes.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"
#include "support/window_skins.hpp"

#include <cstdlib>

namespace ostwend::fieldui {
namespace {

// All three benchmarks start from the same full character of class 1, with the catalogue, menu and
// shortcuts already set, and each then chooses its own page. The availability benchmark hands the
// refresh an evaluator that records what it was asked. The two frame benchmarks load skins into
// the UI before timing and draw into new layers on each iteration. Setup that fails aborts the
// program, so no timing is taken from a half-built UI.
FieldUi pages_bench_ui() {
    FieldUi ui;
    const data::Catalog& catalog = support::inventory_catalog();
    auto lists = build_inventory_rows(catalog, support::full_character_inventory(1), 1);
    if (!lists) std::abort();
    ui.inventory = std::move(*lists);
    ui.class_index = 1;
    ui.catalog = &catalog;
    ui.in_field = 1;
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    ui.list_cursor_fade = 128;
    ui.list_cursor = {.index = 3, .top = 2};
    for (std::size_t i = 0; i < 4; ++i) {
        // Fills entries 4 to 7 with ids 10, 20, 30 and 40; i = 2 gives entry 6 the id 30. With
        // four entries to a page these belong to page 1, which is selected below.
        ui.shortcut_palette.entries[4 + i] = {.type = 2, .id = static_cast<std::uint16_t>(10 + 10 * i)};
    }
    ui.shortcut_palette.page = 1;
    return ui;
}

void BM_RefreshActionAvailability(benchmark::State& state) {
    FieldUi ui = pages_bench_ui();
    ui.personal_page = 3;
    support::CountingEvaluator evaluator;
    for (auto _ : state) {
        // Without this the record would grow through the run; with it, the count read after the
        // loop is that of a single refresh.
        evaluator.asked.clear();
        refresh_action_availability(ui, *ui.catalog, &evaluator);
        benchmark::DoNotOptimize(ui.action_availability);
    }
    // A plain counter is reported as it stands, not divided by time or iterations, so it shows the
    // keys asked for in the last refresh.
    state.counters["keys"] = static_cast<double>(evaluator.asked.size());
}
BENCHMARK(BM_RefreshActionAvailability);

void BM_StatusPageFrame(benchmark::State& state) {
    FieldUi ui = pages_bench_ui();
    const auto archive = support::scanned_archive("bench-fieldui-pages", support::window_skin_members());
    auto skins = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    if (!skins) std::abort();
    ui.window_skins = std::move(*skins);
    ui.player_slot = HudMember{.name = "Wren"};
    ui.character_status = CharacterStatus{.parameters = {40, 30, 20, 10, 35, 25, 15, 5}, .level = 12};
    // Gives each row that has stats a bonus of 3 in one of five effects, chosen by its slot: slot
    // 7 would use effect 2. Rows without stats are passed over.
    for (InventoryRow& row : ui.inventory->equipment_rows) {
        if (row.stats) row.stats->battle_effects[row.slot % 5] = 3;
    }
    for (auto _ : state) {
        desktop::Layers layers;
        // The page is chosen by the last argument; ui.personal_page is not set in this benchmark.
        draw_personal_page(ui, *ui.window_skins, layers, 128, 6);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_StatusPageFrame)->Unit(benchmark::kMicrosecond);

void BM_EquipmentPageFrame(benchmark::State& state) {
    FieldUi ui = pages_bench_ui();
    const auto archive = support::scanned_archive("bench-fieldui-pages", support::window_skin_members());
    auto skins = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    if (!skins) std::abort();
    ui.window_skins = std::move(*skins);
    ui.personal_page = PAGE_EQUIPMENT;
    ui.windows.equipment_focus = EQUIPMENT_FOCUS_LIST;
    ui.list_cursor = {.index = 2, .top = 0};
    // The focus and cursor above must land on a real row. With none selected there would be
    // nothing to compare and the frame would be cheaper than the one meant to be measured.
    if (selected_equipment_row(ui) == nullptr) std::abort();
    for (auto _ : state) {
        desktop::Layers layers;
        draw_personal_page(ui, *ui.window_skins, layers, 128, PAGE_EQUIPMENT);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_EquipmentPageFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::fieldui
