/*
 * Lets a test play the far side of a front end's connections. FakeFrontendServices hands out
 * callbacks; each spawn makes a state object, keeps one pointer to it and gives another to the
 * port it returns. The test queues items in that state and reads back what the port recorded, even
 * after the port is gone. Nothing is locked, so the test and the front end must share one thread.
 */
#pragma once

// A front end's services without threads: scripted account sessions and online-count queries, and two clocks
// the test moves by hand. Header-only; its users link the client library.

#include "client/frontend/session_port.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::support {

struct FakeSessionState {
    std::deque<client::SessionItem> incoming;
    bool closed = false;        // try_recv gives Closed once the incoming items are taken
    bool refuse_sends = false;  // send gives every request back
    std::vector<protocol::AccountRequest> sent;
    // Set by the port's destructor, which is how a test sees that the session was let go.
    bool dropped = false;
    // Counts every try_recv call, also those that found nothing.
    std::size_t polls = 0;
};

class FakeSession final : public client::AccountSessionPort {
public:
    explicit FakeSession(std::shared_ptr<FakeSessionState> state) : state_(std::move(state)) {}
    ~FakeSession() override { state_->dropped = true; }

    client::SessionItem try_recv() override {
        ++state_->polls;
        // Queued items go out before closed is looked at: with two items queued and closed set,
        // the third call is the first to give SessionClosed.
        if (!state_->incoming.empty()) {
            client::SessionItem item = std::move(state_->incoming.front());
            state_->incoming.pop_front();
            return item;
        }
        if (state_->closed) return client::SessionClosed{};
        return client::SessionNothing{};
    }

    std::expected<void, protocol::AccountRequest> send(protocol::AccountRequest request) override {
        // Once closed is set, sends fail at once, even while items still wait to be received. A
        // refused request is not recorded in sent.
        if (state_->refuse_sends || state_->closed) return std::unexpected(std::move(request));
        state_->sent.push_back(std::move(request));
        return {};
    }

private:
    std::shared_ptr<FakeSessionState> state_;
};

// There is no closed flag here: an empty queue gives SessionNothing however often it is polled.
struct FakeCountState {
    std::deque<client::OnlineCountItem> incoming;
    bool dropped = false;
};

class FakeCountQuery final : public client::OnlineCountPort {
public:
    explicit FakeCountQuery(std::shared_ptr<FakeCountState> state) : state_(std::move(state)) {}
    ~FakeCountQuery() override { state_->dropped = true; }
    client::OnlineCountItem try_recv() override {
        if (state_->incoming.empty()) return client::SessionNothing{};
        client::OnlineCountItem item = std::move(state_->incoming.front());
        state_->incoming.pop_front();
        return item;
    }

private:
    std::shared_ptr<FakeCountState> state_;
};

/// The services and what was asked of them. Keep it alive as long as the mode made over it.
struct FakeFrontendServices {
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::uint64_t wall_ms = 1'700'000'000'000;
    struct Spawned {
        protocol::AccountSessionTarget target;
        protocol::AccountRequest first;
        std::shared_ptr<FakeSessionState> state;
    };
    // In spawn order. A later spawn may move the elements, so keep a copy of the state pointer
    // rather than a reference to an element.
    std::vector<Spawned> sessions;
    // Grows together with query_targets: queries[i] was spawned for query_targets[i].
    std::vector<std::shared_ptr<FakeCountState>> queries;
    std::vector<protocol::AccountSessionTarget> query_targets;
    std::uint8_t next_nonce = 1;  // every nonce is this byte sixteen times, then the byte moves on
    bool nonce_fails = false;

    client::FrontendServices services() {
        // The callbacks hold this object's address and read its members when called, so later
        // changes to now or wall_ms are seen, but a copy of the object is not.
        return client::FrontendServices{
            .now = [this] { return now; },
            .wall_ms = [this] { return wall_ms; },
            .spawn_session =
                [this](protocol::AccountSessionTarget target, protocol::AccountRequest first) {
                    auto state = std::make_shared<FakeSessionState>();
                    sessions.push_back(Spawned{target, first, state});
                    return std::unique_ptr<client::AccountSessionPort>(std::make_unique<FakeSession>(state));
                },
            .spawn_count_query =
                [this](protocol::AccountSessionTarget target) {
                    auto state = std::make_shared<FakeCountState>();
                    queries.push_back(state);
                    query_targets.push_back(std::move(target));
                    return std::unique_ptr<client::OnlineCountPort>(std::make_unique<FakeCountQuery>(state));
                },
            .fill_nonce = [this]() -> std::optional<protocol::Nonce> {
                if (nonce_fails) return std::nullopt;
                protocol::Nonce nonce{};
                // A failing call returns before this and leaves next_nonce alone. The byte wraps
                // from 255 to 0, so the nonces repeat after 256 calls.
                nonce.fill(next_nonce++);
                return nonce;
            },
        };
    }
};

}  // namespace ostwend::support
