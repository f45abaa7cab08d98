#pragma once

// Ground clumps: the element-coloured pieces of a ground spray, models that stand at a spell's target, swell,
// turn and fade by their age. Their assets, the per-step update of a ground spray piece slot into its draw
// entry (kind 10), and the draw.

#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/spells/spell_draw_types.hpp"
#include "data/effect/coordinate_space.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ostwend::client {

class SpellDrawSink;
struct GroundSpraySlot;

inline constexpr std::size_t GROUND_CLUMP_SETS = 3;
inline constexpr std::uint16_t GROUND_CLUMP_LAST_AGE = 61;

/// The three model sets of the effect scene, each with its base palette and the variants c1, c2, c3 and c6.
struct GroundClumpAssets {
    std::array<ClumpModelSet, GROUND_CLUMP_SETS> sets;
    std::shared_ptr<const data::SceneResource> scene;
};

/// The sets of "CMP_x033", "CMP_x042" and "CMP_x041"; the first failure: "missing Lathrim ground-spell asset
/// {name}", "Lathrim ground clump has no nodes" or "Lathrim ground clump has unresolved model nodes".
std::expected<GroundClumpAssets, std::string> load_ground_clump_assets(std::shared_ptr<const data::SceneResource> scene);

/// One step of a ground spray piece (slot variant 21; its scale's fourth word is the angle): the age's shape,
/// the lifted world point, and the entry; none past age 61, which ends the slot. A type above 6, a tier outside
/// 1..4 or an element word that is not one of the bits 4..64 is a broken invariant.
std::optional<GroundClumpDraw> step_ground_clump(GroundSpraySlot& clump);
/// True when the piece's type, tier and element words are ones `step_ground_clump` steps (server words can be
/// anything else).
bool ground_clump_steppable(const GroundSpraySlot& clump);

/// Entry 10: the set's nodes with the variant's palette, faded with distance, turned by the host's sine and
/// cosine in plain single precision (the one matrix of these effects built so).
void draw_ground_clump(const GroundClumpAssets& assets, const GroundClumpDraw& entry, SpellDrawSink& sink,
                       const data::NativeVec3& eye, const data::CoordinateSpace& space);

}  // namespace ostwend::client
