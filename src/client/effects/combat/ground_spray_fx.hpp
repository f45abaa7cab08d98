#pragma once

// The combat effect family's asset build: every model, clump and sprite of the field's effect scene that the
// family draws, the homing clump set, and the stage loaders of the families and the phase, delayed and ground
// clump effects, into a fresh field effect state. The ground-spray clump draw is `draw_ground_model_set`.

#include "client/effects/combat/spell_sprite.hpp"
#include "world/model/model_types.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

struct FieldEffectState;

/// The homing pieces' clumps of the "particle" scene by group (102..105, 107..110, 112), the pose of
/// "ANM_x502" at frame 0, the scene's object pair map and the homing sprite "EFF_x008".
struct HomingClumpSet {
    std::shared_ptr<const data::SceneResource> scene;
    std::map<std::int16_t, std::vector<std::uint32_t>> groups;
    std::vector<world::PosedObject> pose;
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;
    SharedEffSprite sprite;
};

/// The set, or the first failure: the member's asset error text, "missing Lathrim {name}", "missing Lathrim
/// clump {name}", "unresolved Lathrim homing clump {name}", "missing Lathrim ANM_x502", "Lathrim ANM_x502 has
/// no drawable objects", the pair map's asset error text or the sprite loader's message.
std::expected<HomingClumpSet, std::string> load_homing_clumps(world::SceneResourceCache& source);

/// A fresh state (500 free slots and the rest of the runtime part) with the effect scene's assets and those of
/// every stage loader, in order; the first failure's message, and nothing of what was built.
std::expected<FieldEffectState, std::string> load_ground_spray_assets(std::shared_ptr<const data::SceneResource> scene,
                                                                      world::SceneResourceCache& source);

}  // namespace ostwend::client
