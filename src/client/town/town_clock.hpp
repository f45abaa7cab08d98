#pragma once

// The monotonic time the town reads for presence samples, remote players and snapshot pages: f64 seconds since
// an arbitrary start. Tests hand in a clock they move themselves.

namespace ostwend::client {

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

}  // namespace ostwend::client
