/*
 * Wraps POSIX TCP sockets so that failures come back as IoError values built from errno. connect
 * opens the socket non-blocking to bound the wait, then returns it in blocking mode, where receive
 * and send obey the time-outs set on the descriptor. The plain calls report an expired wait as
 * TimedOut, while the "available" calls do not wait and report WouldBlock. Interrupted sends and
 * receives are retried, and either may move fewer bytes than asked, so callers must loop.
 */
#include "platform/tcp_socket.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ostwend::platform {

namespace {

// The several errno values of a lost or missing connection are folded together here, so callers
// can test the kind and keep the text for display. Values without a case, such as ECONNREFUSED,
// become Other.
IoErrorKind kind_of_errno(int error_number) {
    switch (error_number) {
    case EAGAIN: return IoErrorKind::WouldBlock;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    case EINTR: return IoErrorKind::Interrupted;
    case ECONNRESET:
    case EPIPE: return IoErrorKind::ConnectionReset;
    case ENOTCONN:
    case ESHUTDOWN: return IoErrorKind::NotConnected;
    default: return IoErrorKind::Other;
    }
}

// The number is read into an unsigned so that 65536 is seen as too large instead of wrapping to 0.
// The end check refuses trailing text such as "80x"; signs and leading spaces are refused too,
// while port 0 is accepted.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::expected<void, IoError> set_timeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval tv{};
    // The time is split into whole seconds and the rest in microseconds: 1500 ms becomes 1 s and
    // 500000 us.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

// Shared by the receiving calls, which differ only in their flags. A result of 0 is passed on as
// success, so callers must treat it as the end of the stream.
std::expected<std::size_t, IoError> receive_flags(int fd, std::span<std::uint8_t> buffer, int flags) {
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), flags);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        IoError error = IoError::from_errno(errno);
        // A receive time-out surfaces as EAGAIN on a blocking socket.
        if (error.kind == IoErrorKind::WouldBlock && !(flags & MSG_DONTWAIT))
            error = {IoErrorKind::TimedOut, "receive timed out"};
        return std::unexpected(std::move(error));
    }
}

}  // namespace

// The twelve bytes left over stay zero, so the defaulted comparison finds equal IPv4 addresses
// equal.
SocketAddress SocketAddress::ipv4(std::array<std::uint8_t, 4> a, std::uint16_t port) {
    SocketAddress s;
    std::copy(a.begin(), a.end(), s.address.begin());
    s.port = port;
    return s;
}

// Splits host from port, then lets inet_pton judge the host, so names are not resolved. In
// "[::1]:80" the bracket closes at 4, the host is "::1" and the port text starts at 6. An IPv6
// address without brackets is split at its last colon and then fails as IPv4. scope_id stays 0.
std::optional<SocketAddress> SocketAddress::parse(std::string_view text) {
    SocketAddress s;
    std::string host;
    std::string_view port_text;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // The bounds test must come before text[close + 1], since the bracket may be the last
        // character.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        host = std::string(text.substr(1, close - 1));
        port_text = text.substr(close + 2);
        s.ipv6 = true;
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, colon));
        port_text = text.substr(colon + 1);
    }
    const auto port = parse_port(port_text);
    if (!port) return std::nullopt;
    s.port = *port;
    if (s.ipv6) {
        if (::inet_pton(AF_INET6, host.c_str(), s.address.data()) != 1) return std::nullopt;
    } else if (::inet_pton(AF_INET, host.c_str(), s.address.data()) != 1) {
        return std::nullopt;
    }
    return s;
}

// scope_id is not written, so parsing the text again gives an address without it.
std::string SocketAddress::to_string() const {
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(ipv6 ? AF_INET6 : AF_INET, address.data(), buf, sizeof buf);
    return ipv6 ? "[" + std::string(buf) + "]:" + std::to_string(port) : std::string(buf) + ":" + std::to_string(port);
}

