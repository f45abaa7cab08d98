#pragma once

// The character creation preview: the body of a 4-byte appearance code (class, colour, body code, model) with its
// class's starter weapon in hand and its idle clip, and its lit presentation beside the creation menus. The
// character file selection builds its previews the same way.

#include "data/tables/lathrim_creation.hpp"
#include "draw/draw_types.hpp"
#include "world/model/body.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct CreationAvatar {
    world::Body body;
    std::string clip_name;     // "ANM_" + stem + "nut2"
    world::ClipCursor cursor;  // the idle clip from frame 0, one frame a step
};

/// The avatar of the code, or the first failure: "invalid creation appearance" (no model name), "{model}: {load
/// error}", "missing authenticated starter-weapon mapping", "{weapon}: authenticated starter weapon is missing or
/// invalid", "invalid authenticated character member", "{model}: missing {clip}".
std::expected<CreationAvatar, std::string> build_creation_avatar(const world::SceneSource& source,
                                                                 const std::array<std::uint8_t, 4>& code);

/// Where the preview stands: x offset, height and yaw offset (radians) by class, model and body code.
struct CreationPlacement {
    float x = 0.0f;
    float height = -100.0f;
    float yaw = 0.0f;
    friend bool operator==(const CreationPlacement&, const CreationPlacement&) = default;
};
CreationPlacement creation_avatar_placement(std::uint64_t class_index, std::uint8_t model, std::uint8_t body_code);

/// The idle clip one step on (a clip that ends switches to the idle clip from frame 0).
void advance_creation_clip(CreationAvatar& avatar);

/// Advances the avatar's clip and presents it lit in layer 10, at `x_offset` plus its class's offset, turned by
/// `yaw` plus its class's yaw.
void draw_creation_avatar(desktop::Layers& layers, CreationAvatar& avatar, const data::CreationAppearance& appearance,
                          float x_offset, float yaw);

/// Presents the avatar's body at `model` (frame pixels) in the layer, lit and shadowed as the character screens
/// light it.
void present_creation_avatar(desktop::Layers& layers, CreationAvatar& avatar, std::int16_t layer,
                             const draw::Matrix4& model);

}  // namespace ostwend::client
