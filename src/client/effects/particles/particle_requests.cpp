/*
 * Turns the combat frame's requests into particle instances and steers the ones already running.
 * Creating requests build an anchor for the position, record or actor and go through the spawn
 * functions, except the wood and dark emitters, which are registered with the particle world
 * directly. Move and action requests create nothing: they scan the world's instances for an anchor
 * with the same tag and keys, so they reach only emitters made earlier, and without a match they
 * do nothing. Unknown kinds and unsupported element masks are invariant failures.
 */
#include "client/effects/particles/particle_requests.hpp"

#include "client/effects/particles/particle_spawn.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/effect/particles/spawn_lists.hpp"

#include <bit>
#include <utility>

namespace ostwend::client {
namespace {

// The low 16 bits hold the particle and the bits above them the resource: 0x73FFFC splits into
// 0x73, which is 115, and 0xFFFC, which is 65532.
constexpr data::ParticleDefinition REQUEST_POINT_DEFINITION{0x73FFFC};    // particle 65532, resource 115
constexpr data::ParticleDefinition REQUEST_WOOD_DEFINITION{0x5BFFFD};     // particle 65533, resource 91
constexpr data::ParticleDefinition REQUEST_SPARKLE_DEFINITION{0xBFFFE};   // particle 65534, resource 11
constexpr std::uint8_t REQUEST_FINISHING = 2;
constexpr data::NativeFloat REQUEST_ELEMENT_LIFT{0x42200000u};  // 40.0

data::ParticleDefinition request_table_definition(std::uint16_t particle) {
    const data::ParticleDefinition d = data::particle_resource_for(particle);
    if (d.none()) data::invariant_failure("particle id without a definition");
    return d;
}

// A point keyed for moving later; the key rides in the anchor's emitter word.
data::Anchor request_keyed_anchor(std::uint32_t key, const data::NativeVec4& position) {
    // The tag and the key together are what ATTACHED_MOVE searches for, so changing either here
    // would leave the emitter where it was spawned.
    data::Anchor a = data::point_anchor(data::ANCHOR_POINT_STILL, particle_point(position));
    a.emitter = key;
    return a;
}

void request_register(ParticleFx& fx, data::ParticleDefinition definition, const data::ParticleInput& input,
                      data::Anchor target) {
    // The number is taken before the registration. The definition's resource must have a loaded
    // sprite, as the pattern count is read from it, and a refused registration is a broken
    // invariant here, not a result for the caller.
    const std::uint64_t generation = next_particle_generation(fx);
    if (!data::register_with(fx.world, generation, definition, particle_sprite_patterns(fx, definition.resource()),
                             input, {.target = std::move(target)}))
        data::invariant_failure(
            "assertion failed: fx.world.register_with(generation, definition, pattern_count, input, attachment)");
}

// Applies an action to every instance whose anchor satisfies the match. The value is used by
// PARTICLE_ACTION_VALUE only, and an action other than the two known ones changes nothing.
template <typename Match>
void request_act(ParticleFx& fx, std::uint8_t action, std::uint8_t value, Match match) {
    for (data::ParticleInstance& i : fx.world.instances) {
        if (!match(i.attachment.target)) continue;
        if (action == PARTICLE_ACTION_VALUE) i.emitter.stopped = value;
        else if (action == PARTICLE_ACTION_FINISH) i.emitter.state = REQUEST_FINISHING;
    }
}

// The tag is compared as well as both keys, because other kinds of anchor use the same fields for
// their own purposes: a keyed point also stores its key in the emitter word.
bool request_is_dark(const data::Anchor& a, std::uint64_t effect, std::uint64_t emitter) {
    return a.tag == data::ANCHOR_DARK && a.effect == effect && a.emitter == emitter;
}

}  // namespace

void admit_particle_request(ParticleFx& fx, ParticleRequest request) {
    const data::NativeVec3 at = particle_point(request.position);
    switch (request.kind) {
    case PARTICLE_REQUEST_POINT:
        spawn_particle(fx, REQUEST_POINT_DEFINITION, data::point_anchor(data::ANCHOR_POINT_FOLLOW, at), false);
        break;
    case PARTICLE_REQUEST_WOOD:
        // The anchor carries the effect's key, which is how a later wood action finds this
        // emitter.
        request_register(fx, REQUEST_WOOD_DEFINITION, {at, {}}, data::wood_anchor(request.effect, at));
        break;
    case PARTICLE_REQUEST_DARK:
        for (const EmitterSpec& entry : request.emitters) {
            // An empty definition ends the list, so entries behind it are not registered even if
            // they are filled in.
            if (entry.definition.none()) break;
            const data::NativeVec3 p = particle_point(entry.point);
            request_register(fx, entry.definition, {p, p}, data::dark_anchor(request.effect, entry.key, p));
            // Has to follow its registration directly, while the new instance is still the last
            // one. The mark stays until something rewrites it, for example a dark action with
            // PARTICLE_ACTION_VALUE and value 0.
            fx.world.instances.back().emitter.stopped = 1;  // the emitter just registered
        }
        break;
    case PARTICLE_REQUEST_DARK_MOVE:
        // Only the anchor's point is replaced; the emitter's state and its other fields stay as
        // they are.
        for (data::ParticleInstance& i : fx.world.instances)
            if (request_is_dark(i.attachment.target, request.effect, request.emitter)) i.attachment.target.point = at;
        break;
    case PARTICLE_REQUEST_WOOD_ACTION:
        // Wood emitters are matched by effect alone, so the action reaches all of the effect's
        // wood emitters and the request's emitter key is ignored.
        request_act(fx, request.action, request.value, [&](const data::Anchor& a) {
            return a.tag == data::ANCHOR_WOOD && a.effect == request.effect;
        });
        break;
    case PARTICLE_REQUEST_DARK_ACTION:
        request_act(fx, request.action, request.value,
                    [&](const data::Anchor& a) { return request_is_dark(a, request.effect, request.emitter); });
        break;
    case PARTICLE_REQUEST_SPARKLE:
        spawn_particle(fx, REQUEST_SPARKLE_DEFINITION, data::point_anchor(data::ANCHOR_POINT, at), false);
        break;
    // The end marker also lands here if it is passed on its own; only the list version below knows
    // it as a terminator.
    default: data::invariant_failure("particle request kind out of range");
    }
}

void admit_particle_requests(ParticleFx& fx, std::vector<ParticleRequest> requests) {
    for (ParticleRequest& r : requests) {
        // Order matters, since a move or an action can only find emitters that an earlier request
        // has registered.
        if (r.kind == PARTICLE_REQUEST_END) break;
        admit_particle_request(fx, std::move(r));
    }
}

void emit_record_particle(ParticleFx& fx, std::uint16_t record, const data::NativeVec4& position) {
    // These are particle ids, not resources: 190 here has nothing to do with the palette variant
    // of that number.
    if (!(record == 91 || record == 93 || record == 190 || record == 191 || (record >= 239 && record <= 243)))
        data::invariant_failure("assertion failed: matches!(record, 91 | 93 | 190 | 191 | 239..=243)");
    spawn_particle(fx, request_table_definition(record), data::point_anchor(data::ANCHOR_POINT, particle_point(position)),
                   false);
}

void emit_element_group(ParticleFx& fx, std::shared_ptr<const data::AnchorRecord> record, std::uint32_t element_mask) {
    std::vector<std::uint16_t> ids;
    // Mask 64 is accepted but has no particles, so it spawns nothing, while masks such as 8 or 32
    // are failures. Mask 4 spawns three particles, 185 to 187.
    switch (element_mask) {
    case 4: ids = {185, 186, 187}; break;
    case 16: ids = {87, 88, 89}; break;
    case 64: break;
    case 128: ids = {188}; break;
    default: data::invariant_failure("internal error: entered unreachable code");
    }
    // The record is passed on without being moved, because each further particle of the group
    // needs it too.
    for (const std::uint16_t id : ids)
        spawn_particle(fx, request_table_definition(id), data::record_anchor(data::ANCHOR_LIVING_RECORD, record), false);
}

void emit_element_particle(ParticleFx& fx, const data::CoordinateSpace& space, std::uint32_t element_mask,
                           const data::NativeVec4& point) {
    // The lift is added to the placed result and not to the offset, so it runs along the third
    // axis of the output whatever the space does.
    data::NativeVec4 p =
        data::offset_in_space(point, {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}, space);
    p[2] = data::native_add(p[2], REQUEST_ELEMENT_LIFT, false);
    const data::ParticleDefinition d = data::element_hit_definition(element_mask);
    spawn_particle(fx, d, data::point_anchor(data::ANCHOR_POINT, particle_point(p)), false);
}

void emit_attached_particle(ParticleFx& fx, const AttachedParticleRequest& request) {
    switch (request.kind) {
    case ATTACHED_SINGLE:
        spawn_particle(fx, request_table_definition(189), request_keyed_anchor(request.key, request.position), false);
        break;
    case ATTACHED_GROUP:
        // Variant 0 spawns particles 85 and 86 under one key, so a single move request carries
        // both; any other variant spawns particle 189 with its resource changed to 31.
        if (request.variant == 0) {
            for (const std::uint16_t id : {std::uint16_t{85}, std::uint16_t{86}})
                spawn_particle(fx, request_table_definition(id), request_keyed_anchor(request.key, request.position),
                               false);
        } else {
            spawn_particle(fx, data::with_resource(request_table_definition(189), 31),
                           request_keyed_anchor(request.key, request.position), false);
        }
        break;
    case ATTACHED_ELEMENT: {
        // Particle 85 is the base for every element and the mask only changes its resource. Mask
        // 16 rebuilds the definition, because it also sets the sheet flag, and carries the variant
        // over. Masks without a case, 4 among them, are failures.
        data::ParticleDefinition d = request_table_definition(85);
        switch (request.element_mask) {
        case 8: d = data::with_resource(d, 110); break;
        case 16: d = data::make_particle_definition(85, 151, d.variant(), true); break;
        case 32: d = data::with_resource(d, 1); break;
        case 128: d = data::with_resource(d, 31); break;
        case 64: data::invariant_failure("wood has no attached emitter");
        default: data::invariant_failure("internal error: entered unreachable code");
        }
        spawn_particle(fx, d, request_keyed_anchor(request.key, request.position), false);
        break;
    }
    case ATTACHED_MOVE:
        // Every still point with this key is moved, not just the first one found.
        for (data::ParticleInstance& i : fx.world.instances)
            if (i.attachment.target.tag == data::ANCHOR_POINT_STILL && i.attachment.target.emitter == request.key)
                i.attachment.target.point = particle_point(request.position);
        break;
    default: data::invariant_failure("attached particle request kind out of range");
    }
}

void emit_element_pair(ParticleFx& fx, const data::FrameTargetKey& actor, std::uint8_t element_flags) {
    // The two low bits are cleared before the lookup, so flags of 0x13 ask for the pair of 0x10.
    // An empty definition ends the pair early.
    for (const data::ParticleSpec& entry : data::particle_pair_for_bit(element_flags & 0xFCu, 0)) {
        if (entry.definition.none()) break;
        spawn_particle_from_spec(fx, data::target_anchor(data::ANCHOR_TARGET, actor), entry);
    }
}

}  // namespace ostwend::client
