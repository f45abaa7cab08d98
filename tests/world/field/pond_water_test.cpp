/*
 * Checks the water surface of ponds and basins: building it from a scene, advancing its phase and
 * clip cursors, and drawing it in three layers. A small hand-made scene holds the water, a rim
 * that must not scroll and a wave the water morphs into, and options break one link of it at a
 * time. Advancing changes only the PondWater, and presenting turns its phase into texture offsets
 * and its cursors into a pose. The middle layer also gets screen coordinates worked out from the
 * morphed vertices. The room_water value, 0 for a pond and 1 for a basin, changes both the phase
 * reset and the scrolling.
 */
#include "world/field/pond_water.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/model_fixture.hpp"

namespace ostwend::world {
namespace {

using support::f;

// The values are object numbers, which follow the order of the names in pond_scene. Records refer
// to objects by these numbers, so the enum and the name list have to change together.
enum PondSceneObject : std::uint32_t {
    POND_ROOT = 0,
    POND_CLIP = 1,       // "ANM_sfwat1_1a": 4 looping frames; OBJ_water00 blends fully into MDL_wave from frame 2
    POND_WATER = 2,      // "OBJ_water00", model 3
    POND_WATER_MODEL = 3,  // "MDL_water00": the square 0..64 of material 4
    POND_MATERIAL = 4,   // "MAT_water", scroll bases (0x20, 0x40)
    POND_RIM = 5,        // "OBJ_rim", model 6, held 10 up by the clip
    POND_RIM_MODEL = 6,  // "MDL_rim", material 7
    POND_RIM_MATERIAL = 7,  // "MAT_rim"
    POND_WAVE_MODEL = 8,    // "MDL_wave": the square moved 256 along x
    POND_SPARE_MODEL = 9,   // "MDL_spare": no clip names it
};

// The defaults describe a complete scene. Turning off one option breaks a single step of the build
// and leaves the steps before it intact.
struct PondSceneOptions {
    std::string missing;         // an object name left out of the name table (renamed "XXX")
    bool water_posed = true;     // the clip has a track of OBJ_water00
    bool water_model = true;     // OBJ_water00 has an object record naming its model
    bool scroll_bases = true;    // MAT_water has a material record
};

// Four corners in strip order, 64 units on a side. The first two carry the strip flag, as no
// triangle is complete before the third vertex.
std::vector<support::RigidVertex> pond_square(std::int16_t x) {
    // The sum is an int, which braces would refuse to narrow, so it is cast back first.
    const auto sx = static_cast<std::int16_t>(x + 64);
    return {{.x = x, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
            {.x = sx, .y = 0, .nz = 64, .strip = 1, .colour = 0x80808080u},
            {.x = x, .y = 64, .nz = 64, .colour = 0x80808080u},
            {.x = sx, .y = 64, .nz = 64, .colour = 0x80808080u}};
}

// Builds the scene as names first, then object, material and model records, and last the clip that
// ties them together.
support::WbxBuilder pond_scene(const PondSceneOptions& options = {}) {
    constexpr std::uint32_t version = 0x100;
    support::WbxBuilder b;
    b.version(version).name("field_eff");
    // A missing name is replaced rather than left out, because dropping it would shift the numbers
    // of the objects after it and break their records as well.
    for (const char* n : {"ROOT", "ANM_sfwat1_1a", "OBJ_water00", "MDL_water00", "MAT_water", "OBJ_rim", "MDL_rim",
                          "MAT_rim", "MDL_wave", "MDL_spare"})
        b.object(options.missing == n ? "XXX" : n);
    // Pairs and object records both link an object to its model. The pairs end up in
    // object_targets, while the build looks for the water's model through the object record, which
    // is why only the latter is optional.
    b.record(data::WBX_KIND_OBJECT_PAIR, support::LeWriter{}.u32(POND_WATER).u32(POND_WATER_MODEL).take());
    b.record(data::WBX_KIND_OBJECT_PAIR, support::LeWriter{}.u32(POND_RIM).u32(POND_RIM_MODEL).take());
    if (options.water_model) b.record(data::WBX_KIND_OBJECT, support::object_payload(version, POND_WATER, 0, POND_WATER_MODEL));
    b.record(data::WBX_KIND_OBJECT, support::object_payload(version, POND_RIM, 0, POND_RIM_MODEL));
    if (options.scroll_bases)
        b.record(data::WBX_KIND_MATERIAL,
                 support::LeWriter{}.u32(POND_MATERIAL).u32(0).u32(support::f32_bits(1.0f)).u32(0x00400020u).take());
    // The rim has scroll bases of its own, so its zero offset in the layer test shows that
    // scrolling follows the water material and not merely the presence of bases.
    b.record(data::WBX_KIND_MATERIAL,
             support::LeWriter{}.u32(POND_RIM_MATERIAL).u32(0).u32(support::f32_bits(1.0f)).u32(0x00100010u).take());
    const auto model = [&](std::uint32_t object, std::uint32_t material, std::int16_t x) {
        support::LeWriter mesh;
        support::write_rigid_mesh(mesh, 0, 0, material, pond_square(x));
        // 0x45800000 is the bit pattern of 4096.0f, the vertex scale at which one vertex unit is
        // one unit of the scene.
        b.record_with_words(data::WBX_KIND_MODEL, 0, support::model_payload(object, 0x45800000u, 0, 1, mesh.take()));
    };
    model(POND_WATER_MODEL, POND_MATERIAL, 0);
    model(POND_RIM_MODEL, POND_RIM_MATERIAL, 0);
    model(POND_WAVE_MODEL, POND_MATERIAL, 256);
    // Shares the water's material but is named by no clip, which makes it a check that morph
    // targets are not gathered too widely.
    model(POND_SPARE_MODEL, POND_MATERIAL, 0);
    support::AnimationBody clip;
    // Without this track the clip still exists and still poses the rim, so the build gets past
    // finding the clip and fails on the water instance.
    if (options.water_posed)
        clip.track(POND_WATER, support::constant_vec3(0, 0, 0), support::no_channel(), support::no_channel(),
                   support::no_channel());
    // The rim's height of 10 comes from the clip alone, so a drawn rim that is 10 too low means
    // the pose was lost. The key at frame 2 has weight 1.0, which leaves nothing of the base
    // square.
    clip.track(POND_RIM, support::constant_vec3(0, 0, 10), support::no_channel(), support::no_channel(),
               support::no_channel())
        .frame(2)
        .sub(0x1901, {POND_WATER, 1, POND_WAVE_MODEL, support::f32_bits(1.0f)})
        .frame(0xFFFFFFFEu);
    b.record(data::WBX_KIND_ANIMATION, support::animation_payload(POND_CLIP, 4, clip));
    b.record(data::WBX_KIND_FRAME, {});
    return b;
}

SharedScene pond_shared_scene(const PondSceneOptions& options = {}) {
    return fixture::shared_model_scene(pond_scene(options), "field_eff");
}

// A function that returns a value can't use ASSERT, so a failed build is reported here and an
// empty PondWater is returned for the test to go on with.
PondWater pond_built(std::uint8_t room_water, const Matrix4& placement = IDENTITY_MATRIX) {
    auto water = build_pond_water(pond_shared_scene(), placement, "ANM_sfwat1_1a", "OBJ_water00", room_water);
    EXPECT_TRUE(water) << support::error_text(water);
    return water ? std::move(*water) : PondWater{};
}

// The model commands of one layer in push order.
std::vector<draw::ModelDraw> pond_layer_draws(desktop::Layers& layers, std::int16_t key) {
    std::vector<draw::ModelDraw> out;
    const desktop::Layer* layer = layers.layers.find(key);
    // No layer at this depth means nothing was pushed there, which gives an empty list and not a
    // failure.
    if (layer == nullptr) return out;
    for (std::size_t g = 0; g < layer->groups.group_count(); ++g)
        for (const desktop::LayerEntry& entry : layer->groups.group(g))
            if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd)) out.push_back(**model);
    return out;
}

// Packs the first part's offset as v in the high byte and u in the low one. Looking at one part is
// enough, since the models of this scene have a single mesh.
std::uint16_t pond_draw_offset(const draw::ModelDraw& d) {
    EXPECT_FALSE(d.parts.empty());
    return d.parts.empty() ? 0 : static_cast<std::uint16_t>(d.parts[0].override_low | d.parts[0].override_high << 8);
}

// Goes through the archive, unlike the tests that take a ready scene, and so also covers the
// lookup of field_eff and of the clip and object names.
TEST(PondWater, FieldPondBuildsFromFieldEffAtThePosition) {
    const auto archive = support::scanned_archive("pond", {{"field_eff", pond_scene().build()}});
    ASSERT_TRUE(archive);
    const auto water = build_field_pond_water(*archive, {f(100.0f), f(-200.0f), f(30.0f), f(7.0f)});
    ASSERT_TRUE(water) << support::error_text(water);
    // The w of 7 handed in is replaced by 1, so a careless w in the caller's position does no harm
    // to the point.
    EXPECT_EQ(water->position, (data::NativeVec4{f(100.0f), f(-200.0f), f(30.0f), f(1.0f)}));
    EXPECT_EQ(water->orientation, IDENTITY_MATRIX);
    EXPECT_EQ(water->water_object, POND_WATER);
    EXPECT_EQ(water->water_model, POND_WATER_MODEL);
    EXPECT_EQ(water->material, POND_MATERIAL);
    EXPECT_EQ(water->room_water, 0);
    EXPECT_EQ(water->phase, data::NATIVE_ZERO);
    const std::uint64_t clip = data::scene_animation_index(*water->resource, "ANM_sfwat1_1a").value();
    // The cursors start on the same clip with their other fields at the defaults.
    for (const PondCursor& c : water->cursors) EXPECT_EQ(c, (PondCursor{.clip = clip}));
    const std::unordered_map<std::uint32_t, std::uint32_t> pairs{{POND_WATER, POND_WATER_MODEL},
                                                                  {POND_RIM, POND_RIM_MODEL}};
    EXPECT_EQ(water->object_targets, pairs);
    // The water model and the target its channel keys name; the spare model stays out.
    ASSERT_EQ(water->morph_targets.size(), 2u);
    // A first vertex at x = 256 identifies the wave, as the other squares of the scene start at 0.
    EXPECT_EQ(water->morph_targets.at(POND_WAVE_MODEL).meshes.at(0).positions.at(0),
              (std::array<std::int16_t, 3>{256, 0, 0}));
    EXPECT_TRUE(water->morph_targets.contains(POND_WATER_MODEL));
}

// The placement is a quarter turn with z doubled and a translation in elements 12 to 14. The
// translation moves into position, and what stays in orientation keeps the scale as well.
TEST(PondWater, PlacementGivesPositionAndOrientation) {
    const Matrix4 placement{0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, 2.0f, 0.0f, 5.0f, 6.0f, 7.0f, 1.0f};
    const PondWater water = pond_built(1, placement);
    EXPECT_EQ(water.position, (data::NativeVec4{f(5.0f), f(6.0f), f(7.0f), f(1.0f)}));
    Matrix4 rows = placement;
    rows[12] = rows[13] = rows[14] = 0.0f;
    EXPECT_EQ(water.orientation, rows);
    EXPECT_EQ(water.room_water, 1);
}

// The rows follow the chain from clip to object, posed instance, model and material. The whole
// text is compared, so a failure has to name the link that broke.
TEST(PondWater, BuildFailuresNameWhatIsMissing) {
    struct Case {
        const char* label;
        PondSceneOptions options;
        const char* object = "OBJ_water00";
        const char* text;
    };
    // OBJ_water0 is a prefix of the real name, so a lookup that compared only the given length
    // would wrongly succeed.
    const Case cases[] = {
        {"no clip", {.missing = "ANM_sfwat1_1a"}, "OBJ_water00", "not found: ANM_sfwat1_1a"},
        {"no object", {.missing = "OBJ_water00"}, "OBJ_water00", "not found: OBJ_water00"},
        {"name must match whole", {}, "OBJ_water0", "not found: OBJ_water0"},
        {"not posed", {.water_posed = false}, "OBJ_water00", "not found: ANM_sfwat1_1a water instance"},
        {"no model", {.water_model = false}, "OBJ_water00", "not found: OBJ_water00 model"},
        {"no scroll bases", {.scroll_bases = false}, "OBJ_water00", "not found: ANM_sfwat1_1a water material"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SharedScene scene = pond_shared_scene(c.options);
        const auto water = build_pond_water(scene, IDENTITY_MATRIX, "ANM_sfwat1_1a", c.object, 0);
        ASSERT_FALSE(water);
        EXPECT_EQ(water.error().text(), c.text);
    }
    const auto empty = support::scanned_archive("pond-empty", {{"other", pond_scene().build()}});
    ASSERT_TRUE(empty);
    const auto missing = build_field_pond_water(*empty, {});
    ASSERT_FALSE(missing);
    // A missing scene is reported with the loader's own error, passed on unchanged.
    EXPECT_EQ(missing.error(), data::load_scene_resource(*empty, "field_eff").error());
}

// The two kinds differ only when the phase lands exactly on 1.0. From 0.995 a pond keeps 1.0 and
// resets on the next step, while a basin goes to 0 at once.
TEST(PondWater, PhaseResetsPastOneForAPondAndAtOneForABasin) {
    struct Case {
        std::uint8_t room;
        data::NativeFloat start;
        data::NativeFloat after;
    };
    // Expected values are made with the same native addition as the code uses, because they are
    // compared for equality and a sum in host floats could differ in the last bit.
    const data::NativeFloat step = data::native_plus(data::NATIVE_ZERO, f(0.005f));
    const Case cases[] = {
        {0, data::NATIVE_ZERO, step},
        {1, data::NATIVE_ZERO, step},
        {0, step, data::native_plus(step, step)},
        {0, f(0.995f), f(1.0f)},  // reaching 1.0 exactly is kept by a pond
        {1, f(0.995f), data::NATIVE_ZERO},
        {0, f(1.0f), data::NATIVE_ZERO},
        {1, f(1.0f), data::NATIVE_ZERO},
        {1, f(-2.0f), data::native_plus(f(-2.0f), step)},  // a negative phase never resets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << int{c.room} << " start " << std::hex << c.start.bits);
        PondWater water = pond_built(c.room);
        water.phase = c.start;
        advance_pond_water(water);
        EXPECT_EQ(water.phase, c.after);
    }
}

// Four frames make a loop of three steps. The first counter goes 256, 512 and back to 0, while the
// second runs on to 768 before both stand at 256 again.
TEST(PondWater, CursorsStepTogetherAndLoop) {
    PondWater water = pond_built(0);
    const std::uint64_t clip = water.cursors[0].clip;
    const PondCursor expected[] = {{clip, 256, 256, 256}, {clip, 512, 512, 256}, {clip, 0, 768, 256},
                                   {clip, 256, 256, 256}};
    for (const PondCursor& e : expected) {
        advance_pond_water(water);
        // The cursors must not drift apart, or the layers would show different poses of the same
        // water.
        for (const PondCursor& c : water.cursors) EXPECT_EQ(c, e);
    }
}

// The offsets come from t, the phase times 4096, less the scroll base. At phase 0.5, t is 2048:
// 2048 - 0x20 = 0x7E0 gives u = 0x7E, and 2048 - 0x40 = 0x7C0 gives v = 0x7C.
TEST(PondWater, LayersScrollTheWaterMaterialAndDrawTheMiddleOneLast) {
    struct Case {
        std::uint8_t room;
        data::NativeFloat phase;
        std::array<std::uint16_t, 3> offsets;  // layers 0, 1, 2: v << 8 | u
    };
    // Phase 0: t − 0x20 and t − 0x40 are negative, still bits 4..11 of the 16-bit difference.
    const Case cases[] = {
        {0, data::NATIVE_ZERO, {0x00FE, 0x00FE, 0xFCFE}},
        {1, data::NATIVE_ZERO, {0x00FE, 0x0000, 0xFC00}},
        {0, f(0.5f), {0x007E, 0x007E, 0x7C7E}},
        {1, f(0.5f), {0x007E, 0x0000, 0x7C00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << int{c.room} << " phase " << std::hex << c.phase.bits);
        PondWater water = pond_built(c.room);
        water.phase = c.phase;
        desktop::Layers layers;
        present_pond_water(water, layers, IDENTITY_MATRIX, {f(100.0f), f(200.0f), f(5.0f), f(1.0f)});
        std::vector<std::int16_t> keys;
        layers.layers.for_each([&](std::int16_t key, const desktop::Layer&) { keys.push_back(key); });
        // Only these two depths may be touched, so a layer pushed elsewhere fails here before the
        // draws are counted.
        EXPECT_EQ(keys, (std::vector<std::int16_t>{0, 30}));

        // Depth 0 holds layer 0 then layer 2, each the water then the rim; depth 30 holds layer 1.
        const auto low = pond_layer_draws(layers, 0);
        const auto high = pond_layer_draws(layers, 30);
        ASSERT_EQ(low.size(), 4u);
        ASSERT_EQ(high.size(), 2u);
        // Puts the draws back into layer order: the middle layer comes from depth 30, and the
        // third follows the first layer's rim at depth 0.
        const std::array<const draw::ModelDraw*, 3> water_draws{&low[0], &high[0], &low[2]};
        for (std::size_t layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE(layer);
            EXPECT_EQ(water_draws[layer]->clump_id, POND_WATER_MODEL);
            EXPECT_EQ(pond_draw_offset(*water_draws[layer]), c.offsets[layer]);
            // Only the water of the middle layer carries the screen texture. Its rim, checked
            // below, must not.
            EXPECT_EQ(water_draws[layer]->attachment != nullptr, layer == 1);
            EXPECT_FALSE(water_draws[layer]->lights.has_value());
            EXPECT_FALSE(water_draws[layer]->fog.present);
        }
        for (const draw::ModelDraw* rim : {&low[1], &low[3], &high[1]}) {
            EXPECT_EQ(rim->clump_id, POND_RIM_MODEL);
            EXPECT_EQ(rim->attachment, nullptr);
            EXPECT_EQ(pond_draw_offset(*rim), 0u);  // the clip scrolls nothing else
            EXPECT_EQ(rim->model_view[12], 100.0f);
            EXPECT_EQ(rim->model_view[13], 200.0f);
            EXPECT_EQ(rim->model_view[14], 15.0f);  // the clip's 10 on top of the drawing position
        }
    }
}

// Presents the same water before and after the morph key, so the change in the coordinates can
// come only from the clip.
TEST(PondWater, MiddleLayerWaterTakesScreenCoordinatesOfItsMorphedVertices) {
    PondWater water = pond_built(0);
    // Uses fresh layers each time, so that the first entry at depth 30 belongs to this call and
    // not to an earlier one.
    const auto coordinates = [&] {
        desktop::Layers layers;
        present_pond_water(water, layers, IDENTITY_MATRIX, {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                            data::NATIVE_ONE});
        const auto high = pond_layer_draws(layers, 30);
        EXPECT_FALSE(high.empty());
        return high.empty() ? nullptr : high[0].attachment;
    };
    // Before the key at frame 2 the base square is on screen; from it the wave, 256 along x.
    const auto before = coordinates();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->texture, (std::optional<draw::TextureRef>{draw::FrameScaledTexture{128, 128}}));
    EXPECT_TRUE(before->frame_capture);
    // The second corner is at x = 64, and 64 of 512 pixels is 0.125.
    EXPECT_EQ(before->float_uvs.at(1), (draw::FloatUvOverride{0, 1, 0.125f, 0.0f}));
    advance_pond_water(water);
    // Two steps of 256 bring the cursors to 512, the frame of the key.
    advance_pond_water(water);
    const auto after = coordinates();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->float_uvs.at(0), (draw::FloatUvOverride{0, 0, 0.5f, 0.0f}));
    EXPECT_EQ(after->packed_uvs.at(2), (draw::PackedUvOverride{0, 2, 36u << 16 | 128u}));  // 64 / 448 → 36 / 256
}

// Positions are scaled to 256ths of the 512 by 448 screen and truncated toward zero. The float is
// that whole number over 256, and only the packed pair is clamped to 0..256. For y = -30 this
// gives -17.14, cut to -17: the float is -0.0664 and the packed value 0.
TEST(PondWater, ScreenCoordinatesClampTheIntegerPairOnly) {
    struct Case {
        std::array<std::int16_t, 3> vertex;
        float s;
        float t;
        std::uint32_t packed;
    };
    const Case cases[] = {
        {{256, 224, 0}, 0.5f, 0.5f, 128u << 16 | 128u},
        {{600, 0, 0}, 1.171875f, 0.0f, 256u},                  // above 1.0: 256, the float keeps its value
        {{512, 448, 0}, 1.0f, 1.0f, 256u << 16 | 256u},        // exactly 1.0 scales to 256 too
        {{-10, -30, 0}, -0.01953125f, -0.0664062f, 0u},        // negative: clamped to 0
        {{3, 5, 0}, 0.00390625f, 0.0078125f, 2u << 16 | 1u},   // 1.5 and 2.86 of 256 truncated
    };
    data::WbxModel record;
    // At this scale a vertex unit is one pixel under identity matrices, so the rows can be read as
    // pixel positions.
    record.vertex_scale = f(4096.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertex[0] << ", " << c.vertex[1]);
        const std::array<std::array<std::int16_t, 3>, 1> vertices{c.vertex};
        const auto out = pond_screen_coordinates(record, vertices, IDENTITY_MATRIX, IDENTITY_MATRIX);
        ASSERT_EQ(out->float_uvs.size(), 1u);
        EXPECT_FLOAT_EQ(out->float_uvs[0].u, c.s);
        EXPECT_NEAR(out->float_uvs[0].v, c.t, 1e-6f);
        EXPECT_EQ(out->packed_uvs.at(0).packed, c.packed);
    }
    // The vertex scale, the posed matrix, then the view with its w.
    record.vertex_scale = f(8192.0f);
    const std::array<std::array<std::int16_t, 3>, 1> vertex{{{64, 0, 0}}};
    const Matrix4 posed = host_translation(128.0f, 0.0f, 0.0f);
    Matrix4 view = IDENTITY_MATRIX;
    view[15] = 2.0f;
    const auto out = pond_screen_coordinates(record, vertex, posed, view);
    EXPECT_EQ(out->float_uvs.at(0).u, 0.25f);  // (64 × 2 + 128) / 2 = 128 of 512 pixels
}

