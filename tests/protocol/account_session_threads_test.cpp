/*
 * Runs the client's account session and status probe against a scripted TLS server on the loopback
 * address and checks what comes out of them. A script is a list of steps in which the server reads
 * a request, answers, pauses, sends raw bytes or closes. Requests go in through
 * send_account_request; Connected, responses and failures come back over handle.events until that
 * channel closes. The time-outs are matched to the pauses in the scripts, so changing one side can
 * change an outcome.
 */
#include "protocol/client/account_session.hpp"

#include "account_bytes.hpp"
#include "support/account_records.hpp"
#include "support/account_server.hpp"
#include "support/account_server_messages.hpp"
#include "support/tls_fixture.hpp"
#include "support/town_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace ostwend::protocol {
namespace {

using support::account_server_read;
using support::account_server_reply;
using support::AccountServerOptions;
using support::AccountServerStep;
using support::AccountTestServer;
using Step = AccountServerStep::Kind;

// These values belong with the numbers in the scripts: a 200 ms pause spans several idle waits,
// the 2500 ms pause is longer than the socket time-out, and the time-outs stay well below the 8 s
// that account_session_events waits for one event.
const AccountSessionTimings ACCOUNT_SESSION_TEST_TIMINGS{.connect_timeout = std::chrono::milliseconds(3000),
                                                         .socket_timeout = std::chrono::milliseconds(1500),
                                                         .idle_wait = std::chrono::milliseconds(50)};

// Kind 147 with a four-byte status: 17 + 4 = 21 bytes, without the length prefix of a frame.
account_test::Bytes account_session_status(std::uint32_t value) {
    account_test::WireBytes w;
    return account_test::account_message(147, w.u32(value).bytes);
}

AccountServerOptions account_session_options() {
    const auto& c = support::TlsCertificates::shared();
    return {.cert = c.server_cert, .key = c.server_key};
}

// The config is built from the test authority's certificate, so a server certificate of another
// authority is refused, and name is what that certificate has to match. Both dereferences need a
// result: the address and the CA file must parse.
AccountSessionTarget account_session_target(const AccountTestServer& server, std::string name = "localhost") {
    auto config = account_tls_config(support::read_text_file(support::TlsCertificates::shared().ca_cert));
    return {*SocketAddress::parse(server.address_text()), std::move(name), *config};
}

// The events until the channel closes: "connected", "connect-failed", "session-failed", "status N", "error N".
std::string account_session_events(AccountSessionHandle& handle) {
    std::string seen;
    for (;;) {
        // The 8 s start anew for each event. A session that never closes its channel ends in
        // "timeout", which fails the comparison and does not hang the test.
        auto event = handle.events.recv_for(std::chrono::seconds(8));
        if (!event) return seen + (event.error() == ChannelError::Closed ? "end" : "timeout");
        if (std::holds_alternative<account_event::Connected>(*event)) seen += "connected ";
        if (std::holds_alternative<account_event::ConnectFailed>(*event)) seen += "connect-failed ";
        if (std::holds_alternative<account_event::SessionFailed>(*event)) seen += "session-failed ";
        if (auto* r = std::get_if<account_event::Response>(&*event)) {
            if (auto* s = std::get_if<responses::ServerStatus>(&r->response)) seen += "status " + std::to_string(s->status) + " ";
            if (auto* e = std::get_if<responses::Error>(&r->response))
                seen += "error " + std::to_string(account_error_wire_code(e->error.kind)) + " ";
        }
    }
}

// Each case plays one script against a new session and compares the whole event string, so order
// and count matter too. Faults in the handshake, the certificate or the ALPN choice give
// connect-failed without connected; later ones give connected first. Code 19 ends the session with
// the error itself and no session-failed.
TEST(AccountSession, ExchangesAndFaults) {
    const auto& certs = support::TlsCertificates::shared();
    ASSERT_FALSE(certs.dir.empty());
    // Index 10 falls inside the release text at 8 to 16, while its length byte and the status body
    // stay as they were. The client reports code 19 by itself here; the server sent no error
    // message.
    auto foreign = account_test::account_message(147, {0, 0, 0, 1});
    foreign[10] = 'X';  // another release text
    account_test::WireBytes refusal;
    const auto refused = account_test::account_message(255, refusal.u8(19).u32(0).bytes);
    const auto reply = [](account_test::Bytes b) { return account_server_reply(std::move(b)); };
    // Raw steps carry their own length prefix, so a script can send a wrong length, half a frame
    // or a single byte.
    const auto raw = [](account_test::Bytes b) { return AccountServerStep{Step::Raw, std::move(b), {}}; };
    const auto pause = [](int ms) { return AccountServerStep{Step::Pause, {}, std::chrono::milliseconds(ms)}; };
    const AccountServerStep close_notify{Step::CloseNotify, {}, {}};
    const AccountServerStep close_abrupt{Step::CloseAbrupt, {}, {}};
    const auto with = [](auto change) {
        auto o = account_session_options();
        change(o);
        return o;
    };
    const auto alpn = [&](std::string answer, bool tls12) {
        return with([&](AccountServerOptions& o) {
            o.alpn = answer;
            o.tls12_only = tls12;
        });
    };
    const auto serving = [&](const std::filesystem::path& cert, const std::filesystem::path& key) {
        return with([&](AccountServerOptions& o) {
            o.cert = cert;
            o.key = key;
        });
    };
    // A whole status frame, one byte per record every 150 ms: each read is quick, the frame is not.
    std::vector<AccountServerStep> trickled{account_server_read()};
    auto status_frame = account_session_status(5);
    // The message is 21 bytes, so the prefix is 0, 0, 0, 21 and the frame 25 bytes. At 150 ms each
    // that takes 3.75 s against a socket time-out of 1.5 s. The limit has to cover the whole
    // frame: a limit per read would start again with each byte and let the status through.
    const auto n = static_cast<std::uint8_t>(status_frame.size());
    status_frame.insert(status_frame.begin(), {0, 0, 0, n});
    for (const auto byte : status_frame) {
        trickled.push_back(raw({byte}));
        trickled.push_back(pause(150));
    }
    // In the idle cases the 200 ms pause lets the client take the answer and go idle before the
    // fault arrives. The prefix 0, 0, 0x40, 0x01 is big-endian 0x4001 = 16385. The two cut-off
    // frames announce 20 bytes and send 2; closing with or without an alert must give the same
    // events.
    const struct {
        const char* name;
        AccountServerOptions options;
        std::vector<AccountServerStep> script;
        std::string expected;
    } cases[] = {
        {"answer, then the server closes while idle", account_session_options(),
         {account_server_read(), reply(account_session_status(7)), pause(200), close_notify},
         "connected status 7 session-failed end"},
        {"TLS 1.2 without tickets on ::1", with([](AccountServerOptions& o) {
             o.ipv6 = true;
             o.tls12_only = true;
             o.tickets = false;
         }),
         {account_server_read(), reply(account_session_status(8)), pause(200), close_abrupt},
         "connected status 8 session-failed end"},
        {"a byte while idle", account_session_options(),
         {account_server_read(), reply(account_session_status(1)), pause(200), raw({0})},
         "connected status 1 session-failed end"},
        {"length 0", account_session_options(), {account_server_read(), raw({0, 0, 0, 0})},
         "connected session-failed end"},
        {"length 16385", account_session_options(), {account_server_read(), raw({0, 0, 0x40, 0x01})},
         "connected session-failed end"},
        {"truncated frame, then close without alert", account_session_options(),
         {account_server_read(), raw({0, 0, 0, 20, 'K', 'V'}), close_abrupt}, "connected session-failed end"},
        {"close mid-frame with alert", account_session_options(),
         {account_server_read(), raw({0, 0, 0, 20, 'K', 'V'}), close_notify}, "connected session-failed end"},
        {"no answer within the socket time-out", account_session_options(), {account_server_read(), pause(2500)},
         "connected session-failed end"},
        {"an answer trickled past the socket time-out", account_session_options(), trickled,
         "connected session-failed end"},
        {"a foreign release is refused as code 19", account_session_options(), {account_server_read(), reply(foreign)},
         "connected error 19 end"},
        {"code 19 from the server ends the session", account_session_options(),
         {account_server_read(), reply(refused)}, "connected error 19 end"},
        {"undecodable response", account_session_options(), {account_server_read(), reply({1, 2, 3})},
         "connected session-failed end"},
        {"no ALPN chosen, TLS 1.3", alpn("", false), {account_server_read()}, "connect-failed end"},
        {"no ALPN chosen, TLS 1.2", alpn("", true), {account_server_read()}, "connect-failed end"},
        {"another ALPN chosen, TLS 1.3", alpn("http/1.1", false), {account_server_read()}, "connect-failed end"},
        {"another ALPN chosen, TLS 1.2", alpn("http/1.1", true), {account_server_read()}, "connect-failed end"},
        {"a certificate for another name", serving(certs.wrong_name_cert, certs.wrong_name_key),
         {account_server_read()}, "connect-failed end"},
        {"a certificate of another authority", serving(certs.other_ca_server_cert, certs.other_ca_server_key),
         {account_server_read()}, "connect-failed end"},
        {"handshake silence", with([](AccountServerOptions& o) { o.silent_handshake = true; }), {},
         "connect-failed end"},
        {"a handshake trickled past the socket time-out",
         with([](AccountServerOptions& o) { o.trickle_handshake = true; }), {}, "connect-failed end"},
    };
    // The server is built anew per case, so its script begins at the first step. The request given
    // at spawn is what the leading read step consumes.
    for (const auto& c : cases) {
        AccountTestServer server(c.options, c.script);
        ASSERT_TRUE(server.ready()) << c.name;
        auto handle = spawn_account_session(account_session_target(server), AccountRequest{requests::ServerStatusQuery{}},
                                            ACCOUNT_SESSION_TEST_TIMINGS);
        EXPECT_EQ(account_session_events(handle), c.expected) << c.name;
    }
}

// The counterpart of the case with a byte while idle: a ticket also makes the socket readable but
// carries no application data, so a check that looked at readability alone would end this session.
TEST(AccountSession, SessionTicketsWhileIdleAreNotTraffic) {
    // TLS 1.3 servers send tickets after the handshake; an idle session must stay up across them.
    AccountTestServer server(account_session_options(),
                             {account_server_read(), account_server_reply(account_session_status(1)),
                              account_server_read(), account_server_reply(account_session_status(2))});
    // No first request is given, so the session is idle from the moment it connects.
    auto handle = spawn_account_session(account_session_target(server), std::nullopt, ACCOUNT_SESSION_TEST_TIMINGS);
    auto connected = handle.events.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(connected && std::holds_alternative<account_event::Connected>(*connected));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several idle checks
    for (std::uint32_t expected : {1u, 2u}) {
        ASSERT_TRUE(send_account_request(handle, requests::ServerStatusQuery{}));
        auto event = handle.events.recv_for(std::chrono::seconds(5));
        ASSERT_TRUE(event);
        const auto* r = std::get_if<account_event::Response>(&*event);
        ASSERT_TRUE(r) << expected;
        EXPECT_EQ(std::get<responses::ServerStatus>(r->response).status, expected);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    close_account_session(handle);
    EXPECT_FALSE(send_account_request(handle, requests::ServerStatusQuery{}));
}

// The test reads no events, so Connected and the answers pile up until the worker cannot deliver
// the next one. Closing has to get the worker out of that wait.
TEST(AccountSession, ClosingWithAFullEventQueueReturns) {
    std::vector<AccountServerStep> script;
    // 24 pairs are more than the 21 requests that can be sent, one at spawn and 20 in the loop, so
    // the script does not run out first.
    for (int i = 0; i < 24; ++i) {
        script.push_back(account_server_read());
        script.push_back(account_server_reply(account_session_status(static_cast<std::uint32_t>(i))));
    }
    AccountTestServer server(account_session_options(), script);
    auto handle = spawn_account_session(account_session_target(server), AccountRequest{requests::ServerStatusQuery{}},
                                        ACCOUNT_SESSION_TEST_TIMINGS);
    for (int sent = 0; sent < 20;) {
        if (send_account_request(handle, requests::ServerStatusQuery{})) {
            ++sent;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Once the worker is stuck it takes no more requests, so sends could be refused
            // without end and 20 never reached; 16 frames read by the server are enough to go on.
            if (server.frames_read() >= 16) break;
        }
    }
    while (server.frames_read() < 16) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    close_account_session(handle);  // the worker is blocked on the full event channel; this must not hang
    EXPECT_FALSE(handle.thread);
}

TEST(AccountSession, ClosingRightAfterQueueingARequestDoesNotWaitForItsAnswer) {
    // The server answers the first request and then nothing: it waits for the client to go (15 s at most).
    AccountTestServer server(account_session_options(),
                             {account_server_read(), account_server_reply(account_session_status(1))});
    AccountSessionTimings timings = ACCOUNT_SESSION_TEST_TIMINGS;
    // Longer than the server's own wait of 15 s. A close that waited for the second answer, which
    // has no step in the script, would see the server leave first, and client_closed() would be
    // false.
    timings.socket_timeout = std::chrono::minutes(2);
    auto handle = spawn_account_session(account_session_target(server), AccountRequest{requests::ServerStatusQuery{}},
                                        timings);
    auto connected = handle.events.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(connected && std::holds_alternative<account_event::Connected>(*connected));
    auto answered = handle.events.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(answered && std::holds_alternative<account_event::Response>(*answered));
    ASSERT_TRUE(send_account_request(handle, requests::ServerStatusQuery{}));
    close_account_session(handle);
    server.finish();
    EXPECT_TRUE(server.client_closed()) << "the close waited for the server to give up";
}

// A request that cannot be encoded is found out after the connection is up, so connected comes
// first and the session then ends as failed. The server's script is empty and plays no part in
// that end.
TEST(AccountSession, ARequestThatFailsToEncodeEndsTheSession) {
    AccountTestServer server(account_session_options(), {});
    requests::Login login;
    login.user_name = std::string(300, 'a');
    auto handle = spawn_account_session(account_session_target(server), AccountRequest{login},
                                        ACCOUNT_SESSION_TEST_TIMINGS);
    EXPECT_EQ(account_session_events(handle), "connected session-failed end");
}

// The result holds the status as a signed value: 0xFFFFFFFE is 2^32 - 2 and reads as -2 in 32
// bits. A probe that cannot connect still delivers a result, with answered false.
TEST(ServerStatusProbe, AnswersOrNot) {
    AccountTestServer server(account_session_options(), {account_server_read(), account_server_reply(account_session_status(0xFFFFFFFE))});
    auto answered = start_server_status_probe(account_session_target(server), ACCOUNT_SESSION_TEST_TIMINGS);
    auto result = answered.recv_for(std::chrono::seconds(8));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, (ServerStatusResult{true, -2}));

    std::string address;
    {
        // The block matters: gone must be destroyed before the probe starts, while address,
        // declared outside, keeps its port.
        support::TownTestServer gone;  // a port nobody listens on once it is released
        address = gone.address_text();
    }
    auto config = account_tls_config(support::read_text_file(support::TlsCertificates::shared().ca_cert));
    auto unreachable = start_server_status_probe({*SocketAddress::parse(address), "localhost", *config},
                                                 ACCOUNT_SESSION_TEST_TIMINGS);
    result = unreachable.recv_for(std::chrono::seconds(8));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->answered);
    join_server_status_probes();
}

