// Arctangents eight at a time against one at a time, over seeded words and the words at every branch edge.

#include "data/native/native_atan.hpp"
#include "data/native/native_atan_lanes.hpp"
#include "data/native/native_unit_batch.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <vector>

namespace ostwend::data {
namespace {

struct AtanPoint {
    NativeFloat y, x;
};

// The batch inside one scope, into another span and in place over y, against native_atan2 a point at a time.
void expect_batch_matches(const std::vector<AtanPoint>& points, std::size_t batch) {
    std::size_t mismatches = 0;
    for (std::size_t start = 0; start < points.size(); start += batch) {
        const std::size_t n = std::min(batch, points.size() - start);
        std::vector<NativeFloat> y(n), x(n), apart(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = points[start + i].y, x[i] = points[start + i].x;
        std::vector<NativeFloat> in_place = y;
        {
            const NativeHostUnit unit;
            native_atan2s(unit, y, x, apart);
            native_atan2s(unit, in_place, x, in_place);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t want = native_atan2(y[i], x[i]).bits;
            if ((apart[i].bits != want || in_place[i].bits != want) && ++mismatches <= 8)
                ADD_FAILURE() << fmt::format("atan2({:08X}, {:08X}) in a batch of {}: {:08X} / {:08X}, want {:08X}",
                                             y[i].bits, x[i].bits, n, apart[i].bits, in_place[i].bits, want);
        }
    }
    EXPECT_EQ(mismatches, 0u) << "batches of " << batch;
}

// Every reduction's bounds and neighbours as the quotient itself (x = 1.0 takes y's own arctangent, x = ±2.0
// halves it exactly), signed zeros and zero-exponent words, exponent 255, and exponent gaps round ±60.
std::vector<AtanPoint> atan_lane_edge_points() {
    const std::uint32_t bounds[] = {0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x31000000, 0x3EE00000,
                                    0x3F300000, 0x3F800000, 0x3F980000, 0x401C0000, 0x507FFFFF, 0x7F7FFFFF,
                                    0x7F800000, 0x7FFFFFFF, 0x3FC90FDB};
    std::vector<NativeFloat> words;
    for (const std::uint32_t b : bounds)
        for (const std::uint32_t d : {0u, 1u, 0xFFFFFFFFu})
            for (const std::uint32_t sign : {0u, NATIVE_SIGN_BIT}) words.push_back({((b + d) & NATIVE_MAGNITUDE) | sign});
    std::vector<AtanPoint> points;
    for (const NativeFloat a : words) {
        for (const std::uint32_t x : {0x3F800000u, 0xBF800000u, 0x40000000u, 0xC0000000u}) {
            points.push_back({a, {x}});
            points.push_back({{x}, a});
        }
        for (const NativeFloat b : words) points.push_back({a, b});
    }
    for (const std::uint32_t gap : {58u, 59u, 60u, 61u, 62u, 63u})
        for (const std::uint32_t fraction : {0u, 1u, 0x7FFFFFu, 0x400000u})
            for (const std::uint32_t signs : {0u, 1u, 2u, 3u}) {
                const NativeFloat big{((127u + gap / 2 + 1) << 23 | fraction) | (signs & 1u) << 31};
                const NativeFloat small{((127u - (gap - gap / 2 - 1)) << 23 | (fraction ^ 0x7FFFFFu)) | (signs >> 1) << 31};
                points.push_back({big, small});
                points.push_back({small, big});
            }
    return points;
}

// Seeded points: words of every exponent, words of the callers' range, and words a hair from ±1.0 and its
// neighbours for x.
std::vector<AtanPoint> atan_lane_seeded_points(std::uint32_t seed, std::size_t count) {
    std::mt19937 engine{seed};
    const auto word = [&] {
        const std::uint32_t bits = static_cast<std::uint32_t>(engine());
        switch (engine() % 6) {
            case 0: return NativeFloat{bits};
            case 1: return NativeFloat{bits & (NATIVE_SIGN_BIT | 0x807FFFFFu)};  // zero exponent
            case 2: return NativeFloat{(bits & NATIVE_SIGN_BIT) | (0x3F800000u + (bits % 5) - 2)};
            default: return NativeFloat{(bits & 0x807FFFFFu) | ((100 + static_cast<std::uint32_t>(engine()) % 50) << 23)};
        }
    };
    std::vector<AtanPoint> points(count);
    for (AtanPoint& p : points) p = {word(), word()};
    return points;
}

TEST(NativeAtanLanes, EveryEdgeGivesWhatOnePointAtATimeGives) {
    const std::vector<AtanPoint> points = atan_lane_edge_points();
    for (const std::size_t batch : {1u, 7u, 8u, 9u, 64u}) expect_batch_matches(points, batch);
}

TEST(NativeAtanLanes, SeededPointsGiveWhatOnePointAtATimeGives) {
    const std::vector<AtanPoint> points = atan_lane_seeded_points(9303, 400000);
    for (const std::size_t batch : {3u, 16u, 250u}) expect_batch_matches(points, batch);
}

}  // namespace
}  // namespace ostwend::data
