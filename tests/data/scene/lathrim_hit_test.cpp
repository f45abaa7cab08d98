/*
 * Checks how hit-mesh records become HitMesh values, and the triangle and box arithmetic beneath
 * them. hit_test_parse() builds the index from a WbxBuilder and hands it to parse_hit_mesh. A
 * broken hit record fails the whole parse, whereas a record walk that stops early yields the
 * meshes found so far and a logged warning. The last two tests call the triangle and bounds
 * functions directly, without any record.
 */
#include "data/scene/lathrim_hit.hpp"

#include "data/scene/wbx_index.hpp"

#include "support/error_text.hpp"
#include "support/hit_scene.hpp"
#include "support/log_capture.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::f;
using support::ONE;
using support::w;
using support::ZERO;

NativeVec3 hit_test_v3(float x, float y, float z) { return {f(x), f(y), f(z)}; }

std::expected<std::vector<HitMesh>, AssetError> hit_test_parse(const support::WbxBuilder& b) {
    const auto index = parse_wbx_index(b.shared());
    if (!index) return std::unexpected(index.error());
    return parse_hit_mesh(*index);
}

TEST(HitMesh, ReadsARecordTypedByteByByte) {
    std::vector<std::uint8_t> payload = {
        0x07, 0x00, 0x00, 0x00,  // object
        0x2A, 0x00, 0x00, 0x00,  // word1
        0x01, 0x00,              // one group
        0xEE, 0xEE,              // not read
        0x03, 0x00, 0x00, 0x00,  // header vertex count
        0x03, 0x00, 0x00, 0x00,  // the group's vertex count
        0x05, 0x00, 0x00, 0xE0,  // group word: its top three bits give way to the slope class
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (0, 0, 0)
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (1, 0, 0)
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,  // (0, 1, 0)
    };
    // Each vertex takes 12 bytes in each of two blocks, so three vertices need 36 more bytes here.
    // They must be present even though their contents do not matter.
    payload.resize(payload.size() + 36, 0xCC);  // the second per-vertex block is not read
    support::WbxBuilder b;
    b.record(WBX_KIND_HIT_MESH, payload);
    const auto meshes = hit_test_parse(b);
    ASSERT_TRUE(meshes.has_value()) << meshes.error().text();
    ASSERT_EQ(meshes->size(), 1u);
    const HitMesh& mesh = meshes->front();
    EXPECT_EQ(mesh.object, 7u);
    EXPECT_EQ(mesh.word1, 42u);
    ASSERT_EQ(mesh.parts.size(), 1u);
    ASSERT_EQ(mesh.parts[0].triangles.size(), 1u);
    const HitTriangle& t = mesh.parts[0].triangles[0];
    // The group word 0xE0000005 loses its top three bits, which leaves 5, and the floor class
    // 0x20000000 is set in their place.
    EXPECT_EQ(t.attribute, 0x20000005u);  // wound counter-clockwise seen from above: a floor
    EXPECT_EQ(t.normal, hit_test_v3(0, 0, 1));
    EXPECT_EQ(t.c, hit_test_v3(0, 1, 0));
    EXPECT_EQ(t.bounds, (Bounds{hit_test_v3(0, 0, 0), hit_test_v3(1, 1, 0)}));
    EXPECT_EQ(mesh.bounds, t.bounds);
    EXPECT_EQ(mesh.parts[0].bounds, t.bounds);
    // Edge 0 runs from a to b and edge 2 from c back to a: from (0, 1, 0) to the origin, hence
    // length 1 and direction (0, -1, 0).
    EXPECT_EQ(t.edge_lengths[0], ONE);
    EXPECT_EQ(t.edge_lengths[2], ONE);
    EXPECT_EQ(t.edge_directions[2], hit_test_v3(0, -1, 0));

    // Typed the same way: a group count of 0 with a header count of 6 is no mesh; a group of four vertices fails.
    const std::vector<std::uint8_t> no_groups = {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x00, 0x00, 0, 0, 0x06, 0, 0, 0};
    const std::vector<std::uint8_t> four = {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0x00, 0, 0, 0x04, 0, 0, 0,
                                            0x04, 0, 0, 0, 0x00, 0, 0, 0x20};
    support::WbxBuilder skipped;
    skipped.record(WBX_KIND_HIT_MESH, no_groups);
    const auto none = hit_test_parse(skipped);
    ASSERT_TRUE(none.has_value()) << none.error().text();
    EXPECT_TRUE(none->empty());
    support::WbxBuilder broken;
    std::vector<std::uint8_t> four_vertices = four;
    // Four vertices at 24 bytes each need 96. With that space there and the header count also 4,
    // what is left to refuse is that 4 is not a multiple of three.
    four_vertices.resize(four.size() + 96, 0);  // room for all four vertices in both blocks
    broken.record(WBX_KIND_HIT_MESH, four_vertices);
    const auto refused = hit_test_parse(broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "format: invalid Lathrim hit vertex group");
}

