// The front end over real account sessions: the tests' own TLS account server on loopback, trusted through a
// trust-anchor file, with the peer checked against the address's IP.

#include "client/frontend/frontend_mode.hpp"
#include "client/shell/step_pacing.hpp"

#include "data/disc/release_data.hpp"
#include "support/account_server.hpp"
#include "support/client_install.hpp"
#include "support/png_reader.hpp"
#include "support/test_paths.hpp"
#include "support/tls_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace ostwend::client {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes account_reply(std::uint8_t kind, const Bytes& body) {
    Bytes out = {'K', 'V', 'A', '2', 0x00, 0xA0, kind, 9};
    for (const char c : std::string_view("v0.1.423a")) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes authenticated_reply() {
    Bytes body(16, 0xE1);
    for (int i = 0; i < 8; ++i) body.push_back(i == 7 ? 9 : 0);  // account 9
    body.insert(body.end(), 32, 0xE2);
    body.insert(body.end(), 16, 0);  // session value, account serial
    body.push_back(0);
    return account_reply(129, body);
}

/// What the server was asked, by request kind, across its connections.
struct AskedKinds {
    std::mutex mutex;
    std::vector<int> kinds;
    void add(std::span<const std::uint8_t> request) {
        std::lock_guard lock(mutex);
        kinds.push_back(request.size() > 6 ? request[6] : -1);
    }
    std::vector<int> seen() {
        std::lock_guard lock(mutex);
        return kinds;
    }
};

/// Answers the players-online probe with 7, a login with an authentication and the previous-session check with
/// none; anything else goes unanswered.
support::AccountServerStep answering_step(AskedKinds& asked) {
    return support::account_server_answer([&asked](std::span<const std::uint8_t> request) {
        asked.add(request);
        const std::uint8_t kind = request.size() > 6 ? request[6] : 0;
        if (kind == 19) return std::vector<Bytes>{account_reply(147, {0, 0, 0, 7})};
        if (kind == 1) return std::vector<Bytes>{authenticated_reply()};
        if (kind == 12) return std::vector<Bytes>{account_reply(139, {0})};
        return std::vector<Bytes>{};
    });
}

/// The account's empty character list (version 1) answering a list request, its nonce echoed; none for a
/// request that carries no identity message.
std::optional<Bytes> empty_character_list(std::span<const std::uint8_t> request) {
    const std::string_view magic = "KVI2";
    const auto at = std::search(request.begin(), request.end(), magic.begin(), magic.end());
    if (at == request.end() || request.end() - at < 31) return std::nullopt;
    Bytes identity = {'K', 'V', 'I', '2', 0x00, 0x05, 129};
    for (int i = 0; i < 8; ++i) identity.push_back(i == 7 ? 9 : 0);  // account 9
    identity.insert(identity.end(), at + 15, at + 31);                 // the request's nonce
    for (int i = 0; i < 8; ++i) identity.push_back(i == 7 ? 1 : 0);  // version 1
    identity.insert(identity.end(), {0, 0, 0});                        // three empty slots
    Bytes body;
    const auto length = static_cast<std::uint32_t>(identity.size());
    const std::uint32_t total = length + 4;
    body.push_back(static_cast<std::uint8_t>(total >> 8));
    body.push_back(static_cast<std::uint8_t>(total));
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<std::uint8_t>(length >> shift));
    body.insert(body.end(), identity.begin(), identity.end());
    return account_reply(130, body);
}

struct LoopbackRig {
    std::unique_ptr<FrontendMode> mode;

