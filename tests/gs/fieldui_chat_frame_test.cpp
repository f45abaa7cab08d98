// The chat window through the real headless frame: a field UI with 40 lines on every channel and System, the
// direct input row open on a Tell query with its candidates, in each embedded font; each frame is a valid PNG and
// the same when drawn again from the same state. The two font atlases are written out as PNGs too.

#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_text.hpp"
#include "fieldui/chat/chat_window.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/headless_frame.hpp"
#include "support/layer_dump.hpp"
#include "support/sprite_runs.hpp"
#include "support/inventory_catalog.hpp"

#include "fieldui_frame_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::gs {
namespace {

class ChatFrame : public fixture::FieldUiFrameTest {
protected:
    ChatFrame() : FieldUiFrameTest(fixture::chat_frame_archive()) {}

    std::vector<std::uint8_t> frame_of(fieldui::FieldUi ui) { return frame_with_chat(std::move(ui), {}); }
};

// 40 lines on every channel and System, the input row open on the Tell query "ro" with three candidates.
fieldui::FieldUi busy_chat(fieldui::FieldUi ui) {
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
    return ui;
}

// The busy log in a font with 12 rows and time stamps, drawn once so that the input row opens.
fieldui::FieldUi settled_chat(fieldui::FieldUi ui, support::FakeChatClock& clock, std::uint8_t font,
                              bool experimental = false, float scale = 1.0f) {
    fieldui::ChatLogLayout layout = ui.chat_log.layout;
    layout.font = font;
    layout.direct_input = true;
    layout.timestamps = true;
    layout.visible_lines = 12;
    layout.experimental_window = experimental;
    layout.scale = scale;
    fieldui::apply_chat_view_options(ui, layout);
    ui.chat_log.page_rows = 12;
    {
        desktop::Layers warm;
        fieldui::draw_chat_log(ui, *ui.window_skins, warm, std::nullopt);
    }
    clock.seconds += 1.0;
    return ui;
}

TEST_F(ChatFrame, BusyLogWithTellCandidatesInBothFonts) {
    fieldui::FieldUi ui = wren_ui();
    ASSERT_TRUE(ui.window_skins);
    ui = busy_chat(std::move(ui));

    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::uint8_t font : {std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(int{font});
        const fieldui::FieldUi settled = settled_chat(ui, clock, font);
        const auto first = frame_of(settled);
        const auto second = frame_of(settled);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](std::uint8_t b) { return b != 0 && b != 255; }));
        expect_checked_png("gs-fieldui-chat-" + std::to_string(font), first);
        frames.push_back(first);
    }
    EXPECT_NE(frames[0], frames[1]);
}

// Every primitive of the chat window's frame, a sprite a line: a text run drawn as one primitive of many
// sprites shows as the sprites one primitive each would have drawn.
std::vector<std::string> chat_sprite_lines(fieldui::FieldUi ui) {
    desktop::Layers layers;
    fieldui::draw_chat_log(ui, *ui.window_skins, layers, std::nullopt);
    const draw::DrawList list = desktop::finish_layers(std::move(layers));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.cmds.size(); ++i) {
        const auto* prim = std::get_if<draw::Prim>(&list.cmds[i]);
        if (prim == nullptr) continue;
        const bool hud = std::ranges::binary_search(list.flagged, std::uint64_t{i});
        std::vector<draw::Prim> sprites;
        support::push_single_sprites(sprites, *prim);
        for (const draw::Prim& one : sprites) lines.push_back(support::dump_prim(one) + (hud ? " hud" : ""));
    }
    lines.push_back(fmt::format("textures {}", list.textures.size()));
    return lines;
}

std::uint64_t chat_lines_digest(const std::vector<std::string>& lines) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::string& line : lines)
        for (const char c : line + "\n") hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    return hash;
}

// The busy frame's sprites, their order, state and overlay flag, as the window drew them when each glyph was a
// primitive of its own (the digests were taken then); a frame that changes on purpose prints its new row.
TEST_F(ChatFrame, BusyLogDrawsTheSpritesOfOnePrimitiveAGlyph) {
    fieldui::FieldUi ui = wren_ui();
    ASSERT_TRUE(ui.window_skins);
    ui = busy_chat(std::move(ui));
    const struct {
        std::uint8_t font;
        bool experimental;
        float scale;
        std::size_t lines;
        std::uint64_t digest;
    } cases[] = {
        {1, false, 1.0f, 1002, 0x4379efc12fa9ba73ull},
        {2, false, 1.0f, 1002, 0x3978ebe930915e1bull},
        {1, true, 1.0f, 1016, 0x2e25800136ee0eb1ull},
        {2, true, 2.0f, 1016, 0x4178864399f10c03ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("font {} experimental {} scale {}", c.font, c.experimental, c.scale));
        const auto lines = chat_sprite_lines(settled_chat(ui, clock, c.font, c.experimental, c.scale));
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(chat_lines_digest(lines), c.digest) << fmt::format("{{{}, {}, {:.1f}f, {}, 0x{:016x}ull}}", c.font,
                                                                     c.experimental, c.scale, lines.size(),
                                                                     chat_lines_digest(lines));
    }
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
