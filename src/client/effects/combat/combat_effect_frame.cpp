/*
 * Runs one combat effect frame as a fixed series of steps over shared effect, cinematic and
 * particle state. combat_effect_frame bundles that state in a CombatRuleContext and feeds records
 * to the rule functions: follow-ups, commands from the cinematic driver, and calls from the hit
 * spawner. A command either acts at once or queues an impact in effects.impacts, which
 * combat_impacts picks up later in the frame. Several steps are handed the same random stream, so
 * their order is part of the result. Actors reach the particle code as 16-byte keys, packed by
 * actor_target_key and unpacked again by ActorMapTargets.
 */
#include "client/effects/combat/combat_effect_frame.hpp"

#include "client/effects/cinematic/cinematic_queue.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/combat/ground_effect.hpp"
#include "client/effects/combat/impact_queues.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/camera_shake.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "platform/logging.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace ostwend::client {

namespace {

using data::NATIVE_ONE;
using data::NATIVE_ZERO;
using data::NativeFloat;
using data::NativeVec4;
namespace command = data::command;

// Alpha at the start of the tint's fade, on a scale of 0 to 255; step_combat_tint lowers it from
// here in proportion to the frames left.
constexpr std::uint32_t COMBAT_TINT_ALPHA = 80;
constexpr std::uint32_t COMBAT_TINT_GREY = 0x808080u;
constexpr std::uint64_t COMBAT_SPARK_DEFINITION = 0x9CFFFEu;  // direct id 65534, resource 156
constexpr std::uint64_t COMBAT_MARK_DEFINITION = 0x0A003Bu;   // id 59, resource 10
// Sits above the packed definition, which has the id in the low 16 bits and the resource in the
// next 16. Corner particles set it for element index 2 alone, ground particles for indices 2 to 4.
constexpr std::uint64_t COMBAT_SHEET_FLAG = std::uint64_t{1} << 40;
constexpr NativeFloat COMBAT_CORNER_RAISE{0x42200000u};    // 40.0
constexpr NativeFloat COMBAT_ELEMENT_IMPACT_VALUE{0x41A00000u};  // 20.0
constexpr NativeFloat COMBAT_PAIR_HEIGHT{0x44610000u};     // 900.0
constexpr std::uint64_t COMBAT_ELEMENT_IMPACT_COUNT = 4;
constexpr std::uint32_t COMBAT_ELEMENT_IMPACT_WATER = 8;

// Three points on a circle of radius 300 at 0, 120 and 240 degrees, and the centre.
constexpr std::array<NativeVec4, 4> COMBAT_CORNERS{{
    {NativeFloat{0x43960000u}, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE},
    {NativeFloat{0xC3160000u}, NativeFloat{0x4381E75Fu}, NATIVE_ZERO, NATIVE_ONE},
    {NativeFloat{0xC3160000u}, NativeFloat{0xC381E75Fu}, NATIVE_ZERO, NATIVE_ONE},
    {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE},
}};

// Resources by element index 0..4.
constexpr std::array<std::uint16_t, 5> COMBAT_CORNER_RESOURCES{114, 110, 8, 112, 11};
// Indexed like the corner table and equal to it for indices 0 and 1; the rest differ, so the two
// cannot be merged.
constexpr std::array<std::uint16_t, 5> COMBAT_GROUND_RESOURCES{114, 110, 151, 153, 152};

// A function-local static, built on the first call, so no logger is constructed during static
// initialisation.
const platform::Logger& combat_log() {
    static const platform::Logger log{"ostwend::client::combat_effect_frame"};
    return log;
}

// The index 0..4 of a one-hot element 4..64; none for any other value.
std::optional<std::size_t> combat_element_index(std::uint32_t element) {
    // The one-bit test also rejects 0 and mixed masks such as 12. Element 4 has two trailing zeros
    // and gives index 0; 64 has six and gives 4, the last entry of the resource tables.
    if (!std::has_single_bit(element) || element < 4 || element > 64) return std::nullopt;
    return static_cast<std::size_t>(std::countr_zero(element) - 2);
}

data::Anchor combat_point_anchor(const NativeVec4& p) { return data::point_anchor(data::ANCHOR_POINT, {p[0], p[1], p[2]}); }

void combat_spawn(ParticleFx& fx, std::uint64_t definition, const NativeVec4& at) {
    spawn_particle(fx, data::ParticleDefinition{definition}, combat_point_anchor(at), false);
}

// Spawns the pending impacts and then runs the follow-ups they made. Besides its own step in the
// frame, it is called ahead of ground effects and shakes, so impacts queued by earlier commands
// use the random stream before those do.
void combat_impacts(CombatRuleContext& context) {
    context.follow_ups.clear();
    spawn_impacts(context.effects, context.random, context.follow_ups);
    // The list is moved out so that the span being walked does not alias context.follow_ups, and
    // is moved back afterwards to keep its storage for the next call.
    std::vector<EffectFollowUp> made = std::move(context.follow_ups);
    context.follow_ups.clear();
    run_follow_ups(context, made);
    context.follow_ups = std::move(made);
    context.follow_ups.clear();
}

// Takes priority, frequency, length and mode in that order. The checks make the narrowing casts
// below lossless; a shake outside them is logged and dropped whole, not clamped.
void combat_shake(CombatRuleContext& context, std::array<std::uint32_t, 4> bytes) {
    const std::uint32_t priority = bytes[0], frequency = bytes[1], length = bytes[2], mode = bytes[3];
    if (priority >= 3 || frequency >= 3 || mode >= 3 || length > 0xFF) {
        combat_log().warn("camera shake {} {} {} {} outside the shakes, dropped", priority, frequency, length, mode);
        return;
    }
    data::start_camera_shake(context.effects.camera_shake, static_cast<std::uint8_t>(priority),
                             static_cast<std::uint8_t>(frequency), static_cast<std::int16_t>(length),
                             static_cast<std::uint8_t>(mode), context.random);
}

// Unpacks from the lowest byte up: 0x00140201 gives priority 1, frequency 2, length 20 and mode 0.
std::array<std::uint32_t, 4> combat_shake_word(std::uint32_t word) {
    return {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24};
}

// Only queues the request; nothing is spawned until combat_impacts runs. The value is a raw 32-bit
// word, which is why the caller with a float constant passes its bits.
void combat_impact_request(FieldEffectState& effects, std::uint8_t kind, std::uint64_t count, const NativeVec4& a,
                           const NativeVec4& b, std::uint32_t element, std::uint32_t value) {
    effects.impacts.push_back({.count = count, .a = a, .b = b, .element = element, .value = value, .kind = kind});
}

NativeVec4 combat_words(const std::array<std::uint32_t, 4>& w) {
    return {NativeFloat{w[0]}, NativeFloat{w[1]}, NativeFloat{w[2]}, NativeFloat{w[3]}};
}

// Splits the 36 bytes into a little-endian selector at 0, two single bytes at 2 and 3, four words
// from 4 and four words from 20. The last word starts at 32 and ends exactly at the block's end.
ImpactCommandBlock combat_block(const std::array<std::uint8_t, 36>& bytes) {
    ImpactCommandBlock block;
    block.selector = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    block.bytes = {bytes[2], bytes[3]};
    const auto word = [&](std::size_t at) {
        std::uint32_t w = 0;
        // Copied rather than read through a cast pointer, since a byte array guarantees no
        // alignment for a 32-bit word; the bits are taken in the host's byte order.
        std::memcpy(&w, bytes.data() + at, sizeof w);
        return NativeFloat{w};
    };
    for (std::size_t i = 0; i < 4; ++i) {
        block.a[i] = word(4 + 4 * i);
        block.b[i] = word(20 + 4 * i);
    }
    return block;
}

// Makes a new record per call under shared ownership, so the particle code can hold on to it after
// the caller's point is gone.
std::shared_ptr<const data::AnchorRecord> combat_record(const data::NativeVec3& at, NativeFloat height) {
    return std::make_shared<const data::AnchorRecord>(data::AnchorRecord{at, height, true});
}

}  // namespace