    explicit LoopbackRig(const support::AccountTestServer& server, std::shared_ptr<StepPacing> pacing = nullptr) {
        FrontendSetup setup{
            .connection = {.address = *protocol::SocketAddress::parse(server.address_text()),
                           .trust_anchor_path = support::TlsCertificates::shared().ca_cert},
            .services = system_frontend_services({.connect_timeout = std::chrono::milliseconds(3000),
                                                  .socket_timeout = std::chrono::milliseconds(3000),
                                                  .idle_wait = std::chrono::milliseconds(20)},
                                                 std::move(pacing))};
        mode = std::make_unique<FrontendMode>(std::move(setup));
    }
    ~LoopbackRig() {
        mode.reset();
        protocol::join_server_status_probes();
    }

    void type_and_submit() {
        mode->focus = 0;
        mode->insert_text("abc");
        mode->focus = 1;
        mode->insert_text("pw");
        mode->submit_text();
    }
    /// Steps until done says so (true) or 10 s pass (false).
    template <class Done>
    bool step_until(Done done) {
        for (int i = 0; i < 1000; ++i) {
            mode->step(input::PadFrame{});
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

support::AccountServerOptions server_options(int connections) {
    const auto& certs = support::TlsCertificates::shared();
    return {.cert = certs.server_cert, .key = certs.server_key, .connections = connections};
}

// A launched program reads and checks its disc before it connects, which a loaded machine can stretch far
// beyond the usual wait.
support::AccountServerOptions program_server_options(int connections) {
    auto options = server_options(connections);
    options.first_wait = std::chrono::seconds(300);
    return options;
}

TEST(FrontendLoopback, ALoginReachesTheTopPageAndTheCountIsShown) {
    AskedKinds asked;
    support::AccountTestServer server(server_options(2), {answering_step(asked), answering_step(asked)});
    ASSERT_TRUE(server.ready());
    LoopbackRig rig(server);
    ASSERT_TRUE(rig.step_until([&] { return rig.mode->form.players_online.has_value(); }));
    EXPECT_EQ(rig.mode->form.players_online, 7u);
    rig.type_and_submit();
    ASSERT_TRUE(rig.step_until([&] { return rig.mode->screen == FrontendScreen::WorldTopPage; }))
        << rig.mode->form.status;
    EXPECT_TRUE(rig.mode->identity);
    EXPECT_EQ(rig.mode->form.status, "Connected");
    EXPECT_EQ(asked.seen(), (std::vector<int>{19, 1, 12}));
}

// Paced as a headless run paces it, each step after a wait sees the answers to the requests made before it,
// however long the server takes, and the front end's clock is the run's.
TEST(FrontendLoopback, APacedFrontEndSeesEachAnswerAtTheNextStep) {
    AskedKinds asked;
    const auto slow_step = [&asked] {
        support::AccountServerStep step = answering_step(asked);
        auto answer = std::move(step.answer);
        step.answer = [answer = std::move(answer)](std::span<const std::uint8_t> request) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return answer(request);
        };
        return step;
    };
    support::AccountTestServer server(server_options(2), {slow_step(), slow_step()});
    ASSERT_TRUE(server.ready());
    auto pacing = std::make_shared<StepPacing>();
    LoopbackRig rig(server, pacing);
    const auto paced_step = [&] {
        pacing->wait_for_answers();
        rig.mode->step(input::PadFrame{});
        pacing->advance(1);
    };
    paced_step();  // asks for the count
    paced_step();
    EXPECT_EQ(rig.mode->form.players_online, 7u);
    rig.type_and_submit();
    int steps = 0;
    while (steps < 6 && rig.mode->screen != FrontendScreen::WorldTopPage) {
        paced_step();
        ++steps;
    }
    EXPECT_EQ(rig.mode->screen, FrontendScreen::WorldTopPage) << rig.mode->form.status;
    EXPECT_EQ(asked.seen(), (std::vector<int>{19, 1, 12}));
    EXPECT_EQ(rig.mode->services.now(), pacing->now());
    EXPECT_EQ(rig.mode->services.wall_ms(), pacing->wall_ms());
}

// Paced, an answer that comes while a step runs is read at the next step's wait, never by a later poll of the
// same step: a fast answer and a slow one then land on the same step.
TEST(FrontendLoopback, APacedPortHoldsAnAnswerThatCameDuringTheStepForTheNextWait) {
    AskedKinds asked;
    support::AccountTestServer server(server_options(1), {answering_step(asked)});
    ASSERT_TRUE(server.ready());
    auto pacing = std::make_shared<StepPacing>();
    const FrontendServices services = system_frontend_services({}, pacing);
    auto target = account_session_target({.address = *protocol::SocketAddress::parse(server.address_text()),
                                          .trust_anchor_path = support::TlsCertificates::shared().ca_cert});
    ASSERT_TRUE(target);
    auto query = services.spawn_count_query(std::move(*target));
    // Let the answer reach the port: the server saw the question 300 ms before the poll.
    for (int i = 0; i < 500 && asked.seen().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(asked.seen(), std::vector<int>{19});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(std::holds_alternative<SessionNothing>(query->try_recv()));
    pacing->wait_for_answers();
    const OnlineCountItem item = query->try_recv();
    ASSERT_TRUE(std::holds_alternative<std::optional<std::uint32_t>>(item));
    EXPECT_EQ(std::get<std::optional<std::uint32_t>>(item), std::optional<std::uint32_t>(7));
    query.reset();
    protocol::join_server_status_probes();
}

TEST(FrontendLoopback, APeerThatDropsTheLineGivesTheFailureTexts) {
    using Kind = support::AccountServerStep::Kind;
    const struct {
        const char* name;
        bool answer_login;
        std::string status;
        std::optional<std::string> reason;
    } cases[] = {
        {"before the identity", false, "Server unavailable.", std::nullopt},
        {"after the identity", true, "Connected", "Connection to the server was lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AskedKinds asked;
        std::vector<support::AccountServerStep> script;
        if (c.answer_login) {
            script = {answering_step(asked), answering_step(asked)};
        } else {
            script = {support::account_server_read()};
        }
        script.push_back({Kind::CloseAbrupt, {}, {}});
        support::AccountTestServer server(server_options(1), std::move(script));
        ASSERT_TRUE(server.ready());
        LoopbackRig rig(server);
        rig.mode->next_query_time = std::chrono::steady_clock::now() + std::chrono::hours(1);
        rig.type_and_submit();
        ASSERT_TRUE(rig.step_until([&] { return !rig.mode->session; })) << rig.mode->form.status;
        EXPECT_EQ(rig.mode->form.status, c.status);
        EXPECT_EQ(rig.mode->disconnect_reason, c.reason);
        EXPECT_EQ(login_phase_number(rig.mode->phase), 0);
        EXPECT_TRUE(rig.mode->form.password.empty());
    }
}

TEST(FrontendLoopback, TheProgramsLoginScreenAsksTheServerThroughTheGivenTrustAnchor) {
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    AskedKinds asked;
    support::AccountTestServer server(program_server_options(1), {answering_step(asked)});
    ASSERT_TRUE(server.ready());
    const support::ClientInstall install("frontend-loopback", OSTWEND_BIN);
    install.put_synthetic_disc();
    const support::ClientRun run =
        install.run({"--connect", server.address_text(), "--tls-ca", support::TlsCertificates::shared().ca_cert.string(),
                     "--server-name", "127.0.0.1", "--shot", "login.png", "--frames", "120"});
    server.finish();
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.output.find("Lathrim Login after 120 frames"), std::string::npos) << run.output;
    EXPECT_EQ(asked.seen(), std::vector<int>{19}) << run.log;
}

TEST(FrontendLoopback, TheProgramLogsInFromAKeyScriptAndReachesTheTopPage) {
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    AskedKinds asked;
    std::mutex typed_mutex;
    std::string typed_password;
    const auto login_step = [&] {
        return support::account_server_answer([&](std::span<const std::uint8_t> request) {
            if (request.size() > 6 && request[6] == 1) {
                std::lock_guard lock(typed_mutex);
                typed_password.assign(request.begin(), request.end());
            }
            return answering_step(asked).answer(request);
        });
    };
    support::AccountTestServer server(program_server_options(2), {login_step(), login_step()});
    ASSERT_TRUE(server.ready());
    const support::ClientInstall install("frontend-key-script", OSTWEND_BIN);
    install.put_synthetic_disc();
    // A password with a space, which the password field takes and the name field does not.
    const std::string password = "Kv7 q!9zWm";
    std::ofstream(install.dir() / "keys.txt") << "# the login form opens on the name field\n"
                                              << "2 text wanderer\n2 tab\n2 text " << password << "\n2 enter\n";
    // The frames leave the server seconds to answer; the top page is reached long before the last one.
    const support::ClientRun run = install.run({"--connect", server.address_text(), "--tls-ca",
                                                support::TlsCertificates::shared().ca_cert.string(), "--server-name",
                                                "127.0.0.1", "--keys",
                                                (install.dir() / "keys.txt").string(), "--shot", "top.png",
                                                "--frames", "300"}, "OSTWEND_LOG=debug");
    server.finish();
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.output.find("Lathrim top page - command 0 after 300 frames"), std::string::npos) << run.output << run.log;
    EXPECT_EQ(asked.seen(), (std::vector<int>{19, 1, 12})) << run.log;
    {
        std::lock_guard lock(typed_mutex);
        EXPECT_NE(typed_password.find("wanderer"), std::string::npos);
        EXPECT_NE(typed_password.find(password), std::string::npos);
    }
    std::string logs = run.output + run.log;
    for (const auto& file : install.log_files()) {
        std::ifstream in(file);
        logs.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(logs.find(password), std::string::npos);
}

TEST(FrontendLoopback, TheProgramReachesTheFileSelectionAndShowsIt) {
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    const support::ClientInstall install("frontend-file-selection", OSTWEND_BIN);
    install.put_synthetic_disc();
    std::ofstream(install.dir() / "keys.txt") << "2 text wanderer\n2 tab\n2 text sesame\n2 enter\n";
    const std::string dir = install.dir().string();
    {
        const char* name = "slots.png";
        AskedKinds asked;
        const auto step = [&] {
            return support::account_server_answer([&](std::span<const std::uint8_t> request) {
                if (request.size() > 6 && request[6] == 3)
                    if (auto list = empty_character_list(request)) return std::vector<Bytes>{*list};
                return answering_step(asked).answer(request);
            });
        };
        // Per connection: the count probe, or the login, the previous-session check and the list.
        support::AccountTestServer server(program_server_options(2), {step(), step(), step()});
        ASSERT_TRUE(server.ready());
        // Well after the login, the top page's intro is skipped, then its first row, the character selection, is
        // chosen; the list arrives long before the last frame, so every panel has faded in.
        const support::ClientRun run = install.run({"--connect", server.address_text(), "--tls-ca",
                                                    support::TlsCertificates::shared().ca_cert.string(),
                                                    "--server-name", "127.0.0.1", "--keys",
                                                    (install.dir() / "keys.txt").string(), "--press",
                                                    "240:circle,300:circle", "--shot", name, "--frames", "600"});
        server.finish();
        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_NE(run.output.find("Lathrim character selection after 600 frames"), std::string::npos)
            << run.output << run.log;
        EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    }
    if (support::have_program("pngcheck")) {
        const auto checked = support::run_capture("pngcheck '" + dir + "/slots.png' 2>&1");
        EXPECT_EQ(checked.status, 0) << checked.output;
    }
    const auto picture = support::read_png_rgba(install.dir() / "slots.png");
    ASSERT_TRUE(picture);
    EXPECT_GT(support::distinct_pixels(*picture), 1u) << "the screen, not a cleared frame";
}

}  // namespace
}  // namespace ostwend::client
