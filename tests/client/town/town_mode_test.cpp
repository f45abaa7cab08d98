/*
 * Drives a town headless, one town_mode_step at a time, and checks the state each step leaves
 * behind. The tests build a bare town in memory, set a phase, fade, log or identity directly, then
 * step it or call the mode's input methods and read the fields back. Many expectations depend on
 * exact step counts, since phases and fades advance by counters on each step. The last test
 * applies a possession update and checks that a refused one leaves the inventory and weapon as
 * they were.
 */
#include "client/town/lathrim_town.hpp"

#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"
#include "support/crowd_town.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ostwend::client {
namespace {

// Keeps the float's bit pattern, so positions can be written as ordinary numbers though the town
// holds native float words.
data::NativeFloat w(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

/// A walking town with a standing player and no blockers.
std::unique_ptr<TownMode> walking_town() {
    auto town = std::make_unique<TownMode>();
    // Clock state 2 is a normal walking state and selects clip 2; states 12 and 13 would block
    // input.
    town->motion.clock.state = 2;
    town->avatar_names.model = "ct1eb_rd";
    // Each clip's name carries its own index, so a label shows which clip the motion state
    // selected.
    for (std::size_t s = 0; s < town->avatar_names.clips.size(); ++s)
        town->avatar_names.clips[s] = "ANM_clip" + std::to_string(s);
    town->avatar_names.weapon = "cwdhsw02";
    return town;
}

// A step that sees a blocker sets the hold-off to 1, and only a step that sees none brings it back
// to 0. Input needs both no blocker and a hold-off of 0.
TEST(TownMode, HoldOffOutlastsTheLastBlockerByOneStep) {
    auto town = walking_town();
    EXPECT_TRUE(town_accepts_input(*town));
    town->ui.field_ui.gate_busy.countdown = 1;
    EXPECT_FALSE(town_accepts_input(*town));
    town_mode_step(*town);
    EXPECT_EQ(town->input_holdoff, 1);
    town->ui.field_ui.gate_busy.countdown = 0;
    // The blocker is gone, but the 1 left by the blocked step still refuses input until another
    // step has run.
    EXPECT_FALSE(town_accepts_input(*town));
    town_mode_step(*town);
    EXPECT_EQ(town->input_holdoff, 0);
    EXPECT_TRUE(town_accepts_input(*town));

    struct Blocker {
        const char* label;
        void (*set)(TownMode&);
    };
    const Blocker blockers[] = {
        {"fade", [](TownMode& t) { t.fade_state = TownFade::Black; }},
        {"transfer state 12", [](TownMode& t) { t.motion.clock.state = 12; }},
        {"transfer state 13", [](TownMode& t) { t.motion.clock.state = 13; }},
        {"deferred warp", [](TownMode& t) { t.ui.field_ui.gate_busy.deferred = 2; }},
        {"warp awaiting the server", [](TownMode& t) { t.ui.field_ui.gate_busy.awaiting_server = 1; }},
        {"waiting phase", [](TownMode& t) { t.phase = TownPhase{.tag = TownPhaseTag::WaitingValue}; }},
    };
    // A fresh town for each blocker starts with no hold-off, so the first check shows that the
    // blocker refuses input by itself, before any step has recorded it.
    for (const Blocker& b : blockers) {
        auto blocked = walking_town();
        b.set(*blocked);
        EXPECT_FALSE(town_accepts_input(*blocked)) << b.label;
        town_mode_step(*blocked);
        EXPECT_EQ(blocked->input_holdoff, 1) << b.label;
    }
}

// The wait counts its steps in the phase. The step that ends it also starts the fade, so the fade
// already stands at 1 when the phase becomes Leaving.
TEST(TownMode, ReturnWaitLeavesOnItsHundredAndFourthStep) {
    auto town = walking_town();
    town->phase = TownPhase{.tag = TownPhaseTag::WaitingReturn};
    for (int step = 1; step <= 103; ++step) {
        town_mode_step(*town);
        ASSERT_EQ(town->phase.tag, TownPhaseTag::WaitingReturn) << step;
        ASSERT_EQ(town->phase.steps, static_cast<std::uint32_t>(step));
    }
    town_mode_step(*town);  // the 104th
    EXPECT_EQ(town->phase.tag, TownPhaseTag::Leaving);
    EXPECT_EQ(town->fade_state, TownFade::FadingOut);
    EXPECT_EQ(town->fade_step, 1u);
    // Nine steps take the fade from 1 to 10; the return must not be posted while the picture is
    // still darkening.
    for (int step = 1; step < 10; ++step) {
        town_mode_step(*town);
        ASSERT_EQ(town->return_requested, 0) << step;
    }
    EXPECT_EQ(town->fade_step, 10u);
    town_mode_step(*town);  // ten steps after the fade began
    EXPECT_EQ(town->return_requested, 1);
    EXPECT_EQ(town->phase.tag, TownPhaseTag::Left);
    EXPECT_EQ(town->fade_state, TownFade::Black);
    // Black holds: nothing in the town fades back in.
    for (int step = 0; step < 5; ++step) town_mode_step(*town);
    EXPECT_EQ(town->fade_state, TownFade::Black);
    // The black picture is itself a blocker, so the town keeps refusing input after it has been
    // left.
    EXPECT_EQ(town->input_holdoff, 1);
}

TEST(TownMode, LeavingPostsItsTransition) {
    // Twelve different values, so a field that is dropped or swapped on the way to the request
    // breaks the comparison.
    const TownLocation location{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        TownPhase phase;
        bool transfer;
        std::optional<std::uint16_t> server_switch;
        std::uint8_t returned;
    };
    // Each row names all three possible requests, so a transition that posts its own request and
    // also another one fails.
    const Case cases[] = {
        {{.tag = TownPhaseTag::Leaving, .location = location, .transition = TownTransition::Transfer}, true,
         std::nullopt, 0},
        {{.tag = TownPhaseTag::Leaving, .value = 4, .transition = TownTransition::ServerSwitch}, false, 4, 0},
        {{.tag = TownPhaseTag::Leaving, .transition = TownTransition::Return}, false, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        auto town = walking_town();
        town->phase = c.phase;
        town->fade_state = TownFade::FadingOut;
        // The fade starts at its initial count here, not at 1 as after the return wait, so one
        // more step is needed: ten for the fade and an eleventh that posts the request.
        for (int step = 0; step < 11; ++step) town_mode_step(*town);
        EXPECT_EQ(town->phase.tag, TownPhaseTag::Left);
        EXPECT_EQ(town->transfer_request.has_value(), c.transfer);
        if (c.transfer) {
            EXPECT_EQ(*town->transfer_request, location);
        }
        EXPECT_EQ(town->server_switch_request, c.server_switch);
        EXPECT_EQ(town->return_requested, c.returned);
    }
}

TEST(TownMode, ArrivalFadeQueuesTheTownMusicOnce) {
    struct Case {
        std::uint16_t town_id;
        std::int32_t kind;
        std::uint32_t value;
    };
    // The sound is not simply the town number less one: town 4 gives value 3, but town 5 uses kind
    // 14 with value 5, and town 6 goes back to kind 10 with value 4.
    for (const Case& c : {Case{1, 10, 0}, Case{4, 10, 3}, Case{5, 14, 5}, Case{6, 10, 4}}) {
        auto town = walking_town();
        town->town_id = TownId{c.town_id};
        town->phase = TownPhase{.tag = TownPhaseTag::Arriving};
        town->fade_state = TownFade::FadingIn;
        // Ten steps finish the fade without a sound; the eleventh clears the fade, starts walking
        // and queues the music, all together.
        for (int step = 0; step < 10; ++step) town_mode_step(*town);
        EXPECT_EQ(town->phase.tag, TownPhaseTag::Arriving) << c.town_id;
        EXPECT_TRUE(town->sound_requests.empty());
        town_mode_step(*town);
        EXPECT_EQ(town->phase.tag, TownPhaseTag::Walking);
        EXPECT_EQ(town->fade_state, TownFade::None);
        ASSERT_EQ(town->sound_requests.size(), 1u) << c.town_id;
        EXPECT_EQ(town->sound_requests[0], (SoundRequest{.kind = c.kind, .a = c.value, .b = std::int64_t{1} << 32}));
        // Nothing drains the queue in this test, so a second request for the same music would
        // raise the size to 2.
        town_mode_step(*town);
        EXPECT_EQ(town->sound_requests.size(), 1u);
    }
}

TEST(TownMode, ConsoleCommands) {
    auto town = walking_town();
    town->archive = support::crowd_avatar_archive();  // the crowd's members are real avatars
    const std::string help =
        "status  Lathrim profile, position, animation, mesh and collision state\n"
        "crowd [N|off]  client-only synthetic Lathrim player load (0 to 100)";
    const std::string usage = "crowd N|off, N from 0 to 100";
    struct Case {
        const char* command;
        std::string reply;
        std::size_t crowd_after;
    };
    // The rows run in order on one town, so each crowd size carries over to the next row and a
    // refused command must leave it alone. The command word is matched by case, as "Crowd" gives
    // the help, while the argument "Off" is not. 101 is a readable number above the limit and has
    // its own reply; 18446744073709551616 is 2 to the 64th, too large for a 64-bit count, and gets
    // the usage text like any other unreadable argument.
    const Case cases[] = {
        {"crowd", "crowd 0 (client-only synthetic players; maximum 100)", 0},
        {"crowd +7", "crowd 7: client-only synthetic Lathrim players", 7},
        {"  crowd   3 ", "crowd 3: client-only synthetic Lathrim players", 3},
        {"crowd", "crowd 3 (client-only synthetic players; maximum 100)", 3},
        {"crowd Off", "crowd 0: client-only synthetic Lathrim players", 0},
        {"crowd 100", "crowd 100: client-only synthetic Lathrim players", 100},
        {"crowd 101", "crowd supports 0 to 100 synthetic players", 100},
        {"crowd -1", usage, 100},
        {"crowd +", usage, 100},
        {"crowd x", usage, 100},
        {"crowd 18446744073709551616", usage, 100},
        {"crowd 1 2", usage, 100},
        {"Crowd", help, 100},
        {"", help, 100},
        {"status extra", help, 100},
        {"STATUS", help, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(town_console_command(*town, c.command), c.reply) << '"' << c.command << '"';
        EXPECT_EQ(town->synthetic_crowd.size(), c.crowd_after) << '"' << c.command << '"';
    }
}

TEST(TownMode, StatusAndLabelOfTheDirectTown) {
    auto town = walking_town();
    town->motion.position = {w(1.0f), w(2.5f), w(-3.25f), data::NATIVE_ONE};
    // The third component is the heading that the status line prints.
    town->motion.rotation = {data::NATIVE_ZERO, data::NATIVE_ZERO, w(0.5f), data::NATIVE_ZERO};
    town->frame_counter = 41;
    EXPECT_EQ(town_mode_label(*town),
              "Lathrim town01 - direct probe - ct1eb_rd - ANM_clip2 - pos [1.00, 2.50, -3.25] - frame 41");
    // The status prints the position to three decimals where the label uses two, so the two texts
    // cannot share one formatted string.
    const std::string status =
        "target Lathrim; character direct probe; profile ct1eb_rd/CMP_trall; animation ANM_clip2; weapon cwdhsw02; "
        "portrait=false; pos [1.000, 2.500, -3.250]; heading 0.500000; authenticated peers 0; synthetic crowd 0; "
        "meshes 0; hit models 0; masks ground=0x20000001 wall=0x40000001 camera-line=4 camera-sphere=4 radius=25";
    EXPECT_EQ(town_console_command(*town, "status"), status);
    // "lathrim" is another word for the same status, and leading blanks are skipped.
    EXPECT_EQ(town_console_command(*town, " lathrim"), status);

    // A player name takes the place of "direct probe" in the label.
    town->player_name = "Aster";
    // There are 26 clips, 0 to 25, so state 40 must be held to 25 to stay inside the array.
    town->motion.clock.state = 40;  // held to the last clip
    EXPECT_EQ(town_mode_label(*town),
              "Lathrim town01 - Aster - ct1eb_rd - ANM_clip25 - pos [1.00, 2.50, -3.25] - frame 41");
    town_mode_step(*town);
    EXPECT_TRUE(town_mode_label(*town).ends_with("frame 42"));
}

TEST(TownMode, SettingsAreHeld) {
    TownClientMode mode(walking_town());
    // The draw distance is held to at least 250 and the shadow distance to at least 0, and 30000
    // comes back as 24000 for both. NaN falls to the lower bound of each instead of spreading into
    // the stored distances.
    const struct {
        float given, draw, shadow;
    } distances[] = {{100.0f, 250.0f, 100.0f}, {30000.0f, 24000.0f, 24000.0f}, {-5.0f, 250.0f, 0.0f},
                     {NAN, 250.0f, 0.0f}};
    for (const auto& d : distances) {
        EXPECT_EQ(mode.set_draw_distance(d.given), d.draw);
        EXPECT_EQ(mode.set_shadow_distance(d.given), d.shadow);
        EXPECT_EQ(mode.town().draw_distances, (std::array<float, 2>{d.draw, d.shadow}));
    }

    // Finite scales are held between 0.5 and 1, so 0.2 becomes 0.5 and 1.5 becomes 1. NaN and
    // infinity both become 0.5; infinity does not go to the upper bound.
    fieldui::HudScales scales{.player_status = 0.2f, .enemy_status = 1.5f, .minimap = NAN, .shortcut = 0.75f,
                              .menu = INFINITY, .large_announcements = 0.5f, .interaction_labels = 1.0f};
    mode.apply_hud_scales(scales);
    EXPECT_EQ(mode.town().ui.field_ui.hud_scales,
              (fieldui::HudScales{0.5f, 1.0f, 0.5f, 0.75f, 0.5f, 0.5f, 1.0f}));
    // The minimap view holds its own copy of the scale, which has to follow each time the scales
    // are applied.
    EXPECT_EQ(mode.town().ui.minimap_view.scale, 0.5f);
    scales.minimap = 0.8f;
    mode.apply_hud_scales(scales);
    EXPECT_EQ(mode.town().ui.minimap_view.scale, 0.8f);

    // One byte for each scope, the lowest first: 0x04030201 unpacks to 1, 2, 3, 4.
    mode.set_visibility_options(0x04030201u);
    EXPECT_EQ(mode.town().render_scopes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // The skins are optional and hold a second copy of the swap flag, so they must exist before
    // the call for that copy to be checked.
    mode.town().ui.field_ui.skins = fieldui::FieldUiSkins{};
    mode.set_swap_confirm_cancel(true);
    EXPECT_TRUE(mode.town().ui.field_ui.swap_confirm_cancel);
    EXPECT_TRUE(mode.town().ui.field_ui.skins->swap_confirm_cancel);
    EXPECT_EQ(mode.fields_per_step(), 2u);
}

/// A town whose chat log holds `rows` lines, `visible` of them on screen.
std::unique_ptr<TownMode> chatting_town(std::size_t rows, std::uint32_t visible) {
    auto town = walking_town();
    auto& log = town->ui.field_ui.chat_log;
    // Every second line is an item notice, so ten lines split into five that a filter can drop and
    // five that stay.
    for (std::size_t i = 0; i < rows; ++i) log.lines.push_back(fieldui::ChatLine{.text = "line", .item_notice = i % 2 == 0});
    log.page_rows = visible;
    return town;
}

TEST(TownMode, WheelScrollsThreeRowsWithinTheLog) {
    auto town = chatting_town(10, 4);
    // One wheel unit is three rows, and the scroll stays between 0 and 10 - 4 = 6. From 6, half a
    // unit back gives 4.5; five units back would give -10.5 and stop at 0. NaN leaves the scroll
    // where it is.
    const std::pair<float, float> steps[] = {{1.0f, 3.0f}, {1.0f, 6.0f}, {1.0f, 6.0f}, {-0.5f, 4.5f},
                                             {-5.0f, 0.0f}, {NAN, 0.0f}};
    for (const auto& [delta, scroll] : steps) {
        town_chat_wheel(*town, delta);
        EXPECT_EQ(town->ui.field_ui.chat_log.scroll, scroll) << delta;
    }
    // Nothing scrolls while the notification menu or a window is open, or the log is off.
    town_chat_wheel(*town, 1.0f);
    // The turn just made took the scroll from 0 to 3. Any of the following turns that got through
    // would take it to 6, so the single check at the end covers all three.
    town->ui.field_ui.notification_menu_open = true;
    town_chat_wheel(*town, 1.0f);
    town->ui.field_ui.notification_menu_open = false;
    // Page 0 is an open window and 255 means none, which is why 255 is put back before the log is
    // switched off.
    town->ui.field_ui.personal_page = 0;
    town_chat_wheel(*town, 1.0f);
    town->ui.field_ui.personal_page = 255;
    town->ui.field_ui.chat_log.layout.enabled = false;
    town_chat_wheel(*town, 1.0f);
    EXPECT_EQ(town->ui.field_ui.chat_log.scroll, 3.0f);

    // Filtering the system lines clamps the scroll to what is left (5 rows, 4 visible).
    auto filtered = chatting_town(10, 4);
    // 6 is the furthest scroll for ten rows; with five rows left only 5 - 4 = 1 is possible.
    filtered->ui.field_ui.chat_log.scroll = 6.0f;
    NotificationOptions options{};
    options[6] = 1;
    set_town_notification_routing(*filtered, options);
    EXPECT_TRUE(filtered->ui.field_ui.chat_log.filter_system);
    EXPECT_EQ(filtered->ui.field_ui.chat_log.scroll, 1.0f);
    EXPECT_EQ(filtered->ui.field_ui.chat.target_row, -1);
    // All three animation values move to the clamped scroll, so the log does not glide in from a
    // position that no longer exists.
    const auto& settled = filtered->ui.field_ui.chat_log.scroll_animation;
    EXPECT_EQ((std::array<float, 3>{settled.displayed, settled.from, settled.target}),
              (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(filtered->ui.field_ui.notification_bytes, options);
}

TEST(TownMode, PointerTakesTheChatWindowsGripAndDragsIt) {
    TownClientMode mode(chatting_town(2, 4));
    auto& ui = mode.town().ui.field_ui;
    ui.chat_log.window_rect = {.valid = true, .x0 = 20.0f, .y0 = 30.0f, .x1 = 100.0f, .y1 = 50.0f};
    // The grip sits round the rectangle's lower right corner at (100, 50), from 10 units inside it
    // to 3 outside: 90 and 103 hit, 89.5 and 103.5 miss. In widescreen a pointer x of 10 also
    // hits, so pointer and window are not compared in the same raw x there.
    const struct {
        std::optional<ScreenPoint> point;
        bool widescreen;
        bool wanted;
    } cases[] = {
        {ScreenPoint{90.0f, 40.0f}, false, true},   {ScreenPoint{103.0f, 53.0f}, false, true},
        {ScreenPoint{103.5f, 50.0f}, false, false}, {ScreenPoint{89.5f, 50.0f}, false, false},
        {ScreenPoint{10.0f, 50.0f}, true, true},    {ScreenPoint{NAN, 50.0f}, false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        mode.set_widescreen(c.widescreen);
        EXPECT_EQ(mode.set_pointer_position(c.point), c.wanted) << (c.point ? c.point->x : -1.0f);
        // Presence is separate from the grip: a point that misses it still counts as present, and
        // only a missing or NaN point does not.
        EXPECT_EQ(ui.chat_log.pointer_present != 0, c.point && std::isfinite(c.point->x));
    }
    mode.set_widescreen(false);

    // A drag moves the window with the pointer; the release ends it.
    ASSERT_TRUE(mode.pointer_drag(ScreenPoint{30.0f, 35.0f}, true));
    // True marks the call that begins the drag. A later call with a point and false carries it on,
    // and a call without a point ends it.
    const auto moved = mode.pointer_drag(ScreenPoint{40.0f, 45.0f}, false);
    ASSERT_TRUE(moved);
    // Dragging takes the window off its preset place, so the layout has to say Custom for the new
    // place to count.
    EXPECT_EQ(moved->position, fieldui::ChatPosition::Custom);
    EXPECT_EQ(ui.chat_log.layout, *moved);
    EXPECT_FALSE(mode.pointer_drag(std::nullopt, false));
    EXPECT_EQ(ui.chat_log.dragging, 0u);

    // The notification menu takes the pointer from the chat.
    ASSERT_TRUE(mode.menu_request());
    EXPECT_FALSE(mode.set_pointer_position(ScreenPoint{95.0f, 45.0f}));
    EXPECT_FALSE(mode.pointer_drag(ScreenPoint{30.0f, 35.0f}, true));
    EXPECT_EQ(ui.chat_log.dragging, 0u);
}

TEST(TownMode, TextKeys) {
    TownClientMode mode(walking_town());
    TownMode& town = mode.town();
    auto& ui = town.ui.field_ui;
    auto& chat = ui.chat;

    EXPECT_FALSE(mode.text_input_active());
    EXPECT_TRUE(mode.begin_text_entry());
    EXPECT_TRUE(mode.text_input_active());
    // The text arrives as "hi !", and the erase then removes the exclamation mark, leaving the
    // blank at the end.
    mode.insert_text("hi \xc3\xa9!");  // the two bytes of the accented letter are dropped
    mode.erase_text();
    EXPECT_EQ(chat.line, "hi ");
    ui.chat_log.tell_query = "Ba";
    EXPECT_TRUE(mode.cancel_text_entry());
    // Cancelling keeps the typed line aside but drops the Tell query, so a later entry does not
    // start with an old name search.
    EXPECT_EQ(chat.cancelled_line, "hi ");
    EXPECT_FALSE(chat.line.has_value());
    EXPECT_FALSE(ui.chat_log.tell_query.has_value());

    // Tab steps round the Tell candidates of the typed name; none leaves the index.
    EXPECT_TRUE(mode.begin_text_entry());
    ui.chat_log.layout.direct_input = true;
    // "Ba" matches Bard, Bastion and Bay but not Aster, so from index 0 four Tabs give 1, 2, 0 and
    // 1.
    for (const char* name : {"Bard", "Aster", "Bastion", "Bay"}) ui.member_addresses.push_back({.name = name});
    ui.chat_log.tell_query = "Ba";
    for (const std::uint64_t expected : {1u, 2u, 0u, 1u}) {
        mode.on_tab_key();
        EXPECT_EQ(ui.chat_log.candidate_index, expected);
    }
    ui.chat_log.tell_query = "Zed";
    // The key still counts as handled with no candidate to step to.
    EXPECT_TRUE(mode.on_up_key());
    EXPECT_EQ(ui.chat_log.candidate_index, 1u);
    // The fade only suspends the entry: once it is cleared, text goes in again without another
    // begin_text_entry.
    town.fade_state = TownFade::FadingIn;  // ArrowUp needs live input, Tab does not
    EXPECT_FALSE(mode.on_up_key());
    EXPECT_FALSE(mode.text_input_active());
    EXPECT_FALSE(mode.submit_text());
    town.fade_state = TownFade::None;
    ui.chat_log.tell_query.reset();

    // "/p hi" switches to Party at the space; confirming sends the rest, and the town frame takes it.
    mode.insert_text("/p hi");
    EXPECT_EQ(chat.line, "hi");
    EXPECT_TRUE(mode.submit_text());
    EXPECT_FALSE(chat.line.has_value());
    // A submitted line is kept in the same place as a cancelled one.
    EXPECT_EQ(chat.cancelled_line, "hi");
    town_mode_step(town);
    ASSERT_EQ(town.pending_request.kind, 9);
    EXPECT_EQ(town.pending_request.value, 1);  // Party
    EXPECT_EQ(protocol::chat_text_as_str(town.pending_request.chat), "hi");
}

TEST(TownMode, NotificationMenuAndRecords) {
    TownClientMode mode(walking_town());
    TownMode& town = mode.town();
    EXPECT_TRUE(mode.menu_request());
    EXPECT_TRUE(town.ui.field_ui.notification_menu_open);
    // The same request closes an open menu and also reports true; false means it was refused, as
    // while typing or during the hold-off.
    EXPECT_TRUE(mode.menu_request());
    EXPECT_FALSE(town.ui.field_ui.notification_menu_open);
    town.ui.field_ui.chat.line = "typing";
    EXPECT_FALSE(mode.menu_request());
    town.ui.field_ui.chat.line.reset();
    town.input_holdoff = 1;
    EXPECT_FALSE(mode.menu_request());
    town.input_holdoff = 0;

    fieldui::CharacterIdentity mine{};
    mine[0] = 7;
    town.ui.field_ui.inventory_preferences = {.revision = 3, .valid = true, .identity = mine};
    EXPECT_EQ(mode.inventory_preferences_revision(), (RecordRevision{mine, 3}));
    fieldui::CharacterIdentity other = mine;
    // Only the last byte differs, so a comparison that stopped early would take another
    // character's record.
    other[15] = 1;
    mode.restore_inventory_preferences({.revision = 9, .valid = true, .identity = other});
    EXPECT_EQ(town.ui.field_ui.inventory_preferences.revision, 3u);
    mode.restore_inventory_preferences({.revision = 9, .valid = false});
    EXPECT_EQ(town.ui.field_ui.inventory_preferences.revision, 3u);
    mode.restore_inventory_preferences({.revision = 9, .valid = true, .identity = mine});
    EXPECT_EQ(town.ui.field_ui.inventory_preferences.revision, 9u);

    EXPECT_EQ(mode.notification_feed_revision(), std::nullopt);
    town.ui.field_ui.notification_menu_open = true;
    // The restore closes the open menu even though the record itself is refused.
    mode.restore_notification_feed({.revision = 2, .has_identity = true, .identity = mine});
    EXPECT_FALSE(town.ui.field_ui.notification_menu_open);
    EXPECT_EQ(town.ui.field_ui.notification_feed.revision, 0u);  // the town's feed has no owner
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

TEST(TownLoadout, ChangesNothingUnlessEveryStepSucceeds) {
    fieldui::CharacterIdentity mine{};
    mine[3] = 9;
    fieldui::CharacterIdentity other = mine;
    other[0] = 1;
    // The test release's catalogue holds "equipment:0:000" with the resource "wpn01".
    const auto holdings = [](const fieldui::CharacterIdentity& id, std::vector<protocol::EquipmentEntry> equipment) {
        protocol::Holdings h;
        h.identity = id;
        h.equipment = std::move(equipment);
        h.items = {{.slot = 0, .category = 11, .id = 0}};
        return h;
    };
    // The archive has no weapon model, so any attempt to load one fails.
    const auto empty_archive = support::archive_of_members("town_loadout_archive", {{"other.bin", {1}}});
    struct Case {
        const char* label;
        bool has_identity;
        protocol::Holdings holdings;
        std::string weapon;  // the town's current weapon
        std::string error;   // empty: success
    };
    // The failing rows follow the order of the checks: owner, weapon at position 4, catalogue
    // entry, then model. A town without an identity refuses every owner. The last row already
    // wears wpn01, so it succeeds without a model in the archive.
    const Case cases[] = {
        {"direct town", false, holdings(mine, {{.position = 4, .item = {0, 0}}}), "cwdhsw02",
         "possession update belongs to another character"},
        {"another character", true, holdings(other, {{.position = 4, .item = {0, 0}}}), "cwdhsw02",
         "possession update belongs to another character"},
        {"no weapon", true, holdings(mine, {{.position = 3, .item = {0, 0}}}), "cwdhsw02",
         "authenticated Lathrim loadout has no weapon"},
        {"unknown weapon", true, holdings(mine, {{.position = 4, .item = {0, 5}}}), "cwdhsw02",
         "equipped weapon is missing from the Lathrim catalog"},
        {"weapon model missing", true, holdings(mine, {{.position = 4, .item = {0, 0}}}), "cwdhsw02",
         "Lathrim player weapon wpn01: ..."},
        {"same weapon", true, holdings(mine, {{.position = 4, .item = {0, 0}}}), "wpn01", ""},
    };
    for (const Case& c : cases) {
        auto town = walking_town();
        town->avatar_names.weapon = c.weapon;
        if (c.has_identity) town->identity = mine;
        const auto before = town->ui.field_ui.inventory;
        const auto applied = apply_town_loadout(*town, empty_archive, c.holdings);
        if (c.error.empty()) {
            // The streamed text is evaluated only when the check fails, so error() is not read
            // from a successful result.
            EXPECT_TRUE(applied.has_value()) << c.label << ": " << applied.error();
            ASSERT_TRUE(town->ui.field_ui.inventory.has_value()) << c.label;
            const auto& worn = town->ui.field_ui.inventory->equipment_rows;
            ASSERT_EQ(worn.size(), 1u) << c.label;
            EXPECT_EQ(worn[0].kind, fieldui::InventoryRowKind::Worn) << c.label;
            EXPECT_EQ(worn[0].slot, 4) << c.label;
            EXPECT_EQ(worn[0].name, "Fire") << c.label;
            continue;
        }
        ASSERT_FALSE(applied.has_value()) << c.label;
        // Only the part before the dots is compared, since the rest of the message comes from the
        // failed model load.
        if (c.error.ends_with("...")) {
            EXPECT_TRUE(applied.error().starts_with(c.error.substr(0, c.error.size() - 3))) << c.label << ": "
                                                                                            << applied.error();
        } else {
            EXPECT_EQ(applied.error(), c.error) << c.label;
        }
        // Even the model failure, which comes after the holdings have passed the other checks,
        // must not leave a new inventory beside the old weapon.
        EXPECT_EQ(town->ui.field_ui.inventory, before) << c.label;
        EXPECT_EQ(town->avatar_names.weapon, c.weapon) << c.label;
    }
}

}  // namespace
}  // namespace ostwend::client
