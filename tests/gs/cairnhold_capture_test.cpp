// One step of the homebrew map, built from its release container and presented into the frame's layers, then
// rendered through the headless frame: written as a PNG, checked with pngcheck, and drawn the same twice.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/png_writer.hpp"
#include "support/cairnhold_map.hpp"
#include "support/headless_frame.hpp"
#include "support/native_words.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/homebrew_cairnhold.hpp"
#include "world/town/town_effects.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;
using support::f;

class CairnholdCapture : public fixture::GsDrawTest {
protected:
    // The map loaded from a fresh archive and release, one step presented from 2000 south of it, rendered.
    std::vector<std::uint8_t> capture_step(const std::string& dir) {
        support::TestRelease release;
        const auto archive = support::cairnhold_map_archive(dir, {}, release);
        if (archive == nullptr) return {};
        auto loaded = world::build_cairnhold_town(world::archive_scene_source(archive), release.data());
        EXPECT_TRUE(loaded.has_value()) << (loaded ? std::string{} : loaded.error().text());
        if (!loaded) return {};
        world::TownView view;
        view.camera.eye = {f(50), f(-2000), f(300), support::ONE};
        view.camera.target = {f(50), f(-1000), f(300), support::ONE};
        view.eye = view.camera.eye;
        view.player_position = {f(50), f(-1500), f(0), support::ONE};
        desktop::Layers layers;
        loaded->town->present(loaded->base, layers, support::cairnhold_map_view({50, -2000, 300}), view);
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        AssetServices services{GsAssets{archive}};
        GsFrameState state;
        render_gs_frame(*renderer, state, services, list);
        return capture();
    }
};

TEST_F(CairnholdCapture, OneStepOfTheMap) {
    const auto frame = capture_step("gs-cairnhold-capture-1");
    ASSERT_EQ(frame.size(), std::size_t{512} * 448 * 4);
    const Rgba clear = pixel(frame, 10, 10);
    // The orb at (1, 2, 3) shows as a halo of radius 18 pixels around (249.7, 261.8), added over the clear
    // colour; well outside it the frame stays clear.
    const Rgba halo = pixel(frame, 240, 262);
    EXPECT_GT(halo.b, clear.b) << halo;
    EXPECT_GT(halo.g, clear.g) << halo;
    EXPECT_EQ(pixel(frame, 200, 262), clear);

    // The same step on a second load draws the same picture.
    EXPECT_EQ(capture_step("gs-cairnhold-capture-2"), frame);

    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    support::expect_checked_png(support::scratch_dir("gs-cairnhold-capture-png") / "cairnhold.png", frame);
}

}  // namespace
}  // namespace ostwend::gs
