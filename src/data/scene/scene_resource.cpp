/*
 * Builds a SceneResource from one archive member and answers lookups on it. load_scene_resource
 * fetches the bytes; build_scene_resource then parses the index, metadata, animations, textures
 * and models in that order, since later stages read what earlier ones produced. An error in a
 * stage is returned and the partly built resource dropped, except that a failed object pair map is
 * tolerated. Some lookups return pointers into the resource or the caller's group list, so these
 * must outlive the result.
 */
#include "data/scene/scene_resource.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/animation_immediate.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"

#include <algorithm>
#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat POSITION_UNIT{0x39800000};  // 2^-12: positions are 4.12 fixed point times the scale

// Grows an axis-aligned box point by point with native comparisons. The first point sets both
// corners, because starting from zero would pull in the origin: 3 and 5 must give 3 to 5, not 0 to
// 5. An empty builder would report a zero box, so callers test any() before bounds().
class BoxBuilder {
public:
    void add(const NativeVec3& p) {
        if (!any_) {
            min_ = max_ = p;
            any_ = true;
            return;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            if (native_less(p[c], min_[c])) min_[c] = p[c];
            if (native_less(max_[c], p[c])) max_[c] = p[c];
        }
    }
    bool any() const { return any_; }
    MeshBounds bounds(std::uint32_t tag, std::uint32_t key) const { return {tag, key, min_, max_}; }

private:
    bool any_ = false;
    NativeVec3 min_{};
    NativeVec3 max_{};
};

// The factor t already combines the vertex scale with POSITION_UNIT. At a vertex scale of 1.0 it
// is 2^-12, so a raw 4096 becomes 1.0.
NativeVec3 scaled(const std::array<std::int16_t, 3>& p, NativeFloat t) {
    return {native_mul(native_i32_to_f32(p[0]), t), native_mul(native_i32_to_f32(p[1]), t),
            native_mul(native_i32_to_f32(p[2]), t)};
}

NativeVec3 model_centre(const WbxModel& model, NativeFloat t) {
    // The start values lie outside the 16-bit range, so the first position replaces them on every
    // axis.
    std::array<std::int32_t, 3> lo{65536, 65536, 65536};
    std::array<std::int32_t, 3> hi{-65536, -65536, -65536};
    bool any = false;
    for (const ModelMesh& mesh : model.meshes) {
        for (const auto& p : mesh.positions) {
            any = true;
            for (std::size_t c = 0; c < 3; ++c) {
                lo[c] = std::min<std::int32_t>(lo[c], p[c]);
                hi[c] = std::max<std::int32_t>(hi[c], p[c]);
            }
        }
    }
    if (!any) return {};
    NativeVec3 centre{};
    // The midpoint is taken on the raw integers before scaling, and the shift rounds down: -3 and
    // 0 give -2, not -1.
    for (std::size_t c = 0; c < 3; ++c) centre[c] = native_mul(native_i32_to_f32((lo[c] + hi[c]) >> 1), t);
    return centre;
}

void add_mesh_bounds(const ModelMesh& mesh, NativeFloat t, std::vector<MeshBounds>& out) {
    switch (mesh.kind) {
        case MeshKind::Weighted: {
            // Each bone gets its own box, built from the influence positions instead of the mesh
            // positions. The ordered map makes the boxes come out by ascending bone number.
            std::map<std::uint8_t, BoxBuilder> groups;
            for (const auto& group : mesh.influence_groups)
                for (const WeightedInfluence& influence : group) groups[influence.bone].add(scaled(influence.position, t));
            for (const auto& [bone, box] : groups)
                if (box.any()) out.push_back(box.bounds(MESH_BOUNDS_BOUND, bone));
            return;
        }
        case MeshKind::Bound:
        case MeshKind::Rigid:
        case MeshKind::Shadow: {
            BoxBuilder box;
            for (const auto& p : mesh.positions) box.add(scaled(p, t));
            if (!box.any()) return;
            // The box of a bound mesh is keyed by its node, or by 0 if it has none. Rigid and
            // shadow meshes get one box for the whole mesh.
            if (mesh.kind == MeshKind::Bound) out.push_back(box.bounds(MESH_BOUNDS_BOUND, mesh.bound_node.value_or(0)));
            else out.push_back(box.bounds(MESH_BOUNDS_WHOLE, 0));
            return;
        }
    }
}

