#pragma once

// The town presence session: one plain TCP connection on a thread of its own, exchanging events, commands, the
// local pose and the latest roster with the town scene.

#include "platform/tcp_socket.hpp"
#include "protocol/client/channel.hpp"
#include "protocol/codec/town_frame.hpp"
#include "protocol/codec/town_stream.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace ostwend::protocol {

inline constexpr std::size_t TOWN_CHANNEL_CAPACITY = 16;

enum class TownCommand : std::uint8_t { Signal = 0, Leave = 1 };

namespace town_event {
struct Assigned {
    std::uint32_t player_id = 0;
};
struct Joined {
    std::vector<PlayerEntry> players;
    Pose own_pose;
    std::uint32_t own_id = 0;  // 0 when no id was assigned yet
};
struct PlayerUpdate {
    std::uint32_t player_id = 0;
    Pose pose;
};
struct PlayerLeft {
    std::uint32_t player_id = 0;
    std::uint8_t reason = 0;
};
struct PresenceReset {};
struct Rejected {
    std::uint8_t reason = 0;
};
struct Disconnected {
    std::uint8_t reason = 0;
};
struct Failed {
    std::string text;
};
}  // namespace town_event

using TownEvent = std::variant<town_event::Assigned, town_event::Joined, town_event::PlayerUpdate,
                               town_event::PlayerLeft, town_event::PresenceReset, town_event::Rejected,
                               town_event::Disconnected, town_event::Failed>;

struct TownRoster {
    std::uint32_t roster_tick = 0;
    std::vector<PlayerEntry> players;
};

struct TownSessionTimings {
    std::chrono::milliseconds connect_timeout{3000};
    std::chrono::milliseconds keep_alive{1000};
    std::chrono::milliseconds pass{2};
};

/// Owned by the town scene; destroying it closes the session.
struct TownSessionHandle {
    ChannelReceiver<TownEvent> events;
    ChannelSender<TownCommand> commands;
    std::shared_ptr<SharedSlot<Pose>> state_slot;
    std::shared_ptr<SharedSlot<TownRoster>> roster_slot;
    std::optional<std::thread> thread;

    TownSessionHandle() = default;
    TownSessionHandle(TownSessionHandle&&) noexcept = default;
    TownSessionHandle& operator=(TownSessionHandle&&) noexcept;
    ~TownSessionHandle();
};

TownSessionHandle spawn_town_session(const platform::SocketAddress& address, std::uint16_t town_number,
                                     TownSessionTimings timings = {});
/// Overwrites the pose the thread sends next.
void publish_town_state(TownSessionHandle& handle, const Pose& pose);
/// Takes the newest roster, leaving the slot empty.
std::optional<TownRoster> take_town_roster(TownSessionHandle& handle);
/// Asks the thread to leave and joins it; returns at once when it has ended.
void close_town_session(TownSessionHandle& handle);

}  // namespace ostwend::protocol
