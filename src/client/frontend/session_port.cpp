/*
 * Puts the account session and the online-count query behind ports that the front end can poll,
 * and prepares the clocks and TLS target they start with. Each port owns its event source and
 * reads it through a DueChannel, which turns channel results into items. Without a pacing, a poll
 * reads the channel directly. With one, the pacing calls wait_for_due, which collects the answers,
 * and polls then hand out only what was collected. For that to work, each accepted request must be
 * counted with expect_answer.
 */
#include "client/frontend/session_port.hpp"

#include "client/shell/step_pacing.hpp"

#include <algorithm>
#include <deque>
#include <utility>

namespace ostwend::client {

namespace {

/// Counts the answers due on a session's event channel and holds those a paced run waited for.
template <class Item, class Event>
class DueChannel : public DueAnswers {
public:
    using Convert = Item (*)(std::expected<Event, protocol::ChannelError>&&);

    /// still_due: the answers due after the item, given those due before it.
    using StillDue = std::size_t (*)(const Item&, std::size_t);

    DueChannel(protocol::ChannelReceiver<Event>& events, std::shared_ptr<StepPacing> pacing, Convert convert,
               StillDue still_due)
        : events_(events), pacing_(std::move(pacing)), convert_(convert), still_due_(still_due) {
        // The pacing is given this object itself, so the destructor has to take it out again.
        // Copying is deleted for the same reason: a copy would never have been added.
        if (pacing_) pacing_->add(*this);
    }
    DueChannel(const DueChannel&) = delete;
    DueChannel& operator=(const DueChannel&) = delete;
    ~DueChannel() override {
        if (pacing_) pacing_->remove(*this);
    }

    /// Paced, only what the last wait held: an answer to a request sent during the step is read at the next one,
    /// however fast it came.
    Item next() {
        if (!held_.empty()) {
            Item item = std::move(held_.front());
            held_.pop_front();
            return item;
        }
        // Paced and with nothing held, the poll reports an empty channel without reading it; the
        // due count stays as it is.
        if (pacing_) return convert_(std::unexpected(protocol::ChannelError::Empty));
        return counted(convert_(events_.try_recv()));
    }

    void expect_answer() { ++due_; }

    // Blocks until no answer is due or the deadline passes, then drains what has already arrived.
    // The items stay in held_ in order of arrival for next().
    void wait_for_due(std::chrono::steady_clock::time_point deadline) override {
        while (due_ > 0) {
            // Rounded up, so 0.4 ms left waits 1 ms and does not spin with a zero wait. A deadline
            // already past gives a negative value, which is raised to 0 and still reads the
            // channel once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto event = events_.recv_for(std::max(left, std::chrono::milliseconds(0)));
            if (!event && event.error() == protocol::ChannelError::TimedOut) {
                // Unanswered requests are given up, so that the next step does not wait for them
                // again. An answer that comes later is still collected by a later call's drain
                // loop.
                due_ = 0;
                return;
            }
            // A closed channel becomes SessionClosed, which sets the due count to 0 and so ends
            // this loop too.
            held_.push_back(counted(convert_(std::move(event))));
        }
        // Whatever else has come by now is held for this step too.
        for (;;) {
            auto event = events_.try_recv();
            if (!event && event.error() == protocol::ChannelError::Empty) return;
            held_.push_back(counted(convert_(std::move(event))));
            // A closed channel reports the same error at each read, so without this return the
            // loop would not end.
            if (std::holds_alternative<SessionClosed>(held_.back())) return;
        }
    }

private:
    // Updates the due count for an item passing through; after SessionClosed no answer can come,
    // whatever was outstanding.
    Item counted(Item item) {
        due_ = std::holds_alternative<SessionClosed>(item) ? 0 : still_due_(item, due_);
        return item;
    }

    // Held by reference: the port that owns the receiver must outlive this object.
    protocol::ChannelReceiver<Event>& events_;
    std::shared_ptr<StepPacing> pacing_;
    Convert convert_;
    StillDue still_due_;
    std::deque<Item> held_;
    std::size_t due_ = 0;
};

// Only Empty means "ask again later"; every other channel error is taken as the end of the
// session.
SessionItem session_item(std::expected<protocol::AccountEvent, protocol::ChannelError>&& event) {
    if (event) return std::move(*event);
    if (event.error() == protocol::ChannelError::Empty) return SessionNothing{};
    return SessionClosed{};
}

/// A response answers one request; a failure ends the session, so that nothing more is due.
std::size_t session_still_due(const SessionItem& item, std::size_t due) {
    // With 2 answers due, Connected leaves 2, since it answers no request, a Response leaves 1,
    // and any other account event leaves 0. The test for 0 keeps a late Response, after a wait was
    // given up, from wrapping the unsigned count.
    const auto* event = std::get_if<protocol::AccountEvent>(&item);
    if (!event || std::holds_alternative<protocol::account_event::Connected>(*event)) return due;
    if (std::holds_alternative<protocol::account_event::Response>(*event)) return due > 0 ? due - 1 : 0;
    return 0;
}

class ThreadSessionPort final : public AccountSessionPort {
public:
    ThreadSessionPort(protocol::AccountSessionHandle handle, std::shared_ptr<StepPacing> pacing)
        : handle_(std::move(handle)), due_(handle_.events, std::move(pacing), session_item, session_still_due) {
        // It was handed over when the session was spawned and does not pass through send(), so it
        // is counted here.
        due_.expect_answer();  // the first request
    }

