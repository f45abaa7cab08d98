// The item lists of a full character: building every row from the catalogue (40 bag kinds, 99 stored, 5 worn,
// 64 skills), and the Items page's rows collected and sorted by name.

#include <benchmark/benchmark.h>

#include "fieldui/items/inventory_rows.hpp"
#include "support/inventory_catalog.hpp"
#include "support/inventory_records.hpp"

#include <cstdlib>

namespace ostwend::fieldui {
namespace {

void BM_BuildInventoryRows(benchmark::State& state) {
    const data::Catalog& catalog = support::inventory_catalog();
    const CharacterInventory character = support::full_character_inventory();
    for (auto _ : state) {
        auto lists = build_inventory_rows(catalog, character, 1);
        if (!lists) std::abort();
        benchmark::DoNotOptimize(lists);
    }
    const auto rows = character.bag.size() + character.storage.size() + character.worn.size() + character.skills.size();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_BuildInventoryRows);

void BM_ItemsPageSortedByName(benchmark::State& state) {
    auto lists = build_inventory_rows(support::inventory_catalog(), support::full_character_inventory(), 1);
    if (!lists) std::abort();
    InventoryPreferences prefs;
    prefs.sort_modes[0] = SortMode::ByName;
    std::size_t shown = 0;
    for (auto _ : state) {
        RowRefs rows = collect_list_rows(&*lists, prefs, PAGE_ITEMS, 0, 1);
        shown = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(shown));
}
BENCHMARK(BM_ItemsPageSortedByName);

}  // namespace
}  // namespace ostwend::fieldui
