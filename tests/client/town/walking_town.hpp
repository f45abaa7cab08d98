#pragma once

#include "client/town/lathrim_town.hpp"
#include "client/town/town_values.hpp"
#include "data/scene/animation_types.hpp"
#include "data/scene/scene_resource.hpp"
#include "fieldui/state/field_ui_types.hpp"

#include <memory>

namespace ostwend::client::test {

/// The second town walking, with an avatar of one 100-frame clip for every motion state and the player's identity
/// set; the caller places it.
inline std::unique_ptr<TownMode> walking_town() {
    auto town = std::make_unique<TownMode>();
    town->motion.clock.state = 2;
    town->town_id = TownId{2};
    auto scene = std::make_shared<data::SceneResource>();
    data::AnimationClip clip;
    clip.frame_count = 100;
    scene->clips.push_back(clip);
    town->avatar.scene = scene;
    town->avatar.body.scene = scene;
    town->avatar.clip_bindings.assign(TOWN_MOTION_STATES, 0);
    fieldui::CharacterIdentity me{};
    me[15] = 1;
    town->identity = me;
    return town;
}

}  // namespace ostwend::client::test
