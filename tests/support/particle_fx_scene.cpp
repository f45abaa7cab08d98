/*
 * Builds the "particle" container in stages: the sprites and palettes go into an effect index,
 * which an AnmSceneBuilder takes before the static models and the animated clip are added. Each
 * name added here from the request or the model table is compared with left_out first, so the
 * default empty string drops none of them. The other name fields spoil a single model's records
 * and leave the rest intact.
 */
#include "support/particle_fx_scene.hpp"

#include "support/anm_scene.hpp"
#include "support/effect_scene.hpp"

#include <array>
#include <string_view>

namespace ostwend::support {
namespace {

struct ParticleSceneModel {
    std::string_view name;
    std::uint16_t link;  // the node's model flags
};

// The node's name reuses the text after the four-character prefix, so "CMP_x101a" gets the node
// "OBJ_x101a".
constexpr std::array<ParticleSceneModel, 10> PARTICLE_SCENE_MODELS{{
    {"CMP_x037", 0}, {"CMP_x038", 0}, {"CMP_x202c", 0}, {"CMP_x101a", 1}, {"CMP_x101b", 1},
    {"CMP_x101c", 1}, {"CMP_x101d", 1}, {"CMP_x102a", 1}, {"CMP_x102b", 1}, {"CMP_x102c", 1},
}};
// Static and clip models share one counter from here: a full default scene uses 0x9000 to 0x9009
// for the ten models and 0x900A to 0x900D for the clip's four.
constexpr std::uint32_t PARTICLE_SCENE_MODEL_IDS = 0x9000;
constexpr std::uint16_t PARTICLE_SCENE_SHADOW = 0x0008;

}  // namespace

std::shared_ptr<const data::SceneResource> particle_fx_scene(const ParticleFxScene& scene) {
    EffScene eff;
    eff.sprites.clear();
    for (const std::string& s : scene.sprites)
        if (s != scene.left_out) eff.sprites.push_back({.name = s});
    std::set<std::string> palettes = scene.palettes;
    palettes.insert("CLT_x037");
    palettes.insert("CLT_x003");
    for (const std::string& p : palettes)
        if (p != scene.left_out) eff.palettes.push_back(p);

    AnmSceneBuilder b{"particle"};
    b.resource.index = effect_scene_index(eff);
    std::uint32_t next_model = PARTICLE_SCENE_MODEL_IDS;
    for (const ParticleSceneModel& m : PARTICLE_SCENE_MODELS) {
        if (m.name == scene.left_out) continue;
        const std::uint32_t clump = b.object(std::string{m.name});
        const std::uint32_t node = b.object("OBJ_" + std::string{m.name.substr(4)});
        const std::uint32_t model = next_model++;
        b.model(model, {{}});
        b.resource.model_links[model].flags = m.name == scene.shadow_node_model ? PARTICLE_SCENE_SHADOW : m.link;
        b.instance(node, {.model = model});
        // Skipping only now keeps the model and its node in the scene, with no clump that refers
        // to them.
        if (m.name == scene.unclumped_model) continue;
        b.resource.metadata.clumps.push_back({clump, m.name == scene.empty_model ? std::vector<std::uint32_t>{}
                                                                                 : std::vector<std::uint32_t>{node}});
    }
    if (scene.left_out != "ANM_x305") {
        const std::uint32_t name = b.object("ANM_x305");
        std::vector<std::uint32_t> ids;
        for (std::uint32_t i = 0; i < scene.clip_objects; ++i) {
            const std::uint32_t id = b.object("OBJ_x305_" + std::to_string(i));
            const std::uint32_t model = next_model++;
            b.model(model, {{}});
            b.instance(id, {.model = model});
            ids.push_back(id);
        }
        data::AnimationClip& clip = b.clip(name, 12, true, ids);
        // Each object gets its own x value, 0 to 3 by default, so a test can tell which track it
        // reads.
        for (std::uint32_t i = 0; i < scene.clip_objects; ++i)
            clip.tracks.push_back(anm_track(ids[i], anm_v3(float(i), 0.0f, 0.0f)));
    }
    return b.build();
}

}  // namespace ostwend::support
