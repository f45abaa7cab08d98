#pragma once

// Cast effects: the models that grow and shrink around a caster while a spell is cast (three element-coloured
// kinds and the recovery kind), with the state that follows the field's ParticleFx: the frame's cast instances,
// the four model sets, and the sprites of the cast flash, weakness and level-up families with their records.

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/actors/cast_flash_draw.hpp"
#include "client/effects/actors/spell_marks.hpp"
#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "data/effect/actor_anchors.hpp"
#include "data/effect/coordinate_space.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::client {

class SpellDrawSink;
struct HitPartSlot;

inline constexpr std::uint64_t CAST_KIND_RECOVERY = 3;
inline constexpr std::uint64_t CAST_FAMILY_MODEL = 0;
inline constexpr std::uint64_t CAST_FAMILY_FLASH = 1;
inline constexpr std::uint64_t CAST_FAMILY_WEAKNESS = 2;
inline constexpr std::uint64_t CAST_FAMILY_LEVEL_UP = 3;

/// One cast model to draw this step.
struct CastInstance {
    std::uint64_t kind = 0;     // 0..3, the set
    std::uint64_t palette = 0;  // 0 the base palette, 1..6 a variant
    data::NativeVec3 position{};
    data::NativeVec3 scale{};
    NativeFloat alpha;  // before the distance fade
    bool seen = false;  // within 0x3000 angle units of the view direction
    friend bool operator==(const CastInstance&, const CastInstance&) = default;
};

/// What follows the ParticleFx in the field's particle state. The family records live in `records`, which
/// the families' steps fill and the combat effect frame empties, with `casts`, at the start of every frame.
struct CastEffectState {
    std::vector<CastInstance> casts;
    std::array<ClumpModelSet, 4> cast_sets;
    CastFlashState flash;
    WeaknessState weakness;
    LevelUpState level_up;
    CastDrawLists records;
    std::shared_ptr<const data::SceneResource> scene;
};

/// The field's particle state: the particle effects, then the cast effects.
struct FieldParticleState {
    ParticleFx fx;
    CastEffectState casts;
};

/// The "particle" member with the four cast sets, the particle effects and the three sprite families; the
/// first failing step's message ("missing Lathrim cast asset {name}", "Lathrim cast clump has no nodes", ...).
std::expected<FieldParticleState, std::string> load_cast_assets(const world::SceneSource& source);

/// This step's instance of the cast slot, appended to `casts` (its index returned) and the slot's age moved on;
/// none once the caster has left the anchor table or the kind's lifetime is over, which ends the slot.
std::optional<std::uint64_t> step_cast_effect(CastEffectState& state, const data::ActorMap& anchors,
                                              const data::ViewFrame& view, HitPartSlot& slot);

/// The draw of a cast entry: family 0 a cast instance, 1 a cast flash, 2 a weakness mark, 3 a level-up mark;
/// another family or an index past the frame's list is a broken invariant.
void draw_cast_effect(const CastEffectState& state, std::uint64_t family, std::uint64_t index, SpellDrawSink& sink,
                      const data::NativeVec3& eye);

/// Empties the frame's casts and the three family lists, keeping their storage.
void clear_cast_frame(CastEffectState& state);

}  // namespace ostwend::client
