// The front end from the character list into the world and back: the character service's requests and replies,
// the area server's and the root town's admissions, the reports of the town and the field with their
// acknowledgements, the field's transfers, the local files carried between scenes, and every way out.

#include "client/field/field_mode.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/frontend/frontend_mode.hpp"

#include "fieldui/notices/item_receipts.hpp"

#include "support/fake_account_session.hpp"
#include "support/recording_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostwend::client {
namespace world_flow_test {

using namespace std::chrono_literals;
namespace identity = protocol::identity;
namespace responses = protocol::responses;

// Pad bit as the front end reads it. Rig::step puts the mask in both held and pressed, so the
// button counts as newly pressed in that frame.
constexpr std::uint32_t CONFIRM = 0x0020;
constexpr std::uint32_t CANCEL = 0x0040;
// The rig's session identity and the replies built by Rig::reply share this account number, so a
// refused reply in these tests is refused for its kind, nonce or contents and not for its account.
constexpr std::uint64_t ACCOUNT = 77;
// One value stands in the list entry, the slot, the retained character and the expected release,
// so a test can follow it from the selection to the request that gives it back.
constexpr std::uint64_t LEASE = 0x5150;
constexpr protocol::Identity HERO{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
// Only the first byte is set and the rest are zero, which makes it differ from HERO in each byte.
// It serves for tickets and feeds that must not be taken for the hero's.
constexpr protocol::Identity OTHER{9};
// The second member is compared along with the place. Tests that need a different scene of the
// same kind use Surface with 5 instead of 4, and that is enough to force a transfer.
const protocol::AreaLocation SURFACE{protocol::Surface{}, 4};

// Agrees with the slot that Rig fills by hand: same name, identity and lease, and 9 as the number.
// A list reply with this entry in slot 1 therefore leaves the rig's slot as it was.
protocol::CharacterEntry hero_entry() {
    protocol::CharacterEntry e;
    e.identity = HERO;
    e.value = LEASE;
    e.name = "Ardent";
    e.number = 9;
    return e;
}

// The entries are default-built, since the tests only count them. The revision starts at 3, and a
// test that wants another save has to move it, because the front end saves a record when its
// revision changes.
fieldui::NotificationFeed feed_of(const protocol::Identity& owner, std::size_t entries) {
    fieldui::NotificationFeed feed;
    feed.has_identity = true;
    feed.identity = owner;
    feed.entries.resize(entries);
    feed.revision = 3;
    return feed;
}

/// A logged-in front end on the character list, over the fake session, a recording world and local files.
struct Rig {
    // The declaration order matters: mode comes after fake and world, so it is destroyed before
    // the objects that gave it its services and loaders.
    support::FakeFrontendServices fake;
    support::RecordingWorld world;
    // A borrowed view of the store, which is moved into the front end's setup in the constructor.
    // It lets the tests fill records and read the counters, and must not be used once mode is
    // gone.
    support::MemoryLocalRecords* records = nullptr;
    std::unique_ptr<FrontendMode> mode;
    // Shared with the FakeSession inside the front end. When the front end drops its session on
    // the way to the login, the requests already sent can still be examined here.
    std::shared_ptr<support::FakeSessionState> session = std::make_shared<support::FakeSessionState>();

    // Builds the front end and then writes the logged-in state straight into it, so that no test
    // has to play the login exchange first.
    Rig() {
        auto local = std::make_unique<support::MemoryLocalRecords>();
        records = local.get();
        mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse("127.0.0.1:24801")},
            .services = fake.services(),
            .world = world.loaders(),
            .local_records = std::move(local)});
        // A day ahead of the fake clock. The tests move that clock by a few hundred milliseconds
        // at most, so nothing scheduled by this time falls due and mixes with the requests they
        // check.
        mode->next_query_time = fake.now + 24h;
        mode->session = std::make_unique<support::FakeSession>(session);
        mode->identity = SessionIdentity{.values = {.account_id = ACCOUNT}};
        mode->desktop_service = true;
        mode->authenticated = true;
        mode->screen = FrontendScreen::CharacterSelect;
        // Slot 1 is filled without a list exchange, so request_character_select and
        // request_character_delete can be called on it directly. Slots 0 and 2 stay empty.
        mode->slots[1] = SlotCharacter{.name = "Ardent", .level = 9, .identity = HERO, .value = LEASE};
    }

    // Runs exactly one frame. Time does not pass by itself: a test that needs a report to fall due
    // moves fake.now before it calls this.
    draw::DrawList step(std::uint32_t pressed = 0) { return mode->step(input::PadFrame{.held = pressed, .pressed = pressed}); }
    // Queues the answer and runs the frame that takes it. That same frame also does the usual
    // work, so a report that has fallen due leaves in it and the shown scene logs a step, which
    // the expected logs have to count.
    void respond(protocol::AccountResponse response) {
        session->incoming.push_back(protocol::AccountEvent{protocol::account_event::Response{std::move(response)}});
        step();
    }
    // Without a nonce argument the reply carries the one of the pending request and so fits it. A
    // test passes its own nonce to answer a different request. The default is read at the call, so
    // the request must have been made before.
    void reply(std::uint8_t kind, decltype(protocol::IdentityReply::body) body, std::optional<protocol::Nonce> nonce = {}) {
        protocol::IdentityReply r;
        r.kind = kind;
        r.account_id = ACCOUNT;
        r.nonce = nonce.value_or(pending_nonce(mode->pending));
        r.body = std::move(body);
        responses::IdentityReply carried;
        carried.reply = std::move(r);
        respond(std::move(carried));
    }
    // Lets a test pass a bare body type. The body is built in place by its exact type, so no
    // conversion can pick another alternative. An argument that is already the variant goes to the
    // overload above, since a non-template wins on an equal match.
    template <class T>
    void reply(std::uint8_t kind, T body, std::optional<protocol::Nonce> nonce = {}) {
        reply(kind, decltype(protocol::IdentityReply::body)(std::in_place_type<T>, std::move(body)), nonce);
    }
    /// The last request sent, of the type asked.
    template <class T>
    const T* last_sent() const {
        if (session->sent.empty()) return nullptr;
        return std::get_if<T>(&session->sent.back());
    }
    // Looks one level deeper: a character request travels inside a CharacterOperation, and its
    // nonce and body are in the message. Null if the newest request is of another kind.
    const protocol::IdentityRequest* last_character_request() const {
        const auto* op = last_sent<protocol::requests::CharacterOperation>();
        return op ? &op->message : nullptr;
    }

    // Sends the select for slot 1 and answers it with kind 131. Taking that answer makes the front
    // end ask for the area server, so admit_area_server is the next call that fits. A failed
    // ASSERT here leaves only this helper and the calling test goes on.
    void select_hero() {
        ASSERT_TRUE(request_character_select(*mode, 1));
        reply(131, identity::RetainedCharacter{.character = hero_entry(), .value = LEASE, .slot = 1});
    }
    // The ticket runs out a minute after the fake wall clock, so it is still valid when taken.
    // Once it is accepted the front end sends its AreaServerEntry, which admit_root_town then
    // answers.
    void admit_area_server(std::uint16_t area = 1) {
        respond(responses::AreaServerTicket{.area_server = area, .character = HERO, .expires_at = fake.wall_ms + 60'000});
    }
    // Player 52 is the number the rest of the tests rely on: the field is loaded for it, and a
    // transfer page has to list a character with that number. The area must be the one of the
    // ticket before it.
    void admit_root_town(std::uint16_t area = 1) {
        respond(responses::RootTownAdmission{.player = 52, .character = HERO, .area_server = area});
    }
    /// From the list into the root town, the world's log emptied after.
    void enter_town() {
        select_hero();
        admit_area_server();
        admit_root_town();
        ASSERT_EQ(mode->screen, FrontendScreen::Town);
        respond(responses::TownState{});  // the first report, sent at once
        ASSERT_FALSE(mode->report_in_flight);
        world.log->clear();
    }
    /// On into a generated field.
    void enter_field(protocol::AreaLocation where = SURFACE) {
        enter_town();
        world.prepare_field(where);
        // The wish and the admission have to agree: value 0x11 and word 0x22 are asked for as
        // {0x11, 0, 0x22}, with a zero in the middle, and the answer must repeat all three along
        // with the town.
        world.town->field_request = FieldWish{.area = 2, .value = 0x11, .word = 0x22};
        step();
        respond(responses::GeneratedFieldAdmission{.area = {.town = 2, .word_ids = {0x11, 0, 0x22}}});
        ASSERT_EQ(mode->screen, FrontendScreen::Field);
        world.log->clear();
    }
};

// Turns the sent requests into short strings so that a whole visit can be compared in one line. A
// character operation is written with its inner kind, as in "3.1" for the list and "3.3" for the
// select; another request is just its own number.
std::vector<std::string> request_kinds(const support::FakeSessionState& session) {
    std::vector<std::string> kinds;
    for (const auto& request : session.sent) {
        if (const auto* op = std::get_if<protocol::requests::CharacterOperation>(&request)) {
            kinds.push_back(fmt::format("3.{}", op->message.kind()));
        } else {
            kinds.push_back(std::to_string(protocol::account_request_kind(request)));
        }
    }
    return kinds;
}

// The one test that follows a full visit without the enter helpers. It checks each request as it
// leaves, and at the end compares both the complete list of requests and the complete order of
// calls on the scenes.
TEST(WorldFlow, ACharacterGoesFromTheListThroughTheTownIntoAFieldAndBack) {
    Rig rig;
    ASSERT_TRUE(request_character_list(*rig.mode));
    // The hero sits in the middle entry, which is slot 1, the slot that select_hero asks for next.
    rig.reply(129, identity::CharacterList{.value = 1, .slots = {std::nullopt, hero_entry(), std::nullopt}});
    ASSERT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);

    rig.select_hero();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelectedBoundary);
    const auto* transfer = rig.last_sent<protocol::requests::AreaServerSwitch>();
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->character, HERO);
    EXPECT_EQ(transfer->character_value, LEASE);
    EXPECT_EQ(transfer->area_server, 1);

    rig.admit_area_server();
    ASSERT_TRUE(rig.last_sent<protocol::requests::AreaServerEntry>());
    rig.admit_root_town();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_EQ(rig.mode->status_label(), "town label");
    EXPECT_EQ(rig.mode->fields_per_step(), 2u);
    // The first report is due at once, then the town steps.
    rig.step();
    ASSERT_TRUE(rig.last_sent<protocol::requests::TownStateReport>());
    EXPECT_EQ(rig.last_sent<protocol::requests::TownStateReport>()->sequence, 1u);
    // Clears the report in flight and runs the town's four admission steps, seen in the expected
    // log from check_town_snapshot to check_field_warp_authority.
    rig.respond(responses::TownState{.page = {.snapshot_tick = 40, .echo_value = 41}});
    EXPECT_FALSE(rig.mode->report_in_flight);

    rig.world.prepare_field(SURFACE);
    rig.world.town->field_request = FieldWish{.area = 2, .value = 0x11, .word = 0x22};
    rig.step();
    const auto* field_request = rig.last_sent<protocol::requests::FieldTransfer>();
    ASSERT_TRUE(field_request);
    EXPECT_EQ(field_request->location, (std::array<std::uint32_t, 3>{0x11, 0, 0x22}));
    rig.respond(responses::GeneratedFieldAdmission{.area = {.town = 2, .word_ids = {0x11, 0, 0x22}}});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Field);
    // Only one scene is held after a successful transfer. The town is dropped once the field has
    // loaded and taken over its UI.
    EXPECT_FALSE(rig.mode->town);
    // The town runs two fields in a step and the field scene one, so the value changes back as
    // soon as the transfer is done.
    EXPECT_EQ(rig.mode->fields_per_step(), 1u);

    // The step that admitted the field sent no report, because the town's report still counts for
    // the spacing. Moving the clock past it makes the field's first report due.
    rig.fake.now += 100ms;
    rig.step();
    const auto* field_report = rig.last_sent<protocol::requests::FieldStateReport>();
    ASSERT_TRUE(field_report);
    EXPECT_EQ(field_report->echo_a, 0u);  // the field's counters start again
    // The page's location equals the field's own, so no transfer is needed and the answer is
    // applied in the same step.
    rig.respond(responses::FieldState{.page = {.snapshot_tick = 5, .echo_value = 6}, .state_b = 99, .location = SURFACE});

    // The field's wish to go back. The next step turns it into an AreaServerSwitch, and from there
    // the return uses the same two admissions as the first entry.
    rig.world.field->return_request = 1;
    rig.world.field->settings = CarriedUiSettings{};
    rig.step();
    ASSERT_TRUE(rig.last_sent<protocol::requests::AreaServerSwitch>());
    rig.world.prepare_town();
    rig.admit_area_server();
    rig.admit_root_town();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_FALSE(rig.mode->field);

    // Read as list, select, area server switch, area server entry, town report, field transfer,
    // field report, and then switch, entry and town report again. The last report leaves in the
    // very step that admits the second town.
    EXPECT_EQ(request_kinds(*rig.session),
              (std::vector<std::string>{"3.1", "3.3", "5", "6", "9", "10", "11", "5", "6", "9"}));
    // A scene logs one step for each frame it is shown, so the repeats can be counted: the three
    // field steps before the second "load town 1" come from the acknowledgement, the return
    // request and the area server's ticket. The old scene's UI is adopted or flushed only after
    // the new scene has loaded, so a failed load leaves it untouched.
    const std::vector<std::string> expected{
        "load town 1",
        "town ui settings",
        "town report",
        "town step",
        "town step",
        "town check_town_snapshot",
        "town start_arrival",
        "town apply_server_outcome",
        "town check_field_warp_authority",
        "town step",
        "town step",
        "load field 52",
        "field adopt_town_ui",
        "field step",
        "field report",
        "field step",
        "field admit_room_snapshot",
        "field admit_area_instance_snapshot",
        "field apply_spring_positions",
        "field sync_field_symbols",
        "field sync_field_statues",
        "field apply_field_world_update",
        "field set_enemy_check false",
        "field apply_field_events",
        "field sync_field_pond false",
        "field route_field_ui_event",
        "field forward_field_ui_toggle false",
        "field admit_field_gate_out",
        "field step",
        "field step",
        "field step",
        "load town 1",
        "field flush_ui_queue",
        "town ui settings",
        "town report",
        "town step",
    };
    EXPECT_EQ(*rig.world.log, expected);
}

