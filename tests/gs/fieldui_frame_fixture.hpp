#pragma once

// The town's field UI chain drawn through the real headless frame over an archive of window skins, and the pad
// steps the window tests drive it with.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"

#include "gs_draw_fixture.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::gs::fixture {

class FieldUiFrameTest : public GsDrawTest {
protected:
    explicit FieldUiFrameTest(std::shared_ptr<const data::Archive> archive)
        : services{GsAssets{.base_archive = std::move(archive)}} {}

    AssetServices services;
    GsFrameState state;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::draw_town_field_ui(ui, layers);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    // Presses the buttons for one step, then steps `settle` times without input so the fades settle.
    static void press_and_settle(fieldui::FieldUi& ui, std::uint32_t pressed, int settle) {
        fieldui::update_field_ui(ui, {.held = pressed, .pressed = pressed, .repeat = pressed}, {});
        for (int i = 0; i < settle; ++i) fieldui::update_field_ui(ui, {}, {});
    }
};

}  // namespace ostwend::gs::fixture
