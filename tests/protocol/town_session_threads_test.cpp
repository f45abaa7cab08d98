/*
 * Runs client sessions over real sockets and checks both the frames they send and the events they
 * report. A rig starts a server, spawns a session towards it and accepts the connection; the test
 * then plays the server by hand with raw frames. Events leave the handle's queue as short strings,
 * while a roster raises no event and is taken separately. After a roster the tests therefore send
 * a frame that does raise an event, to know that the session has got that far. The relay test
 * instead joins four sessions through one server.
 */
#include "protocol/client/town_session.hpp"

#include "support/town_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ostwend::protocol {
namespace {

using support::town_wire_entry;
using support::town_wire_frame;
using support::town_wire_list_body;
using support::TownTestPeer;
using support::TownTestServer;
using support::TownWireBytes;

// The two bytes differ, so a join body in the wrong byte order would show as 02 01 instead of 01
// 02.
constexpr std::uint16_t TOWN_SESSION_TEST_TOWN = 0x0102;

TownWireBytes town_session_u32(std::uint32_t v) {
    // Most significant byte first, as the wire wants it: 5 becomes 00 00 00 05.
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

TownWireBytes town_session_join(std::initializer_list<TownWireBytes> parts) {
    TownWireBytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct TownSessionRig {
    // Members are destroyed in reverse order: the peer goes first, then the handle, and the server
    // outlives both.
    TownTestServer server;
    TownSessionHandle handle;
    std::optional<TownTestPeer> peer;

    explicit TownSessionRig(bool ipv6 = false, TownSessionTimings timings = {}) : server(ipv6) {
        // The server is listening before the session is spawned, so the connect has somewhere to
        // go. The accepted peer can be empty, which is why the tests assert it before using it.
        handle = spawn_town_session(*platform::SocketAddress::parse(server.address_text()), TOWN_SESSION_TEST_TOWN,
                                    timings);
        peer = server.accept();
    }

    // A one-word picture of the next event, or "none" when none arrives in time.
    std::string next_event(std::chrono::milliseconds wait = std::chrono::seconds(3)) {
        // Taking an event removes it from the queue, so the order of the calls in a test is the
        // order of events it demands.
        auto event = handle.events.recv_for(wait);
        if (!event) return "none";
        // The chain picks its branch at compile time by the event's type. A new event type needs
        // its own branch, because the lambda must return a string for each alternative.
        return std::visit(
            [](const auto& e) -> std::string {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, town_event::Assigned>) return "assigned " + std::to_string(e.player_id);
                if constexpr (std::is_same_v<E, town_event::Joined>) {
                    std::string s = "joined " + std::to_string(e.own_id);
                    for (const auto& p : e.players) s += " " + std::to_string(p.player_id);
                    return s;
                }
                if constexpr (std::is_same_v<E, town_event::PlayerUpdate>) return "update " + std::to_string(e.player_id);
                if constexpr (std::is_same_v<E, town_event::PlayerLeft>) return "left " + std::to_string(e.player_id);
                if constexpr (std::is_same_v<E, town_event::PresenceReset>) return "reset";
                if constexpr (std::is_same_v<E, town_event::Rejected>) return "rejected " + std::to_string(e.reason);
                if constexpr (std::is_same_v<E, town_event::Disconnected>) return "disconnected " + std::to_string(e.reason);
                if constexpr (std::is_same_v<E, town_event::Failed>) return "failed " + e.text;
            },
            *event);
    }
};

TEST(TownSession, HelloThenKeepAlivesToASilentServer) {
    for (const bool ipv6 : {false, true}) {
        // The short keep-alive lets the second frame come quickly although the server never
        // writes. The timings not named keep their defaults.
        TownSessionRig rig(ipv6, {.keep_alive = std::chrono::milliseconds(50)});
        ASSERT_TRUE(rig.peer);
        const auto hello = rig.peer->read_frame();
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->kind, 1);
        // The session numbers its own frames from 1, and keep-alives take the next number like
        // other frames.
        EXPECT_EQ(hello->sequence, 1u);
        const auto keep_alive = rig.peer->read_frame();
        ASSERT_TRUE(keep_alive);
        EXPECT_EQ(keep_alive->kind, 4);
        EXPECT_EQ(keep_alive->sequence, 2u);
    }
}

TEST(TownSession, AssignJoinAndPoses) {
    TownSessionRig rig;
    ASSERT_TRUE(rig.peer && rig.peer->read_kind(1));
    const std::uint32_t two[] = {7, 8};
    // Two frames in one write, then a second AssignId that changes nothing.
    ASSERT_TRUE(rig.peer->write(town_session_join(
        {town_wire_frame(7, 10, town_session_u32(5)), town_wire_frame(7, 11, town_session_u32(6))})));
    EXPECT_EQ(rig.next_event(), "assigned 5");
    const auto join = rig.peer->read_kind(2);
    ASSERT_TRUE(join);
    // The town id 0x0102 goes out with its high byte first.
    EXPECT_EQ(join->body, (TownWireBytes{0x01, 0x02}));
    // Another town's Joined is dropped; this town's arrives byte by byte.
    ASSERT_TRUE(rig.peer->write(town_wire_frame(8, 12, town_wire_list_body(9, 1, two, true))));
    ASSERT_TRUE(rig.peer->write_bytewise(town_wire_frame(8, 13, town_wire_list_body(TOWN_SESSION_TEST_TOWN, 1, two, true))));
    // The own id is still 5, so the second AssignId was ignored, and town 9 left no event in
    // between.
    EXPECT_EQ(rig.next_event(), "joined 5 7 8");
    EXPECT_EQ(rig.next_event(std::chrono::milliseconds(50)), "none");

    publish_town_state(rig.handle, Pose{.x = 4.0f, .pose_mode = PoseMode::Walk});
    const auto state = rig.peer->read_kind(3);
    ASSERT_TRUE(state);
    // Four floats take 16 bytes, the mode one and the pose word four, 21 in all. The mode
    // therefore sits at offset 16, where Walk shows as 1.
    EXPECT_EQ(state->body.size(), 21u);
    EXPECT_EQ(state->body[16], 1);
    EXPECT_FALSE(rig.peer->read_kind(2, std::chrono::milliseconds(50)));  // no second JoinTown

    rig.handle.commands.try_send(TownCommand::Signal);
    EXPECT_TRUE(rig.peer->read_kind(5));
    // Closing sends a Leave, kind 6, before the connection goes down, so the peer can read the
    // frame first and then see the close.
    close_town_session(rig.handle);
    EXPECT_TRUE(rig.peer->read_kind(6));
    EXPECT_TRUE(rig.peer->sees_close());
}

TEST(TownSession, RostersKeepKnownPlayersAndNewerTicks) {
    TownSessionRig rig;
    ASSERT_TRUE(rig.peer && rig.peer->read_kind(1));
    const std::uint32_t both[] = {7, 8};
    std::uint32_t seq = 1;
    // The sequence grows with each frame, since the session ends on a stale one. An ASSERT in a
    // lambda leaves just the lambda: a failed write is recorded, but the test runs on.
    const auto send = [&](std::uint8_t kind, const TownWireBytes& body) {
        ASSERT_TRUE(rig.peer->write(town_wire_frame(kind, seq++, body)));
    };
    send(10, town_wire_entry(8, 1.0f));
    EXPECT_EQ(rig.next_event(), "update 8");
    send(11, town_wire_list_body(TOWN_SESSION_TEST_TOWN, 5, both, false));  // before any Joined: only 8 is known
    // The reset serves as a marker. Frames are handled in order, so once its event is out the
    // roster before it has been dealt with.
    send(13, {});
    EXPECT_EQ(rig.next_event(), "reset");
    auto roster = take_town_roster(rig.handle);
    ASSERT_TRUE(roster);
    EXPECT_EQ(roster->roster_tick, 5u);
    ASSERT_EQ(roster->players.size(), 1u);
    EXPECT_EQ(roster->players[0].player_id, 8u);
    // Taking a roster empties its place, so a second take finds nothing until a newer one arrives.
    EXPECT_FALSE(take_town_roster(rig.handle));

    send(12, town_session_join({town_session_u32(8), {2}}));
    EXPECT_EQ(rig.next_event(), "left 8");
    send(11, town_wire_list_body(TOWN_SESSION_TEST_TOWN, 5, both, false));  // same tick: dropped
    send(11, town_wire_list_body(9, 6, both, false));                       // another town: dropped
    // This update makes 7 known and also marks that both rosters before it were handled, so the
    // empty take below is not just early.
    send(10, town_wire_entry(7, 1.0f));
    EXPECT_EQ(rig.next_event(), "update 7");
    EXPECT_FALSE(take_town_roster(rig.handle));
    send(11, town_wire_list_body(TOWN_SESSION_TEST_TOWN, 6, both, false));  // 8 left before: not shown
    // Another marker: the rejection's event proves that the roster of tick 6 has been read. Tick 6
    // is newer than 5, and of 7 and 8 just 7 is still known.
    send(9, {1});
    EXPECT_EQ(rig.next_event(), "rejected 1");
    roster = take_town_roster(rig.handle);
    ASSERT_TRUE(roster);
    ASSERT_EQ(roster->players.size(), 1u);
    EXPECT_EQ(roster->players[0].player_id, 7u);
}

TEST(TownSession, HostileStreamsEndTheSessionWithTheirText) {
    const auto version2 = town_wire_frame(1, 1, {}, 2);
    // Two bytes are cut from the body while the length prefix still promises them, so the session
    // is left waiting in the middle of a frame.
    auto assign_cut = town_wire_frame(7, 1, town_session_u32(3));
    assign_cut.resize(assign_cut.size() - 2);
    // Each row is written right after the Hello. The length 0x0258 is 600 and fails with no body
    // sent. Sequence 0 after 0xFFFFFFFF counts as newer, so that row gets through to its
    // disconnect, whereas 8 after 9 is stale.
    const struct {
        const char* name;
        TownWireBytes bytes;
        std::string expected;
    } cases[] = {
        {"length 600 without its body", {0, 0, 2, 0x58}, "failed invalid frame length"},
        {"version 2", version2, "failed protocol version mismatch"},
        {"unknown kind", town_wire_frame(20, 1), "failed unknown message kind"},
        {"bad pose", town_wire_frame(10, 1, town_wire_entry(3, 1.0e6f)), "failed invalid state"},
        {"same sequence twice", town_session_join({town_wire_frame(13, 4), town_wire_frame(13, 4)}),
         "failed stale server sequence"},
        {"older sequence", town_session_join({town_wire_frame(2, 9, TownWireBytes{0, 1}), town_wire_frame(13, 8)}),
         "failed stale server sequence"},
        {"sequence wraps, then a disconnect",
         town_session_join({town_wire_frame(4, 0xFFFFFFFF), town_wire_frame(14, 0, TownWireBytes{3})}),
         "disconnected 3"},
        {"close mid-frame", assign_cut, "failed connection closed"},
    };
    for (const auto& c : cases) {
        TownSessionRig rig;
        ASSERT_TRUE(rig.peer && rig.peer->read_kind(1)) << c.name;
        ASSERT_TRUE(rig.peer->write(c.bytes)) << c.name;
        // In this one row the test has to close the connection itself; in the others the session
        // must do it, which is checked at the end.
        const bool closes = c.expected == "failed connection closed";
        if (closes) rig.peer->close();
        std::string event = rig.next_event();
        // With the same sequence twice, the first frame is valid and reports a reset before the
        // second one fails.
        if (event == "reset") event = rig.next_event();
        EXPECT_EQ(event, c.expected) << c.name;
        if (!closes) {
            EXPECT_TRUE(rig.peer->sees_close()) << c.name;
        }
    }
}

TEST(TownSession, AFullEventQueueEndsOnlyOnEventsThatMatter) {
    TownSessionRig rig;
    ASSERT_TRUE(rig.peer && rig.peer->read_kind(1));
    TownWireBytes burst;
    // The queue holds 16 events and nobody reads meanwhile. The 17th reset finds it full and is
    // lost without ending the session.
    for (std::uint32_t i = 1; i <= 17; ++i) burst = town_session_join({burst, town_wire_frame(13, i)});
    burst = town_session_join({burst, town_wire_frame(9, 18, TownWireBytes{0})});  // lost, the session goes on
    ASSERT_TRUE(rig.peer->write(burst));
    EXPECT_TRUE(rig.peer->read_kind(4, std::chrono::seconds(3)));  // still alive: keep-alive after a second
    // A player update may not be lost, so with the queue still full the session ends instead.
    // Reading an event before this point would make room and change the outcome.
    ASSERT_TRUE(rig.peer->write(town_wire_frame(10, 19, town_wire_entry(2, 1.0f))));
    EXPECT_TRUE(rig.peer->sees_close());
    // The events queued before the end can still be read: 16 resets, and neither the rejection nor
    // the update among them.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.next_event(), "reset");
    EXPECT_EQ(rig.next_event(std::chrono::milliseconds(20)), "none");
}

TEST(TownSession, ClosingWithAFullCommandQueueLeavesAndReturns) {
    // One command a pass: a queue filled at once stays full while the session closes.
    TownSessionRig rig(false, {.keep_alive = std::chrono::seconds(60), .pass = std::chrono::milliseconds(100)});
    ASSERT_TRUE(rig.peer && rig.peer->read_kind(1));
    // Counts the sends that were accepted. The session may take a command out while the loop fills
    // the queue, but that signal still reaches the peer, so the totals must agree.
    int queued = 0;
    while (rig.handle.commands.try_send(TownCommand::Signal)) ++queued;
    // The close runs on its own thread because it may wait for the session, while this thread
    // reads what the session sends.
    std::thread closer([&] { close_town_session(rig.handle); });
    int signals = 0;
    std::optional<support::TownWireFrame> frame;
    while ((frame = rig.peer->read_frame(std::chrono::seconds(5))) && frame->kind == 5) ++signals;
    // The loop stops at the first frame that is not a signal, or when none comes. The keep-alive
    // of 60 seconds keeps other frames from ending it early.
    const bool left = frame && frame->kind == 6;
    EXPECT_TRUE(left) << "the session left after the queued signals";
    EXPECT_EQ(signals, queued);
    if (!left) rig.peer->close();  // ends a session that would run on, so that the close returns
    closer.join();
}

TEST(TownSession, ConnectFailureIsReported) {
    std::string address;
    {
        // The server lives just long enough to give an address. After this block nothing listens
        // there, so the connect fails.
        TownTestServer gone;
        address = gone.address_text();
    }
    auto handle = spawn_town_session(*platform::SocketAddress::parse(address), 1);
    auto event = handle.events.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(event);
    const auto* failed = std::get_if<town_event::Failed>(&*event);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->text.empty());
    close_town_session(handle);  // the thread has ended: returns at once
    close_town_session(handle);
}