// Handles follow-ups strictly in list order, so with two tints in one list the later one decides
// the hold.
void run_follow_ups(CombatRuleContext& context, std::span<const EffectFollowUp> follow_ups) {
    for (const EffectFollowUp& follow_up : follow_ups) {
        if (const auto* a = std::get_if<AttachedParticleFollowUp>(&follow_up)) {
            emit_attached_particle(context.particles, {.kind = a->sub_kind, .variant = a->selector, .key = a->serial,
                                                       .element_mask = a->element, .position = a->point});
        } else if (const auto* t = std::get_if<TintFollowUp>(&follow_up)) {
            // A nonzero hold restarts hold, fade and colour together. A zero hold just ends the
            // holding phase and leaves the fade count, so the next step_combat_tint starts fading
            // out instead of cutting the tint off.
            if (t->hold != 0) context.homing.tint = {t->hold, CINEMATIC_TINT_FADE, CINEMATIC_TINT_COLOUR};
            else context.homing.tint.hold = 0;
        } else if (const auto* r = std::get_if<RecordParticleFollowUp>(&follow_up)) {
            emit_record_particle(context.particles, r->particle, r->point);
        } else if (const auto* abort = std::get_if<AbortFollowUp>(&follow_up)) {
            // A broken charge reaches the frame only from a ring emitter that lost its ring: nothing to start.
            combat_log().warn("broken charge of effect slot {} reached the frame, skipped", abort->slot);
        }
    }
}

