/*
 * Checks the rows that build_option_rows makes for a tab number and an OptionsSnapshot, with no
 * window or ImGui context involved. Most tests flatten the returned rows to one string each and
 * compare them with literal text, so labels, order, ranges and selected items are all pinned down
 * at once. The others look up a row by its label and check the tagged OptionsAction its widget
 * would send. The label builders and same_option_value are also tested directly, and the digest
 * relies on that same comparison to tell which combo items are selected.
 */
#include "client/options/options_tabs.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend::client;

// One line per row: kind, label, value, and for a combo the item count and the selected items' positions.
std::vector<std::string> options_tabs_digest(const std::vector<OptionRow>& rows) {
    // Rows keep their input order and give one string each, so comparing two digests also checks
    // the order and number of rows. The switch has no default, so a row of a kind without a case
    // would add nothing and show up as a missing line.
    std::vector<std::string> out;
    for (const auto& row : rows) {
        switch (row.kind) {
        case OptionRowKind::Heading: out.push_back("heading " + row.label); break;
        // A button's text is read from value, not from label as for the other kinds.
        case OptionRowKind::Button: out.push_back("button " + row.value); break;
        case OptionRowKind::Checkbox: out.push_back(fmt::format("check {} {}", row.label, row.current.bytes[0])); break;
        // The slider's value is left out of the digest, so tests that care about it read
        // slider_value or current from the row itself.
        case OptionRowKind::Slider:
            out.push_back(fmt::format("slider {} {}..{} slot {}", row.label, row.slider_min, row.slider_max,
                                      row.slider_slot));
            break;
        case OptionRowKind::Color: out.push_back(fmt::format("color {} tag {}", row.label, row.color_tag)); break;
        case OptionRowKind::Text: out.push_back("text " + row.label + " = " + row.value); break;
        case OptionRowKind::Combo: {
            std::string selected;
            // An item counts as selected when its action equals the row's current action in tag
            // and payload, not when its label matches the shown text. Each match adds its position
            // with a leading space, so position 7 gives " 7" and the line ends "selected 7]".
            for (std::size_t i = 0; i < row.items.size(); ++i)
                if (same_option_value(row.items[i].action, row.current)) selected += fmt::format(" {}", i);
            out.push_back(fmt::format("combo {} = {} [{} items, selected{}]", row.label, row.value, row.items.size(),
                                      selected.empty() ? " none" : selected));
            break;
        }
        }
    }
    return out;
}

// Returns a reference into rows, so the vector must outlive it and must not be empty. A missing
// label records a failure without stopping the test, and the first row stands in so that the
// caller still has something to read. With duplicate labels the first row wins.
const OptionRow& options_tabs_row(const std::vector<OptionRow>& rows, const std::string& label) {
    for (const auto& row : rows)
        if (row.label == label) return row;
    ADD_FAILURE() << "no row " << label;
    return rows.front();
}

