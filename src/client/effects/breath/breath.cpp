/*
 * Launches, ages and draws the breath particles of certain enemy kinds. build_breath_state binds
 * the kind's table entries to bones and sprites once; after that update_breath_effects first steps
 * the live slots and then fills at most one free slot. Drawing reads only the snapshots taken
 * during the last update, so an update has to come before the draw, and a new particle is first
 * seen one update after its launch. On the field ring, stored positions are kept wrapped and are
 * unwrapped round the origin only while they are stepped and snapshotted.
 */
#include "client/effects/breath/breath.hpp"

#include "client/effects/particles/direct_particles.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_atan.hpp"
#include "platform/logging.hpp"
#include "world/effect/ground_queries.hpp"

#include <array>
#include <bit>
#include <span>
#include <fmt/format.h>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec3;
using data::NativeVec4;
using data::native_less;

const platform::Logger& breath_log() {
    static const platform::Logger log("ostwend_client::breath_fx");
    return log;
}

constexpr BreathDefinition breath_neck(std::string_view bone) { return {bone, "EFF_ehk1fire", std::nullopt, 1, 204}; }
constexpr BreathDefinition breath_head(std::optional<std::string_view> palette, std::uint16_t hit) {
    return {"OBJ_t0 head", "EFF_plane01", palette, 0, hit};
}

constexpr std::array<BreathDefinition, 2> BREATH_NECKS{breath_neck("OBJ_neckr04"), breath_neck("OBJ_neckl04")};
constexpr std::array<BreathDefinition, 1> BREATH_201{breath_head("CLT_elw1fire", 207)};
constexpr std::array<BreathDefinition, 1> BREATH_202{breath_head("CLT_elw1firec1", 209)};
constexpr std::array<BreathDefinition, 1> BREATH_203{breath_head("CLT_elwafire", 204)};
constexpr std::array<BreathDefinition, 1> BREATH_204{breath_head("CLT_elwafirec1", 205)};
// Kinds 211 to 221 by kind − 211; 217 onward share 204.
constexpr std::array<std::array<BreathDefinition, 1>, 6> BREATH_PLAIN{{
    {breath_head(std::nullopt, 44)},
    {breath_head(std::nullopt, 205)},
    {breath_head(std::nullopt, 207)},
    {breath_head(std::nullopt, 209)},
    {breath_head(std::nullopt, 206)},
    {breath_head(std::nullopt, 208)},
}};
constexpr std::array<BreathDefinition, 1> BREATH_PLAIN_LATE{breath_head(std::nullopt, 204)};

// Each row gives velocity, size, life, first frame, last frame and mask. Row 1 has a life of 48
// and launches on the even frames from 122 to 168, at most 24 launches in one pass.
constexpr std::array<BreathProgram, BREATH_PROGRAMS> BREATH_PROGRAM_TABLE{{
    {{NativeFloat{0x42480000u}, {}, {}}, NativeFloat{0x40200000u}, 24, 48, 108, 0},   // 50.0, 2.5
    {{NativeFloat{0x42200000u}, {}, {}}, NativeFloat{0x3F99999Au}, 48, 122, 168, 1},  // 40.0, 1.2
    {{NativeFloat{0x41F00000u}, {}, {}}, NativeFloat{0x3F99999Au}, 48, 60, 96, 1},    // 30.0, 1.2
    {{NativeFloat{0x41F00000u}, {}, {}}, NativeFloat{0x3F99999Au}, 48, 29, 59, 1},    // 30.0, 1.2
}};

constexpr NativeFloat BREATH_FADE_FLOOR_LEVEL{0x3D4CCCCDu};  // 0.05
constexpr NativeFloat BREATH_HALF_RING{0x46BB8000u};         // 24000
constexpr NativeFloat BREATH_RING{0x473B8000u};              // 48000

