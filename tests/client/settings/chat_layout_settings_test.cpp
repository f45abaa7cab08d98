/*
 * Checks the conversion between the stored chat log settings and a ChatLogLayout in both
 * directions. Reading passes numbers through unchecked, while apply_chat_log_layout normalises
 * them before storing.
 */
#include "client/settings/chat_layout_settings.hpp"

#include "client/settings/settings.hpp"
#include "fieldui/chat/chat_layout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ostwend::client;
using ostwend::fieldui::ChatLogLayout;
using ostwend::fieldui::ChatPosition;
using ostwend::fieldui::Rgb8;

TEST(ChatLogLayoutSettings, ReadsTheKeysAsTheyAre) {
    Settings s;
    // A custom position needs both coordinates; with x alone the layout falls back to Default and
    // 0, 0.
    s.chat_log_x = 40.0f;  // without chat_log_y: no custom position
    s.chat_log_experimental_window = true;
    s.chat_log_general_color = 0x12345678;
    s.chat_log_opacity = 7.0f;  // passed through unchecked
    const ChatLogLayout layout = chat_log_layout_from_settings(s);
    EXPECT_EQ(layout.position, ChatPosition::Default);
    EXPECT_EQ(layout.x, 0.0f);
    EXPECT_EQ(layout.y, 0.0f);
    EXPECT_TRUE(layout.direct_input);
    EXPECT_TRUE(layout.gradient_window);
    EXPECT_FALSE(layout.experimental_window);
    // The low 24 bits are split into three bytes, and the top byte 0x12 is dropped.
    EXPECT_EQ(layout.general_color, (Rgb8{0x34, 0x56, 0x78}));
    EXPECT_EQ(layout.opacity, 7.0f);

    // Starts from the old settings so that stale values, such as x = 40, must be actively cleared.
    Settings back = s;
    apply_chat_log_layout(back, layout);
    EXPECT_FALSE(back.chat_log_x.has_value());
    EXPECT_FALSE(back.chat_log_y.has_value());
    EXPECT_TRUE(back.chat_log_direct_input);
    EXPECT_TRUE(back.chat_log_gradient_window);
    EXPECT_FALSE(back.chat_log_experimental_window);
    EXPECT_EQ(back.chat_log_general_color, 0x345678u);
    // Opacity 7 survived the read but is limited to 1 on the way back.
    EXPECT_EQ(back.chat_log_opacity, 1.0f);
}

TEST(ChatLogLayoutSettings, StoresFlagsAsGivenAndSizesNormalised) {
    ChatLogLayout layout;
    layout.font = 7;
    layout.opacity = -3.0f;
    layout.visible_lines = 30;
    layout.auto_hide_seconds = 1;
    layout.show_say = false;
    layout.message_ping = true;
    layout.condense_names = true;
    // Without Custom the coordinates below would be cleared and not stored.
    layout.position = ChatPosition::Custom;
    layout.x = 1000.0f;
    layout.y = -50.0f;
    Settings s;
    apply_chat_log_layout(s, layout);
    // Out-of-range sizes go to the nearest limit: font 7 to 2, opacity -3 to 0, 30 lines to 20, 1
    // second to 5.
    EXPECT_EQ(s.chat_log_font, 2);
    EXPECT_EQ(s.chat_log_opacity, 0.0f);
    EXPECT_EQ(s.chat_log_visible_lines, 20);
    EXPECT_EQ(s.chat_log_auto_hide_seconds, 5);
    EXPECT_FALSE(s.chat_log_show_say);
    EXPECT_TRUE(s.chat_log_message_ping);
    EXPECT_TRUE(s.chat_log_condense_names);
    const ChatLogLayout normalised = ostwend::fieldui::clamp_chat_log_layout(layout);
    ASSERT_TRUE(s.chat_log_x.has_value() && s.chat_log_y.has_value());
    // The expected x comes from the clamp function itself; the check against 512 shows that 1000
    // was really brought down.
    EXPECT_EQ(*s.chat_log_x, normalised.x);
    EXPECT_EQ(*s.chat_log_y, 1.5f);
    EXPECT_LT(*s.chat_log_x, 512.0f);
    // What was stored reads back to the normalised layout.
    EXPECT_EQ(chat_log_layout_from_settings(s), (ChatLogLayout{normalised}));
}

}  // namespace
