/*
 * Turns unevenly spaced position reports into a continuous pose by blending two queued samples at
 * a playback clock that trails the present. Pushing stores a sample and retunes the delay;
 * sampling advances the clock, discards samples it has passed and blends the two oldest left. Both
 * work on one RemoteMotion with times relative to its base time. The queue must already hold a
 * sample before either is called, which new_remote_motion provides.
 */
#include "client/town/remote_motion.hpp"

#include "client/town/town_values.hpp"
#include <algorithm>
#include <cmath>

namespace ostwend::client {

namespace {

// Half of REMOTE_PLANE_SIZE, so a wrapped difference falls between -24000 and 24000.
constexpr float HALF_PLANE = 24000.0f;

/// The remainder brought into 0..period (the remainder keeps the dividend's sign).
float positive_mod(float value, float period) {
    const float r = std::fmod(value, period);
    return r < 0.0f ? r + period : r;
}

// Goes the shorter way round the plane. From 47000 to 1000 the delta is 2000, not -46000, and
// alpha 0.5 gives 48000, which wraps to 0.
float wrapped_plane(float a, float b, float alpha) {
    const float delta = positive_mod(b - a + HALF_PLANE, REMOTE_PLANE_SIZE) - HALF_PLANE;
    return positive_mod(a + alpha * delta, REMOTE_PLANE_SIZE);
}

}  // namespace

// Dropping first frees a slot; otherwise a full ring would overwrite its head while count_ grew
// past the capacity.
void RemoteSampleQueue::push(const RemoteMotionSample& sample) {
    if (count_ == REMOTE_MOTION_SAMPLES) drop_oldest();
    ring_[(head_ + count_) % REMOTE_MOTION_SAMPLES] = sample;
    ++count_;
}

void RemoteSampleQueue::drop_oldest() {
    if (count_ == 0) return;
    head_ = (head_ + 1) % REMOTE_MOTION_SAMPLES;
    --count_;
}

RemoteMotion new_remote_motion(double base_time, float x, float y, float z, float facing, bool plane_wrap) {
    RemoteMotion motion;
    motion.base_time = base_time;
    motion.intervals.fill(REMOTE_MOTION_MIN_INTERVAL);
    motion.samples.push({.x = x, .y = y, .z = z, .facing = facing, .time = 0.0});
    motion.shown = {.x = x, .y = y, .z = z, .facing = facing};
    motion.plane_wrap = plane_wrap ? 1 : 0;
    return motion;
}

float push_remote_motion_sample(RemoteMotion& motion, double now, float x, float y, float z, float facing) {
    const double t = std::max(0.0, now - motion.base_time);
    const double d = t - motion.samples.newest().time;
    // Written as a negation so that a NaN spacing is rejected as well as a repeated or older time.
    if (!(d > 0.0)) return 0.0f;

    motion.intervals[motion.interval_index] =
        std::min(REMOTE_MOTION_MAX_INTERVAL, std::max(REMOTE_MOTION_MIN_INTERVAL, d));
    motion.interval_index = static_cast<std::uint8_t>((motion.interval_index + 1) % REMOTE_MOTION_INTERVALS);
    double widest = REMOTE_MOTION_MIN_INTERVAL;
    for (const double interval : motion.intervals) widest = std::max(widest, interval);
    const double target = widest + REMOTE_MOTION_LEAD;
    // The delay jumps up at once when spacing widens but shrinks by only a twentieth of the
    // difference per sample: from 0.2 towards 0.1 it becomes 0.195.
    motion.playback_delay =
        motion.playback_delay < target ? target : 0.95 * motion.playback_delay + 0.05 * target;

    if (d > 1.0) {
        // After a long gap, glide from where the player is drawn instead of replaying stale samples.
        motion.samples.clear();
        motion.playback_clock = t - motion.playback_delay;
        motion.last_sample_time = t;
        const RemoteMotionState& s = motion.shown;
        // Timed at the new clock value, so the glide starts exactly at the drawn pose and lasts
        // one playback delay.
        motion.samples.push({.x = s.x, .y = s.y, .z = s.z, .facing = s.facing, .time = t - motion.playback_delay});
    }
    motion.samples.push({.x = x, .y = y, .z = z, .facing = facing, .time = t});
    return static_cast<float>(d);
}

RemoteMotionState sample_remote_motion(RemoteMotion& motion, double now) {
    const double t = now - motion.base_time;
    const double elapsed = std::max(0.0, t - motion.last_sample_time);
    motion.last_sample_time = t;
    const double candidate = motion.playback_clock + 1.1 * elapsed;
    const double bound = t - motion.playback_delay;
    const double limited = candidate < bound ? candidate : bound;  // a NaN yields the bound
    // The clock never runs backwards, even when a grown delay moves the bound behind it.
    if (limited > motion.playback_clock) motion.playback_clock = limited;  // a NaN keeps the old clock

    // Two samples are kept as a pair; once the clock passes the newer one, alpha stays at 1 and
    // the player holds there.
    RemoteSampleQueue& samples = motion.samples;
    while (samples.size() >= 3 && motion.playback_clock >= samples[1].time) samples.drop_oldest();

    if (samples.size() == 1) {
        const RemoteMotionSample& only = samples[0];
        motion.shown = {.x = only.x, .y = only.y, .z = only.z, .facing = only.facing};
        return motion.shown;
    }
    const RemoteMotionSample& a = samples[0];
    const RemoteMotionSample& b = samples[1];
    float alpha = 0.0f;
    if (a.time < b.time)
        alpha = static_cast<float>(std::clamp((motion.playback_clock - a.time) / (b.time - a.time), 0.0, 1.0));

    RemoteMotionState out;
    out.z = a.z + (b.z - a.z) * alpha;
    if (motion.plane_wrap != 0) {
        out.x = wrapped_plane(a.x, b.x, alpha);
        out.y = wrapped_plane(a.y, b.y, alpha);
    } else {
        out.x = a.x + (b.x - a.x) * alpha;
        out.y = a.y + (b.y - a.y) * alpha;
    }
    // Takes the shorter turn: from 3.0 to -3.0 radians it is about 0.28, not -6.0.
    const float turn = positive_mod(b.facing - a.facing + TOWN_PI, TOWN_TWO_PI) - TOWN_PI;
    const float w = positive_mod(alpha * turn + a.facing, TOWN_TWO_PI);
    out.facing = positive_mod(w + TOWN_PI, TOWN_TWO_PI) - TOWN_PI;
    motion.shown = out;
    return out;
}

}  // namespace ostwend::client
