// One appearance-screen step that changes the model, so that the preview is rebuilt from the disc and shown the
// next step; the goal is under 2 ms of one core, so that a change never drops a frame.

#include <benchmark/benchmark.h>

#include "client/creation/appearance_edit.hpp"
#include "support/creation_archive.hpp"
#include "support/font_bundle.hpp"

namespace ostwend::client {
namespace {

void BM_AppearanceStepWithAvatarRebuild(benchmark::State& state) {
    const auto archive = support::selector_archive(
        "bench_creation", support::creation_avatar_members({{0, 0, 4, 0}, {0, 0, 4, 1}}));
    auto screen = load_appearance_edit_screen(archive, support::synthetic_font_bundle(),
                                              data::sha256_hex(support::top_page_member()));
    if (!screen) {
        state.SkipWithError(screen.error().c_str());
        return;
    }
    open_appearance_edit_screen(*screen, 0);
    for (int i = 0; i < 30 && screen->phase == AppearancePhase::Entry; ++i) appearance_edit_screen(*screen, {});
    appearance_edit_screen(*screen, {});
    if (screen->avatar_slot != AvatarSlot::Shown) {
        state.SkipWithError("the editor shows no avatar");
        return;
    }
    // Models 0 and 1 of class 0 alternate: every step is a changed code and a rebuild, then the swap.
    const input::PadFrame right{.held = 0x2000, .pressed = 0x2000};
    bool forward = true;
    for (auto _ : state) {
        screen->appearance.model = forward ? 0 : 1;
        benchmark::DoNotOptimize(appearance_edit_screen(*screen, forward ? right : input::PadFrame{.pressed = 0x8000}));
        benchmark::DoNotOptimize(appearance_edit_screen(*screen, {}));
        forward = !forward;
        if (screen->avatar_error) {
            state.SkipWithError(screen->avatar_error->c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppearanceStepWithAvatarRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
