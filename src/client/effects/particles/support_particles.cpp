/*
 * Steps the particle side of support and track effects and writes flash and spark particles into
 * the online pool. The step functions first check that the actor still resolves and the effect is
 * not done, then spawn the step's particles on the actor, mark the end and advance the counters,
 * so the caller must keep the effect record between calls. Those particles and the replaced
 * emitter go through the functions of the particle spawn module, while flash and spark particles
 * are built here field by field. A spark goes into a slot reserved beforehand, which its
 * PendingSpark names.
 */
#include "client/effects/particles/support_particles.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/spawn_lists.hpp"

#include <bit>

namespace ostwend::client {
namespace {

constexpr std::uint16_t SUPPORT_COUNTED_PARTICLE = 211;
constexpr std::uint16_t SUPPORT_EMITTER_PARTICLE = 119;
constexpr std::uint16_t SUPPORT_FLASH_PARTICLE = 65514;
constexpr std::uint16_t SUPPORT_SPARK_PARTICLE = 65520;
constexpr std::uint16_t SUPPORT_SPARK_RESOURCE = 102;
constexpr std::int16_t SUPPORT_ENDING_TRACK = -20;
constexpr data::NativeFloat SUPPORT_FLASH_SCALE{0x3FE66666u};  // 1.8

bool support_actor_present(const SupportContext& c, const data::FrameTargetKey& actor) {
    return c.actors.lookup_frame_target(actor).has_value();
}

data::ParticleDefinition support_definition(std::uint16_t particle) {
    const data::ParticleDefinition d = data::particle_resource_for(particle);
    if (d.none()) data::invariant_failure("particle id without a definition");
    return d;
}

}  // namespace

bool start_support_effect(SupportContext& context, SupportEffect& effect) {
    if (!support_actor_present(context, effect.actor) || effect.done) return false;
    // The age before this step's increment decides the end: a listed effect started at age 0 is
    // marked done in the step with age 121.
    const std::uint16_t age = effect.age;
    if (effect.form == SUPPORT_LISTED) {
        if (effect.listed < 178 || effect.listed > 180) data::invariant_failure("internal error: entered unreachable code");
        const auto list = data::support_effect_particles(effect.listed, static_cast<std::int16_t>(effect.step), effect.value);
        // Having no list for a step just means no particles; the step still counts.
        if (list)
            for (const data::ParticleSpec& spec : *list) {
                if (spec.definition.none()) break;
                (void)spawn_particle_from_spec(context.fx, data::target_anchor(data::ANCHOR_TARGET, effect.actor), spec);
            }
        if (age > 120) effect.done = true;
    } else {
        // Spawns fall on steps 0, 4, 8 and so on. With a limit of 3 those three spawn, and step 12
        // finds the limit reached and ends the effect. With a limit of 0, step 0 ends it without a
        // particle.
        if (effect.step % 4 == 0) {
            if (effect.spawned < effect.limit)
                (void)spawn_particle_from_spec(context.fx, data::target_anchor(data::ANCHOR_TARGET, effect.actor),
                                               {.height_factor = data::NATIVE_ZERO,
                                                .height_offset = data::NATIVE_ZERO,
                                                .definition = support_definition(SUPPORT_COUNTED_PARTICLE)});
            else
                effect.done = true;
            ++effect.spawned;
        }
        // With both counters started at 0, steps 0 to 28 leave room for at most eight particles,
        // however high the limit.
        if (age > 30) effect.done = true;
    }
    ++effect.step;
    ++effect.age;
    return true;
}

bool step_track_effect(SupportContext& context, TrackEffect& effect) {
    if (!support_actor_present(context, effect.actor) || effect.done) return false;
    for (const data::ParticleSpec& spec :
         data::online_particle_track_table(effect.kind, effect.track, static_cast<std::int16_t>(effect.step))) {
        if (spec.definition.none()) break;
        (void)spawn_particle_from_spec(context.fx, data::actor_class_anchor(effect.kind, effect.actor), spec);
    }
    // Step 11 still spawns its particles and is the last one for this track. Other tracks are not
    // ended here; they run until the actor is gone or done is set elsewhere.
    if (effect.track == SUPPORT_ENDING_TRACK && effect.step > 10) effect.done = true;
    ++effect.step;
    return true;
}

void spawn_flash_particle(SupportContext& context, const data::NativeVec4& point, bool flag) {
    ParticleFx& fx = context.fx;
    const std::optional<std::size_t> slot = data::take_pool_record(fx.world, 0, 0);
    if (!slot) return;
    const std::uint16_t resource = flag ? 155 : 10;
    // Value-initialised and then copied over the slot's whole particle, so nothing of the previous
    // one survives in fields not set here.
    data::OnlineParticle p{};
    p.position = particle_point(point);
    p.origin = p.position;
    p.scale = {SUPPORT_FLASH_SCALE, SUPPORT_FLASH_SCALE, data::NATIVE_ONE};
    p.alpha_factor = data::NATIVE_ONE;
    p.base_scale = data::NATIVE_ONE;
    p.particle = SUPPORT_FLASH_PARTICLE;
    p.resource = resource;
    p.state = 2;
    p.life = -1;
    p.pattern_count = particle_sprite_patterns(fx, resource);
    p.alive = 1;
    p.track_mask = 0;
    fx.world.online[*slot].particle = p;
}

std::uint64_t register_replaced_emitter(SupportContext& context, const data::NativeVec4& point,
                                        std::uint16_t resource) {
    return register_particle_emitter(context.fx,
                                     data::with_resource(support_definition(SUPPORT_EMITTER_PARTICLE), resource), point);
}

void fill_pending_spark(PendingSpark& pending, std::uint64_t slot, const SparkRecord& spark) {
    if (pending.pending != 1) data::invariant_failure("assertion failed: self.pending.is_some()");
    // Cleared before the other checks, so one reservation can be filled once.
    pending.pending = 0;
    if (slot != pending.slot) data::invariant_failure("assertion failed: `(left == right)` spark slot");
    if (spark.checks != SPARK_CHECK_HALVES || spark.check != SPARK_CHECK_WORD)
        data::invariant_failure("assertion failed: `(left == right)` spark record");
    if (pending.fx == nullptr || slot >= pending.fx->world.online.size())
        data::invariant_failure("spark slot outside the pool");
    ParticleFx& fx = *pending.fx;
    data::OnlineParticle p{};
    p.animation_flag = std::bit_cast<std::uint32_t>(spark.check);
    // The check above has pinned these words, so the two frames are 1024 and 113 for a spark that
    // gets this far.
    p.animation_frame = static_cast<std::uint16_t>(spark.checks[0]);
    p.unwrapped_animation_frame = static_cast<std::uint16_t>(spark.checks[1]);
    p.position = pending.point;
    p.direction = spark.first;
    p.velocity = spark.second;
    p.speed = spark.word;
    p.scale = {data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ONE};
    p.alpha_factor = data::NATIVE_ONE;
    p.particle = SUPPORT_SPARK_PARTICLE;
    p.resource = SUPPORT_SPARK_RESOURCE;
    p.state = pending.parameters[0];
    p.second_state = pending.parameters[1];
    p.life = 12;
    p.pattern_count = particle_sprite_patterns(fx, SUPPORT_SPARK_RESOURCE);
    p.alive = 1;  // the life word 0xF0001: alive, not dead, every track
    p.track_mask = 0x0F;
    data::OnlineParticleSlot& record = fx.world.online[slot];
    // A slot still marked free leaves the free count as it is filled; one already taken must not
    // be counted again. The second test keeps the count from dropping below zero.
    if (record.state == data::PARTICLE_SLOT_FREE && fx.world.free_records > 0) --fx.world.free_records;
    record.state = 0;
    record.generation = 0;
    record.particle = p;
}

}  // namespace ostwend::client
