#include "client/frontend/session_port.hpp"

#include <utility>

namespace ostwend::client {

namespace {

class ThreadSessionPort final : public AccountSessionPort {
public:
    explicit ThreadSessionPort(protocol::AccountSessionHandle handle) : handle_(std::move(handle)) {}

    SessionItem try_recv() override {
        auto event = handle_.events.try_recv();
        if (event) return std::move(*event);
        if (event.error() == protocol::ChannelError::Empty) return SessionNothing{};
        return SessionClosed{};
    }

    std::expected<void, protocol::AccountRequest> send(protocol::AccountRequest request) override {
        return protocol::send_account_request(handle_, std::move(request));
    }

private:
    protocol::AccountSessionHandle handle_;
};

class ThreadCountPort final : public OnlineCountPort {
public:
    explicit ThreadCountPort(protocol::ChannelReceiver<protocol::ServerStatusResult> receiver)
        : receiver_(std::move(receiver)) {}

    OnlineCountItem try_recv() override {
        auto result = receiver_.try_recv();
        if (result) {
            if (!result->answered || result->value < 0) return std::optional<std::uint32_t>{};
            return std::optional<std::uint32_t>(static_cast<std::uint32_t>(result->value));
        }
        if (result.error() == protocol::ChannelError::Empty) return SessionNothing{};
        return SessionClosed{};
    }

private:
    protocol::ChannelReceiver<protocol::ServerStatusResult> receiver_;
};

}  // namespace

std::uint64_t system_wall_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

FrontendServices system_frontend_services(protocol::AccountSessionTimings timings) {
    return FrontendServices{
        .now = [] { return std::chrono::steady_clock::now(); },
        .wall_ms = system_wall_ms,
        .spawn_session =
            [timings](protocol::AccountSessionTarget target, protocol::AccountRequest first) {
                return std::unique_ptr<AccountSessionPort>(std::make_unique<ThreadSessionPort>(
                    protocol::spawn_account_session(std::move(target), std::move(first), timings)));
            },
        .spawn_count_query =
            [timings](protocol::AccountSessionTarget target) {
                return std::unique_ptr<OnlineCountPort>(std::make_unique<ThreadCountPort>(
                    protocol::start_server_status_probe(std::move(target), timings)));
            },
        .fill_nonce = protocol::random_nonce,
    };
}

std::string verified_peer_name(const AccountConnection& connection) {
    if (connection.server_name && !connection.server_name->empty()) return *connection.server_name;
    // "a.b.c.d:port" or "[v6]:port" without its port and brackets.
    std::string text = connection.address.to_string();
    text.erase(text.rfind(':'));
    if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
    return text;
}

std::expected<protocol::AccountSessionTarget, protocol::TlsSetupError> account_session_target(
    const AccountConnection& connection) {
    std::string pem;
    if (connection.trust_anchor_path) {
        auto read = protocol::read_trust_anchor_file(*connection.trust_anchor_path);
        if (!read) return std::unexpected(read.error());
        pem = std::move(*read);
    } else {
        pem = connection.built_in_anchor;
    }
    auto config = protocol::account_tls_config(pem);
    if (!config) return std::unexpected(config.error());
    return protocol::AccountSessionTarget{.address = connection.address,
                                          .server_name = verified_peer_name(connection),
                                          .config = std::move(*config)};
}

}  // namespace ostwend::client
