#include "client/effects/motion/breath_step.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/effect/velocity_angles.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_trig.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"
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

// The word rules one operation at a time, for a step outside the host unit's scope; a NativeHostUnit offers the
// same members with the same words.
struct BreathWordRules {
    static NativeFloat plus(NativeFloat a, NativeFloat b) { return data::native_plus(a, b); }
    static NativeFloat minus(NativeFloat a, NativeFloat b) { return data::native_minus(a, b); }
    static NativeFloat mul(NativeFloat a, NativeFloat b) { return data::native_mul(a, b); }
};

NativeVec4 breath_through(const BreathWordRules&, const data::NativeMat4& r, const NativeVec4& v) {
    return data::native_vec4_mul_mat4(r, v);
}
NativeVec4 breath_through(const data::NativeHostUnit& u, const data::NativeMat4& r, const NativeVec4& v) {
    return data::native_vec4_mul_mat4(u, r, v);
}

// Half the move of the speeds through the particle's frame.
template <class Ops>
NativeVec3 breath_half_move(const Ops& u, const data::NativeMat4& r, const NativeVec3& v) {
    const NativeVec4 d = breath_through(u, r, {v[0], v[1], v[2], data::NATIVE_ZERO});
    return {u.mul(d[0], data::NATIVE_HALF), u.mul(d[1], data::NATIVE_HALF), u.mul(d[2], data::NATIVE_HALF)};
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

// Whether the step's speeds read the lean (the first flying step).
bool breath_leans(const BreathParticle& p) { return p.phase == BREATH_FLYING && p.age == 0; }

// The frame's speeds in the particle's own frame, by the word rules or on the host unit; lean_cos is read only
// where breath_leans.
template <class Ops>
void breath_speed(const Ops& u, BreathParticle& p, const BreathKindParams& params, NativeFloat lean_cos) {
    NativeVec3& v = p.velocity;
    if (p.phase == BREATH_FLYING) {
        if (p.age == 0) {
            const NativeFloat m = u.mul(v[0], lean_cos);
            v[0] = u.plus(m, u.mul(m, params.damping[0]));
        } else {
            v[0] = u.plus(v[0], u.mul(v[0], params.damping[0]));
        }
        v[1] = u.plus(v[1], u.mul(v[1], params.damping[1]));
        v[2] = u.plus(v[2], u.mul(v[2], params.damping[2]));
    } else if (p.phase == BREATH_SETTLED) {
        const NativeFloat a = data::native_i32_to_f32(p.age);
        for (std::size_t i = 0; i < 3; ++i) v[i] = u.plus(v[i], u.mul(params.acceleration[i], a));
    }
    if (native_less(v[0], data::NATIVE_ZERO)) v[0] = data::NATIVE_ZERO;  // never backward
}

// What a step carries from its turn to its end.
struct BreathMove {
    data::NativeTurnedVector turned;  // the particle's own frame and the speeds carried through it
    NativeVec3 from{};                // the position before the step
    NativeVec4 at{};                  // where the move ends, then where the obstacles and the ring leave it
    NativeFloat ground{};             // the ground's height under it
};

// The particle's own frame (the identity turned about z, then y, then x) and the speeds carried through it.
void breath_turn(const data::NativeHostUnit& u, const BreathParticle& p, BreathMove& m) {
    const NativeVec3& v = p.velocity;
    m.turned = data::vu_rotation_zyx_moving(u, p.angles, {v[0], v[1], v[2], data::NATIVE_ZERO});
}

// Where the move ends, by the word rules or on the host unit.
template <class Ops>
void breath_start(const Ops& u, const BreathParticle& p, BreathMove& m) {
    m.from = p.position;
    m.at = {u.plus(m.from[0], m.turned.moved[0]), u.plus(m.from[1], m.turned.moved[1]),
            u.plus(m.from[2], m.turned.moved[2]), data::NATIVE_ONE};
}

// The obstacle and ground queries, outside the unit's scope.
void breath_probe(BreathParticle& p, const world::GroundScene& ground, BreathMove& m) {
    ++p.age;
    if (p.hit == BREATH_LIVE) {
        if (const world::HitRecord* hit = breath_obstacle(ground, m.from, {m.at[0], m.at[1], m.at[2]})) {
            m.at = {hit->point[0], hit->point[1], hit->point[2], data::NATIVE_ONE};
            p.hit = BREATH_HIT;
            breath_settle(p);
            p.velocity[0] = data::NATIVE_ZERO;
        }
    }
    if (ground.terrain != nullptr) data::field_ring_wrap(m.at);
    m.ground = world::ground_hit_below(ground, {m.at[0], m.at[1], m.at[2]}, world::GROUND_MASK_BREATH);
}

// The rest of the step but the new angles, by the word rules or on the host unit: settling on the ground, at
// most one puff, the sprite frame, size and intensity. Gives the move the angles are taken from. A puff's size
// is left at the particle's size before the step, for breath_puff_size.
template <class Ops>
NativeVec3 breath_finish(const Ops& u, BreathParticle& p, const BreathKindParams& params,
                         const BreathMove& m, std::vector<BreathPuff>& puffs, std::uint16_t puff_resource,
                         bool& puffed) {
    NativeFloat h = m.ground;
    const NativeVec4& at = m.at;
    if (breath_differs(h, at[2])) h = u.plus(h, u.mul(p.size, BREATH_PUFF_MARGIN));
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
                         .position = m.from,
                         .half_move = breath_half_move(u, m.turned.turn, p.velocity),
                         .size = p.size});
        puffed = true;
    }

    p.position = {at[0], at[1], height};
    if (p.phase == BREATH_FLYING) {
        p.frame = static_cast<std::uint16_t>(p.frame + 4);
        if (p.frame >= BREATH_FLYING_FRAMES) p.frame = 0;
        p.size = u.plus(p.size, params.growth);
        p.intensity = u.plus(p.intensity, u.mul(u.minus(data::NATIVE_ONE, p.intensity), BREATH_RISE_RATE));
    } else if (p.phase == BREATH_SETTLED) {
        p.frame = std::min<std::uint16_t>(static_cast<std::uint16_t>(p.frame + 1), BREATH_LAST_FRAME);
        p.size = u.plus(p.size, params.settled_growth);
        p.intensity = u.plus(p.intensity, u.mul(u.minus(BREATH_FADE_TARGET, p.intensity), BREATH_FADE_RATE));
        if (native_less(p.intensity, BREATH_FADE_FLOOR)) p.intensity = data::NATIVE_ZERO;
    }
    return {u.minus(p.position[0], m.from[0]), u.minus(p.position[1], m.from[1]), u.minus(p.position[2], m.from[2])};
}

