/*
 * Checks the bridge between the field scene and the player UI in both directions: server outcomes,
 * portal banners, party answers and gate-out go in, while requests, sounds, the chosen entry and
 * outgoing items come out. BridgeUi is owned by the scene but keeps its answers and its log in a
 * State held by the test, so a test can set an answer, run one bridge call and read the result.
 * The helper bridged_field() installs the UI before anything else happens, because most entry
 * points require one; the death test at the end covers a scene without it.
 */
#include "client/field/field_ui_bridge.hpp"

#include "client/field/dungeon_rooms_fixture.hpp"
#include "client/field/field_rooms.hpp"
#include "support/archive_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/magic_circle_scene.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

/// A player UI that records what the bridge asks of it.
class BridgeUi final : public support::RefusingFieldUi {
public:
    // Kept outside the UI because the scene owns and may replace the UI object. The tests declare
    // it before the scene, so it is destroyed after the UI that refers to it.
    struct State {
        std::vector<std::string> calls;
        std::vector<std::uint16_t> applied;  // outcome kinds, in order
        bool lock_waiting = false;
        std::uint8_t banner_flag = 0;
        std::array<std::uint8_t, 4> slots{};
        std::vector<PortalBanner> banners;
        std::uint8_t server_byte = 0;
        std::uint32_t party_state = 0;
        std::optional<bool> party_answer;
        // What the session snapshot call returns; the default is a successful answer with a
        // default authority.
        std::expected<GateOutAuthority, std::string> authority = GateOutAuthority{};
        std::optional<std::uint64_t> kept_sequence;
        std::vector<UiOutgoingEvent> events;
        std::vector<UiRequest> requests;
        bool selection = false;
        std::optional<ChosenEntry> chosen;
        UiOutgoingItem item;
        FieldUiPlace place;
    };
    explicit BridgeUi(State& state) : s_(state) {}

    void reset_field_ui() override { s_.calls.push_back("reset"); }
    void attach_field(const FieldUiPlace& place) override {
        s_.calls.push_back("attach");
        s_.place = place;
    }
    std::uint8_t portal_banner_flag() const override { return s_.banner_flag; }
    void set_portal_banner_flag(std::uint8_t flag) override { s_.banner_flag = flag; }
    void show_portal_banner(const PortalBanner& banner) override { s_.banners.push_back(banner); }
    std::uint8_t portal_slot_settled(std::size_t slot) const override { return s_.slots.at(slot); }
    void set_portal_slot_settled(std::size_t slot, std::uint8_t settled) override { s_.slots.at(slot) = settled; }
    void set_server_ui_byte(std::uint8_t byte) override { s_.server_byte = byte; }
    std::uint8_t server_ui_byte() const override { return s_.server_byte; }
    // Claims an outcome only while a lock is waiting and only for kind 21. The flag is cleared on
    // success, so a second reply of that kind would be treated as an ordinary outcome.
    bool take_lock_reply(const protocol::ServerOutcome& outcome) override {
        if (!s_.lock_waiting || outcome.kind != 21) return false;
        s_.calls.push_back("lock reply");
        s_.lock_waiting = false;
        return true;
    }
    void apply_server_outcome(const protocol::ServerOutcome& outcome) override { s_.applied.push_back(outcome.kind); }
    std::uint32_t party_question_state() const override { return s_.party_state; }
    void answer_party_question(bool accepted) override { s_.party_answer = accepted; }
    std::expected<GateOutAuthority, std::string> apply_session_snapshot(const std::array<std::uint8_t, 16>&,
                                                                        const protocol::SessionSnapshot&) override {
        s_.calls.push_back("session snapshot");
        return s_.authority;
    }
    void close_menus_on_transfer() override { s_.calls.push_back("close menus"); }
    void show_trap_result(const protocol::FieldEvent& event) override {
        s_.calls.push_back(fmt::format("trap {}", event.id));
    }
    std::optional<std::uint64_t> event_record_sequence() const override { return s_.kept_sequence; }
    void keep_event_record(const protocol::FieldEvent& event) override { s_.kept_sequence = event.id; }
    void refresh_shortcut_rows() override { s_.calls.push_back("shortcut rows"); }
    // Appends to the caller's list instead of replacing it, then clears its own, so each event is
    // handed out once.
    void take_outgoing_events(std::vector<UiOutgoingEvent>& out) override {
        out.insert(out.end(), s_.events.begin(), s_.events.end());
        s_.events.clear();
    }
    // The call is logged even when nothing is waiting; an empty queue gives a default request.
    UiRequest take_ui_request() override {
        s_.calls.push_back("take request");
        if (s_.requests.empty()) return {};
        UiRequest r = s_.requests.front();
        s_.requests.erase(s_.requests.begin());
        return r;
    }
    bool selection_shown() const override { return s_.selection; }
    std::optional<ChosenEntry> chosen_entry() const override { return s_.chosen; }
    UiOutgoingItem outgoing_item() const override { return s_.item; }
    // Clears the tag alone. The id stays, but an item with tag 0 counts as none.
    void mark_outgoing_item_sent() override { s_.item.tag = 0; }

private:
    State& s_;
};

