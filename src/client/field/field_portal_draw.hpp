#pragma once

// The portals' pass of the field frame: every live portal of the area's side is stepped and drawn as its magic
// circle, next to the local character on a surface field.

#include "world/model/model_types.hpp"

#include <cstdint>
#include <span>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct FieldScene;
struct FieldFrameView;
struct PortalRecord;

/// Whether a portal passes the side filter of the state's scene word: filter byte 0 takes surface keys, 1 every
/// key, any other dungeon keys whose upper 24 bits match the word's.
bool portal_on_scene_side(std::uint32_t scene_word, const PortalRecord& record);

/// Steps and draws the circle of every portal not settled (state 5) that is on the scene's side, with the step's
/// lights (`rig` holds them, its storage kept); a circle the character has just stepped onto becomes the
/// scene's outgoing notice.
void present_field_portals(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                           std::span<const world::LightEntry> lights, world::LightRig& rig);

}  // namespace ostwend::client
