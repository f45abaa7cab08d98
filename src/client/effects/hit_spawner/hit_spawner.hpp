#pragma once

// The hit effect spawner: once a frame it takes the pending hit events, sorts them by order key (stably) and
// turns each into slots, sounds, shakes and calls for the combat effect frame. Timers re-queue a copy of
// themselves with the same key. Random draws come from the field's stream in the console's order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/combat/field_sound_cue.hpp"
#include "client/effects/slot_pass/impact_spawner.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_types.hpp"
#include "data/effect/random_streams.hpp"

namespace ostwend::world {
struct GroundScene;
}

namespace ostwend::client {

struct MarkSparkCall {
    BindingKey actor;
    NativeFloat size{};
};
struct MarkParticleCall {
    std::shared_ptr<NativeVec4> point;  // shared with the marker it was started with
    NativeFloat size{};
    std::uint16_t mark = 0;
};
struct HitSparkCall {
    BindingKey actor;
    std::uint32_t hit_flags = 0;
    NativeFloat height{};
};
struct SupportParticlesCall {
    std::vector<data::ParticleSpec> specs;
    BindingKey actor;
};
struct ElementParticlesCall {
    BindingKey actor;
    std::uint32_t elements = 0;
};
struct PairParticlesCall {
    BindingKey actor;
    std::uint32_t elements = 0;
};
struct BurstParticleCall {
    NativeVec4 point{};
    std::uint32_t element = 0;
};
struct HitFlashCall {
    NativeVec4 point{};
    std::uint32_t element = 0;
};
struct ElementSparkCall {
    NativeVec4 point{};
    std::uint32_t element = 0;
};
struct GroundElementCall {
    NativeVec4 point{};
    std::uint32_t element = 0;
};
struct FollowUpCall {
    EffectFollowUp follow_up;
};
struct StrikeParticlesCall {
    std::shared_ptr<data::AnchoredPiece> piece;  // shared with the strike's slot
};

/// One instruction for the combat effect frame; its kind is the alternative's index (0..11).
using HitEffectCall =
    std::variant<MarkSparkCall, MarkParticleCall, HitSparkCall, SupportParticlesCall, ElementParticlesCall,
                 PairParticlesCall, BurstParticleCall, HitFlashCall, ElementSparkCall, GroundElementCall,
                 FollowUpCall, StrikeParticlesCall>;

/// The binding request of a block animation (kind 170) on the target's point.
struct BlockPhaseRequest {
    std::array<NativeVec4, 3> pose_rows{};
    NativeVec4 point{};  // w = 1.0
    std::uint32_t bind = 0;  // slot index + 1
    std::uint16_t kind = 170;
};

/// What the spawner needs of the cinematic spell effects: the block animation's binding and the delayed ground
/// clump's start.
class HitSpawnServices {
public:
    virtual ~HitSpawnServices() = default;
    /// The slot content of a bound block animation, none when the binding is refused.
    virtual std::optional<FieldEffectSlot> bind_block_phase(const FieldEffectState& state,
                                                            const BlockPhaseRequest& request,
                                                            const BindingKey& target) = 0;
    virtual void start_delayed_ground_clump(FieldEffectState& state, std::uint64_t group, std::uint32_t selector,
                                            const NativeVec4& point, std::uint32_t a, std::uint32_t b) = 0;
};

/// The phase effect of a block: the pose rows as rotation, scale and position, the request's kind with no
/// limit, full alpha and no actor, the bind as its instance, fading, visible and turned Z, Y, X.
PhaseEffect block_phase_effect(const BlockPhaseRequest& request);

/// The field's services: delayed clumps start over the state's delayed spell assets and blocks bind over its
/// block animation (either missing: none started, logged once).
class FieldHitSpawnServices final : public HitSpawnServices {
public:
    std::optional<FieldEffectSlot> bind_block_phase(const FieldEffectState& state, const BlockPhaseRequest& request,
                                                    const BindingKey& target) override;
    void start_delayed_ground_clump(FieldEffectState& state, std::uint64_t group, std::uint32_t selector,
                                    const NativeVec4& point, std::uint32_t a, std::uint32_t b) override;

private:
    bool logged_binding_ = false;
    bool logged_clump_ = false;
};

/// What every handler works with.
struct HitSpawnContext {
    FieldEffectState& state;
    data::LcgStream& rng;
    std::vector<FieldSoundCue>& sounds;
    const data::ViewFrame& view;
    const data::ActorMap& actors;
    const world::GroundScene& ground;
    HitSpawnServices& services;
    std::vector<HitEffectCall>& calls;
};

/// Handles every pending hit event in key order and appends the calls to `calls`; the events it takes are
/// gone, and re-queued timers wait in `state.hit_events` for the next frame. `scratch` holds the taken list.
void spawn_hit_effects(HitSpawnContext& context, std::vector<HitEvent>& scratch);

// Shared steps of the handlers.
/// A sound without its parameter.
void hit_sound(HitSpawnContext& context, std::uint64_t code, const NativeVec4& point);
/// Starts the shake and appends its notice, as a call or to `notices` when given.
void hit_shake(HitSpawnContext& context, std::uint8_t priority, std::uint8_t frequency, std::uint8_t length,
               std::uint8_t mode, std::vector<EffectFollowUp>* notices = nullptr);
/// The size times 0.5 by lowering its exponent; an exponent field below 2 gives a zero of the value's sign.
NativeFloat halve_size(NativeFloat size);
/// The first free slot without claiming it.
std::optional<std::size_t> first_free_slot(const FieldEffectState& state);
/// Logs a dropped event of server data once per text and frame-independent.
void log_dropped_hit_event(std::string_view what, std::uint32_t value);

void handle_element_hit(HitSpawnContext& context, const ElementHitEvent& event);
void handle_point_mark(HitSpawnContext& context, const PointMarkEvent& event);
void handle_actor_mark(HitSpawnContext& context, const ActorMarkEvent& event);
void handle_volley(HitSpawnContext& context, const VolleyEvent& event);

void handle_spray_impact(HitSpawnContext& context, const SprayImpactEvent& event);
void handle_ground_burst(HitSpawnContext& context, const GroundBurstEvent& event);
void handle_boss_ring(HitSpawnContext& context, const BossRingEvent& event);
void handle_strike_start(HitSpawnContext& context, const StrikeStartEvent& event);
void handle_spray_sequence(HitSpawnContext& context, std::uint64_t order, const SpraySequenceEvent& event);
void handle_burst_sequence(HitSpawnContext& context, std::uint64_t order, const BurstSequenceEvent& event);
void handle_ground_particle(HitSpawnContext& context, const GroundParticleEvent& event);

}  // namespace ostwend::client
