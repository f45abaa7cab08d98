#pragma once

// The spell draw list: one tagged record per effect seen this frame, appended by the effect slot pass and
// drawn once by the spell draw pass, and what the pass reads of the field effect state to draw it.

#include "client/effects/combat/spell_sprite.hpp"
#include "client/effects/spells/burst.hpp"
#include "client/effects/spells/falling.hpp"
#include "client/effects/spells/physical_wave.hpp"
#include "client/effects/spells/special_ring.hpp"
#include "world/model/model_types.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ostwend::client {

inline constexpr std::uint16_t SPELL_DRAW_WAVE = 0;
inline constexpr std::uint16_t SPELL_DRAW_HOMING = 1;
inline constexpr std::uint16_t SPELL_DRAW_FALLING = 2;
inline constexpr std::uint16_t SPELL_DRAW_BURST = 3;
inline constexpr std::uint16_t SPELL_DRAW_CAST = 4;
inline constexpr std::uint16_t SPELL_DRAW_RING_MODEL = 5;
inline constexpr std::uint16_t SPELL_DRAW_BLOCK_PHASE = 6;
inline constexpr std::uint16_t SPELL_DRAW_DRAIN_PHASE = 7;
inline constexpr std::uint16_t SPELL_DRAW_VIEWED_CLUMP = 8;
inline constexpr std::uint16_t SPELL_DRAW_SPECIAL_RING = 9;
inline constexpr std::uint16_t SPELL_DRAW_GROUND_CLUMP = 10;
inline constexpr std::uint16_t SPELL_DRAW_SPRAY_PIECE = 11;
inline constexpr std::uint16_t SPELL_DRAW_STILL_CLUMP = 12;
inline constexpr std::uint16_t SPELL_DRAW_DELAYED_CLUMP = 13;
inline constexpr std::uint16_t SPELL_DRAW_LIGHTNING_RAY = 14;

/// The group id that draws the homing sprite in place of any model.
inline constexpr std::int16_t HOMING_SPRITE_GROUP = 106;

struct HomingPieceDraw {
    bool clip_present = false;
    world::ClipCursor cursor;  // of the homing scene
    NativeFloat scale = data::NATIVE_ONE;
    data::NativeVec3 rotation{};  // about x, y, z
    data::NativeVec3 position{};
    NativeFloat alpha = data::NATIVE_ONE;
    std::int16_t group = 0;
    std::uint16_t sprite_frame = 0;
    friend bool operator==(const HomingPieceDraw&, const HomingPieceDraw&) = default;
};

struct ViewedClumpDraw {
    data::NativeVec3 position{};
    data::NativeVec3 rotation{};
    data::NativeVec3 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    world::ClipCursor cursor;  // of the viewed-clump scene
    bool in_view = false;
    friend bool operator==(const ViewedClumpDraw&, const ViewedClumpDraw&) = default;
};

struct GroundSprayPieceDraw {
    std::uint16_t piece = 0;
    data::NativeVec3 position{};
    data::NativeVec3 rotation{};
    NativeFloat scale = data::NATIVE_ONE;
    NativeFloat roll;  // the sprite's turn in the screen plane
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t sprite_frame = 0;
    friend bool operator==(const GroundSprayPieceDraw&, const GroundSprayPieceDraw&) = default;
};

struct LightningRayDraw {
    data::NativeMat4 world{};
    friend bool operator==(const LightningRayDraw&, const LightningRayDraw&) = default;
};

/// A cast record's draw: variant 0 a cast record, 1 cast flash, 2 weakness marker, 3 level-up; the index
/// into that list.
struct CastDraw {
    std::uint64_t variant = 0;
    std::uint64_t index = 0;
    friend bool operator==(const CastDraw&, const CastDraw&) = default;
};

/// One step of a phase effect (block or drain) as its family hands it over.
struct PhaseDraw {
    bool drawn = false;
    data::NativeMat4 world{};
    world::ClipCursor cursor;
    NativeFloat alpha;
    friend bool operator==(const PhaseDraw&, const PhaseDraw&) = default;
};

/// A ground clump of a ground spray: its set and palette variant, swollen and turned by its age.
struct GroundClumpDraw {
    NativeVec4 position{};
    NativeVec4 offset{};
    std::uint64_t set = 0;
    std::uint64_t variant = 0;
    NativeFloat lift;
    data::NativeVec3 scale{};
    NativeFloat angle;
    NativeFloat alpha;
    friend bool operator==(const GroundClumpDraw&, const GroundClumpDraw&) = default;
};

/// A delayed spell's still model on its first frame.
struct StillClumpDraw {
    NativeVec4 position{};
    std::uint64_t element = 0;
    std::uint64_t selector = 0;
    data::NativeVec3 scale{};
    NativeFloat heading;
    NativeFloat alpha;
    friend bool operator==(const StillClumpDraw&, const StillClumpDraw&) = default;
};

/// A delayed spell's animated clump on its later frames.
struct DelayedClumpDraw {
    NativeVec4 position{};
    std::uint64_t clump = 0;
    world::ClipCursor cursor;
    NativeFloat lift;
    std::int16_t angle = 0;
    std::uint16_t age = 0;
    friend bool operator==(const DelayedClumpDraw&, const DelayedClumpDraw&) = default;
};

using SpellDrawRecord =
    std::variant<PhysicalWaveDraw, HomingPieceDraw, FallingDraw, BurstDraw, CastDraw, RingModelDraw, PhaseDraw,
                 ViewedClumpDraw, SpecialRingDraw, GroundClumpDraw, GroundSprayPieceDraw, StillClumpDraw,
                 DelayedClumpDraw, LightningRayDraw>;

/// One draw request: its kind (0..14) and the record of that kind (kinds 6 and 7 both carry a PhaseDraw).
struct SpellDrawEntry {
    std::uint16_t kind = SPELL_DRAW_WAVE;
    SpellDrawRecord record;
};

/// What the draw pass reads of the field effect state, filled when the field's effect assets are loaded.
struct SpellDrawAssets {
    SharedEffSprite homing_sprite;  // drawn into its own layer
    std::shared_ptr<const data::SceneResource> homing_scene;
    std::map<std::int16_t, std::vector<std::uint32_t>> homing_groups;
    std::unordered_map<std::uint32_t, std::uint32_t> object_models;  // picks the keyed override items
    std::shared_ptr<const data::SceneResource> viewed_scene;         // with its shadow tables
    std::shared_ptr<const data::SceneResource> spray_scene;
    std::map<std::uint16_t, SharedEffSprite> spray_sprites;
    std::map<std::uint16_t, std::vector<std::uint32_t>> spray_models;
    std::vector<std::uint32_t> ray_models;  // of the ground-spray scene, drawn for every ray segment
    std::optional<PhysicalWaveAssets> wave;
    std::optional<FallingAssets> falling;
    std::optional<BurstAssets> burst;
    std::optional<SpecialRingAssets> ring;  // kinds 5 and 9
};

/// Faults of the loaded assets the pass has reported in this field: each is logged once.
struct SpellAssetFaults {
    bool ungrouped_skin = false;
    bool bare_spray_piece = false;
};

struct SpellDrawState {
    std::vector<SpellDrawEntry> entries;  // this frame's list; emptied by the slot pass and the asset load
    SpellDrawAssets assets;
    SpellAssetFaults logged;
};

}  // namespace ostwend::client