// The component taken within half a ring of the origin's.
NativeFloat breath_unwrap(NativeFloat value, NativeFloat origin) {
    // With value 47000 and origin 1000 the difference is 46000, more than half a ring, so it
    // becomes −2000 and the result is −1000. Only one ring is added or taken off, which is enough
    // as long as the two lie within one and a half rings of each other.
    NativeFloat d = data::native_minus(value, origin);
    if (native_less(d, data::native_negate(BREATH_HALF_RING))) d = data::native_plus(d, BREATH_RING);
    else if (native_less(BREATH_HALF_RING, d)) d = data::native_plus(d, data::native_negate(BREATH_RING));
    return data::native_plus(origin, d);
}

void breath_wrap(NativeVec3& p) {
    // The ring wrap works on four components, so the point is widened with a 1 that is dropped
    // again afterwards.
    NativeVec4 at{p[0], p[1], p[2], data::NATIVE_ONE};
    (void)data::field_ring_wrap(at);
    p = {at[0], at[1], at[2]};
}

NativeMat4 breath_native_matrix(const world::Matrix4& m) {
    NativeMat4 out{};
    // Elements are copied bit for bit without any float conversion; element 13 lands in row 3,
    // column 1, and row 3 is where the launch reads the bone's position.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = NativeFloat{std::bit_cast<std::uint32_t>(m[r * 4 + c])};
    return out;
}

struct BreathChoice {
    std::uint64_t program = 0;
    std::size_t emitter = 0;
};

// The program and emitter an enemy kind's animation launches from, if any.
std::optional<BreathChoice> breath_choice(std::uint32_t kind, std::uint8_t animation, std::uint16_t frame) {
    if (kind >= 178 && kind <= 181) {
        // The frame's low bit picks the neck: frame 48 uses emitter 0 and frame 49 emitter 1.
        // Program 0 has mask 0, so odd frames are not filtered out later.
        if (animation == 4) return BreathChoice{0, static_cast<std::size_t>(frame & 1u)};
    } else if (kind >= 201 && kind <= 206) {
        if (animation == 4) return BreathChoice{3, 0};
    } else if (kind >= 211 && kind <= 221) {
        if (animation == 4) return BreathChoice{1, 0};
        if (animation == 5) return BreathChoice{2, 0};
    }
    return std::nullopt;
}

}  // namespace

std::span<const BreathDefinition> breath_definitions(std::uint32_t kind) {
    if (kind >= 178 && kind <= 181) return BREATH_NECKS;
    switch (kind) {
    case 201: return BREATH_201;
    case 202: return BREATH_202;
    case 203:
    case 205:
    case 206: return BREATH_203;
    case 204: return BREATH_204;
    default: break;
    }
    // The range test keeps the subscript within the six rows, 0 for kind 211 to 5 for kind 216.
    if (kind >= 211 && kind <= 216) return BREATH_PLAIN[kind - 211];
    if (kind >= 217 && kind <= 221) return BREATH_PLAIN_LATE;
    return {};
}

const BreathProgram& breath_program(std::uint64_t index) {
    if (index >= BREATH_PROGRAMS) data::invariant_failure("breath program outside its table");
    return BREATH_PROGRAM_TABLE[index];
}

std::expected<std::optional<BreathState>, std::string> build_breath_state(std::uint32_t kind,
                                                                          std::span<const std::uint32_t> objects,
                                                                          const data::WbxIndex& body) {
    const std::span<const BreathDefinition> definitions = breath_definitions(kind);
    // No definitions is a success with an empty optional, which callers can tell from a failed
    // load.
    if (definitions.empty()) return std::optional<BreathState>{};
    BreathState state;
    state.kind = kind;
    state.emitters.reserve(definitions.size());
    for (const BreathDefinition& definition : definitions) {
        std::optional<std::uint32_t> bone;
        // The first object in list order with the bone's name wins; ids beyond the body's object
        // table are skipped.
        for (const std::uint32_t id : objects) {
            if (id < body.objects.size() && body.objects[id].name == definition.bone) {
                bone = id;
                break;
            }
        }
        if (!bone) return std::unexpected(fmt::format("Lathrim enemy {}: missing breath bone {}", kind, definition.bone));
        auto sprites = load_eff_resource(body, definition.effect, definition.palette);
        if (!sprites) return std::unexpected(std::move(sprites.error()));
        BreathEmitter& emitter = state.emitters.emplace_back();
        emitter.sprites = std::move(*sprites);
        emitter.snapshots.reserve(BREATH_SLOTS);
        emitter.definition = definition;
        emitter.bone = *bone;
    }
    return std::optional<BreathState>{std::move(state)};
}