TEST(HitMesh, KeepsRecordsInOrderAndSkipsEmptyOnes) {
    const auto floor = support::hit_scene_group(1, {{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}}});
    support::WbxBuilder b;
    b.record(WBX_KIND_OBJECT, support::object_payload(b.current_version(), 0, 0, 0));  // not a hit record
    b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(1, 0, {floor}));
    b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(2, 0, {}, 9));  // no groups: no mesh, count unchecked
    b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(3, 0, {support::HitGroup{}, support::HitGroup{}}));
    b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(4, 0, {floor, floor}));
    const auto meshes = hit_test_parse(b);
    ASSERT_TRUE(meshes.has_value()) << meshes.error().text();
    ASSERT_EQ(meshes->size(), 3u);
    EXPECT_EQ((*meshes)[0].object, 1u);
    // Groups that are all empty still make a mesh, with no triangles and the starting box.
    EXPECT_EQ((*meshes)[1].object, 3u);
    EXPECT_TRUE((*meshes)[1].parts[0].triangles.empty());
    // The starting box is inside out, minimum 2^24 and maximum -2^24, so that the first vertex
    // added can set both ends. Code that reads bounds must expect the minimum above the maximum
    // for a mesh without triangles.
    EXPECT_EQ((*meshes)[1].bounds, (Bounds{{w(0x4B800000), w(0x4B800000), w(0x4B800000)},
                                           {w(0xCB800000), w(0xCB800000), w(0xCB800000)}}));
    EXPECT_EQ((*meshes)[2].parts[0].triangles.size(), 2u);

    support::WbxBuilder none;
    none.record(WBX_KIND_OBJECT, support::object_payload(none.current_version(), 0, 0, 0));
    const auto empty = hit_test_parse(none);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(HitMesh, RefusesBrokenRecordsWithTheirMessages) {
    const auto tri = support::hit_scene_group(0, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    support::HitGroup four = tri;
    four.vertices.push_back(four.vertices[0]);
    support::HitGroup long_count = tri;
    // 6 is a multiple of three, so only the length is wrong: 6 vertices need 144 bytes and the
    // record has 72.
    long_count.count = 6;  // claims twice the vertices the record holds
    support::HitGroup huge = tri;
    huge.count = 0xFFFFFFFD;  // 24 times this overflows 32 bits
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint32_t words;  // 0: as long as the payload
        std::string text;
    } cases[] = {
        {"header count above the groups", support::hit_mesh_payload(0, 0, {tri}, 6), 0,
         "format: Lathrim hit header vertex count disagrees with its groups"},
        {"four vertices", support::hit_mesh_payload(0, 0, {four}), 0, "format: invalid Lathrim hit vertex group"},
        {"group past its record", support::hit_mesh_payload(0, 0, {long_count}), 0,
         "format: invalid Lathrim hit vertex group"},
        {"group count overflowing", support::hit_mesh_payload(0, 0, {huge}), 0,
         "format: invalid Lathrim hit vertex group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::WbxBuilder b;
        b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(9, 0, {tri}));  // a good mesh first: none is kept
        b.record(WBX_KIND_HIT_MESH, c.payload);
        const auto meshes = hit_test_parse(b);
        ASSERT_FALSE(meshes.has_value());
        EXPECT_EQ(meshes.error().text(), c.text);
    }
}

