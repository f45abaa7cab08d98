// The chat window through the real headless frame: a field UI with 40 lines on every channel and System, the
// direct input row open on a Tell query with its candidates, in each embedded font; each frame is a valid PNG and
// the same when drawn again from the same state. The two font atlases are written out as PNGs too.

#include "gs/asset_services.hpp"

#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/hud/hub.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/chat_clock.hpp"
#include "support/font_bundle.hpp"
#include "support/headless_frame.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"
#include "support/window_skins.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

const std::shared_ptr<const data::Archive>& chat_frame_archive() {
    static const auto archive = [] {
        auto members = support::window_skin_members();
        for (auto& portrait : support::portrait_members(1, 3, 2, 1)) members.push_back(std::move(portrait));
        return support::scanned_archive("gs-fieldui-chat", members);
    }();
    return archive;
}

class ChatFrame : public fixture::GsDrawTest {
protected:
    AssetServices services{GsAssets{.base_archive = chat_frame_archive()}};
    GsFrameState state;
    support::FakeChatClock clock;

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) {
        ui.chat_log.clock = &clock;
        desktop::Layers layers;
        layers.scene_view = desktop::default_scene_view();
        fieldui::FieldUiDrawers drawers;
        drawers.chat_log = [](fieldui::FieldUi& u, desktop::Layers& l, const fieldui::HudBounds& bounds) {
            fieldui::draw_chat_log(u, *u.window_skins, l,
                                   bounds.valid ? std::optional(bounds.box) : std::nullopt);
        };
        fieldui::draw_field_ui(ui, layers, drawers, nullptr);
        render_gs_frame(*renderer, state, services, desktop::finish_layers(std::move(layers)));
        return capture();
    }
};

TEST_F(ChatFrame, BusyLogWithTellCandidatesInBothFonts) {
    fieldui::CharacterUiRecord character;
    character.appearance = {.character_class = 1, .colour = 1, .variant = 2, .model = 3};
    character.name = "Wren";
    auto built = fieldui::build_field_ui(*chat_frame_archive(), support::inventory_catalog(),
                                         support::synthetic_font_bundle(), support::synthetic_font_bundle(), character, 0);
    ASSERT_TRUE(built.has_value()) << built.error();
    fieldui::FieldUi ui = std::move(*built);
    ui.chat_log.clock = &clock;
    ui.local_identity = std::array<std::uint8_t, 16>{};
    for (int i = 0; i < 40; ++i) {
        for (std::uint8_t channel = 0; channel < 4; ++channel)
            fieldui::append_chat_line(ui.chat_log, fieldui::ChatLineKind::Chat,
                                      {.channel = static_cast<fieldui::ChatChannel>(channel)}, "Wanderer",
                                      "line " + std::to_string(i) + " on channel " + std::to_string(channel), false);
        fieldui::post_system_notice(ui.chat_log, "System notice " + std::to_string(i));
    }
    for (const char* name : {"Rowan", "Roberta", "Rook"}) {
        fieldui::MemberAddress address;
        address.name = name;
        address.player_id.fill(static_cast<std::uint8_t>(name[2]));
        ui.member_addresses.push_back(std::move(address));
    }
    ui.chat.line = std::string();
    ui.chat.entry_fade = 128;
    ui.chat.caret_blink = 50;
    ui.chat_log.tell_query = "ro";
    ui.chat_log.candidate_index = 1;

    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        fieldui::ChatLogLayout layout = ui.chat_log.layout;
        layout.font = font;
        layout.direct_input = true;
        layout.timestamps = true;
        layout.visible_lines = 12;
        fieldui::apply_chat_view_options(ui, layout);
        ui.chat_log.page_rows = 12;
        // Draw once to open the input row, then let its animation finish.
        fieldui::FieldUi settled = ui;
        {
            desktop::Layers warm;
            fieldui::draw_chat_log(settled, *settled.window_skins, warm, std::nullopt);
        }
        clock.seconds += 1.0;
        const auto first = frame_of(settled);
        const auto second = frame_of(settled);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
        expect_checked_png("gs-fieldui-chat-" + std::to_string(font), first);
        frames.push_back(first);
    }
    EXPECT_NE(frames[0], frames[1]);
}

TEST(ChatFontAtlas, WritesAsPng) {
    if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        support::expect_checked_png(support::scratch_dir("gs-chat-font-atlas-" + std::to_string(font)) / "atlas.png",
                                    fieldui::chat_font(font).atlas, 512, 512);
    }
}

}  // namespace
}  // namespace ostwend::gs