// Installing the UI logs a reset and an attach, so the log is cleared to leave each test with its
// own calls only. The scene belongs to player 7 and origin server 0x0203, values that several
// tests compare against.
FieldScene bridged_field(BridgeUi::State& state) {
    FieldScene scene;
    scene.player_id = 7;
    scene.origin_server = 0x0203;
    install_field_player_ui(scene, std::make_unique<BridgeUi>(state));
    state.calls.clear();
    return scene;
}

protocol::ServerOutcome bridge_outcome(std::uint16_t kind) {
    protocol::ServerOutcome o;
    o.kind = kind;
    return o;
}

// Kinds 9, 16, 17 and 25 are put off, while 0, 3, 26 and 0xFFFF are applied at once. Kind 17 is
// put off even with an open code of 0, so the kind decides and not the code.
TEST(FieldUiBridge, OutcomesGoAtOnceOrWaitTheOpenRequestDelay) {
    struct Case {
        std::uint16_t kind;
        std::uint8_t open_code;
        bool deferred;
    };
    const Case cases[] = {
        {3, 21, false}, {0xFFFF, 21, false}, {0, 21, false}, {9, 21, true},
        {16, 4, true},  {17, 0, true},       {25, 21, true}, {26, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        BridgeUi::State ui;
        FieldScene scene = bridged_field(ui);
        scene.tail_bytes[TAIL_OPEN_REQUEST] = c.open_code;
        // Raised beforehand to show that any routed outcome clears it, whether applied or put off.
        scene.flag_bytes[FLAG_TARGET_SENT] = 1;
        route_field_ui_event(scene, 6, bridge_outcome(c.kind));
        EXPECT_EQ(scene.server_ui_byte, 6);
        EXPECT_EQ(ui.server_byte, 6);
        EXPECT_EQ(scene.flag_bytes[FLAG_TARGET_SENT], 0);
        if (c.deferred) {
            ASSERT_EQ(scene.deferred_outcomes.size(), 1u);
            // The open-request byte becomes the delay of the queued outcome, for example 4 for
            // kind 16, and the byte itself is set back to OPEN_REQUEST_DELAY. An outcome applied
            // at once leaves the byte alone.
            EXPECT_EQ(scene.deferred_outcomes[0].delay, c.open_code);
            EXPECT_EQ(scene.tail_bytes[TAIL_OPEN_REQUEST], OPEN_REQUEST_DELAY);
            EXPECT_TRUE(ui.applied.empty());
        } else {
            EXPECT_TRUE(scene.deferred_outcomes.empty());
            EXPECT_EQ(ui.applied, std::vector<std::uint16_t>{c.kind});
            EXPECT_EQ(scene.tail_bytes[TAIL_OPEN_REQUEST], c.open_code);
        }
    }
}

// A reply claimed by take_lock_reply() ends there: it is neither applied nor queued.
TEST(FieldUiBridge, ALockReplyStaysInTheUi) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    ui.lock_waiting = true;
    route_field_ui_event(scene, 0, bridge_outcome(21));
    EXPECT_EQ(ui.calls, std::vector<std::string>{"lock reply"});
    EXPECT_TRUE(ui.applied.empty());
    EXPECT_TRUE(scene.deferred_outcomes.empty());
}

