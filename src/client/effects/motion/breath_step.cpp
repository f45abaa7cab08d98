#include "client/effects/motion/breath_step.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/velocity_angles.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_unit_batch.hpp"
#include "world/collision/collision_world.hpp"
#include "world/effect/ground_queries.hpp"

#include <algorithm>
#include <array>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec3;
using data::NativeVec4;
using data::native_less;

constexpr NativeFloat BREATH_QUARTER_PI{0x3F490FDBu};    // 0.7853982
constexpr NativeFloat BREATH_PUFF_MARGIN{0x41700000u};   // 15.0
constexpr NativeFloat BREATH_RISE_RATE{0x3EB851ECu};     // 0.36
constexpr NativeFloat BREATH_FADE_TARGET{0xBF000000u};   // -0.5
constexpr NativeFloat BREATH_FADE_RATE{0x3CA3D70Au};     // 0.02
constexpr NativeFloat BREATH_FADE_FLOOR{0x3C23D70Au};    // 0.01
constexpr std::uint32_t BREATH_OBSTACLE_MASK = 2;
constexpr std::uint16_t BREATH_FLYING_FRAMES = 16;
constexpr std::uint16_t BREATH_LAST_FRAME = 31;
constexpr std::uint16_t BREATH_PUFF_AGES = 7;

constexpr std::array<BreathKindParams, BREATH_KINDS> BREATH_KIND_TABLE{{
    {{NativeFloat{0xBCF5C28Fu}, {}, {}}, NativeFloat{0x3DA3D70Au}, {NativeFloat{0xBD23D70Au}, {}, {}},
     NativeFloat{0xBDA3D70Au}},  // -0.03, 0.08, -0.04, -0.08
    {{NativeFloat{0xBCA3D70Au}, {}, {}}, NativeFloat{0x3E0F5C29u}, {NativeFloat{0xBE19999Au}, {}, {}},
     NativeFloat{0x3DCCCCCDu}},  // -0.02, 0.14, -0.15, 0.1
    {{NativeFloat{0xBD23D70Au}, {}, {}}, NativeFloat{0x3E0F5C29u}, {NativeFloat{0xBD23D70Au}, {}, {}},
     NativeFloat{0x3CA3D70Au}},  // -0.04, 0.14, -0.04, 0.02
    {{NativeFloat{0xBC23D70Au}, {}, {}}, NativeFloat{0x3E0F5C29u}, {NativeFloat{0xBE800000u}, {}, {}},
     NativeFloat{0x3DCCCCCDu}},  // -0.01, 0.14, -0.25, 0.1
}};

bool breath_differs(NativeFloat a, NativeFloat b) { return native_less(a, b) || native_less(b, a); }

NativeVec3 breath_move(const data::NativeMat4& r, const NativeVec3& v) {
    const NativeVec4 d = data::native_vec4_mul_mat4(r, {v[0], v[1], v[2], data::NATIVE_ZERO});
    return {d[0], d[1], d[2]};
}

void breath_settle(BreathParticle& p) {
    if (p.phase != BREATH_FLYING) return;
    p.phase = BREATH_SETTLED;
    p.age = 0;
}

// The nearest obstacle hit of the move, a tie going to the later hit.
const world::HitRecord* breath_obstacle(const world::GroundScene& ground, const NativeVec3& from,
                                        const NativeVec3& to) {
    if (ground.meshes == nullptr) return nullptr;
    const auto hits = world::segment_hits(*ground.meshes, {from[0], from[1], from[2], data::NATIVE_ONE},
                                          {to[0], to[1], to[2], data::NATIVE_ONE}, BREATH_OBSTACLE_MASK, true);
    const world::HitRecord* best = nullptr;
    for (const world::HitRecord& hit : hits)
        if (best == nullptr || !native_less(best->distance, hit.distance)) best = &hit;
    return best;
}

// cos of the lean, normalize_yaw(spread × π/2 − π/4): only the first flying step and the puffs read it.
NativeFloat breath_lean_cos(const BreathParticle& p) {
    using namespace data::native_operators;
    return data::native_sin_cos(data::normalize_yaw(p.spread * data::NATIVE_HALF_PI - BREATH_QUARTER_PI)).cos;
}

// The frame's speeds in the particle's own frame.
void breath_speed(BreathParticle& p, const BreathKindParams& params) {
    using namespace data::native_operators;
    NativeVec3& v = p.velocity;
    if (p.phase == BREATH_FLYING) {
        if (p.age == 0) {
            const NativeFloat m = v[0] * breath_lean_cos(p);
            v[0] = m + m * params.damping[0];
        } else {
            v[0] = v[0] + v[0] * params.damping[0];
        }
        v[1] = v[1] + v[1] * params.damping[1];
        v[2] = v[2] + v[2] * params.damping[2];
    } else if (p.phase == BREATH_SETTLED) {
        const NativeFloat a = data::native_i32_to_f32(p.age);
        for (std::size_t i = 0; i < 3; ++i) v[i] = v[i] + params.acceleration[i] * a;
    }
    if (native_less(v[0], data::NATIVE_ZERO)) v[0] = data::NATIVE_ZERO;  // never backward
}

// The particle's own frame (the identity turned about z, then y, then x) and the speeds carried through it.
data::NativeTurnedVector breath_turn(const data::NativeHostUnit& unit, const BreathParticle& p) {
    const NativeVec3& v = p.velocity;
    return data::vu_rotation_zyx_moving(unit, p.angles, {v[0], v[1], v[2], data::NATIVE_ZERO});
}