// The relay test's picture of an event: ids, an update's x and a departure's reason.
std::string town_relay_picture(const TownEvent& event) {
    // The x is cut to a whole number, so 22.0 shows as "x22". Events without a branch come out as
    // "other" and still appear in a failure message.
    if (const auto* e = std::get_if<town_event::Assigned>(&event)) return "assigned " + std::to_string(e->player_id);
    if (const auto* e = std::get_if<town_event::Joined>(&event)) {
        std::string s = "joined " + std::to_string(e->own_id);
        for (const auto& p : e->players) s += " " + std::to_string(p.player_id);
        return s;
    }
    if (const auto* e = std::get_if<town_event::PlayerUpdate>(&event))
        return "update " + std::to_string(e->player_id) + " x" + std::to_string(static_cast<int>(e->pose.x));
    if (const auto* e = std::get_if<town_event::PlayerLeft>(&event))
        return "left " + std::to_string(e->player_id) + " " + std::to_string(e->reason);
    if (const auto* e = std::get_if<town_event::Failed>(&event)) return "failed " + e->text;
    return "other";
}

// Reads events until one shows as wanted; the rest seen on the way are kept in seen.
::testing::AssertionResult town_relay_sees(TownSessionHandle& handle, const std::string& wanted) {
    std::string seen;
    for (;;) {
        // The ten seconds apply to each event, not to the whole search. Events passed over are
        // gone, so a later call cannot find them.
        auto event = handle.events.recv_for(std::chrono::seconds(10));
        if (!event) return ::testing::AssertionFailure() << "no \"" << wanted << "\" after:" << seen;
        const auto picture = town_relay_picture(*event);
        if (picture == wanted) return ::testing::AssertionSuccess();
        seen += " [" + picture + "]";
    }
}

