/*
 * Checks what build_shadow_volume makes of a mesh: positions, bounds, face normals, triangles and
 * edges, or an empty result when the mesh is refused. The tests build their input through
 * shadow_mesh and compare the volume with values worked out beforehand, asserting has_value before
 * they read it. Triangles and edges name a face by its index into the normals, which near-parallel
 * faces share. The last test relies on that sharing, as its directions must lie far enough apart
 * to need a normal each.
 */
#include "data/scene/shadow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

using Positions = std::vector<std::array<std::int16_t, 3>>;
using Triangles = std::vector<std::array<std::uint32_t, 3>>;

// Both lists are taken by value and moved in, so a constant such as TETRAHEDRON is copied at the
// call and stays intact for the comparison afterwards.
ModelMesh shadow_mesh(Positions positions, Triangles triangles) {
    ModelMesh mesh;
    mesh.kind = MeshKind::Shadow;
    mesh.positions = std::move(positions);
    mesh.triangles = std::move(triangles);
    return mesh;
}

const Positions TETRAHEDRON = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 100}};
// (b - a) x (c - a) points out of the solid for each of these.
const Triangles OUTWARD = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

TEST(ShadowVolume, KeepsAClosedConvexBody) {
    const auto volume = build_shadow_volume(shadow_mesh(TETRAHEDRON, OUTWARD));
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume->positions, TETRAHEDRON);
    EXPECT_EQ(volume->bounds, (std::array<std::int16_t, 6>{0, 0, 0, 100, 100, 100}));
    // Normals are raw cross products, not scaled to unit length. For {0, 2, 1}, (0, 100, 0) x
    // (100, 0, 0) gives (0, 0, -10000).
    EXPECT_EQ(volume->normals, (std::vector<std::array<std::int32_t, 3>>{
                                   {0, 0, -10000}, {0, -10000, 0}, {-10000, 0, 0}, {10000, 10000, 10000}}));
    ASSERT_EQ(volume->triangles.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(volume->triangles[i].corners, OUTWARD[i]);
        EXPECT_EQ(volume->triangles[i].normal, static_cast<std::int16_t>(i));
    }
    // Four triangles have twelve sides, and a closed body pairs them up, which leaves six edges.
    ASSERT_EQ(volume->edges.size(), 6u);
    for (const ShadowEdge& edge : volume->edges) {
        // A side that met no second face would hold -1 here.
        EXPECT_GE(edge.other, 0);
        EXPECT_NE(edge.other, edge.face);
    }
    // The edge 0-2 of the first face is met again, reversed, by the third face.
    EXPECT_EQ(volume->edges[0], (ShadowEdge{.from = 0, .to = 2, .face = 2, .other = 0}));
}

TEST(ShadowVolume, RefusesMeshesThatAreNoShadowBody) {
    Triangles inward;
    // Swapping b and c reverses the winding, so the cross products point into the solid.
    for (const auto& [a, b, c] : OUTWARD) inward.push_back({a, c, b});
    EXPECT_FALSE(build_shadow_volume(shadow_mesh(TETRAHEDRON, inward)).has_value());  // every shared edge concave
    ModelMesh rigid = shadow_mesh(TETRAHEDRON, OUTWARD);
    rigid.kind = MeshKind::Rigid;
    EXPECT_FALSE(build_shadow_volume(rigid).has_value());
    EXPECT_FALSE(build_shadow_volume(shadow_mesh({}, {})).has_value());
    EXPECT_FALSE(build_shadow_volume(shadow_mesh(TETRAHEDRON, {})).has_value());  // no edges
}

