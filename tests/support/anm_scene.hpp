#pragma once

// Scene resources built in code for the 2D animation players: named objects, instances with their
// metadata, models, clips with tracks, events and scroll controllers. Header-only, so that only the suites
// that use it link the data library for it.

#include "data/native/native_float.hpp"
#include "data/scene/animation_curve.hpp"
#include "data/scene/animation_instances.hpp"
#include "data/scene/scene_resource.hpp"

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

inline data::NativeFloat anm_f(float v) { return {std::bit_cast<std::uint32_t>(v)}; }
inline data::NativeVec3 anm_v3(float x, float y, float z) { return {anm_f(x), anm_f(y), anm_f(z)}; }

struct AnmInstanceSpec {
    std::uint16_t kind = data::WBX_KIND_OBJECT;  // 0 for an instance without a transform
    std::optional<std::uint32_t> model;          // the drawable
    std::optional<std::uint32_t> parent;         // parent identity
    bool inherits = false;
};

/// A scene resource under construction; `resource` may be edited directly.
class AnmSceneBuilder {
public:
    explicit AnmSceneBuilder(std::string member = "xanm") { resource.member_name = std::move(member); }

    /// A new object of the name; its id is its position.
    std::uint32_t object(std::string name) {
        resource.index.objects.push_back({.name = std::move(name), .file = 0});
        return static_cast<std::uint32_t>(resource.index.objects.size() - 1);
    }

    /// The metadata that makes the object an instance of the given kind, model, parent and flags.
    AnmSceneBuilder& instance(std::uint32_t identity, const AnmInstanceSpec& spec) {
        if (spec.kind != 0) resource.metadata.object_kinds[identity] = spec.kind;
        if (spec.model) resource.metadata.models[identity] = *spec.model;
        if (spec.parent) resource.metadata.parents[identity] = *spec.parent;
        if (spec.inherits) resource.metadata.bindings[identity] = 1;
        return *this;
    }

    /// A model of materials (opacity, alpha byte, flags, texture object or none) and a blend code.
    struct Material {
        float opacity = 1.0f;
        std::uint8_t alpha_byte = 0x80;
        std::uint8_t flags = 0;
        std::optional<std::uint32_t> texture;
    };
    AnmSceneBuilder& model(std::uint32_t id, const std::vector<Material>& materials, std::uint8_t blend = 0,
                           std::optional<data::NativeVec3> centre = std::nullopt) {
        data::ModelLink link;
        link.spare_low_bits = blend;
        link.centre = centre;
        for (const Material& m : materials) {
            data::MeshMaterial mesh{
                .opacity = anm_f(m.opacity), .texture_alpha = m.alpha_byte, .texture_flags = m.flags};
            if (m.texture) {
                const std::uint32_t key = 0x10000u + next_material_++;
                resource.metadata.material_records[key] = {.texture = *m.texture};
                mesh.binding = 1;
                mesh.material = key;
            }
            link.materials.push_back(mesh);
        }
        resource.model_links.insert_or_assign(id, std::move(link));
        return *this;
    }

    /// A clip stored under the name of object `name_object`, animating the identities in order; a loop
    /// flag sets the looping terminal marker.
    data::AnimationClip& clip(std::uint32_t name_object, std::uint32_t frames, bool loops,
                              const std::vector<std::uint32_t>& identities) {
        data::AnimationClip clip;
        clip.object = name_object;
        clip.frame_count = frames;
        clip.ends_with_minus_two = loops;
        for (std::uint32_t identity : identities) clip.objects.push_back({identity, identity});
        resource.clips.push_back(std::move(clip));
        resource.clip_by_name.insert_or_assign(resource.index.objects.at(name_object).name,
                                               static_cast<std::uint32_t>(resource.clips.size() - 1));
        return resource.clips.back();
    }

    /// The resource with an instance set per clip; a clip the set builder refuses is a broken fixture.
    std::shared_ptr<const data::SceneResource> build() {
        resource.clip_hierarchies.clear();
        for (const data::AnimationClip& clip : resource.clips)
            resource.clip_hierarchies.push_back(data::build_instance_set(clip, resource.metadata).value());
        resource.clip_camera_events.resize(resource.clips.size());
        return std::make_shared<const data::SceneResource>(resource);
    }

    data::SceneResource resource;

private:
    std::uint32_t next_material_ = 0;
};

/// A track of constant position, keyed rotation-free scale and a keyed opacity over the clip.
inline data::ObjectTrack anm_track(std::uint32_t identity, data::NativeVec3 position,
                                   std::vector<data::ScalarKey> opacity = {}, std::uint32_t end_frame = 0) {
    data::ObjectTrack track;
    track.object = identity;
    track.target = identity;
    track.position = {.kind = data::CurveKind::Constant, .constant = position};
    if (!opacity.empty())
        track.scalar = {.kind = data::CurveKind::Keyed, .keyed = data::build_scalar_curve(opacity, end_frame)};
    return track;
}

/// An instance event (a sparse pose) at the frame.
inline data::SparsePose anm_event(std::uint32_t frame, std::uint32_t identity, data::NativeVec3 position,
                                  data::NativeVec3 degrees, data::NativeVec3 scale, float opacity, bool visible) {
    return {.frame = frame,
            .object = identity,
            .target = identity,
            .position = position,
            .rotation_degrees = degrees,
            .scale = scale,
            .scalar = anm_f(opacity),
            .extra = visible ? 1u : 0u};
}

/// `instances` instances under one root with a keyed track each, the first `drawables` of them showing
/// models of two materials (one translucent), clip "ANM_bench" of 120 looping frames.
inline std::shared_ptr<const data::SceneResource> anm_bench_scene(std::uint32_t instances, std::uint32_t drawables) {
    AnmSceneBuilder b{"xbench"};
    b.object("ROOT");
    const std::uint32_t name = b.object("ANM_bench");
    const std::uint32_t texture = b.object("TEX_bench");
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < instances; ++i) {
        const std::uint32_t id = b.object("OBJ_" + std::to_string(i));
        ids.push_back(id);
        const std::optional<std::uint32_t> parent =
            i == 0 ? std::nullopt : std::optional<std::uint32_t>{ids[(i - 1) / 2]};
        std::optional<std::uint32_t> model;
        if (i < drawables) {
            model = 0x8000u + i;
            b.model(*model, {{.opacity = 1.0f, .texture = texture}, {.opacity = 0.5f, .flags = 0x18}});
        }
        b.instance(id, {.model = model, .parent = parent, .inherits = i % 2 == 1});
    }
    data::AnimationClip& clip = b.clip(name, 120, true, ids);
    for (std::uint32_t i = 0; i < instances; ++i) {
        data::ObjectTrack track = anm_track(ids[i], anm_v3(float(i), 2.0f, 300.0f),
                                            {{0, anm_f(1.0f)}, {60, anm_f(0.25f)}, {119, anm_f(1.0f)}}, 120);
        track.scale = {.kind = data::CurveKind::Keyed,
                       .keyed = data::build_vec3_curve(
                           std::vector<data::Vec3Key>{{0, anm_v3(1, 1, 1)}, {119, anm_v3(2, 2, 2)}}, 120)};
        clip.tracks.push_back(std::move(track));
    }
    data::UvScroll scroll;
    scroll.object = texture;
    scroll.u = {
        .kind = data::CurveKind::Keyed,
        .keyed = data::build_scalar_curve(std::vector<data::ScalarKey>{{0, anm_f(0.0f)}, {119, anm_f(1.0f)}}, 120)};
    clip.uv_scrolls.push_back(scroll);
    return b.build();
}

}  // namespace ostwend::support
