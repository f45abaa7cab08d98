/*
 * Draws the chat entry line into empty layers and reads back the primitives that landed there. A
 * table of EntryState rows is turned into a FieldUi by entry_ui, drawn, and compared on layer 242,
 * where the groups come in a fixed order: the text if there is any, the caret if it is lit, then
 * the box. The last test goes through the whole town chain instead, where other things are drawn
 * too, so it looks for one box cell by position and alpha.
 */
#include "fieldui/chat/chat_entry_line.hpp"

#include "desktop/layers.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/state/field_ui.hpp"

#include "chat_window_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ostwend;
using namespace ostwend::fieldui;

using Rgba = std::array<std::uint8_t, 4>;

// One group of a layer as its primitives.
using Group = std::vector<draw::Prim>;

// Keeps the layer's own order of groups and of entries within a group, because the checks address
// both by index. Entries that are not primitives are skipped, and a layer that was never made
// gives an empty list.
std::vector<Group> layer_groups(desktop::Layers& layers, std::int16_t key) {
    std::vector<Group> out;
    desktop::Layer* layer = layers.layers.find(key);
    if (!layer) return out;
    for (std::size_t g = 0; g < layer->groups.group_count(); ++g) {
        Group group;
        for (const desktop::LayerEntry& e : layer->groups.group(g))
            if (const auto* p = std::get_if<draw::Prim>(&e.cmd)) support::push_single_sprites(group, *p);
        out.push_back(std::move(group));
    }
    return out;
}

// Comparing all the keys also catches drawing on a wrong layer, which looking up layer 242 alone
// would miss.
std::vector<std::int16_t> layer_keys(const desktop::Layers& layers) {
    std::vector<std::int16_t> keys;
    layers.layers.for_each([&](std::int16_t key, const desktop::Layer&) { keys.push_back(key); });
    return keys;
}

// One row of the table: first the input state, then what should be drawn from it. The defaults
// describe an enabled chat with no line, so a row names just what differs. A missing `caret_x`
// means that no caret may be drawn.
struct EntryState {
    const char* name;
    bool enabled = true;
    bool direct_input = false;
    bool experimental = false;
    bool window_open = false;
    std::optional<std::string> line;
    std::optional<std::string> kept;
    std::uint8_t fade = 0;
    std::int32_t blink = 0;
    ChatChannel channel = ChatChannel::Area;
    bool tell_query = false;
    // What lands: nothing when `drawn` is false.
    bool drawn = false;
    Rgba text{};
    std::optional<float> caret_x;
};

// Party and world colours are set here so that the expected values can be worked out: each channel
// comes out at about half, so 115, 185, 255 becomes 58, 93, 128 and 110 becomes 55. The alpha is
// the entry fade unchanged.
FieldUi entry_ui(const EntryState& c) {
    FieldUi ui;
    ChatLogLayout& layout = ui.chat_log.layout;
    layout.enabled = c.enabled;
    layout.direct_input = c.direct_input;
    layout.experimental_window = c.experimental;
    layout.font = 1;  // the bundled face carries the entry alpha into its glyphs
    layout.text_shadow = false;
    layout.party_color = {115, 185, 255};
    layout.world_color = {255, 110, 110};
    ui.notification_menu_open = c.window_open;
    ui.chat.line = c.line;
    ui.chat.cancelled_line = c.kept;
    ui.chat.entry_fade = c.fade;
    ui.chat.caret_blink = c.blink;
    ui.chat_log.channel.channel = c.channel;
    // The channel stays as the row gave it, so the "tell recipient" row shows that a pending query
    // alone is enough for the tell colour.
    if (c.tell_query) ui.chat_log.tell_query = std::string("Wr");
    return ui;
}