/// A reconnect's answer with the field the player was in, on server 2.
responses::RetainedField retained_hero_field() {
    // Holds what a reconnect needs to build the field without going through a town: the character
    // with its lease, the record with player and location, and the holdings.
    responses::RetainedFieldEntry entry;
    entry.reply.kind = 131;
    // The 2 in the slot is the value the test later finds as the selected character's area.
    entry.reply.body = identity::RetainedCharacter{.character = hero_entry(), .value = LEASE, .slot = 2};
    entry.record.identity = HERO;
    entry.record.player = 61;
    entry.record.location = SURFACE;
    entry.holdings.identity = HERO;
    // A single piece of equipment, so that the test can tell the holdings reached the character
    // record by its count of 1.
    entry.holdings.equipment = {{.position = 4, .item = {0, 0}}};
    return responses::RetainedField{.field = entry};
}

TEST(WorldFlow, AReconnectResumesTheRetainedFieldOrReturnsToTheLogin) {
    Rig rig;
    rig.mode->screen = FrontendScreen::Login;
    rig.mode->authenticated = false;
    // The answer is accepted only while this request is pending. The last part of the test leaves
    // it out and gets a refusal.
    rig.mode->pending = PendingRequest{.kind = PENDING_PREVIOUS_CHOICE};
    // The 0.75 shows up again in the log line of the resumed field and the 9000 in the scene's
    // draw distance, which proves that the settings were handed over while the field was built.
    rig.mode->settings.hud_scales.menu = 0.75f;  // no scene before it: the front end's own settings
    rig.mode->settings.draw_distance = 9000.0f;
    rig.respond(retained_hero_field());
    ASSERT_EQ(rig.mode->screen, FrontendScreen::Field);
    EXPECT_TRUE(rig.mode->authenticated);
    EXPECT_TRUE(rig.mode->character_selected);
    EXPECT_EQ(rig.mode->selected_identity, HERO);
    EXPECT_EQ(rig.mode->creation_state, 5);
    // A resumed player is in the field without having passed the area server's and the root town's
    // admissions, so this flag stays false although the field is shown.
    EXPECT_FALSE(rig.mode->admitted);
    ASSERT_TRUE(rig.mode->selected);
    EXPECT_EQ(rig.mode->selected->lease, LEASE);
    EXPECT_EQ(rig.mode->selected->area, 2);
    ASSERT_TRUE(rig.mode->character_record);
    EXPECT_EQ(rig.mode->character_record->equipment.size(), 1u);
    EXPECT_FALSE(rig.mode->town);
    ASSERT_TRUE(rig.world.field);
    EXPECT_EQ(rig.world.field->scene_mode().draw_distance, 9000.0f);
    // The first field report is due at once: it leaves in the step that took the answer.
    ASSERT_TRUE(rig.last_sent<protocol::requests::FieldStateReport>());
    rig.step();
    // The field is resumed for player 61 from the record, not loaded for 52, and there is no
    // adopt_town_ui because no town came before. The two steps are the frame that took the answer
    // and the one just above.
    EXPECT_EQ(*rig.world.log, (std::vector<std::string>{"resume field 61 menu scale 0.75", "field report",
                                                        "field step", "field step"}));

    // A field that cannot be rebuilt sends the player back to the login.
    Rig failed;
    failed.mode->screen = FrontendScreen::Login;
    failed.mode->pending = PendingRequest{.kind = PENDING_PREVIOUS_CHOICE};
    // The loader's own message does not reach the player. The login shows a fixed text instead.
    failed.world.field_failure = "the disc is gone";
    failed.respond(retained_hero_field());
    EXPECT_EQ(failed.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(failed.mode->form.status, "Could not load the retained area.");
    EXPECT_FALSE(failed.mode->field);

    // An answer nobody asked for is refused before anything is built.
    Rig unasked;
    unasked.mode->screen = FrontendScreen::Login;
    unasked.respond(retained_hero_field());
    EXPECT_EQ(unasked.mode->form.status, "Unexpected reconnect response.");
    // An empty log proves that the loader was never called, which a check of the status text alone
    // would not show.
    EXPECT_TRUE(unasked.world.log->empty());
}

TEST(WorldFlow, ThePointerAndTextKeysReachTheSceneShownAndTheChatFollowsThePlayer) {
    {
        Rig first;
        // With no scene to take the drag the call gives nothing back, and the front end keeps its
        // layout.
        EXPECT_FALSE(first.mode->pointer_drag(ScreenPoint{1.0f, 2.0f}, true));  // no scene yet
        first.mode->settings.chat_log_layout.x = 33.0f;
        first.enter_town();
        ASSERT_TRUE(first.world.town->settings);
        EXPECT_EQ(first.world.town->settings->chat_log_layout.x, 33.0f);  // the first town starts from the settings
    }
    Rig rig;
    rig.enter_field();
    rig.step();  // the field's mode is there once it has stepped
    // Emptied so that the comparison below holds nothing but the calls for pointer and text input.
    rig.world.log->clear();
    support::RecordingSceneMode& field = rig.world.field->scene_mode();
    fieldui::ChatLogLayout moved;
    moved.position = fieldui::ChatPosition::Custom;
    moved.x = 40.0f;
    // What the recording scene returns for a drag. The front end passes it on to its caller and
    // also stores it in its settings, from which the next town takes its layout.
    field.drag_answer = moved;
    EXPECT_EQ(rig.mode->pointer_drag(ScreenPoint{1.0f, 2.0f}, true), moved);
    EXPECT_EQ(rig.mode->settings.chat_log_layout, moved);
    rig.mode->pointer_click(ScreenPoint{3.0f, 4.0f});
    rig.mode->mouse_wheel(1.5f);
    EXPECT_TRUE(rig.mode->begin_text_entry());
    rig.mode->insert_text("hi");
    EXPECT_EQ(*rig.world.log, (std::vector<std::string>{"field drag 1 2 true", "field click 3 4", "field wheel 1.5",
                                                        "field begin", "field insert hi"}));

    fieldui::ChatSnapshot chat;
    chat.lines.push_back(fieldui::ChatLine{.text = "kept"});
    chat.scroll = 1.0f;
    // The chat lives in the scene's mode. It has to be moved into the town's mode during the
    // return, or the lines and the scroll position would be lost with the field.
    field.chat = chat;
    rig.world.field->return_request = 1;
    rig.step();
    rig.world.prepare_town();
    rig.admit_area_server();
    rig.admit_root_town();
    ASSERT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_EQ(rig.world.town->scene_mode().chat, chat);
    ASSERT_TRUE(rig.world.town->settings);
    EXPECT_EQ(rig.world.town->settings->chat_log_layout, moved);  // the field's drag reaches the next town
}

// The service answers the first request with a block of bytes (133), the front end sends that
// block back as the confirmation, and only the answer to this (134) deletes the character and sets
// off a new list request.
TEST(WorldFlow, TheDeleteTakesTwoRequestsAndEndsInARefreshedList) {
    Rig rig;
    ASSERT_TRUE(request_character_delete(*rig.mode, 1));
    ASSERT_TRUE(rig.last_character_request());
    // A copy, because its nonce is compared after the confirmation has been added to the sent
    // list.
    const protocol::IdentityRequest first = *rig.last_character_request();
    EXPECT_EQ(std::get<identity::DeleteCharacter>(first.body), (identity::DeleteCharacter{HERO, LEASE}));
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_DELETE);

    std::array<std::uint8_t, 32> token{};
    // Filled with a nonzero byte so that a confirmation with a blank block would not pass for an
    // echo of the token.
    token.fill(0xAB);
    rig.reply(133, identity::IdentityData{.identity = HERO, .data = token});
    const auto* confirmation = rig.last_character_request();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(std::get<identity::OpaqueBlock>(confirmation->body).bytes, token);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_DELETE_CONFIRMATION);
    // Each of the two requests draws its own nonce, so a late answer to the first cannot be taken
    // as the answer to the confirmation.
    EXPECT_NE(confirmation->nonce, first.nonce);

    rig.reply(134, identity::IdentityValue{.identity = HERO});
    ASSERT_TRUE(rig.last_character_request());
    EXPECT_TRUE(std::holds_alternative<identity::ListCharacters>(rig.last_character_request()->body));
    // The new list has no entries at all, and slot 1 must end up empty. The slot is cleared by
    // what the list says.
    rig.reply(129, identity::CharacterList{.value = 2});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_FALSE(rig.mode->slots[1]);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE);
}

