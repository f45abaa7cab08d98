// Any hit events over a pool filled to any level: the spawner and the slot pass run a few frames over them
// and must return with the pool's size unchanged.
#include "client/effects/hit_spawner/hit_spawner.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/slot_pass/effect_slot_pass.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/effect/ground_queries.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace ostwend;

// Turns the input into a partly filled slot pool, a few actors and a queue of hit events, then
// runs four frames of the spray and hit spawners over them. The reader gives zeros once the input
// is used up, so values can be built from an input of any length. The order of reads is the
// input's format: pool level, actors, events, then the random seeds. State, generators and effects
// carry over between frames, and the pool must keep its size after each one.
struct HitFuzzBytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Past the end, at stays equal to size, which is what the event loop tests to stop.
    std::uint8_t u8() { return at < size ? data[at++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }
    // The bits are taken as they come, with no range check, so infinities and NaNs reach the
    // spawners too.
    data::NativeFloat f() { return data::NativeFloat{u32()}; }
    data::NativeVec4 point() { return {f(), f(), f(), f()}; }
    // The first part is held to 0, 1 or 2, which makes it likelier that an event names an actor
    // that was placed.
    client::BindingKey key() { return {static_cast<std::uint32_t>(u8() % 3), u8()}; }
};

// The events are built with braces, which fix the reads to left-to-right order, so each field
// takes its bytes in the order written. If the input ends before the kind byte, the kind reads as
// 0 and gives a block binding event of zeros.
client::HitEventBody hit_fuzz_event(HitFuzzBytes& in) {
    switch (in.u8() % 17) {
    case 0: return client::BlockBindingEvent{in.key(), in.key(), {in.point(), in.point(), in.point()}, in.point()};
    case 1: return client::ElementHitEvent{in.point(), in.u32()};
    case 2: return client::PointMarkEvent{in.key(), in.point(), in.f(), in.u8()};
    case 3: return client::ActorMarkEvent{in.key(), in.point(), in.f(), in.u16()};
    case 4: return client::ActorHitEvent{in.key(), in.point(), in.u32(), in.u8()};
    case 5: return client::SkillSupportEvent{in.key(), in.point(), in.u16()};
    case 6: return client::PlainSupportEvent{in.key(), in.point()};
    case 7: return client::ElementMarkEvent{in.key(), in.point(), in.u32(), in.u16()};
    case 8: return client::SoundCueEvent{in.u64(), in.point(), in.u8(), in.u8()};
    case 9: return client::SprayImpactEvent{in.point(), in.u32()};
    case 10: return client::GroundBurstEvent{in.point(), in.point(), in.u32(), in.u32(), in.u16()};
    case 11: return client::BossRingEvent{in.point(), in.point(), in.u32()};
    case 12: return client::VolleyEvent{in.u16(), in.u16(), in.u64(), in.point(), in.point()};
    // Only the key and these piece fields come from the input; the rest of the event keeps its
    // defaults.
    case 13: {
        client::StrikeStartEvent strike{in.key()};
        strike.piece.kind = in.u32();
        strike.piece.position = {in.f(), in.f(), in.f()};
        strike.piece.floor = in.f();
        return strike;
    }
    case 14: return client::SpraySequenceEvent{in.point(), in.u32(), in.u16(), in.u8()};
    case 15: return client::BurstSequenceEvent{in.point(), in.u16(), in.u16()};
    // The remainder is at most 16, so this is kind 16 alone.
    default: return client::GroundParticleEvent{in.point(), in.u32()};
    }
}

// Accepts and drops every particle, so an attach never fails here.
class HitFuzzParticles final : public client::ActorParticleSink {
public:
    std::expected<void, std::string> attach_entity_particle(const data::ActorKey&, std::uint16_t,
                                                            data::NativeFloat) override {
        return {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HitFuzzBytes in{data, size};
    auto state = std::make_unique<client::FieldEffectState>();
    // The + 1 lets the pool be completely full as well as empty: with 4 slots the result runs from
    // 0 to 4.
    const std::size_t taken = std::size_t{in.u16()} % (state->slots.size() + 1);
    for (std::size_t i = 0; i < taken; ++i) state->slots[i] = client::IdleSlot{};
    data::ActorMap actors;
    // Equal keys overwrite each other, so there may be fewer than three actors. All of them stand
    // at the origin.
    for (int i = 0; i < 3; ++i) {
        const client::BindingKey key = in.key();
        actors[key] = data::ActorAnchor{{0.0f, 0.0f, 0.0f}, 10.0f};
    }
    // At most 64 events are queued. One begun near the end of the input is completed with zeros.
    for (int n = 0; n < 64 && in.at < size; ++n) state->hit_events.push_back({in.u8(), hit_fuzz_event(in)});

    // Bytes remain for the seeds only when 64 events didn't use up the input; otherwise both seeds
    // are zero.
    data::LcgStream rng{in.u64()};
    data::Mt19937 mt = data::mt19937_seed(in.u32());
    data::ViewFrame view;
    // 0x447A0000 is 1000.0 as a single-precision float.
    view.look_at = {data::NativeFloat{0x447A0000u}, {}, {}, data::NATIVE_ONE};
    data::CoordinateSpace space;
    world::GroundScene ground;
    client::FieldHitSpawnServices services;
    client::FieldSlotFamilies families;
    // Built once and copied for each run, so changes made by one input don't reach the next.
    static const client::ParticleFx every_sprite = support::every_sprite_particle_fx();
    client::ParticleFx fx = every_sprite;
    client::CastEffectState casts;
    HitFuzzParticles particles;
    client::CastContext cast_context{casts.records, particles, actors, {}, view};
    std::vector<client::FieldSoundCue> sounds;
    std::vector<client::HitEffectCall> calls;
    std::vector<client::HitEvent> scratch;
    std::vector<client::EffectFollowUp> out;
    const std::size_t pool = state->slots.size();
    for (int frame = 0; frame < 4; ++frame) {
        client::SlotPassContext pass{*state, space, rng, mt, fx, cast_context, casts, sounds, ground, view, families, out};
        client::spawn_ground_spray_effects(pass);
        client::HitSpawnContext hits{*state, rng, sounds, view, actors, ground, services, calls};
        client::spawn_hit_effects(hits, scratch);
        if (state->slots.size() != pool) std::abort();
        // Emptied so that each frame starts with fresh lists; the hit events are queued only once,
        // before the first frame.
        sounds.clear();
        calls.clear();
        out.clear();
    }
    return 0;
}