TEST(TownSession, SeveralClientsSeeEachOthersStates) {
    // Held in an optional so that the test can destroy the server while sessions are still
    // connected.
    std::optional<support::TownRelayServer> relay(std::in_place);
    ASSERT_TRUE(relay->ready());
    const auto address = *platform::SocketAddress::parse(relay->address_text());
    // Started one after the other, so the ids are 1 to 4; the fourth is in another town.
    const std::uint16_t towns[] = {TOWN_SESSION_TEST_TOWN, TOWN_SESSION_TEST_TOWN, TOWN_SESSION_TEST_TOWN, 9};
    // The own id comes first, then the players already there: the third client sees 1 and 2, the
    // fourth is alone in its town.
    const char* joined[] = {"joined 1", "joined 2 1", "joined 3 1 2", "joined 4"};
    std::vector<TownSessionHandle> sessions;
    for (std::size_t i = 0; i < std::size(towns); ++i) {
        sessions.push_back(spawn_town_session(address, towns[i]));
        ASSERT_TRUE(town_relay_sees(sessions[i], "assigned " + std::to_string(i + 1)));
        ASSERT_TRUE(town_relay_sees(sessions[i], joined[i]));
    }
    // References are taken only now, since push_back may move the handles while the vector grows.
    auto& first = sessions[0];
    auto& second = sessions[1];
    auto& third = sessions[2];
    auto& elsewhere = sessions[3];

    // One state at a time, so each watcher sees them in this order.
    publish_town_state(second, Pose{.x = 22.0f});
    for (auto* watcher : {&first, &third}) EXPECT_TRUE(town_relay_sees(*watcher, "update 2 x22"));
    publish_town_state(third, Pose{.x = 33.0f, .pose_mode = PoseMode::Run});
    for (auto* watcher : {&first, &second}) EXPECT_TRUE(town_relay_sees(*watcher, "update 3 x33"));

    // A Leave on closing: the others are told, and the newest roster keeps the one player still there.
    close_town_session(third);
    for (auto* watcher : {&first, &second}) EXPECT_TRUE(town_relay_sees(*watcher, "left 3 0"));
    std::optional<TownRoster> roster;
    // Rosters raise no event, so they are polled for up to 1000 times 10 ms, about ten seconds. An
    // early one may still hold player 3, so the loop goes on until just player 2 is left.
    for (int tries = 0; tries < 1000; ++tries) {
        if (auto taken = take_town_roster(first)) roster = std::move(taken);
        if (roster && roster->players.size() == 1 && roster->players[0].player_id == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(roster);
    ASSERT_EQ(roster->players.size(), 1u);
    EXPECT_EQ(roster->players[0].player_id, 2u);
    EXPECT_EQ(roster->players[0].pose.x, 22.0f);

    // Replacing a handle closes it the same way.
    second = TownSessionHandle();
    EXPECT_TRUE(town_relay_sees(first, "left 2 0"));
    // The explicit close and the replaced handle each sent one Leave.
    EXPECT_EQ(relay->leaves(), 2);

    // The other town heard nothing of this one; the server going away ends the sessions left.
    const auto quiet = elsewhere.events.recv_for(std::chrono::milliseconds(100));
    // The message is built only when the check fails, so quiet holds an event whenever it is
    // dereferenced.
    EXPECT_FALSE(quiet) << town_relay_picture(*quiet);
    relay.reset();
    for (auto* left : {&first, &elsewhere}) EXPECT_TRUE(town_relay_sees(*left, "failed connection closed"));
}

}  // namespace
}  // namespace ostwend::protocol