IoError IoError::from_errno(int error_number) {
    return {kind_of_errno(error_number), std::strerror(error_number)};
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close its own descriptor.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // Leaving -1 behind means one object closes the descriptor, not two.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

TcpSocket::~TcpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

void TcpSocket::shut_down(int fd) { (void)::shutdown(fd, SHUT_RDWR); }

std::expected<TcpSocket, IoError> TcpSocket::connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(address.port);
        a->sin6_scope_id = address.scope_id;
        // The address bytes are already in network order and are copied as they stand; only the
        // port needs htons.
        std::memcpy(&a->sin6_addr, address.address.data(), 16);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(address.port);
        std::memcpy(&a->sin_addr, address.address.data(), 4);
        length = sizeof *a;
    }
    // Wrapped at once, so every early return below closes the descriptor.
    TcpSocket socket{::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (!socket.is_open()) return std::unexpected(IoError::from_errno(errno));

    if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect. Success at once skips the
        // waiting altogether.
        if (errno != EINPROGRESS) return std::unexpected(IoError::from_errno(errno));
        pollfd p{socket.fd_, POLLOUT, 0};
        // A fixed deadline keeps signals from stretching the wait: with 5000 ms and an
        // interruption after 2000, the next poll gets at most 3000.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Less than a millisecond left rounds to 0 and counts as expired. A time-out of zero
            // therefore fails unless the connection was made at once.
            if (left.count() <= 0) return std::unexpected(IoError{IoErrorKind::TimedOut, "connection timed out"});
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready > 0) break;
            if (ready == 0) return std::unexpected(IoError{IoErrorKind::TimedOut, "connection timed out"});
            if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
        }
        // poll also wakes up when the attempt has failed, so the outcome must be read from
        // SO_ERROR. It arrives as a value, not in errno.
        int so_error = 0;
        socklen_t so_length = sizeof so_error;
        if (::getsockopt(socket.fd_, SOL_SOCKET, SO_ERROR, &so_error, &so_length) != 0)
            return std::unexpected(IoError::from_errno(errno));
        if (so_error != 0) return std::unexpected(IoError::from_errno(so_error));
    }
    // Back to blocking mode: the receive and send time-outs have no effect on a non-blocking
    // socket.
    const int flags = ::fcntl(socket.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(socket.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return socket;
}

std::expected<void, IoError> TcpSocket::set_nodelay(bool on) {
    const int value = on ? 1 : 0;
    if (::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

std::expected<void, IoError> TcpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
    return set_timeout(fd_, SO_RCVTIMEO, timeout);
}

std::expected<void, IoError> TcpSocket::set_send_timeout(std::chrono::milliseconds timeout) {
    return set_timeout(fd_, SO_SNDTIMEO, timeout);
}

std::expected<std::size_t, IoError> TcpSocket::receive(std::span<std::uint8_t> buffer) {
    return receive_flags(fd_, buffer, 0);
}

std::expected<std::size_t, IoError> TcpSocket::peek_byte() {
    std::uint8_t byte = 0;
    // MSG_PEEK leaves the byte queued for the next receive. The caller gets the count, 1 or 0, not
    // the byte, and this waits as receive does.
    return receive_flags(fd_, std::span<std::uint8_t>(&byte, 1), MSG_PEEK);
}

std::expected<std::size_t, IoError> TcpSocket::send(std::span<const std::uint8_t> bytes) {
    while (true) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE, which is reported as ConnectionReset.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        IoError error = IoError::from_errno(errno);
        if (error.kind == IoErrorKind::WouldBlock) error = {IoErrorKind::TimedOut, "send timed out"};
        return std::unexpected(std::move(error));
    }
}

std::expected<void, IoError> TcpSocket::set_nonblocking(bool on) {
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) != 0)
        return std::unexpected(IoError::from_errno(errno));
    return {};
}

std::expected<std::size_t, IoError> TcpSocket::receive_available(std::span<std::uint8_t> buffer) {
    return receive_flags(fd_, buffer, MSG_DONTWAIT);
}

std::expected<std::size_t, IoError> TcpSocket::send_available(std::span<const std::uint8_t> bytes) {
    while (true) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        // WouldBlock is left as it is, unlike in send, since here it means "try later" and not an
        // expired wait.
        return std::unexpected(IoError::from_errno(errno));
    }
}

}  // namespace ostwend::platform