// A puff's size, the particle's size times the lean's cosine, outside the unit's scope (where the cosine is made).
void breath_puff_size(const BreathParticle& p, BreathPuff& puff) {
    puff.size = data::native_mul(puff.size, breath_lean_cos(p));
}

}  // namespace

const BreathKindParams& breath_kind_params(std::uint64_t kind) {
    if (kind >= BREATH_KINDS) data::invariant_failure("breath kind outside its table");
    return BREATH_KIND_TABLE[kind];
}

bool step_breath_particle(BreathParticle& p, const BreathKindParams& params, const world::GroundScene& ground,
                          std::vector<BreathPuff>& puffs, std::uint16_t puff_resource) {
    constexpr BreathWordRules rules;
    breath_speed(rules, p, params, breath_leans(p) ? breath_lean_cos(p) : data::NATIVE_ZERO);
    BreathMove m;
    {
        const data::NativeHostUnit unit;  // one switch for the three turns and the move
        breath_turn(unit, p, m);
    }
    breath_start(rules, p, m);
    breath_probe(p, ground, m);
    bool puffed = false;
    p.angles = data::velocity_angles(breath_finish(rules, p, params, m, puffs, puff_resource, puffed));
    if (puffed) breath_puff_size(p, puffs.back());
    return puffed;
}

std::size_t step_breath_particles(std::span<const BreathStepSlot> slots, const world::GroundScene& ground,
                                  std::vector<BreathPuff>& puffs, std::uint16_t puff_resource) {
    constexpr std::size_t BLOCK = 32;
    std::array<BreathMove, BLOCK> moves;
    std::array<NativeVec3, BLOCK> headings;
    std::array<NativeFloat, BLOCK> lean_cos;
    std::array<NativeVec3, BLOCK> angles;
    std::array<NativeVec4, BLOCK> speeds;
    std::array<data::NativeTurnedVector, BLOCK> turned;
    std::array<std::size_t, BLOCK> puffers;
    std::size_t count = 0;
    for (std::size_t start = 0; start < slots.size(); start += BLOCK) {
        const std::span<const BreathStepSlot> block = slots.subspan(start, std::min(BLOCK, slots.size() - start));
        // The lean's cosine is made outside the unit's scope, so it comes first.
        for (std::size_t i = 0; i < block.size(); ++i)
            if (breath_leans(*block[i].particle)) lean_cos[i] = breath_lean_cos(*block[i].particle);
        {
            const data::NativeHostUnit unit;
            for (std::size_t i = 0; i < block.size(); ++i) {
                BreathParticle& p = *block[i].particle;
                breath_speed(unit, p, *block[i].params, lean_cos[i]);
                angles[i] = p.angles;
                speeds[i] = {p.velocity[0], p.velocity[1], p.velocity[2], data::NATIVE_ZERO};
            }
            // The particles' own frames side by side, as breath_turn makes each.
            data::vu_rotations_zyx_moving(unit, std::span{angles}.first(block.size()), std::span{speeds}.first(block.size()),
                                          std::span{turned}.first(block.size()));
            for (std::size_t i = 0; i < block.size(); ++i) {
                moves[i].turned = turned[i];
                breath_start(unit, *block[i].particle, moves[i]);
            }
        }
        // The collision queries run outside the unit's scope.
        for (std::size_t i = 0; i < block.size(); ++i) breath_probe(*block[i].particle, ground, moves[i]);
        const std::span<NativeVec3> turns = std::span{headings}.first(block.size());
        std::size_t puffed_now = 0;
        {
            const data::NativeHostUnit unit;  // the angles' own scope inside this one changes nothing
            for (std::size_t i = 0; i < block.size(); ++i) {
                bool puffed = false;
                turns[i] = breath_finish(unit, *block[i].particle, *block[i].params, moves[i], puffs, puff_resource, puffed);
                if (puffed) puffers[puffed_now++] = i;
            }
            data::velocity_angles_of(turns, turns);
        }
        // The block's puffs are the last ones appended, in its order.
        for (std::size_t k = 0; k < puffed_now; ++k)
            breath_puff_size(*block[puffers[k]].particle, puffs[puffs.size() - puffed_now + k]);
        count += puffed_now;
        for (std::size_t i = 0; i < block.size(); ++i) block[i].particle->angles = turns[i];
    }
    return count;
}

}  // namespace ostwend::client
