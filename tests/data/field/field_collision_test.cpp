/*
 * Tests two lookups that turn field data into collision input. One maps clump ids through keys to
 * hit meshes, the other expands active placements into translated shapes. Both address meshes by
 * their position in one table, so the expected numbers are positions and not keys.
 */
#include "data/field/field_collision.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;

// The key is stored in word1 as an unsigned word, so -1 becomes 0xFFFFFFFF and matches the map
// entry for id 101.
std::vector<std::shared_ptr<const HitMesh>> meshes_with_keys(std::initializer_list<std::int32_t> keys) {
    std::vector<std::shared_ptr<const HitMesh>> out;
    for (const std::int32_t key : keys)
        out.push_back(std::make_shared<HitMesh>(HitMesh{.object = 7, .word1 = static_cast<std::uint32_t>(key)}));
    return out;
}

TEST(FieldCollision, ClumpsCollectTheMeshesOfTheirKeys) {
    // Key 5 sits at positions 0 and 2, so id 100 gives {0, 2}. Key 4, the value of id 103, belongs
    // to no mesh here.
    const auto table = meshes_with_keys({5, -1, 5, 9});
    const std::unordered_map<std::uint32_t, std::uint32_t> keys{{100, 5}, {101, 0xFFFFFFFFu}, {102, 5}, {103, 4}};
    const struct {
        const char* name;
        std::vector<std::uint32_t> ids;
        std::unordered_map<std::uint32_t, std::uint32_t> keys;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"one id", {100}, keys, {0, 2}},
        {"a negative key", {101}, keys, {1}},
        {"ids sharing a key repeat its meshes", {100, 102}, keys, {0, 2, 0, 2}},
        {"unknown ids and keys without meshes give nothing", {200, 103, 101}, keys, {1}},
        {"an empty map", {100, 101}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_clump_hit_meshes(c.ids, c.keys, table), c.expected);
    }
}

TEST(FieldCollision, ActivePlacementsGiveTranslatedShapes) {
    FieldCollisionSet set;
    set.hit_meshes = meshes_with_keys({1, 2, 3});
    // Mesh positions per placement: asking for {1, 0} gives mesh 2 of placement 1, then meshes 0
    // and 2 of placement 0.
    set.groups = {{0, 2}, {2}, {}};
    set.positions = {{F(0x41200000), F(0x41A00000), F(0x41F00000)},
                     {F(0xC1200000), F(0), F(0x3F800000)},
                     {F(0x3F800000), F(0x3F800000), F(0x3F800000)}};
    const auto shape = [&](std::size_t mesh, std::size_t placement) {
        NativeMat4 transform = native_identity_matrix();
        transform[3] = {set.positions[placement][0], set.positions[placement][1], set.positions[placement][2],
                        F(0x3F800000)};
        // The second matrix stays the identity whatever the translation.
        return CollisionShape{set.hit_meshes[mesh], transform, native_identity_matrix(), -1,
                              COLLISION_FIELD_SURFACE};
    };
    const struct {
        const char* name;
        std::vector<std::uint64_t> active;
        std::vector<CollisionShape> expected;
    } cases[] = {
        {"placements in the order asked, sharing a mesh", {1, 0}, {shape(2, 1), shape(0, 0), shape(2, 0)}},
        {"an empty group adds nothing", {2}, {}},
        {"no active placement", {}, {}},
    };
    // The vector starts with a stale shape and is shared by the cases, so a collector that
    // appended without clearing would fail from the first one.
    std::vector<CollisionShape> out{shape(1, 2)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        collect_field_collision_shapes(c.active, set.positions, set, out);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
