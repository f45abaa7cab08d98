#include "client/town/town_clock.hpp"

#include <chrono>

namespace ostwend::client {

double SteadyClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace ostwend::client