// The server never answers the handshake and the socket time-out is two minutes, so it is the stop
// that has to end the probe. One round stops right after the start, the other once the probe is
// waiting.
TEST(ServerStatusProbe, StoppingAProbeDoesNotWaitForASilentServer) {
    for (const bool handshake_started : {false, true}) {
        SCOPED_TRACE(handshake_started ? "stopped in the handshake" : "stopped at once");
        AccountServerOptions options = account_session_options();
        options.silent_handshake = true;
        AccountTestServer server(options, {});
        AccountSessionTimings timings = ACCOUNT_SESSION_TEST_TIMINGS;
        timings.socket_timeout = std::chrono::minutes(2);
        auto result = start_server_status_probe(account_session_target(server), timings);
        if (handshake_started) {
            // Getting nothing for 300 ms gives the probe time to reach the handshake and shows
            // that it has not ended by itself.
            EXPECT_EQ(result.recv_for(std::chrono::milliseconds(300)).error(), ChannelError::TimedOut);
        }
        join_server_status_probes();
        // A stopped probe still delivers {false, 0}. The fallback {true, -1} differs from it, so a
        // missing result cannot pass as that answer.
        EXPECT_EQ(result.recv_for(std::chrono::seconds(1)).value_or(ServerStatusResult{true, -1}),
                  (ServerStatusResult{false, 0}))
            << "the probe ended with its result";
        server.finish();
        EXPECT_TRUE(server.client_closed()) << "the stop waited for the server to give up";
    }
}