// The world repeats every 48000 along x, and the pond is drawn at the copy closest to the
// reference. For 47900 seen from 100 that is 47900 - 48000 = -100.
TEST(PondWater, FieldPondDrawsAtItsImageNearestTheReference) {
    struct Case {
        float water_x;
        float reference_x;
        float shown_x;
    };
    // Covers a shift down, a shift up and a pair 200 apart that needs none.
    const Case cases[] = {
        {47900.0f, 100.0f, -100.0f},
        {100.0f, 47900.0f, 48100.0f},
        {100.0f, 300.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water_x);
        PondWater water = pond_built(0, host_translation(c.water_x, 10.0f, 5.0f));
        desktop::Layers layers;
        present_field_pond_water(water, layers, IDENTITY_MATRIX, {f(c.reference_x), f(10.0f), f(0.0f), f(1.0f)},
                                 false);
        const auto low = pond_layer_draws(layers, 0);
        ASSERT_EQ(low.size(), 4u);
        EXPECT_EQ(low[0].model_view[12], c.shown_x);
        // The height is not part of the wrapping and stays as placed.
        EXPECT_EQ(low[0].model_view[14], 5.0f);
    }
}

// Presenting can also advance the water. With the flag off, neither the cursors nor the phase may
// change, so drawing alone never moves the animation.
TEST(PondWater, FieldPondAdvancesAroundTheDrawOnlyWhenAsked) {
    for (const bool advance : {false, true}) {
        SCOPED_TRACE(advance);
        PondWater water = pond_built(0);
        water.phase = f(0.5f);
        desktop::Layers layers;
        // The pond's own position serves as the reference, which rules out a shift to another
        // copy.
        present_field_pond_water(water, layers, IDENTITY_MATRIX, water.position, advance);
        EXPECT_EQ(water.cursors[0].frame, advance ? 256u : 0u);
        EXPECT_EQ(water.phase, advance ? data::native_plus(f(0.5f), f(0.005f)) : f(0.5f));
        // The draw used the phase from before the step: t = 2048.
        const auto low = pond_layer_draws(layers, 0);
        ASSERT_FALSE(low.empty());
        // The same offset is expected in both runs. Had the phase been stepped first, t would be
        // about 2068 and u would be 0x7F.
        EXPECT_EQ(pond_draw_offset(low[0]), 0x007Eu);
    }
}

}  // namespace
}  // namespace ostwend::world
