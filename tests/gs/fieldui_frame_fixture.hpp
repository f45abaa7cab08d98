#pragma once

// The town's field UI chain drawn through the real headless frame over an archive of window skins, and the pad
// steps the window tests drive it with; the chat tests' archive of skins and one portrait set, their character
// "Wren" and a frame drawn with the chat log's drawer.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/chat_clock.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::gs::fixture {

/// The window skins and the portraits of look 1/3/2/1.
inline const std::shared_ptr<const data::Archive>& chat_frame_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-chat", members);
    }();
    return archive;
}

class FieldUiFrameTest : public GsDrawTest {
protected:
    explicit FieldUiFrameTest(std::shared_ptr<const data::Archive> archive)
        : services{GsAssets{.base_archive = std::move(archive)}} {}

    AssetServices services;
    GsFrameState state;
    support::FakeChatClock clock;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::draw_town_field_ui(ui, layers);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    /// One frame drawn by `drawers` with the chat log's drawer set, the log on the test's clock.
    std::vector<std::uint8_t> frame_with_chat(fieldui::FieldUi ui, fieldui::FieldUiDrawers drawers) {
        ui.chat_log.clock = &clock;
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        drawers.chat_log = [](fieldui::FieldUi& u, desktop::Layers& l, const fieldui::HudBounds& bounds) {
            fieldui::draw_chat_log(u, *u.window_skins, l, bounds.valid ? std::optional(bounds.box) : std::nullopt);
        };
        fieldui::draw_field_ui(ui, layers, drawers, nullptr);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    /// The field UI "Wren" (class 1, look 1/2/3) over the chat tests' archive, its log on the test's clock.
    fieldui::FieldUi wren_ui() {
        fieldui::CharacterUiRecord character;
        character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
        character.name = "Wren";
        auto built = fieldui::build_field_ui(*chat_frame_archive(), support::inventory_catalog(),
                                             support::synthetic_font_bundle(), support::synthetic_font_bundle(),
                                             character, 0);
        EXPECT_TRUE(built.has_value()) << built.error();
        if (!built) return {};
        fieldui::FieldUi ui = std::move(*built);
        ui.chat_log.clock = &clock;
        return ui;
    }

    // Presses the buttons for one step, then steps `settle` times without input so the fades settle.
    static void press_and_settle(fieldui::FieldUi& ui, std::uint32_t pressed, int settle) {
        fieldui::update_field_ui(ui, {.held = pressed, .pressed = pressed, .repeat = pressed}, {});
        for (int i = 0; i < settle; ++i) fieldui::update_field_ui(ui, {}, {});
    }
};

}  // namespace ostwend::gs::fixture
