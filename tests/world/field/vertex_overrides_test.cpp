/*
 * Checks how collect_vertex_overrides turns each object's lists of packed vertex colours into
 * shared records in a VertexOverrideIndex. For a listed object it takes the lists out of the
 * source and stores a new record, replacing an older one. A listed object without lists leaves the
 * index as it was, and source entries nobody listed stay where they are.
 */
#include "world/field/vertex_overrides.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::world {
namespace {

TEST(VertexOverrideIndex, NumbersEntriesByMeshAndVertexAndSkipsObjectsWithoutLists) {
    LitVertexLists source;
    // Mesh 1 has no vertices but still counts.
    source[7] = {{{0x2010, 0x30}, {0x5040, 0x60}}, {}, {{0xFFEE, 0xDD}}};
    source[9] = {{{1, 2}}};
    source[11] = {{{3, 4}}};  // not one of the clump's objects
    VertexOverrideIndex index;
    const std::uint32_t objects[] = {5, 7, 9};
    collect_vertex_overrides(index, objects, source);

    ASSERT_EQ(index.size(), 2u);
    EXPECT_FALSE(index.contains(5));
    const draw::VertexOverrides& seven = *index.at(7);
    // Each entry is mesh, vertex, colour. The first word gives its low byte first, then its high
    // byte: 0x2010 with 0x30 becomes 0x10, 0x20, 0x30.
    EXPECT_EQ(seven.colours, (std::vector<draw::ColourOverride>{{0, 0, {0x10, 0x20, 0x30}},
                                                               {0, 1, {0x40, 0x50, 0x60}},
                                                               {2, 0, {0xEE, 0xFF, 0xDD}}}));
    EXPECT_TRUE(seven.packed_uvs.empty());
    EXPECT_TRUE(seven.float_uvs.empty());
    EXPECT_TRUE(seven.position_z.empty());
    EXPECT_FALSE(seven.texture.has_value());
    EXPECT_FALSE(seven.frame_capture);
    EXPECT_EQ(index.at(9)->colours, (std::vector<draw::ColourOverride>{{0, 0, {1, 0, 2}}}));
    // Used lists leave the source; the others stay.
    ASSERT_EQ(source.size(), 1u);
    EXPECT_TRUE(source.contains(11));
}

TEST(VertexOverrideIndex, RepeatedObjectKeepsItsFirstRecordAndOldRecordsAreReplaced) {
    const auto old = std::make_shared<const draw::VertexOverrides>();
    VertexOverrideIndex index{{3, old}, {4, old}};
    LitVertexLists source;
    source[3] = {{{0x0102, 0x03}}};
    // The first 3 uses up the lists in the source, so the second 3 finds none and must leave the
    // new record alone.
    const std::uint32_t objects[] = {3, 3, 4};
    collect_vertex_overrides(index, objects, source);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_NE(index.at(3), old);
    EXPECT_EQ(index.at(3)->colours, (std::vector<draw::ColourOverride>{{0, 0, {0x02, 0x01, 0x03}}}));
    EXPECT_EQ(index.at(4), old);  // no lists: its entry is left alone
    EXPECT_TRUE(source.empty());
}

}  // namespace
}  // namespace ostwend::world
