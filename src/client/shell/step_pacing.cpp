/*
 * Derives the time from a count of fields at 60 a second, added to start values taken once, so it
 * moves only when advance is called.
 */
#include "client/shell/step_pacing.hpp"

namespace ostwend::client {

namespace {

std::uint64_t host_wall_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A host clock set before the epoch counts as 0 instead of wrapping.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

}  // namespace

StepPacing::StepPacing() : StepPacing(std::chrono::steady_clock::now(), host_wall_ms()) {}

StepPacing::StepPacing(std::chrono::steady_clock::time_point start, std::uint64_t start_wall_ms)
    : start_(start), start_wall_ms_(start_wall_ms) {}

std::chrono::microseconds StepPacing::elapsed() const {
    // Dividing the whole count keeps rounding from adding up: 1 field is 16666 µs, 3 are exactly
    // 50000.
    return std::chrono::microseconds(static_cast<std::int64_t>(fields_ * 1000000 / 60));
}

std::chrono::steady_clock::time_point StepPacing::now() const { return start_ + elapsed(); }

std::uint64_t StepPacing::wall_ms() const {
    return start_wall_ms_ + static_cast<std::uint64_t>(elapsed().count() / 1000);
}

void StepPacing::advance(std::uint32_t fields) { fields_ += fields; }

// Only the address is kept, so a source must be removed before it is destroyed.
void StepPacing::add(DueAnswers& source) { sources_.push_back(&source); }

void StepPacing::remove(DueAnswers& source) { std::erase(sources_, &source); }

void StepPacing::wait_for_answers() {
    // One real-time deadline is shared by the sources, not renewed for each.
    const auto deadline = std::chrono::steady_clock::now() + ANSWER_BOUND;
    for (DueAnswers* source : sources_) source->wait_for_due(deadline);
}

}  // namespace ostwend::client
