// The shop window on a 22-row buy list and the trade window over 104 item words: one step and one frame of
// each. The goal on one core: each under 80 microseconds.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

// Two step benchmarks and two frame benchmarks run over the same base character, whose skins are
// loaded once on the first call and then shared. The shop and trade builders each start from that
// base and open one window in it. A step benchmark keeps its UI for the whole run, feeds it
// alternating pad words and empties what the step left behind, then checks that the window is
// still open. A frame benchmark draws the window into newly made layers on every iteration.
const WindowSkins& commerce_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("bench-fieldui-commerce", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

// Thirty kinds of category 10, ids 0 to 29 with the slot equal to the id, make up the bag. The
// catalogue is held by pointer and must outlive the returned UI; it is set first because the row
// builder reads it through ui.
FieldUi commerce_ui() {
    FieldUi ui;
    ui.catalog = &support::inventory_catalog();
    CharacterInventory c;
    for (std::uint16_t i = 0; i < 30; ++i) {
        c.bag.push_back({.id = i, .category = 10, .slot = static_cast<std::uint8_t>(i), .quantity = 5});
    }
    ui.inventory = *build_inventory_rows(*ui.catalog, c, 2);
    ui.character_status = CharacterStatus{.money = 50'000};
    ui.window_skins = commerce_skins();
    return ui;
}

// A weapon shop's buy list of 22 rows, open at full alpha.
FieldUi buy_list_ui() {
    FieldUi ui = commerce_ui();
    ShopWindow w{.alpha = 128, .state = ShopState::ItemList, .kind = ShopKind::Weapon};
    for (std::uint16_t i = 0; i < 22; ++i) {
        // Ids wrap after 20 and the category then goes up by one: row 19 is id 19 of category 6,
        // row 20 is id 0 of category 7.
        w.rows.push_back(*item_display_row(*ui.catalog, i % 20, static_cast<std::uint8_t>(i / 20 + 6)));
    }
    w.cursor = 10;
    w.scroll = 6;
    ui.shop_window = std::move(w);
    ui.windows.shop = true;
    return ui;
}

// An offering trade whose bag fills the 104 item words, the focus on the bag list.
FieldUi trade_ui() {
    FieldUi ui = commerce_ui();
    std::vector<InventoryEntry> bag;
    for (std::uint16_t i = 0; i < 104; ++i) {
        // Four categories of 26 ids fill the list without a repeated pair: i = 103 gives id 25,
        // category 13, slot 103.
        bag.push_back({.id = static_cast<std::uint16_t>(i % 26), .category = static_cast<std::uint8_t>(10 + i / 26),
                       .slot = static_cast<std::uint8_t>(i), .quantity = 3});
    }
    TradeRecord record{.identity = 9, .sequence = 1, .requester = 1, .phase = 0};
    ui.trade_window = open_trade_window(record, bag, 50'000, {}, "Bo", false);
    // The window is opened with sequence 1 and phase 0, then the same record comes back with a
    // higher sequence and phase 1. The update works on the open window, so it has to follow the
    // opening.
    record.sequence = 2;
    record.phase = 1;
    apply_trade_update(*ui.trade_window, record, {});
    ui.trade_window->alpha = 128;
    ui.trade_window->message = desktop::MessageWindow{};
    ui.trade_window->box_cursors[6] = 50;
    ui.trade_window->list_scroll = 48;
    // The same number as the record's identity.
    ui.windows.trade = 9;
    return ui;
}

void BM_ShopBuyListStep(benchmark::State& state) {
    FieldUi ui = buy_list_ui();
    std::uint32_t n = 0;
    for (auto _ : state) {
        // The first step has n = 1 and sends 0x4000, the second sends 0x1000. Alternating keeps
        // the cursor near its start, so a long run measures the same place in the list.
        const std::uint32_t pad = (++n & 1) != 0 ? 0x4000u : 0x1000u;
        update_shop_window(ui, FrameInput{.repeat = pad}, *ui.catalog);
        // The UI lives through the whole run, so events left here would pile up from step to step.
        ui.events.clear();
    }
    // Had the list closed on the way, the later steps would have timed something else, so the
    // result is reported as an error.
    if (!ui.shop_window || ui.shop_window->state != ShopState::ItemList) state.SkipWithError("the list closed");
}
BENCHMARK(BM_ShopBuyListStep);

void BM_ShopBuyListFrame(benchmark::State& state) {
    FieldUi ui = buy_list_ui();
    for (auto _ : state) {
        // Made inside the loop so that no frame adds to the one before; the cost of setting up the
        // layers is part of the time.
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        benchmark::DoNotOptimize(draw_shop_window(ui, commerce_skins(), layers));
        benchmark::DoNotOptimize(layers);
        ++ui.frame_counter;
    }
}
BENCHMARK(BM_ShopBuyListFrame);

void BM_TradeStep(benchmark::State& state) {
    FieldUi ui = trade_ui();
    std::uint32_t n = 0;
    for (auto _ : state) {
        const std::uint32_t pad = (++n & 1) != 0 ? 0x4000u : 0x1000u;
        update_trade_window(ui, FrameInput{.repeat = pad});
        // Each step starts with an empty request, whatever the one before asked for.
        ui.request = UiRequest{};
        ui.events.clear();
    }
    if (!ui.trade_window) state.SkipWithError("the trade closed");
}
BENCHMARK(BM_TradeStep);

void BM_TradeFrame(benchmark::State& state) {
    FieldUi ui = trade_ui();
    for (auto _ : state) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        benchmark::DoNotOptimize(draw_trade_window(ui, commerce_skins(), layers));
        benchmark::DoNotOptimize(layers);
    }
}
BENCHMARK(BM_TradeFrame);

}  // namespace
}  // namespace ostwend::fieldui
