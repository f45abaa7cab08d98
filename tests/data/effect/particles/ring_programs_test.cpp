/*
 * Drives the ring effect's step functions frame by frame until they set their end flag, and
 * compares the recorded sizes, alphas and events with worked-out curves. A child starts from a few
 * given fields and is then changed only by its step call, so index i in a recorded vector is the
 * result of the step for frame i. The emitter test compares a list of events per frame instead of
 * a curve, and the last test decodes floats out of request bodies byte by byte.
 */
#include "data/effect/particles/ring_programs.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace ostwend::data {
namespace {

using support::f;

// Reinterprets the stored bits instead of converting a number, so the exact EXPECT_EQ checks see
// the very value a step produced.
float host(NativeFloat x) { return std::bit_cast<float>(x.bits); }

TEST(RingPrograms, SpriteChildrenGrowChargeAndFade) {
    RingSpriteChild big{.piece = 166};
    std::vector<float> sizes, alphas;
    int steps = 0;
    // The cap of 200 turns a child that never ends into a failed step count instead of a hang.
    while (big.end == 0 && steps < 200) {
        step_ring_sprite_child(big);
        sizes.push_back(host(big.size));
        alphas.push_back(host(big.alpha));
        ++steps;
    }
    EXPECT_EQ(steps, 92) << "ends after frame 90, on the step of frame 91";
    // The samples fit 32 × (15 − n) ÷ 15 up to frame 14, which gives 32 ÷ 15 = 2.1333.
    EXPECT_EQ(sizes[0], 32.0f);
    EXPECT_NEAR(sizes[14], 2.1333333f, 1e-6f);
    EXPECT_EQ(sizes[20], sizes[14]) << "frames 15..20 keep the size";
    EXPECT_EQ(sizes[21], 2.0f);
    EXPECT_EQ(big.charge, 10);
    EXPECT_EQ(alphas[0], 0.0f);
    EXPECT_EQ(alphas[4], 0.5f);
    EXPECT_EQ(alphas[8], 1.0f);
    EXPECT_EQ(alphas[80], 1.0f);
    // The fade-out spans frames 80 to 90, so frame 85 gives (90 − 85) ÷ 10 = 0.5.
    EXPECT_NEAR(alphas[85], 0.5f, 1e-6f);
    EXPECT_EQ(alphas[90], 0.0f);
    // Stepping a child whose end flag is already set must leave it equal to this copy.
    const RingSpriteChild ended = big;
    step_ring_sprite_child(big);
    EXPECT_EQ(big, ended);

    RingSpriteChild small{.piece = 167, .charge = 9};
    steps = 0;
    while (small.end == 0 && steps < 200) {
        step_ring_sprite_child(small);
        if (small.sprite_frame == 56) {
            EXPECT_NEAR(host(small.alpha), 0.5f, 1e-6f);
        }
        ++steps;
    }
    EXPECT_EQ(steps, 62);
    EXPECT_EQ(small.charge, 7) << "held at 7, not advanced";
    EXPECT_EQ(small.size, f(2.0f));
    EXPECT_EQ(small.alpha, f(0.0f));
}

TEST(RingPrograms, ClumpChildrenAndSprayGrowth) {
    // Each step closes three tenths of the gap to the target: 0.3 × 10 = 3, 3 + 0.3 × 7 = 5.1, 5.1
    // + 0.3 × 4.9 = 6.57. The end comes on the step of frame 11, one past the duration, hence 12
    // samples.
    RingClumpChild c{.target = f(10.0f), .duration = 10};
    std::vector<float> sizes, alphas;
    while (c.end == 0) {
        step_ring_clump_child(c);
        sizes.push_back(host(c.size));
        alphas.push_back(host(c.alpha));
    }
    EXPECT_NEAR(sizes[0], 3.0f, 1e-6f);
    EXPECT_NEAR(sizes[1], 5.1f, 1e-5f);
    EXPECT_NEAR(sizes[2], 6.57f, 1e-5f);
    EXPECT_EQ(alphas[3], 1.0f);
    EXPECT_NEAR(alphas[4], 1.0f, 1e-6f);  // (10 − 4) ÷ 6
    EXPECT_NEAR(alphas[7], 0.5f, 1e-6f);
    EXPECT_EQ(alphas[10], 0.0f);
    EXPECT_EQ(alphas.size(), 12u);

    for (const std::uint8_t marker : {0, 1}) {
        SCOPED_TRACE(int{marker});
        SprayGrowth g{.marker = marker};
        std::vector<float> s, a;
        while (g.end == 0) {
            ground_spray_growth(g);
            s.push_back(host(g.size));
            a.push_back(host(g.alpha));
        }
        const int d = marker == 0 ? 20 : 15;
        EXPECT_EQ(s.size(), static_cast<std::size_t>(d + 2));
        EXPECT_EQ(s[0], 1.0f);
        // Growth slows by 0.06 a frame: the sizes rise by 2.87, then 2.81, then 2.75.
        if (marker == 0) {
            EXPECT_NEAR(s[1], 3.87f, 1e-5f);
            EXPECT_NEAR(s[2], 6.68f, 1e-5f);
            EXPECT_NEAR(s[3], 9.43f, 1e-5f);
        }
        // Alpha falls over the last ten frames as (d − i) ÷ 10, so index d − 5 holds 0.5 and d −
        // 11 still lies before the fade.
        EXPECT_EQ(a[static_cast<std::size_t>(d - 11)], 1.0f);
        EXPECT_NEAR(a[static_cast<std::size_t>(d - 5)], 0.5f, 1e-6f);
        EXPECT_EQ(a[static_cast<std::size_t>(d)], 0.0f);
    }
}

TEST(RingPrograms, TheEmitterScriptEmitsEachLevelOnce) {
    RingEmitter e;
    std::vector<EmitterEvent> events;
    std::vector<int> levels;
    int last_non_empty = -1;
    // Runs on past the end so that last_non_empty also proves that later steps emit nothing. The
    // same vector is passed each time, and the checks hold only if a step drops the events of the
    // frame before.
    for (int frame = 0; frame < 100; ++frame) {
        step_ring_emitter(e, events);
        if (!events.empty()) last_non_empty = frame;
        for (const EmitterEvent& ev : events)
            if (ev.kind == 2) levels.push_back(ev.level);
        if (frame == 0) {
            EXPECT_EQ(events, (std::vector<EmitterEvent>{{0, 0, 166}, {1, 0, 102}}));
        }
        if (frame == 35) {
            EXPECT_EQ(events, (std::vector<EmitterEvent>{{3, 0, 0}, {1, 0, 103}, {2, 2, 0}}));
        }
        if (frame == 70) {
            EXPECT_EQ(events, (std::vector<EmitterEvent>{{3, 0, 0}}));
        }
        if (frame == 80) {
            EXPECT_EQ(events, (std::vector<EmitterEvent>{{3, 0, 0}, {4, 0, 0}}));
        }
        if (frame == 81) {
            EXPECT_EQ(e.end, 1);
        }
    }
    EXPECT_EQ(last_non_empty, 80);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Offsets count from four bytes before the body, so offset 4 reads body[0] and a smaller one would
// wrap the unsigned index. Bytes are joined lowest first.
NativeFloat f32_at(const EmitterRequest& r, std::size_t offset) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{r.body[offset - 4 + i]} << (8 * i);
    return {bits};
}

TEST(RingPrograms, RecordRequests) {
    const NativeVec4 p{f(100), f(-200), f(30), f(1)};
    const auto without = emit_record_requests(p, false);
    const auto with = emit_record_requests(p, true);
    ASSERT_EQ(without.size(), 6u);
    ASSERT_EQ(with.size(), 7u);
    std::vector<int> kinds;
    for (const auto& r : with) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 3, 4, 5, 5}));
    // The flag adds just the kind 2 request, at index 2, and pushes the later ones back by one.
    for (const auto& r : without) EXPECT_NE(r.kind, 2);
    EXPECT_EQ(with[2].a, 2);
    EXPECT_EQ(with[2].b, 0x3201);
    EXPECT_EQ(with[2].body[0], 2);
    const EmitterRequest& ring = with[3];
    EXPECT_EQ(ring.b, 12);
    EXPECT_EQ(f32_at(ring, 4), f(55.0f));
    // This request holds its point at offsets 12 to 24, eight bytes later than the requests in the
    // loop below, whose point starts at 4.
    EXPECT_EQ(f32_at(ring, 12), p[0]);
    EXPECT_EQ(f32_at(ring, 24), p[3]);
    EXPECT_EQ(f32_at(ring, 28), f(-1.5707964f));
    EXPECT_EQ(f32_at(ring, 40), f(1.0f));
    // Only the particle-242 request moves the point: 20 up.
    EXPECT_EQ(with[5].b, 242);
    // With the point starting at offset 4, offset 12 is its third component: 30 + 20 = 50.
    EXPECT_EQ(f32_at(with[5], 12), f(50.0f));
    for (const std::size_t i : {0u, 4u, 6u}) {
        SCOPED_TRACE(i);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(f32_at(with[i], 4 + 4 * k), p[k]);
    }
}

}  // namespace
}  // namespace ostwend::data
