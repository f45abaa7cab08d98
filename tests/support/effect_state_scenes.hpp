#pragma once

// Scene resources built in code for the combat effect state's loaders: scenes of named clips over drawable
// objects, clumps of drawable nodes, named palettes, and a scene source over a set of such members. Header-only,
// so that only the suites that use it link the world library for it.

#include "data/core/load_profile.hpp"
#include "support/anm_scene.hpp"
#include "support/effect_scene.hpp"
#include "support/wbx_builder.hpp"
#include "world/model/scene_cache.hpp"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

/// A clip over `objects` drawable objects of their own (models 0x9000 + n), each at (i, 0, 0) with opacity 1,
/// and `extra` objects without a model.
struct SceneClip {
    std::string name;
    std::uint32_t frames = 10;
    bool loops = false;
    std::uint32_t objects = 1;
    std::uint32_t extra = 0;
    bool link_word = false;  // the models carry a nonzero link word
};

/// A clump of `nodes` drawable nodes (or, with `bare`, nodes without a model) under the name.
struct SceneClump {
    std::string name;
    std::uint32_t nodes = 1;
    bool bare = false;
    bool record = true;  // false: the name stands without a clump record
};

struct SceneSpec {
    std::string member;
    std::vector<SceneClip> clips;
    std::vector<SceneClump> clumps;
    std::vector<std::string> names;  // further plain objects (palettes, sprites)
};

/// The scene the description lays out: names first, then clumps with their nodes, then clips with their objects.
inline std::shared_ptr<const data::SceneResource> spec_scene(const SceneSpec& spec) {
    AnmSceneBuilder b{spec.member};
    std::uint32_t next_model = 0x9000;
    const auto drawable_model = [&](bool link_word) {
        const std::uint32_t model = next_model++;
        b.model(model, {{}});
        if (link_word) b.resource.model_links[model].flags = 0x0100;
        return model;
    };
    for (const std::string& name : spec.names) b.object(name);
    for (const SceneClump& clump : spec.clumps) {
        const std::uint32_t name = b.object(clump.name);
        std::vector<std::uint32_t> nodes;
        for (std::uint32_t i = 0; i < clump.nodes; ++i) {
            const std::uint32_t node = b.object(clump.name + "_node" + std::to_string(i));
            if (!clump.bare) b.instance(node, {.model = drawable_model(false)});
            nodes.push_back(node);
        }
        if (clump.record) b.resource.metadata.clumps.emplace_back(name, std::move(nodes));
    }
    for (const SceneClip& c : spec.clips) {
        const std::uint32_t name = b.object(c.name);
        std::vector<std::uint32_t> ids;
        for (std::uint32_t i = 0; i < c.objects + c.extra; ++i) {
            const std::uint32_t id = b.object(c.name + "_obj" + std::to_string(i));
            if (i < c.objects) b.instance(id, {.model = drawable_model(c.link_word)});
            else b.instance(id, {});
            ids.push_back(id);
        }
        data::AnimationClip& clip = b.clip(name, c.frames, c.loops, ids);
        for (std::size_t i = 0; i < ids.size(); ++i)
            clip.tracks.push_back(anm_track(ids[i], anm_v3(float(i), 0, 0)));
    }
    return b.build();
}

/// The base name and its variants base + "c" + n for each n.
inline std::vector<std::string> palette_family(const std::string& base, std::initializer_list<int> variants) {
    std::vector<std::string> names{base};
    for (const int n : variants) names.push_back(base + "c" + std::to_string(n));
    return names;
}

using SceneMembers = std::map<std::string, std::shared_ptr<const data::SceneResource>, std::less<>>;

/// A source over the members; any other name is not found. Each load counts in `loads` when given.
inline world::SceneSource scene_members_source(SceneMembers members, std::shared_ptr<int> loads = nullptr) {
    auto held = std::make_shared<const SceneMembers>(std::move(members));
    return [held, loads](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (loads) ++*loads;
        const auto found = held->find(name);
        if (found == held->end()) return std::unexpected(data::AssetError::not_found(std::string(name)));
        return *found->second;
    };
}

/// A source over the bytes of `effect_state_members(edit)`, each member parsed as the disc's; a name it lacks
/// is not found. Each load counts in `loads` when given.
inline world::SceneSource effect_state_source(const std::function<void(EffectMember&)>& edit = {},
                                              std::shared_ptr<int> loads = nullptr) {
    auto members = std::make_shared<std::map<std::string, std::vector<std::uint8_t>, std::less<>>>();
    for (auto& [name, bytes] : effect_state_members(edit)) members->emplace(name, std::move(bytes));
    return [members, loads](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        if (loads) ++*loads;
        const auto found = members->find(name);
        if (found == members->end()) return std::unexpected(data::AssetError::not_found(std::string(name)));
        data::LoadProfile off("effect-state", found->first, false);
        return data::build_scene_resource(found->first, share(found->second), off);
    };
}

}  // namespace ostwend::support
