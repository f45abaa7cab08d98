/*
 * Advances ring effect states one step per call, each driven by a counter kept in the state
 * itself. A step reads the counter as it stood on entry, sets the end flag once that value has
 * passed the last frame, and increments last, so the ending step still does its full work before
 * later calls return early. The clump and spray steps share one fade curve. The record requests
 * are built from a point and a flag alone and share no state with the steps.
 */
#include "data/effect/particles/ring_programs.hpp"

#include "data/effect/particles/particle_words.hpp"
#include "data/native/native_operators.hpp"

#include <algorithm>

namespace ostwend::data {
namespace {

using namespace native_operators;
using namespace particle_words;

constexpr NativeFloat TEN{0x41200000u};
constexpr NativeFloat SIX{0x40C00000u};
constexpr NativeFloat FADE_IN_FRAMES{0x41000000u};
constexpr NativeFloat SIXTY_FOUR{0x42800000u};
constexpr NativeFloat F0_03{0x3CF5C28Fu};
constexpr NativeFloat F2_9{0x4039999Au};
constexpr NativeFloat F0_9_SPRAY{0x3F666666u};
constexpr NativeFloat MINUS_HALF_PI{0xBFC90FDBu};  // −1.5707964

NativeFloat whole(std::int32_t n) { return native_i32_to_f32(n); }

/// q with a negative quotient read as 0.0.
NativeFloat at_least_zero(NativeFloat q) { return native_less(q, NATIVE_ZERO) ? NATIVE_ZERO : q; }

/// (d − n) ÷ span over the fading steps, 1.0 before them and 0.0 from d on.
NativeFloat fade_over(std::int32_t n, std::int32_t d, std::int32_t span, NativeFloat span_word) {
    // With d 20 and span 10 the result is 1.0 up to n = 10, 0.5 at n = 15 and 0.0 from 20 on. A
    // duration shorter than the span starts part-faded: d 3 with span 6 gives 0.5 at n = 0.
    if (n < d - span) return NATIVE_ONE;
    if (n >= d) return NATIVE_ZERO;
    return at_least_zero(whole(d - n) / span_word);
}

// Offsets count from the start of the record, whose first four bytes are kind, a and b, hence the
// − 4. The offset must lie in 4..40 for the four bytes to fit the body.
void put_f32(EmitterRequest& r, std::size_t offset, NativeFloat v) {
    for (std::size_t i = 0; i < 4; ++i) r.body[offset - 4 + i] = static_cast<std::uint8_t>(v.bits >> (8 * i));
}

void put_point(EmitterRequest& r, std::size_t offset, const NativeVec4& p) {
    for (std::size_t i = 0; i < 4; ++i) put_f32(r, offset + 4 * i, p[i]);
}

}  // namespace

void step_ring_sprite_child(RingSpriteChild& c) {
    if (c.end != 0) return;
    const std::int32_t f = c.sprite_frame;
    if (c.piece == 166) {
        if (f <= 14) {
            // Falls from 960 / THIRTY at frame 0 to 64 / THIRTY at frame 14. Frames 15 to 20 take
            // neither branch and keep that last size.
            c.size = (whole(15 - f) * SIXTY_FOUR) / THIRTY;
        } else if (f >= 21) {
            c.size = NATIVE_TWO;
            // A charge of 0 reaches the cap of 10 at frame 30.
            c.charge = static_cast<std::uint16_t>(std::min(c.charge + 1, 10));
        }
        if (f <= 8) c.alpha = whole(f) / FADE_IN_FRAMES;
        else if (f <= 80) c.alpha = NATIVE_ONE;
        else c.alpha = f >= 90 ? NATIVE_ZERO : at_least_zero(whole(90 - f) / TEN);
        if (f > 90) c.end = 1;
    } else {
        c.size = NATIVE_TWO;
        c.charge = std::min<std::uint16_t>(c.charge, 7);
        if (f <= 50) c.alpha = NATIVE_ONE;
        else c.alpha = f >= 60 ? NATIVE_ZERO : at_least_zero(whole(60 - f) / TEN);
        if (f > 60) c.end = 1;
    }
    ++c.sprite_frame;
}

void step_ring_clump_child(RingClumpChild& c) {
    if (c.end != 0) return;
    c.size = c.size + ((c.target - c.size) * F0_3);
    const std::int32_t n = c.step_count;
    const std::int32_t d = c.duration;
    c.alpha = fade_over(n, d, 6, SIX);
    if (n > d) c.end = 1;
    ++c.step_count;
}

void ground_spray_growth(SprayGrowth& g) {
    if (g.end != 0) return;
    const std::int32_t n = g.step_count;
    // At n = 10 marker 0 gives size 10 × (2.9 − 0.3) + 1 = 27; another marker gives 7 and, lasting
    // 15 steps rather than 20, is already at alpha 0.5.
    const NativeFloat f = g.marker == 0 ? F2_9 : F0_9_SPRAY;
    const NativeFloat m = whole(n) * F0_03;
    const NativeFloat h = whole(n) * (f - m);
    g.size = h + NATIVE_ONE;
    const std::int32_t d = g.marker == 0 ? 20 : 15;
    g.alpha = fade_over(n, d, 10, TEN);
    if (n > d) g.end = 1;
    ++g.step_count;
}

void step_ring_emitter(RingEmitter& e, std::vector<EmitterEvent>& events) {
    events.clear();
    if (e.end != 0) return;
    const std::uint32_t f = e.frame;
    if (f == 0) {
        events.push_back({.kind = 0, .effect = 166});
        events.push_back({.kind = 1, .effect = 102});
    } else if (f == 30) {
        events.push_back({.kind = 0, .effect = 167});
        events.push_back({.kind = 1, .effect = 103});
        events.push_back({.kind = 2, .level = 1});
    } else if (f >= 35 && f <= 80 && f % 5 == 0) {
        events.push_back({.kind = 3});
        // From a count of 0, the pulses at frames 35 to 65 carry levels 2 to 8, continuing from
        // level 1 at frame 30. Those at 70, 75 and 80 send no effect or level.
        const std::uint32_t old = e.pulse_count++;
        if (e.pulse_count <= 7) {
            events.push_back({.kind = 1, .effect = 103});
            events.push_back({.kind = 2, .level = static_cast<std::uint8_t>(old + 2)});
        }
        if (f == 80) events.push_back({.kind = 4});
    }
    if (f >= 81) e.end = 1;
    ++e.frame;
}

std::vector<EmitterRequest> emit_record_requests(const NativeVec4& p, bool reach) {
    std::vector<EmitterRequest> out;
    out.reserve(7);
    EmitterRequest r{.kind = 0, .b = 35};
    put_point(r, 4, p);
    out.push_back(r);
    out.push_back({.kind = 1, .b = 50});
    if (reach) {
        EmitterRequest charge{.kind = 2, .a = 2, .b = 0x3201};
        charge.body[0] = 2;
        out.push_back(charge);
    }
    EmitterRequest ring{.kind = 3, .a = 2, .b = 12};
    put_f32(ring, 4, nf(55.0f));
    put_f32(ring, 8, NATIVE_ZERO);
    put_point(ring, 12, p);
    put_f32(ring, 28, MINUS_HALF_PI);
    put_f32(ring, 32, NATIVE_ZERO);
    put_f32(ring, 36, NATIVE_ZERO);
    put_f32(ring, 40, NATIVE_ONE);
    out.push_back(ring);
    EmitterRequest flash{.kind = 4, .a = 1};
    put_point(flash, 4, p);
    out.push_back(flash);
    EmitterRequest raised{.kind = 5, .b = 242};
    put_point(raised, 4, {p[0], p[1], native_plus(p[2], nf(20.0f)), p[3]});
    out.push_back(raised);
    EmitterRequest at{.kind = 5, .b = 243};
    put_point(at, 4, p);
    out.push_back(at);
    return out;
}

}  // namespace ostwend::data