// Picks the branch by the command's type at compile time. A return inside the visitor ends this
// command alone; the frame's loop goes on with the next.
void run_combat_command(CombatRuleContext& context, const data::CombatEffectCommand& raised) {
    std::visit(
        [&](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, command::Impact0>) {
                // Two different effects share this command: a nonzero ground word updates the
                // ground effect and stops here, zero places a corner particle.
                if (f.ground != 0) {
                    combat_impacts(context);
                    update_ground_effect(context.effects, f.element, f.parameter, f.corner, f.point, context.random,
                                         context.cues);
                    return;
                }
                const std::optional<std::size_t> i = combat_element_index(f.element);
                // The corner bound protects the four-entry COMBAT_CORNERS table, and a missing
                // index would leave no resource to look up.
                if (!i || f.corner > 3) {
                    combat_log().warn("corner particle of element {:#x} at corner {} dropped", f.element, f.corner);
                    return;
                }
                NativeVec4 q = data::offset_in_space(f.point, COMBAT_CORNERS[f.corner], context.space);
                q[2] = data::native_plus(q[2], COMBAT_CORNER_RAISE);
                const std::uint64_t sheet = *i == 2 ? COMBAT_SHEET_FLAG : 0;
                // Packs resource and id into a definition. Element 16 has index 2 and resource 8,
                // so with the flag the result is 0x100000800C4; element 4 gives 114 << 16 | 196
                // without it.
                combat_spawn(context.particles, sheet | std::uint64_t{COMBAT_CORNER_RESOURCES[*i]} << 16 | 196, q);
            } else if constexpr (std::is_same_v<T, command::Burst2>) {
                // The count word carries two values, flash in the low byte and burst from bit 8
                // up: flash 1 with burst 3 becomes 0x301.
                combat_impact_request(context.effects, IMPACT_WATER_BURST,
                                      std::uint64_t{f.flash} | std::uint64_t{f.burst} << 8, f.position,
                                      {NativeFloat{f.second[0]}, NativeFloat{f.second[1]}, NativeFloat{f.second[2]},
                                       NATIVE_ZERO},
                                      0, f.value);
            } else if constexpr (std::is_same_v<T, command::Shake6>) {
                combat_impacts(context);
                combat_shake(context, combat_shake_word(f.shake));
            } else if constexpr (std::is_same_v<T, command::Shake7>) {
                // Runs before the argument check, so pending impacts are spawned even when the
                // shake itself is dropped.
                combat_impacts(context);
                // The rest word holds the length in its low half and the mode in its high half.
                // Checking at 64 bits matters: a priority of 0x100000001 would narrow to 1 and
                // pass as valid.
                const std::array<std::uint64_t, 4> values{f.priority, f.frequency, f.rest & 0xFFFFFFFFu, f.rest >> 32};
                if (std::ranges::any_of(values, [](std::uint64_t v) { return v > 0xFF; })) {
                    combat_log().warn("camera shake argument above a byte dropped");
                    return;
                }
                combat_shake(context, {static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                                       static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])});
            } else if constexpr (std::is_same_v<T, command::Values9>) {
                queue_impact_triple(context.effects, f.selector, combat_words(f.a), combat_words(f.b));
            } else if constexpr (std::is_same_v<T, command::Impact10>) {
                combat_impact_request(context.effects, 0, COMBAT_ELEMENT_IMPACT_COUNT, f.a, f.b, f.element,
                                      COMBAT_ELEMENT_IMPACT_VALUE.bits);
            } else if constexpr (std::is_same_v<T, command::Particle11>) {
                combat_spawn(context.particles, COMBAT_SPARK_DEFINITION, f.b);
            } else if constexpr (std::is_same_v<T, command::Shake11>) {
                combat_impacts(context);
                // These values arrive already split; combat_shake does the range check.
                combat_shake(context, {f.shake[0], f.shake[1], f.shake[2], f.shake[3]});
            } else if constexpr (std::is_same_v<T, command::Impact12>) {
                combat_impact_request(context.effects, 1, f.count, f.a, f.b, f.element, f.value);
            } else if constexpr (std::is_same_v<T, command::Impact13>) {
                // Queues the same kind 0 as Impact10, but with the element fixed to 8 and with
                // count and value taken from the command.
                combat_impact_request(context.effects, 0, f.count, f.a, f.b, COMBAT_ELEMENT_IMPACT_WATER, f.value);
            } else if constexpr (std::is_same_v<T, command::Particle15>) {
                combat_spawn(context.particles, COMBAT_SPARK_DEFINITION, f.position);
            } else if constexpr (std::is_same_v<T, command::TintShake15>) {
                combat_impacts(context);
                combat_shake(context, combat_shake_word(f.shake));
            } else if constexpr (std::is_same_v<T, command::Block15>) {
                queue_command_impacts(context.effects, f.element, f.parameter, combat_block(f.block));
            } else if constexpr (std::is_same_v<T, command::Tint12> || std::is_same_v<T, command::Sound12> ||
                                 std::is_same_v<T, command::Sound13>) {
                // Kinds 12 and 13 do nothing outside their impact selectors.
            } else {
                // Reached by any command type without a branch above, command::End among them;
                // combat_effect_frame stops at End before calling, so it does not arrive here from
                // the frame.
                data::invariant_failure(
                    "internal error: entered unreachable code: shared scheduler handles its internal requests");
            }
        },
        raised.fields);
}

