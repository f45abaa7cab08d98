#pragma once

// A monotonic clock the test moves by hand.

#include "client/town/town_clock.hpp"

namespace ostwend::support {

class ManualClock final : public client::Clock {
public:
    explicit ManualClock(double start = 0.0) : now_(start) {}
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_;
};

}  // namespace ostwend::support
