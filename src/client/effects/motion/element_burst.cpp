/*
 * Steps a ground burst one frame at a time and, separately, looks up the spray group and tier of
 * an effect number. Each step derives two scales and a fade from the burst's kind and frame, then
 * writes the turned angle, the next frame and the finished mark back into the burst. A caller
 * repeats the step until it returns none.
 */
#include "client/effects/motion/element_burst.hpp"

#include "data/native/native_angle.hpp"

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::native_less;

constexpr NativeFloat BURST_THREE{0x40400000u};
constexpr NativeFloat BURST_FIVE{0x40A00000u};
constexpr NativeFloat BURST_TEN{0x41200000u};
constexpr NativeFloat BURST_TWENTY{0x41A00000u};
constexpr NativeFloat BURST_PLAIN_SCALE_1{0x40266666u};  // 2.6
constexpr NativeFloat BURST_PLAIN_GROWTH{0x3D2E147Bu};   // 0.0425
constexpr std::int32_t BURST_TURN = 819;                 // 1/80 of a turn a frame

struct BurstGrowth {
    NativeFloat start_1, end_1, start_2, end_2;
};

// The row is picked by kind − 1. Each end lies above its start, which burst_grown needs because it
// takes the smaller of two values as the limit.
constexpr std::array<BurstGrowth, 3> BURST_GROWTH{{
    {NativeFloat{0x400CCCCDu}, NativeFloat{0x40400000u}, NativeFloat{0x3F19999Au}, NativeFloat{0x41000000u}},
    {NativeFloat{0x40400000u}, NativeFloat{0x40C00000u}, NativeFloat{0x3F000000u}, NativeFloat{0x40E00000u}},
    {NativeFloat{0x40733333u}, NativeFloat{0x41100000u}, NativeFloat{0x3ECCCCCDu}, NativeFloat{0x40C00000u}},
}};  // (2.2, 3.0, 0.6, 8.0), (3.0, 6.0, 0.5, 7.0), (3.8, 9.0, 0.4, 6.0)

NativeFloat burst_min(NativeFloat a, NativeFloat b) { return native_less(b, a) ? b : a; }
NativeFloat burst_max(NativeFloat a, NativeFloat b) { return native_less(a, b) ? b : a; }

// (limit − f) formed as a whole number, converted, divided and kept at 0 or above.
NativeFloat burst_fade_out(const data::NativeHostUnit& u, std::int32_t limit, std::uint16_t f, NativeFloat span) {
    // limit − f is signed, so a frame past the limit goes below zero: (20 − 21) / 10 is −0.1,
    // which the maximum turns into 0.
    return burst_max(u.div(data::native_i32_to_f32(limit - f), span), data::NATIVE_ZERO);
}

// s + (d / 20) × F, held to the strength's share s + (N × d) / 5.
NativeFloat burst_grown(const data::NativeHostUnit& u, NativeFloat start, NativeFloat end, NativeFloat frame,
                        NativeFloat strength) {
    const NativeFloat d = u.minus(end, start);
    // Kind 1 at strength 2 has d = 0.8 for its first scale, so growth stops at 2.2 + 1.6 / 5 =
    // 2.52, reached at frame 8. Strength 0 holds the start value.
    return burst_min(u.plus(start, u.mul(u.div(d, BURST_TWENTY), frame)), u.plus(start, u.div(u.mul(strength, d), BURST_FIVE)));
}

struct SprayRange {
    std::uint16_t first;
    std::uint8_t group;
    std::array<std::uint8_t, 4> tiers;
};

// Each range covers four effects from `first`, and none overlap: 223 gives group 1, tier 3, and
// 292 gives group 6, tier 2.
constexpr std::array<SprayRange, 7> SPRAY_RANGES{{
    {205, 0, {1, 2, 3, 4}}, {221, 1, {1, 2, 3, 4}}, {237, 2, {1, 2, 3, 4}}, {253, 3, {1, 2, 3, 4}},
    {269, 4, {1, 2, 3, 4}}, {285, 5, {1, 2, 3, 4}}, {289, 6, {1, 1, 1, 2}},
}};

}  // namespace

std::optional<ElementBurstDraw> step_element_burst(ElementBurst& burst) {
    if (burst.finished) return std::nullopt;
    const data::NativeHostUnit u;  // one switch for the burst's arithmetic
    const std::uint16_t f = burst.frame;
    const bool grown = burst.kind >= 1 && burst.kind <= 3;
    // Decided from the frame about to be drawn, so a burst begun at frame 0 draws frames 0 to 21
    // for kinds 1 to 3 and 0 to 41 otherwise, the last with fade 0.
    burst.finished = grown ? f > 20 : f > 40;

    const NativeFloat frame = data::native_i32_to_f32(f);
    ElementBurstDraw draw{.position = burst.position, .tag = burst.tag, .kind = burst.kind};
    NativeFloat scale_1;
    if (burst.kind == 0) {
        scale_1 = BURST_PLAIN_SCALE_1;
        draw.scale_2 = u.plus(u.mul(frame, BURST_PLAIN_GROWTH), data::NATIVE_HALF);
        if (f <= 3) draw.fade = u.div(frame, BURST_THREE);
        else if (f <= 34) draw.fade = data::NATIVE_ONE;
        else draw.fade = burst_fade_out(u, 40, f, BURST_FIVE);
    } else if (grown) {
        const BurstGrowth& g = BURST_GROWTH[burst.kind - 1];
        const NativeFloat strength = data::native_i32_to_f32(burst.strength);
        scale_1 = burst_grown(u, g.start_1, g.end_1, frame, strength);
        draw.scale_2 = burst_grown(u, g.start_2, g.end_2, frame, strength);
        if (f < 6) draw.fade = u.div(frame, BURST_FIVE);
        else if (f <= 9) draw.fade = data::NATIVE_ONE;
        else draw.fade = burst_fade_out(u, 20, f, BURST_TEN);
    } else {
        scale_1 = data::NATIVE_HALF;
        draw.scale_2 = data::NATIVE_ZERO;
        if (f < 6) draw.fade = u.div(frame, BURST_FIVE);
        else if (f <= 29) draw.fade = data::NATIVE_ONE;
        else draw.fade = burst_fade_out(u, 40, f, BURST_TEN);
    }
    draw.scale_1 = {scale_1, scale_1};

    // Turned through the 16-bit angle, whose sum wraps, so the angle stays within −π..π.
    const std::int32_t step = burst.kind == 2 ? -BURST_TURN : BURST_TURN;
    // Unsigned, so that a negative step wraps as well: 32767 + 819 = 33586 reads back as −31950.
    const auto units =
        static_cast<std::uint32_t>(data::radians_to_angle16(burst.angle)) + static_cast<std::uint32_t>(step);
    burst.angle = data::angle16_to_radians(static_cast<std::int16_t>(units & 0xFFFFu));
    draw.angle = burst.angle;
    burst.frame = static_cast<std::uint16_t>(f + 1);
    return draw;
}

std::optional<SprayTier> spray_tier_of_effect(std::uint16_t effect) {
    for (const SprayRange& r : SPRAY_RANGES)
        if (effect >= r.first && effect < r.first + 4) return SprayTier{r.group, r.tiers[effect - r.first]};
    return std::nullopt;
}

}  // namespace ostwend::client
