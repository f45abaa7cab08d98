/*
 * Supplies time as double seconds from either the host's monotonic clock or a pacing object, so
 * code that takes a Clock need not know which one drives it.
 */
#include "client/town/town_clock.hpp"

#include "client/shell/step_pacing.hpp"

#include <chrono>
#include <utility>

namespace ostwend::client {

double SteadyClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

PacedClock::PacedClock(std::shared_ptr<const StepPacing> pacing) : pacing_(std::move(pacing)) {}

double PacedClock::now() const { return std::chrono::duration<double>(pacing_->now().time_since_epoch()).count(); }

}  // namespace ostwend::client
