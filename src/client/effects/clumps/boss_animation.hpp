#pragma once

// An animation binding: a named clip of a scene resource with a cursor that advances one step at a time, and
// the clip's per-channel states, shared with the model clumps attached to it. Phase effects bind with none.

#include "world/model/model_types.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

/// A channel's state; only created, shared and released here. The flag is set when the channel's object has
/// a model in the bound scene.
struct AnimationChannelState {
    bool flag = false;
};
using SharedChannelState = std::shared_ptr<AnimationChannelState>;

/// A model clump drawn from the bound clip's channels: its scene and object id -> state.
struct AttachedClump {
    std::shared_ptr<const data::SceneResource> scene;
    std::map<std::uint32_t, SharedChannelState> states;
};

struct AnimationBinding {
    std::vector<std::shared_ptr<AttachedClump>> attached;
    std::optional<std::vector<SharedChannelState>> channels;  // one per channel of the clip; none: not bound
    std::shared_ptr<const data::SceneResource> scene;
    world::ClipCursor cursor;
    std::uint16_t default_step = 256;
};

inline constexpr std::uint16_t PHASE_BINDING_STEP = 256;

/// Binds the clip of that name, or leaves the binding as it was and gives "missing Lathrim boss animation
/// {name}", "Lathrim boss animation and attached clump use different resources" or the asset error's text.
std::expected<void, std::string> bind_boss_animation(AnimationBinding& binding,
                                                     std::shared_ptr<const data::SceneResource> scene,
                                                     std::string_view name);

/// One step of the bound clip at the binding's step; true when the clip has ended. Unbound is a broken invariant.
bool advance(AnimationBinding& binding);

/// The scene and cursor a draw reads; unbound is a broken invariant.
const world::ClipCursor& bound_animation_cursor(const AnimationBinding& binding);

/// A state per object (position j, object id a): the cache's entry under base + j, else a new state flagged when
/// the object map holds a. New states are not entered into the cache.
std::vector<SharedChannelState> boss_animation_flags(std::span<const std::pair<std::uint32_t, std::uint32_t>> objects,
                                                     const std::map<std::uint64_t, SharedChannelState>& cache,
                                                     std::uint64_t base,
                                                     const std::unordered_map<std::uint32_t, std::uint32_t>& models);

}  // namespace ostwend::client
