#pragma once

// The per-frame evaluation of an animation's instance set: world matrices in parent order, opacity
// inherited lazily along the chains, the visible drawables, and the push of a drawable's model.

#include <cstdint>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "desktop/anm_types.hpp"

namespace ostwend::data {
struct InstanceSet;
struct SceneResource;
}  // namespace ostwend::data

namespace ostwend::desktop {

struct Layers;

/// One pose per entry, in entry order: world matrices through `order`, each entry's effective opacity
/// over the base opacity (updating the states' stored values).
std::vector<InstancePose> compute_instance_poses(const data::InstanceSet& set, std::span<InstanceState> states,
                                                 const NativeMat4& root, NativeFloat opacity);
/// The same into `out`, whose storage is reused.
void compute_instance_poses_into(const data::InstanceSet& set, std::span<InstanceState> states, const NativeMat4& root,
                                 NativeFloat opacity, std::vector<InstancePose>& out);

/// The entry's effective opacity, recomputed from the topmost stale entry of its chain down to it.
NativeFloat effective_opacity(const data::InstanceSet& set, std::uint32_t entry, std::span<InstanceState> states,
                              NativeFloat base);

/// The visible drawable entries in entry order; an override for an identity replaces its state's flag.
std::vector<AnmDrawItem> collect_drawables(const data::InstanceSet& set, std::span<const InstanceState> states,
                                           const std::unordered_map<std::uint32_t, bool>& overrides,
                                           std::span<const InstancePose> poses);
void collect_drawables_into(const data::InstanceSet& set, std::span<const InstanceState> states,
                            const std::unordered_map<std::uint32_t, bool>& overrides,
                            std::span<const InstancePose> poses, std::vector<AnmDrawItem>& out);

struct TransformPose {
    NativeMat4 world{};
    std::uint32_t identity = 0;
    NativeFloat opacity;
    friend bool operator==(const TransformPose&, const TransformPose&) = default;
};
/// The poses of the entries that have a transform, in entry order.
std::vector<TransformPose> collect_transform_poses(const data::InstanceSet& set, std::span<const InstancePose> poses);

/// Pushes the item's model into the layers: opaque materials as a group, translucent ones as a sorted entry
/// keyed by their projected depth. Nothing for a drawable without a model or an instance at most 1/128 opaque.
void push_anm_model(const ModelPushParams& params, Layers& layers, const data::SceneResource& scene,
                    const AnmDrawItem& item);

}  // namespace ostwend::desktop
