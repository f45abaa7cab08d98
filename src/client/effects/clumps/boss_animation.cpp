/*
 * Binds a named clip of a scene to an animation binding and steps its cursor. Binding gathers one
 * state per clip track and reuses the states that attached clumps hold for the same objects, so
 * both sides see one state through shared pointers. The steps that can return an error work on
 * locals and the binding is written last. Stepping the clip and reading its cursor need a
 * successful bind first.
 */
#include "client/effects/clumps/boss_animation.hpp"

#include "data/core/invariant.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"

#include <fmt/core.h>

namespace ostwend::client {

std::vector<SharedChannelState> boss_animation_flags(std::span<const std::pair<std::uint32_t, std::uint32_t>> objects,
                                                     const std::map<std::uint64_t, SharedChannelState>& cache,
                                                     std::uint64_t base,
                                                     const std::unordered_map<std::uint32_t, std::uint32_t>& models) {
    std::vector<SharedChannelState> flags;
    flags.reserve(objects.size());
    for (std::size_t j = 0; j < objects.size(); ++j) {
        // The key is the position, not the object id: with base 0, the object at position 2 takes
        // the entry under 2, whatever its id.
        if (const auto cached = cache.find(base + j); cached != cache.end()) {
            flags.push_back(cached->second);
            continue;
        }
        flags.push_back(std::make_shared<AnimationChannelState>(
            AnimationChannelState{.flag = models.contains(objects[j].second)}));
    }
    return flags;
}

std::expected<void, std::string> bind_boss_animation(AnimationBinding& binding,
                                                     std::shared_ptr<const data::SceneResource> scene,
                                                     std::string_view name) {
    if (scene == nullptr) data::invariant_failure("boss animation bound without a scene");
    const std::optional<std::uint32_t> clip_index = data::scene_animation_index(*scene, name);
    if (!clip_index || *clip_index >= scene->clips.size())
        return std::unexpected(fmt::format("missing Lathrim boss animation {}", name));
    const data::AnimationClip& clip = scene->clips[*clip_index];

    // The clip's channels are its object tracks; an attached clump's object takes the last channel of its id.
    std::map<std::uint64_t, SharedChannelState> mapped;
    for (const std::shared_ptr<AttachedClump>& clump : binding.attached) {
        // The comparison is by pointer, so a clump holding a separately loaded copy of the same
        // scene is refused too.
        if (clump == nullptr || clump->scene != scene)
            return std::unexpected(std::string{"Lathrim boss animation and attached clump use different resources"});
        // With tracks for objects 7, 9, 7, a clump's object 7 lands on channel 2 and channel 0
        // gets a new state. An object without a track is passed over.
        for (const auto& [object, state] : clump->states)
            for (std::size_t c = clip.tracks.size(); c-- > 0;)
                if (clip.tracks[c].object == object) {
                    // When two attached clumps hold the same object, the later one in the list
                    // wins.
                    mapped.insert_or_assign(c, state);
                    break;
                }
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> channels;
    channels.reserve(clip.tracks.size());
    for (std::size_t c = 0; c < clip.tracks.size(); ++c)
        channels.emplace_back(static_cast<std::uint32_t>(c), clip.tracks[c].object);
    // Base 0 makes the lookup key equal the track index, which is how the states were entered
    // above.
    std::vector<SharedChannelState> states = boss_animation_flags(channels, mapped, 0, scene->metadata.models);

    // The pairs are not kept; reading them here makes a bad pair map fail the bind while the
    // binding is still untouched.
    if (auto pairs = data::read_object_pair_map(scene->index); !pairs) return std::unexpected(pairs.error().text());

    binding.channels = std::move(states);
    binding.scene = std::move(scene);
    binding.cursor = {.clip = *clip_index, .frame = 0, .sample_frame = 0, .step = binding.default_step};
    return {};
}

bool advance(AnimationBinding& binding) {
    if (!binding.channels || binding.scene == nullptr) data::invariant_failure("advance requires a bound animation");
    // Reloaded on each step, so a changed default_step counts from the next advance without
    // binding again.
    binding.cursor.step = binding.default_step;
    return world::advance_clip_cursor(binding.cursor, *binding.scene);
}

const world::ClipCursor& bound_animation_cursor(const AnimationBinding& binding) {
    if (!binding.channels || binding.scene == nullptr) data::invariant_failure("draw requires a bound animation");
    return binding.cursor;
}

}  // namespace ostwend::client
