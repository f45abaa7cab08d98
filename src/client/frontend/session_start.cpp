/*
 * Starts account sessions and runs the online-count query shown on the login form, both through
 * the services held in FrontendMode. Each start builds its TLS target anew from the connection
 * settings, and a failure there leaves the running session in place. The count query is started by
 * one function and collected by the other, with mode.online_query marking that one is outstanding.
 */
#include "client/frontend/frontend_mode.hpp"

#include "platform/logging.hpp"

#include <chrono>
#include <utility>

namespace ostwend::client {

namespace {

using namespace std::chrono_literals;

const platform::Logger& session_log() {
    static const platform::Logger log("ostwend_client::frontend");
    return log;
}

}  // namespace

bool start_account_session(FrontendMode& mode, protocol::AccountRequest first) {
    auto target = account_session_target(mode.connection);
    if (!target) {
        session_log().warn("account session not started: {}", target.error().text());
        mode.phase = login_phase::Idle{};
        set_form_status(mode, "Server unavailable.");
        return false;  // the request goes with its password wiped; a running session stays
    }
    if (const auto* login = std::get_if<protocol::requests::Login>(&first)) {
        // The password is copied before the request is moved into the session, since the login
        // phase needs its own copy afterwards.
        protocol::SecretString copy;
        for (const std::uint8_t byte : login->password.bytes()) copy.push_back(byte);
        mode.phase = login_phase::LoggingIn{.password = std::move(copy)};
    }
    session_log().info("account session to {}: {}", target->address.to_string(),
                       protocol::describe_account_request(first));
    // The new session runs before the old one is ended, so that its late answers are never read.
    auto fresh = mode.services.spawn_session(std::move(*target), std::move(first));
    mode.session = std::move(fresh);
    return true;
}

void start_online_count_query(FrontendMode& mode) {
    if (mode.screen != FrontendScreen::Login || mode.identity || mode.form.busy || mode.online_query) return;
    const auto now = mode.services.now();
    if (now < mode.next_query_time) return;
    // Set before the target is built, so a failed set-up also waits 30 seconds before the next
    // try.
    mode.next_query_time = now + 30s;
    auto target = account_session_target(mode.connection);
    if (!target) {
        mode.form.players_online.reset();
        return;
    }
    mode.online_query = mode.services.spawn_count_query(std::move(*target));
}

void poll_online_count_query(FrontendMode& mode) {
    if (!mode.online_query) return;
    OnlineCountItem item = mode.online_query->try_recv();
    if (std::holds_alternative<SessionNothing>(item)) return;
    // An empty optional is stored as it is, so a server that gave no count clears the number
    // shown, as a closed query does.
    if (auto* count = std::get_if<std::optional<std::uint32_t>>(&item)) {
        mode.form.players_online = *count;
    } else {
        mode.form.players_online.reset();
    }
    // Any result ends the query; start_online_count_query refuses to start another while this is
    // held.
    mode.online_query.reset();
}

}  // namespace ostwend::client
