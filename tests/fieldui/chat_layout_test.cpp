/*
 * Checks the pure layout functions of the chat log: bringing options into range, measuring the
 * window, wrapping a line into rows and moving the window. Each call takes a layout by value or
 * reference and returns a result, with no log involved. Sizes from chat_log_geometry are unscaled,
 * so the tests multiply them by the layout's scale before comparing them with screen limits. Rows
 * are half-open byte ranges into the text, although the width of a row is counted in characters.
 */
#include "fieldui/chat/chat_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ostwend::fieldui;

TEST(ChatLogLayout, NormalisesEveryValueIntoItsRange) {
    ChatLogLayout layout;
    layout.visible_lines = 0;
    layout.font_size = 200;
    layout.font = 9;
    layout.auto_hide_seconds = 0;
    layout.opacity = NAN;
    layout.scale = INFINITY;
    layout.position = ChatPosition::Custom;
    layout.x = NAN;
    // Finite values go to the nearest limit, such as 200 to 14. Values that are not finite have no
    // nearest limit and fall back to a fixed value instead: infinity gives a scale of 1, and a
    // custom position with a NaN coordinate becomes the default position.
    const ChatLogLayout n = clamp_chat_log_layout(layout);
    EXPECT_EQ(n.visible_lines, 4);
    EXPECT_EQ(n.font_size, 14);
    EXPECT_EQ(n.font, 2);
    EXPECT_EQ(n.auto_hide_seconds, 5);
    EXPECT_EQ(n.opacity, 0.55f);
    EXPECT_EQ(n.scale, 1.0f);
    EXPECT_EQ(n.position, ChatPosition::Default);
}

TEST(ChatLogLayout, GeometryFollowsTheFontSize) {
    ChatLogLayout layout;
    layout.font_size = 14;
    EXPECT_EQ(chat_log_geometry(layout).box_width, 354.640625f);
}

TEST(ChatLogLayout, ScaleAndPositionKeepTheWindowOnTheScreen) {
    ChatLogLayout layout;
    layout.scale = 2.0f;
    layout.visible_lines = 20;
    layout.font_size = 14;
    layout.direct_input = true;
    layout.position = ChatPosition::Custom;
    layout.x = 600.0f;
    layout.y = 600.0f;
    // A box 354.640625 wide, the width measured for size 14 above, fits into 508 pixels at a scale
    // of at most about 1.43, so the requested 2 has to come down.
    const ChatLogLayout n = clamp_chat_log_layout(layout);
    // Measured from the clamped layout, because the position limits depend on the scale that was
    // finally chosen.
    const ChatLogGeometry g = chat_log_geometry(n);
    EXPECT_LT(n.scale, 2.0f);
    EXPECT_LE((g.box_height + g.input_height) * n.scale, 444.0f);
    EXPECT_LE(g.box_width * n.scale, 508.0f);
    EXPECT_EQ(n.position, ChatPosition::Custom);
    // Both coordinates were asked for at 600, past the limits, so they end exactly on them. The
    // scale has to be settled before the position for these equalities to hold.
    EXPECT_EQ(n.x, 510.5f - g.box_width * n.scale);
    EXPECT_EQ(n.y, 446.5f - g.box_height * n.scale);
    EXPECT_GE(n.y, (g.row_height + g.margin) * n.scale + 1.5f);
}

}  // namespace

