/*
 * Drives one TcpSocket over a real loopback connection through the states a non-waiting receive
 * can meet. The test holds the listener and the accepted end as raw descriptors, so it decides
 * when bytes arrive and when the peer closes. WouldBlock is an error, while a closed peer is a
 * successful read of 0 bytes, and the checks depend on that difference.
 */
#include "platform/tcp_socket.hpp"

#include "support/town_server.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace ostwend::platform {
namespace {

// What a receive that does not wait reports: nothing yet, bytes, the peer's end, a connection never made.
TEST(TcpSocket, ReceiveAvailableTellsTheCasesApart) {
    std::uint16_t port = 0;
    const int listener = support::loopback_listener(false, port);
    ASSERT_GE(listener, 0);
    auto client = TcpSocket::connect(*SocketAddress::parse("127.0.0.1:" + std::to_string(port)),
                                     std::chrono::seconds(3));
    ASSERT_TRUE(client);
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    std::uint8_t buffer[8];

    auto got = client->receive_available(buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, IoErrorKind::WouldBlock);

    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(::send(server, bytes, sizeof bytes, 0), 3);
    ::close(server);
    std::size_t total = 0;
    // Bytes and the close may show up late or in pieces, so WouldBlock is retried for about 3 s
    // and the pieces are added up; only a read of 0 ends the loop early.
    for (int tries = 0; tries < 3000; ++tries) {
        got = client->receive_available(buffer);
        if (got && *got == 0) break;
        if (got) total += *got;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(total, 3u);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0u);

    TcpSocket never(::socket(AF_INET, SOCK_STREAM, 0));
    got = never.receive_available(buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, IoErrorKind::NotConnected);
    EXPECT_FALSE(got.error().text.empty());
    ::close(listener);
}

}  // namespace
}  // namespace ostwend::platform
