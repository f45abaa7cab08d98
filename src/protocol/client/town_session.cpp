/*
 * Runs one client connection to a town server on a worker thread and links it to the scene through
 * two bounded channels and two newest-value slots. spawn_town_session gives one end of each
 * channel to the caller's handle and the other to a TownLoop that the thread owns. The loop says
 * Hello, then on each pass reads bytes, handles the whole frames, takes at most one command and
 * sends a pose or a keep-alive if one is due. Server news reaches the scene as events, rosters
 * through their slot. Closing the handle queues Leave, closes the command channel and joins the
 * thread, in that order.
 */
#include "protocol/client/town_session.hpp"

#include "platform/logging.hpp"
#include "protocol/client/session_thread.hpp"

#include <unordered_set>

namespace ostwend::protocol {

namespace {

constexpr std::size_t TOWN_RECEIVE_BYTES = 1024;

// Once the thread runs, the worker alone uses this object, so its plain members need no lock; only
// the channels and slots are shared with the scene.
struct TownLoop {
    platform::TcpSocket socket;
    std::uint16_t town_number = 0;
    TownSessionTimings timings;
    ChannelSender<TownEvent> events;
    ChannelReceiver<TownCommand> commands;
    std::shared_ptr<SharedSlot<Pose>> state_slot;
    std::shared_ptr<SharedSlot<TownRoster>> roster_slot;

    std::uint32_t client_sequence = 1;
    TownStream stream;
    // Empty until the first frame has been handled, so that frame may carry any number.
    std::optional<std::uint32_t> last_server_sequence;
    bool joined = false;
    std::uint32_t own_id = 0;
    // Ids named by Joined or PlayerUpdate and not removed since by PlayerLeft; roster entries are
    // filtered against this set.
    std::unordered_set<std::uint32_t> known_players;
    std::optional<std::uint32_t> last_tick;
    std::chrono::steady_clock::time_point last_sent;

    // Does not wait for room: a worker blocked on a full event queue could not read the command
    // that close_town_session joins on.
    bool post_town_event(TownEvent event) { return events.try_send(std::move(event)).has_value(); }
    // The text is lost when the queue is full; the scene then still finds the channel closed once
    // the loop is destroyed.
    void fail(std::string text) { (void)post_town_event(town_event::Failed{std::move(text)}); }

    // Writes the whole frame; only interrupted writes are retried (inside the socket layer).
    std::expected<void, std::string> send_town_message(const TownMessage& message) {
        const auto frame = encode_town_frame(client_sequence, message);
        std::span<const std::uint8_t> rest(frame);
        while (!rest.empty()) {
            const auto sent = socket.send_available(rest);
            if (!sent) return std::unexpected(sent.error().text);
            // A zero-byte write leaves rest unchanged, so carrying on could repeat this loop for
            // ever.
            if (*sent == 0) return std::unexpected(std::string("write returned zero bytes"));
            rest = rest.subspan(*sent);
        }
        // Advances only after the whole frame is written: Hello goes out as 1, the next frame as
        // 2.
        ++client_sequence;
        return {};
    }

    // A failed send ends the session with the send's text, so the scene learns of it.
    bool send_or_fail(const TownMessage& message) {
        auto sent = send_town_message(message);
        if (!sent) fail(std::move(sent.error()));
        return sent.has_value();
    }

    // Keeps, in order, the entries of players this session has heard of.
    void retain_known_players(std::vector<PlayerEntry>& players) const {
        std::erase_if(players, [this](const PlayerEntry& entry) { return !known_players.contains(entry.player_id); });
    }