TEST(HitMesh, ChecksEveryReadAgainstTheMember) {
    // A record whose words end the member before its header: the reads run past the member's end.
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint64_t read_width;
        std::uint64_t read_from_end;  // the failing read's offset, counted back from the member's end
    } cases[] = {
        {"no payload", {}, 4, 0},
        {"object and word1 only", support::LeWriter{}.u32(1).u32(2).take(), 2, 0},
        {"no header vertex count", support::LeWriter{}.u32(1).u32(2).u16(1).u16(0).take(), 4, 0},
        {"no group word", support::LeWriter{}.u32(1).u32(2).u16(1).u16(0).u32(3).u32(3).take(), 4, 0},
    };
    // Each payload ends right before the next field to be read, so the failing read starts at the
    // member's end. The fields come in the order object, word1, 16-bit group count, 16 unread
    // bits, header vertex count, group vertex count, group word. In the last case the group claims
    // 3 vertices that are not there, yet the error is the failed read of the group word: that word
    // is read before the vertices are measured against the record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::WbxBuilder b;
        b.record(WBX_KIND_HIT_MESH, c.payload);
        const auto bytes = b.build();
        const auto meshes = hit_test_parse(b);
        ASSERT_FALSE(meshes.has_value());
        EXPECT_EQ(meshes.error().text(),
                  fmt::format("format: read of {} bytes at 0x{:x} runs past the end (0x{:x})", c.read_width,
                              bytes.size() - c.read_from_end, bytes.size()));
    }
}

TEST(HitMesh, KeepsTheMeshesBeforeAStoppedWalkAndSaysSo) {
    const auto tri = support::hit_scene_group(0, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    const struct {
        const char* name;
        std::uint16_t breaking_kind;
    } cases[] = {
        {"unknown record kind", 0x7777},
        {"hit record inside the frame section", WBX_KIND_HIT_MESH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::WbxBuilder b;
        b.name("hitwalk");
        b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(5, 0, {tri}));
        // A hit record is a normal kind and stops the walk only once a frame record stands before
        // it, so this case adds one.
        if (c.breaking_kind == WBX_KIND_HIT_MESH) b.record(WBX_KIND_FRAME, {});
        // The size is taken before the breaking record is added, which makes it that record's
        // start offset and the address the warning has to name.
        const std::size_t stop = b.build().size();
        b.record(c.breaking_kind, support::hit_mesh_payload(6, 0, {tri}));
        support::LogCapture log("ostwend_data::lathrim_hit");
        const auto meshes = hit_test_parse(b);
        ASSERT_TRUE(meshes.has_value()) << meshes.error().text();
        ASSERT_EQ(meshes->size(), 1u);
        EXPECT_EQ(meshes->front().object, 5u);
        EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                                   "warning hitwalk: the record walk stopped at 0x{:x}; hit meshes after it are missing",
                                   stop)});
    }
}