// Joins a mesh's material number with its material record and the first texture whose object
// matches. Whatever is not found keeps its default, so a material without a record still has
// binding 1 and its number.
MeshMaterial mesh_material(const ModelMesh& mesh, const SceneMetadata& metadata, const std::vector<TextureRecord>& textures) {
    MeshMaterial out;
    out.binding = mesh.material ? 1u : 0u;
    out.material = mesh.material.value_or(0);
    if (!mesh.material) return out;
    const auto record = metadata.material_records.find(*mesh.material);
    if (record == metadata.material_records.end()) return out;
    out.opacity = record->second.opacity;
    out.material_param = record->second.parameter;
    for (const TextureRecord& texture : textures) {
        if (texture.object == record->second.texture) {
            out.texture_alpha = texture.alpha;
            out.texture_flags = texture.flags;
            break;
        }
    }
    return out;
}

}  // namespace

SceneResource::SceneResource(SceneResource&&) noexcept = default;
SceneResource& SceneResource::operator=(SceneResource&&) noexcept = default;
SceneResource::~SceneResource() = default;

std::expected<SceneResource, AssetError> build_scene_resource(std::string_view member_name, SharedBytes bytes,
                                                              LoadProfile& profile) {
    SceneResource resource;
    resource.member_name = std::string{member_name};
    auto index = parse_wbx_index(std::move(bytes));
    if (!index) return std::unexpected(index.error());
    resource.index = std::move(*index);
    record_load_stage(profile, "container");

    auto metadata = parse_scene_metadata(resource.index);
    if (!metadata) return std::unexpected(metadata.error());
    resource.metadata = std::move(*metadata);
    record_load_stage(profile, "scene");

    auto clips = decode_scene_animations(resource.metadata.animation_refs, resource.index, resource.metadata);
    if (!clips) return std::unexpected(clips.error());
    resource.clips = std::move(*clips);
    // The clip_ vectors filled from here on run parallel to clips: entry i in each belongs to clip
    // i, so they must keep the same length and order.
    resource.clip_immediates.reserve(resource.clips.size());
    for (const AnimationClip& clip : resource.clips) {
        auto immediate = decode_immediate_animation(resource.index.member(), clip.record_offset);
        if (!immediate) return std::unexpected(immediate.error());
        resource.clip_immediates.push_back(std::move(*immediate));
    }
    resource.clip_hierarchies.reserve(resource.clips.size());
    for (const AnimationClip& clip : resource.clips) {
        auto set = build_instance_set(clip, resource.metadata);
        if (!set) return std::unexpected(set.error());
        resource.clip_hierarchies.push_back(std::move(*set));
    }
    // Only sized here, to keep the indices aligned; the entries stay at their default.
    resource.clip_camera_events.resize(resource.clips.size());
    record_load_stage(profile, "animations");

    for (std::uint32_t i = 0; i < resource.clips.size(); ++i) {
        const std::uint32_t object = resource.clips[i].object;
        // Clips of unnamed objects cannot be found by name. If several clips share a name, the
        // last one wins.
        if (object < resource.index.objects.size() && !resource.index.objects[object].name.empty())
            resource.clip_by_name.insert_or_assign(resource.index.objects[object].name, i);
    }
    for (const auto& [model, owner] : resource.metadata.model_owners) {
        auto [entry, inserted] = resource.model_by_owner.try_emplace(owner, model);
        if (!inserted && model < entry->second) entry->second = model;
    }
    // A truncated pair record leaves the scene without pairs, as every reader of the map treats it.
    if (auto pairs = read_object_pair_map(resource.index)) resource.object_pairs = std::move(*pairs);
    // Here the material parameter is read as raw bits, not as a float: the low half is u and the
    // high half v, so 0x00020001 gives u = 1 and v = 2.
    for (const auto& [material, record] : resource.metadata.material_records)
        resource.uv_bases.emplace(material, UvBase{.u = static_cast<std::uint16_t>(record.parameter.bits),
                                                   .v = static_cast<std::uint16_t>(record.parameter.bits >> 16)});

    auto texture_set = decode_texture_set(resource.index);
    if (!texture_set) return std::unexpected(texture_set.error());
    const std::vector<TextureRecord> textures = std::move(texture_set->textures);
    // Only the texture records are needed for the model links, so the rest of the set is released
    // before the models are decoded.
    texture_set = {};
    record_load_stage(profile, "textures-and-links");

    auto models = traverse_scene_records(resource.index);
    if (!models) return std::unexpected(models.error());
    for (const WbxModel& model : *models) {
        const NativeFloat t = native_mul(model.vertex_scale, POSITION_UNIT);
        if ((model.flags & 0x0008u) != 0) {
            ShadowModel shadow{.scale = model.vertex_scale, .volume = std::nullopt};
            // The volume comes from the first mesh alone and stays empty if the model has no
            // meshes. A shadow model still gets a link below, which scene_object_model withholds
            // by testing the same flag.
            if (!model.meshes.empty()) shadow.volume = build_shadow_volume(model.meshes.front());
            resource.shadow_models.insert_or_assign(model.object, std::move(shadow));
        }
        ModelLink link;
        link.flags = model.flags;
        link.spare_low_bits = static_cast<std::uint8_t>(model.spare_a & 3u);
        // The centre is computed only when both flag bits are clear; otherwise the link keeps its
        // default centre.
        if ((model.flags & 0x0006u) == 0) link.centre = model_centre(model, t);
        link.materials.reserve(model.meshes.size());
        for (const ModelMesh& mesh : model.meshes) {
            add_mesh_bounds(mesh, t, link.bounds);
            // One material is added per mesh, so materials[i] belongs to mesh i. The bounds have
            // no such match, as a mesh may add none or several.
            link.materials.push_back(mesh_material(mesh, resource.metadata, textures));
        }
        resource.model_links.insert_or_assign(model.object, std::move(link));
    }
    return resource;
}