void update_breath_effects(BreathState& state, const BreathFrame& frame, std::vector<BreathPuff>& requests) {
    static const world::GroundScene no_ground{};
    const world::GroundScene& ground = frame.ground ? *frame.ground : no_ground;
    for (BreathEmitter& emitter : state.emitters) {
        emitter.snapshots.clear();
        // The live slots step as one batch; each particle's flight is independent of the others'.
        std::array<BreathStepSlot, BREATH_SLOTS> live{};
        std::size_t count = 0;
        for (BreathSlot& slot : emitter.slots) {
            BreathParticle& p = slot.particle;
            if (p.hit == BREATH_FREE) continue;
            if (frame.ring) {
                p.position[0] = breath_unwrap(p.position[0], frame.origin_x);
                p.position[1] = breath_unwrap(p.position[1], frame.origin_y);
            }
            // Flight parameters come from the program that launched the particle, even if the
            // enemy has since changed animation.
            live[count++] = {&p, &breath_kind_params(slot.program)};
        }
        (void)step_breath_particles(std::span{live}.first(count), ground, requests, emitter.definition.hit_particle);
        // The snapshot is taken before wrapping, so it keeps coordinates near the origin across
        // the ring's seam. Life is counted down after it, so a particle reaching 0 here is still
        // drawn once more, while its slot is already free for the launch below.
        for (const BreathStepSlot& slot : std::span{live}.first(count)) {
            BreathParticle& p = *slot.particle;
            emitter.snapshots.push_back(p);
            if (frame.ring) breath_wrap(p.position);
            if (p.life > 0) --p.life;
            if (p.life == 0) p.hit = BREATH_FREE;
        }
    }

    if (!frame.spawn) return;
    const std::optional<BreathChoice> choice = breath_choice(state.kind, frame.animation, frame.frame);
    if (!choice || choice->emitter >= state.emitters.size()) return;
    const BreathProgram& program = breath_program(choice->program);
    // A fade below 0.05 stops new launches only; particles already flying were stepped above.
    if (data::native_exponent(frame.fade) == 0 || native_less(frame.fade, BREATH_FADE_FLOOR_LEVEL)) return;
    // Read as signed, a frame of 0x8000 or more is negative and falls before the window: 0xFFFF
    // becomes −1.
    const auto signed_frame = static_cast<std::int16_t>(frame.frame);
    if (signed_frame < program.first || signed_frame > program.last) return;
    if ((frame.frame & program.mask) != 0) return;

    BreathEmitter& emitter = state.emitters[choice->emitter];
    BreathSlot* free_slot = nullptr;
    std::uint64_t live = 0;
    for (BreathSlot& slot : emitter.slots) {
        if (slot.particle.hit != BREATH_FREE) ++live;
        else if (free_slot == nullptr) free_slot = &slot;
    }
    if (free_slot == nullptr) return;
    // The count excludes the new particle, so the first launch of an empty emitter gets progress
    // 0.
    const NativeFloat progress = breath_progress(program, live);

    const world::Matrix4* pose = nullptr;
    if (frame.poses) {
        if (const auto entry = frame.poses->find(emitter.bone); entry != frame.poses->end()) pose = &entry->second;
    }
    if (pose == nullptr) {
        // The flag belongs to the whole state, so a second emitter without a pose adds no warning.
        if (!state.missing_pose_logged) {
            breath_log().warn("enemy kind {}: breath bone {} has no pose; its breath is not launched", state.kind,
                              emitter.bone);
            state.missing_pose_logged = true;
        }
        return;
    }
    const NativeMat4 bone = breath_native_matrix(*pose);
    // bone_breath_angles overwrites its matrix and clears the translation, so it gets a copy and
    // the start position is taken from the untouched one.
    NativeMat4 turned = bone;
    const NativeVec3 angles = bone_breath_angles(turned, emitter.definition.orientation);
    NativeVec3 start{bone[3][0], bone[3][1], bone[3][2]};
    if (frame.ring) breath_wrap(start);

    free_slot->program = choice->program;
    free_slot->particle = BreathParticle{.position = start,
                                         .angles = angles,
                                         .velocity = program.launch_velocity,
                                         .size = program.start_size,
                                         .intensity = data::NATIVE_ZERO,
                                         .spread = progress,
                                         .life = program.life,
                                         .phase = BREATH_FLYING,
                                         .age = 0,
                                         .frame = 0,
                                         .grounded = 0,
                                         .hit = BREATH_LIVE};
}

