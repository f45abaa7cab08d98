#pragma once

// Drawing the cinematic world's object list every field frame: each visual a clump, an animated clip or an EFF
// sprite of the homing state, on the ring copy nearest the player; then the full-screen flashes and the tint.
// The pass reads the state only, so it may run on frames in which the world was not stepped.

#include "data/native/native_matrix.hpp"
#include "data/view/sprite_billboard.hpp"
#include "draw/draw_types.hpp"
#include "world/model/model_types.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

class SpellDrawSink;
struct HomingCinematicFx;
struct ParticleRequest;

inline constexpr std::int16_t HOMING_FLASH_LAYER = 240;
inline constexpr std::int16_t HOMING_TINT_LAYER = 241;

/// Where the visuals are shown: with the no-ring flag clear, each moves to its field-ring copy nearest the
/// reference.
struct HomingViewOrigin {
    bool no_ring = false;
    data::NativeVec4 reference{};
};

/// What one frame's pass draws with: the clumps' view matrix (used as it is) and light context, and the camera
/// and view the sprites face.
struct HomingFrame {
    desktop::Layers& layers;
    const draw::Matrix4& view;
    HomingViewOrigin origin;
    const world::LightRig& lights;
    const data::CameraRotation& sprite_camera;
    const data::NativeMat4& sprite_view;
};

/// Draws every visual of the world's list in order. A sprite that does not project adds nothing. A name, code or
/// element outside the loaded assets is a broken invariant.
void advance_homing_cinematics(HomingCinematicFx& state, const HomingFrame& frame);

/// The same through a sink of the caller's: every visual's clumps, clips and sprites in list order.
void draw_homing_visuals(HomingCinematicFx& state, SpellDrawSink& sink, const HomingViewOrigin& origin);

/// Every part object of the named clump (one of the loaded 29) with a drawable model, at one world matrix.
void draw_homing_clump(SpellDrawSink& sink, const HomingCinematicFx& state, std::string_view name,
                       const draw::Matrix4& world, float alpha, std::span<const draw::WordPair> swaps);

/// The clip at the cursor posed under the world matrix: each object at its alpha times `alpha` in host single
/// precision, none skipped for low opacity, every one with a copy of the swaps. A skinned object in no skin group
/// is left out and logged once ("validated cinematic animation").
void draw_homing_clip(SpellDrawSink& sink, HomingCinematicFx& state, const world::ClipCursor& cursor,
                      const draw::Matrix4& world, data::NativeFloat alpha, std::span<const draw::WordPair> swaps);

/// The screen rectangles as one group of layer 240 (none when there are none), and the tint quad into 241 when
/// the state has one.
void draw_screen_flashes(const HomingCinematicFx& state, desktop::Layers& layers);

/// The owner's two value requests (actions 6, then 7) appended to the list.
void append_owner_requests(std::vector<ParticleRequest>& requests, std::uint64_t owner);

}  // namespace ostwend::client
