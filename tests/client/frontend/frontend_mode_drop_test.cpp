// Dropping the front end while its account session and its players-online query run ends both threads. The
// threads suite runs the same through the session ports alone (session_port_threads_test.cpp).

#include "client/frontend/frontend_mode.hpp"

#include "support/account_server.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostwend::client {
namespace {

TEST(FrontendDrop, DroppingARunningSessionOrQueryNeverHangs) {
    using Kind = support::AccountServerStep::Kind;
    const auto& certs = support::TlsCertificates::shared();
    // The server reads the probe's request and the login and answers neither, holding both connections open.
    support::AccountTestServer server({.cert = certs.server_cert, .key = certs.server_key, .connections = 2},
                                      {support::account_server_read(), {Kind::Pause, {}, std::chrono::seconds(2)}});
    ASSERT_TRUE(server.ready());
    for (const bool with_session : {false, true}) {
        SCOPED_TRACE(with_session ? "session and query" : "query");
        auto mode = std::make_unique<FrontendMode>(FrontendSetup{
            .connection = {.address = *protocol::SocketAddress::parse(server.address_text()),
                           .trust_anchor_path = certs.ca_cert},
            .services = system_frontend_services()});
        mode->step(input::PadFrame{});
        EXPECT_TRUE(mode->online_query);
        if (with_session) {
            mode->focus = 0;
            mode->insert_text("abc");
            mode->focus = 1;
            mode->insert_text("pw");
            mode->submit_text();
            EXPECT_TRUE(mode->session);
        }
        for (int i = 0; i < 5; ++i) {
            mode->step(input::PadFrame{});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mode.reset();  // returns once the session thread has ended; the probe ends on its own
    }
    protocol::join_server_status_probes();
}

}  // namespace
}  // namespace ostwend::client
