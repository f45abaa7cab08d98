/*
 * Runs an account session on a worker thread that connects, completes the handshake, then
 * alternates between sending one request and waiting for the next. Requests reach the worker
 * through one bounded channel and its events come back through another, while a shared stop object
 * lets the owner cut a socket wait short. Closing a handle shuts both channels, requests the stop
 * and joins the worker, in that order. A status probe reuses the same session code with a single
 * fixed request, and a process-wide registry keeps the probe threads so that shutdown can end
 * them.
 */
#include "protocol/client/account_session.hpp"

#include "platform/logging.hpp"
#include "protocol/client/session_thread.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ostwend::protocol {

namespace {

// Shared by all probes together, not granted to each: three slow probes still cost about 1000 ms,
// not 3000.
constexpr std::chrono::milliseconds STATUS_PROBE_JOIN_BOUND{1000};

// True both for a refusal the server sent and for the one the loop builds itself when a reply
// fails to decode with a version or release mismatch.
bool account_session_is_release_refusal(const AccountResponse& response) {
    const auto* error = std::get_if<responses::Error>(&response);
    return error && error->error.kind == AccountErrorKind::IncorrectVersion;
}

void account_session_loop(const AccountSessionTarget& target, const AccountSessionTimings& timings,
                          std::optional<AccountRequest> request, ChannelReceiver<AccountRequest>& requests,
                          ChannelSender<AccountEvent>& events, SessionStop& stop) {
    // The stop is not passed to this call, so one requested meanwhile takes effect only at the
    // attach below.
    auto stream = connect_account_stream(target.address, target.server_name, target.config, timings.connect_timeout);
    if (!stream) {
        (void)events.try_send(account_event::ConnectFailed{});
        return;
    }
    // From here a stop shuts the socket down, ending whatever step waits on it.
    if (!stop.attach(stream->socket().fd())) return;
    // Declared after the stream, so it is destroyed first on every return: the stop lets go of the
    // descriptor before the stream that owns the socket is released.
    struct Attached {
        SessionStop& stop;
        ~Attached() { stop.detach(); }
    } attached{stop};
    (void)stream->socket().set_receive_timeout(timings.socket_timeout);
    (void)stream->socket().set_send_timeout(timings.socket_timeout);
    // Each step as a whole, not only each socket read, is bounded: a server trickling bytes cannot hold the
    // thread (and a closing front end) past the time-outs.
    const auto bound = [&](std::chrono::milliseconds timeout) {
        // The deadline is an absolute time, so it must be renewed before each step; an old one
        // would have expired after a long idle spell and fail the next exchange at once.
        stream->set_deadline(std::chrono::steady_clock::now() + timeout);
    };
    bound(timings.socket_timeout);
    if (!complete_account_handshake(*stream)) {
        (void)events.try_send(account_event::ConnectFailed{});
        return;
    }
    if (!events.try_send(account_event::Connected{})) return;

    for (;;) {
        // A first request given at start is already here, so it goes out right after the handshake
        // without passing through the queue.
        if (request) {
            // A request still queued when the front end closed the session is not sent.
            if (stop.requested()) return;
            (void)stream->socket().set_receive_timeout(timings.socket_timeout);
            auto encoded = encode_account_request(*request);
            // Emptied so that the next pass waits on the channel instead of sending the same
            // request again.
            request.reset();
            if (!encoded) {
                (void)events.try_send(account_event::SessionFailed{});
                return;
            }
            // The encoded message is a wiped buffer: it is zeroed when released here.
            bound(timings.socket_timeout);
            const bool written = write_secure_frame(*stream, encoded->bytes()).has_value();
            encoded = SecretBytes();
            if (!written) {
                (void)events.try_send(account_event::SessionFailed{});
                return;
            }
            // The reply gets a fresh bound: with the default 10000 ms, writing and reading may
            // together take up to about 20 seconds.
            bound(timings.socket_timeout);
            auto payload = read_secure_frame(*stream, SECURE_FRAME_LIMIT);
            if (!payload) {
                (void)events.try_send(account_event::SessionFailed{});
                return;
            }
            auto response = decode_account_response(payload->bytes());
            payload = SecretBytes();
            if (!response) {
                // A version or release mismatch is reported as an ordinary IncorrectVersion
                // response, so the front end handles it like a refusal from the server. Any other
                // decoding error fails the session.
                if (response.error() != MessageError::WrongVersion && response.error() != MessageError::WrongRelease) {
                    (void)events.try_send(account_event::SessionFailed{});
                    return;
                }
                response = responses::Error{.error = {.kind = AccountErrorKind::IncorrectVersion}};
            }
            // Must be worked out before the response is moved into the event.
            const bool refused = account_session_is_release_refusal(*response);
            // Unlike the try_send calls, this waits for room when the event channel is full, so a
            // response is not dropped; it fails once the receiver is closed.
            if (!events.send(account_event::Response{std::move(*response)})) return;
            if (refused) return;
        }

        // This wait also paces the liveness check: with the default 250 ms, an idle connection is
        // checked about four times a second.
        auto next = requests.recv_for(timings.idle_wait);
        if (next) {
            request = std::move(*next);
            continue;
        }
        // A closed request channel is the normal end, so no failure event is sent.
        if (next.error() == ChannelError::Closed) return;
        // Idle: the server must send nothing and keep the connection open. TLS records that carry no data
        // (tickets, key updates) are processed, not taken for traffic.
        (void)stream->socket().set_receive_timeout(timings.liveness_timeout);
        bound(timings.liveness_timeout);
        const auto traffic = stream->idle_traffic();
        // A read error, unexpected data and the server's closure all end the session the same way.
        if (!traffic || *traffic) {
            (void)events.try_send(account_event::SessionFailed{});
            return;
        }
    }
}

void account_session_thread(AccountSessionTarget target, AccountSessionTimings timings,
                            std::optional<AccountRequest> first, ChannelReceiver<AccountRequest> requests,
                            ChannelSender<AccountEvent> events, std::shared_ptr<SessionStop> stop) {
    // An exception leaving a thread's function would terminate the whole process, so it is logged
    // here instead.
    try {
        account_session_loop(target, timings, std::move(first), requests, events, *stop);
    } catch (const std::exception& e) {
        platform::Logger("ostwend_protocol::account_session").error("account session stopped: {}", e.what());
    }
}

struct StatusProbe {
    std::thread thread;
    std::shared_ptr<SessionStop> stop;
    std::shared_ptr<std::atomic<bool>> done;
};

// The mutex guards the list; methods ending in _locked expect the caller to hold it already.
struct StatusProbeRegistry {
    std::mutex mutex;
    std::vector<StatusProbe> probes;