    // false ends the session.
    bool handle(TownMessage& message) {
        if (auto* assign = std::get_if<town::AssignId>(&message)) {
            // Only the first AssignId is reported and answered with JoinTown; a repeat leaves
            // own_id as it was.
            if (!joined) {
                // An event that does not fit ends the session: with 16 unread events in the queue,
                // the 17th fails here.
                if (!post_town_event(town_event::Assigned{assign->player_id})) return false;
                if (!send_or_fail(town::JoinTown{town_number})) return false;
                own_id = assign->player_id;
            }
            joined = true;
        } else if (auto* j = std::get_if<town::Joined>(&message)) {
            if (j->town_number != town_number) return true;
            known_players.clear();
            if (joined) known_players.insert(own_id);
            // The ids must be collected before the list is moved into the event below.
            for (const auto& entry : j->players) known_players.insert(entry.player_id);
            const std::uint32_t tick = j->roster_tick;
            if (!post_town_event(town_event::Joined{std::move(j->players), j->pose, joined ? own_id : 0})) return false;
            last_tick = tick;
        } else if (auto* rejected = std::get_if<town::Rejected>(&message)) {
            (void)post_town_event(town_event::Rejected{rejected->reason});
        } else if (auto* update = std::get_if<town::PlayerUpdate>(&message)) {
            known_players.insert(update->player_id);
            if (!post_town_event(town_event::PlayerUpdate{update->player_id, update->pose})) return false;
        } else if (auto* roster = std::get_if<town::Roster>(&message)) {
            if (roster->town_number != town_number) return true;
            // The signed difference keeps the order across wraparound: after 0xFFFFFFFF, tick 0
            // gives 1 and is taken, while a repeated tick gives 0 and is skipped.
            if (last_tick && static_cast<std::int32_t>(roster->roster_tick - *last_tick) < 1) return true;
            retain_known_players(roster->players);
            roster_slot->put(TownRoster{roster->roster_tick, std::move(roster->players)});
            last_tick = roster->roster_tick;
        } else if (auto* left = std::get_if<town::PlayerLeft>(&message)) {
            // A later roster that still lists this player loses the entry, until Joined or
            // PlayerUpdate names the id again.
            known_players.erase(left->player_id);
            if (!post_town_event(town_event::PlayerLeft{left->player_id, left->reason})) return false;
        } else if (std::holds_alternative<town::PresenceReset>(message)) {
            (void)post_town_event(town_event::PresenceReset{});
        } else if (auto* disconnect = std::get_if<town::Disconnect>(&message)) {
            (void)post_town_event(town_event::Disconnected{disconnect->reason});
            return false;
        }
        return true;
    }

    // Handles every whole frame buffered; false ends the session.
    bool drain_frames() {
        for (;;) {
            auto next = stream.next();
            if (!next) {
                fail(std::string(next.error().describe()));
                return false;
            }
            if (!*next) return true;
            TownFrame& frame = **next;
            // Numbers must rise but may skip: after 5, a 7 passes and another 5 gives 0 and ends
            // the session. The signed difference also lets 0 follow 0xFFFFFFFF.
            if (last_server_sequence &&
                static_cast<std::int32_t>(frame.sequence - *last_server_sequence) <= 0) {
                fail("stale server sequence");
                return false;
            }
            if (!handle(frame.message)) return false;
            last_server_sequence = frame.sequence;
        }
    }

    void town_session_loop(const platform::SocketAddress& address) {
        // No command is read while connecting, so a close during this call waits for it to return.
        auto connected = platform::TcpSocket::connect(address, timings.connect_timeout);
        if (!connected) {
            fail(connected.error().text);
            return;
        }
        socket = std::move(*connected);
        (void)socket.set_nonblocking(true);
        if (!send_or_fail(town::Hello{})) return;
        last_sent = std::chrono::steady_clock::now();
        std::array<std::uint8_t, TOWN_RECEIVE_BYTES> buffer;
        for (;;) {
            const auto received = socket.receive_available(buffer);
            // A successful read of zero bytes means that the peer has closed its side.
            if ((received && *received == 0) ||
                (!received && received.error().kind == platform::IoErrorKind::NotConnected)) {
                fail("connection closed");
                return;
            }
            if (received) {
                stream.append(std::span(buffer).first(*received));
            } else if (received.error().kind != platform::IoErrorKind::WouldBlock) {
                fail(received.error().text);
                return;
            }
            // Also reached after WouldBlock, so a silent server does not hold up commands, poses
            // or keep-alives.
            if (!drain_frames()) return;

            // Closed is reported only for an empty queue, so a Signal or Leave queued before the
            // scene closed its end is still taken first.
            const auto command = commands.try_recv();
            if (command) {
                if (*command == TownCommand::Leave) {
                    (void)send_town_message(town::Leave{});
                    return;
                }
                if (!send_or_fail(town::Signal{})) return;
            } else if (command.error() == ChannelError::Closed) {
                // The scene closed the session without room for its Leave in the queue: leave all the same.
                (void)send_town_message(town::Leave{});
                return;
            }

            const auto now = std::chrono::steady_clock::now();
            // Poses published between two passes overwrite each other and only the newest is sent.
            // A sent pose restarts the keep-alive timer, a Signal does not; with the default
            // timings KeepAlive follows 1000 ms without a pose.
            if (auto pose = state_slot->take()) {
                if (!send_or_fail(town::StateUpdate{*pose})) return;
                last_sent = now;
            } else if (now - last_sent >= timings.keep_alive) {
                if (!send_or_fail(town::KeepAlive{})) return;
                last_sent = now;
            }
            std::this_thread::sleep_for(timings.pass);
        }
    }
};

}  // namespace

TownSessionHandle& TownSessionHandle::operator=(TownSessionHandle&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined before its member is overwritten: assigning over a
        // joinable std::thread terminates the program.
        close_town_session(*this);
        events = std::move(other.events);
        commands = std::move(other.commands);
        state_slot = std::move(other.state_slot);
        roster_slot = std::move(other.roster_slot);
        thread = std::move(other.thread);
    }
    return *this;
}