std::expected<SceneResource, AssetError> load_scene_resource(const Archive& archive, std::string_view member_name) {
    // The profile is created before the fetch, so that the "archive" stage can cover it, and is
    // then passed on for the later stages.
    LoadProfile profile("scene-resource", member_name);
    auto bytes = fetch_archive_member(archive, member_name);
    if (!bytes) return std::unexpected(bytes.error());
    record_load_stage(profile, "archive");
    return build_scene_resource(member_name, std::move(*bytes), profile);
}

// Returns the object's own number with a null link if it has no model. Otherwise the model number
// is returned, with a null link when the model is unlinked, is a shadow model or has no meshes.
SceneObjectModel scene_object_model(const SceneResource& resource, std::uint32_t object) {
    const auto model = resource.metadata.models.find(object);
    if (model == resource.metadata.models.end()) return {object, nullptr};
    const auto link = resource.model_links.find(model->second);
    if (link == resource.model_links.end()) return {model->second, nullptr};
    if ((link->second.flags & 0x0008u) != 0 || link->second.materials.empty()) return {model->second, nullptr};
    return {model->second, &link->second};
}

// Returns the first group that holds the id, or null if none does. The pointer refers into groups
// and is valid only while that list is unchanged.
const std::vector<std::uint32_t>* find_group_containing(const GroupList& groups, std::uint32_t id) {
    for (const std::vector<std::uint32_t>& group : groups)
        if (std::find(group.begin(), group.end(), id) != group.end()) return &group;
    return nullptr;
}

std::optional<std::uint32_t> material_texture(const SceneResource& resource, const MeshMaterial& material) {
    // mesh_material sets binding to 1 only for a mesh that names a material; without this test,
    // material 0 could be looked up for a mesh that has none.
    if (material.binding != 1) return std::nullopt;
    const auto record = resource.metadata.material_records.find(material.material);
    if (record == resource.metadata.material_records.end()) return std::nullopt;
    return record->second.texture;
}

// The index returned also selects the matching entry in the vectors parallel to clips.
std::optional<std::uint32_t> scene_animation_index(const SceneResource& resource, std::string_view name) {
    const auto entry = resource.clip_by_name.find(std::string{name});
    if (entry == resource.clip_by_name.end()) return std::nullopt;
    return entry->second;
}

}  // namespace ostwend::data
