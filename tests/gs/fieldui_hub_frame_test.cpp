// A whole field UI frame from the synthetic disc through the real headless frame: the window skins and portraits
// loaded by build_field_ui, the field banner flying in and the steady strip pulsing, the party slot box and the
// menu scale at 0.75; the frame is a valid PNG and the same when drawn again from the same state.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& hub_frame_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-hub", members);
    }();
    return archive;
}

class HubFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = hub_frame_archive()}};
    GsFrameState state;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::draw_field_ui(ui, layers, fieldui::FieldUiDrawers{}, nullptr);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }
};

TEST_F(HubFrame, BannerUnderTheMenuScale) {
    fieldui::CharacterUiRecord character;
    character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
    character.name = "Wren";
    auto built = fieldui::build_field_ui(*hub_frame_archive(), support::inventory_catalog(), support::synthetic_font_bundle(),
                                         support::synthetic_font_bundle(), character, 0);
    ASSERT_TRUE(built.has_value()) << built.error();
    fieldui::FieldUi ui = std::move(*built);
    ui.in_field = 1;
    ui.hud_scales.menu = 0.75f;
    ui.banner_kind = 1;  // the steady strip, with the flying banner's cells over it
    fieldui::start_banner(ui.notices.banner, 48, 0);
    for (int i = 0; i < 20; ++i) fieldui::step_banner(ui.notices.banner, ui.banner_kind, ui.banner_arg, true);
    ASSERT_EQ(ui.notices.banner.cells.size(), 2u);

    const auto first = frame_of(ui);
    const auto second = frame_of(ui);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
    expect_checked_png("gs-fieldui-hub", first);

    // A frame further on shows the banner elsewhere.
    for (int i = 0; i < 30; ++i) fieldui::step_banner(ui.notices.banner, ui.banner_kind, ui.banner_arg, true);
    EXPECT_NE(frame_of(ui), first);
}

}  // namespace
}  // namespace ostwend::gs