TownSessionHandle::~TownSessionHandle() { close_town_session(*this); }

TownSessionHandle spawn_town_session(const platform::SocketAddress& address, std::uint16_t town_number,
                                     TownSessionTimings timings) {
    auto [event_sender, event_receiver] = make_channel<TownEvent>(TOWN_CHANNEL_CAPACITY);
    auto [command_sender, command_receiver] = make_channel<TownCommand>(TOWN_CHANNEL_CAPACITY);
    TownSessionHandle handle;
    handle.events = std::move(event_receiver);
    handle.commands = std::move(command_sender);
    handle.state_slot = std::make_shared<SharedSlot<Pose>>();
    handle.roster_slot = std::make_shared<SharedSlot<TownRoster>>();
    auto loop = std::make_unique<TownLoop>();
    loop->town_number = town_number;
    loop->timings = timings;
    loop->events = std::move(event_sender);
    loop->commands = std::move(command_receiver);
    loop->state_slot = handle.state_slot;
    loop->roster_slot = handle.roster_slot;
    // The address is copied because the thread may outlive the caller's reference. Owning the loop
    // through unique_ptr makes this callable move-only, hence the std::move into the thread.
    auto body = [loop = std::move(loop), address]() mutable {
        // An exception leaving a thread's function would terminate the program, so it is logged
        // and the thread ends normally.
        try {
            loop->town_session_loop(address);
        } catch (const std::exception& e) {
            platform::Logger("ostwend_protocol::town_session").error("town session stopped: {}", e.what());
        }
        // Destroys the worker's channel ends, so the scene reads the events still queued and then
        // Closed.
        loop.reset();
    };
    handle.thread = start_session_thread("cannot start the town presence session thread", std::move(body));
    return handle;
}

void publish_town_state(TownSessionHandle& handle, const Pose& pose) {
    // A closed or default-constructed handle has no slot, and the pose is dropped.
    if (handle.state_slot) handle.state_slot->put(pose);
}

std::optional<TownRoster> take_town_roster(TownSessionHandle& handle) {
    if (!handle.roster_slot) return std::nullopt;
    return handle.roster_slot->take();
}

void close_town_session(TownSessionHandle& handle) {
    (void)handle.commands.try_send(TownCommand::Leave);
    // Closed, the channel ends the thread once it is drained, also when it was full and the Leave did not fit.
    handle.commands.close();
    if (handle.thread) {
        // A moved-from handle can still hold an optional with an empty std::thread in it, and
        // joining that would throw.
        if (handle.thread->joinable()) handle.thread->join();
        handle.thread.reset();
    }
    // With the worker gone nothing more can be posted; unread events are released here. A second
    // close finds everything empty and does nothing.
    handle.events.close();
    handle.state_slot.reset();
    handle.roster_slot.reset();
}

}  // namespace ostwend::protocol
