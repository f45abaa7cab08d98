/*
 * Steps a clip's time forward, clamps or wraps it, and gathers the frame events passed on the way.
 */
#include "client/field/clip_playback.hpp"

#include "data/scene/animation_pose.hpp"
#include "data/scene/animation_types.hpp"

#include <algorithm>

namespace ostwend::client {

std::vector<std::pair<std::uint32_t, std::uint32_t>> advance_clip_playback(ClipPlayback& playback,
                                                                           const data::AnimationClip& clip,
                                                                           bool looping, std::uint32_t delta) {
    // With 10 frames, last is 9 and end is 2304; a clip without frames has both at 0.
    const std::uint32_t last = clip.frame_count == 0 ? 0 : clip.frame_count - 1;
    // Clips of more than 2^24 frames do not occur; the end is held to the 32-bit time range all the same.
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{last} * 256, UINT32_MAX));
    const std::uint32_t target = playback.time + delta;
    const std::uint32_t t = std::min(target, end);
    const std::uint32_t old_frame = playback.time / 256;
    const std::uint32_t new_frame = t / 256;
    const bool changed = old_frame != new_frame;
    // For 10 frames, going from 2200 by 200 clamps to 2304 and enters frame 9: a one-shot clip
    // finishes, a looping one returns to 0.
    playback.finished = changed ? new_frame >= last && !looping : target > end;
    const std::uint32_t next = looping && changed && new_frame >= last ? 0 : t;
    auto events = data::collect_clip_events(clip.events, old_frame + 1, new_frame + 1);
    // last_time takes the clamped time from before any wrap.
    if (t != playback.time) playback.last_time = t;
    playback.time = next;
    if (looping) {
        playback.high_water = std::max(playback.high_water, next);
        return events;
    }
    // One-shot events are collected again from high_water instead of the old time, which is why
    // replayed frames stay silent.
    const std::uint32_t reached = std::max(t, playback.high_water);
    events = data::collect_clip_events(clip.events, playback.high_water / 256 + 1, std::min(end, reached) / 256 + 1);
    playback.high_water = reached;
    return events;
}

}  // namespace ostwend::client
