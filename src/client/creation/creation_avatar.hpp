#pragma once

// The character creation preview: the body of a 4-byte appearance code (class, colour, body code, model) with its
// class's starter weapon in hand and its idle clip. The character file selection builds its previews the same way.

#include "world/model/body.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::client {

struct CreationAvatar {
    world::Body body;
    std::string clip_name;   // "ANM_" + stem + "nut2"
    world::ClipCursor cursor;  // the idle clip from frame 0, one frame a step
};

/// The avatar of the code, or the first failure: "invalid creation appearance" (no model name), "{model}: {load
/// error}", "missing authenticated starter-weapon mapping", "{weapon}: authenticated starter weapon is missing or
/// invalid", "invalid authenticated character member", "{model}: missing {clip}".
std::expected<CreationAvatar, std::string> build_creation_avatar(const world::SceneSource& source,
                                                                 const std::array<std::uint8_t, 4>& code);

}  // namespace ostwend::client