// Turns a recorded call into particles. The spawner's calls are run after it has returned, so
// nothing here changes the list while it is being filled.
void run_hit_call(CombatRuleContext& context, const HitEffectCall& call) {
    ParticleFx& fx = context.particles;
    const auto on_actor = [](const BindingKey& key) { return data::target_anchor(data::ANCHOR_TARGET, actor_target_key(key)); };
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, MarkSparkCall>) {
                spawn_particle_from_spec(fx, on_actor(c.actor),
                                         {NATIVE_ZERO, halve_size(c.size), data::ParticleDefinition{COMBAT_MARK_DEFINITION}});
            } else if constexpr (std::is_same_v<T, MarkParticleCall>) {
                // A call without a point falls back to a value-initialised one instead of being
                // skipped.
                const NativeVec4 p = c.point ? *c.point : NativeVec4{};
                spawn_follow_particle(fx, combat_record({p[0], p[1], p[2]}, NATIVE_ZERO), c.mark, c.size);
            } else if constexpr (std::is_same_v<T, HitSparkCall>) {
                spawn_hit_particle(fx, actor_target_key(c.actor), c.hit_flags, true, c.height);
            } else if constexpr (std::is_same_v<T, SupportParticlesCall>) {
                for (const data::ParticleSpec& spec : c.specs) {
                    // An empty definition ends the list, so specs behind a gap are not spawned
                    // either.
                    if (spec.definition.none()) break;
                    spawn_particle_from_spec(fx, on_actor(c.actor), spec);
                }
            } else if constexpr (std::is_same_v<T, ElementParticlesCall>) {
                emit_element_pair(fx, actor_target_key(c.actor), static_cast<std::uint8_t>(c.elements));
            } else if constexpr (std::is_same_v<T, PairParticlesCall>) {
                // Spawns both particles of the pair on the same actor, 65 before 66, each at the
                // fixed height offset of 900.
                for (const std::uint16_t id : {std::uint16_t{65}, std::uint16_t{66}})
                    spawn_particle_from_spec(fx, on_actor(c.actor),
                                             {NATIVE_ZERO, COMBAT_PAIR_HEIGHT, data::particle_resource_for(id)});
            } else if constexpr (std::is_same_v<T, BurstParticleCall>) {
                std::uint16_t id = 0;
                switch (c.element) {
                    case 0: id = 156; break;
                    case 4: id = 150; break;
                    case 8: id = 151; break;
                    case 16: id = 152; break;
                    case 32: id = 153; break;
                    case 64: id = 154; break;
                    case 128: id = 155; break;
                    // An element that is not listed spawns nothing and logs nothing; 0 is listed
                    // and has its own particle.
                    default: return;
                }
                const data::ParticleDefinition definition = data::particle_resource_for(id);
                if (definition.none()) return;
                spawn_particle(fx, definition, combat_point_anchor(c.point), false);
            } else if constexpr (std::is_same_v<T, HitFlashCall>) {
                emit_element_particle(fx, context.space, c.element, c.point);
            } else if constexpr (std::is_same_v<T, ElementSparkCall>) {
                std::uint16_t id = 0;
                switch (c.element) {
                    case 4: id = 144; break;
                    case 8: id = 145; break;
                    // Elements 4 and 32 share particle 144, while 16 and 64 have none and leave
                    // through the default.
                    case 32: id = 144; break;
                    case 128: id = 146; break;
                    default: return;
                }
                spawn_particle(fx, data::particle_resource_for(id), combat_point_anchor(c.point), false);
            } else if constexpr (std::is_same_v<T, GroundElementCall>) {
                const std::optional<std::size_t> i = combat_element_index(c.element);
                if (!i) {
                    combat_log().warn("ground particle of element {:#x} dropped", c.element);
                    return;
                }
                // The flag starts at index 2 here: element 8 (index 1) gives 110 << 16 | 193,
                // while element 32 (index 3) gives 153 << 16 | 193 with bit 40 set.
                const std::uint64_t sheet = *i >= 2 ? COMBAT_SHEET_FLAG : 0;
                combat_spawn(fx, sheet | std::uint64_t{COMBAT_GROUND_RESOURCES[*i]} << 16 | 193, c.point);
            } else if constexpr (std::is_same_v<T, FollowUpCall>) {
                // Wraps the single follow-up in a span of one, so it goes through the same rule as
                // the lists; the span points into the call, which outlives this use.
                run_follow_ups(context, std::span<const EffectFollowUp>(&c.follow_up, 1));
            } else if constexpr (std::is_same_v<T, StrikeParticlesCall>) {
                if (!c.piece) return;
                emit_element_group(fx, combat_record(c.piece->position, c.piece->height), c.piece->kind);
            }
        },
        call);
}