// Pins the full content of the tabs for an untouched snapshot. Slider slots are numbered across
// tabs, not within one: the third tab goes from slot 7 to 9 because 8 is Opacity on the chat tab,
// and slot 2 is missing here because CRT thickness is hidden while CRT is off.
TEST(OptionTabs, DefaultSnapshotGivesEveryTabInOrder) {
    const OptionsSnapshot s;
    // The outer index is the tab number given to build_option_rows, so moving a list here means
    // renumbering a tab.
    const std::vector<std::vector<std::string>> expected{
        {"combo Resolution = 960 x 720 [15 items, selected 2]",
         "combo Window mode = Windowed [2 items, selected 0]",
         "combo Aspect ratio = Original [3 items, selected 0]",
         "combo Frame rate = 240 FPS [8 items, selected 7]", "check VSync 1", "check Show FPS 0"},
        {"combo Graphics resolution = 4x - 2048 x 1792 [8 items, selected 3]", "check Anti-Aliasing 0",
         "combo Brightness = Original [5 items, selected 0]",
         "combo Player draw distance = Max [5 items, selected 4]",
         "combo Entity distance = Max [5 items, selected 4]", "combo Scenery distance = Max [5 items, selected 4]",
         "combo Hide Buff Effects = Off [3 items, selected 0]",
         "combo Hide Debuff Effects = Off [3 items, selected 0]"},
        {"combo UI resolution = 4x [8 items, selected 3]", "slider Player status 0.5..1 slot 3",
         "slider Enemy status 0.5..1 slot 4", "slider Minimap 0.5..1 slot 5", "slider Shortcut HUD 0.5..1 slot 6",
         "slider Menus 0.5..1 slot 7", "slider Large Announcements 0.5..1 slot 9",
         "slider Interaction Labels 0.5..1 slot 10"},
        {"check CRT 0"},
        {"check Enable Chat 1", "check Enable Shortcut HUD 1", "check Silent Chest Disarm 0",
         "check Disable Trap Messages 0", "heading Alternative Notification Routing", "check Chests 0",
         "check Breakables 0", "check Key Items 0", "check Hald Rewards 0", "check Party Notification 0",
         "check Personal Notification 0", "check Filter from System Tab 0"},
        {"check Swap Confirm/Cancel 0", "check Hold to Attack 0", "check Disable Autorun 0",
         "check Disable D-pad Movement 0"},
        {"heading Appearance", "combo Window Style = Flat [2 items, selected 0]", "slider Opacity 0..1 slot 8",
         "combo Displayed Lines = 9 lines [17 items, selected 5]", "combo Font = Type 1 [3 items, selected 0]",
         "combo Font Size = 11 [11 items, selected 7]", "check Text Shadow 1", "button Reset Defaults",
         "heading Input and visibility", "check Direct Input 0", "check Hide chat in menus 0", "check Auto-hide 0",
         "heading Channels and messages", "check Area 1", "check Party 1", "check World 1", "check System 0",
         "check Message Ping 0", "check Timestamps 0", "check Condense Names 0", "heading Message colors",
         "color Area Color tag 38", "color Party Color tag 39", "color World Color tag 40",
         "color System Color tag 41", "color Timestamp Color tag 42"},
        {"slider BGM 0..1 slot 0", "slider SE 0..1 slot 1"},
    };
    for (std::uint64_t tab = 0; tab < expected.size(); ++tab)
        EXPECT_EQ(options_tabs_digest(build_option_rows(tab, s)), expected[tab]) << "tab " << tab;
    // Tab numbers past 7 give the rows of tab 3. Both ends are tried: 8, the first number past the
    // last list, and the largest 64-bit value.
    EXPECT_EQ(options_tabs_digest(build_option_rows(8, s)), expected[3]);
    EXPECT_EQ(options_tabs_digest(build_option_rows(~0ull, s)), expected[3]);
}

