#pragma once

// The one-sprite families that stay with an actor: the cast flash (a waiting record that hands a zooming,
// fading copy of itself on), the weakness marker and the level-up, both floating at a fixed distance from the
// eye with a damped bob. A step draws nothing: it appends a draw record to the frame's lists and returns its
// index, which the slot pass turns into a spell draw entry.

#include "client/effects/combat/field_sound_cue.hpp"
#include "data/effect/actor_anchors.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::client {

using data::NativeFloat;
using data::NativeVec4;

struct CastFlash {
    data::ActorKey actor;
    NativeVec4 offset{};  // x, y and z are added to the actor's position
    std::uint32_t value = 0;
    std::uint16_t age = 0;
    std::uint16_t counter = 0;
    std::uint8_t mode = 0;  // 0 zooms in, 1 zooms out
    std::uint8_t tag = 0;
    bool running = false;
    bool finished = false;
    bool live = true;
    friend constexpr bool operator==(const CastFlash&, const CastFlash&) = default;
};

struct FloatingSprite {
    NativeVec4 position{};  // the point followed
    NativeFloat height;     // added to z before placing
    std::uint32_t phase = 0;  // low 16 bits: an angle of 65,536 per turn
    NativeFloat amplitude;
    NativeFloat alpha;
    std::int16_t age = 0;
    std::int16_t counter = 0;  // the weakness marker's
    bool done = false;
    bool active = true;
    friend constexpr bool operator==(const FloatingSprite&, const FloatingSprite&) = default;
};

struct WeaknessMarker {
    data::ActorKey actor;
    FloatingSprite sprite;
    std::shared_ptr<NativeVec4> shared_point;  // shared with what the starter attached to the marker
    std::uint16_t sprite_id = 0;
    bool follow = false;  // clear: the sprite keeps its start position
};

struct LevelUp {
    data::ActorKey actor;
    FloatingSprite sprite;
};

struct CastFlashDraw {
    std::uint32_t value = 0;
    data::NativeVec3 point{};
    NativeFloat scale;
    NativeFloat alpha;  // never negative
    std::uint8_t tag = 0;
    bool in_view = false;
    friend constexpr bool operator==(const CastFlashDraw&, const CastFlashDraw&) = default;
};

struct WeaknessMarkerDraw {
    NativeVec4 point{};
    NativeFloat scale;
    NativeFloat alpha;
    std::uint16_t sprite_id = 0;
    bool in_view = false;
    friend constexpr bool operator==(const WeaknessMarkerDraw&, const WeaknessMarkerDraw&) = default;
};

struct LevelUpDraw {
    NativeVec4 point{};
    NativeFloat alpha;
    bool in_view = false;
    friend constexpr bool operator==(const LevelUpDraw&, const LevelUpDraw&) = default;
};

/// The frame's three per-family draw lists, emptied by the combat effect frame at the start of every frame.
struct CastDrawLists {
    std::vector<CastFlashDraw> cast_flash;
    std::vector<WeaknessMarkerDraw> weakness;
    std::vector<LevelUpDraw> level_up;
};

/// Registers a particle attached to an actor, placed only by a vertical offset.
class ActorParticleSink {
public:
    virtual ~ActorParticleSink() = default;
    virtual std::expected<void, std::string> attach_entity_particle(const data::ActorKey& actor,
                                                                    std::uint16_t particle,
                                                                    NativeFloat vertical_offset) = 0;
};

/// What the families read and write of the field's particle context.
struct CastContext {
    CastDrawLists& lists;
    ActorParticleSink& particles;
    const data::ActorMap& actors;
    NativeVec4 eye{};  // (x, y, z, 1.0)
    data::ViewFrame view{};
};

/// A step's draw request: the cast variant (1 cast flash, 2 weakness, 3 level-up) and the index in its list.
struct CastDrawRef {
    std::uint8_t variant = 0;
    std::uint32_t index = 0;
    friend constexpr bool operator==(const CastDrawRef&, const CastDrawRef&) = default;
};

struct CastFlashStep {
    std::optional<CastDrawRef> draw;
    std::optional<CastFlash> follow_on;  // started in a new slot by the slot pass
};

inline constexpr std::uint16_t LEVEL_UP_SOUND = 84;
inline constexpr NativeFloat WEAKNESS_MARKER_SCALE{0x40200000u};  // 2.5

struct FloatingDraw {
    NativeVec4 point{};
    NativeFloat alpha;
    friend constexpr bool operator==(const FloatingDraw&, const FloatingDraw&) = default;
};

/// One step of a cast flash: a waiting record returns its running copy at counter 7; a running one draws at
/// ages 0 to 26. A missing actor ends a running record at once.
CastFlashStep step_cast_flash(CastContext& context, CastFlash& record);

/// One step of the weakness marker's sprite; its point and alpha while it shows (ages 3 and on).
std::optional<FloatingDraw> weakness_sprite_step(FloatingSprite& sprite, const std::optional<NativeVec4>& target,
                                                 const NativeVec4& eye);
/// One step of the level-up's sprite; its point and alpha while it shows (ages 50 and on).
std::optional<FloatingDraw> level_up_sprite_step(FloatingSprite& sprite, const std::optional<NativeVec4>& target,
                                                 const NativeVec4& eye);

std::optional<CastDrawRef> step_weakness_marker(CastContext& context, WeaknessMarker& record);
/// Also registers the five level-up particles during the first 41 steps and asks for sound 84 at step 50.
std::optional<CastDrawRef> step_level_up(CastContext& context, LevelUp& record, std::vector<FieldSoundCue>& sounds);

}  // namespace ostwend::client
