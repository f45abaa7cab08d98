// Dropping the front end's session ports while their account session and players-online query run ends both
// threads; the polls and sends meanwhile cross to the threads through the ports' channels.

#include "client/frontend/session_port.hpp"

#include "support/account_server.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace ostwend::client {
namespace {

TEST(SessionPortThreads, DroppingARunningSessionOrQueryNeverHangs) {
    using Kind = support::AccountServerStep::Kind;
    const auto& certs = support::TlsCertificates::shared();
    // The server reads the probe's request and the login and answers neither, holding both connections open.
    support::AccountTestServer server({.cert = certs.server_cert, .key = certs.server_key, .connections = 2},
                                      {support::account_server_read(), {Kind::Pause, {}, std::chrono::seconds(2)}});
    ASSERT_TRUE(server.ready());
    const AccountConnection connection{.address = *protocol::SocketAddress::parse(server.address_text()),
                                       .trust_anchor_path = certs.ca_cert};
    const FrontendServices services = system_frontend_services();
    for (const bool with_session : {false, true}) {
        SCOPED_TRACE(with_session ? "session and query" : "query");
        auto query_target = account_session_target(connection);
        ASSERT_TRUE(query_target);
        auto query = services.spawn_count_query(std::move(*query_target));
        ASSERT_TRUE(query);
        std::unique_ptr<AccountSessionPort> session;
        if (with_session) {
            auto session_target = account_session_target(connection);
            ASSERT_TRUE(session_target);
            session = services.spawn_session(
                std::move(*session_target),
                protocol::requests::Login{"abc", protocol::SecretBytes(std::string_view("pw"))});
            ASSERT_TRUE(session);
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(std::holds_alternative<std::optional<std::uint32_t>>(query->try_recv()));
            if (session) {
                EXPECT_FALSE(std::holds_alternative<SessionClosed>(session->try_recv()));
                if (i == 2) EXPECT_TRUE(session->send(protocol::requests::PreviousSessionQuery{}));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        session.reset();  // returns once the session thread has ended; the probe ends on its own
        query.reset();
    }
    protocol::join_server_status_probes();
}

}  // namespace
}  // namespace ostwend::client
