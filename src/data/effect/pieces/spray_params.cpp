/*
 * Decides when ground sprays emit and gives the launch and shape values of their particles and
 * clumps. The two schedule functions keep their progress in the caller's record, run for 32 steps
 * and set finished on the call after the last one. The parameter and clump functions keep no state
 * and look their values up by tier or type, returning nothing when the index is out of range. A
 * clump's angle is the exception to working from age alone: the caller must pass back the angle of
 * the previous frame.
 */
#include "data/effect/pieces/spray_params.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"

#include <algorithm>
#include <bit>
#include <span>

namespace ostwend::data {
namespace {

constexpr NativeFloat sp(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

// Steps count from 0, so this last index means 32 emitting steps.
constexpr std::uint16_t SPRAY_LAST_STEP = 31;
constexpr NativeFloat SPRAY_STEPS{0x41F00000u};  // 30
// Particles per 30 steps. Since 32 steps run, a zero accumulator ends with 8, 14, 21 and 27 whole
// particles for the four tiers.
constexpr std::array<NativeFloat, 4> SPRAY_RATES{sp(8.0f), sp(14.0f), sp(20.0f), sp(26.0f)};

// Step numbers on which the spray fires. Entries must stay at or below the last step, or they are
// never reached.
constexpr std::array<std::uint8_t, 8> FIRE_TIER_1{0, 4, 8, 12, 16, 20, 24, 28};
constexpr std::array<std::uint8_t, 10> FIRE_TIER_2{0, 4, 8, 12, 14, 16, 18, 20, 24, 28};
constexpr std::array<std::uint8_t, 12> FIRE_TIER_3{0, 4, 8, 10, 12, 14, 15, 16, 18, 20, 24, 28};
constexpr std::array<std::uint8_t, 14> FIRE_OTHER{0, 4, 8, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28};

struct TierParams {
    std::int32_t angle;
    float a, b;  // times 0.25 and 0.75
    float c;
};
constexpr std::array<TierParams, 4> TIER_PARAMS{{
    {2048, 10.0f, 18.0f, 150.0f}, {2176, 17.0f, 20.0f, 200.0f}, {2304, 20.0f, 22.0f, 280.0f}, {2432, 23.0f, 24.0f, 350.0f},
}};

// Each array is indexed by tier. Start and end bound the width, height is the scale reached from
// 1, and rise is the lift, all at age 30.
struct ClumpTable {
    std::array<float, 4> start, end, height, rise;
};
// Rows are for types 1 to 6, so the row index is type - 1.
constexpr std::array<ClumpTable, 6> CLUMP_TABLES{{
    {{1.0f, 1.0f, 2.6f, 2.6f}, {1.55f, 1.55f, 6.06f, 6.06f}, {3.25f, 5.5f, 7.75f, 10.0f}, {50, 60, 70, 80}},
    {{1.0f, 1.0f, 1.0f, 1.0f}, {1.5f, 1.5f, 6.1f, 6.1f}, {4.625f, 8.25f, 10.875f, 15.5f}, {93.75f, 112.5f, 131.25f, 150}},
    {{0.1f, 0.1f, 1.0f, 1.0f}, {0.525f, 0.05f, 6.0f, 8.0f}, {1.475f, 1.95f, 2.425f, 2.9f}, {56.25f, 67.5f, 78.75f, 90}},
    {{0.1f, 0.1f, 1.0f, 1.0f}, {0.8f, 0.6f, 6.4f, 6.2f}, {1.6f, 2.2f, 2.8f, 3.4f}, {150, 180, 210, 240}},
    {{0.1f, 0.1f, 1.0f, 1.0f}, {1.05f, 0.524f, 6.0f, 6.0f}, {1.875f, 2.75f, 3.625f, 4.5f}, {250, 300, 350, 400}},
    {{0.6f, 0.6f, 1.0f, 1.0f}, {1.0f, 0.524f, 7.0f, 7.0f}, {1.6f, 2.2f, 2.8f, 3.4f}, {350, 420, 490, 560}},
}};
// Type 0 has its own tables because it grows from one half and does not rise.
constexpr std::array<float, 4> CLUMP_TYPE0_END{0.6f, 1.5f, 2.0f, 2.5f};
constexpr std::array<float, 4> CLUMP_TYPE0_HEIGHT{0.5625f, 0.625f, 0.6875f, 0.75f};
constexpr std::int32_t CLUMP_TURN = 546;  // 3 degrees

// Up over ages 1 to 5, full to 34, then down: age 35 still gives 25/25 = 1 and age 59 gives 0.04.
NativeFloat clump_fade(std::uint16_t age) {
    using namespace native_operators;
    if (age == 0 || age >= 60) return NATIVE_ZERO;
    if (age <= 5) return native_i32_to_f32(age) / sp(5.0f);
    if (age <= 34) return NATIVE_ONE;
    return native_i32_to_f32(60 - age) / sp(25.0f);
}

}  // namespace

std::int32_t spray_rate_step(SprayRate& state) {
    using namespace native_operators;
    // A tier past the table has no rate: the spray is over before it starts.
    if (state.steps > SPRAY_LAST_STEP || state.tier < 1 || state.tier > 4) {
        state.finished = 1;
        return 0;
    }
    const NativeFloat rate = SPRAY_RATES[state.tier - 1] / SPRAY_STEPS;
    const NativeFloat old = state.accumulator;
    state.accumulator = old + rate;
    ++state.steps;
    // The difference of the truncated totals carries fractions between steps. Tier 1 adds about
    // 0.267 a step, so from zero it emits 0, 0, 0 and then 1 as the total passes 1.
    return native_f32_to_i32(state.accumulator) - native_f32_to_i32(old);
}

bool spray_schedule_step(SpraySchedule& state) {
    if (state.step > SPRAY_LAST_STEP) {
        state.finished = 1;
        return false;
    }
    // Any tier other than 1 to 3 uses the last table, so an odd tier still fires here, unlike in
    // spray_rate_step.
    const std::span<const std::uint8_t> steps = state.tier == 1   ? std::span<const std::uint8_t>{FIRE_TIER_1}
                                                : state.tier == 2 ? std::span<const std::uint8_t>{FIRE_TIER_2}
                                                : state.tier == 3 ? std::span<const std::uint8_t>{FIRE_TIER_3}
                                                                  : std::span<const std::uint8_t>{FIRE_OTHER};
    const bool fire = std::find(steps.begin(), steps.end(), state.step) != steps.end();
    if (fire) ++state.fired;
    ++state.step;
    return fire;
}

std::optional<std::array<NativeFloat, 4>> tiered_spray_params(std::uint8_t tier) {
    using namespace native_operators;
    if (tier < 1 || tier > 4) return std::nullopt;
    const TierParams& t = TIER_PARAMS[tier - 1];
    // Tier 1 gives 11.25 degrees in radians, 2.5, 13.5 and 150.
    return std::array{angle16_to_radians(t.angle), sp(t.a) * sp(0.25f), sp(t.b) * sp(0.75f), sp(t.c)};
}

NativeVec4 ground_particle_velocity(NativeFloat speed, NativeFloat angle, std::int32_t random) {
    using namespace native_operators;
    // The random part gives a factor of 0.6 to 1.0 for a non-negative value. Speed 100 with random
    // 12 gives -100 × 0.0375 × 8 × 0.1 = -3.
    const NativeFloat v = (((speed * NATIVE_MINUS_ONE) * sp(0.0375f)) * native_i32_to_f32(10 - random % 5)) * sp(0.1f);
    return native_vec4_mul_mat4(vu_rotate_matrix(native_identity_matrix(), 2, angle),
                                {NATIVE_ZERO, v, NATIVE_ZERO, NATIVE_ONE});
}

std::optional<ClumpFrame> ground_clump_frame(std::uint8_t type, std::uint8_t tier_index, std::uint16_t age,
                                             NativeFloat previous_angle) {
    using namespace native_operators;
    if (type > 6 || tier_index > 3) return std::nullopt;
    const NativeFloat n = native_i32_to_f32(age);
    ClumpFrame frame;
    if (type == 0) {
        // Linear in age with no cap: the table value is reached at age 30 and growth goes on at
        // the same rate beyond it.
        frame.scale_x = NATIVE_HALF + n * ((sp(CLUMP_TYPE0_END[tier_index]) - NATIVE_HALF) / SPRAY_STEPS);
        frame.scale_z = NATIVE_HALF + n * ((sp(CLUMP_TYPE0_HEIGHT[tier_index]) - NATIVE_HALF) / SPRAY_STEPS);
        frame.rise = NATIVE_ZERO;
    } else {
        const ClumpTable& t = CLUMP_TABLES[type - 1];
        const NativeFloat r = sp(t.start[tier_index]);
        frame.scale_x = r + n * ((sp(t.end[tier_index]) - r) / SPRAY_STEPS);
        frame.scale_z = NATIVE_ONE + n * ((sp(t.height[tier_index]) - NATIVE_ONE) / SPRAY_STEPS);
        // Unlike the scales, the rise stops at age 30. Type 1 at tier index 0 has risen 25 at age
        // 15 and stays at 50 from age 30.
        frame.rise = (native_i32_to_f32(std::min<std::int32_t>(age, 30)) * sp(t.rise[tier_index])) / SPRAY_STEPS;
    }
    frame.scale_y = frame.scale_x;
    const bool forward = type == 0 || type == 1 || type == 3 || type == 5;
    const std::int32_t turned = radians_to_angle16(previous_angle) + (forward ? CLUMP_TURN : -CLUMP_TURN);
    // Wraps the sum into the signed 16-bit range, so 32500 + 546 becomes -32490 and the angle
    // stays bounded however long the clump turns.
    frame.angle = angle16_to_radians(static_cast<std::int16_t>(static_cast<std::uint16_t>(turned)));
    frame.fade = clump_fade(age);
    return frame;
}

}  // namespace ostwend::data
