/*
 * Turns a ring of 16 weapon samples into projected, fading quads, then ages the ring by one step.
 * build_ribbon_quads_into walks from newest to oldest, brings each endpoint to the wrap position's
 * side of the field, projects it, and derives alpha, visibility and one depth for the whole
 * ribbon. It changes the history it is given, so it belongs once in a step, after that step's
 * sample is stored. build_ribbon_quads runs the same path into a fresh draw.
 */
#include "client/effects/overlays/player_ribbon.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace ostwend::client {

namespace {

using data::NativeFloat;

constexpr std::array<std::array<std::uint32_t, 3>, 8> RIBBON_COLOURS{{
    {240, 240, 240}, {0, 240, 240}, {240, 128, 0}, {0, 0, 240},
    {240, 0, 0}, {0, 240, 0}, {240, 240, 0}, {240, 0, 240},
}};

constexpr NativeFloat ribbon_f32(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
float ribbon_host(NativeFloat v) { return std::bit_cast<float>(v.bits); }

// The field is a 48000-unit torus: a coordinate is taken on the reference's side of the seam.
NativeFloat unwrap(NativeFloat v, NativeFloat reference) {
    // With reference 23000 and v -23500, d is -46500; adding 48000 gives 1500, so the result is
    // 24500, just past the seam instead of across the field.
    NativeFloat d = data::native_minus(v, reference);
    if (ribbon_host(d) != 0.0f) {
        if (ribbon_host(d) < -24000.0f) d = data::native_plus(d, ribbon_f32(48000.0f));
        else if (ribbon_host(d) > 24000.0f) d = data::native_minus(d, ribbon_f32(48000.0f));
    }
    return data::native_plus(reference, d);
}

struct Projected {
    std::int32_t x, y, z;
};

// A timer that runs out moves oldest one slot back towards newest, which relies on samples
// expiring in the order they were taken. Timers already at zero are skipped, so a slot retires
// only once.
void age(RibbonHistory& h) {
    for (std::int16_t& t : h.timers) {
        if (t <= 0) continue;
        if (--t == 0) h.oldest = (h.oldest + 15) & 15;
    }
    bool empty = true;
    for (const std::int16_t t : h.timers) empty = empty && t <= 0;
    // Equal indices stand for an empty ring; the builder and the sampler both test for that.
    if (empty) h.oldest = h.newest;
}

}  // namespace

std::expected<bool, std::string> build_ribbon_quads_into(RibbonHistory& h, const data::NativeMat4& projection,
                                                         const RibbonWrap& wrap, RibbonDraw& draw) {
    draw.quads.clear();
    if ((h.newest & 15) == (h.oldest & 15)) {
        age(h);
        return false;
    }
    // With three endpoints the two strips share the middle one. Keeping each projection avoids
    // repeating it and makes each endpoint count once in depth_sum.
    std::array<std::array<std::optional<Projected>, 3>, 16> done{};
    NativeFloat depth_sum = data::NATIVE_ZERO;
    const auto project = [&](std::size_t f, std::size_t e) -> std::expected<Projected, std::string> {
        if (done[f][e]) return *done[f][e];
        const RibbonSample& s = h.samples[f];
        if (s.written != 1) return std::unexpected(std::string("native ribbon endpoint was not written"));
        data::NativeVec4 p = s.ends[e];
        if (wrap.no_wrap == 0) {
            p[0] = unwrap(p[0], wrap.x);
            p[1] = unwrap(p[1], wrap.y);
        }
        const data::NativeVec4 q = data::native_vec4_mul_mat4(projection, p);
        const NativeFloat r = data::native_div(data::NATIVE_ONE, q[3]);
        const auto screen = [&](NativeFloat c) {
            // The scale by 16 leaves four fractional bits: 100.5 becomes 1608.
            return data::native_f32_to_i32(data::native_mul(data::native_mul(c, r), ribbon_f32(16.0f)));
        };
        const Projected out{screen(q[0]), screen(q[1]), screen(q[2])};
        depth_sum = data::native_plus(depth_sum, s.ends[e][2]);
        done[f][e] = out;
        return out;
    };
    const auto off = [](const Projected& p) {
        // In pixels this allows 640 either side of x 1792 and 576 either side of y 1824. The
        // 64-bit difference keeps extreme coordinates from overflowing.
        return p.z < 0 || std::abs(std::int64_t{p.x} - 0x7000) > 0x2800 || std::abs(std::int64_t{p.y} - 0x7200) > 0x2400;
    };
    const auto& rgb = RIBBON_COLOURS[h.colour_kind & 7];
    const std::uint64_t pairs = h.endpoints >= 3 ? 2 : 1;
    for (std::uint64_t e = 0; e < pairs; ++e) {
        // The end test comes after the push so that oldest gets a quad too: newest 14 and oldest 1
        // visit 14, 15, 0 and 1.
        for (std::uint64_t f = h.newest & 15;; f = (f + 1) & 15) {
            const auto a = project(f, e);
            if (!a) return std::unexpected(a.error());
            const auto b = project(f, e + 1);
            if (!b) return std::unexpected(b.error());
            const std::int16_t timer = h.timers[f];
            // Alpha stays at 48 down to timer 5, then integer division gives 38, 28, 19, 9 and 0.
            // The newest quad is hidden wherever it lies, since it has no newer sample to join.
            RibbonQuad quad{.x0 = a->x, .y0 = a->y, .z0 = a->z, .x1 = b->x, .y1 = b->y, .z1 = b->z,
                            .r = rgb[0], .g = rgb[1], .b = rgb[2],
                            .alpha = timer >= 5 ? 48 : timer * 48 / 5,
                            .hidden = static_cast<std::uint8_t>(f == (h.newest & 15) || off(*a) || off(*b))};
            draw.quads.push_back(quad);
            if (f == (h.oldest & 15)) break;
        }
    }
    const bool drawn = h.ready != 0 && draw.quads.size() >= 2;
    if (drawn) {
        const NativeFloat n = data::native_i32_to_f32(static_cast<std::int32_t>(draw.quads.size()));
        // With two endpoints the divisor equals the number of depths summed, so this is their
        // mean, taken from z before projection.
        draw.depth = data::native_div(depth_sum, data::native_mul(n, ribbon_f32(2.0f)));
    } else {
        draw.quads.clear();
    }
    h.first = 0;
    age(h);
    return drawn;
}

std::expected<std::optional<RibbonDraw>, std::string> build_ribbon_quads(RibbonHistory& h,
                                                                          const data::NativeMat4& projection,
                                                                          const RibbonWrap& wrap) {
    RibbonDraw draw;
    auto drawn = build_ribbon_quads_into(h, projection, wrap, draw);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    if (!*drawn) return std::nullopt;
    return draw;
}

}  // namespace ostwend::client
