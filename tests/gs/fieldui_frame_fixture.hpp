#pragma once

// A field UI drawn through the real headless frame: an archive of the window skins and one portrait set, the
// character "Wren" built over it, and a frame drawn with the chat log's drawer beside the given ones.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/chat_clock.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs::fixture {

inline const std::shared_ptr<const data::Archive>& fieldui_frame_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-frame", members);
    }();
    return archive;
}

class FieldUiFrameTest : public GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = fieldui_frame_archive()}};
    GsFrameState state;
    support::FakeChatClock clock;

    /// The field UI "Wren" (class 1, look 1/2/3) over the frame's archive, its chat log on the test's clock.
    fieldui::FieldUi wren_ui() {
        fieldui::CharacterUiRecord character;
        character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
        character.name = "Wren";
        auto built = fieldui::build_field_ui(*fieldui_frame_archive(), support::inventory_catalog(),
                                             support::synthetic_font_bundle(), support::synthetic_font_bundle(),
                                             character, 0);
        EXPECT_TRUE(built.has_value()) << built.error();
        if (!built) return {};
        fieldui::FieldUi ui = std::move(*built);
        ui.chat_log.clock = &clock;
        return ui;
    }

    /// One frame of the field UI drawn by `drawers` with the chat log's drawer set.
    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui, fieldui::FieldUiDrawers drawers = {}) {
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
};

}  // namespace ostwend::gs::fixture
