#pragma once

// The account session: one TLS connection on a worker thread, one request and one response at a time, talking
// to the front end through a request channel and an event channel. Also the login screen's server status probe.

#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"
#include "protocol/client.hpp"
#include "protocol/client/channel.hpp"
#include "protocol/client/session_thread.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace ostwend::protocol {

inline constexpr std::size_t ACCOUNT_EVENT_CAPACITY = 16;
inline constexpr std::size_t ACCOUNT_REQUEST_CAPACITY = 8;

namespace account_event {
struct Response {
    AccountResponse response;
};
struct Connected {};
struct ConnectFailed {};
struct SessionFailed {};
}  // namespace account_event

using AccountEvent = std::variant<account_event::Response, account_event::Connected, account_event::ConnectFailed,
                                  account_event::SessionFailed>;

struct AccountSessionTimings {
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds socket_timeout{10000};
    std::chrono::milliseconds idle_wait{250};
    std::chrono::milliseconds liveness_timeout{1};
};

struct AccountSessionTarget {
    SocketAddress address;
    std::string server_name;  // for certificate verification only
    std::shared_ptr<const TlsClientConfig> config;
};

/// Held by the front end; destroying it closes the session.
struct AccountSessionHandle {
    ChannelReceiver<AccountEvent> events;
    std::optional<ChannelSender<AccountRequest>> requests;
    std::shared_ptr<SessionStop> stop;
    std::optional<std::thread> thread;

    AccountSessionHandle() = default;
    AccountSessionHandle(AccountSessionHandle&&) noexcept = default;
    AccountSessionHandle& operator=(AccountSessionHandle&&) noexcept;
    ~AccountSessionHandle();
};

AccountSessionHandle spawn_account_session(AccountSessionTarget target, std::optional<AccountRequest> first_request,
                                           AccountSessionTimings timings = {});
/// Queues the request without waiting, or gives it back (queue full, handle closing, worker gone).
std::expected<void, AccountRequest> send_account_request(AccountSessionHandle& handle, AccountRequest request);
/// Closes the request channel and the event channel, stops the worker (a request still queued is not sent, an
/// exchange under way is cut off) and joins it.
void close_account_session(AccountSessionHandle& handle);

struct ServerStatusResult {
    bool answered = false;
    std::int32_t value = 0;  // meaningless unless answered
    friend bool operator==(const ServerStatusResult&, const ServerStatusResult&) = default;
};

/// Starts a probe on a thread of its own; its one result arrives on the returned receiver.
ChannelReceiver<ServerStatusResult> start_server_status_probe(AccountSessionTarget target,
                                                              AccountSessionTimings timings = {});
/// Stops every probe still running and joins it, waiting a second at most for one still connecting (at shutdown).
void join_server_status_probes();

}  // namespace ostwend::protocol
