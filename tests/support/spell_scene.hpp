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

/// A posed object of the clip scene: ids 2, 4 and 5 ("OBJ_a", "OBJ_c", "OBJ_d") can be posed; model id =
/// object id + SPELL_CLIP_MODEL_BASE.
struct SpellClipObject {
    std::uint32_t object = 2;
    float x = 0.0f;
    float opacity = 1.0f;
    std::uint16_t flags = 0;  // its model link's flags
    bool drawable = true;     // false: the object maps to no model
    bool shadow = false;      // the object has a shadow group with a volume
};

inline constexpr std::uint32_t SPELL_CLIP_MODEL_BASE = 100;

struct SpellClipScene {
    std::string member = "clip";
    std::vector<SpellClipObject> objects{{}};
    std::uint32_t frames = 4;
    std::optional<std::pair<std::uint32_t, float>> keyed;  // a keyed state on object 2: (target, weight)
    std::vector<std::vector<std::uint32_t>> skin_groups;
};

/// A scene of one clip (clip 0) posing the objects at (x, 0, 0) with their opacities.
data::SceneResource spell_clip_scene(const SpellClipScene& options = {});

/// A whole member "spells" with every name the families load: the effect sheet (objects 0..2), the sprites
/// "EFF_x701" (11 patterns), "EFF_x702" (8) and "EFF_x402" (objects 3..5), a textured square "OBJ_square"
/// (object 7, model 8, material 6 over the sheet, `side` units wide, centred) that every clump holds, every
/// "CLT_" name a palette of the sheet's colours in reverse order, and the
/// clip "ANM_view" (object 9, clip 0) posing the square in place. With more squares, the further ones
/// ("OBJ_square1" onward, each with its model after it) follow the names, each `side` units further along x,
/// and every clump holds them all.
inline constexpr std::uint32_t SPELL_MEMBER_SQUARE = 7;
inline constexpr std::uint32_t SPELL_MEMBER_SQUARE_MODEL = 8;
std::vector<std::uint8_t> spell_effect_member(std::int16_t side = 96, std::uint32_t squares = 1);

/// The object id (name index) of the name in the scene; throws when absent.
std::uint32_t spell_scene_index(const data::SceneResource& scene, const std::string& name);

}  // namespace ostwend::support