TEST(FieldUiBridge, AFlushAppliesInOrderAndStopsAtTheNoneKind) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // The flush does not wait for the delay of 3. It applies 9, stops at 0xFFFF and still empties
    // the queue, so the 16 behind it is dropped.
    for (std::uint16_t kind : {9, 0xFFFF, 16}) scene.deferred_outcomes.push_back({bridge_outcome(kind), 3});
    flush_field_ui_queue(scene);
    EXPECT_EQ(ui.applied, std::vector<std::uint16_t>{9});
    EXPECT_TRUE(scene.deferred_outcomes.empty());

    for (std::uint16_t kind : {16, 17}) scene.deferred_outcomes.push_back({bridge_outcome(kind), 3});
    flush_field_ui_queue(scene);
    // The list keeps growing across both flushes: 9 from the first, then 16 and 17, as no end
    // marker stands between them.
    EXPECT_EQ(ui.applied, (std::vector<std::uint16_t>{9, 16, 17}));
}

// Installing a UI resets it, attaches it with a description of the place and then looks at the
// portals. The banner is shown only when all portals are settled and the UI's flag is still clear.
TEST(FieldUiBridge, InstallingResetsTheUiAndShowsTheBannerOnceOverSettledPortals) {
    BridgeUi::State ui;
    FieldScene scene;
    scene.area_kind = 1;
    scene.origin_server = 4;
    scene.server_ui_byte = 9;
    scene.portals.emplace();
    scene.portals->items.resize(2);
    // State 5 is the settled state; a portal in state 4 further down counts as unsettled.
    for (PortalItem& item : scene.portals->items) item.record.state = 5;

    install_field_player_ui(scene, std::make_unique<BridgeUi>(ui));
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"reset", "attach"}));
    EXPECT_TRUE(ui.place.dungeon);
    EXPECT_EQ(ui.place.origin_server, 4);
    EXPECT_EQ(ui.place.server_ui_byte, 9);
    EXPECT_EQ(ui.place.mode, 4u);
    EXPECT_EQ(ui.banners, std::vector<PortalBanner>{PortalBanner{}});
    EXPECT_EQ(ui.banner_flag, 1);

    // A UI whose flag is already set shows nothing; an unsettled portal clears the flag.
    BridgeUi::State again;
    again.banner_flag = 1;
    install_field_player_ui(scene, std::make_unique<BridgeUi>(again));
    EXPECT_TRUE(again.banners.empty());
    // One unsettled portal out of two is enough to hold the banner back and clear the flag.
    scene.portals->items[1].record.state = 4;
    BridgeUi::State unsettled;
    unsettled.banner_flag = 1;
    install_field_player_ui(scene, std::make_unique<BridgeUi>(unsettled));
    EXPECT_TRUE(unsettled.banners.empty());
    EXPECT_EQ(unsettled.banner_flag, 0);
    EXPECT_EQ(ui.calls.size(), 2u);  // the first UI was dropped, not called again
}

TEST(FieldUiBridge, PartyAnswersReachOnlyAnAskedQuestion) {
    struct Case {
        std::uint8_t byte;
        std::uint32_t state;
        std::optional<bool> answer;
    };
    // Byte 0 accepts and 1 declines, while 255 is no answer. The answer is passed on in question
    // states 1 and 3, and not in 0 or 2.
    const Case cases[] = {{0, 1, true}, {1, 3, false}, {255, 1, std::nullopt}, {0, 0, std::nullopt},
                          {0, 2, std::nullopt}};
    for (const Case& c : cases) {
        BridgeUi::State ui;
        FieldScene scene = bridged_field(ui);
        ui.party_state = c.state;
        apply_party_answer(scene, c.byte);
        EXPECT_EQ(ui.party_answer, c.answer) << int(c.byte) << " " << c.state;
    }
    FieldScene bare;
    apply_party_answer(bare, 0);  // no UI: nothing
}

