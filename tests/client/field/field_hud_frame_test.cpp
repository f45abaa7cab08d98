// The field HUD's labels drawn headless through the GS renderer: the enemies' markers, the target record's label
// and the other players' name plates, each the same twice and each showing where it is drawn.

#include "client/field/field_hud.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/hud/field_markers.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/hud/party_hud_drawers.hpp"
#include "fieldui/state/field_ui.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/native_words.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::f;

// The scene owns this object through its ui pointer, while render keeps a plain reference to
// state. Moving the owning pointer leaves the object where it is on the heap, so that reference
// stays good as long as the scene lives.
class HudUi final : public support::RefusingFieldUi {
public:
    fieldui::FieldUi* field_ui_state() override { return &state; }
    fieldui::FieldUi state;
};

// Chooses which passes one render draws; with nothing set the result is the blank frame the others
// are compared with.
struct HudParts {
    bool markers = false;
    bool target = false;
    bool plates = false;
};

class FieldHudFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("field-hud-frame", support::window_skin_members());
    // Kept across the renders of one test, as the renderer is, so a repeated frame also shows that
    // nothing left over from the one before changes the picture.
    gs::GsFrameState frame_state;

    // Builds a new scene, UI and layer set on each call, so two calls with the same parts start
    // from equal input. An empty result means the window skins did not load.
    std::vector<std::uint8_t> render(HudParts parts) {
        FieldScene scene;
        auto owned = std::make_unique<HudUi>();
        fieldui::FieldUi& ui = owned->state;
        scene.ui = std::move(owned);
        auto skins = fieldui::load_window_skins(*archive, support::synthetic_font_bundle(),
                                                support::synthetic_font_bundle());
        EXPECT_TRUE(skins.has_value());
        if (!skins) return {};
        ui.window_skins = std::move(*skins);
        // Wren stands at (120, 0, 0); the view puts ground x on screen x and height up from row 200.
        const std::array<std::uint8_t, 16> wren{9};
        // A plate needs three entries to agree: the roster ties the identity to player 77,
        // remote_players holds where 77 is shown, and the social list gives the name under the
        // same identity.
        scene.scene_roster[wren] = {.player = 77};
        scene.remote_players[77].shown = {120.0f, 0.0f, 0.0f};
        ui.social.players.push_back({.name = "Wren", .player_id = wren});
        FieldFrameView view;
        view.camera.world_to_screen[0][0] = f(1);
        view.camera.world_to_screen[2][1] = f(-1);
        // The last row is the translation: ground x 120 becomes 120 + 1792 = 1912 and height 0
        // gives 2024, while a height of 10 would give 2014, higher on the screen.
        view.camera.world_to_screen[3] = {f(1792), f(2024), f(100), f(1)};

        desktop::Layers layers;
        if (parts.plates) {
            FieldHudScratch scratch;
            draw_field_name_plates(scene, layers, view, scratch);
            EXPECT_EQ(scratch.plates.size(), 1u);
        }
        if (parts.markers) {
            ui.markers = {{.x = 300, .y = 250, .value = 3, .maximum = 4}, {.x = 200, .y = 320, .tag = 1}};
            fieldui::draw_field_status_hud(ui, layers);
        }
        if (parts.target) {
            ui.target = fieldui::TargetMarker{.name = "Slime", .visible = 1, .hp = 30, .hp_max = 90};
            fieldui::FieldUiDrawers drawers;
            fieldui::add_party_hud_drawers(drawers);
            drawers.target_label(ui, layers, 128, 1.0f);
        }
        // Finishing consumes the layers, so the passes above must have drawn by now.
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::AssetServices services{gs::GsAssets{archive}};
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(FieldHudFrame, MarkersTheTargetLabelAndNamePlatesDrawTheSameTwice) {
    const auto blank = render({});
    ASSERT_FALSE(blank.empty());
    const struct {
        const char* name;
        HudParts parts;
    } cases[] = {
        {"markers", {.markers = true}},
        {"target label", {.target = true}},
        {"name plates", {.plates = true}},
        {"all", {.markers = true, .target = true, .plates = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = render(c.parts);
        ASSERT_FALSE(frame.empty());
        // Rendered after the first frame rather than beside it, so state carried in frame_state
        // would show as a difference.
        EXPECT_EQ(render(c.parts), frame);
        EXPECT_NE(frame, blank);
        // A changed picture is not enough: the count must rise too, so a pass that merely altered
        // or removed pixels fails.
        EXPECT_GT(sparse_drawn_pixels(frame), sparse_drawn_pixels(blank));
    }
    expect_checked_png("field-hud-frame-png", render({.markers = true, .target = true, .plates = true}));
}

}  // namespace
}  // namespace ostwend::client