TEST(WorldFlow, CancelOnTheSelectedCharacterReleasesItBackToTheList) {
    Rig rig;
    rig.select_hero();
    // One millisecond past the fake wall clock is still valid, so the ticket is accepted and the
    // root town's admission becomes the pending request.
    rig.respond(responses::AreaServerTicket{.area_server = 1, .character = HERO, .expires_at = rig.fake.wall_ms + 1});
    // The root town's admission is awaited; cancel is ignored while it is pending.
    rig.mode->screen = FrontendScreen::CharacterSelectedBoundary;
    rig.step(CANCEL);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_ROOT_TOWN);
    // Removes the wait by hand. The same button on the same screen now gets through and sends the
    // release, which shows that the pending request alone had blocked it.
    rig.mode->pending = PendingRequest{};
    rig.step(CANCEL);
    const auto* release = rig.last_character_request();
    ASSERT_TRUE(release);
    EXPECT_EQ(std::get<identity::ReleaseCharacter>(release->body).value, LEASE);
    // Zero marks a release the player asked for. When the front end gives the character up after a
    // bad answer the flag is 1.
    EXPECT_EQ(rig.mode->pending.data[PENDING_FLAG_A], 0);
    rig.reply(135, identity::Acknowledged{});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_FALSE(rig.mode->selected);
    EXPECT_EQ(rig.mode->character_list_step, 2);
    // The refresh puts the cursor back on the released character's slot.
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_LIST);
    EXPECT_EQ(rig.mode->pending.data[PENDING_SLOT], 1);
    // Moved away on purpose: the cursor can only be on slot 1 afterwards if the list reply put it
    // there from the slot kept in the pending request.
    rig.mode->selector.slot = 0;
    rig.reply(129, identity::CharacterList{.value = 1, .slots = {std::nullopt, hero_entry(), std::nullopt}});
    EXPECT_EQ(rig.mode->selector.slot, 1);
}

