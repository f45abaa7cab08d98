#pragma once

// The scene-resource loader: one archive member decoded into its container index, scene metadata,
// animation clips with their instance sets and immediate records, and the drawing data of its models.

#include "data/scene/animation_instances.hpp"
#include "data/scene/animation_types.hpp"
#include "data/core/asset_error.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/shadow.hpp"
#include "data/scene/wbx_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

class Archive;

struct MeshMaterial {
    std::uint32_t binding = 0;  // 1 when the mesh names a material
    std::uint32_t material = 0;
    NativeFloat opacity{0x3F800000};
    NativeFloat material_param;
    std::uint8_t texture_alpha = 0;
    std::uint8_t texture_flags = 0;
    friend bool operator==(const MeshMaterial&, const MeshMaterial&) = default;
};

inline constexpr std::uint32_t MESH_BOUNDS_WHOLE = 0;
inline constexpr std::uint32_t MESH_BOUNDS_BOUND = 1;

/// An axis-aligned box in model units.
struct MeshBounds {
    std::uint32_t tag = MESH_BOUNDS_WHOLE;  // whole mesh, or the vertices bound to one node or bone
    std::uint32_t key = 0;
    NativeVec3 min{};
    NativeVec3 max{};
    friend bool operator==(const MeshBounds&, const MeshBounds&) = default;
};

struct ModelLink {
    std::vector<MeshMaterial> materials;  // one per mesh
    std::vector<MeshBounds> bounds;       // not index-aligned with the meshes
    std::optional<NativeVec3> centre;
    std::uint16_t flags = 0;
    std::uint8_t spare_low_bits = 0;
    friend bool operator==(const ModelLink&, const ModelLink&) = default;
};

struct ShadowModel {
    NativeFloat scale;
    std::optional<ShadowVolume> volume;
    friend bool operator==(const ShadowModel&, const ShadowModel&) = default;
};

/// A camera key an animation fires at a frame.
struct AnimationCameraEvent {
    std::uint32_t frame = 0;
    std::uint32_t word = 0;   // not read by the players
    std::uint32_t flags = 0;  // bit 0: disabled; bit 8: keep the current field of view
    NativeVec3 position{};
    NativeVec3 rotation_degrees{};  // about X, Y, Z
    NativeFloat spare;              // not read by the players
    NativeFloat fov;                // degrees
    friend bool operator==(const AnimationCameraEvent&, const AnimationCameraEvent&) = default;
};

/// The texel bases a texture's scroll offsets are measured against.
struct TextureScrollBase {
    std::int16_t u = 0;
    std::int16_t v = 0;
    friend bool operator==(const TextureScrollBase&, const TextureScrollBase&) = default;
};

/// The texel offsets a material's scrolling texture is measured against: the two halves of its material
/// record's parameter word, U in the low half.
struct UvBase {
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    friend bool operator==(const UvBase&, const UvBase&) = default;
};

/// Groups of object ids, each a skinned model's objects in matrix order.
using GroupList = std::vector<std::vector<std::uint32_t>>;

/// A loaded scene member; immutable after loading, shared by its users.
struct SceneResource {
    // Moved and destroyed out of line: its maps' and lists' code was compiled again in every batch making or
    // dropping one.
    SceneResource() = default;
    SceneResource(const SceneResource&) = default;
    SceneResource(SceneResource&&) noexcept;
    SceneResource& operator=(const SceneResource&) = default;
    SceneResource& operator=(SceneResource&&) noexcept;
    ~SceneResource();

    std::string member_name;
    WbxIndex index;
    SceneMetadata metadata;
    std::vector<AnimationClip> clips;
    std::vector<InstanceSet> clip_hierarchies;
    std::vector<ImmediateAnimation> clip_immediates;
    std::unordered_map<std::string, std::uint32_t> clip_by_name;
    std::unordered_map<std::uint32_t, std::uint32_t> model_by_owner;
    std::unordered_map<std::uint32_t, ModelLink> model_links;
    std::unordered_map<std::uint32_t, ShadowModel> shadow_models;
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;  // the 0x1900 pairs; empty when truncated
    std::unordered_map<std::uint32_t, UvBase> uv_bases;             // material object -> scroll bases
    // The disc's containers carry no camera events, scroll bases or identity aliases: a loaded member has
    // one empty camera list per clip and empty maps; resources built in code may fill them.
    std::vector<std::vector<AnimationCameraEvent>> clip_camera_events;
    std::unordered_map<std::uint32_t, TextureScrollBase> texture_scroll_bases;  // texture object -> bases
    std::unordered_map<std::uint32_t, std::uint32_t> identity_aliases;          // identity -> object
    GroupList id_groups;  // the containers read here carry no id groups: empty when loaded
};

/// The member of the archive loaded whole, in profiled stages; the first failing stage's error unchanged.
std::expected<SceneResource, AssetError> load_scene_resource(const Archive& archive, std::string_view member_name);

class LoadProfile;
/// The scene resource over a member's decoded bytes, from the container stage on, recording its stages.
std::expected<SceneResource, AssetError> build_scene_resource(std::string_view member_name, SharedBytes bytes,
                                                              LoadProfile& profile);

struct SceneObjectModel {
    std::uint32_t id = 0;                // the model id, or the object id when it has no model
    const ModelLink* link = nullptr;     // none for missing links, shadow models and models without meshes
};
SceneObjectModel scene_object_model(const SceneResource& resource, std::uint32_t object);

/// The first group holding the id, or none.
const std::vector<std::uint32_t>* find_group_containing(const GroupList& groups, std::uint32_t id);

/// The texture object a mesh material binds through its material record, or none.
std::optional<std::uint32_t> material_texture(const SceneResource& resource, const MeshMaterial& material);

/// The index of the clip stored under exactly that object name, or none.
std::optional<std::uint32_t> scene_animation_index(const SceneResource& resource, std::string_view name);

}  // namespace ostwend::data