TEST(ShadowVolume, KeepsOpenAndFlatMeshes) {
    const auto single = build_shadow_volume(shadow_mesh(TETRAHEDRON, {{0, 1, 2}}));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->normals.size(), 1u);
    EXPECT_EQ(single->edges, (std::vector<ShadowEdge>{{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 0, 0, -1}}));

    // Two coplanar faces: the shared edge goes, the last edge taking its place.
    const auto flat = build_shadow_volume(shadow_mesh({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}}, {{0, 1, 2}, {2, 1, 3}}));
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->normals.size(), 1u);
    // The edges carry 0 even where they come from the second triangle, because face is a normal
    // index and both triangles share normal 0. The shared edge goes as soon as the second triangle
    // walks 2-1: 2-0 moves into its slot, then 1-3 and 3-2 are appended.
    EXPECT_EQ(flat->edges, (std::vector<ShadowEdge>{{0, 1, 0, -1}, {2, 0, 0, -1}, {1, 3, 0, -1}, {3, 2, 0, -1}}));

    // Indices past the positions read as the origin instead of outside the mesh.
    EXPECT_TRUE(build_shadow_volume(shadow_mesh({{5, 5, 5}}, {{0, 7, 9}})).has_value());
}

TEST(ShadowVolume, SharesNormalsWithinTheSamePlaneTolerance) {
    const auto volume = build_shadow_volume(shadow_mesh(
        {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {0, 0, 0}, {100, 0, 0}, {0, 100, 1}, {0, 0, 0}, {100, 0, 0}, {0, 100, 10}},
        {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
    ASSERT_TRUE(volume.has_value());
    ASSERT_EQ(volume->normals.size(), 2u);  // a tilt of 0.6 degrees shares, 5.7 degrees does not
    EXPECT_EQ(volume->triangles[1].normal, 0);
    EXPECT_EQ(volume->triangles[2].normal, 1);
}

// Separate triangles facing `count` directions spread evenly over the sphere, about 7 degrees apart.
ModelMesh spread_faces(std::size_t count) {
    Positions positions;
    Triangles triangles;
    // The golden angle, about 137.5 degrees, keeps successive points from lining up in columns.
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (std::size_t i = 0; i < count; ++i) {
        // Takes the middle of equal slices in height, so z never reaches 1 or -1 and r stays above
        // zero. For 494 faces the first z is 1 - 1/494.
        const double z = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(count);
        const double r = std::sqrt(1.0 - z * z);
        const double d[3] = {r * std::cos(golden * static_cast<double>(i)), r * std::sin(golden * static_cast<double>(i)), z};
        // The helper axis is x or y, whichever is sure not to run along d; a parallel one would
        // make u zero and the division by ul fail.
        const double e[3] = {std::abs(d[0]) < 0.5 ? 1.0 : 0.0, std::abs(d[0]) < 0.5 ? 0.0 : 1.0, 0.0};
        double u[3] = {d[1] * e[2] - d[2] * e[1], d[2] * e[0] - d[0] * e[2], d[0] * e[1] - d[1] * e[0]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u) x /= ul;
        // With d and u perpendicular unit vectors, u x v is d again, so the triangle (0, u, v)
        // faces d.
        const double v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
        const auto at = static_cast<std::uint32_t>(positions.size());
        // A scale of 2000 fits 16 bits and keeps the rounding tilt to a few hundredths of a
        // degree.
        const auto q = [](double x) { return static_cast<std::int16_t>(std::lround(2000.0 * x)); };
        positions.push_back({0, 0, 0});
        positions.push_back({q(u[0]), q(u[1]), q(u[2])});
        positions.push_back({q(v[0]), q(v[1]), q(v[2])});
        triangles.push_back({at, at + 1, at + 2});
    }
    return shadow_mesh(std::move(positions), std::move(triangles));
}

TEST(ShadowVolume, HoldsAtMost494Normals) {
    const auto most = build_shadow_volume(spread_faces(494));
    ASSERT_TRUE(most.has_value());
    EXPECT_EQ(most->normals.size(), 494u);
    // One direction too many refuses the whole mesh; the list is not cut to 494.
    EXPECT_FALSE(build_shadow_volume(spread_faces(495)).has_value());
}

}  // namespace
}  // namespace ostwend::data
