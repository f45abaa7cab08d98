#pragma once

// An effect container built in code with every name the spell families load: each clump a run of objects with
// drawable models, each palette name a bare object. Options take names out or break clumps.

#include "data/scene/scene_resource.hpp"
#include "support/effect_scene.hpp"

#include <optional>

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

struct SpellSceneOptions {
    std::vector<std::string> missing;       // names left out of the name table
    std::vector<std::string> no_record;     // clump names without a clump record
    std::vector<std::string> undrawable;    // clumps whose first object's model draws nothing
    std::vector<std::string> empty;         // clumps without objects
    std::uint32_t objects_per_clump = 1;
    std::uint16_t model_flags = 0;          // every model link's flags
    std::optional<EffScene> sprites;        // a real container whose EFF sprites come first, the names after
};

/// Model ids are the object id plus this.
inline constexpr std::uint32_t SPELL_SCENE_MODEL_BASE = 10000;

/// The clump and palette names of the wave, burst and falling families, in their loaders' order.
std::vector<std::string> wave_scene_names();
std::vector<std::string> burst_scene_names();
std::vector<std::string> falling_scene_names();
std::vector<std::string> ring_scene_names();  // the clump and palette names; the sprites come with `sprites`

/// The two ring sprites "EFF_x701" (11 patterns) and "EFF_x702" (8) in the effect scene.
EffScene ring_sprite_scene(std::uint16_t first_count = 11, std::uint16_t second_count = 8);

data::SceneResource spell_scene(const SpellSceneOptions& options = {});

/// The object id (name index) of the name in the scene; throws when absent.
std::uint32_t spell_scene_index(const data::SceneResource& scene, const std::string& name);

}  // namespace ostwend::support