// A request needs its nonce before it is built. If none can be drawn, the call returns false and
// leaves both the sent list and the pending request as they were, so the player can try again.
TEST(WorldFlow, ANonceThatCannotBeDrawnSendsNothing) {
    Rig rig;
    rig.fake.nonce_fails = true;
    EXPECT_FALSE(request_character_select(*rig.mode, 1));
    EXPECT_FALSE(request_character_list(*rig.mode));
    EXPECT_TRUE(rig.session->sent.empty());
    EXPECT_EQ(rig.mode->pending.kind, PENDING_NONE);
    // The selected character's cancel takes its refusal path.
    rig.mode->selected = SelectedCharacter{.identity = HERO, .lease = LEASE};
    rig.mode->screen = FrontendScreen::CharacterSelectedBoundary;
    rig.step(CANCEL);
    EXPECT_EQ(rig.mode->notice.text, "RELEASE REJECTED");
    EXPECT_TRUE(rig.session->sent.empty());
}

using ReplyBody = decltype(protocol::IdentityReply::body);

// The service's refusal, sent as kind 136. The second argument sets the result's value, which
// matters for a release: code 3 with it reports a lease that was not current, and code 3 without
// it reports an ended session.
ReplyBody rejection(std::uint8_t code, bool lease = false) {
    identity::OperationResult result;
    result.result = code;
    if (lease) result.value = 1;
    return result;
}

// Only the version is set. The front end compares it with the last version it holds, so 1 against
// a held 5 is refused as stale.
ReplyBody list_of_version(std::uint64_t version) {
    identity::CharacterList list;
    list.value = version;
    return list;
}

// In a save acknowledgement the value is read as the slot. The test's draft is in slot 1, so an
// answer with 2 does not match it.
ReplyBody saved_in_slot(std::uint64_t slot) {
    identity::CharacterWithValue saved;
    saved.value = slot;
    return saved;
}

// Each case puts one request in the pending place, sends one reply and checks where the front end
// ends. Replies that break the exchange itself drop the session and go to the login; refusals the
// service may properly give stay on the list with a notice.
TEST(WorldFlow, CharacterRepliesThatDoNotFitEndInTheirNoticeOrTheLogin) {
    using Body = decltype(protocol::IdentityReply::body);
    struct Case {
        const char* name;
        std::uint8_t pending;
        std::uint8_t kind;
        Body body;
        // If true the reply carries nonce 0x43 while the pending request holds 0x42. The reply's
        // kind still fits the request, so that the nonce alone causes the refusal.
        bool foreign_nonce;
        FrontendScreen screen;
        std::string text;  // the notice, or the login's status
        // Whether the front end asks for the list again by itself. It does so where the refusal
        // shows that its list is out of date, as with codes 6 and 9 below.
        bool refresh_sent;
    };
    const auto check = [](const Case& c) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.mode->list_version = 5;
        const protocol::Nonce asked{0x42};
        // With PENDING_NONE the pending request is left without a kind, so that the reply arrives
        // unasked.
        if (c.pending != PENDING_NONE) rig.mode->pending = pending_with_nonce(c.pending, asked);
        rig.mode->pending.data[PENDING_SLOT] = 1;
        // Put in the state of a player who has just chosen to start. A refused select that stays
        // on the list must return it to Choosing, or the player could not pick again.
        rig.mode->selector.state = fieldui::SlotState::StartChosen;
        rig.reply(c.kind, c.body, c.foreign_nonce ? protocol::Nonce{0x43} : asked);
        EXPECT_EQ(rig.mode->screen, c.screen);
        if (c.screen == FrontendScreen::Login) {
            EXPECT_EQ(rig.mode->form.status, c.text);
            EXPECT_FALSE(rig.mode->session);
        } else {
            EXPECT_EQ(rig.mode->notice.text, c.text);
        }
        // Works on the login screen too: the sent list is in the state shared with the rig and
        // remains after the front end has dropped its session.
        const bool refreshed = rig.last_character_request() &&
                               std::holds_alternative<identity::ListCharacters>(rig.last_character_request()->body);
        EXPECT_EQ(refreshed, c.refresh_sent);
        if (c.pending == PENDING_CHARACTER_SELECT && c.screen == FrontendScreen::CharacterSelect)
            EXPECT_EQ(rig.mode->selector.state, fieldui::SlotState::Choosing);
    };
    check(Case{"no request pending", PENDING_NONE, 129, list_of_version(0), false, FrontendScreen::Login,
         "Unexpected character response", false});
    check(Case{"another request's nonce", PENDING_CHARACTER_SELECT, 131, ReplyBody(std::in_place_type<identity::RetainedCharacter>), true,
         FrontendScreen::Login, "Mismatched character response", false});
    check(Case{"form 3 for a select", PENDING_CHARACTER_SELECT, 132, ReplyBody(std::in_place_type<identity::CharacterWithValue>), false,
         FrontendScreen::Login, "Unexpected character response", false});
    check(Case{"form 3 for a list", PENDING_CHARACTER_LIST, 132, ReplyBody(std::in_place_type<identity::CharacterWithValue>), false, FrontendScreen::Login,
         "Unexpected character response", false});
    check(Case{"a stale list", PENDING_CHARACTER_LIST, 129, list_of_version(1), false,
         FrontendScreen::CharacterSelect, "Stale character list rejected.", false});
    check(Case{"save rejected 5", PENDING_CHARACTER_SAVE, 136, rejection(5), false, FrontendScreen::CharacterSelect,
         "Character save rejected; reconnect required.", false});
    check(Case{"save rejected 7", PENDING_CHARACTER_SAVE, 136, rejection(7), false,
         FrontendScreen::CharacterSelect, "That character slot is no longer empty.", false});
    check(Case{"save acknowledged for another slot", PENDING_CHARACTER_SAVE, 130, saved_in_slot(2),
         false, FrontendScreen::CharacterSelect, "Character save acknowledgement did not match the draft.", false});
    // The code decides how far back the player goes. Code 4 only means that this character cannot
    // be used now, so the list stays, while code 2 for the same request ends the session.
    check(Case{"select rejected 4", PENDING_CHARACTER_SELECT, 136, rejection(4), false,
         FrontendScreen::CharacterSelect, "Character is already in use.", false});
    check(Case{"select rejected 2", PENDING_CHARACTER_SELECT, 136, rejection(2), false,
         FrontendScreen::Login, "Session expired or rejected", false});
    check(Case{"confirmation expired", PENDING_DELETE_CONFIRMATION, 136, rejection(14), false,
         FrontendScreen::CharacterSelect, "Deletion confirmation expired.", false});
    check(Case{"confirmation after a change", PENDING_DELETE_CONFIRMATION, 136, rejection(6),
         false, FrontendScreen::CharacterSelect, "Character list changed; refreshed.", true});
    check(Case{"delete of a character gone", PENDING_CHARACTER_DELETE, 136, rejection(9), false,
         FrontendScreen::CharacterSelect, "Character no longer exists; refreshed.", true});
    // Differs from the next case in the value alone. Both use code 3 and stay on the list, but the
    // notice tells the player which of the two happened.
    check(Case{"release with a stale lease", PENDING_CHARACTER_RELEASE, 136,
         rejection(3, true), false, FrontendScreen::CharacterSelect,
         "Town admission failed; character lease was not current.", false});
    check(Case{"release refused", PENDING_CHARACTER_RELEASE, 136, rejection(3), false,
         FrontendScreen::CharacterSelect, "Character session ended; returned to File Selection.", false});
}

