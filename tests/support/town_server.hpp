#pragma once

// A town presence server of the tests' own on loopback: it accepts clients and lets a test read and write KVTN
// frames, well formed or not, in any split.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostwend::support {

using TownWireBytes = std::vector<std::uint8_t>;

struct TownWireFrame {
    std::uint8_t kind = 0;
    std::uint32_t sequence = 0;
    TownWireBytes body;
};

/// A whole frame, prefix included, with the given header fields.
TownWireBytes town_wire_frame(std::uint8_t kind, std::uint32_t sequence, std::span<const std::uint8_t> body = {},
                              std::uint16_t version = 1);
/// The 21 wire bytes of a pose.
TownWireBytes town_wire_pose(float x, float y, float z, float facing, std::uint8_t mode, std::uint32_t word);
/// A player id followed by a pose.
TownWireBytes town_wire_entry(std::uint32_t id, float x);
/// town u16, tick u32 (and the own pose for Joined), then the count and entries.
TownWireBytes town_wire_list_body(std::uint16_t town, std::uint32_t tick, std::span<const std::uint32_t> ids,
                                  bool with_own_pose);

/// A listening TCP socket on 127.0.0.1 or ::1 at a free port (stored in port), or -1.
int loopback_listener(bool ipv6, std::uint16_t& port);

class TownTestPeer {
public:
    explicit TownTestPeer(int fd) : fd_(fd) {}
    TownTestPeer(TownTestPeer&& other) noexcept;
    TownTestPeer& operator=(TownTestPeer&& other) noexcept;
    ~TownTestPeer();

    /// The next frame from the client; none on a time-out, a closed stream or a malformed frame.
    std::optional<TownWireFrame> read_frame(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    /// Frames until one of kind arrives (others skipped); none when the stream ends or times out first.
    std::optional<TownWireFrame> read_kind(std::uint8_t kind, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    /// Whether the client closed its end within the time-out (frames before the end are skipped).
    bool sees_close(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    bool write(std::span<const std::uint8_t> bytes);
    /// One byte per write, with a short pause between them.
    bool write_bytewise(std::span<const std::uint8_t> bytes);
    void close();

private:
    bool read_exact(std::uint8_t* out, std::size_t n, std::chrono::steady_clock::time_point deadline);
    int fd_ = -1;
};

class TownTestServer {
public:
    explicit TownTestServer(bool ipv6 = false);
    TownTestServer(const TownTestServer&) = delete;
    TownTestServer& operator=(const TownTestServer&) = delete;
    ~TownTestServer();

    /// "127.0.0.1:port" or "[::1]:port".
    std::string address_text() const;
    std::optional<TownTestPeer> accept(std::chrono::milliseconds timeout = std::chrono::seconds(3));

private:
    int fd_ = -1;
    bool ipv6_ = false;
    std::uint16_t port_ = 0;
};

/// A presence server for several clients at once, on a thread of its own. Each connection gets AssignId with the
/// next id (from 1); JoinTown is answered with Joined listing the town's other players (at most two, with their
/// last poses); a StateUpdate goes to the town's other players as PlayerUpdate; Leave (reason 0) or a lost
/// connection (reason 1) reaches them as PlayerLeft. After every join and every departure each player of the town
/// gets a Roster of the others with the next tick. A newcomer's own pose in Joined is `arrival` until it sends
/// one of its own, as a server that places arriving players does.
class TownRelayServer {
public:
    explicit TownRelayServer(bool ipv6 = false, TownWireBytes arrival = town_wire_pose(0, 0, 0, 0, 0, 0));
    TownRelayServer(const TownRelayServer&) = delete;
    TownRelayServer& operator=(const TownRelayServer&) = delete;
    ~TownRelayServer();

    bool ready() const { return fd_ >= 0; }
    std::string address_text() const;
    /// Connections open now.
    int connections() const { return connections_.load(); }
    /// Leave frames received so far.
    int leaves() const { return leaves_.load(); }
    /// StateUpdate frames received so far from the player of this id: a pose published after it reached this
    /// count is the one a later newcomer's Joined lists.
    int state_updates(std::uint32_t player) const;
    /// Sends the player of this id no more PlayerUpdate frames: a test's own peer that only stands where it is put
    /// need not keep up with a run's every pose (its session ends when 16 events wait unread).
    void stop_updates_to(std::uint32_t player);

private:
    void serve();
    int fd_ = -1;
    bool ipv6_ = false;
    std::uint16_t port_ = 0;
    TownWireBytes arrival_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> leaves_{0};
    mutable std::mutex updates_mutex_;
    std::map<std::uint32_t, int> state_updates_;
    std::set<std::uint32_t> unfed_;
    std::thread thread_;
};

}  // namespace ostwend::support
