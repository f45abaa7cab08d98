/*
 * Computes a delayed clump's pose purely from its age in frames, keeping no state between calls:
 * it unwinds to its base angle while rising, holds, then shrinks to nothing.
 */
#include "client/effects/motion/delayed_clump.hpp"

#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"

namespace ostwend::client {
namespace {

constexpr data::NativeFloat CLUMP_RISE{0x42480000u};    // 50.0
constexpr data::NativeFloat CLUMP_TEN{0x41200000u};
constexpr data::NativeFloat CLUMP_FIFTEEN{0x41700000u};
constexpr std::int32_t CLUMP_WIND_FRAMES = 20;
constexpr std::uint16_t CLUMP_RISE_FRAMES = 10;
constexpr std::uint16_t CLUMP_SHRINK_FROM = 50;
constexpr std::uint16_t CLUMP_GONE = 65;

}  // namespace

DelayedClumpPose delayed_clump_motion(std::uint16_t age, std::int16_t base_angle, data::NativeFloat lift,
                                      data::NativeFloat base_height) {
    using namespace data::native_operators;
    std::int32_t units = base_angle;
    // The extra turn falls linearly from 32768 units, half a turn, at age 0 through 16384 at age
    // 10 to none from 20 on.
    if (age < CLUMP_WIND_FRAMES) units += (CLUMP_WIND_FRAMES - age) * 32768 / CLUMP_WIND_FRAMES;
    // angle16_to_radians keeps the sum to 16 bits and divides by 32768 through the exponent.
    DelayedClumpPose pose{.angle = data::angle16_to_radians(units)};

    const data::NativeFloat h = lift * data::NATIVE_HALF;
    const data::NativeFloat g = h + base_height;
    const data::NativeFloat r = h + CLUMP_RISE;
    // Climbs from base_height + lift/2 at age 0 to base_height + lift + 50 at age 10, where both
    // branches meet.
    pose.height = age < CLUMP_RISE_FRAMES ? g + (r * data::native_i32_to_f32(age)) / CLUMP_TEN : g + r;

    // Both ramps join the full size without a jump: 10/10 at age 10, 15/15 at 50.
    if (age <= CLUMP_RISE_FRAMES) pose.scale = data::native_i32_to_f32(age) / CLUMP_TEN;
    else if (age < CLUMP_SHRINK_FROM) pose.scale = data::NATIVE_ONE;
    else if (age < CLUMP_GONE) pose.scale = data::native_i32_to_f32(CLUMP_GONE - age) / CLUMP_FIFTEEN;
    else pose.scale = data::NATIVE_ZERO;
    return pose;
}

}  // namespace ostwend::client