// The rest of the step after the turn, except the new angles: gives the move they are taken from and
// appends at most one puff.
NativeVec3 breath_place(BreathParticle& p, const BreathKindParams& params, const data::NativeTurnedVector& turned,
                        const world::GroundScene& ground, std::vector<BreathPuff>& puffs, std::uint16_t puff_resource,
                        bool& puffed) {
    using namespace data::native_operators;
    NativeVec3& v = p.velocity;
    const NativeVec3 from = p.position;
    NativeVec4 at{from[0] + turned.moved[0], from[1] + turned.moved[1], from[2] + turned.moved[2], data::NATIVE_ONE};
    ++p.age;

    if (p.hit == BREATH_LIVE) {
        if (const world::HitRecord* hit = breath_obstacle(ground, from, {at[0], at[1], at[2]})) {
            at = {hit->point[0], hit->point[1], hit->point[2], data::NATIVE_ONE};
            p.hit = BREATH_HIT;
            breath_settle(p);
            v[0] = data::NATIVE_ZERO;
        }
    }
    if (ground.terrain != nullptr) data::field_ring_wrap(at);

    NativeFloat h = world::ground_hit_below(ground, {at[0], at[1], at[2]}, world::GROUND_MASK_BREATH);
    if (breath_differs(h, at[2])) h = h + p.size * BREATH_PUFF_MARGIN;
    NativeFloat height = at[2];
    if (native_less(at[2], h)) {
        p.grounded = 1;
        breath_settle(p);
        height = h;
    } else if (p.grounded != 0) {
        height = h;
    }

    puffed = false;
    if ((p.grounded != 0 || p.hit != BREATH_LIVE) && p.age < BREATH_PUFF_AGES && (p.age & 1u) != 0) {
        puffs.push_back({.resource = puff_resource,
                         .position = from,
                         .half_move = data::native_vec3_half(breath_move(turned.turn, v)),
                         .size = p.size * breath_lean_cos(p)});
        puffed = true;
    }

    const NativeVec3 final_position{at[0], at[1], height};
    p.position = final_position;

    if (p.phase == BREATH_FLYING) {
        p.frame = static_cast<std::uint16_t>(p.frame + 4);
        if (p.frame >= BREATH_FLYING_FRAMES) p.frame = 0;
        p.size = p.size + params.growth;
        p.intensity = p.intensity + (data::NATIVE_ONE - p.intensity) * BREATH_RISE_RATE;
    } else if (p.phase == BREATH_SETTLED) {
        p.frame = std::min<std::uint16_t>(static_cast<std::uint16_t>(p.frame + 1), BREATH_LAST_FRAME);
        p.size = p.size + params.settled_growth;
        p.intensity = p.intensity + (BREATH_FADE_TARGET - p.intensity) * BREATH_FADE_RATE;
        if (native_less(p.intensity, BREATH_FADE_FLOOR)) p.intensity = data::NATIVE_ZERO;
    }
    return data::native_sub_vec3(final_position, from);
}

}  // namespace

const BreathKindParams& breath_kind_params(std::uint64_t kind) {
    if (kind >= BREATH_KINDS) data::invariant_failure("breath kind outside its table");
    return BREATH_KIND_TABLE[kind];
}

bool step_breath_particle(BreathParticle& p, const BreathKindParams& params, const world::GroundScene& ground,
                          std::vector<BreathPuff>& puffs, std::uint16_t puff_resource) {
    breath_speed(p, params);
    data::NativeTurnedVector turned;
    {
        const data::NativeHostUnit unit;  // one switch for the three turns and the move
        turned = breath_turn(unit, p);
    }
    bool puffed = false;
    const NativeVec3 move = breath_place(p, params, turned, ground, puffs, puff_resource, puffed);
    p.angles = data::velocity_angles(move);
    return puffed;
}

std::size_t step_breath_particles(std::span<const BreathStepSlot> slots, const world::GroundScene& ground,
                                  std::vector<BreathPuff>& puffs, std::uint16_t puff_resource) {
    constexpr std::size_t BLOCK = 32;
    std::array<data::NativeTurnedVector, BLOCK> turned;
    std::array<NativeVec3, BLOCK> moves;
    std::size_t count = 0;
    for (std::size_t start = 0; start < slots.size(); start += BLOCK) {
        const std::span<const BreathStepSlot> block = slots.subspan(start, std::min(BLOCK, slots.size() - start));
        for (const BreathStepSlot& slot : block) breath_speed(*slot.particle, *slot.params);
        {
            const data::NativeHostUnit unit;
            for (std::size_t i = 0; i < block.size(); ++i) turned[i] = breath_turn(unit, *block[i].particle);
        }
        // The collision queries run outside the unit's scope.
        for (std::size_t i = 0; i < block.size(); ++i) {
            bool puffed = false;
            moves[i] = breath_place(*block[i].particle, *block[i].params, turned[i], ground, puffs, puff_resource, puffed);
            count += puffed ? 1 : 0;
        }
        const std::span<NativeVec3> headings{moves.data(), block.size()};
        data::velocity_angles_of(headings, headings);
        for (std::size_t i = 0; i < block.size(); ++i) block[i].particle->angles = headings[i];
    }
    return count;
}

}  // namespace ostwend::client
