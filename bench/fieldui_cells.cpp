// The field UI's window machinery per frame: a framed 31 x 12-cell window with its caption, the cursor and 200
// text cells presented into a warm builder, and one whole login screen.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/account/login_screen.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/cursor.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

namespace ostwend::fieldui {
namespace {

// Unwraps a loader's result by moving the value out, and aborts on an error so that no benchmark
// runs with missing skins.
template <class T, class E>
T cells_bench_value(std::expected<T, E>&& made) {
    if (!made) std::abort();
    return std::move(*made);
}

const std::shared_ptr<const data::Archive>& cells_bench_archive() {
    // Static, so both benchmarks load their skins from one archive that is scanned a single time.
    static const auto archive = support::scanned_archive("bench-fieldui-cells", support::window_skin_members());
    return archive;
}

void BM_FramedWindowWithCursorAndText(benchmark::State& state) {
    const WindowSkins skins = cells_bench_value(
        load_window_skins(*cells_bench_archive(), support::synthetic_font_bundle(), support::synthetic_font_bundle()));
    // These three outlive the loop: layers and list keep their storage between frames, and the
    // trail carries the cursor's state from one draw to the next.
    desktop::Layers layers;
    draw::DrawList list;
    CursorTrail trail;
    const std::string line(20, 'W');
    constexpr std::array<std::uint8_t, 5> TOP{2, 6, 29, 3, 255};
    constexpr std::array<std::uint8_t, 5> BODY{8, 1, 29, 9, 255};
    constexpr std::array<std::uint8_t, 5> BOTTOM{4, 7, 29, 5, 255};
    for (auto _ : state) {
        // The batch is new in every iteration. The drawing calls below only record cells in it;
        // nothing reaches the layers before present_cell_batch.
        CellBatch batch = new_cell_batch(0, 0, 256);
        batch.pen_x = cell_units(40);
        batch.pen_y = cell_units(60);
        use_standard_grid(batch);
        draw_window_stream(batch, 1, 0, TOP);
        draw_window_stream(batch, 3, 10, BODY);
        draw_window_stream(batch, 2, 0, BOTTOM);
        // Puts the pen back at the window's origin, so the caption starts at 40, 60 wherever the
        // three streams have left it.
        batch.pen_x = cell_units(40);
        batch.pen_y = cell_units(60);
        draw_block_text(batch, std::string_view("STATUS"));
        draw_cursor(trail, batch, cell_units(54), cell_units(84), 20, 0, 128, CURSOR_HAND | CURSOR_BARS | CURSOR_MARKER, 1,
                    0x808080);
        use_standard_grid(batch);
        // Set after the grid call, so that the narrower width of 7 is the one in force for the
        // text rows.
        batch.cell_width = cell_units(7);
        // Ten rows of the 20-character line make up the 200 text cells.
        for (std::int32_t row = 0; row < 10; ++row) {
            batch.pen_x = cell_units(60);
            // Rows are 20 units apart, from y = 80 for row 0 to y = 260 for row 9. The pen is set
            // in full for each row, so no row depends on the one before.
            batch.pen_y = cell_units(80 + 20 * row);
            push_cell(batch, 0, text_payload(line), 20);
        }
        // Turns the recorded cells into layer entries, and so must run after the last push and
        // before the layers are finished.
        present_cell_batch(batch.items, skins, layers, 1.0f);
        desktop::finish_layers_into(layers, list);
        benchmark::DoNotOptimize(list.cmds.data());
    }
}
BENCHMARK(BM_FramedWindowWithCursorAndText);

void BM_LoginScreen(benchmark::State& state) {
    // Skins and form are prepared once, so the loop times only the drawing of the screen.
    const AccountSkins skins = cells_bench_value(load_account_skins(*cells_bench_archive(), support::synthetic_font_bundle()));
    LoginForm form;
    form.username = "wanderer_of_the_rift";
    push_password_ascii(form.password, "correct horse");
    form.players_online = 1234;
    form.status = "Enter your login handle and password.";
    for (auto _ : state) {
        // Each call returns a new list, so unlike the window benchmark above this one includes the
        // cost of building and freeing it.
        draw::DrawList list = draw_login_screen(skins, form, 1, 128, false, false);
        benchmark::DoNotOptimize(list.cmds.data());
    }
}
BENCHMARK(BM_LoginScreen);

}  // namespace
}  // namespace ostwend::fieldui
