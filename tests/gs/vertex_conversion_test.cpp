/*
 * Checks how model draws become GPU vertices and index lists, first step by step with hand-worked
 * numbers and then through whole conversions. Vertices pass through transform or skinning,
 * lighting, assembly with texture coordinates and emission to clip space; triangles are kept,
 * clipped at the near plane or dropped. The last tests feed seeded random meshes and draws to the
 * fused, four-lane and pooled conversions and expect the bytes of convert_model_draw_by_steps.
 * Requests hold a pointer to the loaded models, which must stay alive until the conversion
 * returns.
 */
#include "gs/vertex_conversion.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "support/gs_builders.hpp"

namespace ostwend::gs {
namespace {

using support::IDENTITY_MATRIX;

// A stored 4096 at scale 1/4096 is 1.0, and the transform multiplies depth by 16, so the second
// vertex ends at z = 16. Normals are stored with 64 as one unit.
TEST(VertexSteps, RigidTransformScalesPositionsAndDepth) {
    const std::vector<std::array<std::int16_t, 3>> positions{{4096, 0, 0}, {0, 0, 4096}};
    const std::vector<std::array<std::int8_t, 3>> normals{{64, 0, 0}};
    std::vector<std::array<float, 4>> out(2);
    std::vector<std::array<float, 3>> out_normals(2);
    transform_rigid_vertices(positions, normals, 1.0f / 4096.0f, IDENTITY_MATRIX, nullptr, 0, 2, out, out_normals);
    EXPECT_EQ(out[0], (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(out[1], (std::array<float, 4>{0, 0, 16, 1}));
    EXPECT_EQ(out_normals[0], (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(out_normals[1], (std::array<float, 3>{0, 0, 0}));  // no normal stored

    // Without x the normal (1, 0, 0) becomes zero and has to stay zero, as dividing by its length
    // would give NaN. The doubled normal below is 2 long and must come back to unit length.
    const NormalMatrix collapsing{0, 0, 0, 0, 1, 0, 0, 0, 1};
    const NormalMatrix doubling{2, 0, 0, 0, 2, 0, 0, 0, 2};
    transform_rigid_vertices(positions, normals, 1.0f / 4096.0f, IDENTITY_MATRIX, &collapsing, 0, 1, out, out_normals);
    EXPECT_EQ(out_normals[0], (std::array<float, 3>{0, 0, 0}));
    transform_rigid_vertices(positions, normals, 1.0f / 4096.0f, IDENTITY_MATRIX, &doubling, 0, 1, out, out_normals);
    EXPECT_EQ(out_normals[0], (std::array<float, 3>{1, 0, 0}));
}

TEST(VertexSteps, SkinningBlendsBonesAndUnitNormals) {
    const auto mesh = support::weighted_strip_mesh(1);
    const draw::Matrix4 shifted{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 0, 0, 1};
    const std::vector<draw::Matrix4> bones{IDENTITY_MATRIX, shifted};
    const std::vector<std::vector<data::WeightedInfluence>> groups{mesh.influence_groups[0], {}};
    std::vector<std::array<float, 4>> out(2);
    std::vector<std::array<float, 3>> normals(2);
    skin_weighted_vertices(groups, 1.0f, bones, {}, false, IDENTITY_MATRIX, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 2, out,
                           normals);
    // Half of (0, 0, 0) and half of (0, 0, 64) moved by 8 in x: (4, 0, 32); z times 16.
    EXPECT_EQ(out[0], (std::array<float, 4>{4, 0, 512, 1}));
    // Equal x and y shares of a unit-length normal are 1 / sqrt(2). The blend has been brought
    // back to length 1; a plain average of two different unit normals would be shorter.
    EXPECT_FLOAT_EQ(normals[0][0], 0.70710677f);
    EXPECT_FLOAT_EQ(normals[0][1], 0.70710677f);
    // With no influence nothing is added up, so w stays 0 as well, unlike the w of 1 a rigid
    // vertex gets under the identity matrix.
    EXPECT_EQ(out[1], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(normals[1], (std::array<float, 3>{0, 0, 0}));
}

TEST(VertexSteps, LightingSaturatesAtUnitIntensityOnly) {
    const std::vector<std::array<float, 3>> normals{{0, 0, 1}, {0, 0, 1}};
    LightBlock lights;
    lights.directions[0] = {0, 0, 1};
    lights.colours[0] = {1.0f, 0.5f, 0.0f};
    // Red sums to more than 1 and is held at 128. Blue gets -1 from the ambient and stays at -128,
    // as nothing holds it at 0. Green has no ambient, and the light's 0.5 met head on gives 32.
    // Alpha is 128 times the factor 0.5.
    lights.ambient = {1.0f, 0.0f, -1.0f};
    std::vector<std::array<float, 4>> out(2);
    light_vertices(normals, &lights, {}, 0.5f, 0, 1, out);
    EXPECT_EQ(out[0], (std::array<float, 4>{128, 32, -128, 64}));

    const std::vector<std::array<std::uint8_t, 4>> colours{{10, 20, 30, 101}};
    // Without lights the stored colours pass unscaled and the factor acts on alpha alone: 101 *
    // 0.5 = 50.5, truncated to 50. A vertex without a colour starts from 128 in each channel.
    light_vertices(normals, nullptr, colours, 0.5f, 0, 2, out);
    EXPECT_EQ(out[0], (std::array<float, 4>{10, 20, 30, 50}));
    EXPECT_EQ(out[1], (std::array<float, 4>{128, 128, 128, 64}));  // past the colour list
}

TEST(VertexSteps, AssemblyAddsTheTextureOffset) {
    const std::vector<std::array<float, 4>> positions(3), colours(3);
    // Packed coordinates have eight fraction bits: 256 is 1.0 and 384 is 1.5.
    const std::vector<std::array<std::uint16_t, 2>> packed{{256, 384}, {0, 0}};
    const std::vector<std::array<float, 2>> floats{{0.25f, 0.75f}};
    std::vector<AssembledVertex> out(3);
    assemble_model_vertices(positions, colours, {}, packed, {0, 0}, 0, 1, out);
    EXPECT_EQ(out[0].uv, (std::array<float, 2>{1.0f, 1.5f}));
    // A float coordinate wins over the packed one of its vertex: 0.25 + 0.5 = 0.75 and 0.75 + 0.25
    // = 1.0. Vertex 1 lies past the float list and has packed zeros, so the offset is all that
    // remains.
    assemble_model_vertices(positions, colours, floats, packed, {0.5f, 0.25f}, 0, 3, out);
    EXPECT_EQ(out[0].uv, (std::array<float, 2>{0.75f, 1.0f}));
    EXPECT_EQ(out[1].uv, (std::array<float, 2>{0.5f, 0.25f}));
    EXPECT_EQ(out[2].uv, (std::array<float, 2>{0.5f, 0.25f}));  // no coordinate at all
}

TEST(VertexSteps, GsVerticesLandOnRenderPixelCentres) {
    // Fog is computed from w as scale * w + offset; the w of 1 and 200 below reach both ends of
    // its range.
    const FogBlock fog{.scale = 2.0f, .offset = -1.5f, .min = 0.0f, .max = 300.0f};
    const std::vector<AssembledVertex> in{
        {{0, 0, 0, 1}, {1, 2, 3, 4}, {0.5f, 0.25f}},
        {{0, 0, 4294967296.0f, 1}, {}, {}},
        {{0, 0, -5, 1}, {}, {}},
        {{0, 0, 0, 200}, {}, {}},
    };
    std::vector<GpuVertex> out(4);
    emit_gs_vertices(in, {512, 448, 1}, 0x1234, 0xFF000000, &fog, 0, 4, out);
    // Frame x = 0 lands half a pixel inside the left edge: (0 + 0.5) / 512 * 2 - 1 = -1 + 1/512.
    // Clip y points up while frame y points down, hence the swapped signs.
    EXPECT_FLOAT_EQ(out[0].clip[0], -1.0f + 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(out[0].clip[1], 1.0f - 1.0f / 448.0f);
    EXPECT_EQ(out[0].clip[3], 1.0f);
    EXPECT_EQ(out[0].params, 0x1234u);
    EXPECT_EQ(out[0].fog, 0xFF000000u);
    EXPECT_EQ(out[0].fog_f, 0.0f);  // 2 - 1.5 truncates to 0
    EXPECT_EQ(out[1].clip[2], 1.0f);
    EXPECT_EQ(out[2].clip[2], 0.0f);
    EXPECT_EQ(out[3].fog_f, 255.0f);  // 398.5 held to the fog maximum, then to 255

    // At render scale 2 a pixel is half as wide, so the distance to its centre halves to 1/1024. A
    // null fog block gives fog 0.
    emit_gs_vertices(in, {512, 448, 2}, 0, 0, nullptr, 0, 1, out);
    EXPECT_FLOAT_EQ(out[0].clip[0], -1.0f + 1.0f / 1024.0f);
    EXPECT_EQ(out[0].fog_f, 0.0f);
}

TEST(ObjectParams, PackTheDrawState) {
    ModelDrawRecord d = support::model_draw_of(1, 3);
    // The reference does not show in the first set of words, where object 1 has 0. It appears from
    // bit 8 once alpha_method is set.
    d.objects[1].alpha_reference = 0x40;
    // A failed texture falls back on the draw's own, the third argument: with None there object 1
    // gets no texture bits, with Resolved further down it gets TEXTURED.
    const std::vector<TextureResolution> textures{TextureResolution::Resolved, TextureResolution::Failed,
                                                  TextureResolution::None};
    d.texture_function = 2;
    d.tcc = 1;
    EXPECT_EQ(object_params_words(d.objects, textures, TextureResolution::None, d, 1.0f),
              (std::vector<std::uint32_t>{0b1110, 0, 0}));

    d.texture_function = 4;
    d.alpha_method = 6;
    d.alpha_fail = 3;
    d.fog = FogBlock{};
    const auto words = object_params_words(d.objects, textures, TextureResolution::Resolved, d, 1.0f);
    const std::uint32_t state = 6u << 5 | 3u << 16 | params::ALPHA_TEST | params::FOG | params::VERTEX_FOG;
    EXPECT_EQ(words[0], params::TEXTURED | params::GREYSCALE | state);
    EXPECT_EQ(words[1], params::TEXTURED | params::GREYSCALE | state | 0x40u << 8);

    // A fog word takes the place of the fog block still set above: FOG stays and VERTEX_FOG goes.
    // Subtracting clears the bit correctly because state holds it.
    d.fog_word = 0x11223344;
    auto overrides = std::make_shared<VertexOverrides>();
    overrides->frame_capture = true;
    overrides->float_uvs.push_back({});
    d.overrides = overrides;
    EXPECT_EQ(object_params_words(d.objects, textures, TextureResolution::None, d, 1.0f)[2],
              (state - params::VERTEX_FOG) | params::CAPTURE_CLIP);
    // The same float coordinates raise FLOAT_UV_OVERRIDES for a last argument of 0.75 but not for
    // 1.0.
    EXPECT_EQ(object_params_words(d.objects, textures, TextureResolution::None, d, 0.75f)[2],
              (state - params::VERTEX_FOG) | params::CAPTURE_CLIP | params::FLOAT_UV_OVERRIDES);
}

TEST(ObjectParams, FogColourWord) {
    ModelDrawRecord d;
    EXPECT_EQ(fog_colour_word(d), 0u);
    d.fog = FogBlock{.colour = {0x10, 0x20, 0x30}};
    EXPECT_EQ(fog_colour_word(d), 0xFF302010u);
    // The fog word again wins over the block. It is rotated right by eight bits: the lowest byte,
    // DD, moves to the top and AABBCC shifts down.
    d.fog_word = 0xAABBCCDD;
    EXPECT_EQ(fog_colour_word(d), 0xDDAABBCCu);
}

// Shares model 1, with four meshes to draw, and model 2, a morph target for the first of them.
class ModelConversion : public ::testing::Test {
protected:
    void SetUp() override {
        models.emplace(1, support::model_of({support::rigid_strip_mesh(6), support::weighted_strip_mesh(5),
                                              support::rigid_strip_mesh(2048, 16), support::weighted_strip_mesh(1500)}));
        auto target = support::model_of({support::rigid_strip_mesh(6, 640)});
        models.emplace(2, std::move(target));
    }

    // Builds a request that points to the fixture's models. An empty word list becomes one
    // TEXTURED word per object, counted before d is moved into the result.
    ConversionRequest request(ModelDrawRecord d, std::vector<std::uint32_t> words = {}) {
        if (words.empty()) words.assign(d.objects.size(), params::TEXTURED);
        return {std::nullopt, std::move(d), std::move(words), &models};
    }

    LoadedModels models;
};

// Model 7 is not loaded, yet the result keeps the draw and one empty entry per object, so results
// still match objects by position.
TEST_F(ModelConversion, DrawsOfUnloadedModelsOrMissingObjectsGiveEmptyObjects) {
    auto d = support::model_draw_of(7, 2);
    const auto unloaded = convert_model_draw(request(d), {});
    ASSERT_EQ(unloaded.objects.size(), 2u);
    EXPECT_TRUE(unloaded.objects[0].vertices.empty());
    EXPECT_EQ(unloaded.draw, d);

    d.model = 1;
    d.objects[1].geometry_object = 99;
    const auto partial = convert_model_draw(request(d), {});
    EXPECT_EQ(partial.objects[0].vertices.size(), 6u);
    // Six strip vertices make four triangles. Every second one has its first two corners swapped,
    // (1, 0, 2) and then (1, 2, 3), so that all wind the same way.
    EXPECT_EQ(partial.objects[0].indices, (ConversionList<std::uint32_t>{1, 0, 2, 1, 2, 3, 3, 2, 4, 3, 4, 5}));
    EXPECT_TRUE(partial.objects[1].vertices.empty());
    EXPECT_TRUE(partial.objects[1].indices.empty());
}

TEST_F(ModelConversion, OverridesReplaceTheirVerticesOnly) {
    auto d = support::model_draw_of(1, 1);
    auto overrides = std::make_shared<VertexOverrides>();
    // Entries are object, vertex and value. Vertex 99 is past the mesh and object 3 past the draw,
    // so both are passed over, as is object 42 below.
    overrides->position_z = {{0, 1, 2}, {0, 99, 5}, {3, 0, 1}};
    overrides->colours = {{0, 2, {200, 201, 202}}};
    // The packed word holds u in its low half and v in its high half: 0x0100 is 1.0 and 0x0200 is
    // 2.0.
    overrides->packed_uvs = {{0, 3, 0x0200'0100u}, {42, 0, 1}};
    overrides->float_uvs = {{0, 4, 0.125f, 0.5f}};
    d.overrides = overrides;
    const auto plain = convert_model_draw(request(support::model_draw_of(1, 1)), {});
    const auto changed = convert_model_draw(request(d), {});
    const auto& before = plain.objects[0].vertices;
    const auto& after = changed.objects[0].vertices;
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after[1].clip[2], before[1].clip[2]);
    EXPECT_EQ((std::array<float, 4>{after[2].colour[0], after[2].colour[1], after[2].colour[2], after[2].colour[3]}),
              (std::array<float, 4>{200, 201, 202, 128}));
    EXPECT_EQ(after[3].uv[0], 1.0f);
    EXPECT_EQ(after[3].uv[1], 2.0f);
    // Without bit 25 the float coordinates stay unused.
    EXPECT_EQ(after[4].uv[0], before[4].uv[0]);
    // The overrides are the same as before; the object's parameter word decides whether their
    // float coordinates are used.
    const auto with_float_uvs = convert_model_draw(request(d, {params::TEXTURED | params::FLOAT_UV_OVERRIDES}), {});
    EXPECT_EQ(with_float_uvs.objects[0].vertices[4].uv[0], 0.125f);
    EXPECT_EQ(with_float_uvs.objects[0].vertices[4].uv[1], 0.5f);
    EXPECT_EQ(after[5], before[5]);
}

TEST_F(ModelConversion, MorphWeightsOfLoadedModelsMoveThePositions) {
    auto d = support::model_draw_of(1, 1);
    // Model 99 is not loaded, so its weight is left out and one resolved weight remains.
    d.morph_weights = {{2, 1.0f}, {99, 1.0f}};
    const auto morphed = convert_model_draw(request(d), {});
    const auto plain = convert_model_draw(request(support::model_draw_of(1, 1)), {});
    // The target's z of 640 (scale 1/4096, times 16 for depth) over the plain z of 0.
    EXPECT_GT(morphed.objects[0].vertices[0].clip[2], plain.objects[0].vertices[0].clip[2]);
    EXPECT_EQ(morphed.objects[0].vertices[0].clip[0], plain.objects[0].vertices[0].clip[0]);
    EXPECT_EQ(resolve_morph_weights(d.morph_weights, models).size(), 1u);
}

TEST_F(ModelConversion, TrianglesCrossingTheNearPlaneAreClippedOrDropped) {
    // One triangle whose third corner lies behind w = 8.
    auto mesh = support::rigid_strip_mesh(3);
    mesh.positions[2] = {0, 0, 4096};
    models[3] = support::model_of({mesh});
    auto d = support::model_draw_of(3, 1);
    // w = 16 - 12 z: 16 for the first two corners, 4 for the third (z = 1 after scaling).
    d.model_matrix = IDENTITY_MATRIX;
    d.model_matrix[11] = -12.0f;
    d.model_matrix[15] = 16.0f;
    const auto clipped = convert_model_draw(request(d), {});
    const auto& object = clipped.objects[0];
    // The quad left in front: two fan triangles of three new vertices each after the three originals.
    ASSERT_EQ(object.vertices.size(), 9u);
    EXPECT_EQ(object.indices, (ConversionList<std::uint32_t>{3, 4, 5, 6, 7, 8}));
    for (std::size_t i = 3; i < 9; ++i) EXPECT_GE(object.vertices[i].clip[3], NEAR_W);
    EXPECT_EQ(object.vertices[3], object.vertices[6]);  // both fan triangles start at the first corner
    // Culling counts any w above 0 as visible: the triangle is drawn whole, unclipped.
    d.cull = true;
    EXPECT_EQ(convert_model_draw(request(d), {}).objects[0].indices, (ConversionList<std::uint32_t>{1, 0, 2}));
}

TEST_F(ModelConversion, ConvertedRequestsPassThrough) {
    ConvertedModel done{{ConvertedMesh{{GpuVertex{}}, {0, 0, 0}}}, {640, 480, 3}, support::model_draw_of(1, 1)};
    // The finished model brings its own 640 x 480 target, which must come back in place of the one
    // passed to the call. It is copied into the request, so done can still be compared after the
    // move.
    ConversionRequest passing{done, support::model_draw_of(1, 1), {}, &models};
    const auto result = convert_model_draw(std::move(passing), {});
    EXPECT_EQ(result.objects, done.objects);
    EXPECT_EQ(result.target, (FrameExtent{640, 480, 3}));
}

// One triangle whose corners are (frame x, frame y, w); the matrix sends position (x, y, z) to (x, y, 0, z).
struct Corner {
    // The defaults put a corner in view: (10, 10) on the frame with w = 16, twice the near plane's
    // 8.
    std::int16_t px = 10, py = 10;
    std::int16_t w = 16;
};

// Positions are stored as (px * w, py * w, w), and dividing by w brings the frame coordinates
// back: 10 * 16 = 160, and 160 / 16 = 10. The products must fit 16 bits; -1793 * 16 = -28688 does.
data::WbxModel triangle_model(const std::array<Corner, 3>& corners, data::MeshKind kind = data::MeshKind::Rigid) {
    data::ModelMesh mesh;
    mesh.kind = kind;
    for (const Corner& c : corners)
        mesh.positions.push_back({static_cast<std::int16_t>(c.px * c.w), static_cast<std::int16_t>(c.py * c.w), c.w});
    mesh.triangles = {{0, 1, 2}};
    data::WbxModel model = support::model_of({mesh});
    model.vertex_scale = data::NativeFloat{0x45800000u};  // 4096: a position step is one unit
    return model;
}

ModelDrawRecord triangle_draw() {
    ModelDrawRecord d = support::model_draw_of(1, 1);
    // Position z feeds w and nothing feeds depth, so depth is 0 for every corner and the near and
    // far cases depend on w alone.
    d.model_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    d.bone_matrices.clear();
    return d;
}

TEST(ModelMesh, KeepsWhatTheGsWouldDrawAndClipsTheRest) {
    // A visible triangle keeps its three vertices. One that reaches the clipper gets new vertices
    // after the originals, three for each fan triangle: 3 + 3 = 6 for one, 3 + 6 = 9 for a quad.
    // Corners may coincide, since triangles without area are not dropped.
    const struct {
        const char* name;
        // The unculled corner at x = -1793 gives 6 vertices and not 9: it sends the triangle to
        // the clipper, which cuts by w and so leaves it whole.
        std::array<Corner, 3> corners;
        // With culling a triangle is drawn whole or dropped: w = 1 passes although it is nearer
        // than 8, while w = -4 or a corner outside the drawing area drops it.
        bool cull;
        // The limit is held against the last corner's w: at 100, corners with w of 4, 12 and 200
        // give nothing, while 200, 12 and 4 are clipped as usual.
        float far_limit;
        // When no triangle is left the original vertices go too, so a dropped triangle gives 0 and
        // not 3.
        std::size_t vertices;                // 0: an empty mesh
        std::vector<std::uint32_t> indices;
    } cases[] = {
        {"wholly visible", {}, false, 1000, 3, {0, 1, 2}},
        {"wholly behind the near plane", {{{10, 10, 4}, {10, 10, 4}, {10, 10, 4}}}, false, 1000, 0, {}},
        {"one corner behind: a quad of two fan triangles", {{{10, 10, 4}, {10, 10, 12}, {10, 10, 12}}}, false, 1000,
         9, {3, 4, 5, 6, 7, 8}},
        {"at w = 8: not visible but inside for clipping", {{{10, 10, 8}, {10, 10, 8}, {10, 10, 8}}}, false, 1000, 6,
         {3, 4, 5}},
        {"culling drops a triangle reaching behind the eye", {{{10, 10, -4}, {10, 10, 12}, {10, 10, 12}}}, true, 1000,
         0, {}},
        {"culling keeps any w above 0", {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}, true, 1000, 3, {0, 1, 2}},
        {"culling drops a corner outside the drawing area", {{{-1793, 10, 16}, {10, 10, 16}, {10, 10, 16}}}, true,
         1000, 0, {}},
        {"a corner outside the drawing area is clipped", {{{-1793, 10, 16}, {10, 10, 16}, {10, 10, 16}}}, false,
         1000, 6, {3, 4, 5}},
        {"far limit at the last corner", {{{10, 10, 4}, {10, 10, 12}, {10, 10, 200}}}, false, 100, 0, {}},
        {"far limit ignores farther earlier corners", {{{10, 10, 200}, {10, 10, 12}, {10, 10, 4}}}, false, 100, 9,
         {3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedModels models;
        models.emplace(1, triangle_model(c.corners));
        ModelDrawRecord d = triangle_draw();
        d.cull = c.cull;
        d.far_limit = c.far_limit;
        const auto converted = convert_model_draw({std::nullopt, d, {params::TEXTURED}, &models}, {});
        ASSERT_EQ(converted.objects.size(), 1u);
        EXPECT_EQ(converted.objects[0].vertices.size(), c.vertices);
        EXPECT_EQ(std::vector<std::uint32_t>(converted.objects[0].indices.begin(), converted.objects[0].indices.end()),
                  c.indices);
    }
}

TEST(ModelMesh, BonesPastTheDrawsListPlaceByTheObjectMatrix) {
    const std::array<Corner, 3> corners{};
    LoadedModels models;
    models.emplace(1, triangle_model(corners));
    data::WbxModel bound = triangle_model(corners, data::MeshKind::Bound);
    // The draw has one bone, so node 5 is past its list and the object's matrix is used. Falling
    // back on bone 0, the identity, would leave w at 1, behind the near plane, and give an empty
    // mesh.
    bound.meshes[0].bound_node = 5;
    models.emplace(2, bound);
    LightBlock lights;
    lights.directions[0] = {0, 0, 1};
    lights.colours[0] = {1, 1, 1};
    auto d = triangle_draw();
    d.bone_matrices = {support::IDENTITY_MATRIX};
    d.lights = lights;
    const auto rigid = convert_model_draw({std::nullopt, d, {params::TEXTURED}, &models}, {});
    d.model = 2;
    const auto past = convert_model_draw({std::nullopt, d, {params::TEXTURED}, &models}, {});
    EXPECT_EQ(past.objects[0], rigid.objects[0]);
    ASSERT_EQ(past.objects[0].vertices.size(), 3u);
}

TEST(ModelMesh, ASkinnedNormalThatCancelsIsLitByTheAmbientAlone) {
    data::ModelMesh mesh;
    mesh.kind = data::MeshKind::Weighted;
    // Both influences of a vertex have the same weight and position, and their normals of +64 and
    // -64 in z cancel. Frame x is (160 + 16 * i) / 16 = 10 + i, so all three vertices are in view.
    for (std::int16_t i = 0; i < 3; ++i)
        mesh.influence_groups.push_back({{128, {static_cast<std::int16_t>(160 + 16 * i), 160, 16}, 0, {0, 0, 64}},
                                         {128, {static_cast<std::int16_t>(160 + 16 * i), 160, 16}, 0, {0, 0, -64}}});
    mesh.triangles = {{0, 1, 2}};
    data::WbxModel model = support::model_of({mesh});
    model.vertex_scale = data::NativeFloat{0x45800000u};
    LoadedModels models;
    models.emplace(1, model);
    LightBlock lights;
    lights.directions[0] = {0, 0, 1};
    lights.colours[0] = {1, 1, 1};
    lights.ambient = {0.25f, 0.5f, 0.75f};
    auto d = triangle_draw();
    d.bone_matrices = {d.model_matrix};
    d.lights = lights;
    const auto converted = convert_model_draw({std::nullopt, d, {params::TEXTURED}, &models}, {});
    ASSERT_EQ(converted.objects[0].vertices.size(), 3u);
    // A zero normal takes nothing from the light, which leaves ambient * 128: 0.25 gives 32, 0.5
    // gives 64 and 0.75 gives 96. A NaN from scaling the zero-length normal would show here.
    for (const GpuVertex& v : converted.objects[0].vertices)
        EXPECT_EQ((std::array<float, 4>{v.colour[0], v.colour[1], v.colour[2], v.colour[3]}),
                  (std::array<float, 4>{32, 64, 96, 128}));
}

}  // namespace
}  // namespace ostwend::gs

namespace ostwend::gs {
namespace {

// Words a conversion must carry as the steps do: both zeros, the smallest and largest magnitudes, the
// infinities, the quiet NaN arithmetic makes, and the near plane and depth limits.
constexpr std::uint32_t EDGE_WORDS[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u,
                                        0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0xFFC00000u,
                                        0x3F800000u, 0xBF800000u, 0x41000000u, 0x49800000u};

// Makes random meshes, matrices and draws from one generator. Each call moves the generator on, so
// adding, dropping or reordering calls changes whatever the seed gives afterwards. The real values
// also depend on the standard library, as the standard does not fix the algorithm of
// uniform_real_distribution.
class SeededStreams {
public:
    explicit SeededStreams(std::uint64_t seed) : random_(seed) {}

    // The result is 0 to n - 1; n must be above 0, as the remainder by 0 is undefined.
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }
    bool one_in(std::uint32_t n) { return below(n) == 0; }
    // Uniform in [lo, hi], one time in `edge_odds` an edge word.
    float value(float lo, float hi, std::uint32_t edge_odds = 12) {
        // bit_cast takes the word as it is, so negative zero, the smallest magnitudes and the NaN
        // reach the conversion with their exact bits.
        if (one_in(edge_odds)) return std::bit_cast<float>(EDGE_WORDS[below(std::size(EDGE_WORDS))]);
        return std::uniform_real_distribution<float>(lo, hi)(random_);
    }
    std::int16_t coordinate() {
        constexpr std::int16_t edges[] = {-32768, 32767, 0, -1, 1};
        if (one_in(10)) return edges[below(std::size(edges))];
        // The cast to int comes before the subtraction, which would wrap in unsigned. The range of
        // -8192 to 8191 is about -2 to 2 at a scale of 1/4096.
        return static_cast<std::int16_t>(static_cast<int>(below(16384)) - 8192);
    }
    std::int8_t normal() {
        if (one_in(10)) return one_in(2) ? std::int8_t{-128} : std::int8_t{127};
        return static_cast<std::int8_t>(static_cast<int>(below(129)) - 64);
    }
    // A screen-like matrix sending the coordinates mostly onto the frame, w around the near plane and beyond.
    draw::Matrix4 matrix() {
        draw::Matrix4 m{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Each group of four gets its diagonal element, one neighbour and its share of w, for
            // c = 2 m[10], m[8] and m[11]; the fourth stays 0.
            m[4 * c + c] = value(-6000.0f, 6000.0f);
            m[4 * c + (c + 1) % 3] = value(-500.0f, 500.0f);
            m[4 * c + 3] = value(-4.0f, 4.0f);
        }
        m[12] = value(-30000.0f, 60000.0f);
        m[13] = value(-30000.0f, 60000.0f);
        m[14] = value(0.0f, 4e9f);
        m[15] = value(-20.0f, 300.0f);
        return m;
    }
    // A braced list is evaluated from left to right, which fixes the order of the three draws;
    // function arguments would not promise that.
    std::array<float, 3> triple(float lo, float hi) { return {value(lo, hi), value(lo, hi), value(lo, hi)}; }

    data::ModelMesh mesh(std::size_t bones) {
        data::ModelMesh mesh;
        mesh.kind = static_cast<data::MeshKind>(below(4));
        // One mesh in twelve has 1,100 to 1,499 vertices, past the 1,024 at which the vertex steps
        // split over the pool; the others have 1 to 48.
        const std::size_t n = one_in(12) ? 1100 + below(400) : 1 + below(48);
        if (mesh.kind == data::MeshKind::Weighted) {
            for (std::size_t i = 0; i < n; ++i) {
                // A group has 0 to 4 influences. Their bone indices run to bones + 1, so the two
                // highest values lie past the draw's list.
                std::vector<data::WeightedInfluence> group(below(5));
                for (auto& influence : group)
                    influence = {static_cast<std::uint16_t>(one_in(10) ? 65535 : below(300)),
                                 {coordinate(), coordinate(), coordinate()},
                                 static_cast<std::uint8_t>(below(static_cast<std::uint32_t>(bones) + 2)),
                                 {normal(), normal(), normal()}};
                mesh.influence_groups.push_back(std::move(group));
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) mesh.positions.push_back({coordinate(), coordinate(), coordinate()});
            for (std::size_t i = below(static_cast<std::uint32_t>(n) + 2); i > 0; --i)
                mesh.normals.push_back({normal(), normal(), normal()});
        }
        // Colour and coordinate lists shorter or longer than the vertices.
        for (std::size_t i = below(static_cast<std::uint32_t>(n) + 2); i > 0; --i)
            mesh.colours.push_back({static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(256)),
                                    static_cast<std::uint8_t>(below(256)), static_cast<std::uint8_t>(below(256))});
        for (std::size_t i = below(static_cast<std::uint32_t>(n) + 2); i > 0; --i)
            mesh.uvs.push_back({static_cast<std::uint16_t>(below(65536)), static_cast<std::uint16_t>(below(65536))});
        // Gives n to 2n - 1 triangles. The first corner is drawn below n + 1 and can thus be n,
        // one past the last vertex.
        for (std::size_t t = n + below(static_cast<std::uint32_t>(n)); t > 0; --t)
            mesh.triangles.push_back({below(static_cast<std::uint32_t>(n) + 1), below(static_cast<std::uint32_t>(n)),
                                      below(static_cast<std::uint32_t>(n))});
        if (!one_in(4)) mesh.bound_node = below(static_cast<std::uint32_t>(bones) + 2);
        return mesh;
    }

    ModelDrawRecord draw(std::size_t meshes, std::size_t bones) {
        ModelDrawRecord d;
        d.model = 1;
        // Gives one to three objects. The geometry index can equal the mesh count and then names
        // no mesh.
        for (std::size_t i = 1 + below(3); i > 0; --i)
            d.objects.push_back({.geometry_object = below(static_cast<std::uint32_t>(meshes) + 1),
                                 .alpha_factor = value(-1.0f, 2.0f),
                                 .texture_offset_u = static_cast<std::uint8_t>(below(256)),
                                 .texture_offset_v = static_cast<std::uint8_t>(below(256))});
        d.model_matrix = matrix();
        for (std::size_t i = 0; i < bones; ++i) d.bone_matrices.push_back(matrix());
        if (!one_in(3)) {
            LightBlock lights;
            for (auto& direction : lights.directions) direction = triple(-1.0f, 1.0f);
            for (auto& colour : lights.colours) colour = triple(0.0f, 2.0f);
            lights.ambient = triple(-0.5f, 1.0f);
            d.lights = lights;
        }
        // Fog comes as a block, as a ready word or not at all, so each source of fog meets the
        // random meshes.
        switch (below(3)) {
        case 0: d.fog = FogBlock{value(-2.0f, 2.0f), value(-100.0f, 400.0f), value(-50.0f, 100.0f),
                                 value(100.0f, 300.0f), {1, 2, 3}};
            break;
        case 1: d.fog_word = random_() & 0xFFFFFFFFu; break;
        default: break;
        }
        d.cull = one_in(3);
        d.far_limit = value(20.0f, 1000.0f);
        if (one_in(3)) {
            // Holds up to five float coordinates. Vertex indices run to 63 whatever the mesh size,
            // so an entry can name a vertex that is not there.
            auto overrides = std::make_shared<VertexOverrides>();
            for (std::size_t i = below(6); i > 0; --i)
                overrides->float_uvs.push_back({below(static_cast<std::uint32_t>(meshes)), below(64),
                                                value(-2.0f, 2.0f), value(-2.0f, 2.0f)});
            d.overrides = overrides;
        }
        return d;
    }

private:
    std::mt19937_64 random_;
};

// Vertices are compared as bytes, since a float == fails on equal NaN words and takes 0 for -0. A
// failed ASSERT leaves only this function, so the caller goes on with its next comparison.
void expect_same_objects(const ConvertedModel& fused, const ConvertedModel& steps) {
    ASSERT_EQ(fused.objects.size(), steps.objects.size());
    for (std::size_t i = 0; i < fused.objects.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = fused.objects[i];
        const auto& b = steps.objects[i];
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        for (std::size_t v = 0; v < a.vertices.size(); ++v)
            ASSERT_EQ(std::memcmp(&a.vertices[v], &b.vertices[v], sizeof(GpuVertex)), 0) << "vertex " << v;
        EXPECT_EQ(a.indices, b.indices);
    }
}

// Every form of the conversion gives the steps' objects for each request: one draw fused, one in the four-lane
// loop and the frame's draws over the pool.
void expect_forms_give_the_steps(const std::vector<ConversionRequest>& requests, const FrameExtent& target) {
    std::vector<ConvertedModel> steps;
    for (const auto& request : requests) steps.push_back(convert_model_draw_by_steps(request, target));
    for (std::size_t r = 0; r < requests.size(); ++r) {
        SCOPED_TRACE(r);
        expect_same_objects(convert_model_draw(requests[r], target), steps[r]);
        // The four-lane loop, which hosts without AVX2 take.
        expect_same_objects(convert_model_draw_four_lanes(requests[r], target), steps[r]);
    }
    const auto pooled = convert_model_draws(requests, target);
    ASSERT_EQ(pooled.size(), steps.size());
    for (std::size_t r = 0; r < pooled.size(); ++r) expect_same_objects(pooled[r], steps[r]);
}

TEST(FusedConversion, GivesTheStepsWordsOverSeededMeshesWithEdgeWords) {
    // The seed modulo 4 picks the target, so each serves 15 of the 60 seeds, from common sizes to
    // odd ones and a single pixel at half scale.
    const FrameExtent targets[] = {{512, 448, 1}, {640, 480, 2}, {511, 447, 3}, {1, 1, 0.5f}};
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        SeededStreams streams(seed);
        const std::size_t bones = streams.below(4);
        std::vector<data::ModelMesh> meshes;
        for (std::size_t m = 1 + streams.below(4); m > 0; --m) meshes.push_back(streams.mesh(bones));
        // Taken before the meshes are moved into the model, as the list's size cannot be relied on
        // afterwards.
        const std::size_t mesh_count = meshes.size();
        LoadedModels models;
        auto model = support::model_of(std::move(meshes));
        model.vertex_scale = data::NativeFloat{std::bit_cast<std::uint32_t>(streams.value(0.25f, 4096.0f, 20))};
        models.emplace(1, std::move(model));
        const FrameExtent& target = targets[seed % std::size(targets)];

        std::vector<ConversionRequest> requests;
        // Two draws more than POOL_DRAW_THRESHOLD take the whole-frame conversion past the pool's
        // limit.
        for (std::size_t r = 0; r < POOL_DRAW_THRESHOLD + 2; ++r) {
            auto d = streams.draw(mesh_count, bones);
            // One word per object with random bits. FLOAT_UV_OVERRIDES is set outright half the
            // time, so that the override coordinates are often used.
            std::vector<std::uint32_t> words;
            for (std::size_t o = 0; o < d.objects.size(); ++o)
                words.push_back(static_cast<std::uint32_t>(streams.below(0xFFFFFFFFu)) |
                                (streams.one_in(2) ? params::FLOAT_UV_OVERRIDES : 0));
            requests.push_back({std::nullopt, std::move(d), std::move(words), &models});
        }
        expect_forms_give_the_steps(requests, target);
    }
}

// Meshes the fast forms take their widest paths on: runs of neighbouring skinned vertices with as many
// influences, and meshes whose every vertex lands on the frame, some with one vertex behind the near plane or one
// corner past the list; the matrices screen-like, now and then with edge words.
data::ModelMesh even_mesh(SeededStreams& streams, std::size_t bones) {
    data::ModelMesh mesh;
    mesh.kind = static_cast<data::MeshKind>(streams.below(3));  // rigid, weighted or bound
    // One mesh in four can have up to 1,500 vertices, the others up to 60. n is at least 1, which
    // the below(n) calls further down need.
    const std::size_t n = 1 + streams.below(streams.one_in(4) ? 1500 : 60);
    const auto influence = [&] {
        return data::WeightedInfluence{static_cast<std::uint16_t>(streams.one_in(20) ? 65535 : 64 + streams.below(128)),
                                       {streams.coordinate(), streams.coordinate(), streams.coordinate()},
                                       static_cast<std::uint8_t>(streams.below(static_cast<std::uint32_t>(bones) + 2)),
                                       {streams.normal(), streams.normal(), streams.normal()}};
    };
    if (mesh.kind == data::MeshKind::Weighted) {
        while (mesh.influence_groups.size() < n) {
            // One influence count, possibly 0, holds for a run of up to 9 neighbouring vertices.
            // The size check in the inner loop ends the last run at n.
            const std::size_t size = streams.below(5);
            for (std::size_t run = 1 + streams.below(9); run > 0 && mesh.influence_groups.size() < n; --run) {
                std::vector<data::WeightedInfluence> group(size);
                for (auto& one : group) one = influence();
                mesh.influence_groups.push_back(std::move(group));
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i)
            mesh.positions.push_back({streams.coordinate(), streams.coordinate(), streams.coordinate()});
        for (std::size_t i = streams.one_in(4) ? streams.below(static_cast<std::uint32_t>(n) + 1) : n; i > 0; --i)
            mesh.normals.push_back({streams.normal(), streams.normal(), streams.normal()});
    }
    if (!streams.one_in(3))
        for (std::size_t i = 0; i < n; ++i)
            mesh.colours.push_back({static_cast<std::uint8_t>(streams.below(256)), static_cast<std::uint8_t>(streams.below(256)),
                                    static_cast<std::uint8_t>(streams.below(256)), static_cast<std::uint8_t>(streams.below(256))});
    for (std::size_t i = streams.one_in(4) ? streams.below(static_cast<std::uint32_t>(n) + 1) : n; i > 0; --i)
        mesh.uvs.push_back({static_cast<std::uint16_t>(streams.below(65536)), static_cast<std::uint16_t>(streams.below(65536))});
    // The bound is drawn anew on each turn. The first n turns are certain; after that the loop
    // ends at the first draw too small: for n = 10 and t = 12 it goes on if below(10) gives more
    // than 2. Moving the draw out of the condition would change the rest of the seed's sequence.
    for (std::uint32_t t = 0; t < n + streams.below(static_cast<std::uint32_t>(n)); ++t)
        mesh.triangles.push_back({streams.below(static_cast<std::uint32_t>(n)), streams.below(static_cast<std::uint32_t>(n)),
                                  streams.below(static_cast<std::uint32_t>(n))});
    // n is one past the last vertex, so one corner of one triangle names no vertex. The list is
    // not empty here, as it holds at least n triangles.
    if (streams.one_in(4)) mesh.triangles[streams.below(static_cast<std::uint32_t>(mesh.triangles.size()))][streams.below(3)] =
        static_cast<std::uint32_t>(n);
    if (streams.one_in(4)) {
        // One vertex taken behind the near plane by its depth (w = 100 + 12 z).
        const std::size_t v = streams.below(static_cast<std::uint32_t>(n));
        // At unit scale -32768 is z = -8, so a rigid vertex gets w = 100 - 96 = 4, under the near
        // plane's 8. A weighted vertex needs the change in every influence, since they are
        // blended.
        if (mesh.kind == data::MeshKind::Weighted) {
            for (auto& one : mesh.influence_groups[v]) one.position[2] = -32768;
        } else {
            mesh.positions[v][2] = -32768;
        }
    }
    mesh.bound_node = streams.below(static_cast<std::uint32_t>(bones) + 2);
    return mesh;
}

// x' = 100 x + 25600, y' = 100 y + 22400, z' = 65536 z + 1e6, w' = 100 + 12 z: coordinates of a unit-scale model
// land on a 512 x 448 frame; one time in ten a seeded matrix with edge words instead.
draw::Matrix4 screen_matrix(SeededStreams& streams) {
    // The origin lands on 25600 / 100 = 256 and 22400 / 100 = 224, the middle of the 512 x 448
    // frame. A z within 2 units changes w by at most 24, which stays well in front of the near
    // plane.
    if (streams.one_in(10)) return streams.matrix();
    return {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 65536, 12, 25600, 22400, 1000000, 100};
}

TEST(FusedConversion, EvenlyWeightedRunsAndWhollyVisibleMeshesGiveTheStepsWords) {
    const FrameExtent targets[] = {{512, 448, 1}, {640, 480, 2}};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // The factor puts the seeds above the 1 to 60 of the previous test, so no seed is used
        // twice.
        SeededStreams streams(seed * 7919);
        const std::size_t bones = 1 + streams.below(3);
        std::vector<data::ModelMesh> meshes;
        for (std::size_t m = 1 + streams.below(4); m > 0; --m) meshes.push_back(even_mesh(streams, bones));
        const std::size_t mesh_count = meshes.size();
        LoadedModels models;
        // The scale stays as model_of sets it, because screen_matrix counts on unit scale to bring
        // the vertices onto the frame.
        models.emplace(1, support::model_of(std::move(meshes)));
        const FrameExtent& target = targets[seed % std::size(targets)];

        std::vector<ConversionRequest> requests;
        for (std::size_t r = 0; r < POOL_DRAW_THRESHOLD + 2; ++r) {
            ModelDrawRecord d;
            d.model = 1;
            // Unlike in SeededStreams::draw, the geometry index stays below the mesh count, so
            // every object has a mesh.
            for (std::size_t i = 1 + streams.below(3); i > 0; --i)
                d.objects.push_back({.geometry_object = streams.below(static_cast<std::uint32_t>(mesh_count)),
                                     .alpha_factor = streams.value(0.0f, 1.5f)});
            d.model_matrix = screen_matrix(streams);
            for (std::size_t i = 0; i < bones; ++i) d.bone_matrices.push_back(screen_matrix(streams));
            if (!streams.one_in(4)) {
                LightBlock lights;
                for (auto& direction : lights.directions) direction = streams.triple(-1.0f, 1.0f);
                for (auto& colour : lights.colours) colour = streams.triple(0.0f, 2.0f);
                lights.ambient = streams.triple(-0.5f, 1.0f);
                d.lights = lights;
            }
            if (streams.one_in(3))
                d.fog = FogBlock{streams.value(-2.0f, 2.0f), streams.value(-100.0f, 400.0f), streams.value(-50.0f, 100.0f),
                                 streams.value(100.0f, 300.0f), {1, 2, 3}};
            d.cull = streams.one_in(3);
            d.far_limit = streams.value(20.0f, 1000.0f);
            // Three words are the most a draw needs here; with one or two objects the rest belong
            // to no object.
            requests.push_back({std::nullopt, std::move(d), std::vector<std::uint32_t>(3, params::TEXTURED), &models});
        }
        expect_forms_give_the_steps(requests, target);
    }
}

}  // namespace
}  // namespace ostwend::gs
