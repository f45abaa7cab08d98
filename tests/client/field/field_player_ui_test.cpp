// The field UI in the field: the town's field UI state handed to the field as its player UI, stepped by the field
// context with the step's pad (its cues become the field's sounds, its requests the field's pending request),
// answered by the server's outcomes through the bridge, and drawn by the field frame: a captured field with the
// personal menu open passes pngcheck, differs from one without it and repeats byte for byte.

#include "client/field/field_player_ui.hpp"

#include "client/capture/headless_capture.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/settings/settings.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/walking_town.hpp"

#include "data/tables/offline_tables.hpp"
#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/pad_bits.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "gs/asset_services.hpp"
#include "protocol/admission/field_events.hpp"

#include "support/doze_rivero_admission.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/field_load_disc.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/iso_builder.hpp"
#include "support/chat_clock.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/personal_menu.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/test_paths.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace ostwend::client {
namespace {

// Writes the button word little-endian at offsets 0, 4 and 12 and leaves the other bytes zero. For
// pressed = 0x1000 the second byte of each word, pad[1], pad[5] and pad[13], becomes 0x10.
std::array<std::uint8_t, 40> player_ui_pad(std::uint32_t pressed) {
    std::array<std::uint8_t, 40> pad{};
    for (const std::size_t offset : {std::size_t{0}, std::size_t{4}, std::size_t{12}}) {
        for (std::size_t i = 0; i < 4; ++i) pad[offset + i] = static_cast<std::uint8_t>(pressed >> (8 * i));
    }
    return pad;
}

// A bare scene with no disc load behind it. The tests below rely on its two numbers: player 7 owns
// the trap events that count as the player's own, and server 3 is where a Gate Out returns.
FieldScene player_ui_field() {
    FieldScene scene;
    scene.player_id = 7;
    scene.origin_server = 3;
    // The scene takes ownership of the UI, but the item catalog goes in by address, so it has to
    // outlive the scene.
    install_field_player_ui(scene, std::make_unique<FieldPlayerUi>(support::menu_field_ui(),
                                                                   &support::inventory_catalog()));
    return scene;
}

// Dereferences without a check, so a player UI must be installed first. The reference points at
// the live state, which is why tests can hold it across steps and see the changes.
fieldui::FieldUi& player_ui_state(FieldScene& scene) { return *scene.ui->field_ui_state(); }

// One step with the buttons pressed, then steps without input for the fades.
FieldUiContext player_ui_press(FieldScene& scene, std::uint32_t pressed, int settle = 6) {
    // Only this step sees the buttons, so its context is the one handed back and the contexts of
    // the settling steps are dropped. With settle at 0 exactly one step runs; with the default 6
    // it is seven.
    const FieldUiContext context = update_field_context(scene, player_ui_pad(pressed), 1);
    for (int i = 0; i < settle; ++i) (void)update_field_context(scene, {}, 1);
    return context;
}

// Looks through everything still in the scene's request list, so a hit means the cue was asked for
// at some point since the list was last cleared, not necessarily in the latest step. Only requests
// of kind 2 carry the UI cue number in a.
bool player_ui_sound(const FieldScene& scene, std::uint32_t sound) {
    return std::ranges::any_of(scene.sound_requests,
                               [&](const SoundRequest& s) { return s.kind == 2 && s.a == sound; });
}

TEST(FieldPlayerUi, InstallingResetsTheTownsStateForTheField) {
    fieldui::FieldUi town = support::menu_field_ui();
    // These three values are planted to differ from what the install leaves, so that a skipped
    // reset shows up in the checks.
    town.menu_mode = 2;
    town.personal_page = 3;
    town.notification_menu_open = true;
    FieldScene scene;
    // Has to be set before the install: the checks follow directly, with no context step in
    // between that could pick the area up later.
    scene.area_kind = 1;
    // The town's state is moved from here, so everything after this is read through the scene. No
    // item is looked up in this test, hence the null catalog.
    install_field_player_ui(scene, std::make_unique<FieldPlayerUi>(std::move(town), nullptr));
    const fieldui::FieldUi& ui = player_ui_state(scene);
    EXPECT_EQ(ui.menu_mode, 0);
    EXPECT_EQ(ui.personal_page, 255);
    EXPECT_FALSE(ui.notification_menu_open);
    EXPECT_EQ(ui.in_field, 1);
    EXPECT_EQ(ui.in_dungeon, 1);
    EXPECT_EQ(ui.root_menu.size(), support::GAME_ROOT_CHILD_IDS.size());  // the town's state came along
}

// The chat window moved, scrolled and switched in the town keeps all of it in the field, where the field's own
// pointer and wheel drive it, and comes back into the next town as the field left it.
TEST(FieldPlayerUi, TheChatWindowFollowsThePlayerFromTheTownToTheFieldAndBack) {
    TownClientMode town(test::walking_town());
    // Both references point into the town's own state, which is moved into the field further down.
    // What is compared later is therefore kept as separate values, moved and in_town, before that
    // happens.
    fieldui::FieldUi& ui = town.town().ui.field_ui;
    fieldui::ChatLog& log = ui.chat_log;
    for (int i = 0; i < 12; ++i)
        fieldui::append_chat_line(log, fieldui::ChatLineKind::Chat, {.channel = fieldui::ChatChannel::Party}, "Wren",
                                  "line " + std::to_string(i), false);
    // Nothing draws the window in this test, so the rectangle the pointer is tested against is
    // filled in by hand. The press at (30, 35) falls inside 20..100 by 30..50.
    log.window_rect = {.valid = true, .x0 = 20.0f, .y0 = 30.0f, .x1 = 100.0f, .y1 = 50.0f};
    // The flag marks the press that starts the drag; the next call, with it false, moves the
    // window by 20 across and 10 down and yields the new layout. A call without a pointer ends the
    // drag and yields nothing.
    ASSERT_TRUE(town.pointer_drag(ScreenPoint{30.0f, 35.0f}, true));
    const auto moved = town.pointer_drag(ScreenPoint{50.0f, 45.0f}, false);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(town.pointer_drag(std::nullopt, false));
    fieldui::select_chat_tab(log, fieldui::ChatTab::Party);
    fieldui::set_chat_channel(log, {.channel = fieldui::ChatChannel::World});
    town.mouse_wheel(1.0f);
    // Guards the rest of the test: with a scroll of zero, carrying it over would prove nothing and
    // the wheel in the field could not lower it.
    ASSERT_GT(log.scroll, 0.0f);
    const fieldui::ChatSnapshot in_town = *town.take_chat_snapshot();

    // Into the field: the front end hands the town's field UI to the field's player UI.
    FieldScene field;
    // Moves the town's whole field UI out, so neither ui nor log may be relied on after this line.
    install_field_player_ui(field, std::make_unique<FieldPlayerUi>(std::move(ui), &support::inventory_catalog()));
    ASSERT_TRUE(field_take_chat_snapshot(field));
    // The snapshot is taken a second time here and must still match, so taking it does not use up
    // the log.
    EXPECT_EQ(*field_take_chat_snapshot(field), in_town);
    EXPECT_EQ(player_ui_state(field).chat_log.layout, *moved);
    fieldui::ChatLog& field_log = player_ui_state(field).chat_log;
    // A new rectangle, set by hand again, so the field's pointer has known targets: (137, 47) lies
    // 3 inside the lower right corner at (140, 50), and (70, 35) lies in the body.
    field_log.window_rect = {.valid = true, .x0 = 60.0f, .y0 = 30.0f, .x1 = 140.0f, .y1 = 50.0f};
    EXPECT_TRUE(field_set_pointer_position(field, ScreenPoint{137.0f, 47.0f}));  // on the grip
    ASSERT_TRUE(field_pointer_drag(field, ScreenPoint{70.0f, 35.0f}, true));
    // The pointer goes from x 70 to x 40, a move of 30 to the left, so the resulting x must be
    // below the one the town left.
    const auto dragged = field_pointer_drag(field, ScreenPoint{40.0f, 35.0f}, false);
    ASSERT_TRUE(dragged);
    EXPECT_LT(dragged->x, moved->x);
    field_mouse_wheel(field, -1.0f);  // the town left it scrolled to the top
    EXPECT_LT(field_log.scroll, in_town.scroll);
    // Said after the drag and the wheel, so the field's snapshot holds one line more than the
    // town's, and the next town must receive that line too.
    fieldui::append_chat_line(field_log, fieldui::ChatLineKind::Chat, {.channel = fieldui::ChatChannel::Party},
                              "Wren", "said in the field", false);
    const fieldui::ChatSnapshot in_field = *field_take_chat_snapshot(field);
    EXPECT_EQ(in_field.lines.size(), in_town.lines.size() + 1);

    // Back into a new town, as the field left it.
    TownClientMode next(test::walking_town());
    next.restore_chat_snapshot(in_field);
    const fieldui::ChatLog& back = next.town().ui.field_ui.chat_log;
    // The parts are compared one by one before the whole snapshot, so a failure names the part
    // that was lost.
    EXPECT_EQ(back.lines, in_field.lines);
    EXPECT_EQ(back.tab, fieldui::ChatTab::Party);
    EXPECT_EQ(back.channel.channel, fieldui::ChatChannel::World);
    EXPECT_EQ(back.scroll, in_field.scroll);
    EXPECT_EQ(*next.take_chat_snapshot(), in_field);
}

// The town's area word table and word names come with its field UI, so a keyword learned in the field is
// announced there.
TEST(FieldPlayerUi, AKeywordLearnedInTheFieldIsAnnouncedByTheTownsWordTable) {
    fieldui::FieldUi town = support::menu_field_ui();
    auto table = std::make_shared<fieldui::AreaWordTable>();
    // The 8 is the same id that the word record and the queued keyword below carry; the
    // announcement depends on all three agreeing.
    table->lists[0][0] = {0, 8, 39};
    fieldui::install_area_word_table(town, std::move(table));
    auto tables = std::make_shared<data::OfflineTables>();
    tables->words.push_back({.text = {'M', 'i', 's', 't'}, .slot = 0, .id = 8});
    // Table and names must both be in the town's state before the install, because that state is
    // moved into the field as it stands.
    town.offline_tables = std::move(tables);
    FieldScene scene;
    install_field_player_ui(scene, std::make_unique<FieldPlayerUi>(std::move(town), &support::inventory_catalog()));
    fieldui::FieldUi& ui = player_ui_state(scene);
    // Queued directly on the field's UI, in place of whatever would teach the word; the context
    // steps that follow must drain the queue and turn it into one feed entry.
    ui.keyword_queue.push_back({.word = 8, .server = 0});
    for (int i = 0; i < 3; ++i) (void)update_field_context(scene, {}, 1);
    EXPECT_TRUE(ui.keyword_queue.empty());
    ASSERT_EQ(ui.notification_feed.entries.size(), 1u);
    EXPECT_EQ(ui.notification_feed.entries[0].keyword_server, 0);
    EXPECT_TRUE(player_ui_sound(scene, fieldui::SOUND_NOTICE));
}

TEST(FieldPlayerUi, TheFieldContextStepsTheMenuAndTakesItsCuesAndRequests) {
    FieldScene scene = player_ui_field();
    const FieldUiContext opened = player_ui_press(scene, fieldui::PAD_TRIANGLE);
    EXPECT_EQ(player_ui_state(scene).menu_mode, 2);
    EXPECT_TRUE(player_ui_sound(scene, fieldui::SOUND_WINDOW_OPEN));
    // These flags come from the very step that saw the button, so the press that opens the menu
    // already keeps gameplay and interaction from receiving input.
    EXPECT_EQ(opened.capture.capture_gameplay, 1);
    EXPECT_EQ(opened.capture.capture_interaction, 1);
    EXPECT_TRUE(player_ui_state(scene).events.empty());  // taken whole by the field

    // OK in the Gate Out choice leaves through the field's pending request: back to the origin server.
    fieldui::FieldUi& ui = player_ui_state(scene);
    // Puts the choice on screen without walking through the menu pages; selection 0 is the OK
    // entry that the circle button then confirms.
    ui.gate_out_choice = 1;
    ui.gate_out_selection = 0;
    // Drops the cue left from opening the menu, so the check for a sound below can only be met by
    // the confirmation.
    scene.sound_requests.clear();
    (void)player_ui_press(scene, fieldui::PAD_CIRCLE);
    EXPECT_EQ(scene.pending_request.kind, UI_REQUEST_RETURN);
    EXPECT_EQ(scene.pending_request.area_server, 3);
    EXPECT_FALSE(scene.sound_requests.empty());

    // Without input the closed UI takes nothing.
    scene.pending_request = UiRequest{};
    (void)player_ui_press(scene, 0, 10);
    // The call before ran eleven empty steps to let the menu finish closing. This one runs a
    // single step, so the context judged is that of a UI at rest.
    const FieldUiContext idle = player_ui_press(scene, 0, 0);
    EXPECT_EQ(idle.capture, InputCapture{});
}

// The server's switch back to an area server is the Gate Out it allows: back to the field's own origin it
// closes the menus and suspends the UI, so the next context step reports the Gate Out; another origin is refused.
TEST(FieldPlayerUi, TheServersSwitchBackToTheOriginIsTheGateOutItAllows) {
    // The suspended column is used twice: as the scene's flag right after admission and as the
    // gate_out value of the next step. No server at all is admitted but suspends nothing; 3 is the
    // scene's origin; 4 is refused.
    const struct {
        std::optional<std::uint16_t> server;
        bool admitted;
        std::uint8_t suspended;
    } cases[] = {{std::nullopt, true, 0}, {3, true, 1}, {4, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.value_or(0));
        FieldScene scene = player_ui_field();
        (void)player_ui_press(scene, fieldui::PAD_TRIANGLE);
        ASSERT_EQ(player_ui_state(scene).menu_mode, 2);
        protocol::SessionSnapshot snapshot;
        snapshot.party_value = c.server;
        const auto admitted = admit_field_gate_out(scene, snapshot);
        EXPECT_EQ(admitted.has_value(), c.admitted);
        // error() may only be read when the result holds no value, so the check is limited to the
        // refused case.
        if (!admitted) EXPECT_EQ(admitted.error(), GATE_OUT_OTHER_ORIGIN);
        // Checked before any step runs: the admission itself sets the flag, and the following step
        // only reports it.
        EXPECT_EQ(scene.ui_suspended, c.suspended);
        const FieldUiContext next = player_ui_press(scene, 0, 0);
        EXPECT_EQ(next.gate_out, c.suspended);
        if (c.suspended != 0) EXPECT_NE(player_ui_state(scene).menu_mode, 2);
    }
}

TEST(FieldPlayerUi, TheMenuKeyOpensTheRootPageAndClosesTheMenu) {
    FieldScene scene = player_ui_field();
    // No load or arrival runs here, so the arrived and settled state is set by hand before the
    // menu is requested.
    scene.arrival_released = 1;
    scene.scene_phase.phase = SCENE_SETTLED;
    fieldui::FieldUi& ui = player_ui_state(scene);
    // A leftover page number, planted so that the return to root page 0 can be seen.
    ui.windows.menu_page = 12;
    ASSERT_TRUE(field_menu_request(scene));
    // The request only moves the mode to 1. The next context step brings it to 2 and plays the
    // cue, so opening takes both, in that order.
    EXPECT_EQ(ui.menu_mode, 1);
    EXPECT_EQ(ui.windows.menu_page, 0);
    (void)player_ui_press(scene, 0);
    EXPECT_EQ(ui.menu_mode, 2);
    EXPECT_TRUE(player_ui_sound(scene, fieldui::SOUND_WINDOW_OPEN));
    // The same request, made while the mode is 2, closes the menu: after the step the mode is back
    // to 0.
    ASSERT_TRUE(field_menu_request(scene));
    (void)player_ui_press(scene, 0);
    EXPECT_EQ(ui.menu_mode, 0);
    // A chat line being typed keeps the menu closed.
    ui.chat.line = "hi";
    EXPECT_FALSE(field_menu_request(scene));
}

TEST(FieldPlayerUi, OutcomesReachTheFieldUiAtOnceOrAfterTheirDelay) {
    FieldScene scene = player_ui_field();
    // Kind 19 must be queued as soon as it is routed, with no step or flush before the check.
    route_field_ui_event(scene, 0, protocol::ServerOutcome{.kind = 19, .outcome_value = 4, .outcome_code = 1});
    EXPECT_EQ(player_ui_state(scene).trap_boxes.queue.size(), 1u);

    // A full inventory waits for the open request's delay, then arrives with the flush.
    route_field_ui_event(scene, 0, protocol::ServerOutcome{.kind = 25});
    EXPECT_TRUE(player_ui_state(scene).field_notices.queue.empty());
    // Stands in for the delay running out, so the test need not count steps; kind 25 reaches the
    // notices only through this queue.
    flush_field_ui_queue(scene);
    ASSERT_EQ(player_ui_state(scene).field_notices.queue.size(), 1u);
    EXPECT_EQ(player_ui_state(scene).field_notices.queue[0].kind, fieldui::NoticeKind::InventoryFull);
}

TEST(FieldPlayerUi, TheTrapBoxRunsInsideTheFieldStep) {
    FieldScene scene = player_ui_field();
    route_field_ui_event(scene, 0, protocol::ServerOutcome{.kind = 19, .outcome_value = 4, .outcome_code = 162});
    // Gives the box time to leave the queue, open and set its text; the line is checked only after
    // these thirty steps.
    for (int i = 0; i < 30; ++i) (void)update_field_context(scene, {}, 1);
    const fieldui::FieldUi& ui = player_ui_state(scene);
    ASSERT_TRUE(ui.trap_boxes.active);
    // The line is optional, so it has to be present before it is dereferenced. The #Y and #W marks
    // are part of the stored text and are compared along with it.
    ASSERT_TRUE(ui.windows.menu_message.lines[1]);
    EXPECT_EQ(std::string(ui.windows.menu_message.lines[1]->begin(), ui.windows.menu_message.lines[1]->end()),
              "A #YCurse#W trap was triggered.");
}

TEST(FieldPlayerUi, AChestTrapsFieldEventReachesItsBox) {
    // Entity 4 and value 162 match the outcome_value and outcome_code routed below; that is how
    // the event and the box belong together. The rows vary only the player, the result kind and
    // the flag.
    const auto trap_event = [](std::uint32_t player, std::uint8_t result_kind, std::uint16_t value, bool flag) {
        protocol::field_events::Kind51 body;
        body.entity = protocol::EntityId{4};
        body.player = protocol::PlayerId{player};
        body.result_kind = result_kind;
        body.value = value;
        body.flag = flag;
        return protocol::FieldEvent{.id = 9, .frame = 1, .body = body};
    };
    // The first and last rows differ only in the player: 7 is the scene's own and gets the
    // personal line, 8 is someone else and gets the general one. Between the first two rows only
    // the flag changes, from evaded to hit.
    const struct {
        const char* name;
        std::uint32_t player;
        std::uint8_t result_kind;
        bool flag;
        const char* line;
    } cases[] = {
        {"evaded", 7, 1, true, "You evaded the trap!"},
        {"hit", 7, 1, false, "You got hit by #YCurse!"},
        {"another player's", 8, 1, true, "A #YCurse#W trap was triggered."},
    };
    for (const auto& c : cases) {
        FieldScene scene = player_ui_field();
        // The event comes first and waits for its box.
        const protocol::FieldEvent event = trap_event(c.player, c.result_kind, 162, c.flag);
        apply_field_events(scene, std::span(&event, 1), ClosedFrameMark{});
        route_field_ui_event(scene, 0, protocol::ServerOutcome{.kind = 19, .outcome_value = 4, .outcome_code = 162});
        for (int i = 0; i < 30; ++i) (void)update_field_context(scene, {}, 1);
        const fieldui::FieldUi& ui = player_ui_state(scene);
        ASSERT_TRUE(ui.windows.menu_message.lines[1]) << c.name;
        EXPECT_EQ(std::string(ui.windows.menu_message.lines[1]->begin(), ui.windows.menu_message.lines[1]->end()),
                  c.line)
            << c.name;
    }
}

TEST(FieldPlayerUi, TheStatueWindowTakesItsAnswerAndNothingElseDoes) {
    FieldScene scene = player_ui_field();
    fieldui::FieldUi& ui = player_ui_state(scene);
    // Statue 5 is the number the answer must carry: the outcome with value 6 goes to the general
    // field UI, the one with value 5 to this window.
    ASSERT_TRUE(fieldui::open_idol_window(ui, 5));
    for (int i = 0; i < 24; ++i) (void)update_field_context(scene, {}, 1);  // the statue turns and is asked
    ASSERT_TRUE(ui.idol_state);
    // Makes sure the statue has been asked before an answer is routed; otherwise the test would be
    // about an answer nobody was waiting for.
    ASSERT_NE(ui.idol_state->statue_step.started, 0);
    ui.windows.action_busy = true;  // any outcome the field UI applies clears it

    route_field_ui_event(scene, 0, protocol::ServerOutcome{.kind = 0, .outcome_value = 6});  // another statue's
    EXPECT_FALSE(ui.windows.action_busy);
    ui.windows.action_busy = true;
    route_field_ui_event(scene, 0,
                         protocol::ServerOutcome{.kind = 1, .item = protocol::ItemRef{.category = 11, .entry = 2},
                                                 .outcome_value = 5});
    EXPECT_TRUE(ui.windows.action_busy);  // the window's alone
    EXPECT_EQ(ui.idol_state->reply_state, fieldui::STATUE_ANSWERED);
    (void)update_field_context(scene, {}, 1);
    // One step after the answer is enough for the state to be released, so ui.idol_state must not
    // be dereferenced from here on.
    EXPECT_FALSE(ui.idol_state);  // the reward ends the window
}

TEST(FieldPlayerUi, AHeldSnapshotAsksForItsConfirmationOncePerRun) {
    FieldScene scene = player_ui_field();
    scene.character_identity[0] = 7;
    scene.appearance = {1, 2, 3, 0};
    scene.location = protocol::AreaLocation{protocol::Surface{}, 5};
    AdmissionEntry local;
    // The entry repeats the scene's own player id, identity, location and appearance, so it
    // describes the local player and only server_hold changes between snapshots.
    local.player_id = 7;
    local.identity = scene.character_identity;
    local.location = scene.location;
    local.appearance = scene.appearance;
    local.status = 50;
    const fieldui::FieldUi& ui = player_ui_state(scene);
    // Counts what is still waiting in the event list. No context step may run in this test, since
    // a step takes the events and the count would start over.
    const auto confirmations = [&] {
        return std::ranges::count_if(scene.ui->field_ui_state()->events,
                                     [](const fieldui::UiEvent& e) { return e.value == 96; });
    };
    // Traced: the first 1 starts a run and asks once, the second 1 belongs to the same run and
    // adds nothing, and 0 ends the run. The count is then 1, and the next 1, in the later
    // snapshot, starts a new run and makes it 2.
    for (const std::uint16_t hold : {1, 1, 0}) {
        local.server_hold = hold;
        ASSERT_TRUE(admit_area_instance_snapshot(scene, 7, 10, true, true, std::span(&local, 1)));
    }
    EXPECT_EQ(confirmations(), 1);
    EXPECT_EQ(ui.confirm_dialog, -1);  // the run ended with the flag clear
    local.server_hold = 1;
    ASSERT_TRUE(admit_area_instance_snapshot(scene, 7, 11, true, true, std::span(&local, 1)));
    EXPECT_EQ(ui.confirm_dialog, 5);
    EXPECT_EQ(confirmations(), 2);
}

// ---- the field frame draws it

const protocol::Appearance PLAYER_UI_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};
constexpr std::uint32_t PLAYER_UI_PLAYER = 52;