TEST(FieldUiBridge, GateOutChecksTheOriginAndSuspendsTheUiOnce) {
    struct Case {
        std::expected<GateOutAuthority, std::string> authority;
        std::uint32_t exit_phase;
        std::expected<void, std::string> result;
        std::uint8_t suspended;
        bool closed;
    };
    // In order: no gate-out, a matching origin, the same while an exit is already waiting, another
    // origin, and a snapshot that was refused. Only the second suspends the UI and closes the
    // menus. The third succeeds without repeating either, and the last passes the UI's error on
    // unchanged.
    const Case cases[] = {
        {GateOutAuthority{}, EXIT_NONE, {}, 0, false},
        {GateOutAuthority{true, 0x0203}, EXIT_NONE, {}, 1, true},
        {GateOutAuthority{true, 0x0203}, EXIT_WAITING, {}, 0, false},
        {GateOutAuthority{true, 0x0204}, EXIT_NONE, std::unexpected(std::string(GATE_OUT_OTHER_ORIGIN)), 0, false},
        {std::unexpected(std::string("invalid session snapshot")), EXIT_NONE,
         std::unexpected(std::string("invalid session snapshot")), 0, false},
    };
    for (const Case& c : cases) {
        BridgeUi::State ui;
        FieldScene scene = bridged_field(ui);
        ui.authority = c.authority;
        scene.exit_phase.phase = c.exit_phase;
        EXPECT_EQ(admit_field_gate_out(scene, {}), c.result);
        EXPECT_EQ(scene.ui_suspended, c.suspended);
        // Looks for the entry anywhere in the log, because the session snapshot call is logged as
        // well.
        const bool closed = std::ranges::find(ui.calls, "close menus") != ui.calls.end();
        EXPECT_EQ(closed, c.closed);
    }
}

// The same byte goes into the value and the action id, so a test can follow it into either the
// pending request or the warp request.
UiRequest bridge_request(std::uint8_t kind, std::uint8_t first = 0xAB) {
    UiRequest r;
    r.kind = kind;
    r.value = first;
    r.action.id = first;
    return r;
}

TEST(FieldUiBridge, UiRequestsAreSortedByKind) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t pending;
        std::uint8_t pending_first;
        bool item_use;
        bool warp;
    };
    // Kinds 0, 23 and 31 pass through with their value 0xAB. Kind 24 is turned into 22 with value
    // 0. The others leave the pending request at 255 with value 0; of these, 32 becomes an item
    // use and 33 a warp.
    const Case cases[] = {
        {0, 0, 0xAB, false, false},     {23, 23, 0xAB, false, false}, {31, 31, 0xAB, false, false},
        {24, 22, 0, false, false},   {25, 255, 0, false, false},   {26, 255, 0, false, false},
        {30, 255, 0, false, false},     {32, 255, 0, true, false},    {33, 255, 0, false, true},
        {34, 255, 0, false, false},     {255, 255, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        BridgeUi::State ui;
        FieldScene scene = bridged_field(ui);
        // The player starts out moving in control mode 2, so the checks at the end show that a
        // warp stops the player and that no other kind does.
        scene.motion.moving = 1;
        scene.motion.control_mode = 2;
        ui.requests.push_back(bridge_request(c.kind));
        (void)update_field_context(scene, {}, 1);
        EXPECT_EQ(scene.pending_request.kind, c.pending);
        EXPECT_EQ(scene.pending_request.value, c.pending_first);
        if (c.pending == UI_REQUEST_RETURN) {
            // The request from the UI carried no server, so the bridge must have filled this in
            // from the scene's origin.
            EXPECT_EQ(scene.pending_request.area_server, 0x0203);
        }
        EXPECT_EQ(scene.item_use_request.has_value(), c.item_use);
        EXPECT_EQ(scene.warp_request.has_value(), c.warp);
        if (c.warp) {
            EXPECT_EQ(scene.warp_request->id, 0xABu);
        }
        EXPECT_EQ(scene.motion.moving, c.warp ? 0 : 1);
        EXPECT_EQ(scene.motion.control_mode, c.warp ? 0 : 2);
    }
}

TEST(FieldUiBridge, APendingRequestLeavesTheUisRequestWhereItIs) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // While kind 5 is pending, kind 6 has to stay in the UI's own queue, where a later update can
    // still take it.
    scene.pending_request = bridge_request(5);
    ui.requests.push_back(bridge_request(6));
    (void)update_field_context(scene, {}, 1);
    EXPECT_EQ(scene.pending_request.kind, 5);
    EXPECT_EQ(ui.requests.size(), 1u);
}

TEST(FieldUiBridge, TheUisSoundEventsBecomeSystemSoundsUpToTheEndOfTheBatch) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // A first value of 0 is a sound, 3 is skipped and 255 ends the batch. So 16 and 18 become
    // sounds and 19 does not, although the whole list has been taken from the UI.
    ui.events = {{0, 16}, {3, 99}, {0, 18}, {255, 0}, {0, 19}};
    (void)update_field_context(scene, {}, 1);
    ASSERT_EQ(scene.sound_requests.size(), 2u);
    EXPECT_EQ(scene.sound_requests[0], (SoundRequest{.kind = 2, .a = 16}));
    EXPECT_EQ(scene.sound_requests[1], (SoundRequest{.kind = 2, .a = 18}));
    EXPECT_TRUE(ui.events.empty());
}

