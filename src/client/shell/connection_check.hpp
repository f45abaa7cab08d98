#pragma once

// The start-up connection check: one TLS connection to the account service, handshake and ALPN, then stop.

#include "platform/tcp_socket.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostwend::client {

/// The release folder's file holding the account server's trust anchor.
inline constexpr std::string_view TRUST_ANCHOR_FILE = "trust-anchor.pem";

/// Connects to address (5 s), verifies the peer against the trust anchor (the tls_ca file, else
/// embedded_anchor) and the server name, and requires the account protocol. The error is the text of
/// the TLS set-up, the network layer or "missing account protocol ALPN".
std::expected<void, std::string> run_connection_check(const platform::SocketAddress& address,
                                                      std::string_view server_name,
                                                      const std::optional<std::filesystem::path>& tls_ca,
                                                      std::string_view embedded_anchor);

}  // namespace ostwend::client