std::shared_ptr<const data::Archive> player_ui_archive() {
    // Built once and shared by the probe, the loads and the renderers, so the captures being
    // compared read the same data.
    static const auto archive = [] {
        const auto clips = avatar_clip_set(PLAYER_UI_LOOK);
        EXPECT_TRUE(clips.has_value());
        const support::AvatarMembers player{
            .model = clips->names.model,
            .clips = {clips->clips.begin(), clips->clips.begin() + static_cast<std::ptrdiff_t>(clips->filled)},
            .weapon = "wpn01"};
        support::FieldLoadMembers members = support::field_load_members(player);
        // Names already in the field's archive. A window skin with the same name is left out, so
        // the field's own member wins.
        std::set<std::string> names;
        for (const auto& member : members) names.insert(member.first);
        // The field's own "xasc00" (its numbers) stays.
        for (auto& member : support::window_skin_members()) {
            // The extension is added before the lookup because the field's names are compared in
            // full; without it no clash would be found.
            member.first += ".wbx";
            if (!names.contains(member.first)) members.push_back(std::move(member));
        }
        return support::field_load_archive("field_player_ui_archive", members);
    }();
    return archive;
}

// The frame's other hooks quiet; the field UI pass draws the scene's field UI as the frame's own hook does.
class PlayerUiHooks final : public support::QuietFrameHooks {
public:
    void draw_hud_pass(FieldScene& scene, FieldHudPass pass, desktop::Layers& layers, const FieldFrameView&) override {
        // The other passes draw nothing, so differences between two captures come from the field
        // UI and not from another part of the HUD.
        if (pass == FieldHudPass::FieldUi) draw_scene_field_ui(scene, layers);
    }
};