TEST(FieldUiBridge, TheChosenEntryGivesTheTargetBytes) {
    struct Case {
        bool shown;
        std::optional<std::uint32_t> state;
        std::uint8_t request, cancel, character;
        bool reference;
    };
    // A hidden selection gives 2 for both request and cancel, even with an entry chosen. When
    // shown, state 3 asks for the target, 2 cancels and gives the reference, and 4 and 0 point at
    // a character. Without an entry all bytes are 0.
    const Case cases[] = {
        {false, 3, 2, 2, 0, false},        {true, std::nullopt, 0, 0, 0, false}, {true, 3, 1, 0, 0, false},
        {true, 2, 0, 1, 0, true},          {true, 4, 0, 0, 1, false},            {true, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        BridgeUi::State ui;
        FieldScene scene = bridged_field(ui);
        ui.selection = c.shown;
        // The numbers are distinct so that each can be recognised in the context: 0x1234 as the
        // target id, 0x5678 as the entry reference and 42 as the character id.
        if (c.state) ui.chosen = ChosenEntry{*c.state, 0x1234, 0x5678, 42};
        const FieldUiContext context = update_field_context(scene, {}, 1);
        SCOPED_TRACE(c.state.value_or(99));
        EXPECT_EQ(context.target_request, c.request);
        EXPECT_EQ(context.target_cancel, c.cancel);
        EXPECT_EQ(context.character_target, c.character);
        EXPECT_EQ(context.character_id, c.character ? 42u : 0u);
        EXPECT_EQ(context.entry_reference, c.reference ? std::optional<std::uint64_t>(0x5678) : std::nullopt);
        if (c.request == 1) {
            EXPECT_EQ(context.target_id, 0x1234u);
        }
    }
}

TEST(FieldUiBridge, GateOutByteWhileTheUiIsSuspended) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // The byte follows the scene's suspended flag, which admit_field_gate_out() sets on a matching
    // origin.
    EXPECT_EQ(update_field_context(scene, {}, 1).gate_out, 0);
    scene.ui_suspended = 1;
    EXPECT_EQ(update_field_context(scene, {}, 1).gate_out, 1);
}

protocol::FieldEvent bridge_event(std::uint64_t id, std::uint64_t frame, protocol::FieldEventBody body) {
    return protocol::FieldEvent{.id = id, .frame = frame, .body = std::move(body)};
}

// Stands in for the shared event handler and notes only the ids, in the order of arrival. The list
// belongs to the test, which must outlive the scene that owns the router.
class BridgeRouter final : public SharedEventRouter {
public:
    explicit BridgeRouter(std::vector<std::uint64_t>& ids) : ids_(ids) {}
    void apply_shared_event(FieldScene&, const protocol::FieldEvent& event) override { ids_.push_back(event.id); }

private:
    std::vector<std::uint64_t>& ids_;
};

// Writes each filed event as frame:id/kind, in the order in which the schedule holds them.
std::vector<std::string> bridge_timeline(FieldEventSchedule& schedule) {
    std::vector<std::string> out;
    for (const auto& [frame, events] : schedule.events)
        for (const auto& [id, event] : events)
            out.push_back(fmt::format("{}:{}/{}", frame, id, protocol::field_event_kind(event)));
    return out;
}

