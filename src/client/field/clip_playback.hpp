#pragma once

// The playback position of an animation clip and the frame events one time step crosses.

#include <cstdint>
#include <utility>
#include <vector>

namespace ostwend::data {
struct AnimationClip;
}

namespace ostwend::client {

/// A clip's position in 24.8 frames (256 is one frame).
struct ClipPlayback {
    std::uint32_t time = 0;
    std::uint32_t last_time = 0;
    std::uint32_t high_water = 0;  // the furthest time reached
    bool finished = false;
    friend bool operator==(const ClipPlayback&, const ClipPlayback&) = default;
};

/// Advances by delta, held at the last frame or wrapped to 0 when the clip loops, and returns the (first, second)
/// words of the frame events crossed, last first. A clip that does not loop reports each event once, even when
/// its time is moved back and runs forward again.
std::vector<std::pair<std::uint32_t, std::uint32_t>> advance_clip_playback(ClipPlayback& playback,
                                                                           const data::AnimationClip& clip,
                                                                           bool looping, std::uint32_t delta);

}  // namespace ostwend::client