// The class follows the z part of the unit normal of (b - a) x (c - a). The 45 degree slope gives
// (-1, 0, 1), z about 0.707, still a floor; the steeper one gives (-2, 0, 1), z about 0.447, a
// wall; the overhang gives z about -0.866 and class 0x80000000. The exact limits lie between these
// values and are not pinned here.
TEST(HitTriangle, ClassifiesSlopesAndDegenerateTriangles) {
    const struct {
        const char* name;
        std::array<float, 9> v;
        std::uint32_t slope;
    } cases[] = {
        {"counter-clockwise from above", {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0x20000000},
        {"clockwise from above", {0, 0, 0, 0, 1, 0, 1, 0, 0}, 0x80000000},
        {"vertical", {0, 0, 0, 1, 0, 0, 0, 0, 1}, 0x40000000},
        {"rising at 45 degrees", {0, 0, 0, 1, 0, 1, 0, 1, 0}, 0x20000000},
        {"steeper than a floor", {0, 0, 0, 1, 0, 2, 0, 1, 0}, 0x40000000},
        {"overhang at 60 degrees", {0, 0, 0, 0, 1, 0, 1, 0, 0.57735f}, 0x80000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<NativeFloat, 9> v{};
        for (std::size_t i = 0; i < 9; ++i) v[i] = f(c.v[i]);
        // The incoming word has all three top bits set and 0x123 below them, so one comparison
        // shows that old class bits are cleared and the rest is kept.
        EXPECT_EQ(hit_triangle_from_vertices(v, 0xE0000123u).attribute, c.slope | 0x123u);
    }

    // Three points on a line: no normal, a wall, a zero plane term.
    const HitTriangle line = hit_triangle_from_vertices({f(0), f(0), f(0), f(1), f(1), f(1), f(2), f(2), f(2)}, 0);
    // The cross product is zero here, so there is no length to divide by: the normal has to stay
    // zero, and the triangle falls into the wall class.
    EXPECT_EQ(line.normal, (NativeVec3{ZERO, ZERO, ZERO}));
    EXPECT_EQ(line.attribute, 0x40000000u);
    EXPECT_EQ(native_exponent(line.plane), 0u);
}

TEST(HitBounds, ReadExponentZeroAsZeroAndCountTouchingBoxes) {
    // A vertex whose x has exponent 0 extends nothing below a minimum of +0 and counts as 0.
    HitTriangle t = hit_triangle_from_vertices({w(0x80000001), f(0), f(0), f(1), f(0), f(0), f(0), f(1), f(0)}, 0);
    EXPECT_EQ(t.bounds.min[0], w(0x80000001));  // the first vertex starts the box: a zero of its own bits
    Bounds b{hit_test_v3(0, 0, 0), hit_test_v3(0, 0, 0)};
    extend_bounds(b, {w(0x80000001), w(0x00400000), f(-1)});
    // x and y both have exponent 0, so they count as 0 and leave the +0 words of the box as they
    // were; only z = -1 moves the minimum.
    EXPECT_EQ(b, (Bounds{hit_test_v3(0, 0, -1), hit_test_v3(0, 0, 0)}));

    const Bounds unit{hit_test_v3(0, 0, 0), hit_test_v3(1, 1, 1)};
    const struct {
        const char* name;
        Bounds other;
        bool overlap;
    } cases[] = {
        {"inside", {hit_test_v3(0.25f, 0.25f, 0.25f), hit_test_v3(0.5f, 0.5f, 0.5f)}, true},
        {"sharing a face", {hit_test_v3(1, 0, 0), hit_test_v3(2, 1, 1)}, true},
        {"sharing an edge", {hit_test_v3(1, 1, 0), hit_test_v3(2, 2, 1)}, true},
        {"sharing a corner", {hit_test_v3(-1, -1, -1), {w(0x80000000), w(0x00000001), w(0x807FFFFF)}}, true},
        {"apart in x", {hit_test_v3(1.5f, 0, 0), hit_test_v3(2, 1, 1)}, false},
        {"apart in z", {hit_test_v3(0, 0, -2), hit_test_v3(1, 1, -0.5f)}, false},
        {"huge exponent", {hit_test_v3(0, 0, 0), {w(0x7F800000), w(0x7FFFFFFF), f(1)}}, true},
        {"beyond a huge exponent", {{w(0x7F800001), f(0), f(0)}, {w(0x7FFFFFFF), f(1), f(1)}}, false},
    };
    // In the corner case the maximum words 0x80000000, 0x00000001 and 0x807FFFFF all have exponent
    // 0 and read as 0, which touches the unit box at its corner. Words from 0x7F800000 up are
    // ordered as ordinary large numbers; as IEEE NaN, 0x7FFFFFFF would make comparisons false.
    // Each pair is tested both ways, since the argument order must not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bounds_overlap(unit, c.other), c.overlap);
        EXPECT_EQ(bounds_overlap(c.other, unit), c.overlap);
    }
    // The x ranges are one bit apart, ending at 0x7F800000 and starting at 0x7F800001, so the low
    // bits still decide at the top exponent.
    EXPECT_FALSE(bounds_overlap({{w(0x7F800001), f(0), f(0)}, {w(0x7FFFFFFF), f(1), f(1)}},
                                {hit_test_v3(0, 0, 0), {w(0x7F800000), f(1), f(1)}}));
}

}  // namespace
}  // namespace ostwend::data
