// The item windows on a full character (40 bag kinds, 5 worn pieces): the equipment comparison with a carried
// candidate and the compare window drawn with it; and a trade of 1,000 frames, each a step of the exchange
// followed by the request pacing.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/items/equipment.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/item_compare.hpp"
#include "fieldui/menu/equipment_page.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_pacing.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"

#include <cstdlib>

namespace ostwend::fieldui {
namespace {

FieldUi equipment_page_ui() {
    FieldUi ui;
    auto lists = build_inventory_rows(support::inventory_catalog(), support::full_character_inventory(1), 1);
    if (!lists) std::abort();
    ui.inventory = std::move(*lists);
    ui.class_index = 1;
    ui.windows.equipment_focus = 1;
    ui.list_cursor.index = 1;  // the first carried weapon
    ui.item_window_layout = {.frame_x = 24, .frame_y = 56, .frame_width = 26, .body_rows = 12,
                             .row_bar = {40, 80, 24}, .dividers = {{{40, 128, 24}, {40, 224, 24}}}, .name_x = 70,
                             .section_divider_x = 40, .section_divider_width = 12};
    WindowSkins skins;
    skins.small_font = support::synthetic_font_bundle();
    skins.name_substitution = desktop::default_name_substitution();
    ui.window_skins = std::move(skins);
    return ui;
}

void BM_CompareEquipment(benchmark::State& state) {
    const FieldUi ui = equipment_page_ui();
    const InventoryRow* candidate = selected_equipment_row(ui);
    if (!candidate) std::abort();
    for (auto _ : state) benchmark::DoNotOptimize(compare_equipment(ui, candidate));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareEquipment);

void BM_DrawItemCompareWindow(benchmark::State& state) {
    FieldUi ui = equipment_page_ui();
    const InventoryRow* candidate = selected_equipment_row(ui);
    for (auto _ : state) {
        desktop::Layers layers;
        draw_item_compare_window(ui, *ui.window_skins, layers, 128, support::inventory_catalog(), candidate,
                                 draw_compare_skills);
        benchmark::DoNotOptimize(layers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawItemCompareWindow);

// 1,000 frames: the player offers an item now and then and moves money while the focus is on it.
void BM_TradeFrames(benchmark::State& state) {
    std::vector<std::optional<ItemSlot>> carried;
    for (std::uint16_t id = 0; id < 40; ++id) carried.push_back(make_item_slot(id, 10, 20));
    for (auto _ : state) {
        TradeWindow window;
        window.trade_ref = 7;
        window.offer_state = 1;
        begin_trade_exchange(window.exchange, carried, {}, 500'000);
        window.exchange.phase = 2;
        std::size_t sent = 0;
        for (int frame = 0; frame < 1000; ++frame) {
            TradeStepInput input{.selected = static_cast<std::uint32_t>(frame % 3)};
            if (frame % 50 == 0) input.circle = 1;
            if (frame % 200 == 100) input.pad = 0x8000;  // to the money and back
            if (frame % 200 == 110) input.pad = 0x2000;
            const TradeStepResult out = step_player_trade(window.exchange, input);
            sent += out.messages.size();
            if (take_trade_request(window)) {
                window.sent_offer.reset();  // answered at once
                window.server_offer = offer_snapshot(window.exchange).entries;
                window.server_money = window.exchange.offered_money;
                ++sent;
            }
        }
        benchmark::DoNotOptimize(sent);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TradeFrames);

}  // namespace
}  // namespace ostwend::fieldui