    SessionItem try_recv() override { return due_.next(); }

    std::expected<void, protocol::AccountRequest> send(protocol::AccountRequest request) override {
        auto sent = protocol::send_account_request(handle_, std::move(request));
        // A refused request gets no answer; counting it would hold a paced run until its deadline.
        if (sent) due_.expect_answer();
        return sent;
    }

private:
    // Declared before due_, which refers to its events: members are built in this order and
    // destroyed in reverse.
    protocol::AccountSessionHandle handle_;
    DueChannel<SessionItem, protocol::AccountEvent> due_;
};

OnlineCountItem count_item(std::expected<protocol::ServerStatusResult, protocol::ChannelError>&& result) {
    if (result) {
        // No answer or a negative value is still a result: an item holding an empty optional,
        // distinct from SessionNothing, which means the query is still running.
        if (!result->answered || result->value < 0) return std::optional<std::uint32_t>{};
        return std::optional<std::uint32_t>(static_cast<std::uint32_t>(result->value));
    }
    if (result.error() == protocol::ChannelError::Empty) return SessionNothing{};
    return SessionClosed{};
}

/// The one result ends the query.
std::size_t count_still_due(const OnlineCountItem& item, std::size_t due) {
    return std::holds_alternative<SessionNothing>(item) ? due : 0;
}

class ThreadCountPort final : public OnlineCountPort {
public:
    ThreadCountPort(protocol::ChannelReceiver<protocol::ServerStatusResult> receiver,
                    std::shared_ptr<StepPacing> pacing)
        : receiver_(std::move(receiver)), due_(receiver_, std::move(pacing), count_item, count_still_due) {
        due_.expect_answer();
    }

    OnlineCountItem try_recv() override { return due_.next(); }

private:
    // Must stay ahead of due_, which keeps a reference to it.
    protocol::ChannelReceiver<protocol::ServerStatusResult> receiver_;
    DueChannel<OnlineCountItem, protocol::ServerStatusResult> due_;
};

}  // namespace

std::uint64_t system_wall_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock set before 1970 gives a negative count, which would turn into a huge number if cast
    // to unsigned.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

FrontendServices system_frontend_services(protocol::AccountSessionTimings timings,
                                          std::shared_ptr<StepPacing> pacing) {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::function<std::uint64_t()> wall_ms = system_wall_ms;
    // Both clocks are switched together, so a paced run does not mix its own time with the
    // system's. The lambdas hold the pacing by shared pointer and keep it alive as long as the
    // services.
    if (pacing) {
        now = [pacing] { return pacing->now(); };
        wall_ms = [pacing] { return pacing->wall_ms(); };
    }
    return FrontendServices{
        .now = std::move(now),
        .wall_ms = std::move(wall_ms),
        .spawn_session =
            [timings, pacing](protocol::AccountSessionTarget target, protocol::AccountRequest first) {
                return std::unique_ptr<AccountSessionPort>(std::make_unique<ThreadSessionPort>(
                    protocol::spawn_account_session(std::move(target), std::move(first), timings), pacing));
            },
        .spawn_count_query =
            [timings, pacing](protocol::AccountSessionTarget target) {
                return std::unique_ptr<OnlineCountPort>(std::make_unique<ThreadCountPort>(
                    protocol::start_server_status_probe(std::move(target), timings), pacing));
            },
        .fill_nonce = protocol::random_nonce,
    };
}

std::string verified_peer_name(const AccountConnection& connection) {
    if (connection.server_name && !connection.server_name->empty()) return *connection.server_name;
    // "a.b.c.d:port" or "[v6]:port" without its port and brackets.
    std::string text = connection.address.to_string();
    // Cuts at the last colon, because a v6 address has colons of its own. The text must contain
    // one: with none, rfind gives npos and erase throws.
    text.erase(text.rfind(':'));
    if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
    return text;
}

std::expected<protocol::AccountSessionTarget, protocol::TlsSetupError> account_session_target(
    const AccountConnection& connection) {
    std::string pem;
    if (connection.trust_anchor_path) {
        auto read = protocol::read_trust_anchor_file(*connection.trust_anchor_path);
        // A named file that cannot be read fails the start; the built-in anchor is not tried in
        // its place.
        if (!read) return std::unexpected(read.error());
        pem = std::move(*read);
    } else {
        pem = connection.built_in_anchor;
    }
    auto config = protocol::account_tls_config(pem);
    if (!config) return std::unexpected(config.error());
    return protocol::AccountSessionTarget{.address = connection.address,
                                          .server_name = verified_peer_name(connection),
                                          .config = std::move(*config)};
}

}  // namespace ostwend::client
