/*
 * Blends a base mesh towards weighted targets and checks the vertices against integers worked out
 * by hand. Small models built in memory go to blend_morph_target with a mesh index and a list of
 * model and weight pairs, and unusable input gives an empty result instead of a partial blend.
 * apply_morph_deltas, which adds deltas counted in 4096ths to a base, is tested alone.
 */
#include "data/scene/morph_targets.hpp"

#include <gtest/gtest.h>

#include "data/core/collection_helpers.hpp"
#include "support/native_words.hpp"

namespace ostwend::data {
namespace {

using Vertex = std::array<std::int16_t, 3>;

using support::HALF;
using support::ONE;
using support::TWO;
constexpr NativeFloat MINUS_QUARTER{0xBE800000u};

// The model gets exactly one mesh, at index 0, with nothing but positions set. Passing {}
// therefore gives a mesh without vertices, which is a different case from a WbxModel without
// meshes.
WbxModel model(std::vector<Vertex> positions, NativeFloat scale = ONE) {
    WbxModel m;
    m.vertex_scale = scale;
    m.meshes.push_back(ModelMesh{.positions = std::move(positions)});
    return m;
}

TEST(MorphTargets, BlendsTowardsTargetsInFixedPoint) {
    const auto base = model({{0, 10, -20}, {100, 200, 300}});
    const auto target = model({{100, 30, 20}, {-100, 0, 300}});
    const auto doubled = model({{50, 5, -10}, {50, 100, 150}}, TWO);
    const auto overflowing = model({{0, 10, -20}, {32767, 200, 300}});
    const auto near_top = model({{30000, 0, 0}});
    const auto top = model({{32767, 0, 0}});
    // The pairs hold pointers, so the models above must outlive the loop. In the clamp row the sum
    // is 30000 + 2767 + 2767 = 35534, which is held at 32767.
    const struct {
        const char* name;
        const WbxModel* base;
        std::vector<MorphPair> pairs;
        std::vector<Vertex> expected;
    } cases[] = {
        {"weight 1 gives the target", &base, {{&target, ONE}}, {{100, 30, 20}, {-100, 0, 300}}},
        {"weight 0.5 gives the middle", &base, {{&target, HALF}}, {{50, 20, 0}, {0, 100, 300}}},
        {"a target at scale 2 is doubled first", &base, {{&doubled, ONE}}, {{100, 10, -20}, {100, 200, 300}}},
        // fx = -1024, fy = fz = -1: x moves back a quarter; y and z move by minus one 4096th, floored.
        {"negative weight", &base, {{&target, MINUS_QUARTER}}, {{-25, 9, -21}, {150, 200, 300}}},
        {"two targets add their deltas", &base, {{&target, HALF}, {&target, HALF}}, {{100, 30, 20}, {-100, 0, 300}}},
        {"sums past the top clamp", &near_top, {{&top, ONE}, {&top, ONE}}, {{32767, 0, 0}}},
        {"a 16-bit difference wraps", &base, {{&overflowing, ONE}}, {{0, 10, -20}, {32767, 200, 300}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blended = blend_morph_target(*c.base, 0, c.pairs);
        ASSERT_TRUE(blended.has_value());
        EXPECT_EQ(*blended, c.expected);
    }
}

TEST(MorphTargets, GivesNothingWithoutAUsableTarget) {
    const auto base = model({{1, 2, 3}, {4, 5, 6}});
    const auto short_target = model({{1, 2, 3}});
    const auto empty = model({});
    const WbxModel no_meshes;
    // Each row breaks one precondition: some pairs, a mesh index valid in base and target, a
    // target not shorter than the base, and a base with vertices.
    const struct {
        const char* name;
        const WbxModel* base;
        std::size_t mesh;
        std::vector<MorphPair> pairs;
    } cases[] = {
        {"no pairs", &base, 0, {}},
        {"mesh past the base", &base, 1, {{&base, ONE}}},
        {"mesh past a target", &base, 0, {{&no_meshes, ONE}}},
        {"target shorter than the base", &base, 0, {{&short_target, ONE}}},
        {"empty base mesh", &empty, 0, {{&base, ONE}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(blend_morph_target(*c.base, c.mesh, c.pairs).has_value());
    }
}

TEST(MorphDeltas, AddsTheIntegerPartWithSaturation) {
    const std::vector<Vertex> base{{32000, -32000, 7}};
    // The integer part is the delta divided by 4096. Adding 1000 takes 32000 to 33000, which
    // clamps to 32767, but 40000 is first cut to 16 bits as -25536, so the last coordinate becomes
    // -25529 instead of clamping.
    const std::vector<std::array<std::int32_t, 3>> deltas{{4096 * 1000, -4096 * 1000, 4096 * 40000}};
    const std::vector<Vertex> expected{{32767, -32768, static_cast<std::int16_t>(7 - 25536)}};
    EXPECT_EQ(apply_morph_deltas(base, deltas), expected);
    // Without deltas the result is empty, not a copy of the base.
    EXPECT_TRUE(apply_morph_deltas(base, {}).empty());
}

}  // namespace
}  // namespace ostwend::data
