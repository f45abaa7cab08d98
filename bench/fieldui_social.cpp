// The member address book of 99 addresses: one frame of the town's window chain on a page of 10 with favourite
// marks and the Card panel, and the return to the book on an address. The goals on one core: the frame under
// 80 microseconds, the return under 10.

#include <benchmark/benchmark.h>

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/personal_menu.hpp"
#include "support/window_skins.hpp"

#include <cstdlib>

namespace ostwend::fieldui {
namespace {

FieldUi book_bench_ui() {
    const auto archive = support::scanned_archive("bench-fieldui-social", support::window_skin_members());
    auto built = build_town_field_ui(support::game_root_menu(), *archive, support::synthetic_font_bundle(),
                                     support::synthetic_font_bundle());
    if (!built) std::abort();
    FieldUi ui = std::move(*built);
    ui.class_names = support::synthetic_class_names();
    ui.member_addresses = support::carded_book(99);
    ui.menu_mode = 2;
    ui.menu_alpha = {128, 128};
    show_address_in_book(ui, support::player_id(0));  // a favourite: the first page has its marks
    return ui;
}

void BM_AddressBookFrame(benchmark::State& state) {
    FieldUi ui = book_bench_ui();
    for (auto _ : state) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        draw_town_field_ui(ui, layers);
        benchmark::DoNotOptimize(layers);
    }
    if (!selected_social_player(ui)) state.SkipWithError("no Card panel");
}
BENCHMARK(BM_AddressBookFrame)->Unit(benchmark::kMicrosecond);

void BM_ShowAddressInBook(benchmark::State& state) {
    FieldUi ui = book_bench_ui();
    std::uint8_t n = 0;
    for (auto _ : state) {
        n = static_cast<std::uint8_t>((n + 37) % 99);
        show_address_in_book(ui, support::player_id(n));
        benchmark::DoNotOptimize(ui.social_cursor);
    }
}
BENCHMARK(BM_ShowAddressInBook);

}  // namespace
}  // namespace ostwend::fieldui
