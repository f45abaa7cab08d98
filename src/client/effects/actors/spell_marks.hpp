#pragma once

// The level-up mark and the weakness marks: their sprites (drawn without depth, the level-up on layer 60, the
// weakness marks on 20) and the draw of one record of the frame, faded with distance.

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/combat/spell_sprite.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>

namespace ostwend::client {

class SpellDrawSink;

inline constexpr std::int16_t LEVEL_UP_LAYER = 60;
inline constexpr NativeFloat LEVEL_UP_SCALE{0x40400000u};  // 3.0

struct LevelUpState {
    SharedEffSprite sprite;  // "EFF_x035"
};

/// The weakness sprites by effect id: 237 to 242 over "EFF_x061", 150 to 154 "EFF_x055" to "EFF_x059".
struct WeaknessState {
    std::map<std::uint16_t, SharedEffSprite> sprites;
};

/// "EFF_x035" without depth on layer 60, or the load's message.
std::expected<LevelUpState, std::string> load_level_up_assets(const data::WbxIndex& container);
/// Every weakness sprite without depth, in id order 237..242 then 150..154; the first failure's message.
std::expected<WeaknessState, std::string> load_weakness_assets(const data::WbxIndex& container);

/// The record at the index (below the list's length: the caller's invariant), faded with distance, at scale 3.
void draw_level_up_mark(const LevelUpState& state, std::span<const LevelUpDraw> records, std::uint64_t index,
                        SpellDrawSink& sink, const data::NativeVec3& eye);
/// The record at the index with its effect id's sprite (an id without one is a broken invariant) at its scale.
void draw_weakness_mark(const WeaknessState& state, std::span<const WeaknessMarkerDraw> records, std::uint64_t index,
                        SpellDrawSink& sink, const data::NativeVec3& eye);

}  // namespace ostwend::client