// Counts down the hold first and the fade after it, showing the quad throughout, then removes it.
// The two phases never advance in the same call.
void step_combat_tint(HomingCinematicFx& homing) {
    HomingTint& tint = homing.tint;
    if (tint.hold != 0) {
        // The frame that brings the hold from 1 to 0 still shows the held colour, so a hold of 3
        // lasts three frames before fading starts. The maximum turns a negative hold into 0.
        tint.hold = std::max(tint.hold - 1, 0);
        homing.screen_quad = HomingScreenQuad{COMBAT_TINT_QUAD_FIRST, COMBAT_TINT_QUAD_PARAMETER, tint.colour};
    } else if (tint.fade != 0) {
        // Multiplies before dividing, as integer division first would give 0 for any fade below
        // the full count. The first fading frame, at the full count, has alpha 80 and colour
        // 0x50808080.
        tint.colour = (tint.fade * COMBAT_TINT_ALPHA / CINEMATIC_TINT_FADE) << 24 | COMBAT_TINT_GREY;
        --tint.fade;
        homing.screen_quad = HomingScreenQuad{COMBAT_TINT_QUAD_FIRST, COMBAT_TINT_QUAD_PARAMETER, tint.colour};
    } else {
        homing.screen_quad.reset();
    }
}

// Bytes 0 to 3 take the tag and 8 to 15 the value, both lowest byte first; 4 to 7 stay zero, so
// equal tags and values give equal keys. lookup_frame_target reverses this layout, and the two
// must change together.
data::FrameTargetKey actor_target_key(const data::ActorKey& key) {
    data::FrameTargetKey out{};
    const std::uint64_t value = key.compared_value();
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(key.tag >> (8 * i));
    for (std::size_t i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

std::optional<data::FrameTarget> ActorMapTargets::lookup_frame_target(const data::FrameTargetKey& key) const {
    std::uint32_t tag = 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) tag |= std::uint32_t{key[i]} << (8 * i);
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{key[8 + i]} << (8 * i);
    const std::optional<data::ActorAnchor> anchor = data::find_actor_anchor(actors_, data::ActorKey{tag, value});
    // An actor absent from this frame's anchor table is an ordinary case and gives no target.
    if (!anchor) return std::nullopt;
    return data::FrameTarget{{data::native_word(anchor->position[0]), data::native_word(anchor->position[1]),
                              data::native_word(anchor->position[2])},
                             data::native_word(anchor->height)};
}

std::expected<void, std::string> ParticleActorSink::attach_entity_particle(const data::ActorKey& actor,
                                                                           std::uint16_t particle,
                                                                           NativeFloat vertical_offset) {
    const data::ParticleDefinition definition = data::particle_resource_for(particle);
    // Checked before spawning, so a failed call leaves the particle state unchanged.
    if (definition.none()) return std::unexpected("no entry found for key");
    spawn_particle_from_spec(fx_, data::target_anchor(data::ANCHOR_TARGET, actor_target_key(actor)),
                             {NATIVE_ZERO, vertical_offset, definition});
    return {};
}

// The order of the steps carries data: what steps 3 and 4 queue is used by steps 5 and 6, and the
// particle step comes after those that spawn. The scratch lists carry nothing from one frame to
// the next but their capacity.
void combat_effect_frame(FieldEffectState& effects, HomingCinematicFx& homing, FieldParticleState& particles,
                         std::span<const data::ServerCinematicEvent> events, const CombatEffectInput& input,
                         CombatEffectServices& services, CombatEffectScratch& scratch) {
    ParticleFx& fx = particles.fx;
    const data::ViewFrame& view = input.view;
    // Refers to scratch.follow_ups instead of copying it, so whatever uses that list directly
    // shares it with combat_impacts.
    CombatRuleContext rules{effects, homing, fx, view.space, input.random, input.cues, scratch.follow_ups};
    // 1, 2
    data::update_camera_shake(effects.camera_shake);
    clear_cast_frame(particles.casts);
    // 3
    {
        ParticleActorSink sink(fx);
        CastContext casts{particles.casts.records, sink, input.actors, {view.eye[0], view.eye[1], view.eye[2], NATIVE_ONE}, view};
        // Takes the list's storage away from the scratch, because rules refers to that same
        // vector; the pass then fills a separate list, and the storage is handed back at the end
        // of the block.
        std::vector<EffectFollowUp> made = std::exchange(scratch.follow_ups, {});
        made.clear();
        SlotPassContext pass{effects, view.space, input.random, fx.random, fx, casts, particles.casts, input.cues,
                             input.ground, view, services.families, made};
        spawn_ground_spray_effects(pass);
        // Runs once the pass has finished, so the list no longer grows while it is walked.
        run_follow_ups(rules, made);
        made.clear();
        scratch.follow_ups = std::move(made);
    }
    // 4
    run_cinematic_queue(homing, events, {view, fx.random, input.cues}, scratch.commands);
    for (const data::CombatEffectCommand& handed : scratch.commands) {
        // Commands behind the end marker are not run; the clear after the loop discards them.
        if (std::holds_alternative<command::End>(handed.fields)) break;
        run_combat_command(rules, handed);
    }
    scratch.commands.clear();
    // 5
    scratch.requests.clear();
    // Takes the pending requests and leaves the just-cleared list in their place, so the two
    // vectors trade storage and homing.pending is empty for new requests.
    std::swap(scratch.requests, homing.pending);
    for (ParticleRequest& request : scratch.requests) {
        // As with the commands, the end marker cuts the list and the requests after it are
        // dropped.
        if (request.kind == PARTICLE_REQUEST_END) break;
        admit_particle_request(fx, std::move(request));
    }
    scratch.requests.clear();
    // 6
    combat_impacts(rules);
    // 7
    scratch.calls.clear();
    // The hit spawner writes its calls into scratch.calls, which is why that list is cleared
    // first: leftovers would be run a second time.
    HitSpawnContext hits{effects, input.random, input.cues, view, input.actors, input.ground, services.hits, scratch.calls};
    spawn_hit_effects(hits, scratch.hit_events);
    for (const HitEffectCall& call : scratch.calls) run_hit_call(rules, call);
    scratch.calls.clear();
    // 8
    const ActorMapTargets targets(input.actors);
    // Comes after the steps that spawn particles, so new ones are handled in the frame that made
    // them. Their actor keys are resolved through targets, which refers to the input's actor table
    // and lives no longer than this call.
    data::render_online_particles(fx.world, {view.eye[0], view.eye[1], view.eye[2]}, view, targets, input.random);
    // 9
    data::interpolate_screen_effect(homing.flash_channels, 0, 1, homing.screen_rects);
    // 10
    step_combat_tint(homing);
}

}  // namespace ostwend::client
