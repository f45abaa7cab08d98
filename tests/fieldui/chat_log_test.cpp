#include "fieldui/chat_log.hpp"

#include <gtest/gtest.h>

#include <cmath>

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
    const ChatLogLayout n = clamp_chat_log_layout(layout);
    const ChatLogGeometry g = chat_log_geometry(n);
    EXPECT_LT(n.scale, 2.0f);
    EXPECT_LE((g.box_height + g.input_height) * n.scale, 444.0f);
    EXPECT_LE(g.box_width * n.scale, 508.0f);
    EXPECT_EQ(n.position, ChatPosition::Custom);
    EXPECT_EQ(n.x, 510.5f - g.box_width * n.scale);
    EXPECT_EQ(n.y, 446.5f - g.box_height * n.scale);
    EXPECT_GE(n.y, (g.row_height + g.margin) * n.scale + 1.5f);
}

}  // namespace
