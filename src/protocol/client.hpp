#pragma once

// The account connection: TLS client configuration, connection set-up, handshake with the account
// protocol's ALPN identifier, and secure frames.

#include "platform/tcp_socket.hpp"
#include "protocol/admission/message.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::protocol {

using platform::IoError;
using platform::SocketAddress;

inline constexpr std::size_t SECURE_FRAME_LIMIT = 16384;
inline constexpr std::string_view ACCOUNT_ALPN = "ostwend-account-v2";

// Io is the trust-anchor file's failure; Network a socket's, reported with the network layer's own text.
enum class TlsSetupErrorKind : std::uint8_t { Tls, Io, NoCertificates, InvalidCertificate, InvalidServerName, Network };

// A trust-anchor file holds a few PEM certificates; anything larger is not one.
inline constexpr std::uint64_t TRUST_ANCHOR_MAX_BYTES = 1ull << 20;

/// A failure to build the TLS configuration or to set up the connection.
struct TlsSetupError {
    TlsSetupErrorKind kind = TlsSetupErrorKind::Tls;
    std::string detail;  // the TLS library's or the I/O error's own text

    /// "TLS configuration error: {}", "TLS file error: {}", a network error's own text or the fixed text of the
    /// other kinds.
    std::string text() const;
    friend bool operator==(const TlsSetupError&, const TlsSetupError&) = default;
};

/// The PEM text of a `--tls-ca` file, or an Io error with the reading's text (a regular file of at most
/// TRUST_ANCHOR_MAX_BYTES, opened without blocking).
std::expected<std::string, TlsSetupError> read_trust_anchor_file(const std::filesystem::path& path);

/// An immutable TLS client configuration shared by every connection made from it.
class TlsClientConfig;

/// The configuration trusting exactly the certificates of the PEM text, offering only the account ALPN.
std::expected<std::shared_ptr<const TlsClientConfig>, TlsSetupError> account_tls_config(std::string_view pem);

/// A TLS client connection with its TCP socket.
class AccountStream {
public:
    AccountStream(AccountStream&&) noexcept;
    AccountStream& operator=(AccountStream&&) noexcept;
    ~AccountStream();

    platform::TcpSocket& socket();

    /// Reads up to buffer.size() plaintext bytes; 0 is a clean end (the server's closure alert).
    std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer);
    /// Processes the TLS records already sent (tickets, key updates) within the socket's receive time-out: true
    /// when application data or the server's closure is waiting, false when nothing is.
    std::expected<bool, IoError> idle_traffic();
    /// Writes all of bytes.
    std::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
    /// Bounds every later socket wait of the stream as a whole, not only each single read or write: once the
    /// deadline has passed, reads and writes fail as timed out. None lifts the bound.
    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);

    struct State;

private:
    friend std::expected<AccountStream, TlsSetupError> connect_account_stream(
        const SocketAddress&, std::string_view, std::shared_ptr<const TlsClientConfig>, std::chrono::milliseconds);
    friend std::expected<void, IoError> complete_account_handshake(AccountStream&);
    explicit AccountStream(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

/// A connected stream whose handshake has not run yet, or the set-up failure.
std::expected<AccountStream, TlsSetupError> connect_account_stream(const SocketAddress& address,
                                                                   std::string_view server_name,
                                                                   std::shared_ptr<const TlsClientConfig> config,
                                                                   std::chrono::milliseconds timeout);

/// Runs the handshake; fails with "missing account protocol ALPN" unless the server chose the account protocol.
std::expected<void, IoError> complete_account_handshake(AccountStream& stream);

/// One secure frame's payload (1 to limit bytes, wiped when released), or "invalid secure frame length" and read
/// errors.
std::expected<SecretBytes, IoError> read_secure_frame(AccountStream& stream, std::size_t limit);

/// Writes message as one secure frame; fails with "secure frame exceeds limit" past the frame limit.
std::expected<void, IoError> write_secure_frame(AccountStream& stream, std::span<const std::uint8_t> message);

}  // namespace ostwend::protocol