    void reap_finished_locked() {
        std::erase_if(probes, [](StatusProbe& p) {
            // The flag is set as the probe's last step, so this join waits only for the thread to
            // exit.
            if (!p.done->load()) return false;
            if (p.thread.joinable()) p.thread.join();
            return true;
        });
    }
    // Stops every probe and joins those that end within the bound; one still connecting is left to end alone
    // (it holds only its own copies), so that shutting down never waits for a slow server.
    void stop_all_locked() {
        // All stops are requested before any waiting, so the probes wind down side by side.
        for (StatusProbe& p : probes) p.stop->request();
        const auto deadline = std::chrono::steady_clock::now() + STATUS_PROBE_JOIN_BOUND;
        while (std::chrono::steady_clock::now() < deadline &&
               !std::all_of(probes.begin(), probes.end(), [](const StatusProbe& p) { return p.done->load(); }))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (StatusProbe& p : probes) {
            if (!p.thread.joinable()) continue;
            // Destroying a joinable std::thread terminates the process, so each one must be joined
            // or detached before the list is cleared.
            if (p.done->load()) p.thread.join();
            else p.thread.detach();
        }
        probes.clear();
    }
    ~StatusProbeRegistry() {
        std::lock_guard lock(mutex);
        stop_all_locked();
    }
};

StatusProbeRegistry& status_probe_registry() {
    static StatusProbeRegistry registry;
    return registry;
}

}  // namespace

AccountSessionHandle& AccountSessionHandle::operator=(AccountSessionHandle&& other) noexcept {
    if (this != &other) {
        // The current worker is joined first, since assigning over a joinable std::thread would
        // terminate the process.
        close_account_session(*this);
        events = std::move(other.events);
        requests = std::move(other.requests);
        stop = std::move(other.stop);
        thread = std::move(other.thread);
    }
    return *this;
}

