/*
 * Opens one TLS stream to the account service, completes the handshake and drops the stream on
 * return, so success carries no value. The stages run in order, and the first that fails ends the
 * check with its error text.
 */
#include "client/shell/connection_check.hpp"

#include "protocol/client.hpp"

#include <chrono>

namespace ostwend::client {

using namespace std::chrono_literals;

std::expected<void, std::string> run_connection_check(const platform::SocketAddress& address,
                                                      std::string_view server_name,
                                                      const std::optional<std::filesystem::path>& tls_ca,
                                                      std::string_view embedded_anchor) {
    std::string pem(embedded_anchor);
    // A tls_ca file replaces the embedded anchor entirely; if it cannot be read, the check fails
    // instead of falling back.
    if (tls_ca) {
        auto text = protocol::read_trust_anchor_file(*tls_ca);
        if (!text) return std::unexpected(text.error().text());
        pem = std::move(*text);
    }
    auto config = protocol::account_tls_config(pem);
    if (!config) return std::unexpected(config.error().text());
    auto stream = protocol::connect_account_stream(address, server_name, *config, 5s);
    if (!stream) return std::unexpected(stream.error().text());
    // These limit each single receive and send; a socket that rejects either setting fails the
    // check.
    if (auto r = stream->socket().set_receive_timeout(5000ms); !r) return std::unexpected(r.error().text);
    if (auto r = stream->socket().set_send_timeout(5s); !r) return std::unexpected(r.error().text);
    // The handshake as a whole, not only each read, ends within the time-out.
    stream->set_deadline(std::chrono::steady_clock::now() + 5s);
    if (auto r = protocol::complete_account_handshake(*stream); !r) return std::unexpected(r.error().text);
    return {};
}

}  // namespace ostwend::client
