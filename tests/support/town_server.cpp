/*
 * Builds and reads KVTN frames and supplies the loopback TCP endpoints that carry them. The put
 * and pose helpers are layered into bodies, and town_wire_frame wraps a body in the header that
 * both readers here take apart again. TownTestServer hands out one TownTestPeer per accepted
 * connection, driven by the calling thread under deadlines. TownRelayServer runs its own poll loop
 * on a thread that alone owns the client list. What a test sees of that loop crosses over through
 * atomics or under updates_mutex_, and the destructor must stop and join the thread before the
 * listener is closed.
 */
#include "support/town_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace ostwend::support {

namespace {

// Most significant byte first, so 0x01020304 is appended as 01 02 03 04. The shift is signed so
// that the loop can end by going below zero.
void town_wire_put32(TownWireBytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Clamped at zero because poll takes a negative time-out as "wait for ever". With the deadline
// past, a caller still polls once without blocking and so picks up data that is already there.
int town_wire_ms_left(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// send may take only part of the bytes, so the span is moved past what was taken until nothing is
// left. MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
// would end the whole test process by default.
bool town_wire_write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

struct TownRelayClient {
    // Set to -1 on departure; the entry itself stays in the list until the end of the serving
    // pass, so that indices keep matching the poll array.
    int fd = -1;
    std::uint32_t id = 0;
    // Empty until the first join, and a client without a town is nobody's peer.
    std::optional<std::uint16_t> town;
    TownWireBytes pose;
    // Received bytes that do not yet make up a whole frame.
    TownWireBytes in;
    std::uint32_t sequence = 1;  // of the frames this client receives
};

}  // namespace

TownWireBytes town_wire_frame(std::uint8_t kind, std::uint32_t sequence, std::span<const std::uint8_t> body,
                              std::uint16_t version) {
    TownWireBytes out;
    // The prefix counts what follows it, not itself: a 21-byte body gives 12 + 21 = 33, and 37
    // bytes on the wire.
    town_wire_put32(out, static_cast<std::uint32_t>(12 + body.size()));
    for (const char c : std::string_view("KVTN")) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(version >> 8));
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back(kind);
    // read_frame rejects a frame in which this byte is not zero.
    out.push_back(0);
    town_wire_put32(out, sequence);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Four floats, one mode byte and a 32-bit word make 16 + 1 + 4 = 21 bytes, the only size the relay
// accepts as a pose. Floats travel as their bit pattern, so 1.0f goes out as 3F 80 00 00.
TownWireBytes town_wire_pose(float x, float y, float z, float facing, std::uint8_t mode, std::uint32_t word) {
    TownWireBytes out;
    for (const float f : {x, y, z, facing}) town_wire_put32(out, std::bit_cast<std::uint32_t>(f));
    out.push_back(mode);
    town_wire_put32(out, word);
    return out;
}

// Takes 4 + 21 = 25 bytes. Only the id and x vary; the other pose fields are fixed.
TownWireBytes town_wire_entry(std::uint32_t id, float x) {
    TownWireBytes out;
    town_wire_put32(out, id);
    const auto pose = town_wire_pose(x, 2.0f, 3.0f, 0.5f, 1, 0);
    out.insert(out.end(), pose.begin(), pose.end());
    return out;
}

TownWireBytes town_wire_list_body(std::uint16_t town, std::uint32_t tick, std::span<const std::uint32_t> ids,
                                  bool with_own_pose) {
    TownWireBytes out{static_cast<std::uint8_t>(town >> 8), static_cast<std::uint8_t>(town)};
    town_wire_put32(out, tick);
    if (with_own_pose) {
        const auto pose = town_wire_pose(9.0f, 9.0f, 0.0f, 0.0f, 0, 0);
        out.insert(out.end(), pose.begin(), pose.end());
    }
    // The count is a single byte, so it can describe at most 255 ids.
    out.push_back(static_cast<std::uint8_t>(ids.size()));
    for (const auto id : ids) {
        // Each player stands at an x equal to its id, so id 7 is at 7.0 and entries can be told
        // apart by pose as well.
        const auto entry = town_wire_entry(id, static_cast<float>(id));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this peer.
TownTestPeer::TownTestPeer(TownTestPeer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TownTestPeer& TownTestPeer::operator=(TownTestPeer&& other) noexcept {
    // Without this test a self-move would close the connection it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TownTestPeer::~TownTestPeer() { close(); }

void TownTestPeer::close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    fd_ = -1;
}

// recv may return less than was asked for, so it repeats until n bytes are in, all under one
// deadline. With n at 0 it succeeds without touching the socket, which is how a frame with an
// empty body gets through.
bool TownTestPeer::read_exact(std::uint8_t* out, std::size_t n, std::chrono::steady_clock::time_point deadline) {
    while (n > 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, town_wire_ms_left(deadline)) <= 0) return false;
        const ssize_t got = ::recv(fd_, out, n, 0);
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<TownWireFrame> TownTestPeer::read_frame(std::chrono::milliseconds timeout) {
    // One deadline covers header and body, so a slow body cannot extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint8_t head[16];
    if (!read_exact(head, sizeof head, deadline)) return std::nullopt;
    const std::uint32_t length = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                 (std::uint32_t{head[2]} << 8) | head[3];
    // The lower bound keeps length - 12 from wrapping round, and the upper one limits a body to
    // 500 bytes. Bytes 8 and 9 must hold version 1. A rejected header leaves its body unread, so
    // the stream is then no longer at a frame boundary.
    if (length < 12 || length > 512 || std::memcmp(head + 4, "KVTN", 4) != 0 || head[8] != 0 || head[9] != 1 ||
        head[11] != 0) {
        return std::nullopt;
    }
    TownWireFrame frame;
    frame.kind = head[10];
    frame.sequence = (std::uint32_t{head[12]} << 24) | (std::uint32_t{head[13]} << 16) |
                     (std::uint32_t{head[14]} << 8) | head[15];
    frame.body.resize(length - 12);
    if (!read_exact(frame.body.data(), frame.body.size(), deadline)) return std::nullopt;
    return frame;
}

std::optional<TownWireFrame> TownTestPeer::read_kind(std::uint8_t kind, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each read gets only the time still left, so skipped frames use up the same time-out.
    while (auto frame = read_frame(std::chrono::milliseconds(town_wire_ms_left(deadline)))) {
        if (frame->kind == kind) return frame;
    }
    return std::nullopt;
}

bool TownTestPeer::sees_close(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint8_t scratch[256];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, town_wire_ms_left(deadline)) <= 0) return false;
        const ssize_t got = ::recv(fd_, scratch, sizeof scratch, 0);
        // The end of the stream also counts as readable for poll, and recv then returns 0 once any
        // earlier data is drained.
        if (got == 0) return true;
        // A reset is a close too: TCP can send one when a socket is closed with data still unread.
        if (got < 0) return errno == ECONNRESET;
    }
}

bool TownTestPeer::write(std::span<const std::uint8_t> bytes) { return town_wire_write_all(fd_, bytes); }

bool TownTestPeer::write_bytewise(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!write(bytes.subspan(i, 1))) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

int loopback_listener(bool ipv6, std::uint16_t& port) {
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // Zeroed, so the port passed to bind is 0 and the system picks a free one, which getsockname
    // then reads back.
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *a;
    }
    // Listening starts before the port is known to anyone, so a client can connect before accept
    // is called. On failure port keeps its old value.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return fd;
}

TownTestServer::TownTestServer(bool ipv6) : ipv6_(ipv6) { fd_ = loopback_listener(ipv6, port_); }

TownTestServer::~TownTestServer() {
    if (fd_ >= 0) ::close(fd_);
}

std::string TownTestServer::address_text() const {
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

std::optional<TownTestPeer> TownTestServer::accept(std::chrono::milliseconds timeout) {
    // A listener that could not be opened shows up here as no peer, not as an exception.
    if (fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    // Waiting in poll first is what puts a time limit on the otherwise blocking accept.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return std::nullopt;
    return TownTestPeer(client);
}

TownRelayServer::TownRelayServer(bool ipv6, TownWireBytes arrival) : ipv6_(ipv6), arrival_(std::move(arrival)) {
    fd_ = loopback_listener(ipv6, port_);
    // The thread starts only after the listener and the arrival pose are in place, since serve
    // reads both. Without a listener there is no thread.
    if (fd_ >= 0) thread_ = std::thread([this] { serve(); });
}

// The loop sees the flag after at most one 20 ms poll wait plus the work in hand. The listener is
// closed after the join because the thread still polls and accepts on it until then.
TownRelayServer::~TownRelayServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string TownRelayServer::address_text() const {
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

int TownRelayServer::state_updates(std::uint32_t player) const {
    std::lock_guard lock(updates_mutex_);
    const auto found = state_updates_.find(player);
    return found == state_updates_.end() ? 0 : found->second;
}

// The id need not be connected yet. An update that has already passed the check in serve can still
// arrive after this returns.
void TownRelayServer::stop_updates_to(std::uint32_t player) {
    std::lock_guard lock(updates_mutex_);
    unfed_.insert(player);
}

// Each pass polls, reads every ready client, drops the departed and then accepts at most one
// newcomer. Kinds 2, 3 and 6 come in; 7, 8, 10, 11 and 12 go out.
void TownRelayServer::serve() {
    std::vector<TownRelayClient> clients;
    std::uint32_t next_id = 1;
    std::uint32_t tick = 0;

    const auto send_to = [](TownRelayClient& to, std::uint8_t kind, const TownWireBytes& body) {
        // A client that has gone is noticed by its next read.
        (void)town_wire_write_all(to.fd, town_wire_frame(kind, to.sequence++, body));
    };
    // The pointers lead into clients, so they hold only while that vector neither grows nor
    // shrinks. A client without a town matches nobody, because a peer must have one.
    const auto others = [&](const TownRelayClient& of) {
        std::vector<TownRelayClient*> found;
        for (auto& c : clients) {
            if (c.fd >= 0 && c.id != of.id && c.town && c.town == of.town) found.push_back(&c);
        }
        return found;
    };
    const auto list_of = [&](const TownRelayClient& of) {
        const auto peers = others(of);
        // Count and entries are capped alike; peers come in order of connection, so the two
        // longest connected are listed.
        TownWireBytes out{static_cast<std::uint8_t>(std::min<std::size_t>(peers.size(), 2))};
        for (std::size_t i = 0; i < peers.size() && i < 2; ++i) {
            town_wire_put32(out, peers[i]->id);
            out.insert(out.end(), peers[i]->pose.begin(), peers[i]->pose.end());
        }
        return out;
    };
    const auto town_head = [&](std::uint16_t town) {
        TownWireBytes out{static_cast<std::uint8_t>(town >> 8), static_cast<std::uint8_t>(town)};
        town_wire_put32(out, tick);
        return out;
    };
    const auto send_rosters = [&](std::uint16_t town) {
        // Raised once per round, so all players of the town get the same tick. A Joined sent just
        // before carries the previous one: the first join gets tick 0 and then a roster with tick
        // 1.
        ++tick;
        for (auto& c : clients) {
            if (c.fd < 0 || c.town != town) continue;
            auto body = town_head(town);
            const auto list = list_of(c);
            body.insert(body.end(), list.begin(), list.end());
            send_to(c, 11, body);
        }
    };
    const auto depart = [&](TownRelayClient& c, std::uint8_t reason) {
        // Peers are told before the connection is dropped from the town.
        for (auto* peer : others(c)) {
            TownWireBytes body;
            town_wire_put32(body, c.id);
            body.push_back(reason);
            send_to(*peer, 12, body);
        }
        ::close(c.fd);
        // Must come before the rosters go out, or the departed player would be listed and written
        // to.
        c.fd = -1;
        --connections_;
        if (c.town) send_rosters(*c.town);
    };
    const auto handle = [&](TownRelayClient& c, std::uint8_t kind, const TownWireBytes& body) {
        if (kind == 2 && body.size() == 2) {
            // Set before list_of runs, which finds peers by comparing towns.
            c.town = static_cast<std::uint16_t>((body[0] << 8) | body[1]);
            auto joined = town_head(*c.town);
            joined.insert(joined.end(), c.pose.begin(), c.pose.end());
            const auto list = list_of(c);
            joined.insert(joined.end(), list.begin(), list.end());
            send_to(c, 8, joined);
            send_rosters(*c.town);
        } else if (kind == 3 && body.size() == 21) {
            // Stored before the count goes up, so whoever sees the new count can rely on the new
            // pose.
            c.pose = body;
            {
                std::lock_guard lock(updates_mutex_);
                ++state_updates_[c.id];
            }
            for (auto* peer : others(c)) {
                {
                    // Held for the lookup alone, so a slow send never blocks a test that is asking
                    // for its counts.
                    std::lock_guard lock(updates_mutex_);
                    if (unfed_.contains(peer->id)) continue;
                }
                TownWireBytes update;
                town_wire_put32(update, c.id);
                update.insert(update.end(), body.begin(), body.end());
                send_to(*peer, 10, update);
            }
        } else if (kind == 6) {
            ++leaves_;
            depart(c, 0);
        }
    };

    while (!stop_) {
        // Rebuilt on every pass: the listener is at index 0 and client i at i + 1.
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            auto& c = clients[i];
            if (c.fd < 0 || (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            std::uint8_t chunk[4096];
            const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                depart(c, 1);
                continue;
            }
            c.in.insert(c.in.end(), chunk, chunk + got);
            // One read may bring several frames or a part of one. A departure inside handle sets
            // fd to -1 and ends the loop.
            while (c.fd >= 0 && c.in.size() >= 4) {
                const std::uint32_t length = (std::uint32_t{c.in[0]} << 24) | (std::uint32_t{c.in[1]} << 16) |
                                             (std::uint32_t{c.in[2]} << 8) | c.in[3];
                if (length < 12 || length > 512 || std::memcmp(c.in.data() + 4, "KVTN", 4) != 0) {
                    depart(c, 1);
                    break;
                }
                // The rest of the frame comes with a later read; the bytes stay buffered.
                if (c.in.size() < length + 4) break;
                const std::uint8_t kind = c.in[10];
                // The body runs from offset 16 to the end of the frame: length 33 gives bytes 16
                // to 36, and 37 bytes are then erased. It is copied first because the erase moves
                // the buffer.
                const TownWireBytes body(c.in.begin() + 16, c.in.begin() + 4 + length);
                c.in.erase(c.in.begin(), c.in.begin() + 4 + length);
                handle(c, kind, body);
            }
        }
        // Left until after the client loop, since erasing earlier would shift clients against
        // their poll entries.
        std::erase_if(clients, [](const TownRelayClient& c) { return c.fd < 0; });
        // Accepting comes last because a newcomer has no entry in this pass's poll array. Ids
        // count upward and are not reused.
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(fd_, nullptr, nullptr);
            if (fd >= 0) {
                ++connections_;
                clients.push_back({.fd = fd, .id = next_id++, .pose = arrival_});
                TownWireBytes id;
                town_wire_put32(id, clients.back().id);
                send_to(clients.back(), 7, id);
            }
        }
    }
    for (auto& c : clients) {
        if (c.fd >= 0) ::close(c.fd);
    }
}

}  // namespace ostwend::support