// The preview text of a combo comes from the live value, not from the item that matches it. A
// frame cap of 75 therefore shows "75 FPS" although none of the eight items is selected.
TEST(OptionTabs, PreviewsShowLiveValuesWithNoMatchingItem) {
    struct Case {
        // The edit member is a plain function pointer, so the lambdas in the table can't capture
        // anything.
        const char* name;
        void (*edit)(OptionsSnapshot&);
        std::uint64_t tab;
        const char* expected;
    };
    // Brightness shows the name of a band while selection needs an exact value: 0.7 reads High,
    // but the High item holds 0.75, so nothing is selected. Exposures outside the bands take the
    // nearest end, -3 as Low and 1.5 as Max. With tone mapping off the exposure is ignored and
    // Original is selected, even at 0.75. Render scale 9 has no item, yet its size is still worked
    // out as 9 x 512 by 9 x 448, which is 4608 x 4032.
    const Case cases[] = {
        {"no cap", [](OptionsSnapshot& s) { s.fps_cap = 0; }, 0, "combo Frame rate = Unlimited [8 items, selected none]"},
        {"odd cap", [](OptionsSnapshot& s) { s.fps_cap = 75; }, 0, "combo Frame rate = 75 FPS [8 items, selected none]"},
        {"odd resolution", [](OptionsSnapshot& s) { s.resolution_width = 1000, s.resolution_height = 700; }, 0,
         "combo Resolution = 1000 x 700 [15 items, selected none]"},
        {"widescreen", [](OptionsSnapshot& s) { s.aspect_mode = 1; }, 0,
         "combo Aspect ratio = Widescreen (16:9) [3 items, selected 1]"},
        {"custom distance", [](OptionsSnapshot& s) { s.actor_draw_distance = 250.0f; }, 1,
         "combo Player draw distance = Custom [5 items, selected none]"},
        {"low distance", [](OptionsSnapshot& s) { s.actor_draw_distance = 4000.0f; }, 1,
         "combo Player draw distance = Low [5 items, selected 1]"},
        {"exposure 1.5", [](OptionsSnapshot& s) { s.hdr_tonemap = true, s.exposure = 1.5f; }, 1,
         "combo Brightness = Max [5 items, selected none]"},
        {"exposure 0.25", [](OptionsSnapshot& s) { s.hdr_tonemap = true, s.exposure = 0.25f; }, 1,
         "combo Brightness = Low [5 items, selected 1]"},
        {"exposure 0.5", [](OptionsSnapshot& s) { s.hdr_tonemap = true, s.exposure = 0.5f; }, 1,
         "combo Brightness = Medium [5 items, selected 2]"},
        {"exposure 0.7", [](OptionsSnapshot& s) { s.hdr_tonemap = true, s.exposure = 0.7f; }, 1,
         "combo Brightness = High [5 items, selected none]"},
        {"exposure below zero", [](OptionsSnapshot& s) { s.hdr_tonemap = true, s.exposure = -3.0f; }, 1,
         "combo Brightness = Low [5 items, selected none]"},
        {"tone mapping off", [](OptionsSnapshot& s) { s.exposure = 0.75f; }, 1,
         "combo Brightness = Original [5 items, selected 0]"},
        {"render scale 9", [](OptionsSnapshot& s) { s.render_scale = 9; }, 1,
         "combo Graphics resolution = 9x - 4608 x 4032 [8 items, selected none]"},
        {"font 7", [](OptionsSnapshot& s) { s.chat.font = 7; }, 6, "combo Font = Type 3 [3 items, selected none]"},
        {"gradient", [](OptionsSnapshot& s) { s.chat.gradient_window = true; }, 6,
         "combo Window Style = Gradient [2 items, selected 1]"},
    };
    for (const auto& c : cases) {
        // A fresh snapshot for each case keeps one edit from leaking into the next.
        OptionsSnapshot s;
        c.edit(s);
        const auto digest = options_tabs_digest(build_option_rows(c.tab, s));
        // The expected line may stand anywhere in the tab, so adding rows around it doesn't break
        // the case. On a miss the whole digest is printed.
        EXPECT_NE(std::find(digest.begin(), digest.end(), std::string(c.expected)), digest.end())
            << c.name << ": " << fmt::format("{}", fmt::join(digest, "\n"));
    }
}

// Covers rows that appear, vanish or change kind because of another option. The borderless
// settings stay in the snapshot when the CRT tab is built from it later on.
TEST(OptionTabs, RowsThatDependOnOtherOptions) {
    OptionsSnapshot s;
    s.borderless = true;
    s.resolution_width = 2560;
    s.resolution_height = 1440;
    const auto display = build_option_rows(0, s);
    // With borderless on, the Resolution row turns into plain text with no items, so no size can
    // be picked from it.
    EXPECT_EQ(options_tabs_digest(display)[0], "text Resolution = Desktop 2560 x 1440");
    EXPECT_TRUE(display[0].items.empty());
    EXPECT_EQ(options_tabs_digest(display)[1], "combo Window mode = Borderless Windowed [2 items, selected 1]");

    s.crt = true;
    s.crt_thickness = 0.4f;
    const auto retro = build_option_rows(3, s);
    // This has to be an ASSERT, because the lines after it index the second row.
    ASSERT_EQ(retro.size(), 2u);
    EXPECT_EQ(options_tabs_digest(retro)[1], "slider CRT thickness 0.1..0.9 slot 2");
    EXPECT_EQ(retro[1].slider_value, 0.4f);

    const auto has_row = [](const std::vector<OptionRow>& rows, const char* label) {
        return std::any_of(rows.begin(), rows.end(), [&](const OptionRow& r) { return r.label == label; });
    };
    // The chat tab has 26 rows by default. Either direct_input or experimental_window adds "Always
    // show input", but both together still add it once, and auto_hide adds the timer, so all three
    // give 26 + 1 + 1 = 28.
    struct Case {
        bool direct_input, experimental, auto_hide;
        bool show_input, show_timer;
        std::size_t rows;
    };
    for (const auto& c : {Case{false, false, false, false, false, 26}, Case{true, false, false, true, false, 27},
                          Case{false, true, false, true, false, 27}, Case{false, false, true, false, true, 27},
                          Case{true, true, true, true, true, 28}}) {
        OptionsSnapshot chat;
        chat.chat.direct_input = c.direct_input;
        chat.chat.experimental_window = c.experimental;
        chat.chat.auto_hide = c.auto_hide;
        chat.chat.auto_hide_seconds = 30;
        const auto rows = build_option_rows(6, chat);
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(has_row(rows, "Always show input"), c.show_input);
        EXPECT_EQ(has_row(rows, "Auto-hide timer"), c.show_timer);
        if (c.show_timer) {
            // The timer follows the Auto-hide checkbox at position 12. When the "Always show
            // input" row is present it comes earlier in the list and pushes the timer to 13.
            EXPECT_EQ(options_tabs_digest(rows)[c.show_input ? 13 : 12],
                      "combo Auto-hide timer = 30 seconds [6 items, selected 3]");
        }
    }
}