namespace {

// Font size 14, the normal style, full names, no time column: 51 characters on the first row of a chat line
// from a five-letter sender, 57 on every other row.
ChatLogLayout fourteen_point() {
    ChatLogLayout layout;
    layout.font_size = 14;
    return layout;
}

// `n` counts pieces and not bytes: sixty two-byte letters make 120 bytes.
std::string repeated(std::string_view piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

TEST(ChatWrap, BreaksAfterWhiteSpaceAndCutsLongWordsHard) {
    // The text is full after 51 letters, so the space opens the second row, which runs from 51 to
    // 55.
    const std::string hard = repeated("a", 51) + " bbb";
    const std::string spaced = repeated("a", 40) + " " + repeated("b", 30);
    // The no-break space takes two bytes and is treated as a break point like other white space,
    // so the first row ends at 40 + 2 = 42.
    const std::string nbsp = repeated("a", 40) + "\u00a0" + repeated("b", 30);
    // With no place to break, the row is cut after 51 characters: 40 letters, the three-byte space
    // and 10 letters, which is byte 53.
    const std::string zero_width = repeated("a", 40) + "\u200b" + repeated("b", 30);  // not white space
    const std::string accents = repeated("\u00e9", 60);
    // Twenty letters and a three-byte space end the first row at byte 23.
    const std::string ideographic = repeated("x", 20) + "\u3000" + repeated("y", 40);
    const struct {
        const char* name;
        ChatLineKind kind;
        std::string sender;
        std::string text;
        std::vector<ChatRow> rows;
    } cases[] = {
        {"long word", ChatLineKind::Chat, "Alice", repeated("a", 120), {{0, 51}, {51, 108}, {108, 120}}},
        {"space after the n-th character", ChatLineKind::Chat, "Alice", hard, {{0, 51}, {51, 55}}},
        {"space", ChatLineKind::Chat, "Alice", spaced, {{0, 41}, {41, 71}}},
        {"no-break space", ChatLineKind::Chat, "Alice", nbsp, {{0, 42}, {42, 72}}},
        {"zero width space", ChatLineKind::Chat, "Alice", zero_width, {{0, 53}, {53, 73}}},
        {"characters, not bytes", ChatLineKind::Chat, "Alice", accents, {{0, 102}, {102, 120}}},
        {"ideographic space", ChatLineKind::Chat, "Alice", ideographic, {{0, 23}, {23, 63}}},
        {"system line", ChatLineKind::System, "", repeated("a", 60), {{0, 57}, {57, 60}}},
        {"empty", ChatLineKind::Chat, "Alice", "", {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatLine line{.sender = c.sender, .text = c.text, .kind = c.kind};
        EXPECT_EQ(wrap_chat_line(line, fourteen_point()), c.rows);
        // The row count has to agree with the wrapping itself, also for an empty text, which still
        // takes one row.
        EXPECT_EQ(chat_line_row_count(line, fourteen_point()), c.rows.size());
    }
}

TEST(ChatWrap, FirstRowPrefixCountsTimeColumnAndDisplayName) {
    ChatLogLayout condensed = fourteen_point();
    condensed.condense_names = true;  // 8 columns less for names: 49 on later rows, a prefix of 1 + 8 bytes
    // The column widens the box and takes the same width from the first row, so Alice's first row
    // keeps its 51 characters while later rows grow from 57 to 65.
    ChatLogLayout stamped = fourteen_point();
    stamped.timestamps = true;  // 8.5 columns more: 65 on later rows, a prefix of 8.5 + 1 + name
    const struct {
        const char* name;
        ChatLogLayout layout;
        std::string sender;
        std::size_t first;
        std::size_t later;
    } cases[] = {
        {"condensed to the first word", condensed, "Bartholomew Smith", 40, 49},
        {"condensed short name", condensed, "Wren Ash", 44, 49},
        {"time column", stamped, "Alice", 51, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChatLine line{.sender = c.sender, .text = repeated("z", 200)};
        const auto rows = wrap_chat_line(line, c.layout);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].end - rows[0].start, c.first);
        EXPECT_EQ(rows[1].end - rows[1].start, c.later);
    }
}

TEST(ChatWrap, CondensedNamesStopAtACharacterBoundary) {
    // Seven letters and a two-byte one: a cut at eight bytes would split the last letter, so it is
    // dropped whole and seven bytes remain.
    const ChatLine split{.sender = "aaaaaaa\u00e9 rest"};
    EXPECT_EQ(chat_display_name(split, true), "aaaaaaa");
    EXPECT_EQ(chat_display_name(split, false), "aaaaaaa\u00e9 rest");
    EXPECT_EQ(chat_display_name(ChatLine{.sender = "Wren Ash"}, true), "Wren");
}

TEST(ChatLogLayout, VisibleLinesKeepACustomWindowsBottomEdge) {
    ChatLogLayout placed;
    placed.visible_lines = 10;
    placed.position = ChatPosition::Custom;
    placed.x = 20.0f;
    placed.y = 100.0f;
    const ChatLogGeometry g = chat_log_geometry(placed);
    const ChatLogLayout fewer = set_chat_visible_lines(placed, 4);
    EXPECT_EQ(fewer.visible_lines, 4);
    // Going from 10 lines to 4 removes six rows, so the top moves down by six scaled row pitches
    // and the bottom stays put.
    EXPECT_FLOAT_EQ(fewer.y, 100.0f + 6.0f * g.row_pitch * placed.scale);

    ChatLogLayout standing = placed;
    standing.position = ChatPosition::Default;
    // Outside a custom position y is left alone. The count is still held between 4 and 20.
    const ChatLogLayout moved = set_chat_visible_lines(standing, 2);
    EXPECT_EQ(moved.visible_lines, 4);
    EXPECT_EQ(moved.y, 100.0f);
    EXPECT_EQ(set_chat_visible_lines(standing, 30).visible_lines, 20);
}

TEST(ChatLogLayout, WidescreenXRoundTrips) {
    ChatLogLayout layout;
    layout.scale = 1.5f;
    for (const float x : {1.5f, 80.0f, 200.25f}) {
        // The third argument turns widescreen conversion on and the fourth selects the way back.
        // With the third false, x comes back unchanged.
        const float screen = convert_chat_log_x(layout, x, true, false);
        EXPECT_NEAR(convert_chat_log_x(layout, screen, true, true), x, 1e-3f);
        EXPECT_EQ(convert_chat_log_x(layout, x, false, false), x);
    }
    // The layout's right limit lands on the widescreen right limit.
    const float right = 510.5f - chat_log_geometry(layout).box_width * layout.scale;
    EXPECT_NEAR(convert_chat_log_x(layout, right, true, false), right + 170.66667f, 1e-2f);
}
