/*
 * Runs emitters and a fixed array of particle slots frame by frame. Each frame first lets the
 * emitters spawn, then steps the live slots, so a new particle is already stepped in the frame
 * that made it. A slot names its emitter by generation, the emitter's index plus one, with 0 for
 * none; emitters therefore stay in the list after removal.
 */
#include "support/particle_harness.hpp"

#include "data/effect/particles/emitter_tables.hpp"
#include "data/effect/particles/online_spawn.hpp"
#include "data/effect/particles/online_step.hpp"
#include "data/effect/particles/particle_definitions.hpp"

namespace ostwend::support {

namespace {

// Directly placed particles belong to no emitter.
constexpr std::uint64_t NO_EMITTER = 0;

}  // namespace

std::uint64_t particle_word(std::uint16_t id) { return data::particle_resource_for(id).word; }

ParticleHarness::ParticleHarness() : slots_(std::make_unique<std::array<data::OnlineParticleSlot, HARNESS_SLOTS>>()) {
    emitters_.reserve(128);
    draws_.reserve(HARNESS_SLOTS);
}

// The word packs three 16-bit fields from the bottom up: 0x000200560001 gives particle 1, resource
// 86 and flags 2. The returned index is what move_emitter takes.
std::size_t ParticleHarness::add_emitter(std::uint64_t word, const data::NativeVec3& origin, std::uint64_t seed,
                                         std::uint16_t patterns) {
    HarnessEmitter e;
    e.state.particle = static_cast<std::uint16_t>(word);
    e.state.resource = static_cast<std::uint16_t>(word >> 16);
    e.state.flags = static_cast<std::uint16_t>(word >> 32);
    e.stream.state = seed;
    e.origin = origin;
    e.follow = origin;
    e.patterns = patterns;
    e.generation = emitters_.size() + 1;
    emitters_.push_back(e);
    return emitters_.size() - 1;
}

void ParticleHarness::move_emitter(std::size_t index, const data::NativeVec3& position) {
    emitters_[index].origin = position;
    emitters_[index].follow = position;
}

// The search end flips on every call, even one that finds nothing, so an empty array fills from
// both ends inwards. The free count drops here while the slot still reads as free, so the caller
// must mark it live at once.
std::optional<std::size_t> ParticleHarness::take_slot() {
    auto& slots = *slots_;
    const bool back = from_back_;
    from_back_ = !from_back_;
    if (free_slots_ == 0) return std::nullopt;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::size_t k = back ? slots.size() - 1 - i : i;
        if (slots[k].state == data::PARTICLE_SLOT_FREE) {
            --free_slots_;
            return k;
        }
    }
    return std::nullopt;
}

// When no slot is free the particle is dropped silently.
void ParticleHarness::add_particle(const data::OnlineParticle& particle) {
    if (const auto k = take_slot()) (*slots_)[*k] = {data::PARTICLE_SLOT_LIVE, NO_EMITTER, particle};
}

std::size_t ParticleHarness::live_slots() const {
    std::size_t n = 0;
    for (const auto& s : *slots_) n += s.state == data::PARTICLE_SLOT_LIVE ? 1 : 0;
    return n;
}

std::span<const HarnessDraw> ParticleHarness::frame(const data::ViewFrame& view, const data::NativeVec3& listener) {
    auto& slots = *slots_;
    draws_.clear();
    const data::ViewArc arc = data::view_arc_of(view);
    for (HarnessEmitter& e : emitters_) {
        if (e.removed) continue;
        const std::uint64_t n = data::emitter_spawn_count(e.state, e.live);
        if (e.state.state == 2) e.instance_state = 2;
        const std::uint64_t word = data::definition_word(e.state.particle, e.state.resource, e.state.flags);
        for (std::uint64_t i = 0; i < n; ++i) {
            const auto k = take_slot();
            // A full array ends this emitter's spawning for the frame, and particles that got no
            // slot count neither as emitted nor as live.
            if (!k) break;
            // Indices start at 1: with nothing emitted yet, the first particle gets 1.
            const auto index = static_cast<std::uint16_t>(e.state.emitted + 1);
            slots[*k] = {data::PARTICLE_SLOT_LIVE, e.generation,
                         data::spawn_online_particle(word, e.patterns, index, e.origin, e.stream)};
            e.state.emitted = static_cast<std::int16_t>(e.state.emitted + 1);
            ++e.live;
            ++spawned_;
        }
        // Checked after spawning, so an emitter's last frame still yields its particles.
        if (e.state.removable != 0) e.removed = true;
    }
    for (std::size_t k = 0; k < slots.size(); ++k) {
        data::OnlineParticleSlot& slot = slots[k];
        if (slot.state != data::PARTICLE_SLOT_LIVE) continue;
        data::OnlineParticleStepInput in{.listener = listener, .space = view.space, .view_arc = &arc};
        HarnessEmitter* owner = slot.generation == NO_EMITTER ? nullptr : &emitters_[slot.generation - 1];
        if (owner != nullptr) {
            // Particles outlive a removed emitter; they are then stepped with a zero follow point
            // and state 3.
            in.follow = owner->removed ? data::NativeVec3{} : owner->follow;
            in.emitter_state = owner->removed ? 3 : owner->instance_state;
            in.anchor_kind = owner->anchor_kind;
        }
        if (slot.particle.resource == 86) in.animation = &animation_;
        const data::OnlineParticleDraw d = data::step_online_particle(slot.particle, in, view);
        // Recorded before the slot is freed, so a particle that ends in this step can still draw
        // once. Draws come out in slot order, not spawn order.
        if (d.kind != data::PARTICLE_DRAW_NOTHING)
            draws_.push_back({static_cast<std::uint32_t>(k), slot.particle.particle, slot.particle.resource,
                              slot.particle.pattern_count, d});
        if (slot.particle.alive == 0) {
            slot.state = data::PARTICLE_SLOT_FREE;
            ++free_slots_;
            // The lowered count goes into emitter_spawn_count on the next frame.
            if (owner != nullptr) --owner->live;
        }
    }
    return draws_;
}

}  // namespace ostwend::support