// An answer that does not fit costs the player the visit but not the session. The front end shows
// the text, sends a release marked with flag 1, and returns to the list when that release is
// acknowledged.
TEST(WorldFlow, AdmissionAnswersThatDoNotFitReleaseTheCharacterWithTheirText) {
    struct Case {
        const char* name;
        // Brings a fresh rig to the point where the answer arrives. The answer must be wrong in
        // one respect only, so the steps before it have to be complete.
        std::function<void(Rig&)> arrange;
        protocol::AccountResponse answer;
        std::string text;
    };
    // The two ticket cases are told apart by their times: the first has run out by the fake wall
    // clock, and the second is far ahead of it, so that only the character is wrong there.
    const std::vector<Case> cases{
        {"a ticket already expired", [](Rig& rig) { rig.select_hero(); },
         responses::AreaServerTicket{.area_server = 1, .character = HERO, .expires_at = 1'700'000'000'000},
         "Zere Dezezu admission response was invalid."},
        {"a ticket for another character", [](Rig& rig) { rig.select_hero(); },
         responses::AreaServerTicket{.area_server = 1, .character = OTHER, .expires_at = 1'800'000'000'000},
         "Zere Dezezu admission response was invalid."},
        {"a root town of another area",
         [](Rig& rig) {
             rig.select_hero();
             rig.admit_area_server();
         },
         responses::RootTownAdmission{.player = 52, .character = HERO, .area_server = 2},
         "Zere Dezezu admission response was invalid."},
        {"a field with no town", [](Rig& rig) { rig.enter_field(); },
         responses::GeneratedFieldAdmission{.area = {.town = 2, .word_ids = {0x11, 0, 0x22}}},
         "Generated field admission lost the admitted player identity."},
        {"a field of other values",
         [](Rig& rig) {
             rig.enter_town();
             // Asks for {0x11, 0, 0x22}. The answer below has the right town and 0x23 as the last
             // value, so one differing word is enough to refuse it.
             rig.world.town->field_request = FieldWish{.area = 2, .value = 0x11, .word = 0x22};
             rig.step();
         },
         responses::GeneratedFieldAdmission{.area = {.town = 2, .word_ids = {0x11, 0, 0x23}}},
         "Generated field admission response was invalid."},
        {"a town acknowledgement in the field",
         [](Rig& rig) {
             rig.enter_field();
             // Makes a field report leave, so that an acknowledgement really is awaited. The
             // answer is refused because it is the town's and not because it was unasked.
             rig.fake.now += 100ms;
             rig.step();
         },
         responses::TownState{}, "Delta Corvane presence response was invalid."},
        {"a field acknowledgement in the town",
         [](Rig& rig) {
             rig.enter_town();
             rig.step();
         },
         responses::FieldState{.location = SURFACE}, "Field service response was invalid."},
        {"a town acknowledgement with no report", [](Rig& rig) { rig.enter_town(); }, responses::TownState{},
         "Delta Corvane presence response was invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        rig.respond(c.answer);
        EXPECT_EQ(rig.mode->notice.text, c.text);
        const auto* release = rig.last_character_request();
        ASSERT_TRUE(release);
        EXPECT_TRUE(std::holds_alternative<identity::ReleaseCharacter>(release->body));
        EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_RELEASE);
        // Tells this release apart from one the player asked for, where the flag is 0.
        EXPECT_EQ(rig.mode->pending.data[PENDING_FLAG_A], 1);
        rig.reply(135, identity::Acknowledged{});
        EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
        // The scene goes when the release is acknowledged, whichever of the two was held when the
        // bad answer came.
        EXPECT_FALSE(rig.mode->town || rig.mode->field);
    }
}

TEST(WorldFlow, AGeneratedFieldAsksForAreaFiveAsSix) {
    Rig rig;
    rig.enter_town();
    // The wish says 6 and the admission names town 5, and the two are accepted as the same area. A
    // plain comparison of the numbers would refuse this field.
    rig.world.town->field_request = FieldWish{.area = 6, .value = 1, .word = 2};
    rig.step();
    rig.respond(responses::GeneratedFieldAdmission{.area = {.town = 5, .word_ids = {1, 0, 2}}});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Field);
}

// The scene is about to be dropped, so a late acknowledgement must not change it any more. It
// still has to clear the report flag, and it must leave the release pending.
TEST(WorldFlow, AcknowledgementsWhileAReleaseIsPendingOnlyClearTheReportFlag) {
    for (const bool field : {false, true}) {
        SCOPED_TRACE(field ? "field" : "town");
        Rig rig;
        if (field) {
            rig.enter_field();
        } else {
            rig.enter_town();
        }
        rig.fake.now += 100ms;
        rig.step();
        ASSERT_TRUE(rig.mode->report_in_flight);
        // Set after the report has left, so that its acknowledgement meets a release already on
        // its way.
        rig.mode->pending = pending_with_nonce(PENDING_CHARACTER_RELEASE, protocol::Nonce{1});
        rig.world.log->clear();
        if (field) {
            rig.respond(responses::FieldState{.location = SURFACE});
        } else {
            rig.respond(responses::TownState{});
        }
        EXPECT_FALSE(rig.mode->report_in_flight);
        EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_RELEASE);
        // No admission step may appear in the log, only the frames that the scene still runs.
        for (const auto& line : *rig.world.log) EXPECT_TRUE(line.ends_with(" step")) << line;
    }
}

// A page's entry for one character. A transfer to a surface or a cathedral section goes through
// only if the page has such an entry for the field's own player at the very location the page
// names.
protocol::CharacterRecord placed(std::uint32_t player, protocol::AreaLocation where) {
    protocol::CharacterRecord record;
    record.player = player;
    record.location = where;
    return record;
}

