#pragma once

// What the front end needs of the account session threads: an event source it polls without waiting, a request
// sink that never blocks, the online-count query, the two clocks, and the TLS set-up of every start.

#include "protocol/client.hpp"
#include "protocol/client/account_session.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace ostwend::client {

class StepPacing;

struct SessionNothing {};
struct SessionClosed {};

using SessionItem = std::variant<SessionNothing, protocol::AccountEvent, SessionClosed>;

/// A running account session; dropping it ends the session.
class AccountSessionPort {
public:
    virtual ~AccountSessionPort() = default;
    virtual SessionItem try_recv() = 0;
    /// Queues the request, or gives it back when the session cannot take it.
    virtual std::expected<void, protocol::AccountRequest> send(protocol::AccountRequest request) = 0;
};

/// The answer of an online-count query: the count, or none when the server gave none.
using OnlineCountItem = std::variant<SessionNothing, std::optional<std::uint32_t>, SessionClosed>;

class OnlineCountPort {
public:
    virtual ~OnlineCountPort() = default;
    virtual OnlineCountItem try_recv() = 0;
};

struct FrontendServices {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<std::uint64_t()> wall_ms;  // since 1970; 0 before
    std::function<std::unique_ptr<AccountSessionPort>(protocol::AccountSessionTarget, protocol::AccountRequest)>
        spawn_session;
    std::function<std::unique_ptr<OnlineCountPort>(protocol::AccountSessionTarget)> spawn_count_query;
    /// The nonces of the character and transfer requests; none when the random source fails. Empty: the
    /// system's cryptographic source.
    std::function<std::optional<protocol::Nonce>()> fill_nonce;
};

/// The system clocks and the real session threads. With a pacing, the clocks are the pacing's and every port
/// makes the paced run wait for its outstanding answers.
FrontendServices system_frontend_services(protocol::AccountSessionTimings timings = {},
                                          std::shared_ptr<StepPacing> pacing = nullptr);

/// The system clock in milliseconds since 1970, 0 before.
std::uint64_t system_wall_ms();

/// Where and how the front end reaches the account server.
struct AccountConnection {
    protocol::SocketAddress address;
    std::optional<std::string> server_name;  // none: the peer is checked against the address's IP
    std::optional<std::filesystem::path> trust_anchor_path;  // read again at every start
    std::string built_in_anchor;                             // PEM
};

/// The name the peer's certificate is checked against: the server name, else the address's IP text.
std::string verified_peer_name(const AccountConnection& connection);

/// The configuration of one start: the trust anchor file (or the built-in one) and the account ALPN.
std::expected<protocol::AccountSessionTarget, protocol::TlsSetupError> account_session_target(
    const AccountConnection& connection);

}  // namespace ostwend::client
