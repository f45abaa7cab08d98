/*
 * Checks the step from a field's hit meshes to the collision shapes of its active objects.
 * field_mesh_shapes makes one shape per mesh, and active_field_shapes then fills the output from
 * those by walking the active list and each object's groups, adding the object's position.
 */
#include "world/field/field_collision_shapes.hpp"

#include "data/field/lathrim_field_collision.hpp"

#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

TEST(FieldCollisionShapes, ActiveObjectsPlaceSharedMeshShapes) {
    data::FieldCollisionSet set;
    for (const std::uint32_t owner : {0x40u, 0x41u}) {
        data::HitMesh mesh{.word1 = owner};
        mesh.parts.resize(1);
        set.hit_meshes.push_back(std::make_shared<const data::HitMesh>(std::move(mesh)));
    }
    set.objects.resize(3);
    // Groups are indices into hit_meshes, and object 1 is left without any.
    set.objects[0].groups = {1};
    set.objects[2].groups = {0, 1};
    const std::vector<CollisionShape> meshes = field_mesh_shapes(set);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[1].shape_id, 1u);
    EXPECT_EQ(meshes[1].mesh->word1, 0x41u);

    data::FieldCollisionActive active = data::new_field_collision_active(set);
    active.positions[0] = {f(-100.0f), f(400.0f), f(7.0f)};
    active.positions[2] = {f(5.0f), f(6.0f), f(0.0f)};
    // The output follows this order: object 2 gives meshes 0 and 1, object 1 gives nothing, and
    // object 0 gives mesh 1, three shapes in all.
    active.active = {2, 1, 0};
    // Four entries are there beforehand, so the size of 3 below shows that the call replaces the
    // contents and does not append.
    std::vector<CollisionShape> out(4);
    active_field_shapes(active, set, meshes, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].mesh, meshes[0].mesh);
    EXPECT_EQ(out[0].trees, meshes[0].trees);  // trees built once, shared
    EXPECT_EQ(out[1].shape_id, 1u);
    EXPECT_EQ(out[1].to_world[3], (NativeVec4{f(5.0f), f(6.0f), f(0.0f), f(1.0f)}));
    EXPECT_EQ(out[2].to_world[3], (NativeVec4{f(-100.0f), f(400.0f), f(7.0f), f(1.0f)}));
    EXPECT_EQ(out[2].rotated, 0u);
}

}  // namespace
}  // namespace ostwend::world