// Loads the field, builds and installs the UI, applies the world update and the player's snapshot,
// then opens the menu if asked. A failed load or UI build is recorded and gives null, which the
// caller must check. The chat clock is kept by pointer and has to outlive the mode.
std::unique_ptr<FieldMode> player_ui_mode(const data::Catalog& catalog, bool menu,
                                          const fieldui::ChatClock* chat = nullptr) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = player_ui_archive();
    r.admission = support::doze_rivero_admission();
    r.player_id = PLAYER_UI_PLAYER;
    r.appearance = PLAYER_UI_LOOK;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    r.server_ui_byte = 3;
    auto loaded = load_field_scene(std::move(r), support::bare_effect_field_services());
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
    // The fatal gtest assertions cannot be used in a function that returns a value, so the failure
    // is recorded above and the function leaves here.
    if (!loaded) return nullptr;
    std::unique_ptr<FieldScene> scene = std::move(*loaded);
    auto ui = fieldui::build_town_field_ui(support::game_root_menu(), *player_ui_archive(),
                                           support::synthetic_font_bundle(), support::synthetic_font_bundle());
    EXPECT_TRUE(ui.has_value()) << (ui ? "" : ui.error());
    if (!ui) return nullptr;
    if (chat != nullptr) {
        // The chat window of a player who has been talking, on a clock that stands still.
        ui->chat_log.clock = chat;
        ui->local_identity = std::array<std::uint8_t, 16>{};
        // i % 3 deals the twelve lines out over three channels, four lines each.
        for (int i = 0; i < 12; ++i)
            fieldui::append_chat_line(ui->chat_log, fieldui::ChatLineKind::Chat,
                                      {.channel = static_cast<fieldui::ChatChannel>(i % 3)}, "Wren",
                                      "field line " + std::to_string(i), false);
        fieldui::ChatLogLayout layout = ui->chat_log.layout;
        layout.font = 2;
        layout.timestamps = true;
        fieldui::apply_chat_view_options(*ui, layout);
    }
    // Moves the finished UI into the scene, so the chat lines and view options have to be in place
    // before this.
    install_field_player_ui(*scene, std::make_unique<FieldPlayerUi>(std::move(*ui), &catalog));
    const auto world = apply_field_world_update(*scene, true, true, {}, {}, {});
    EXPECT_TRUE(world.has_value()) << (world ? "" : world.error());
    AdmissionEntry self;
    self.location = scene->location;
    self.player_id = PLAYER_UI_PLAYER;
    self.appearance = protocol::appearance_wire_bytes(PLAYER_UI_LOOK);
    const std::vector<AdmissionEntry> entries{self};
    const auto snapshot = admit_area_instance_snapshot(*scene, PLAYER_UI_PLAYER, 1, true, true, entries);
    EXPECT_TRUE(snapshot.has_value()) << (snapshot ? "" : snapshot.error());
    // One step with the button is enough to count as open for the check in capture(); the opening
    // then plays on during the captured frames.
    if (menu) (void)update_field_context(*scene, player_ui_pad(fieldui::PAD_TRIANGLE), 1);
    return new_field_mode(std::move(scene), nullptr, support::quiet_field_frame_services(catalog, std::make_shared<PlayerUiHooks>()));
}

