#pragma once

// The effect slot pass: once a closed frame, every live slot of the field effect state is stepped in index
// order, its draw entry queued, and the effects it hands over to started (the chained work, in a fixed
// order around the slot's own free). Then the lightning strikes advance and the queued impacts are spawned.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/effects/actors/cast_flash.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/slot_pass/impact_spawner.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/random_streams.hpp"

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct CastEffectState;
struct ParticleFx;

/// What a family stepped outside this pass hands back: whether its slot is finished, and its draw entry.
struct SlotFamilyStep {
    bool finished = false;
    std::optional<SpellDrawEntry> draw;
};

/// A lightning bolt's advance: the flash kind it raises (−1: none) at a point.
struct LightningAdvance {
    std::int32_t flash = -1;
    NativeVec4 point{};
};

struct SlotPassContext;

/// The family steps and particle emissions of the other effect subsystems that the pass calls.
class SlotPassFamilies {
public:
    virtual ~SlotPassFamilies() = default;
    /// Steps a slot of a family this pass does not step itself (supports, ground clumps, level-ups, ring
    /// puffs, phase actors, delayed clumps without their assets, the online effects and the raw records).
    virtual SlotFamilyStep step_family_slot(SlotPassContext& context, std::size_t index, FieldEffectSlot& slot) = 0;
    virtual void emit_scatter_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t particle) = 0;
    virtual void emit_delayed_particle(SlotPassContext& context, const NativeVec4& point, std::uint16_t sub_id) = 0;
    /// Advances a bolt one frame, appending its segments' world matrices; sets `ended` once it is over.
    virtual LightningAdvance advance_lightning_strike(SlotPassContext& context, LightningStrike& strike,
                                                      std::vector<LightningRayDraw>& segments) = 0;
};

struct SlotPassContext {
    FieldEffectState& state;
    const data::CoordinateSpace& space;
    data::LcgStream& rng;
    data::Mt19937& mt;  // the particle context's
    ParticleFx& particles;
    CastContext& casts;
    CastEffectState& cast_effects;
    std::vector<FieldSoundCue>& sounds;
    const world::GroundScene& ground;  // the shard step's collision and the ground below the boss
    const data::ViewFrame& view;
    SlotPassFamilies& families;
    std::vector<EffectFollowUp>& out;  // the follow-ups, in the order they were made
};

/// The pass over every slot; the spell draw list holds this frame's entries afterwards.
void spawn_ground_spray_effects(SlotPassContext& context);

/// The view test of the pass: within 0x3000 of the view's heading.
bool slot_in_view(const data::ViewFrame& view, const NativeVec4& point);

}  // namespace ostwend::client
