#pragma once

// Starting a session's worker thread: a thread the system cannot start stops the program with a message instead
// of an exception leaving the library.

#include "data/core/invariant.hpp"
#include "platform/tcp_socket.hpp"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ostwend::protocol {

template <class... Args>
std::thread start_session_thread(const char* failure_message, Args&&... args) {
    try {
        return std::thread(std::forward<Args>(args)...);
    } catch (const std::system_error&) {
        data::invariant_failure(failure_message);
    }
}

/// A stop asked of a session's worker from another thread: a flag the worker reads between steps, and the
/// shutdown of the socket it may be blocked on in the middle of one.
class SessionStop {
public:
    /// Makes fd the socket a stop shuts down; false when the stop came first (the worker then ends).
    bool attach(int fd) {
        const std::lock_guard lock(mutex_);
        if (requested_) return false;
        fd_ = fd;
        return true;
    }
    /// Forgets the socket; before it closes, so that a stop never reaches a descriptor reused since.
    void detach() {
        const std::lock_guard lock(mutex_);
        fd_ = -1;
    }
    void request() {
        const std::lock_guard lock(mutex_);
        requested_ = true;
        if (fd_ >= 0) platform::TcpSocket::shut_down(fd_);
    }
    bool requested() const {
        const std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    mutable std::mutex mutex_;
    bool requested_ = false;
    int fd_ = -1;
};

}  // namespace ostwend::protocol