TEST(FieldUiBridge, SharedEventsGoAtOnceAndTheRestIsFiledWithTheClosedFrame) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    std::vector<std::uint64_t> shared;
    scene.shared_events = std::make_unique<BridgeRouter>(shared);
    // Split by the shared handler's kinds: a statue trigger (wire 0) and a sound (wire 58) go at once; a cast
    // (wire 9, a kind the field files), trap results and a kind the handler has no use for (wire 3) are filed.
    protocol::field_events::Kind51 trap;
    // Player 7 is the scene's own player, so this trap is also shown in the UI. The one for player
    // 8 is filed just the same but not shown.
    trap.player = protocol::PlayerId{7};
    protocol::field_events::Kind51 other_trap;
    other_trap.player = protocol::PlayerId{8};
    protocol::field_events::Kind250 record;
    record.player = protocol::PlayerId{7};
    const std::vector<protocol::FieldEvent> events{
        bridge_event(1, 40, protocol::field_events::Kind3{}),
        bridge_event(2, 40, protocol::field_events::Kind0{}),
        bridge_event(3, 41, trap),
        bridge_event(4, 41, other_trap),
        bridge_event(5, 42, protocol::field_events::Kind58{}),
        bridge_event(7, 42, protocol::field_events::Kind9{}),
        bridge_event(8, 42, record),
    };
    // The last argument says that a frame was closed and that it was frame 45. The mark thus moves
    // to 45 although the newest event belongs to frame 42.
    apply_field_events(scene, events, {1, 45});
    EXPECT_EQ(shared, (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(ui.kept_sequence, std::optional<std::uint64_t>(8));
    // Events 2 and 5 are missing because they went to the router, and 8 because the UI kept it as
    // a record and refreshed the shortcut rows instead.
    EXPECT_EQ(bridge_timeline(scene.event_timeline),
              (std::vector<std::string>{"40:1/3", "41:3/51", "41:4/51", "42:7/9"}));
    EXPECT_EQ(scene.event_timeline.latest, std::optional<std::uint64_t>(45));
    // The cursor starts at the earliest frame that was filed.
    EXPECT_EQ(scene.event_timeline.cursor, std::optional<std::uint64_t>(40));
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"trap 3", "shortcut rows"}));

    // Without a closed frame the mark stays; events of frames already handed out are dropped.
    (void)take_due_field_events(scene.event_timeline);
    apply_field_events(scene, std::vector{bridge_event(6, 40, protocol::field_events::Kind3{})}, {0, 99});
    EXPECT_EQ(scene.event_timeline.latest, std::optional<std::uint64_t>(45));
    EXPECT_FALSE(std::ranges::count(bridge_timeline(scene.event_timeline), std::string("40:6/3")));
}

TEST(FieldUiBridge, SharedKindsAreTheListedOnes) {
    // The kinds are gathered into one string, so a mismatch prints the complete list instead of a
    // single number.
    std::string shared;
    for (int kind = 0; kind < 256; ++kind)
        if (is_shared_field_event_kind(static_cast<std::uint8_t>(kind))) shared += fmt::format("{} ", kind);
    std::string expected = "7 10 11 13 20 28 29 30 31 33 34 35 37 38 40 41 42 44 ";
    // Above the single kinds, the range from 72 to 255 is expected without a gap except for 254.
    for (int kind = 72; kind < 256; ++kind)
        if (kind != 254) expected += fmt::format("{} ", kind);
    EXPECT_EQ(shared, expected);
}

TEST(FieldUiBridge, TheOutboxTakesTheFieldsOutgoingValuesInOrder) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // The words are 1000.0, 2000.0 and 10.0. The report replaces the fourth component with the
    // third rotation word, here 0.5, so the 1.0 given here must not appear in it.
    scene.motion.position = {data::NativeFloat{0x447A0000u}, data::NativeFloat{0x44FA0000u},
                             data::NativeFloat{0x41200000u}, data::NATIVE_ONE};
    scene.motion.rotation[2] = data::NativeFloat{0x3F000000u};
    // The first byte works as a counter: this report goes out with 1, the scene then holds 2, and
    // the next report carries 2.
    scene.outgoing_notice = {1, 2, 3, 4, 5, 6, 7, 8};
    scene.outgoing_action = {1, 11};
    scene.outgoing_target = {1, 900};
    FieldObject prop;
    prop.update.id = 900;
    // Kind 9 is a room prop, which raises the live flag once it is sent as the target; the chest
    // of kind 3 in the next test does not.
    prop.update.kind = 9;
    scene.actors.field_objects.push_back(std::move(prop));
    // Waits in the UI until a report has nothing of the field's own to send.
    ui.item = {1, 77};

    FieldOutbox out;
    take_field_outbox(scene, out);
    EXPECT_EQ(out.notice, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(out.position, (std::array<float, 4>{1000.0f, 2000.0f, 10.0f, 0.5f}));
    EXPECT_EQ(out.action, (FieldPendingId{1, 11}));
    EXPECT_EQ(out.target, (FieldPendingId{1, 900}));
    EXPECT_EQ(out.item, FieldPendingId{});
    EXPECT_EQ(out.ui_item, FieldPendingId{});  // something else went out
    EXPECT_EQ(scene.outgoing_notice[0], 2);
    EXPECT_EQ(scene.flag_bytes[FLAG_ACTION_SENT], 1);
    EXPECT_EQ(scene.flag_bytes[FLAG_TARGET_SENT], 1);
    EXPECT_EQ(scene.flag_bytes[FLAG_TARGET_LIVE], 1);
    // Both values are cleared when taken, while the sent flags stay up and mark them as under way.
    EXPECT_EQ(scene.outgoing_action, FieldPendingId{});
    EXPECT_EQ(scene.outgoing_target, FieldPendingId{});

    // The next report has nothing of the field's own: the UI's item goes, once.
    take_field_outbox(scene, out);
    EXPECT_EQ(out.ui_item, (FieldPendingId{1, 77}));
    EXPECT_EQ(out.notice[0], 2);
    EXPECT_EQ(ui.item.tag, 0u);
    // Only tag 1 is sent, so this item is left out. The outbox is used again here, which also
    // shows that the 77 of the previous report does not linger in it.
    ui.item = {2, 5};
    take_field_outbox(scene, out);
    EXPECT_EQ(out.ui_item, FieldPendingId{});
}

