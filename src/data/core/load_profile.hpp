#pragma once

// Load-time profiles: named stages of one load, reported as one "OSTWEND_LOAD " line on standard error
// when OSTWEND_PROFILE_LOAD is exactly "1".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::data {

/// True when the switch value turns profiling on: the variable exists and is exactly "1".
bool load_profile_switch(const char* value);
/// Whether profiling is on for this run; the environment is read once, on the first call.
bool load_profile_enabled();

/// One load's profile; it finishes and reports when destroyed, on every exit of its owner's scope.
class LoadProfile {
public:
    /// A profile that is on exactly when `load_profile_enabled` is; owner and stage names are static texts.
    LoadProfile(const char* owner, std::string_view resource) : LoadProfile(owner, resource, load_profile_enabled()) {}
    LoadProfile(const char* owner, std::string_view resource, bool enabled);
    LoadProfile(const LoadProfile&) = delete;
    LoadProfile& operator=(const LoadProfile&) = delete;
    ~LoadProfile();

    bool active() const { return resource_.has_value(); }

    /// Appends the stage with the milliseconds since the last mark; nothing on an off profile.
    void record_stage(const char* stage);

private:
    using Clock = std::chrono::steady_clock;
    void finish();

    const char* owner_;
    std::optional<std::string> resource_;
    std::vector<std::pair<const char*, double>> stages_;
    Clock::time_point start_{};
    Clock::time_point last_mark_{};
};

inline void record_load_stage(LoadProfile& profile, const char* stage) { profile.record_stage(stage); }

/// The report line of a finished profile, line feed included.
std::string load_report_line(std::string_view owner, std::string_view resource,
                             const std::vector<std::pair<const char*, double>>& stages, double total_ms);

}  // namespace ostwend::data
