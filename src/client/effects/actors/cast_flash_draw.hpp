#pragma once

// The cast flash's sprites, one per sprite set and element, and the draw of one flash record of the frame: a
// camera-facing sprite at the caster, tinted by the spell's element and faded with distance.

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/combat/spell_sprite.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace ostwend::client {

class SpellDrawSink;

/// The flash sprite of (set, element key): set 0 "EFF_x003", set 1 "EFF_x047", each under its element's palette.
struct CastFlashState {
    std::map<std::pair<std::uint8_t, std::uint8_t>, SharedEffSprite> sprites;
};

/// Every set's sprite under each of the seven element keys; the first sprite that fails to load gives its message.
std::expected<CastFlashState, std::string> load_cast_flash_assets(const data::WbxIndex& container);

/// The element word's key: the word without its two low bits when that leaves exactly one of bits 2..7, else 0.
std::uint8_t cast_flash_element_key(std::uint32_t element_word);

/// Draws the flash record at the index (below the list's length: the caller's invariant) when it is active and
/// nearer than 5000 to the eye, at the record's alpha times the distance fade.
void draw_cast_flash(const CastFlashState& state, std::span<const CastFlashDraw> records, std::uint64_t index,
                     SpellDrawSink& sink, const data::NativeVec3& eye);

}  // namespace ostwend::client
