/*
 * Puts particles into the two stores of fx.world, the instances list and the online pool. Most
 * one-shot particles go through spawn_one_shot, which takes a generation, counts patterns and
 * appends an instance built by spawn_instance; hit sparks take the same steps with emitter
 * parameters of their own. Registered emitters are handed to register_with, and their generation
 * is the handle by which they are found again, as the marker does when it retires its emitter.
 * Direct sparks and dust take no generation and write straight into a pool record.
 */
#include "client/effects/particles/particle_spawn.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/particle_initialisers.hpp"

#include <bit>
#include <utility>

namespace ostwend::client {
namespace {

constexpr std::uint16_t SPAWN_TWIN_PARTICLE = 94;
constexpr std::uint16_t SPAWN_MARKER_PARTICLE = 122;
constexpr std::uint16_t SPAWN_FOLLOW_PARTICLE = 59;
constexpr std::uint16_t SPAWN_SPARK_RESOURCE = 204;
constexpr std::uint16_t SPAWN_DUST_RESOURCE = 155;
constexpr data::ParticleDefinition SPAWN_HIT_EMITTER{0x6B009D};  // particle 157, resource 107
constexpr data::NativeFloat SPAWN_HALF{0x3F000000u};
// Written into the emitter state of a retired marker; the instance itself is left in the list.
constexpr std::uint8_t SPAWN_FINISHING = 2;

// For ids this code picks itself: a missing definition stops the program here, whereas
// spawn_cast_particle, whose id comes from the caller, returns an error.
data::ParticleDefinition spawn_table_definition(std::uint16_t particle) {
    const data::ParticleDefinition d = data::particle_resource_for(particle);
    if (d.none()) data::invariant_failure("particle id without a definition");
    return d;
}

std::uint16_t spawn_one_shot_patterns(const ParticleFx& fx, data::ParticleDefinition d) {
    return one_pattern_resource(d.resource()) ? std::uint16_t{1} : particle_sprite_patterns(fx, d.resource());
}

// The emitter block is filled from params.definition, while patterns and definition come from the
// other arguments, so the two may name different particles. Hit sparks rely on that.
data::ParticleInstance spawn_instance(std::uint64_t generation, data::ParticleDefinition definition,
                                      std::uint16_t patterns, const data::SpawnParams& params,
                                      data::Attachment attachment) {
    return {.generation = generation,
            .input = {},
            .live = 0,
            .attachment = std::move(attachment),
            .emitter = {.accumulator = params.factor,
                        .particle = params.definition.particle(),
                        .resource = params.definition.resource(),
                        .flags = params.definition.flags(),
                        .state = static_cast<std::uint8_t>(params.kind_flag ? 1 : 0)},
            .patterns = patterns,
            .definition = definition,
            .mask = data::PARTICLE_INSTANCE_MASK};
}

void spawn_one_shot(ParticleFx& fx, data::ParticleDefinition definition, data::Attachment attachment) {
    const std::uint64_t generation = next_particle_generation(fx);
    fx.world.instances.push_back(spawn_instance(generation, definition, spawn_one_shot_patterns(fx, definition),
                                                data::particle_spawn_params(definition), std::move(attachment)));
}

}  // namespace

void spawn_particle(ParticleFx& fx, data::ParticleDefinition definition, data::Anchor target, bool delay) {
    spawn_one_shot(fx, definition, {.target = std::move(target), .delay = delay});
}

std::uint64_t spawn_particle_from_spec(ParticleFx& fx, data::Anchor target, const data::ParticleSpec& entry) {
    spawn_one_shot(fx, entry.definition,
                   {.target = std::move(target), .height_factor = entry.height_factor, .height_offset = entry.height_offset});
    // The spawn took the newest generation, so fx.generation still names it; nothing may take
    // another one between the push and this read.
    return fx.generation;
}

std::expected<void, std::string> spawn_cast_particle(ParticleFx& fx, const data::FrameTargetKey& actor,
                                                     std::uint16_t particle,
                                                     const std::array<std::uint32_t, 4>& attachment) {
    // The words are raw float patterns tested as integers, so a negative zero, 0x80000000, is
    // refused too. Both refusals come before the spawn and use up no generation.
    if (attachment[0] != 0 || attachment[1] != 0 || attachment[3] != 0)
        return std::unexpected(std::string{"cast particle requires recovered vertical attachment"});
    const data::ParticleDefinition d = data::particle_resource_for(particle);
    if (d.none()) return std::unexpected(std::string{"unrecovered cast particle descriptor"});
    // Word 2 is taken as a bit pattern, not converted from an integer: 0x42C80000 gives a height
    // offset of 100.0.
    spawn_particle_from_spec(fx, data::target_anchor(data::ANCHOR_TARGET, actor),
                             {.height_factor = data::NATIVE_ZERO,
                              .height_offset = data::NativeFloat{attachment[2]},
                              .definition = d});
    return {};
}

std::uint64_t register_particle_emitter(ParticleFx& fx, data::ParticleDefinition definition,
                                        const data::NativeVec4& point) {
    const std::uint64_t generation = next_particle_generation(fx);
    // A model definition counts as a single pattern; the sprite count is looked up by resource for
    // the others.
    const std::uint16_t patterns = definition.model() ? std::uint16_t{1} : particle_sprite_patterns(fx, definition.resource());
    const data::NativeVec3 at = particle_point(point);
    if (!data::register_with(fx.world, generation, definition, patterns, {at, at}, {.target = data::fixed_anchor(at)}))
        data::invariant_failure(
            "assertion failed: self.world.register_with(generation, definition, pattern_count, input, attachment)");
    return generation;
}

void spawn_twin_particles(ParticleFx& fx, const data::NativeVec4& position) {
    const data::ParticleDefinition d = spawn_table_definition(SPAWN_TWIN_PARTICLE);
    for (int i = 0; i < 2; ++i) spawn_particle(fx, d, data::point_anchor(data::ANCHOR_POINT, particle_point(position)), false);
}

// An unchanged request returns at once, so repeating it does not restart the emitter. A new
// position retires the old emitter and registers another, an off request retires it without a
// successor, and off with no marker does nothing.
void place_marker_particle(ParticleFx& fx, const MarkerRequest& request) {
    if (fx.marker.active) {
        if (request.on && fx.marker.position == request.position) return;
        fx.marker.active = false;
        // The instance may already have left the list, in which case nothing is marked. Each
        // instance has its own generation, so the first match ends the search.
        for (data::ParticleInstance& i : fx.world.instances)
            if (i.generation == fx.marker.generation) {
                i.emitter.state = SPAWN_FINISHING;
                break;
            }
        if (!request.on) return;
    } else if (!request.on) {
        return;
    }
    const std::uint64_t generation =
        register_particle_emitter(fx, spawn_table_definition(SPAWN_MARKER_PARTICLE), request.position);
    fx.marker = {.active = true, .position = request.position, .generation = generation};
}

void spawn_follow_particle(ParticleFx& fx, std::shared_ptr<const data::AnchorRecord> record, std::uint16_t kind,
                           data::NativeFloat value) {
    std::uint16_t resource = 209;
    switch (kind) {
    case 3: resource = 205; break;
    case 4: resource = 44; break;
    case 5: resource = 207; break;
    case 6: resource = 206; break;
    case 7: resource = 208; break;
    default: break;
    }
    spawn_particle(fx, data::make_particle_definition(SPAWN_FOLLOW_PARTICLE, resource, false, false),
                   data::record_anchor(data::ANCHOR_RECORD, std::move(record)), false);
    // spawn_particle takes no height, so the offset is set afterwards on the last instance, which
    // is the one just appended. A value of 40.0 gives an offset of 20.0.
    fx.world.instances.back().attachment.height_offset = data::native_mul(value, SPAWN_HALF);
}

void spawn_direct_particle(ParticleFx& fx, const data::NativeVec4& position, const data::NativeVec4& motion,
                           bool spark) {
    // The draw comes before the pool is asked, so a spark that finds the pool full still advances
    // the random stream. Dust leaves the stream alone.
    const std::uint32_t drawn = spark ? data::mt19937_next_u32(fx.random) : 0;
    const std::optional<std::size_t> slot = data::take_pool_record(fx.world, 0, 0);  // free-flying
    if (!slot) return;
    data::OnlineParticleSlot& s = fx.world.online[*slot];
    const data::NativeVec3 at = particle_point(position);
    const data::NativeVec3 velocity = particle_point(motion);
    s.particle = spark ? data::new_resource204_particle(at, velocity, particle_sprite_patterns(fx, SPAWN_SPARK_RESOURCE),
                                                        std::bit_cast<std::int32_t>(drawn))
                       : data::new_resource155_particle(at, velocity, particle_sprite_patterns(fx, SPAWN_DUST_RESOURCE));
}

// Adds a base, an offset of 0 or 7 and an index of 0 to 6, so the first set spans 157 to 170 and
// the second 171 to 184. Flags 0x409 have bits 0, 3 and 10: offset 0, index 3 - 2 = 1, id 158 in
// the first set. Flags 0 give 157 + 7 + 6 = 170.
std::uint16_t hit_particle_id(std::uint32_t hit_flags, bool second_set) {
    const std::uint16_t base = second_set ? 171 : 157;
    const std::uint16_t offset = (hit_flags & 1u) != 0 && (hit_flags & 0x1C00u) != 0 ? 0 : 7;
    const std::uint32_t elements = hit_flags & 0xFCu;
    // Exactly one of bits 2 to 7 picks an index of 0 to 5; none or several share index 6.
    const std::uint16_t index =
        std::popcount(elements) == 1 ? static_cast<std::uint16_t>(std::countr_zero(elements) - 2) : std::uint16_t{6};
    return static_cast<std::uint16_t>(base + offset + index);
}

void spawn_hit_particle(ParticleFx& fx, const data::FrameTargetKey& actor, std::uint32_t hit_flags, bool second_set,
                        data::NativeFloat extra_height) {
    const std::uint64_t generation = next_particle_generation(fx);
    const data::ParticleDefinition d = spawn_table_definition(hit_particle_id(hit_flags, second_set));
    // The emitter parameters are those of particle 157 whichever id the flags chose. Clearing
    // kind_flag makes spawn_instance start the emitter in state 0.
    data::SpawnParams params = data::particle_spawn_params(SPAWN_HIT_EMITTER);
    params.kind_flag = false;
    fx.world.instances.push_back(
        spawn_instance(generation, d, spawn_one_shot_patterns(fx, d), params,
                       {.target = data::target_anchor(data::ANCHOR_TARGET, actor),
                        .height_offset = second_set ? extra_height : data::NATIVE_ZERO}));
}

}  // namespace ostwend::client