std::vector<std::uint8_t> player_ui_bytes(const std::filesystem::path& path) { return support::read_file(path.string()); }

class FieldPlayerUiFrame : public ::testing::Test {
protected:
    // Skips the test body where the tool or a headless GPU is missing. The probe renderer is
    // thrown away; each capture makes its own.
    void SetUp() override {
        if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        auto probe = new_headless_renderer(gs::GsAssets{player_ui_archive()}, {});
        if (!probe) GTEST_SKIP() << "no headless GPU: " << probe.error();
    }

    // Each name gets its own directory, so a capture cannot overwrite the one it is compared with.
    // An empty result means no mode could be built, and callers must rule it out first, since two
    // empty results would compare equal.
    std::vector<std::uint8_t> capture(const std::string& name, bool menu, bool chat = false) {
        // Declared before the mode, which holds a pointer to it, and so destroyed after it.
        support::FakeChatClock chat_clock;
        auto mode = player_ui_mode(catalog, menu, chat ? &chat_clock : nullptr);
        if (!mode) return {};
        EXPECT_EQ(mode->scene().ui->menu_open(), menu);
        auto host = input::new_pad_host(support::synthetic_quil_01());
        EXPECT_TRUE(host.has_value());
        const auto png = support::scratch_dir("field-player-ui-" + name) / "shot.png";
        LaunchOptions options;
        // A fixed number of frames, so every capture stops at the same point of the fades and
        // animations and can be compared byte for byte.
        options.frames = 20;
        options.frames_given = true;
        HeadlessInput input{.mode = std::move(mode), .pad_host = std::move(*host), .png_path = png};
        // Keeps the capture's own output out of the test log until the matching call after the run
        // restores stdout.
        testing::internal::CaptureStdout();
        const int code = run_headless_capture(std::move(input), options, Settings{},
                                              [] { return new_headless_renderer(gs::GsAssets{player_ui_archive()}, {}); });
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0);
        // The redirect brings the tool's error output into checked.output, which is printed if the
        // check fails.
        const auto checked = support::run_capture("pngcheck -v " + png.string() + " 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
        return player_ui_bytes(png);
    }

    // A fixture member because the modes take it by reference; it lives until the test's last
    // capture is done.
    data::Catalog catalog;
};

TEST_F(FieldPlayerUiFrame, TheFieldDrawsTheChatWindowTheSameTwice) {
    const auto chat = capture("chat-a", false, true);
    ASSERT_FALSE(chat.empty());
    EXPECT_EQ(capture("chat-b", false, true), chat);
    // The capture without chat shows that the window really reached the picture; two equal
    // pictures alone would also come from a frame that never drew it.
    const auto plain = capture("chat-plain", false);
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(plain, chat);
}

TEST_F(FieldPlayerUiFrame, TheFieldDrawsThePersonalMenuTheSameTwice) {
    const auto open = capture("menu-a", true);
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(capture("menu-b", true), open);
    // Same field with the menu shut: it must differ, or the equality above would say nothing about
    // the menu.
    const auto closed = capture("plain", false);
    ASSERT_FALSE(closed.empty());
    EXPECT_NE(closed, open);
}

}  // namespace
}  // namespace ostwend::client