// Calls the function without a front end around it. The page's location against the field's
// decides whether a transfer comes first; after that the same steps run for every page, until one
// fails.
TEST(AdmitWorldTransfer, TheTargetSelectsTheTransferAndAFailingStepEndsTheRest) {
    const protocol::AreaLocation cathedral{protocol::HolyGround{1}, 4};
    const protocol::AreaLocation room{protocol::Dungeon{2, 3, 4}, 4};
    protocol::DungeonRoomAdmission admitted_room;
    admitted_room.location = room;
    // The steps common to each successful page without flags, events or holdings. A transfer step
    // goes in front of them.
    const std::vector<std::string> tail{
        "field admit_room_snapshot", "field admit_area_instance_snapshot", "field apply_spring_positions",
        "field sync_field_symbols", "field sync_field_statues", "field apply_field_world_update",
        "field set_enemy_check false", "field apply_field_events", "field sync_field_pond false",
        "field route_field_ui_event", "field forward_field_ui_toggle false", "field admit_field_gate_out"};
    // Takes the case's transfer step and adds the common steps, so that a case spells out only
    // what is its own.
    const auto with_tail = [&](std::vector<std::string> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* name;
        // Where the field stands before the page. If it equals the page's location no transfer
        // step is expected; if only the last number differs, as with 3 and 4 in the cathedral
        // case, one is.
        protocol::AreaLocation from;
        responses::FieldState page;
        std::optional<support::FailingStep> failing;
        // A failing step is itself in the list, since it is logged when it is called; nothing
        // after it may appear. A page refused for a missing admission has an empty list, because
        // that check comes before any call on the field.
        std::vector<std::string> steps;
        std::string error;  // empty: success
    };
    const std::vector<Case> cases{
        {"the same room", room, responses::FieldState{.location = room}, std::nullopt, tail, ""},
        {"another room", {protocol::Dungeon{2, 3, 5}, 4}, responses::FieldState{.location = room, .room = admitted_room},
         std::nullopt, with_tail({"field admit_room_transfer"}), ""},
        {"a room page without the room", {protocol::Dungeon{2, 3, 5}, 4}, responses::FieldState{.location = room},
         std::nullopt, {}, "world page has no matching room admission"},
        {"the same section, another epoch", {protocol::HolyGround{1}, 3},
         responses::FieldState{.location = cathedral, .characters = {placed(52, cathedral)}}, std::nullopt,
         with_tail({"field admit_cathedral_transfer"}), ""},
        {"a section with no entry", SURFACE,
         responses::FieldState{.location = cathedral, .characters = {placed(52, {protocol::HolyGround{0}, 4})}},
         std::nullopt, {}, "world page has no matching cathedral admission"},
        {"a surface entry of another player", cathedral,
         responses::FieldState{.location = SURFACE, .characters = {placed(60, SURFACE)}}, std::nullopt, {},
         "world page has no matching surface admission"},
        {"a failing statue step", SURFACE, responses::FieldState{.location = SURFACE},
         support::FailingStep{"sync_field_statues", "invalid Lathrim statue kind 9"},
         {"field admit_room_snapshot", "field admit_area_instance_snapshot", "field apply_spring_positions",
          "field sync_field_symbols", "field sync_field_statues"},
         "invalid Lathrim statue kind 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<support::WorldLog>();
        support::RecordingField field(log, c.from);
        field.failing = c.failing;
        std::optional<protocol::Holdings> record;
        const auto result = admit_world_transfer(field, c.page, record);
        EXPECT_EQ(*log, c.steps);
        if (c.error.empty()) {
            EXPECT_TRUE(result);
            // After a success the field has to report the page's location, whether it was there
            // already or a transfer brought it there.
            EXPECT_EQ(field.location(), c.page.location);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

// The three flags, the events and the holdings add two steps to the usual ones, the entrance
// effects and the possession, and turn the three false arguments into true.
TEST(AdmitWorldTransfer, FlagsAndThePossessionReachTheirSteps) {
    auto log = std::make_shared<support::WorldLog>();
    support::RecordingField field(log, SURFACE);
    responses::FieldState page{.location = SURFACE, .flag_a = true, .tail_flag_a = true, .tail_flag_b = true};
    page.holdings = protocol::Holdings{.value = 12};
    page.events.resize(2);
    std::optional<protocol::Holdings> record = protocol::Holdings{.value = 1};
    ASSERT_TRUE(admit_world_transfer(field, page, record));
    // The record starts at 12's predecessor value of 1 and takes the page's 12 once the possession
    // step has gone through.
    EXPECT_EQ(record->value, 12u);
    const std::vector<std::string> expected{
        "field admit_room_snapshot",     "field admit_area_instance_snapshot", "field attach_entrance_effects",
        "field apply_spring_positions",  "field sync_field_symbols",           "field sync_field_statues",
        "field apply_field_world_update", "field set_enemy_check true",        "field apply_field_events",
        "field sync_field_pond true",    "field apply_field_possession",       "field route_field_ui_event",
        "field forward_field_ui_toggle true", "field admit_field_gate_out"};
    EXPECT_EQ(*log, expected);

    // A possession that fails leaves the record as it was.
    log->clear();
    // The step is made to refuse and the page now holds 13. The record must keep 12, as it may
    // only change after the field has accepted the possession.
    field.failing = support::FailingStep{"apply_field_possession", "possession refused"};
    page.holdings->value = 13;
    EXPECT_FALSE(admit_world_transfer(field, page, record));
    EXPECT_EQ(record->value, 12u);
}

// One event of kind 6 or less is enough, whatever else is in the page: two of kind 7 give false,
// while a 7 followed by a 6 gives true.
TEST(AdmitWorldTransfer, ThePondHearsOfEventsOfKindSixOrLess) {
    const auto event_of = [](auto body) {
        protocol::FieldEvent event;
        event.id = 1;
        event.body = body;
        return event;
    };
    struct Case {
        const char* name;
        std::vector<protocol::FieldEvent> events;
        std::string pond;
    };
    const std::vector<Case> cases{
        {"no events", {}, "field sync_field_pond false"},
        {"only kinds above 6", {event_of(protocol::field_events::Kind7{}), event_of(protocol::field_events::Kind7{})}, "field sync_field_pond false"},
        {"a kind 6 among them", {event_of(protocol::field_events::Kind7{}), event_of(protocol::field_events::Kind6{})}, "field sync_field_pond true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<support::WorldLog>();
        support::RecordingField field(log, SURFACE);
        responses::FieldState page;
        page.location = SURFACE;
        page.events = c.events;
        std::optional<protocol::Holdings> record;
        ASSERT_TRUE(admit_world_transfer(field, page, record));
        // Only the one line is looked for. The order of the steps is already covered by the tests
        // above.
        EXPECT_NE(std::find(log->begin(), log->end(), c.pond), log->end());
    }
}

// The arrival starts only if it is the first and has not been shown, so the second case skips it
// although first_arrival is true. The possession step appears only when the answer carries
// holdings, and it comes before the server's outcome.
TEST(AdmitTownPresence, TheStepsRunInOrderUntilOneFails) {
    struct Case {
        const char* name;
        bool first_arrival;
        bool arrived;
        bool possession;
        std::optional<support::FailingStep> failing;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases{
        {"a first arrival", true, false, false, std::nullopt,
         {"town check_town_snapshot", "town start_arrival", "town apply_server_outcome",
          "town check_field_warp_authority"}},
        {"an arrival already shown", true, true, true, std::nullopt,
         {"town check_town_snapshot", "town apply_town_possession", "town apply_server_outcome",
          "town check_field_warp_authority"}},
        {"a refused snapshot", true, false, true, support::FailingStep{"check_town_snapshot", "refused"},
         {"town check_town_snapshot"}},
        {"a refused possession", false, false, true, support::FailingStep{"apply_town_possession", "refused"},
         {"town check_town_snapshot", "town apply_town_possession"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<support::WorldLog>();
        support::RecordingTown town(log);
        town.first_arrival = c.first_arrival;
        town.arrived = c.arrived;
        town.failing = c.failing;
        responses::TownState state;
        if (c.possession) state.holdings = protocol::Holdings{.value = 4};
        std::optional<protocol::Holdings> record;
        const auto result = admit_town_presence(town, state, record);
        EXPECT_EQ(*log, c.steps);
        EXPECT_EQ(result.has_value(), !c.failing);
        if (!result) {
            EXPECT_EQ(result.error(), "refused");
        }
        // The record is taken over as soon as the snapshot is accepted, before the possession step
        // runs. In the last case it is therefore set although that step refused, unlike in the
        // field, where a refusal leaves the record alone.
        EXPECT_EQ(record.has_value(), c.possession && (!c.failing || c.failing->step != "check_town_snapshot"));
    }
}

// Traced from the first report at 0 ms: the second leaves at 100, the third is due but held at 300
// until the acknowledgement arrives, and the fourth is not sent at 379 but is at 380. Both
// conditions must hold, and the spacing counts from the last report sent.
TEST(WorldOutbox, OneReportIsInFlightAndReportsAreEightyMillisecondsApart) {
    Rig rig;
    rig.enter_town();
    const auto reports = [&] {
        std::size_t n = 0;
        for (const auto& r : rig.session->sent) n += std::holds_alternative<protocol::requests::TownStateReport>(r);
        return n;
    };
    EXPECT_EQ(reports(), 1u);  // the first, at once
    rig.step();
    EXPECT_EQ(reports(), 1u);
    rig.fake.now += 100ms;
    rig.step();
    EXPECT_EQ(reports(), 2u);
    rig.fake.now += 200ms;
    rig.step();
    EXPECT_EQ(reports(), 2u);  // its predecessor is not acknowledged
    rig.respond(responses::TownState{});
    EXPECT_EQ(reports(), 3u);  // 200 ms have passed
    // Taken at the time of the third report, so nothing new leaves in this frame. From here only
    // the spacing is left to hold the next one back.
    rig.respond(responses::TownState{});
    rig.fake.now += 79ms;
    rig.step();
    EXPECT_EQ(reports(), 3u);
    rig.fake.now += 1ms;
    rig.step();
    EXPECT_EQ(reports(), 4u);
}

TEST(WorldOutbox, TheSequenceSkipsZeroAfterTheWrap) {
    Rig rig;
    rig.enter_town();
    // The last number used. The next three are 0xFFFFFFFF, then 1 in place of the 0 that the wrap
    // would give, then 2.
    rig.mode->town_sequence = 0xFFFFFFFEu;
    std::vector<std::uint32_t> sequences;
    for (int i = 0; i < 3; ++i) {
        rig.fake.now += 100ms;
        rig.step();
        sequences.push_back(rig.last_sent<protocol::requests::TownStateReport>()->sequence);
        // Without the acknowledgement the next report would be held back and the loop would read
        // the same sequence again.
        rig.respond(responses::TownState{});
    }
    EXPECT_EQ(sequences, (std::vector<std::uint32_t>{0xFFFFFFFFu, 1, 2}));
}

TEST(WorldOutbox, TheTownsRequestsAndTheirRefusals) {
    {
        SCOPED_TRACE("a transfer to the area the player is in");
        Rig rig;
        rig.enter_town();
        rig.world.town->ready = false;
        // The player was admitted to area 1, so the wish has nothing to do. It is dropped
        // silently: no request, no notice and no change of screen.
        rig.world.town->server_switch = 1;
        const std::size_t sent = rig.session->sent.size();
        rig.step();
        EXPECT_EQ(rig.session->sent.size(), sent);
        EXPECT_FALSE(rig.mode->notice.text);
        EXPECT_EQ(rig.mode->screen, FrontendScreen::Town);
    }
    {
        SCOPED_TRACE("a transfer elsewhere");
        Rig rig;
        rig.enter_town();
        rig.world.town->server_switch = 3;
        rig.step();
        ASSERT_TRUE(rig.last_sent<protocol::requests::AreaServerSwitch>());
        EXPECT_EQ(rig.last_sent<protocol::requests::AreaServerSwitch>()->area_server, 3);
    }
    {
        SCOPED_TRACE("a field request the session refuses");
        Rig rig;
        rig.enter_town();
        rig.world.town->field_request = FieldWish{.area = 2};
        // Both the field request and the release that should follow it are refused. With no way to
        // give the character back in order, the front end falls back to the login, while the
        // notice keeps the first cause.
        rig.session->refuse_sends = true;
        rig.step();
        // Not even the release can be sent on the closed channel.
        EXPECT_EQ(rig.mode->notice.text, "Generated field admission could not be started.");
        EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
        EXPECT_EQ(rig.mode->form.status, "Secure session unavailable");
        EXPECT_FALSE(rig.mode->town);
    }
    {
        SCOPED_TRACE("a transfer the player started without a session identity");
        Rig rig;
        rig.enter_town();
        rig.world.town->server_switch = 3;
        // Without the identity neither the transfer nor a release can be started. The town is
        // dropped at once and the player is back on the list, with no acknowledgement to wait for.
        rig.mode->identity.reset();
        rig.step();
        EXPECT_EQ(rig.mode->notice.text, "Zere Dezezu transfer could not be started.");
        EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
        EXPECT_FALSE(rig.mode->town);
    }
    {
        SCOPED_TRACE("a report the session refuses");
        Rig rig;
        rig.enter_town();
        rig.fake.now += 100ms;
        // A report has no player action behind it, so its failure counts as a lost connection: the
        // session is dropped and the disconnect reason is set.
        rig.session->refuse_sends = true;
        rig.step();
        EXPECT_EQ(rig.mode->disconnect_reason, "Connection to the server was lost.");
        EXPECT_FALSE(rig.mode->session);
    }
    {
        SCOPED_TRACE("leaving the town");
        Rig rig;
        rig.enter_town();
        rig.world.town->ready = false;
        rig.world.town->leave = true;
        rig.step();
        EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_RELEASE);
        // The player chose to leave, so the flag is 0, unlike the releases that follow a bad
        // answer.
        EXPECT_EQ(rig.mode->pending.data[PENDING_FLAG_A], 0);
    }
}

// The report is due after 100 ms but is held while the field waits. It is only put off: once the
// wait ends it leaves in the next step, with no further time needed.
TEST(WorldOutbox, AFieldWaitingForItsReturnReportsNothing) {
    Rig rig;
    rig.enter_field();
    rig.world.field->waiting_for_return = true;
    const std::size_t sent = rig.session->sent.size();
    rig.fake.now += 100ms;
    rig.step();
    EXPECT_EQ(rig.session->sent.size(), sent);
    rig.world.field->waiting_for_return = false;
    rig.step();
    ASSERT_TRUE(rig.last_sent<protocol::requests::FieldStateReport>());
}

// A page for another scene cannot be applied while the current one is still playing its exit. The
// front end keeps the answer and applies it later, and the field stays the same object with a new
// location.
TEST(WorldTransfer, AnAnswerForAnotherSceneWaitsForTheFieldsExit) {
    Rig rig;
    rig.enter_field();
    rig.fake.now += 100ms;
    rig.step();
    const protocol::AreaLocation elsewhere{protocol::Surface{}, 5};
    // Same kind of place, but 5 instead of 4, which makes it another scene. The entry for player
    // 52 is needed when the answer is applied at last, or the transfer would be refused.
    responses::FieldState page{.location = elsewhere, .characters = {placed(52, elsewhere)}};
    rig.respond(page);
    EXPECT_TRUE(rig.mode->deferred.response);
    EXPECT_EQ(rig.world.field->location(), SURFACE);
    // The exit has not finished: the answer waits.
    rig.step();
    rig.step();
    EXPECT_TRUE(rig.mode->deferred.response);
    // The exit's end does not apply the answer at once: it is still held after two more steps and
    // gone after the third.
    rig.world.field->exit_finished = true;
    rig.step();
    rig.step();
    EXPECT_TRUE(rig.mode->deferred.response);
    rig.step();
    EXPECT_FALSE(rig.mode->deferred.response);
    EXPECT_EQ(rig.world.field->location(), elsewhere);
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Field);
}

TEST(WorldTransfer, ASecondAnswerDuringATransferEndsTheVisit) {
    Rig rig;
    rig.enter_field();
    rig.fake.now += 100ms;
    rig.step();
    const protocol::AreaLocation elsewhere{protocol::Surface{}, 5};
    rig.respond(responses::FieldState{.location = elsewhere});
    // The second answer comes while the first is held. There is room for one only, so the visit
    // ends, the held answer is thrown away and the character is released.
    rig.respond(responses::FieldState{.location = elsewhere});
    EXPECT_EQ(rig.mode->notice.text, "Unexpected field response during scene transfer.");
    EXPECT_FALSE(rig.mode->deferred.response);
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_RELEASE);
}

// The field holds four entries and the store two, so the count shows where the town's feed came
// from: 4 without a read if the owner is the admitted character, 2 after one read if it is not.
TEST(WorldFiles, TheFeedIsCarriedOnlyForItsOwnerElseReadFromTheStore) {
    struct Case {
        const char* name;
        protocol::Identity field_feed_owner;
        std::size_t field_entries;
        std::size_t expected_entries;
        int store_reads;
    };
    const std::vector<Case> cases{
        {"the admitted character's", HERO, 4, 4, 0},
        {"another character's", OTHER, 4, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Must be in place before the field is entered, because the first town already reads the
        // store.
        rig.records->feeds[HERO] = feed_of(HERO, 2);
        rig.enter_field();
        rig.world.field->scene_mode().feed = feed_of(c.field_feed_owner, c.field_entries);
        rig.world.field->return_request = 1;
        rig.step();
        // Set back so that the reads of the first admission do not count and only the return is
        // measured.
        rig.records->feed_reads = 0;
        rig.admit_area_server();
        rig.admit_root_town();
        ASSERT_EQ(rig.mode->screen, FrontendScreen::Town);
        ASSERT_TRUE(rig.world.town->scene_mode().feed);
        EXPECT_EQ(rig.world.town->scene_mode().feed->entries.size(), c.expected_entries);
        EXPECT_EQ(rig.records->feed_reads, c.store_reads);
    }
}

// The field's own mode in the front end: the feed its player UI took over from the town gains the chest's
// notice and the preferences a mark; the front end saves both from the field, and the town the Gate Out returns to
// holds the field's records, not the stored ones read again.
TEST(WorldFiles, TheFieldsRecordsAreSavedFromTheFieldAndCarriedIntoTheTownAfterTheGateOut) {
    Rig rig;
    rig.records->feeds[HERO] = feed_of(HERO, 2);
    rig.records->preferences[HERO] = {.revision = 1, .valid = true, .identity = HERO};
    rig.enter_field();
    // Starts from the same records that the store holds. Their revisions agree, so the first step
    // has nothing to save and the writes counted later come from the changes made below.
    fieldui::FieldUi state;
    state.notification_feed = rig.records->feeds[HERO];
    state.inventory_preferences = rig.records->preferences[HERO];
    auto scene = std::make_unique<FieldScene>();
    // The scene is put together by hand in a settled state on a surface, with the arrival already
    // released, and the player UI is built from the records above.
    scene->surface_field = FieldSurfaceRecord{};
    scene->arrival_released = 1;
    scene->scene_phase = {SCENE_SETTLED, 0};
    scene->ui = std::make_unique<FieldPlayerUi>(std::move(state), nullptr);
    auto field = new_field_mode(std::move(scene));
    // A borrowed pointer: the local unique_ptr keeps the mode alive, so it has to stay in place
    // until the rig is done with the field.
    rig.world.field->own_mode = field.get();
    rig.step();
    EXPECT_EQ(rig.records->feed_writes, 0) << "the feed is as it was read";
    EXPECT_EQ(rig.records->preference_writes, 0);

    fieldui::FieldUi& ui = *field->scene().ui->field_ui_state();
    fieldui::route_item_receipt(ui, {.kind = fieldui::NoticeKind::ItemObtained, .first = "Healing Herb"},
                                fieldui::ReceiptKind::Chest, false);
    ui.inventory_preferences.marks[{10, 3}] = fieldui::ItemMark::Junk;
    // The mark alone would not be noticed. The front end saves the preferences when their revision
    // moves, so a change has to raise it.
    ++ui.inventory_preferences.revision;
    rig.step();
    EXPECT_EQ(rig.records->feed_writes, 1);
    EXPECT_EQ(rig.records->feeds[HERO], ui.notification_feed);
    ASSERT_FALSE(rig.records->feeds[HERO].entries.empty());
    EXPECT_EQ(rig.records->feeds[HERO].entries.front().name, "Healing Herb");
    EXPECT_EQ(rig.records->preference_writes, 1);
    EXPECT_EQ(rig.records->preferences[HERO], ui.inventory_preferences);
    rig.step();
    EXPECT_EQ(rig.records->feed_writes, 1) << "saved once";

    // Copies of both records as the field last had them, so the comparison with the town does not
    // depend on what the transfer does to the field's UI.
    const fieldui::NotificationFeed feed = ui.notification_feed;
    const fieldui::InventoryPreferences preferences = ui.inventory_preferences;
    rig.world.field->return_request = 1;
    rig.step();
    // The first town read both records from the store. With the counters at zero, any read during
    // the return would show.
    rig.records->feed_reads = 0;
    rig.records->preference_reads = 0;
    rig.world.prepare_town();
    rig.admit_area_server();
    rig.admit_root_town();
    ASSERT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_FALSE(rig.mode->field);
    EXPECT_EQ(rig.world.town->scene_mode().feed, feed);
    EXPECT_EQ(rig.world.town->scene_mode().preferences, preferences);
    EXPECT_EQ(rig.records->feed_reads, 0) << "carried from the field";
    EXPECT_EQ(rig.records->preference_reads, 0) << "carried from the field";
}

// A save is tied to the revision and not to the frame: revision 3 is written once over two steps,
// and the move to 4 brings exactly one more write.
TEST(WorldFiles, ARecordWhoseRevisionMovedIsSavedOnce) {
    Rig rig;
    rig.enter_town();
    rig.world.town->ready = false;
    rig.world.town->scene_mode().feed = feed_of(HERO, 1);
    rig.step();
    rig.step();
    EXPECT_EQ(rig.records->feed_writes, 1);
    rig.world.town->scene_mode().feed->revision = 4;
    rig.step();
    EXPECT_EQ(rig.records->feed_writes, 2);
}

// The feed and the preferences are each tried once and then given up. The town is entered without
// them, since local files are no reason to keep a player out.
TEST(WorldFiles, AStoreThatCannotBeReadNeverStopsTheAdmission) {
    Rig rig;
    rig.records->read_failure = "stream did not contain valid UTF-8";
    rig.select_hero();
    rig.admit_area_server();
    rig.admit_root_town();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_TRUE(rig.mode->town);
    EXPECT_EQ(rig.records->feed_reads, 1);
    EXPECT_EQ(rig.records->preference_reads, 1);
}

TEST(WorldExits, ConfirmingTheDisconnectNoticeEmptiesBothSlots) {
    Rig rig;
    rig.enter_field();
    rig.world.field->scene_mode().feed = feed_of(HERO, 1);
    // The next step finds the channel closed and sets the reason. The scene is still held at that
    // point, and it goes only when the player confirms the notice.
    rig.session->closed = true;
    rig.step();
    ASSERT_EQ(rig.mode->disconnect_reason, "Connection to the server was lost.");
    rig.step(CONFIRM);
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Login);
    EXPECT_EQ(rig.mode->form.status, "Disconnected from the server");
    EXPECT_FALSE(rig.mode->field || rig.mode->town);
    EXPECT_EQ(rig.mode->fields_per_step(), 1u);
    const int writes = rig.records->feed_writes;
    rig.step();
    // With both slots empty there is no record left to look at, so further steps must not write to
    // the store.
    EXPECT_EQ(rig.records->feed_writes, writes);
}

// The screen changes to the town while the field is still held, because the load failed after the
// admission. In this state nothing may run: the field belongs to a visit that is over, and only
// the release's acknowledgement clears it.
TEST(WorldExits, ARootTownThatCannotBeBuiltStepsAndSavesNothingUntilTheRelease) {
    Rig rig;
    rig.enter_field();
    rig.world.field->scene_mode().feed = feed_of(HERO, 1);
    rig.world.field->return_request = 1;
    rig.step();
    const int writes = rig.records->feed_writes;
    rig.world.town_failure = "unsupported Lathrim Zere Dezezu 9";
    rig.admit_area_server();
    // Emptied after the ticket, whose frame still steps the field, so that the log begins with the
    // failed load.
    rig.world.log->clear();
    rig.admit_root_town();
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Town);
    EXPECT_TRUE(rig.mode->field);
    EXPECT_EQ(rig.mode->notice.text, "Zere Dezezu Root Town could not be loaded.");
    EXPECT_EQ(rig.mode->pending.kind, PENDING_CHARACTER_RELEASE);
    // A moved revision would normally be saved in the next step. That the count of writes stays
    // the same proves that the held field's records are left alone.
    rig.world.field->scene_mode().feed->revision = 9;
    rig.step();
    EXPECT_EQ(*rig.world.log, (std::vector<std::string>{"load town 1"}));
    EXPECT_EQ(rig.records->feed_writes, writes);
    // The screen says town, but without a town scene the count stays at 1 and not at the town's 2.
    EXPECT_EQ(rig.mode->fields_per_step(), 1u);
    rig.reply(135, identity::Acknowledged{});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::CharacterSelect);
    EXPECT_FALSE(rig.mode->field || rig.mode->town);
}

TEST(WorldExits, AFieldWithoutItsOwnModeIsHeldButNotStepped) {
    Rig rig;
    rig.enter_town();
    // The loader hands over a field that has no mode of its own to step. The admission still
    // succeeds and the screen changes, but a frame makes no call on it at all.
    rig.world.prepare_field(SURFACE).stepped = false;
    rig.world.town->field_request = FieldWish{.area = 2, .value = 0x11, .word = 0x22};
    rig.step();
    rig.respond(responses::GeneratedFieldAdmission{.area = {.town = 2, .word_ids = {0x11, 0, 0x22}}});
    EXPECT_EQ(rig.mode->screen, FrontendScreen::Field);
    rig.world.log->clear();
    rig.step();
    EXPECT_TRUE(rig.world.log->empty());
    EXPECT_EQ(rig.mode->fields_per_step(), 1u);
}

}  // namespace world_flow_test
}  // namespace ostwend::client
