#include "fieldui/chat/chat_bubbles.hpp"

#include "data/native/host_single.hpp"
#include "data/view/screen_projection.hpp"
#include "desktop/layers.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostwend::fieldui {
namespace {

const WindowSkins& bubble_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_bubble_skins", support::window_skin_members());
        auto made = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
        EXPECT_TRUE(made.has_value());
        return std::move(*made);
    }();
    return skins;
}

/// A camera that shows the world point (x, y, z) at pixel (x, y); points with z below -1 are behind it.
data::ScreenTransform bubble_view() {
    data::ScreenTransform view{.width = data::native_word(512.0f)};
    view.world_to_screen[0][0] = data::native_word(1.0f);
    view.world_to_screen[1][1] = data::native_word(1.0f);
    view.world_to_screen[2][2] = data::native_word(1.0f);
    view.world_to_screen[3] = {data::native_word(1792.0f), data::native_word(1824.0f), data::native_word(1.0f),
                               data::native_word(1.0f)};
    return view;
}

std::array<std::uint8_t, 16> bubble_id(std::uint8_t n) {
    std::array<std::uint8_t, 16> id{};
    id[15] = n;
    return id;
}

SpeakerAnchor bubble_anchor(std::uint8_t n, float sx, float sy, float z = 0.0f) {
    return {.identity = bubble_id(n),
            .position = {data::native_word(sx), data::native_word(sy), data::native_word(z), data::NATIVE_ONE},
            .body_height = data::native_word(0.0f)};
}

FieldUi bubble_ui() {
    FieldUi ui;
    ui.window_skins = bubble_skins();
    return ui;
}

void say(FieldUi& ui, std::size_t slot, std::uint8_t speaker, std::size_t length, std::uint16_t age = 20) {
    ui.bubble_slots[slot] = {.text = std::string(length, 'a'), .speaker = bubble_id(speaker), .age = age};
}

TEST(ChatBubbles, OverTheHeadHeldInsideTheScreenWithTheTailToTheSpeaker) {
    FieldUi ui = bubble_ui();
    say(ui, 0, 1, 20);  // width 140
    say(ui, 2, 2, 20);
    const std::vector<SpeakerAnchor> anchors{bubble_anchor(1, 20, 100), bubble_anchor(2, 300, 250)};
    const auto placed = place_chat_bubbles(ui, bubble_view(), anchors);
    const std::vector<ChatBubblePlacement> expected{
        // sx 20 is on screen at the left edge: x held at 32, the tail a third of the width left.
        {.slot = 0, .x = 32, .y = 84, .width = 140, .colour_index = 23, .fade = 72, .text_colour = 0x80808080u,
         .head = 1, .tail_offset = -46},
        {.slot = 2, .x = 254, .y = 234, .width = 140, .colour_index = 23, .fade = 72, .text_colour = 0x80808080u,
         .head = 1, .tail_offset = 0}};
    EXPECT_EQ(placed, expected);
}

TEST(ChatBubbles, BubblesOfOneFrameStackUpwards) {
    FieldUi ui = bubble_ui();
    for (std::uint8_t i = 0; i < 3; ++i) say(ui, i, i + 1, 4);
    // The third stands clear of the first but overlaps the second once that one moved up.
    const std::vector<SpeakerAnchor> anchors{bubble_anchor(1, 100, 200), bubble_anchor(2, 200, 200),
                                             bubble_anchor(3, 300, 170)};
    const auto placed = place_chat_bubbles(ui, bubble_view(), anchors);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].y, 184);
    EXPECT_EQ(placed[1].y, 154);
    EXPECT_EQ(placed[2].y, 124);
}

