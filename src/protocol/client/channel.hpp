#pragma once

// A bounded channel between two threads, and a one-value slot. Closing either end wakes a peer blocked on the
// other; a sender or receiver that is destroyed closes its end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ostwend::protocol {

enum class ChannelError : std::uint8_t { Full, Empty, Closed, TimedOut };

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> queue;
    std::size_t capacity = 0;
    bool sender_gone = false;
    bool receiver_gone = false;
};

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelSender(ChannelSender&&) noexcept = default;
    ChannelSender& operator=(ChannelSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelSender() { close(); }

    /// Queues value unless the channel is full (Full) or its receiver is gone (Closed).
    std::expected<void, ChannelError> try_send(T value) { return try_send_keeping(value); }

    /// As try_send, but value is moved from only when it was queued.
    std::expected<void, ChannelError> try_send_keeping(T& value) {
        if (!state_) return std::unexpected(ChannelError::Closed);
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return std::unexpected(ChannelError::Closed);
        if (state_->queue.size() >= state_->capacity) return std::unexpected(ChannelError::Full);
        state_->queue.push_back(std::move(value));
        state_->changed.notify_all();
        return {};
    }

    /// Waits for room; fails with Closed when the receiver is gone, also while waiting.
    std::expected<void, ChannelError> send(T value) {
        if (!state_) return std::unexpected(ChannelError::Closed);
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->receiver_gone || state_->queue.size() < state_->capacity; });
        if (state_->receiver_gone) return std::unexpected(ChannelError::Closed);
        state_->queue.push_back(std::move(value));
        state_->changed.notify_all();
        return {};
    }

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
class ChannelReceiver {
public:
    ChannelReceiver() = default;
    explicit ChannelReceiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ChannelReceiver() { close(); }

    /// The oldest value; Empty when none waits, Closed when none waits and the sender is gone.
    std::expected<T, ChannelError> try_recv() {
        if (!state_) return std::unexpected(ChannelError::Closed);
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    /// Waits up to timeout for a value; TimedOut, or Closed once the sender is gone and the queue is empty.
    std::expected<T, ChannelError> recv_for(std::chrono::milliseconds timeout) {
        if (!state_) return std::unexpected(ChannelError::Closed);
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, timeout, [&] { return state_->sender_gone || !state_->queue.empty(); });
        auto value = take_locked();
        if (!value && value.error() == ChannelError::Empty) return std::unexpected(ChannelError::TimedOut);
        return value;
    }

    /// Closes the receiving end; queued values are released and a blocked sender fails.
    void close() {
        if (!state_) return;
        std::deque<T> released;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            released.swap(state_->queue);
        }
        state_->changed.notify_all();
        state_.reset();
    }

private:
    std::expected<T, ChannelError> take_locked() {
        if (state_->queue.empty()) {
            return std::unexpected(state_->sender_gone ? ChannelError::Closed : ChannelError::Empty);
        }
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        state_->changed.notify_all();
        return value;
    }

    std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<ChannelState<T>>();
    state->capacity = capacity;
    return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

/// The newest value only: a mutex and an optional, each access holding the lock for one move.
template <class T>
class SharedSlot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace ostwend::protocol