// Checks what a widget sends rather than what it shows. Tags and payloads are compared exactly, so
// renumbering a tag breaks this test even if the screen looks the same.
TEST(OptionTabs, WidgetActionsCarryTheirTagsAndValues) {
    OptionsSnapshot s;
    s.vsync = false;
    s.chat.party_color = {1, 2, 3};
    s.hud_scales[5] = 0.75f;
    const auto display = build_option_rows(0, s);
    // A checkbox's action holds the state to switch to, not the present one: VSync is off here, so
    // the action asks for true.
    EXPECT_EQ(options_tabs_row(display, "VSync").action, OptionsAction::flag(11, true));
    EXPECT_EQ(options_tabs_row(display, "Resolution").items[14].action, OptionsAction::pair(6, 3840, 2160));
    EXPECT_EQ(options_tabs_row(display, "Resolution").items[7].label, "1366 x 768");

    const auto graphics = build_option_rows(1, s);
    const auto& brightness = options_tabs_row(graphics, "Brightness");
    // Item 0, Original, carries no exposure at all, which is different from an exposure of zero.
    EXPECT_EQ(brightness.items[0].action, OptionsAction::tone_map(std::nullopt));
    EXPECT_EQ(brightness.items[3].action, OptionsAction::tone_map(0.75f));
    EXPECT_EQ(options_tabs_row(graphics, "Graphics resolution").items[7].label, "8x - 4096 x 3584");
    EXPECT_EQ(options_tabs_row(graphics, "Hide Debuff Effects").items[2].action, OptionsAction::byte(63, 2));

    const auto interface_rows = build_option_rows(2, s);
    const auto& large = options_tabs_row(interface_rows, "Large Announcements");
    // The sixth HUD scale, index 5, drives Large Announcements, and current wraps its value in an
    // action with the slider's own tag.
    EXPECT_EQ(large.current, OptionsAction::f32(22, 0.75f));
    // A slot is only an index into OPTIONS_SLIDER_TAGS, which turns slot 9 into tag 22. The table
    // and the slots given to the rows must stay in step.
    EXPECT_EQ(OPTIONS_SLIDER_TAGS[large.slider_slot], 22);

    const auto chat = build_option_rows(6, s);
    const auto& party = options_tabs_row(chat, "Party Color");
    // The extra parentheses keep the macro from splitting the braced value at its commas.
    EXPECT_EQ(party.color, (ostwend::fieldui::Rgb8{1, 2, 3}));
    // The packed colour has red in its lowest byte, so 0x00C08040 gives red 0x40, green 0x80 and
    // blue 0xC0. The top byte is dropped, as the next check shows with 0xFF there.
    EXPECT_EQ(color_row_action(party, 0x00C08040u), OptionsAction::colour(39, {0x40, 0x80, 0xC0}));
    EXPECT_EQ(color_row_action(options_tabs_row(chat, "Timestamp Color"), 0xFFFFFFFFu),
              OptionsAction::colour(42, {255, 255, 255}));
    // Row 7 is the Reset Defaults button of the appearance section. It is taken by position
    // because its text is in value, where a search by label doesn't look.
    EXPECT_EQ(chat[7].action, OptionsAction::none(OPTIONS_RESET_CHAT_APPEARANCE));
    EXPECT_EQ(options_tabs_row(chat, "Window Style").items[1].action, OptionsAction::byte(34, 1));
}