// The server answers each report with the next page it holds and keeps what it read.
struct AccountSessionReportLog {
    // Guards reports, which the server's answer callbacks fill and the test reads at the end.
    std::mutex mutex;
    std::vector<support::StateReport> reports;
};

// Plays four reports against two pages of a town and two of a field, then compares what the server
// read with what was sent. A report depends on the answer before it, so they go out one by one and
// cannot be queued ahead.
TEST(AccountSession, StateReportsGetPagedAnswers) {
    const auto town_pages = support::town_snapshot_pages(6, 40, 500, 0x77);
    ASSERT_EQ(town_pages.size(), 2u);
    auto field_first = support::sample_field_state(2, {Dungeon{1, 2, 3}, 9}, 3, 4);
    // The field pages get different echo values, 0x88 and 0x89, so an echo taken from the wrong
    // page is noticed.
    field_first.page = {.snapshot_tick = 600, .player = 41, .first_page = true, .last_page = false, .echo_value = 0x88};
    auto field_last = support::sample_field_state(3, {Dungeon{1, 2, 3}, 9}, 1, 0);
    field_last.page = {.snapshot_tick = 600, .player = 41, .first_page = false, .last_page = true, .echo_value = 0x89};
    const std::vector<AccountResponse> answers{town_pages[0], town_pages[1], field_first, field_last};

    // Declared before the server, because the callbacks hold a reference to it and locals are
    // destroyed in reverse order.
    AccountSessionReportLog log;
    std::vector<AccountServerStep> script;
    for (const auto& answer : answers) {
        // answer is copied into the callback, which can run after this loop is over.
        script.push_back(support::account_server_answer([&log, answer](std::span<const std::uint8_t> message) {
            std::vector<std::vector<std::uint8_t>> replies;
            if (auto report = support::decode_state_report_message(message)) {
                std::lock_guard lock(log.mutex);
                log.reports.push_back(*report);
                replies.push_back(*support::encode_area_response_message(answer));
            }
            return replies;
        }));
    }
    AccountTestServer server(account_session_options(), script);
    ASSERT_TRUE(server.ready());

    // Each next report echoes the last answer: its tick (0 after a last page) and its echo value.
    requests::TownStateReport town{.player = 41, .sequence = 0xFFFFFFFFu, .position = {100.0f, 200.0f, 0.0f}};
    requests::FieldStateReport field{.location = {Dungeon{1, 2, 3}, 9}, .position = {10.0f, 20.0f, 0.0f},
                                     .second_position = {10.0f, 20.0f, 0.0f}};
    // Starts at the largest value to cover the wrap: the next sequence is 1, not 0, as the
    // expected list below shows.
    std::uint32_t sequence = 0xFFFFFFFFu;
    std::vector<AccountRequest> sent;
    // page is the header of the answer just received, or null before the first one. Indices 0 and
    // 1 give town reports, 2 and 3 field reports, and the one sequence runs on across the change.
    const auto next_report = [&](std::size_t index, const StatePageHeader* page) -> AccountRequest {
        sequence = next_report_sequence(sequence);
        const std::uint32_t echo_a = page == nullptr || page->last_page ? 0 : page->snapshot_tick;
        const std::uint32_t echo_b = page == nullptr ? 0 : page->echo_value;
        if (index < 2) {
            town.sequence = sequence, town.echo_a = echo_a, town.echo_b = echo_b;
            return town;
        }
        field.sequence = sequence, field.echo_a = echo_a, field.echo_b = echo_b;
        return field;
    };
    sent.push_back(next_report(0, nullptr));
    auto handle = spawn_account_session(account_session_target(server), sent.back(), ACCOUNT_SESSION_TEST_TIMINGS);
    auto connected = handle.events.recv_for(std::chrono::seconds(5));
    ASSERT_TRUE(connected && std::holds_alternative<account_event::Connected>(*connected));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        auto event = handle.events.recv_for(std::chrono::seconds(5));
        ASSERT_TRUE(event) << "answer " << i;
        const auto* r = std::get_if<account_event::Response>(&*event);
        ASSERT_TRUE(r) << "answer " << i;
        ASSERT_EQ(r->response, answers[i]) << "answer " << i;
        // The last answer gets no report, as the script has no fifth step.
        if (i + 1 == answers.size()) break;
        const auto* town_page = std::get_if<responses::TownState>(&r->response);
        const StatePageHeader& page =
            town_page ? town_page->page : std::get<responses::FieldState>(r->response).page;
        sent.push_back(next_report(i + 1, &page));
        ASSERT_TRUE(send_account_request(handle, sent.back()));
    }
    close_account_session(handle);
    server.finish();

    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.reports.size(), sent.size());
    // Traced: report 0 has no answer to echo, so 0 and 0. Report 1 follows the first town page and
    // echoes 500 and 0x77. Report 2 follows the last town page, so the tick becomes 0 while 0x77
    // stays. Report 3 follows the first field page with 600 and 0x88. The 0x89 of the last field
    // page is not echoed, as no report comes after it.
    const std::uint32_t sequences[] = {1, 2, 3, 4};
    const std::uint32_t echoes_a[] = {0, 500, 0, 600};
    const std::uint32_t echoes_b[] = {0, 0x77, 0x77, 0x88};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (i < 2) {
            const auto& seen = std::get<requests::TownStateReport>(log.reports[i]);
            EXPECT_EQ(seen, std::get<requests::TownStateReport>(sent[i])) << "report " << i;
            EXPECT_EQ(seen.sequence, sequences[i]);
            EXPECT_EQ(seen.echo_a, echoes_a[i]) << "report " << i;
            EXPECT_EQ(seen.echo_b, echoes_b[i]) << "report " << i;
        } else {
            const auto& seen = std::get<requests::FieldStateReport>(log.reports[i]);
            EXPECT_EQ(seen, std::get<requests::FieldStateReport>(sent[i])) << "report " << i;
            EXPECT_EQ(seen.sequence, sequences[i]);
            EXPECT_EQ(seen.echo_a, echoes_a[i]) << "report " << i;
            EXPECT_EQ(seen.echo_b, echoes_b[i]) << "report " << i;
        }
    }
}

}  // namespace
}  // namespace ostwend::protocol
