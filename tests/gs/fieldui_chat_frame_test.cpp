// The chat window through the real headless frame: a field UI with 40 lines on every channel and System, the
// direct input row open on a Tell query with its candidates, in each embedded font; each frame is a valid PNG and
// the same when drawn again from the same state. The two font atlases are written out as PNGs too.

#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/headless_frame.hpp"
#include "support/inventory_catalog.hpp"

#include "fieldui_frame_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

class ChatFrame : public fixture::FieldUiFrameTest {
protected:
    ChatFrame() : FieldUiFrameTest(fixture::chat_frame_archive()) {}

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) { return frame_with_chat(std::move(ui), {}); }
};

TEST_F(ChatFrame, BusyLogWithTellCandidatesInBothFonts) {
    fieldui::FieldUi ui = wren_ui();
    ASSERT_TRUE(ui.window_skins);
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
