#pragma once

// Delayed spell clumps: one of nine animated scene clumps that rises at its target, turns and fades by its age
// (the delayed clump), or a still model drawn with an element palette (the still clump). The assets of both,
// the delayed clump's start and step, and the two draws.

#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/spells/spell_draw_types.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>

namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

class SpellDrawSink;
struct FieldEffectState;

inline constexpr std::size_t DELAYED_CLUMP_COUNT = 9;
inline constexpr std::size_t DELAYED_MODEL_SETS = 3;

/// A scene member's clump played by its own clip ("ANM_" + the member's name), with the cursor at frame 0.
struct AnimatedClump {
    std::shared_ptr<const data::SceneResource> scene;
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;
    world::ClipCursor cursor;
};

/// What both delayed draws read: the still models of the "particle" scene with their palettes (base, then
/// c1..c6), and the nine animated clumps "x104" .. "x704", "x706", "x705".
struct DelayedSpellAssets {
    std::array<ClumpModelSet, DELAYED_MODEL_SETS> model_sets;
    std::shared_ptr<const data::SceneResource> scene;
    std::array<AnimatedClump, DELAYED_CLUMP_COUNT> clumps;
};

/// One running delayed clump, owned by its effect slot.
struct DelayedClump {
    NativeVec4 position{};  // ground x, y, base height
    std::uint64_t clump = 0;  // 0..8
    world::ClipCursor cursor;
    NativeFloat lift;
    std::int16_t angle = 0;  // 65,536 units a turn
    std::uint16_t age = 0;
    bool finished = false;
    friend constexpr bool operator==(const DelayedClump&, const DelayedClump&) = default;
};

/// The assets from the member "particle" and the nine clump members; the first failure's text: an asset error,
/// "missing Lathrim spell asset {name}", "missing Lathrim spell clump nodes", "unresolved Lathrim spell clump
/// {name}", "missing Lathrim ANM_{member}" or "Lathrim ANM_{member} has no drawable objects".
std::expected<DelayedSpellAssets, std::string> load_delayed_spell_assets(world::SceneResourceCache& loader);

/// A clump of that index at the position, its angle the heading (radians) in 16-bit units by the native
/// sequence; an index past 8 is a broken invariant.
DelayedClump new_delayed_clump(const DelayedSpellAssets& assets, std::uint64_t clump, const NativeVec4& position,
                               NativeFloat heading, NativeFloat lift);

/// Starts a delayed clump in the first free slot: index special + 6 when special is not 0, else the element
/// index. A full pool starts nothing; a state without delayed assets is a broken invariant.
void start_delayed_ground_clump(FieldEffectState& effects, std::uint64_t element_index, std::uint32_t special,
                                const NativeVec4& position, NativeFloat heading, NativeFloat lift);

/// This step's entry 13 (with the age before the step); none once finished, which ends the slot. The entry of
/// the step that finishes the clump (its clip ended or it is past age 65) is still returned.
std::optional<DelayedClumpDraw> advance_delayed_clump(const DelayedSpellAssets& assets, DelayedClump& clump);

/// Entry 13: the clip at the entry's cursor, risen, turned and faded by its age and the distance from the eye.
AnimatedClumpFaults draw_delayed_clump(const DelayedSpellAssets& assets, const DelayedClumpDraw& entry,
                                       SpellDrawSink& sink, const data::NativeVec3& eye,
                                       const data::CoordinateSpace& space);

/// Entry 12: the selector's model set with the element's palette, faded with distance.
void draw_still_clump(const DelayedSpellAssets& assets, const StillClumpDraw& entry, SpellDrawSink& sink,
                      const data::NativeVec3& eye, const data::CoordinateSpace& space);

}  // namespace ostwend::client
