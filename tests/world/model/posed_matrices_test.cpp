/*
 * Checks the two steps from object ids to a matrix list: ids become bone keys, then each key takes
 * its matrix from a pose map.
 */
#include "world/model/posed_matrices.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

Matrix4 posed_at(float x) {
    // Translation sits in elements 12 to 14, so x alone tells the matrices apart.
    Matrix4 m = IDENTITY_MATRIX;
    m[12] = x;
    return m;
}

TEST(PosedMatrices, BoneKeysKeepIdsTheTableLacks) {
    const BoneTable bones{{7, 70}, {9, 90}};
    EXPECT_EQ(remap_to_bone_keys(std::vector<std::uint32_t>{9, 8, 7}, bones), (std::vector<std::uint32_t>{90, 8, 70}));
    EXPECT_EQ(remap_to_bone_keys(std::vector<std::uint32_t>{9, 8}, {}), (std::vector<std::uint32_t>{9, 8}));
}

TEST(PosedMatrices, MissingKeysTakeTheFallback) {
    const ObjectTransformMap pose{{70, posed_at(1)}, {90, posed_at(2)}};
    const Matrix4 fallback = posed_at(-5);
    // Key 90 appears twice and 8 is unposed; the result keeps one matrix per key, in key order.
    const std::vector<std::uint32_t> keys{90, 8, 70, 90};
    EXPECT_EQ(posed_matrices(keys, pose, fallback),
              (std::vector<Matrix4>{posed_at(2), fallback, posed_at(1), posed_at(2)}));
    // Nine old entries must shrink to one.
    std::vector<Matrix4> reused(9, fallback);
    posed_matrices_into(std::vector<std::uint32_t>{70}, pose, fallback, reused);
    EXPECT_EQ(reused, std::vector<Matrix4>{posed_at(1)});
    EXPECT_TRUE(posed_matrices({}, pose, fallback).empty());
}

}  // namespace
}  // namespace ostwend::world