void draw_breath_sprites(const BreathState& state, desktop::Layers& layers, const data::CameraRotation& camera,
                         const NativeMat4& view) {
    for (const BreathEmitter& emitter : state.emitters) {
        for (const BreathParticle& p : emitter.snapshots) {
            submit_spell_sprite_plain(emitter.sprites, layers, camera, view, p.position, p.frame, p.intensity,
                                      {p.size, p.size}, data::NATIVE_ZERO);
        }
    }
}

NativeVec3 bone_breath_angles(NativeMat4& m, std::uint32_t orientation) {
    if (orientation == 0) {
        NativeMat4 r = data::vu_rotate_matrix(data::native_identity_matrix(), 2, data::NATIVE_ZERO);
        r = data::vu_rotate_matrix(r, 1, data::NATIVE_HALF_PI);
        r = data::vu_rotate_matrix(r, 0, data::NATIVE_HALF_PI);
        // Every new row is computed from the untouched matrix; reading m here would mix in rows
        // already replaced.
        const NativeMat4 original = m;
        for (std::size_t i = 0; i < 3; ++i) m[i] = data::native_vec4_mul_mat4(original, r[i]);
    }
    m[3] = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    // Each angle is measured and then undone in the matrix, so the next one sees only the rotation
    // that is left; the order of the steps therefore matters. For an identity bone with
    // orientation 1 the probe stays (0, 1, 1), giving x a quarter of pi, and y and z come out 0.
    NativeVec4 u = data::native_vec4_mul_mat4(m, {data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ONE, data::NATIVE_ZERO});
    const NativeFloat x = data::native_atan2(u[2], u[1]);
    m = data::vu_rotate_matrix(m, 0, data::native_negate(x));
    const NativeVec4 forward{data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO};
    u = data::native_vec4_mul_mat4(m, forward);
    const NativeFloat y = data::native_atan2(u[2], u[0]);
    m = data::vu_rotate_matrix(m, 1, y);
    u = data::native_vec4_mul_mat4(m, forward);
    const NativeFloat z = data::native_atan2(u[1], u[0]);
    // y was undone with its measured sign, while x was undone negated, so y alone is returned
    // negated.
    return {x, data::native_negate(y), z};
}

NativeFloat breath_progress(const BreathProgram& program, std::uint64_t live) {
    const NativeFloat a = data::native_i32_to_f32(static_cast<std::int32_t>(live));
    const auto c = static_cast<std::uint16_t>(program.last - program.first);
    const std::uint32_t b = std::uint32_t{program.mask} + 1;
    // With program 0 the window spans 60 frames and the divisor is 60, so 12 live particles give
    // 0.2; program 1 divides 46 by 2 to get 23. The division is integral, and a window shorter
    // than one mask period leaves a divisor of zero; the four table rows do not reach that.
    const NativeFloat d = c < b ? data::NATIVE_ZERO : data::native_i32_to_f32(static_cast<std::int32_t>(c / b));
    return data::native_div(a, d);
}

void emit_breath_particle(ParticleFx& fx, const BreathPuff& puff, data::LcgStream& stream) {
    scatter_resource_particle(fx, puff.resource,
                              ScatterSpec{.point = puff.position, .motion = puff.half_move, .scale = puff.size}, stream);
}

}  // namespace ostwend::client