// The builders turn a list of values or an inclusive range into combo items, each with its label
// and the action to send.
TEST(OptionTabs, LabelBuilders) {
    const std::uint32_t caps[] = {30, 165};
    const std::uint16_t seconds[] = {5, 120};
    const std::vector<ComboItem> expected_caps{{"30 FPS", OptionsAction::u32(10, 30)},
                                               {"165 FPS", OptionsAction::u32(10, 165)}};
    EXPECT_EQ(fps_cap_labels(caps), expected_caps);
    EXPECT_EQ(seconds_labels(seconds)[1], (ComboItem{"120 seconds", OptionsAction::u16(44, 120)}));
    EXPECT_EQ(scale_labels(1, 2), (std::vector<ComboItem>{{"1x", OptionsAction::u32(16, 1)},
                                                         {"2x", OptionsAction::u32(16, 2)}}));
    EXPECT_EQ(line_count_labels(20, 20), (std::vector<ComboItem>{{"20 lines", OptionsAction::byte(46, 20)}}));
    EXPECT_EQ(render_scale_labels(2, 2), (std::vector<ComboItem>{{"2x - 1024 x 896", OptionsAction::u32(8, 2)}}));
    // An 8-bit counter tested only with "not above last" would wrap from 255 to 0 and never
    // finish. One item shows that the range stops after its last value.
    EXPECT_EQ(line_count_labels(255, 255).size(), 1u);  // the loop ends at the type's top
    EXPECT_EQ(scale_labels(0xFFFFFFFFu, 0xFFFFFFFFu).size(), 1u);
    // A range whose first value is above its last gives an empty list.
    EXPECT_TRUE(scale_labels(3, 2).empty());
    EXPECT_TRUE(line_count_labels(9, 4).empty());
    EXPECT_TRUE(render_scale_labels(8, 1).empty());
    const RenderDistance distances[] = {RenderDistance::Low, RenderDistance::Max};
    // The tag is an argument, so one builder can serve several rows. The payload is the
    // enumerator's number, 1 for Low and 4 for Max.
    EXPECT_EQ(render_distance_labels(distances, 61),
              (std::vector<ComboItem>{{"Low", OptionsAction::byte(61, 1)}, {"Max", OptionsAction::byte(61, 4)}}));
    const EffectHideScope scopes[] = {EffectHideScope::Everyone};
    EXPECT_EQ(effect_hide_scope_labels(scopes, 62), (std::vector<ComboItem>{{"Everyone", OptionsAction::byte(62, 2)}}));
}

// Comparing raw bits would be wrong for floats, since 0.0 and -0.0 differ in bits but must select
// the same item. The tag still has to match.
TEST(OptionTabs, SameOptionValueComparesFloatsByValue) {
    EXPECT_TRUE(same_option_value(OptionsAction::f32(0, 0.0f), OptionsAction::f32(0, -0.0f)));
    EXPECT_FALSE(same_option_value(OptionsAction::f32(0, 0.5f), OptionsAction::f32(1, 0.5f)));
    // The action built by hand has tag 13 and ends in the bits of 1.0f, and it still equals the
    // one without an exposure. The next check shows that no exposure and exposure 0 stay distinct.
    EXPECT_TRUE(same_option_value(OptionsAction::tone_map(std::nullopt), OptionsAction{13, {}, 0, 0x3F800000u}));
    EXPECT_FALSE(same_option_value(OptionsAction::tone_map(std::nullopt), OptionsAction::tone_map(0.0f)));
    EXPECT_TRUE(same_option_value(OptionsAction::tone_map(-0.0f), OptionsAction::tone_map(0.0f)));
    EXPECT_TRUE(same_option_value(OptionsAction::none(66), OptionsAction::none(66)));
    EXPECT_FALSE(same_option_value(OptionsAction::pair(6, 640, 480), OptionsAction::pair(6, 640, 481)));
}

}  // namespace