TEST(ChatEntryLine, DrawsTheTextCaretAndBoxOfEachState) {
    // The caret stands at 73 plus 7 for each character: an empty line gives 73, "a" 80, "hey" 94
    // and "ok go" 108. It is lit at a blink count of 30 and dark at 29. A kept line gets no caret
    // even at 60, since nothing is being typed.
    const EntryState cases[] = {
        {.name = "chat off", .enabled = false, .line = "hey", .fade = 128, .blink = 60},
        {.name = "direct input", .direct_input = true, .line = "hey", .fade = 128, .blink = 60},
        {.name = "chat window", .experimental = true, .line = "hey", .fade = 128, .blink = 60},
        {.name = "window open", .window_open = true, .line = "hey", .fade = 128, .blink = 60},
        {.name = "no line", .fade = 128, .blink = 60},
        {.name = "faded out", .line = "hey", .fade = 0, .blink = 60},
        {.name = "typing, caret on", .line = "hey", .fade = 128, .blink = 30, .drawn = true,
         .text = {128, 128, 128, 128}, .caret_x = 94.0f},
        {.name = "typing, caret off", .line = "hey", .fade = 128, .blink = 29, .drawn = true,
         .text = {128, 128, 128, 128}},
        {.name = "empty line", .line = "", .fade = 96, .blink = 60, .drawn = true, .caret_x = 73.0f},
        {.name = "party", .line = "ok go", .fade = 72, .blink = 31, .channel = ChatChannel::Party, .drawn = true,
         .text = {58, 93, 128, 72}, .caret_x = 108.0f},
        {.name = "world", .line = "hi", .fade = 128, .blink = 0, .channel = ChatChannel::World, .drawn = true,
         .text = {128, 55, 55, 128}},
        {.name = "tell", .line = "hi", .fade = 128, .blink = 0, .channel = ChatChannel::Tell, .drawn = true,
         .text = {128, 118, 50, 128}},
        {.name = "tell recipient", .line = "hi", .fade = 128, .blink = 0, .tell_query = true, .drawn = true,
         .text = {128, 118, 50, 128}},
        {.name = "kept line fading", .kept = "bye", .fade = 40, .blink = 60, .drawn = true,
         .text = {128, 128, 128, 40}},
        {.name = "open line over kept", .line = "a", .kept = "bye", .fade = 128, .blink = 45, .drawn = true,
         .text = {128, 128, 128, 128}, .caret_x = 80.0f},
    };
    for (const EntryState& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldUi ui = entry_ui(c);
        desktop::Layers layers;
        draw_chat_entry_line(ui, window_test_skins(), layers);
        if (!c.drawn) {
            EXPECT_TRUE(layer_keys(layers).empty());
            continue;
        }
        EXPECT_EQ(layer_keys(layers), std::vector<std::int16_t>{242});
        const std::vector<Group> groups = layer_groups(layers, 242);
        // An open line wins over a kept one. The rows marked as drawn have at least one of the
        // two, so the dereference holds.
        const std::string& shown = c.line ? *c.line : *c.kept;
        const std::size_t text_groups = shown.empty() ? 0 : 1;
        // An empty open line still draws its box and caret but no text group. For "hey" with the
        // caret lit the count is 1 + 1 + 1 = 3. This has to be an ASSERT, as the groups are
        // indexed below.
        ASSERT_EQ(groups.size(), text_groups + (c.caret_x ? 1 : 0) + 1);

        if (text_groups) {
            const Group& text = groups[0];
            // One sprite per character, spaces included: "ok go" gives five.
            EXPECT_EQ(text.size(), shown.size());
            for (const draw::Prim& p : text) {
                ASSERT_TRUE(p.state.texture.has_value());
                for (const draw::Vertex& v : p.vertices) EXPECT_EQ(v.rgba, c.text);
                EXPECT_GE(p.vertices[0].x, 78.0f);
                EXPECT_GE(p.vertices[0].y, 305.0f);
                EXPECT_LT(p.vertices[0].y, 321.0f);
            }
            EXPECT_LT(text.front().vertices[0].x, 85.0f);  // the first glyph starts the line
        }
        if (c.caret_x) {
            // The caret follows the text, so its index is 1 after a text and 0 on an empty line.
            const Group& caret = groups[text_groups];
            ASSERT_EQ(caret.size(), 1u);
            EXPECT_EQ(caret[0].vertices[0].x, *c.caret_x);
            EXPECT_EQ(caret[0].vertices[0].y, 305.0f);
            EXPECT_EQ(caret[0].vertices[1].x, *c.caret_x + 14.0f);
            EXPECT_EQ(caret[0].vertices[1].y, 321.0f);
            EXPECT_EQ(caret[0].vertices[0].u, 176.0f);
            EXPECT_EQ(caret[0].vertices[1].u, 184.0f);
        }
        const Group& box = groups.back();
        // Two rows of 22 cells: twenty middle cells 14 pixels apart, from x 78 to 78 + 19 * 14 =
        // 344, with a right end at 358 and a left end at 64. Cells 0 to 21 are therefore the lower
        // row and 22 to 43 the upper one.
        ASSERT_EQ(box.size(), 44u);
        for (const draw::Prim& p : box) EXPECT_EQ(p.vertices[0].rgba[3], c.fade);
        // The box's cells come in reverse: the lower row's last middle cell first, the upper row's left end last.
        EXPECT_EQ(box.front().vertices[0].x, 344.0f);
        EXPECT_EQ(box.front().vertices[0].y, 312.0f);
        EXPECT_EQ(box[19].vertices[0].x, 78.0f);
        EXPECT_EQ(box[20].vertices[0].x, 358.0f);
        EXPECT_EQ(box[21].vertices[0].x, 64.0f);
        EXPECT_EQ(box[21].vertices[0].y, 312.0f);
        EXPECT_EQ(box[22].vertices[0].x, 344.0f);
        EXPECT_EQ(box[22].vertices[0].y, 300.0f);
        EXPECT_EQ(box.back().vertices[0].x, 64.0f);
        EXPECT_EQ(box.back().vertices[0].y, 300.0f);
        EXPECT_EQ(box.back().vertices[1].y, 312.0f);
    }
}

// The sprite of the box's upper-left end cell at the alpha, anywhere in the layer.
bool has_box_corner(desktop::Layers& layers, std::uint8_t alpha) {
    // The alpha is part of the match, so a cell at the same place with another fade does not count
    // as this box.
    for (const Group& group : layer_groups(layers, 242))
        for (const draw::Prim& p : group)
            if (p.vertices.size() == 2 && p.vertices[0].x == 64.0f && p.vertices[0].y == 300.0f &&
                p.vertices[1].x == 78.0f && p.vertices[1].y == 312.0f && p.vertices[0].rgba[3] == alpha)
                return true;
    return false;
}

TEST(ChatEntryLine, TheTownChainDrawsTheLine) {
    FieldUi ui;
    ui.window_skins = window_test_skins();
    ui.chat.cancelled_line = std::string("see you");
    ui.chat.entry_fade = 88;
    desktop::Layers with_line;
    draw_town_field_ui(ui, with_line);
    EXPECT_TRUE(has_box_corner(with_line, 88));

    // The fade is still 88 here, so the missing box shows that a fade without a line draws
    // nothing.
    ui.chat.cancelled_line.reset();
    desktop::Layers without;
    draw_town_field_ui(ui, without);
    EXPECT_FALSE(has_box_corner(without, 88));
}

}  // namespace
