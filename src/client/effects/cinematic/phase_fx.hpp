#pragma once

// Phase effects: a scene clip played at a fixed place or on an actor. The block effect (kind 170) plays
// "ANM_x071" of the field's effect scene, the six drain effects (kinds 19..24) the clips of the "drain" scene.
// A phase effect is bound once, stepped once a step into a draw record, and drawn from that record.

#include "client/effects/clumps/boss_animation.hpp"
#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "client/effects/spells/spell_draw_types.hpp"
#include "data/native/native_matrix.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::world {
class SceneResourceCache;
}

namespace ostwend::client {

class SpellDrawSink;

inline constexpr std::uint16_t PHASE_KIND_BLOCK = 170;
inline constexpr std::uint8_t PHASE_FADES = 0x01;
inline constexpr std::uint8_t PHASE_VISIBLE = 0x02;
inline constexpr std::uint8_t PHASE_HIDDEN = 0x04;
inline constexpr std::uint8_t PHASE_FINISHED = 0x08;
inline constexpr std::uint8_t PHASE_TURN_ZYX = 0x10;  // rotate about Z, Y, X in place of X, Y, Z
inline constexpr std::uint64_t PHASE_DRAIN_CUE = 79;

/// One loaded phase clip source: the scene and its object pair map.
struct PhaseResource {
    std::shared_ptr<const data::SceneResource> scene;
    std::unordered_map<std::uint32_t, std::uint32_t> object_pairs;
};

/// The record of an actor a phase effect follows.
struct PhaseActor {
    NativeVec4 position{};
};
using SharedPhaseActor = std::shared_ptr<const PhaseActor>;

/// A phase effect's parameters as its starter gives them.
struct PhaseEffect {
    NativeVec4 rotation{};  // radians about X, Y, Z
    NativeVec4 scale{data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    NativeVec4 position{};  // the actor's position every step when actor_id is not 0
    std::uint32_t actor_id = 0;
    std::uint32_t instance = 0;  // 0: no animation, only the timers run
    NativeFloat alpha = data::NATIVE_ONE;
    std::uint16_t kind = 0;  // 19..24 drain, 170 block
    std::int16_t duration = -1;  // -1: no limit
    std::uint16_t timer = 0;
    std::uint16_t age = 0;
    std::uint8_t flags = 0;  // PHASE_FADES .. PHASE_TURN_ZYX
    std::uint8_t alive = 1;  // cleared on the step after PHASE_FINISHED is seen
    friend constexpr bool operator==(const PhaseEffect&, const PhaseEffect&) = default;
};

/// A running phase effect, owned by its effect slot.
struct PhaseAnimation {
    std::optional<AnimationBinding> binding;  // none without an instance and once finished
    SharedPhaseActor actor;
    std::uint32_t bound_actor_id = 0;
    PhaseEffect effect;
};

/// What a phase step asks of the frame: the ring image of a position nearest the frame's reference point, the
/// camera position, and whether a position lies within ±0x3000 of the view direction.
struct PhaseFrame {
    std::function<NativeVec4(const NativeVec4&)> ring_nearest_position;
    std::function<NativeVec4()> stored_position;
    std::function<bool(const NativeVec4&)> arc_test;
};

/// The clip of a phase kind: "ANM_xdhpros0" .. "ANM_xdhprol1" for 19..24, "ANM_x071" for 170; none otherwise.
std::optional<std::string_view> phase_animation_name(std::uint16_t kind);

/// The block resource over the effect scene: "missing Lathrim ANM_x071", the binding's message or the pair
/// map's asset error text.
std::expected<PhaseResource, std::string> load_x071_animation(std::shared_ptr<const data::SceneResource> scene);

/// The drain resource over the member "drain": its asset error text, "missing Lathrim {name}" for the first
/// drain clip it lacks, or the pair map's asset error text.
std::expected<PhaseResource, std::string> load_drain_animations(world::SceneResourceCache& loader);

/// The effect bound to its kind's clip (none when its instance is 0); the binding's message on failure. A kind
/// outside 19..24 and 170, or an actor id without its actor, is a broken invariant.
std::expected<PhaseAnimation, std::string> bind_phase_animation(std::shared_ptr<const data::SceneResource> scene,
                                                                const PhaseEffect& effect, SharedPhaseActor actor,
                                                                std::uint32_t actor_id);

/// One step: follows the actor, advances the clip unless hidden, fades with distance and runs the timers
/// (cue 79 at age 30 for kinds below 22). A finished effect is released instead and not drawn.
PhaseDraw step_phase_animation(PhaseAnimation& animation, const PhaseFrame& frame, std::vector<FieldSoundCue>& cues);

/// Draws one entry 6 or 7 through the sink; what the animated draw left out is returned.
AnimatedClumpFaults draw_phase_actor(const PhaseResource& resource, const PhaseDraw& entry, SpellDrawSink& sink);

}  // namespace ostwend::client
