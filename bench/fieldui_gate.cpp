// The Rift Gate on its keyword panel with 480 known words a part: one step of the window and one frame of its
// page; and the notification menu with 200 entries. The goal on one core: each under 60 microseconds.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/gate/gate_pages.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/notices/notification_menu.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/gate_words.hpp"
#include "support/window_skins.hpp"

#include <string>

namespace ostwend::fieldui {
namespace {

// The gate benchmarks start from a UI with the keyword panel open and the cursor deep in its first
// part, while the notification benchmark fills a plain FieldUi with notices. The skins are loaded
// on the first call and shared from then on. The step benchmark reuses one UI, clears its events
// after each step and checks the page at the end; the drawing benchmarks make new layers for every
// frame.
const WindowSkins& bench_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("bench-fieldui-gate", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

// Every id below the limit is added as a word for each of parts 0 to 2, with a last value that
// cycles through 0 to 6, so id 200 gets 4. The words are complete before the UI is built from
// them.
FieldUi keyword_panel_ui() {
    std::vector<support::GateWord> words;
    for (std::uint64_t part = 0; part < 3; ++part) {
        for (std::uint32_t id = 0; id < KEYWORD_ID_LIMIT; ++id) words.push_back({part, id, true, static_cast<std::int32_t>(id % 7)});
    }
    FieldUi ui = support::gate_field_ui(2, 99, words);
    ui.window_skins = bench_skins();
    ui.gate_list_open = 2;
    ui.rift_gate.gate_alpha = {128, 128};
    // The panel is opened before the cursor and scroll are placed, so the two values below are the
    // ones the benchmark starts with.
    begin_new_keyword(ui);
    ui.rift_gate.part_cursor[0] = 200;
    ui.rift_gate.part_scroll[0] = 196;
    return ui;
}

void BM_GateWindowStep(benchmark::State& state) {
    FieldUi ui = keyword_panel_ui();
    std::uint32_t n = 0;
    for (auto _ : state) {
        // Down and up on alternate steps keep the cursor where it is.
        const std::uint32_t pad = (++n & 1) != 0 ? 0x4000u : 0x1000u;
        benchmark::DoNotOptimize(update_gate_window(ui, 0, pad));
        ui.events.clear();
    }
    // Page 1 is the keyword panel. On another page the steps would have measured different work,
    // so the run is marked as failed.
    if (ui.rift_gate.gate_page != 1) state.SkipWithError("the window left the keyword panel");
}
BENCHMARK(BM_GateWindowStep);

void BM_WarpListKeywordPanel(benchmark::State& state) {
    FieldUi ui = keyword_panel_ui();
    for (auto _ : state) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        draw_warp_list(ui, bench_skins(), layers);
        benchmark::DoNotOptimize(layers);
        // Advancing the counter gives each drawing a new frame number instead of repeating one
        // moment.
        ++ui.frame_counter;
    }
}
BENCHMARK(BM_WarpListKeywordPanel);

void BM_NotificationMenu(benchmark::State& state) {
    FieldUi ui;
    ui.notification_menu_open = true;
    for (int i = 0; i < 200; ++i) {
        // Every third entry is a keyword notice, starting with entry 0: 67 of them against 133
        // item notices, with the numbered texts all different.
        if (i % 3 == 0) {
            push_keyword_notice(ui.notification_feed, "Word " + std::to_string(i), static_cast<std::uint8_t>(i % 5));
        } else {
            push_notice(ui.notification_feed, "Potion of the long road " + std::to_string(i), 1);
        }
    }
    ui.notification_cursor = 3;
    // Left as default-built, so no catalogue is read for this benchmark.
    const ItemIconIndex icons;
    for (auto _ : state) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        draw_notification_menu(ui, bench_skins(), layers, icons);
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_NotificationMenu);

}  // namespace
}  // namespace ostwend::fieldui