AccountSessionHandle::~AccountSessionHandle() { close_account_session(*this); }

AccountSessionHandle spawn_account_session(AccountSessionTarget target, std::optional<AccountRequest> first_request,
                                           AccountSessionTimings timings) {
    auto [request_sender, request_receiver] = make_channel<AccountRequest>(ACCOUNT_REQUEST_CAPACITY);
    auto [event_sender, event_receiver] = make_channel<AccountEvent>(ACCOUNT_EVENT_CAPACITY);
    AccountSessionHandle handle;
    handle.events = std::move(event_receiver);
    handle.requests = std::move(request_sender);
    handle.stop = std::make_shared<SessionStop>();
    handle.thread = start_session_thread("cannot start the account session thread", account_session_thread,
                                         std::move(target), timings, std::move(first_request),
                                         std::move(request_receiver), std::move(event_sender), handle.stop);
    return handle;
}

std::expected<void, AccountRequest> send_account_request(AccountSessionHandle& handle, AccountRequest request) {
    // The request is moved only when queuing succeeds, so on failure it is still whole and can be
    // handed back.
    if (!handle.requests || !handle.requests->try_send_keeping(request)) return std::unexpected(std::move(request));
    return {};
}

void close_account_session(AccountSessionHandle& handle) {
    handle.requests.reset();
    // Closing the events first fails a worker blocked on a full event channel, and the stop one waiting on the
    // server, so the join cannot hang.
    handle.events.close();
    if (handle.stop) handle.stop->request();
    if (handle.thread) {
        // A moved-from handle still has an engaged optional, but its thread is no longer joinable.
        if (handle.thread->joinable()) handle.thread->join();
        handle.thread.reset();
    }
}

ChannelReceiver<ServerStatusResult> start_server_status_probe(AccountSessionTarget target,
                                                              AccountSessionTimings timings) {
    auto [result_sender, result_receiver] = make_channel<ServerStatusResult>(1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto stop = std::make_shared<SessionStop>();
    auto& registry = status_probe_registry();
    // Held until the new probe is listed, so a concurrent shutdown cannot miss a thread that has
    // just started.
    std::lock_guard lock(registry.mutex);
    registry.reap_finished_locked();
    auto probe_body = [target = std::move(target), timings, result = std::move(result_sender), done, stop]() mutable {
        {
            auto [request_sender, request_receiver] = make_channel<AccountRequest>(1);
            // With no further request possible, the session ends by itself after the first
            // response.
            request_sender.close();
            // Nobody reads these events until the session is over. It produces two at most on
            // success, Connected and one Response, so the capacity of 16 keeps the worker from
            // blocking.
            auto [event_sender, event_receiver] = make_channel<AccountEvent>(ACCOUNT_EVENT_CAPACITY);
            account_session_thread(std::move(target), timings, AccountRequest{requests::ServerStatusQuery{}},
                                   std::move(request_receiver), std::move(event_sender), stop);
            ServerStatusResult found;
            // The session has returned by now, so this only drains what it left. Without a status
            // reply, the result stays unanswered.
            while (auto event = event_receiver.try_recv()) {
                const auto* reply = std::get_if<account_event::Response>(&*event);
                const auto* status = reply ? std::get_if<responses::ServerStatus>(&reply->response) : nullptr;
                if (status) {
                    found = {true, static_cast<std::int32_t>(status->status)};
                    break;
                }
            }
            (void)result.try_send(found);
            result.close();
        }
        // Comes after the inner scope has released the session's channels and the result is
        // delivered, because the registry takes it as leave to join.
        done->store(true);
    };
    std::thread probe = start_session_thread("cannot start the server status probe thread", std::move(probe_body));
    registry.probes.push_back({std::move(probe), std::move(stop), std::move(done)});
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(result_receiver);
}

void join_server_status_probes() {
    auto& registry = status_probe_registry();
    std::lock_guard lock(registry.mutex);
    // Leaves the list empty, so the registry's destructor later has nothing to wait for unless new
    // probes were started.
    registry.stop_all_locked();
}

}  // namespace ostwend::protocol
