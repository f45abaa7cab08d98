#pragma once

// The pace of a headless run: its clock moves by the fields each step consumes rather than with the host's, and
// before each step the run waits for the answers its sessions have outstanding. The same scripted run then does
// the same, step for step, on a fast machine and on a slow or loaded one.

#include <chrono>
#include <cstdint>
#include <vector>

namespace ostwend::client {

/// What a session with requests outstanding does for a paced run.
class DueAnswers {
public:
    virtual ~DueAnswers() = default;
    /// Waits until every answer due has arrived, holding it for the next poll, or until the deadline passes;
    /// an answer still missing then is no longer waited for.
    virtual void wait_for_due(std::chrono::steady_clock::time_point deadline) = 0;
};

/// Used on the thread that steps the mode only.
class StepPacing {
public:
    /// The longest wait for one step's answers: beyond the sessions' own connect and socket bounds.
    static constexpr std::chrono::milliseconds ANSWER_BOUND{25000};

    /// The clocks start at the host's present time.
    StepPacing();
    StepPacing(std::chrono::steady_clock::time_point start, std::uint64_t start_wall_ms);

    /// The start plus the fields stepped so far at 60 a second.
    std::chrono::steady_clock::time_point now() const;
    /// The same in milliseconds since 1970.
    std::uint64_t wall_ms() const;
    void advance(std::uint32_t fields);

    void add(DueAnswers& source);
    void remove(DueAnswers& source);
    /// Waits for the due answers of every source, ANSWER_BOUND at most in all.
    void wait_for_answers();

private:
    std::chrono::microseconds elapsed() const;

    std::chrono::steady_clock::time_point start_;
    std::uint64_t start_wall_ms_ = 0;
    std::uint64_t fields_ = 0;
    std::vector<DueAnswers*> sources_;
};

}  // namespace ostwend::client
