#pragma once

// The positional sound request of a scene: an effect heard from the camera's active view at a world point.

#include "client/sound/sound_request.hpp"

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>

namespace ostwend::client {

/// A kind-1 request: the eye and the view's mode word, the view target's x and y, the emitter point.
SoundRequest emitter_sound_request(const data::NativeVec4& eye, const data::NativeVec4& target, std::uint32_t mode,
                                   std::int64_t effect, const std::array<float, 3>& point);

}  // namespace ostwend::client
