#pragma once

// The characters' bodies after the field's draw passes: the local character at its motion's clip and position,
// then every other player shown by its draw entry, at the entry's pose time, facing and fade, each in the blend of
// its character state (down, a tint, or the black of the other states).

#include "client/effects/shards/breakables.hpp"
#include "client/field/remote_players.hpp"
#include "draw/draw_types.hpp"
#include "world/model/model_types.hpp"

#include <span>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {
struct FollowCamera;
struct PlayerMotion;
struct CollisionWorld;
}  // namespace ostwend::world

namespace ostwend::client {

struct FieldScene;

/// The clip the local character is posed with: the action's cursor while it acts, else its motion's state and
/// time.
world::ClipCursor local_body_cursor(const FieldScene& scene);

/// The shading a character's body is drawn with: the colour of its dead-state blend, none without one.
world::ClumpShading body_blend_shading(const FieldScene& scene, std::uint32_t character);

/// The camera fade of a body: the active camera's point as the reference, the near radii the player's motion
/// measures the camera with (its body radius level, its approach reach looking down), no near fade while the
/// camera is in its free orbit, none at all in the focus view, and the far fade of a field whose ground falls
/// back to its terrain (from 7000 over 600) or of any other area (from 4000 over 400).
CameraFadeParams body_fade_params(const world::FollowCamera& camera, const world::PlayerMotion& motion,
                                  const world::CollisionWorld* collision);

/// A body's alpha at `position` faded by the scene's camera (`body_fade_params`).
CameraFadeResult body_distance_fade(FieldScene& scene, const data::NativeVec4& position, data::NativeFloat alpha);

/// Draws the local character's body, then the body of every visible entry whose player the scene still holds,
/// each in its dead-state blend, faded by the camera's distance.
void draw_field_bodies(FieldScene& scene, std::span<const RemoteDrawEntry> bodies, desktop::Layers& layers,
                       const draw::Matrix4& view, const world::LightRig& rig);

}  // namespace ostwend::client