TEST(FieldUiBridge, ATargetThatIsNoRoomPropLeavesTheLiveFlag) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    FieldObject chest;
    chest.update.id = 900;
    chest.update.kind = 3;
    scene.actors.field_objects.push_back(std::move(chest));
    scene.outgoing_target = {1, 900};
    FieldOutbox out;
    take_field_outbox(scene, out);
    EXPECT_EQ(scene.flag_bytes[FLAG_TARGET_LIVE], 0);
}

// Builds a small archive holding a single circle scene with both its closed and its open clip, and
// loads the portal assets from it.
world::MagicCircleAssets bridge_circle_assets() {
    const auto archive = support::scanned_archive(
        "bridge-circles", {{"xmagcir", support::magic_circle_scene({.closed_clip = true, .open_clip = true})}});
    EXPECT_TRUE(archive);
    auto assets = world::load_magic_circle_assets(*archive);
    EXPECT_TRUE(assets) << assets.error().text();
    return std::move(*assets);
}

// The portals share one position and differ only in the third byte of the key, so x alone makes a
// portal distinct.
PortalRecord bridge_portal(std::uint8_t x, std::uint16_t state) {
    PortalRecord r;
    r.key = {0, 7, x, 1, 0, 0, 0, 0};
    r.position = {1000.0f, 2000.0f, 30.0f, 1.0f};
    r.state = state;
    return r;
}

TEST(FieldUiBridge, TheWorldBannerShowsOnceAllPortalsHaveSettled) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    auto state = new_portal_state(bridge_circle_assets(), portal_scene_word(protocol::Surface{}), {});
    ASSERT_TRUE(state) << state.error();
    scene.portals = std::move(*state);
    // Set beforehand, so that the 0 after the first update proves that an unsettled portal clears
    // it.
    ui.slots[0] = 1;

    const std::vector<PortalRecord> unsettled{bridge_portal(1, 5), bridge_portal(2, 3), bridge_portal(3, 5)};
    ASSERT_TRUE(apply_field_world_update(scene, true, true, unsettled, {}, {}));
    EXPECT_EQ(ui.slots[0], 0);
    EXPECT_TRUE(ui.banners.empty());

    const std::vector<PortalRecord> settled{bridge_portal(1, 5), bridge_portal(2, 5), bridge_portal(3, 5)};
    // The same settled list is sent twice. The first update sets slot 0 and shows the banner, and
    // the set slot keeps the second from showing it again.
    ASSERT_TRUE(apply_field_world_update(scene, true, true, settled, {}, {}));
    ASSERT_TRUE(apply_field_world_update(scene, true, true, settled, {}, {}));
    EXPECT_EQ(ui.banners, std::vector<PortalBanner>{PortalBanner{}});
    EXPECT_EQ(ui.slots[0], 1);

    // A refused list is the update's error.
    const std::vector<PortalRecord> repeated{bridge_portal(1, 5), bridge_portal(1, 5)};
    EXPECT_EQ(apply_field_world_update(scene, true, true, repeated, {}, {}),
              std::unexpected(std::string(PORTAL_LIST_REFUSED)));
}

