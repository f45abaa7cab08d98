#pragma once

// Smoothing of one remote player whose positions arrive unevenly in the area server's snapshots: playback runs a
// little in the past, with a delay that follows the recent spacing of samples, and a clock that runs slightly fast
// to catch up after a stall without passing the delayed target. Times are f64 seconds, positions f32.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostwend::client {

struct RemoteMotionSample {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    double time = 0.0;  // seconds since the base time
    friend bool operator==(const RemoteMotionSample&, const RemoteMotionSample&) = default;
};

struct RemoteMotionState {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    friend bool operator==(const RemoteMotionState&, const RemoteMotionState&) = default;
};

inline constexpr std::size_t REMOTE_MOTION_SAMPLES = 16;
inline constexpr std::size_t REMOTE_MOTION_INTERVALS = 8;
inline constexpr double REMOTE_MOTION_MIN_INTERVAL = 0.08;
inline constexpr double REMOTE_MOTION_MAX_INTERVAL = 0.5;
inline constexpr double REMOTE_MOTION_LEAD = 1.0 / 30.0;
inline constexpr float REMOTE_PLANE_SIZE = 48000.0f;

/// The newest samples, oldest first, in a fixed ring (never empty once made).
class RemoteSampleQueue {
public:
    std::size_t size() const { return count_; }
    const RemoteMotionSample& operator[](std::size_t i) const { return ring_[(head_ + i) % REMOTE_MOTION_SAMPLES]; }
    const RemoteMotionSample& newest() const { return (*this)[count_ - 1]; }
    /// Appends, dropping the oldest when the ring is full.
    void push(const RemoteMotionSample& sample);
    void drop_oldest();
    void clear() { head_ = count_ = 0; }

private:
    std::array<RemoteMotionSample, REMOTE_MOTION_SAMPLES> ring_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

struct RemoteMotion {
    RemoteSampleQueue samples;
    double base_time = 0.0;
    std::array<double, REMOTE_MOTION_INTERVALS> intervals{};
    std::uint8_t interval_index = 0;
    double playback_delay = REMOTE_MOTION_MIN_INTERVAL + REMOTE_MOTION_LEAD;
    double playback_clock = 0.0;
    double last_sample_time = 0.0;
    RemoteMotionState shown;
    std::uint8_t plane_wrap = 0;  // x and y on the 48000-unit torus of the generated fields
};

RemoteMotion new_remote_motion(double base_time, float x, float y, float z, float facing, bool plane_wrap);

/// The raw spacing since the newest sample, or 0 when the sample is not newer and was ignored.
float push_remote_motion_sample(RemoteMotion& motion, double now, float x, float y, float z, float facing);

/// Where to draw the player now; kept as the shown state.
RemoteMotionState sample_remote_motion(RemoteMotion& motion, double now);

}  // namespace ostwend::client
