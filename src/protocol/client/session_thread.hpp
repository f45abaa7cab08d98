#pragma once

// Starting a session's worker thread: a thread the system cannot start stops the program with a message instead
// of an exception leaving the library.

#include "data/core/invariant.hpp"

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

}  // namespace ostwend::protocol
