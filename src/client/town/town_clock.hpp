#pragma once

// The monotonic time the town reads for presence samples, remote players and snapshot pages: f64 seconds since
// an arbitrary start. Tests hand in a clock they move themselves.

#include <memory>

namespace ostwend::client {

class StepPacing;

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

/// The steady clock of the host.
class SteadyClock final : public Clock {
public:
    double now() const override;
};

/// The host's steady clock, shared by every town that is not handed another.
const Clock& steady_clock();

/// A paced run's time: the pacing's steps, never the host's.
class PacedClock : public Clock {
public:
    explicit PacedClock(std::shared_ptr<const StepPacing> pacing);
    double now() const override;

protected:
    const StepPacing& pacing() const { return *pacing_; }

private:
    std::shared_ptr<const StepPacing> pacing_;
};

}  // namespace ostwend::client