TEST(FieldUiBridge, AWorldUpdateWithoutPortalsClearsTheSlotAndReleasesAResumedField) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    scene.location.scene = protocol::Dungeon{.index = 1, .floor = 0, .room = 0};
    ui.slots[2] = 1;
    scene.resumed = 1;
    scene.arrival_released = 1;
    // The third argument marks a complete update. Without it nothing is released: the resumed flag
    // and the slot keep their values.
    ASSERT_TRUE(apply_field_world_update(scene, false, false, {}, {}, {}));
    EXPECT_EQ(scene.resumed, 1);
    EXPECT_EQ(ui.slots[2], 1);
    // The complete update ends the resumed state, puts the scene into its entering phase and
    // clears slot 2.
    ASSERT_TRUE(apply_field_world_update(scene, false, true, {}, {}, {}));
    EXPECT_EQ(scene.resumed, 0);
    EXPECT_EQ(scene.scene_phase, (FieldPhase{SCENE_ENTERING, 0}));
    EXPECT_EQ(ui.slots[2], 0);
}

TEST(FieldUiBridge, APendingEnemyLabelForAnEnemyThatLeftIsCleared) {
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    // The scene has no enemies at all, so neither 55 nor 56 can be found. The labels are cleared
    // even though this update is not complete.
    scene.pending_enemy_label = {1, 55};
    scene.pending_target_label = {1, 56};
    ASSERT_TRUE(apply_field_world_update(scene, false, false, {}, {}, {}));
    EXPECT_EQ(scene.pending_enemy_label, FieldPendingId{});
    EXPECT_EQ(scene.pending_target_label, FieldPendingId{});
}

TEST(FieldUiBridge, AFailedMapMarkingIsLoggedOnceAndStopsMarkingThatDungeon) {
    // Room 0's probe grid reaches past the floor raster's left edge onto the room's own floor.
    fixture::AdmissionWorld w({.collision = true},
                              std::vector<std::pair<float, float>>{{1000.0f, 2400.0f}, {5000.0f, 2400.0f}});
    BridgeUi::State ui;
    FieldScene scene = bridged_field(ui);
    ui.server_byte = 1;
    // Moved out of the fixture, so only its room cache may be used from here on.
    scene.dungeon_origin = std::move(w.context);
    protocol::DungeonRoomAdmission admission = fixture::room_admission(0, 0, 0);
    admission.position = {1000.0f, 2400.0f, 0.0f};
    ASSERT_TRUE(admit_field_room(scene, w.room.cache, admission).has_value());

    // Starts after the room has been admitted, so it holds only what the two updates log.
    support::LogCapture capture("ostwend_client::lathrim_field");
    (void)update_field_context(scene, {}, 1);
    (void)update_field_context(scene, {}, 1);
    const FloorMapState& map = scene.room->prepared->floor_maps[0];
    // Marking goes in order and keeps what it did before the failure: the first entry is marked,
    // the second is not.
    EXPECT_TRUE(map.marked[0]);
    EXPECT_FALSE(map.marked[1]);  // nothing revealed after the failure
    const auto lines = capture.lines();
    // Two updates ran, so a count of one shows that marking was not tried and logged again.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
                  return line == "warning Lathrim dungeon map marking stopped for this dungeon: format: Lathrim map "
                                 "polygon hit outside the floor raster";
              }),
              1)
        << fmt::format("{}", fmt::join(lines, "\n"));
}

// Each EXPECT_DEATH runs its statement in a child process, so the scene here stays unchanged and
// can be used for all of them. The text has to match what the dying process prints, and world
// updates carry a message of their own.
TEST(FieldUiBridgeDeathTest, AMissingUiIsABrokenInvariant) {
    FieldScene scene;
    EXPECT_DEATH((void)update_field_context(scene, {}, 1), "player UI installed before entering field");
    EXPECT_DEATH(route_field_ui_event(scene, 0, {}), "player UI installed before entering field");
    EXPECT_DEATH(flush_field_ui_queue(scene), "player UI installed before entering field");
    EXPECT_DEATH((void)admit_field_gate_out(scene, {}), "player UI installed before entering field");
    EXPECT_DEATH((void)apply_field_world_update(scene, false, true, {}, {}, {}),
                 "field UI installed before world updates");
    // Without the complete flag the UI is not needed.
    EXPECT_TRUE(apply_field_world_update(scene, false, false, {}, {}, {}));
}

}  // namespace
}  // namespace ostwend::client
