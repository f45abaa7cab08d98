#pragma once

// The frame's actor anchors as the effect families read them: an actor's point in native words.

#include "data/effect/actor_anchors.hpp"
#include "data/native/native_matrix.hpp"

#include <optional>

namespace ostwend::client {

/// The actor's position as (x, y, z, 1.0); none when the key is not in the map.
std::optional<data::NativeVec4> find_actor_point(const data::ActorMap& actors, const data::ActorKey& key);

}  // namespace ostwend::client
