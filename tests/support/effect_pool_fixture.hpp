#pragma once

// Field effect pools for the spawner and slot pass tests: a pool with a chosen number of free slots at its
// front, seeded streams, a view that sees +x from the origin, and counting stand-ins for the cinematic spell
// effects the hit spawner calls. Header-only.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/hit_spawner/hit_spawner.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "support/counting_streams.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::support {

inline constexpr std::size_t ROOMY_POOL = client::FIELD_EFFECT_SLOT_COUNT;

inline data::NativeFloat nf(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
inline data::NativeVec4 npoint(float x, float y, float z) { return {nf(x), nf(y), nf(z), nf(1.0f)}; }

/// A state whose first `free` slots are free and the rest held by idle effects.
inline std::unique_ptr<client::FieldEffectState> effect_pool(std::size_t free) {
    auto state = std::make_unique<client::FieldEffectState>();
    for (std::size_t i = std::min(free, state->slots.size()); i < state->slots.size(); ++i)
        state->slots[i] = client::IdleSlot{};
    return state;
}

inline std::size_t slots_holding_free(const client::FieldEffectState& state) {
    return static_cast<std::size_t>(std::ranges::count_if(
        state.slots, [](const client::FieldEffectSlot& s) { return std::holds_alternative<client::FreeEffectSlot>(s); }));
}

template <class Content>
std::vector<const Content*> slots_of(const client::FieldEffectState& state) {
    std::vector<const Content*> found;
    for (const client::FieldEffectSlot& s : state.slots)
        if (const auto* c = std::get_if<Content>(&s)) found.push_back(c);
    return found;
}

/// A particle state with every sprite, built once and copied into each pass frame.
inline const client::ParticleFx& pass_particle_fx() {
    static const client::ParticleFx fx = every_sprite_particle_fx();
    return fx;
}

/// Sees +x from the origin: (500, 0, 0) is in view and reach, (−500, 0, 0) is not.
inline data::ViewFrame plus_x_view() {
    data::ViewFrame view;
    view.eye = npoint(0, 0, 0);
    view.look_at = npoint(1000, 0, 0);
    return view;
}
inline data::NativeVec4 in_view_point() { return npoint(500, 0, 0); }
inline data::NativeVec4 out_of_view_point() { return npoint(-500, 0, 0); }

/// Counts the bindings and delayed clumps asked for; a binding gives an idle slot unless refused.
class CountingHitServices final : public client::HitSpawnServices {
public:
    std::optional<client::FieldEffectSlot> bind_block_phase(const client::FieldEffectState&,
                                                            const client::BlockPhaseRequest& request,
                                                            const client::BindingKey&) override {
        bindings.push_back(request);
        if (refuse) return std::nullopt;
        return client::FieldEffectSlot{client::IdleSlot{}};
    }
    void start_delayed_ground_clump(client::FieldEffectState&, std::uint64_t group, std::uint32_t selector,
                                    const data::NativeVec4&, std::uint32_t a, std::uint32_t b) override {
        clumps.push_back({group, selector, a, b});
    }
    std::vector<client::BlockPhaseRequest> bindings;
    std::vector<std::array<std::uint64_t, 4>> clumps;
    bool refuse = false;
};

/// One frame's hit spawner inputs over a state, with the outputs collected.
struct HitFrame {
    std::unique_ptr<client::FieldEffectState> state;
    CountedLcg rng{data::LcgStream{0x1234'5678'9ABC'DEF0ull}};
    std::vector<client::FieldSoundCue> sounds;
    data::ViewFrame view = plus_x_view();
    data::ActorMap actors;
    world::GroundScene ground;
    CountingHitServices services;
    std::vector<client::HitEffectCall> calls;
    std::vector<client::HitEvent> scratch;

    explicit HitFrame(std::size_t free = ROOMY_POOL) : state(effect_pool(free)) {}
    client::HitSpawnContext context() {
        return {*state, rng.stream, sounds, view, actors, ground, services, calls};
    }
    void queue(std::uint64_t order, client::HitEventBody body) { state->hit_events.push_back({order, std::move(body)}); }
    /// One spawner call with the calls and sounds of earlier frames cleared.
    void run() {
        calls.clear();
        sounds.clear();
        rng.mark();
        client::HitSpawnContext c = context();
        client::spawn_hit_effects(c, scratch);
    }
};

/// Counts what the pass hands to the families it does not step: the slots, emissions and lightning advances.
class CountingSlotFamilies final : public client::SlotPassFamilies {
public:
    client::SlotFamilyStep step_family_slot(client::SlotPassContext&, std::size_t index, client::FieldEffectSlot&) override {
        family_steps.push_back(index);
        return {};
    }
    void emit_scatter_particle(client::SlotPassContext&, const data::NativeVec4& point, std::uint16_t particle) override {
        scatter.push_back({point, particle});
    }
    void emit_delayed_particle(client::SlotPassContext&, const data::NativeVec4& point, std::uint16_t sub_id) override {
        delayed.push_back({point, sub_id});
    }
    client::LightningAdvance advance_lightning_strike(client::SlotPassContext&, client::LightningStrike& strike,
                                                      std::vector<client::LightningRayDraw>& segments) override {
        ++advances;
        segments.push_back({});
        if (advances_left > 0 && --advances_left == 0) strike.ended = true;
        return {};
    }
    std::vector<std::size_t> family_steps;
    std::vector<std::pair<data::NativeVec4, std::uint16_t>> scatter, delayed;
    int advances = 0;
    int advances_left = 1;  // a bolt ends after this many advances
};

class QuietActorParticles final : public client::ActorParticleSink {
public:
    std::expected<void, std::string> attach_entity_particle(const data::ActorKey&, std::uint16_t,
                                                            data::NativeFloat) override {
        return {};
    }
};

/// One pass's inputs over a state, with the outputs collected.
struct PassFrame {
    std::unique_ptr<client::FieldEffectState> state;
    data::CoordinateSpace space;
    CountedLcg rng{data::LcgStream{0x0BAD'F00D'1234'5678ull}};
    data::Mt19937 mt = data::mt19937_seed(4357);
    client::CastEffectState cast_effects;
    QuietActorParticles particles;
    data::ActorMap actors;
    client::CastContext casts{cast_effects.records, particles, actors, npoint(0, 0, 0), plus_x_view()};
    std::vector<client::FieldSoundCue> sounds;
    world::GroundScene ground;
    data::ViewFrame view = plus_x_view();
    CountingSlotFamilies families;
    client::SlotPassFamilies* stepping = &families;  // the counting stand-in, or the real families
    client::ParticleFx fx = pass_particle_fx();
    std::vector<client::EffectFollowUp> out;

    explicit PassFrame(std::size_t free = ROOMY_POOL) : state(effect_pool(free)) {}
    client::SlotPassContext context() {
        return {*state, space, rng.stream, mt, fx, casts, cast_effects, sounds, ground, view, *stepping, out};
    }
    /// One pass with the outputs of earlier passes cleared.
    void run() {
        out.clear();
        sounds.clear();
        rng.mark();
        client::SlotPassContext c = context();
        client::spawn_ground_spray_effects(c);
    }
    std::size_t draws_of_kind(std::uint16_t kind) const {
        return static_cast<std::size_t>(std::ranges::count_if(
            state->spell_draws.entries, [kind](const client::SpellDrawEntry& e) { return e.kind == kind; }));
    }
};

/// A few hundred frames of the combat effects: each frame the scripted events and launches of that frame are
/// queued, then the slot pass and the hit spawner run as the combat effect frame calls them.
struct EffectScenario {
    PassFrame pass;
    CountingHitServices services;
    std::vector<client::HitEffectCall> calls;
    std::vector<client::HitEvent> scratch;
    std::vector<std::pair<int, client::HitEvent>> events;
    std::vector<std::pair<int, client::HomingLaunch>> launches;
    int frame = 0;
    std::uint64_t total_calls = 0, total_sounds = 0, total_follow_ups = 0, total_draws = 0;
    std::size_t most_events = 0;

    void step() {
        for (const auto& [at, event] : events)
            if (at == frame) pass.state->hit_events.push_back(event);
        for (const auto& [at, launch] : launches)
            if (at == frame) pass.state->launches.push_back(launch);
        pass.run();
        total_draws += pass.state->spell_draws.entries.size();
        calls.clear();
        client::HitSpawnContext c{*pass.state, pass.rng.stream, pass.sounds, pass.view, pass.actors, pass.ground,
                                  services, calls};
        client::spawn_hit_effects(c, scratch);
        total_calls += calls.size();
        total_sounds += pass.sounds.size();
        total_follow_ups += pass.out.size();
        most_events = std::max(most_events, pass.state->hit_events.size());
        ++frame;
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) step();
    }
};

}  // namespace ostwend::support