TEST(ChatBubbles, OffScreenPartyMembersOverTheirPanelsOthersWaitAndTheAbsentAreFreed) {
    FieldUi ui = bubble_ui();
    ui.party_roster = std::vector<RosterMember>{{.player_id = bubble_id(7)}, {.player_id = bubble_id(8)}};
    ui.local_identity = bubble_id(7);
    say(ui, 0, 8, 9);   // party member 1, off to the right: width 63
    say(ui, 1, 9, 9);   // off screen, not in the party
    say(ui, 2, 5, 9);   // no anchor
    say(ui, 3, 7, 30);  // the local player, behind the camera: no projection
    const std::vector<SpeakerAnchor> anchors{bubble_anchor(8, 600, 100), bubble_anchor(9, 600, 100),
                                             bubble_anchor(7, 100, 100, -10.0f)};
    const auto placed = place_chat_bubbles(ui, bubble_view(), anchors);
    const ChatBubblePlacement panel{.slot = 0, .x = 170 + 64 - 21, .y = 360, .width = 63, .colour_index = 23,
                                    .fade = 72, .text_colour = 0x80808080u, .head = 0, .tail_offset = 0};
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0], panel);
    EXPECT_EQ(placed[1].slot, 3u);
    // Stacked above the first; without a projection sx is 0, so the tail sits a third of the width left.
    EXPECT_EQ(placed[1].x, 32);  // 64 - 70 held at the left bound
    EXPECT_EQ(placed[1].y, 330);
    EXPECT_EQ(placed[1].colour_index, 18u);
    EXPECT_EQ(placed[1].tail_offset, -70);
    EXPECT_TRUE(ui.bubble_slots[1].text.has_value());
    EXPECT_FALSE(ui.bubble_slots[2].text.has_value());

    // With the personal menu open the panels' bubbles stand lower: 312.
    ui.personal_menu_state = 1;
    EXPECT_EQ(place_chat_bubbles(ui, bubble_view(), anchors).at(0).y, 312);

    // Without a party the local player takes the first panel.
    ui.party_roster.reset();
    say(ui, 0, 7, 9);
    const auto alone = place_chat_bubbles(ui, bubble_view(), anchors);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(alone[0].x, 64 - 21);
    EXPECT_EQ(alone[0].colour_index, 18u);
}

TEST(ChatBubbles, FadeInOverTheFirstTenSteps) {
    const std::vector<std::uint32_t> alphas{0, 12, 24, 37, 49, 64, 76, 88, 101, 113, 128, 128};
    for (std::uint16_t age = 0; age < alphas.size(); ++age) EXPECT_EQ(chat_bubble_alpha(age), alphas[age]) << age;
    EXPECT_EQ(chat_bubble_alpha(0xFFFF), 128u);
}

TEST(ChatBubbles, NothingChangesWhileHiddenOrWithoutSkins) {
    struct HiddenCase {
        const char* name;
        bool chat_enabled, hide_in_menus, window_open, skins;
    };
    for (const HiddenCase& c : {HiddenCase{"chat off", false, false, false, true},
                                HiddenCase{"hidden in menus", true, true, true, true},
                                HiddenCase{"no skins", true, false, false, false}}) {
        FieldUi ui = bubble_ui();
        ui.chat_log.layout.enabled = c.chat_enabled;
        ui.chat_log.layout.hide_in_menus = c.hide_in_menus;
        ui.notification_menu_open = c.window_open;
        if (!c.skins) ui.window_skins.reset();
        say(ui, 0, 1, 5);
        say(ui, 1, 2, 5);  // no anchor: it would be freed
        const std::vector<SpeakerAnchor> anchors{bubble_anchor(1, 100, 100)};
        EXPECT_TRUE(place_chat_bubbles(ui, bubble_view(), anchors).empty()) << c.name;
        EXPECT_TRUE(ui.bubble_slots[1].text.has_value()) << c.name;
    }
    // A window open without the hide option still shows them.
    FieldUi ui = bubble_ui();
    ui.notification_menu_open = true;
    say(ui, 0, 1, 5);
    const std::vector<SpeakerAnchor> anchors{bubble_anchor(1, 100, 100)};
    EXPECT_EQ(place_chat_bubbles(ui, bubble_view(), anchors).size(), 1u);
}

TEST(ChatBubbles, DrawsTheTextAndItsFrame) {
    FieldUi ui = bubble_ui();
    say(ui, 0, 1, 5);
    const std::vector<SpeakerAnchor> anchors{bubble_anchor(1, 100, 100)};
    desktop::Layers layers;
    draw_chat_bubbles(ui, layers, bubble_view(), anchors);
    const desktop::Layer* text = layers.layers.find(CHAT_BUBBLE_TEXT_LAYER);
    ASSERT_NE(text, nullptr);
    // The text, then the frame's cells on their sheet's layer (the same one).
    EXPECT_EQ(text->groups.group_count(), 2u);

    desktop::Layers empty;
    ui.bubble_slots[0].text.reset();
    draw_chat_bubbles(ui, empty, bubble_view(), anchors);
    EXPECT_EQ(empty.layers.size(), 0u);
}

}  // namespace
}  // namespace ostwend::fieldui
