#pragma once

// The spell draw pass: once a frame, after the combat effect frame and the pose update, every entry of the
// spell draw list is drawn in list order. Most kinds go to their family's draw; homing pieces, viewed clumps,
// ground-spray pieces and lightning rays are drawn here. The pass only reads the list.

#include "client/effects/spells/spell_draw_types.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/view/sprite_billboard.hpp"

#include <memory>

namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::world {
struct ClumpShading;
struct LightRig;
}  // namespace ostwend::world

namespace ostwend::client {

struct CastEffectState;
struct FieldEffectState;
class SpellDrawSink;

/// The frame the pass draws into: the layers, the camera's rotation, the world-to-GS-screen matrix M, the eye,
/// the field's space, the room's lights and its environment record (when its flag word is 1).
struct SpellPassView {
    desktop::Layers& layers;
    data::CameraRotation camera{};
    data::NativeMat4 screen{};
    data::NativeVec3 eye{};
    data::CoordinateSpace space{};
    const world::LightRig& lights;
    const world::ClumpShading* extra = nullptr;
};

/// The draws of the kinds whose families live apart from the spells: casts (4), phase actors (6 and 7),
/// ground clumps (10) and delayed clumps (12 and 13).
class SpellFamilyDrawers {
public:
    virtual ~SpellFamilyDrawers() = default;
    virtual void start_cast_effect(const CastDraw& record, const SpellPassView& view) = 0;
    /// `set` 0 is the block set (kind 6), 1 the drain set (kind 7).
    virtual void pose_phase_actor(std::uint8_t set, const PhaseDraw& record, const SpellPassView& view) = 0;
    virtual void update_ground_clump(const GroundClumpDraw& record, const SpellPassView& view) = 0;
    virtual void spawn_delayed_clump(const StillClumpDraw& record, const SpellPassView& view) = 0;
    virtual void advance_delayed_clump(const DelayedClumpDraw& record, const SpellPassView& view) = 0;
};

/// The field's drawers: casts over the cast effects, phase actors, ground clumps and delayed clumps over the
/// effect state's assets (both kept by the caller for the drawers' life). An entry whose family has no assets
/// is a broken invariant; a skinned object in no skin group is skipped and logged once.
std::unique_ptr<SpellFamilyDrawers> spell_family_drawers(const CastEffectState& casts, const FieldEffectState& effects);

/// Draws every entry of the list through the sink and the family drawers. A skinned homing object in no skin
/// group and a ground-spray piece with neither sprite nor model list are skipped, each logged once per state.
void draw_spell_entries(SpellDrawState& state, SpellDrawSink& sink, SpellFamilyDrawers& families,
                        const SpellPassView& view);

/// The field's pass: the state's spell draw list into the view's layers.
void step_spell_effects(FieldEffectState& state, SpellFamilyDrawers& families, const SpellPassView& view);

/// The fade of kinds 8 and 11: (5000 − d) / 2000 natively, held to 0..1, d the native distance from the eye.
NativeFloat spell_piece_fade(const data::NativeVec3& eye, const data::NativeVec3& point);

}  // namespace ostwend::client
