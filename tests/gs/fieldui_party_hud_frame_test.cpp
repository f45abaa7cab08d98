// The party HUD through the real headless frame: three members from an area snapshot (one at low HP, one
// offline), the marker on a target and the target prompt, on skins whose palettes are grey so that only vertex
// colours tint them. The frame is a valid PNG, the same when drawn again, and the offline slot is grey.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/hud/party_hud_drawers.hpp"
#include "fieldui/hud/party_sync.hpp"
#include "fieldui/hud/status_panels.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostwend::gs {
namespace {

using Id = std::array<std::uint8_t, 16>;

const std::shared_ptr<const data::Archive>& party_hud_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members({}, true);
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-party-hud", members);
    }();
    return archive;
}

std::array<std::uint8_t, 16> hud_block(std::int16_t hp, std::uint16_t max_hp) {
    return {static_cast<std::uint8_t>(hp), static_cast<std::uint8_t>(hp >> 8), static_cast<std::uint8_t>(max_hp),
            static_cast<std::uint8_t>(max_hp >> 8), 30, 0, 60, 0};
}

class PartyHudFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = party_hud_archive()}};
    GsFrameState state;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui, const fieldui::FieldUiDrawers& drawers) {
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::draw_field_ui(ui, layers, drawers, nullptr);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }

    fieldui::FieldUi party_ui() {
        fieldui::CharacterUiRecord character;
        character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
        character.name = "Wren";
        auto built = fieldui::build_field_ui(*party_hud_archive(), support::inventory_catalog(),
                                             support::synthetic_font_bundle(), support::synthetic_font_bundle(),
                                             character, 0);
        EXPECT_TRUE(built.has_value()) << built.error();
        fieldui::FieldUi ui = std::move(*built);
        // The portraits are drawn from the grey window sheet too.
        ui.window_skins->portraits = {*ui.window_skins->window_sheet};
        ui.in_field = 1;
        ui.local_identity = Id{1};
        ui.party_roster = std::vector<fieldui::RosterMember>{{.name = "Wren", .player_id = Id{1}},
                                                             {.name = "Birch", .player_id = Id{2}},
                                                             {.name = "Cedar", .player_id = Id{3}, .online = 0}};
        ui.hud_members = {{.name = "Wren"}, {.name = "Birch"}, {.name = "Cedar"}};
        const fieldui::PresenceMap presence{{Id{1}, {.status = hud_block(150, 150), .presence_id = 11, .active = 1}},
                                            {Id{2}, {.status = hud_block(10, 200), .presence_id = 12, .active = 1}},
                                            {Id{3}, {.status = hud_block(80, 100), .presence_id = 13, .active = 1}}};
        fieldui::sync_party_from_snapshot(ui, presence);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto& s = ui.hud_members[k].status;
            fieldui::step_slot_style(ui.slot_styles[k], false, fieldui::status_hp(s), fieldui::status_max_hp(s), 7, true);
        }
        ui.target = fieldui::TargetMarker{.visible = 1, .x = 256, .y = 180, .timer = 10};
        ui.target_expanded = 1;
        ui.menu_mode = 1;
        ui.action = {.kind = 1, .shortcut_value = 150};
        ui.shortcut_label = "Heal";
        ui.shortcut_suspended = 1;
        ui.target_rows = {{"Birch", 0, 12, 0}};
        return ui;
    }
};

bool is_grey(const fixture::Rgba& p) {
    return std::abs(int{p.r} - int{p.g}) <= 1 && std::abs(int{p.g} - int{p.b}) <= 1;
}

TEST_F(PartyHudFrame, SlotsMarkerAndPromptWithTheOfflineSlotGrey) {
    fieldui::FieldUiDrawers drawers;
    fieldui::add_party_hud_drawers(drawers);
    const fieldui::FieldUi ui = party_ui();
    ASSERT_EQ(ui.party_slots[1].present, 1u);
    ASSERT_NE(ui.slot_styles[1].base_colour, 0x80808080u);  // Birch's low-HP pulse

    const auto first = frame_of(ui, drawers);
    EXPECT_EQ(frame_of(ui, drawers), first);
    expect_checked_png("gs-fieldui-party-hud", first);

    // The pixels the offline state changes, the "Disconnected" note left out, are grey.
    fieldui::FieldUiDrawers no_note = drawers;
    no_note.member_disconnected = nullptr;
    fieldui::FieldUi online = ui;
    (*online.party_roster)[2].online = 1;
    const auto offline_frame = frame_of(ui, no_note);
    const auto online_frame = frame_of(online, no_note);
    std::size_t changed = 0;
    std::size_t coloured = 0;
    for (std::uint32_t y = 0; y < 448; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            const fixture::Rgba a = pixel(offline_frame, x, y);
            if (a == pixel(online_frame, x, y)) continue;
            ++changed;
            if (!is_grey(a)) ++coloured;
        }
    }
    EXPECT_GT(changed, 100u);
    EXPECT_EQ(coloured, 0u);
    // The online slots keep their colours: the low-HP pulse and the gauges are not grey.
    std::size_t tinted = 0;
    for (std::uint32_t y = 0; y < 448; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) tinted += is_grey(pixel(online_frame, x, y)) ? 0 : 1;
    EXPECT_GT(tinted, 100u);
    // The note is drawn when its drawer is there.
    EXPECT_NE(frame_of(ui, drawers), offline_frame);
}

}  // namespace
}  // namespace ostwend::gs
