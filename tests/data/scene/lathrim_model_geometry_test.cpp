/*
 * Checks the decoding of model records into rigid, weighted, bound and shadow meshes. models_of()
 * puts a payload into a one-record member of a chosen container version and runs
 * traverse_scene_records over it; version, model flags and mesh words together decide which arrays
 * are read. The decoded arrays are compared with values worked out from the layout, and damaged
 * payloads must fail the whole traversal. The last test covers the rule that turns strip flags
 * into triangles by itself.
 */
#include "data/scene/lathrim_model_geometry.hpp"

#include "data/scene/model.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ostwend::data {
namespace {

using support::LeWriter;
using support::RigidVertex;
using support::parsed_index;
using support::WbxBuilder;
using Triangles = std::vector<std::array<std::uint32_t, 3>>;

// One rigid mesh of four vertices, typed from the record layout (flags 0: normals, colours and UVs present).
const std::vector<std::uint8_t> RIGID_MODEL = {
    0x03, 0x00, 0x00, 0x00,  // object 3
    0x00, 0x00, 0x80, 0x3F,  // vertex scale 1.0
    0x00, 0x00, 0x01, 0x00,  // flags 0, one mesh
    0x05, 0x00, 0x06, 0x00,  // spare a, spare b
    0x00, 0x00, 0x00, 0x00,  // unread byte, padding
    0x11, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // mesh word, material 2, n = 4
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00,  // (1, 2, 3)
    0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F,  // (-1, -32768, 32767)
    0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00,  // (10, 11, 12)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (0, 0, 0); 24 bytes, no padding
    0x40, 0x00, 0x00, 0x01,  0x00, 0x40, 0x00, 0x01,  0x00, 0x00, 0x40, 0x00,  0xC0, 0x00, 0x00, 0x00,  // normals
    0x80, 0x40, 0x20, 0x80,  0x01, 0x02, 0x03, 0x04,  0x00, 0x00, 0x00, 0x00,  0xFF, 0xFF, 0xFF, 0xFF,  // colours
    0x00, 0x01, 0x00, 0x02,  0xFF, 0xFF, 0xFF, 0xFF,  0x00, 0x00, 0x00, 0x00,  0x34, 0x12, 0x78, 0x56,  // UVs
};

std::expected<std::vector<WbxModel>, AssetError> models_of(std::uint32_t version, std::vector<std::uint8_t> payload) {
    // The record header is given 0 words although a payload follows, so the decoder has to find
    // the end of the model from its contents. Plain auto makes builder a value of its own; a
    // reference could outlive the temporary WbxBuilder that starts the chain.
    const auto builder = WbxBuilder{}.version(version).record_with_words(0x0800, 0, std::move(payload));
    return traverse_scene_records(parsed_index(builder));
}

TEST(ModelGeometry, DecodesARigidMeshTypedFromTheLayout) {
    const auto models = models_of(0x96, RIGID_MODEL);
    ASSERT_TRUE(models.has_value()) << models.error().text();
    ASSERT_EQ(models->size(), 1u);
    const WbxModel& model = (*models)[0];
    EXPECT_EQ(model.object, 3u);
    EXPECT_EQ(model.vertex_scale, NATIVE_ONE);
    EXPECT_EQ(model.spare_a, 5);
    EXPECT_EQ(model.spare_b, 6);
    EXPECT_EQ(model.record_start, 104u);
    // 8 bytes of record header and 104 payload bytes (20 model header, 12 mesh header, 24
    // positions, 48 for normals, colours and UVs) put the end at 216, whatever the word count in
    // the header says.
    EXPECT_EQ(model.record_end, 104u + 8 + RIGID_MODEL.size());
    ASSERT_EQ(model.meshes.size(), 1u);
    const ModelMesh& mesh = model.meshes[0];
    EXPECT_EQ(mesh.kind, MeshKind::Rigid);
    EXPECT_EQ(mesh.mesh_word, 0x11u);
    EXPECT_EQ(mesh.material, 2u);
    EXPECT_FALSE(mesh.bound_node.has_value());
    EXPECT_EQ(mesh.positions, (std::vector<std::array<std::int16_t, 3>>{{1, 2, 3}, {-1, -32768, 32767}, {10, 11, 12}, {0, 0, 0}}));
    EXPECT_EQ(mesh.normals, (std::vector<std::array<std::int8_t, 3>>{{64, 0, 0}, {0, 64, 0}, {0, 0, 64}, {-64, 0, 0}}));
    // The flags are the top byte of each normal word: the bytes 40 00 00 01 give normal (64, 0, 0)
    // and flag 1.
    EXPECT_EQ(mesh.strip_flags, (std::vector<std::uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(mesh.colours, (std::vector<std::array<std::uint8_t, 4>>{{0x80, 0x40, 0x20, 0x80}, {1, 2, 3, 4}, {0, 0, 0, 0}, {255, 255, 255, 255}}));
    EXPECT_EQ(mesh.uvs, (std::vector<std::array<std::uint16_t, 2>>{{0x0100, 0x0200}, {0xFFFF, 0xFFFF}, {0, 0}, {0x1234, 0x5678}}));
    EXPECT_EQ(mesh.triangles, (Triangles{{1, 0, 2}, {1, 2, 3}}));
}

TEST(ModelGeometry, FollowsTheFlagsOfTheContainerVersion) {
    const std::vector<RigidVertex> vertices = {{.x = 1, .strip = 1, .colour = 0x80808080u, .uv = 0x00200010u},
                                               {.x = 2, .strip = 1, .colour = 0x80808080u, .uv = 0x00200010u},
                                               {.x = 3, .colour = 0x80808080u, .uv = 0x00200010u}};
    // The stored flags go into the model header, while the mesh bytes are laid out by the
    // effective flags. Without the version rule, 0x0600 at version 0x96 would lose the colours and
    // UVs that the payload does hold.
    const auto one_mesh = [&](std::uint16_t stored, std::uint16_t effective) {
        LeWriter meshes;
        support::write_rigid_mesh(meshes, effective, 0, 0, vertices);
        return support::model_payload(0, 0, stored, 1, meshes.take());
    };
    const struct {
        const char* name;
        std::uint32_t version;
        std::uint16_t stored, effective;
        std::size_t normals, colours, uvs, triangles;
    } cases[] = {
        {"0x0600 below 0x100 counts as 0", 0x96, 0x0600, 0x0000, 3, 3, 3, 1},
        {"0x0600 from 0x100 drops colours and UVs", 0x100, 0x0600, 0x0600, 3, 0, 0, 1},
        {"bit 0 skips colours without keeping them", 0x96, 0x0001, 0x0001, 3, 0, 3, 1},
        {"bit 6 drops normals and triangles", 0x96, 0x0040, 0x0040, 0, 3, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto models = models_of(c.version, one_mesh(c.stored, c.effective));
        ASSERT_TRUE(models.has_value()) << models.error().text();
        const WbxModel& model = (*models)[0];
        EXPECT_EQ(model.flags, c.effective);
        const ModelMesh& mesh = model.meshes[0];
        EXPECT_EQ(mesh.positions.size(), 3u);
        EXPECT_EQ(mesh.normals.size(), c.normals);
        // Strip flags sit in the normal words, so a mesh without normals has none, and no
        // triangles can be built although the positions remain.
        EXPECT_EQ(mesh.strip_flags.size(), c.normals);
        EXPECT_EQ(mesh.colours.size(), c.colours);
        EXPECT_EQ(mesh.uvs.size(), c.uvs);
        EXPECT_EQ(mesh.triangles.size(), c.triangles);
    }
}

TEST(ModelGeometry, DecodesWeightedAndBoundBodies) {
    LeWriter w;
    // Weighted mesh: material 9, n (unused) 7, three entries in two groups.
    w.u32(9).u32(7).u32(3);
    // The last byte of an entry packs three values: bit 0 is bit 8 of the weight, bit 1 ends the
    // group, and the rest is the bone. 0x7B has both low bits set: weight 0x100 + 0x34 = 308, end
    // of group, bone 0x7B >> 2 = 30.
    w.i16(1).i16(2).i16(3).u8(0x34).u8(0x7B);    // weight 0x134, end, bone 30
    w.i16(-1).i16(0).i16(5).u8(0x00).u8(0x01);   // full weight 256 on bone 0, open
    w.i16(4).i16(4).i16(4).u8(0x80).u8(0x06);    // weight 128, end, bone 1
    w.u32(0x00C04000u).u32(0x01000040u).u32(0x07400000u);  // normal words; strip flag in the top byte
    w.u32(0xF123F456u).u32(0x00020001u);                   // UVs masked with 0x0FFF
    // Bound mesh: material 4, n = 2, m = 0, bone 12.
    w.u32(4).u32(2).u32(0).u32(12);
    w.i16(7).i16(8).i16(9).i16(-7).i16(-8).i16(-9);
    w.u32(0x00000040u).u32(0x00004000u);
    w.u32(0xFFFFFFFFu).u32(0x10011002u);
    const auto models = models_of(0x96, support::model_payload(1, 0, 0x0004, 2, w.take()));
    ASSERT_TRUE(models.has_value()) << models.error().text();
    const auto& weighted = (*models)[0].meshes[0];
    EXPECT_EQ(weighted.kind, MeshKind::Weighted);
    EXPECT_EQ(weighted.material, 9u);
    EXPECT_FALSE(weighted.mesh_word.has_value());
    ASSERT_EQ(weighted.influence_groups.size(), 1u + 1u);
    EXPECT_EQ(weighted.influence_groups[0],
              (std::vector<WeightedInfluence>{{.weight = 308, .position = {1, 2, 3}, .bone = 30, .normal = {0, 64, -64}}}));
    EXPECT_EQ(weighted.influence_groups[1],
              (std::vector<WeightedInfluence>{{.weight = 256, .position = {-1, 0, 5}, .bone = 0, .normal = {64, 0, 0}},
                                              {.weight = 128, .position = {4, 4, 4}, .bone = 1, .normal = {0, 0, 64}}}));
    // There is one strip flag per group, not per entry: the entries of the second group have top
    // bytes 0x01 and 0x07, and the last one counts.
    EXPECT_EQ(weighted.strip_flags, (std::vector<std::uint8_t>{0x00, 0x07}));
    EXPECT_TRUE(weighted.normals.empty());
    EXPECT_TRUE(weighted.positions.empty());
    // UVs also come once per group. 0xF123F456 splits into 0xF456 and 0xF123, low half first, and
    // the mask leaves 0x0456 and 0x0123.
    EXPECT_EQ(weighted.uvs, (std::vector<std::array<std::uint16_t, 2>>{{0x0456, 0x0123}, {0x0001, 0x0002}}));

    const auto& bound = (*models)[0].meshes[1];
    EXPECT_EQ(bound.kind, MeshKind::Bound);
    EXPECT_EQ(bound.bound_node, 12u);
    EXPECT_EQ(bound.material, 4u);
    EXPECT_EQ(bound.positions, (std::vector<std::array<std::int16_t, 3>>{{7, 8, 9}, {-7, -8, -9}}));
    EXPECT_EQ(bound.normals, (std::vector<std::array<std::int8_t, 3>>{{64, 0, 0}, {0, 64, 0}}));
    EXPECT_EQ(bound.uvs, (std::vector<std::array<std::uint16_t, 2>>{{0x0FFF, 0x0FFF}, {0x0002, 0x0001}}));
}

TEST(ModelGeometry, DecodesShadowBodies) {
    LeWriter w;
    support::write_shadow_body(w, {}, {}, 9);  // v = 0: 8 bytes, c ignored
    support::write_shadow_body(w, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}}, 5);  // one triple
    const auto models = models_of(0x96, support::model_payload(0, 0, 0x0008, 2, w.take()));
    ASSERT_TRUE(models.has_value()) << models.error().text();
    const auto& meshes = (*models)[0].meshes;
    ModelMesh empty_shadow;
    empty_shadow.kind = MeshKind::Shadow;
    // Comparing the whole mesh shows that a body without vertices sets nothing but the kind. Its
    // count of 9 must not make the reader skip ahead, or the next body would be read from the
    // wrong place.
    EXPECT_EQ(meshes[0], empty_shadow);
    EXPECT_EQ(meshes[1].kind, MeshKind::Shadow);
    EXPECT_EQ(meshes[1].positions.size(), 4u);
    EXPECT_EQ(meshes[1].triangles, (Triangles{{0, 1, 2}}));
    EXPECT_FALSE(meshes[1].material.has_value());

    // A deformable shadow mesh carries its mesh word and material.
    LeWriter d;
    // 0x000A joins the shadow bit 0x0008 with the deformable bit 0x0002, so five words stand
    // before the shadow body; the first two are mesh word and material.
    d.u32(0x77).u32(5).u32(0).u32(0).u32(0);
    support::write_shadow_body(d, {{1, 1, 1}}, {{0, 0, 0}});
    const auto deformable = models_of(0x96, support::model_payload(0, 0, 0x000A, 1, d.take()));
    ASSERT_TRUE(deformable.has_value()) << deformable.error().text();
    EXPECT_EQ((*deformable)[0].meshes[0].mesh_word, 0x77u);
    EXPECT_EQ((*deformable)[0].meshes[0].material, 5u);
}

TEST(ModelGeometry, RejectsBrokenRecords) {
    LeWriter bad_index;
    support::write_shadow_body(bad_index, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}});
    LeWriter open_group;
    // The entry's last byte 0x01 leaves the end bit 0x02 clear, so the group is still open when
    // the one announced entry is used up.
    open_group.u32(0).u32(1).u32(1).i16(0).i16(0).i16(0).u8(0).u8(0x01).u32(0);
    LeWriter short_rigid;
    short_rigid.u32(0).u32(0).u32(2).zeros(12);  // positions present, normal words missing
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
        const char* text;
    } cases[] = {
        {"shadow index = v", support::model_payload(0, 0, 0x0008, 1, bad_index.take()),
         "format: Lathrim model geometry: shadow index outside vertex array"},
        {"last entry without end bit", support::model_payload(0, 0, 0x0004, 1, open_group.take()),
         "format: Lathrim model geometry: incomplete scene record traversal"},
        {"deformable without body", support::model_payload(0, 0, 0x0002, 1, std::vector<std::uint8_t>(20, 0)),
         "format: Lathrim model geometry: incomplete scene record traversal"},
        {"truncated rigid mesh", support::model_payload(0, 0, 0, 1, short_rigid.take()),
         "format: Lathrim model geometry: incomplete scene record traversal"},
        {"huge vertex count", support::model_payload(0, 0, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         "format: Lathrim model geometry: incomplete scene record traversal"},
        {"short header", std::vector<std::uint8_t>(16, 0),
         "format: Lathrim model geometry: incomplete scene record traversal"},
    };
    // Running out of bytes gives the same message wherever it happens: a model header of 16 bytes
    // instead of 20, the five words of a deformable mesh with no body after them, or 0xFFFFFFFF
    // vertices announced with none following.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto models = models_of(0x96, c.payload);
        ASSERT_FALSE(models.has_value());
        EXPECT_EQ(models.error().text(), c.text);
    }
}

// Flag 0 at vertex i makes a triangle of i - 2, i - 1 and i; flag 1 makes none. The first two
// vertices never finish a triangle, whatever their flags. {1, 1, 0, 0} gives 1 0 2 with its first
// pair swapped, then 1 2 3 unswapped. In {1, 0, 0, 1, 0} the triangle at vertex 4 is 2 3 4,
// unswapped, while the one at vertex 2 is swapped, so whether the vertex index is even does not by
// itself decide the winding.
TEST(StripTriangles, AlternatesWindingWithinEachStrip) {
    const struct {
        std::vector<std::uint8_t> flags;
        Triangles triangles;
    } cases[] = {
        {{1, 1, 0, 0}, {{1, 0, 2}, {1, 2, 3}}},
        {{0, 0, 0}, {{1, 0, 2}}},
        {{1, 1, 0, 0, 1, 1, 0}, {{1, 0, 2}, {1, 2, 3}, {5, 4, 6}}},
        {{1, 0, 0, 1, 0}, {{1, 0, 2}, {2, 3, 4}}},
        {{0, 0}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.flags));
        EXPECT_EQ(strip_triangles(c.flags), c.triangles);
    }
}

}  // namespace
}  // namespace ostwend::data
