#pragma once

// TCP sockets with time-outs, our stand-in for the Windows socket layer.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ostwend::platform {

/// An IPv4 or IPv6 address with a port.
struct SocketAddress {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> address{};  // IPv4 uses the first four bytes
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;

    static SocketAddress ipv4(std::array<std::uint8_t, 4> a, std::uint16_t port);
    /// "a.b.c.d:port" or "[v6]:port"; none when the text is not such a literal.
    static std::optional<SocketAddress> parse(std::string_view text);
    /// The address as "a.b.c.d:port" or "[v6]:port".
    std::string to_string() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

enum class IoErrorKind : std::uint8_t {
    TimedOut,
    WouldBlock,
    Interrupted,
    UnexpectedEof,
    WriteZero,
    InvalidData,
    InvalidInput,
    ConnectionReset,
    NotConnected,  // the connection is shut down or was never made
    Other,
};

/// An I/O failure with the text shown to the user.
struct IoError {
    IoErrorKind kind = IoErrorKind::Other;
    std::string text;

    /// The error of an errno value, with the system's own text.
    static IoError from_errno(int error_number);
    friend bool operator==(const IoError&, const IoError&) = default;
};

/// An owned TCP socket; closed on destruction.
class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    TcpSocket(TcpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    /// A socket connected to address within the time-out, or the failure (a time-out is TimedOut).
    static std::expected<TcpSocket, IoError> connect(const SocketAddress& address, std::chrono::milliseconds timeout);

    std::expected<void, IoError> set_nodelay(bool on);
    /// Read and write time-outs; zero means none.
    std::expected<void, IoError> set_receive_timeout(std::chrono::milliseconds timeout);
    std::expected<void, IoError> set_send_timeout(std::chrono::milliseconds timeout);

    /// Receives up to buffer.size() bytes; 0 is the end of the stream.
    std::expected<std::size_t, IoError> receive(std::span<std::uint8_t> buffer);
    /// Sends some of bytes, never raising SIGPIPE on a closed peer.
    std::expected<std::size_t, IoError> send(std::span<const std::uint8_t> bytes);
    /// Puts the socket into or out of non-blocking mode.
    std::expected<void, IoError> set_nonblocking(bool on);
    /// Receives what is already here without waiting; nothing waiting is WouldBlock.
    std::expected<std::size_t, IoError> receive_available(std::span<std::uint8_t> buffer);
    /// Sends what the socket takes at once (no SIGPIPE); a full send buffer is WouldBlock.
    std::expected<std::size_t, IoError> send_available(std::span<const std::uint8_t> bytes);
    /// Looks at the next byte without taking it; 0 is the end of the stream.
    std::expected<std::size_t, IoError> peek_byte();

    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    /// Ends both directions of the connection on fd (left open), so that a thread blocked on it returns.
    static void shut_down(int fd);

private:
    int fd_ = -1;
};

}  // namespace ostwend::platform
