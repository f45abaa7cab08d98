/*
 * Checks how a generated field placement becomes a scene and how that scene is drawn around a
 * camera. Helpers supply a shared archive, a placement made from offline tables and a flat list of
 * the model draws found in the layers. Build tests compare the scene with values computed again
 * from the placement, then spoil one input at a time and compare the error text. Present tests
 * call present_field on one scene, whose scroll and angles carry over between calls. The last test
 * matches the timing report of a build run with OSTWEND_PROFILE_LOAD set.
 */
#include "world/field/lathrim_field.hpp"

#include "data/archive/archive.hpp"
#include "data/field/field_torus.hpp"
#include "data/field/ground_chips.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/field_scene.hpp"
#include "support/native_words.hpp"

#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using data::NativeFloat;
using data::NativeVec4;
using support::f;

// Views the caller's characters without copying them, so the text must outlive the span. The
// string literals passed in below do.
std::span<const std::uint8_t> lathrim_field_test_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Built on the first call and then shared by the tests of one process. Background index 0 opens
// xsky1 and index 6 opens xsky7, so without the extra member the aurora case would stop at an
// absent archive before it came to the aurora lookup.
const std::shared_ptr<const data::Archive>& lathrim_field_test_archive() {
    // Background index 6 names "xsky7", which the aurora case reaches.
    static const auto archive = [] {
        auto members = support::field_scene_members();
        members.emplace_back("xsky7.wbx", support::field_scene_background());
        return support::archive_of_members("lathrim-field", members);
    }();
    return archive;
}

// Generation uses the tables passed in, so a test that edits its own tables can still get a
// placement from an unedited copy. On failure the check reports the error and an empty placement
// comes back, not a null pointer. The caller is the sole owner of the result, which the use_count
// checks rely on.
std::shared_ptr<const data::LathrimFieldPlacement> lathrim_field_test_placement(const data::OfflineTables& tables,
                                                                                std::uint32_t field_type = 3) {
    auto placement = data::generate_field_surface(tables.area_directories, support::field_scene_keyword(field_type));
    EXPECT_TRUE(placement) << placement.error().text();
    return std::make_shared<const data::LathrimFieldPlacement>(placement ? std::move(*placement)
                                                                         : data::LathrimFieldPlacement{});
}

// One model draw as the layers hold it before the finish.
struct LathrimFieldTestDraw {
    std::string source;
    std::int16_t layer = 0;
    std::uint32_t clump = 0;
    // Elements 12 and 13 of model_view. The present helper passes an identity view, so there they
    // are the place in the field where the model is drawn.
    float x = 0.0f, y = 0.0f;
    float alpha = 0.0f;
    bool fogged = false;
    // Kept for identity: comparing it with a tile's colours pointer tells which tile a draw came
    // from. It does not own the overrides, so it is good only while something else holds them.
    const draw::VertexOverrides* attachment = nullptr;
    draw::Matrix4 model_view{};
    std::vector<draw::Matrix4> objects;  // the object matrices times the view
};

// Takes each layer's grouped entries first and its sorted entries after them; reading the groups
// alone would lose the draws held in the sorted list. Entries that are not model draws, such as
// the Prim entries of layer 0, are skipped, so a test that wants those reads the layer itself.
std::vector<LathrimFieldTestDraw> lathrim_field_test_draws(desktop::Layers& layers) {
    std::vector<LathrimFieldTestDraw> out;
    const auto take = [&](std::int16_t key, const desktop::LayerEntry& entry) {
        const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd);
        if (model == nullptr) return;
        const draw::ModelDraw& m = **model;
        out.push_back({.source = m.source,
                       .layer = key,
                       .clump = m.clump_id,
                       .x = m.model_view[12],
                       .y = m.model_view[13],
                       .alpha = m.parts.empty() ? 0.0f : m.parts[0].alpha,
                       .fogged = m.fog.present,
                       .attachment = m.attachment.get(),
                       .model_view = m.model_view,
                       .objects = m.object_view});
    };
    layers.layers.for_each([&](std::int16_t key, desktop::Layer& layer) {
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g)
            for (const desktop::LayerEntry& e : layer.groups.group(g)) take(key, e);
        for (const desktop::SortedEntry& e : layer.sorted) take(key, e.entry);
    });
    return out;
}

class LathrimField : public testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so edits to these tables cannot reach another
    // test. Within one test they stay until they are put back.
    data::OfflineTables tables = support::field_scene_tables();

    // The placement is taken by value and moved on, so this helper adds no owner that would
    // disturb a use_count check afterwards.
    std::expected<NormalFieldScene, data::AssetError> build(
        std::shared_ptr<const data::LathrimFieldPlacement> placement, std::uint32_t background = 0,
        std::int32_t quil = 0, std::uint8_t save = 0) {
        return build_field_scene(*lathrim_field_test_archive(), tables, std::move(placement), background, quil, save);
    }

    NormalFieldScene built(std::uint32_t field_type = 3) {
        auto scene = build(lathrim_field_test_placement(tables, field_type));
        EXPECT_TRUE(scene) << scene.error().text();
        return scene ? std::move(*scene) : NormalFieldScene{};
    }
};

TEST_F(LathrimField, BuildLaysTilesCoversBackgroundAndCollision) {
    const auto placement = lathrim_field_test_placement(tables);
    auto result = build(placement);
    ASSERT_TRUE(result) << result.error().text();
    const NormalFieldScene& scene = *result;
    EXPECT_EQ(placement.use_count(), 3);  // the test, the scene and the collision world's ground

    // Tiles column-major, each the chip of its cell with the ground model and the hole flag.
    ASSERT_EQ(scene.tiles.size(), FIELD_TILE_COUNT);
    const data::GroundColours ground = data::build_ground_colours(placement->terrain, scene.distant_light);
    // Index 41 is column 1, row 1, and 1599 is the last cell, column 39, row 39. In those and in
    // cell 0 the column equals the row, so they could not reveal a swap of the two; 40 * 17 + 23 =
    // 703, column 17, row 23, can.
    for (const std::uint32_t index : {0u, 41u, 1599u, 40u * 17u + 23u}) {
        SCOPED_TRACE(index);
        const FieldTile& tile = scene.tiles[index];
        EXPECT_EQ(tile.column, index / 40);
        EXPECT_EQ(tile.row, index % 40);
        EXPECT_EQ(tile.model_object, support::FIELD_SCENE_GROUND);
        const auto chip = data::build_ground_chip(*placement, tile.column, tile.row, f(4096.0f), &ground);
        ASSERT_TRUE(chip);
        // The chip's centre_z becomes the second component, because the scene's ground plane is x
        // and y. The third stays 0: the heights arrive through the 24 per-vertex z overrides
        // checked below.
        EXPECT_EQ(tile.position, (NativeVec4{chip->centre_x, chip->centre_z, f(0.0f), f(1.0f)}));
        EXPECT_EQ(tile.present, chip->solid ? 1 : 0);
        ASSERT_EQ(tile.colours->position_z.size(), 24u);
        ASSERT_EQ(tile.colours->colours.size(), 24u);
        EXPECT_EQ(tile.colours->position_z[5].vertex, 5u);
        EXPECT_EQ(tile.colours->position_z[5].z, chip->heights[5].height);
        // The second colour byte comes from bits 16 to 23 of the chip's packed colour; the cast
        // drops the bits above them.
        EXPECT_EQ(tile.colours->colours[7].rgb[1], static_cast<std::uint8_t>(chip->colours[7] >> 16));
    }
    // A cell is 1200 wide, so the centre of column 1 lies at 1.5 * 1200 = 1800. Forty cells make
    // the field 48000 around.
    EXPECT_EQ(scene.tiles[41].position[0], f(1800.0f));

    // Covers in record order, indexed by their cell.
    std::vector<data::FieldCoverRecord> records;
    for (const auto& r : placement->records)
        if (const auto* c = std::get_if<data::FieldCoverRecord>(&r)) records.push_back(*c);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(scene.covers.size(), records.size());
    // Every 97th cover is compared, which relies on scene.covers keeping the order of the filtered
    // records. The same index must also be stored under the cover's cell key, in a list that can
    // hold other covers of that cell.
    for (std::size_t i = 0; i < records.size(); i += 97) {
        const FieldCover& cover = scene.covers[i];
        EXPECT_EQ(cover.column, records[i].x);
        EXPECT_EQ(cover.row, records[i].y);
        EXPECT_EQ(cover.mesh_index, records[i].mesh_index);
        // Mesh index 0 gives object 2 and mesh index 1 gives object 3. The drawing test counts
        // covers by these two ids.
        EXPECT_EQ(cover.model_object, 2u + records[i].mesh_index);
        EXPECT_EQ(cover.colours->colours.size(), 6u);
        const auto& cell = scene.cover_cells.at(field_clump_cell_key(cover.column, cover.row));
        EXPECT_NE(std::find(cell.begin(), cell.end(), i), cell.end());
    }

    // Background clumps by row with their depths; the material and the light.
    ASSERT_EQ(scene.background_clumps.size(), 4u);
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(scene.background_clumps[b].name, "CMP_sky" + std::to_string(b));
        EXPECT_EQ(scene.background_clumps[b].depth, -100 + 10 * static_cast<int>(b));
        EXPECT_EQ(scene.background_clumps[b].object_ids, (std::vector<std::uint32_t>{6}));
    }
    EXPECT_FALSE(scene.aurora.has_value());
    EXPECT_EQ(scene.background_material, support::FIELD_SCENE_SKY_MATERIAL);
    EXPECT_EQ(scene.distant_light, (data::FieldLight{.ambient = 0x404040,
                                                     .angles = {f(45.0f), f(30.0f), f(0.0f)},
                                                     .colour = 0xC0C0C0}));
    ASSERT_EQ(scene.scene_light.size(), 1u);
    const LightEntry& light = scene.scene_light[0];
    EXPECT_EQ(light.kind, 1);
    EXPECT_EQ(light.priority, -1);
    EXPECT_EQ(light.intensity, 1.0f);
    // Multiplying by a reciprocal can differ from a division in the last bit. The exact comparison
    // therefore goes through the same routine, while the plain quotient is checked within 1e-6.
    // 192 is the light's 0xC0, and the 64 used for the ambient is its 0x40.
    const data::NativeVec3 colour = data::unit_colour_by_reciprocal(scene.distant_light);
    EXPECT_EQ(light.colour[1], data::host_single(colour[1]));
    EXPECT_NEAR(light.colour[1], 192.0f / 255.0f, 1e-6f);
    const NativeVec4 direction = data::field_light_direction(scene.distant_light);
    EXPECT_EQ(light.direction[2], data::host_single(direction[2]));
    EXPECT_NEAR(scene.ambient[0], 64.0f / 255.0f, 1e-6f);

    // The relit rock: every object row's clump holds it, so its one mesh's four colours are replaced once.
    ASSERT_TRUE(scene.lit_colours.contains(support::FIELD_SCENE_ROCK_MODEL));
    const auto& lit = scene.lit_colours.at(support::FIELD_SCENE_ROCK_MODEL)->colours;
    ASSERT_EQ(lit.size(), 4u);
    EXPECT_EQ(lit[3].vertex, 3u);

    // Collision: no shapes of its own beyond the active ones, the terrain's ground, the start as origin.
    EXPECT_EQ(scene.collision.origin, (std::array<NativeFloat, 2>{placement->start_world[0], placement->start_world[1]}));
    EXPECT_EQ(scene.collision.generated_bounds, GENERATED_FIELD_BOUNDS);
    EXPECT_EQ(scene.collision.fallback_attribute, 0x90B0C0u);
    // There is one shape for each active clump. The ground is not a shape: it answers through
    // fallback_height, which must agree with the placement's own heights.
    EXPECT_EQ(scene.collision.shapes.size(), scene.clumps.active.size());
    const NativeFloat x = f(20000.0f), y = f(31000.0f);
    EXPECT_EQ(fallback_height(scene.collision, x, y), data::LathrimFieldHeights{placement}.height(x, y));
    EXPECT_FALSE(scene.alternate);
    EXPECT_EQ(scene.scroll, f(0.0f));

    // The pond at the first lake.
    const auto lake = std::find_if(scene.clumps.clumps.begin(), scene.clumps.clumps.end(),
                                   [](const FieldClump& c) { return c.kind == data::FieldObjectKind::Lake; });
    ASSERT_NE(lake, scene.clumps.clumps.end());
    ASSERT_TRUE(scene.pond.has_value());
    EXPECT_EQ(scene.pond->position, lake->home);
    // The clumps match the object records in number; other record kinds, such as covers, add none.
    EXPECT_EQ(scene.clumps.clumps.size(),
              static_cast<std::size_t>(std::count_if(placement->records.begin(), placement->records.end(), [](const auto& r) {
                  return std::holds_alternative<data::FieldObjectRecord>(r);
              })));
}

// The far value is (100 - percentage) * 2.55, so 40 percent leaves 60 * 2.55 = 153. With near 2000
// and far 9000 the slope is (153 - 255) / 7000, about -0.01457, and the intercept 255 + 2000 * 102
// / 7000, about 284.14. That line gives 255 at near and 153 at far. At 0 percent both ends are 255
// and the slope is 0.
TEST_F(LathrimField, FogFollowsThePresentationRow) {
    const struct {
        float near, far, percentage;
        float far_value;
    } cases[] = {{2000.0f, 9000.0f, 40.0f, 60.0f * 2.55f}, {1000.0f, 5000.0f, 100.0f, 0.0f}, {0.0f, 8000.0f, 0.0f, 255.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percentage);
        // Writing to each row of each list makes the result independent of the row the build
        // picks. The floats go in as bit patterns because the slots are 32-bit words.
        for (auto& list : tables.area_directories.backgrounds.lists)
            for (auto& entry : list) {
                entry.z[3] = std::bit_cast<std::uint32_t>(c.near);
                entry.z[4] = std::bit_cast<std::uint32_t>(c.far);
                entry.z[5] = std::bit_cast<std::uint32_t>(c.percentage);
            }
        const NormalFieldScene scene = built();
        EXPECT_EQ(scene.fog.far_value, c.far_value);
        EXPECT_EQ(scene.fog.near_value, 255.0f);
        EXPECT_EQ(scene.fog.slope, (c.far_value - 255.0f) / (c.far - c.near));
        EXPECT_EQ(scene.fog.intercept, 255.0f - c.near * (c.far_value - 255.0f) / (c.far - c.near));
        EXPECT_EQ(scene.fog.red_green, 96u | 128u << 8);
        EXPECT_EQ(scene.fog.blue, 160u);
        const ClumpShading shading = field_fog_shading(scene.fog);
        // Red is in the low byte: 96, 128 and 160 pack to 0xA08060, joined from the separate
        // red_green and blue values.
        EXPECT_EQ(shading.fog_colour, 96u | 128u << 8 | 160u << 16);
        EXPECT_EQ(shading.min, c.far_value);
    }
}

// The type 3 scene of the build test has no aurora. Type 6 gets one at depth -80, which is also
// the depth of background clump 2.
TEST_F(LathrimField, AuroraOnlyForFieldTypeSix) {
    const NormalFieldScene scene = built(6);
    ASSERT_TRUE(scene.aurora.has_value());
    EXPECT_EQ(*scene.aurora, (BackgroundClump{.name = "CMP_aurora0", .object_ids = {6}, .depth = -80}));
    EXPECT_EQ(scene.collision.fallback_attribute, 0xD0D0D0u);
}

TEST_F(LathrimField, FailedBuildsNameTheirInput) {
    using Tables = data::AreaDirectories;
    // Pads the three background lists of each type with copies of row 0, so a high index gets past
    // the row check and fails later. One character of the archive name is '1' plus the index: 0
    // gives xsky1 and 6 gives xsky7. Index 79 gives 49 + 79 = 128, still a byte but not ASCII, and
    // 207 gives 256, which no longer fits a byte. Hence the two different messages.
    const auto resize_backgrounds = [](Tables& d, std::size_t n) {
        for (std::size_t t = 0; t < data::FIELD_TYPE_COUNT; ++t) {
            d.background_material_names.lists[t].resize(n, d.background_material_names.lists[t][0]);
            d.backgrounds.lists[t].resize(n, d.backgrounds.lists[t][0]);
            d.variant_backgrounds.lists[t].resize(n, d.variant_backgrounds.lists[t][0]);
        }
    };
    // Each row sets up one fault and states the whole message, which also tells the stage where
    // the build stopped. Rows with an empty change fail through their field type or background
    // alone. Type 12 is refused although the message reads 0..12, so the upper end is exclusive.
    const struct {
        const char* name;
        std::function<void(Tables&)> change;
        std::uint32_t field_type = 3;
        std::uint32_t background = 0;
        std::string expected;
    } cases[] = {
        {"field type", [](Tables&) {}, 12, 0, "format: Lathrim field type 12 is outside 0..12"},
        {"background past the rows", [](Tables&) {}, 3, 2,
         "not found: Lathrim presentation type 3, background 2, quil 0, save+7a72 0"},
        {"field archive not text", [](Tables& d) { d.field_resource_rows[3].first_name = {'x', 0xFF}; }, 3, 0,
         "format: Lathrim field archive name is not ASCII"},
        {"field archive missing", [](Tables& d) { d.field_resource_rows[3].first_name = {'n', 'o'}; }, 3, 0,
         "not found: no"},
        {"background name without a mark", [](Tables& d) { d.field_resource_rows[3].second_name = {'x', 's', 'k', 'y'}; },
         3, 0, "format: Lathrim background index 0 cannot mutate its archive name"},
        {"background index 79 makes a byte that is no text", [&](Tables& d) { resize_backgrounds(d, 80); }, 3, 79,
         "format: Lathrim background archive name is not ASCII"},
        {"background index 207", [&](Tables& d) { resize_backgrounds(d, 208); }, 3, 207,
         "format: Lathrim background index 207 cannot mutate its archive name"},
        {"material not an object",
         [](Tables& d) { d.background_material_names.lists[3][0] = {'M', 'A', 'T', '_', 'n', 'o'}; }, 3, 0,
         "not found: xsky1:MAT_no material"},
        {"material object without a material",
         [](Tables& d) { d.background_material_names.lists[3][0] = {'O', 'B', 'J', '_', 's', 'k', 'y'}; }, 3, 0,
         "not found: xsky1:OBJ_sky material"},
        {"animation missing", [](Tables& d) { d.backgrounds.lists[3][0].t2 = {'A', 'N', 'M', '_', 'n', 'o'}; }, 3, 0,
         "format: no Lathrim Anime chunk ANM_no"},
        {"light not in the animation",
         [](Tables& d) { d.backgrounds.lists[3][0].t1 = {'L', 'G', 'T', '_', 'm', 'o', 'o', 'n'}; }, 3, 0,
         "format: Lathrim animation ANM_bg has no frame-zero ambient or distant light LGT_moon"},
        {"no base mesh", [](Tables& d) { d.base_mesh_names.lists[3].clear(); }, 3, 0,
         "not found: Lathrim field type 3 has no base mesh"},
        {"base mesh not an object", [](Tables& d) { d.base_mesh_names.lists[3] = {{'M', 'D', 'L'}}; }, 3, 0,
         "not found: xfield:MDL"},
        {"base mesh without a model", [](Tables& d) { d.base_mesh_names.lists[3] = {{'O', 'B', 'J', '_', 'b', 'a', 'r', 'e'}}; },
         3, 0, "not found: xfield:OBJ_bare model"},
        {"cover mesh past its list", [](Tables& d) { d.cover_mesh_names.lists[3].clear(); }, 3, 0,
         "not found: Lathrim cover mesh 0 for field type 3"},
        {"cover mesh not text", [](Tables& d) { d.cover_mesh_names.lists[3][0] = {0xC0}; }, 3, 0,
         "format: Lathrim cover mesh name is not ASCII"},
        {"lit clump not text", [](Tables& d) { d.extra_lighting[3] = {{0xFF}}; }, 3, 0,
         "format: Lathrim lit clump name is not ASCII"},
        {"background clump not text", [](Tables& d) { d.backgrounds.lists[3][0].names[2] = {0xFF}; }, 3, 0,
         "format: Lathrim background clump name is not ASCII"},
        {"aurora past the names", [&](Tables& d) { resize_backgrounds(d, 7); }, 6, 6,
         "not found: Lathrim type-6 aurora for background 6"},
        {"clump set row missing", [](Tables& d) { d.tree_rows.lists[3].assign(5, {.name = {'C', 'M', 'P', '_', 'n'}}); }, 3,
         0, "not found: CMP_n in xfield"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back at the end of each row. Without that the changes would pile up, and a later row
        // would stop at an earlier row's error.
        const data::OfflineTables original = tables;
        c.change(tables.area_directories);
        // The placement is made with the unchanged tables, so only the build meets the change.
        auto placement = lathrim_field_test_placement(original, std::min<std::uint32_t>(c.field_type, 11));
        // The placement helper is asked for type 11 at most, so type 12 is written in afterwards.
        // The shared placement is const, which is why this takes a copy and a new pointer.
        if (c.field_type > 11) {
            data::LathrimFieldPlacement changed = *placement;
            changed.terrain.params.field_type = static_cast<std::uint8_t>(c.field_type);
            placement = std::make_shared<const data::LathrimFieldPlacement>(std::move(changed));
        }
        const auto result = build(placement, c.background);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(support::error_text(result), c.expected);
        EXPECT_EQ(placement.use_count(), 1);  // nothing of the failed build holds the placement
        tables = original;
    }
}

// The suffix is matched with its case and cut once: a.WBX.WBX keeps its inner .WBX and a.wbx stays
// whole. Without the dot, WBX is no suffix, while .WBX alone leaves an empty stem. The second
// argument shows up in the error text. 0x80 is the first byte value outside ASCII.
TEST_F(LathrimField, ArchiveStemCutsOneSuffix) {
    const struct {
        std::string_view name, stem;
    } cases[] = {{"xfield.WBX", "xfield"}, {"a.WBX.WBX", "a.WBX"}, {"a.wbx", "a.wbx"}, {".WBX", ""}, {"WBX", "WBX"}};
    for (const auto& c : cases) EXPECT_EQ(archive_stem(lathrim_field_test_bytes(c.name), "x"), c.stem) << c.name;
    EXPECT_EQ(support::error_text(archive_stem(std::vector<std::uint8_t>{0x80}, "field archive")),
              "format: Lathrim field archive name is not ASCII");
}

// Tiles are opaque up to 6700 and gone at 9600. Between them t = (9600 - d) / 2900 goes through (3
// - 2t) * t * t: at 8150, t is 0.5 and the fade (3 - 1) * 0.25 = 0.5; at 7200 the fade is about
// 0.92. Covers fall from 1 at 6700 to 0 at 7200. Beyond 7200 they have no value at all, which is a
// different result from a fade of 0.
TEST(LathrimFieldFades, TilesAndCoversFadeWithDistance) {
    const struct {
        float d;
        float tile;
        std::optional<float> cover;
    } cases[] = {{0.0f, 1.0f, 1.0f},         {6700.0f, 1.0f, 1.0f},   {6699.0f, 1.0f, 1.0f},
                 {7200.0f, (3.0f - (2400.0f / 2900.0f + 2400.0f / 2900.0f)) * ((2400.0f / 2900.0f) * (2400.0f / 2900.0f)), 0.0f},
                 {7200.5f, (3.0f - (2399.5f / 2900.0f + 2399.5f / 2900.0f)) * ((2399.5f / 2900.0f) * (2399.5f / 2900.0f)),
                  std::nullopt},
                 {8150.0f, 0.5f, std::nullopt}, {9600.0f, 0.0f, std::nullopt}, {20000.0f, 0.0f, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(field_tile_fade(f(c.d)), c.tile);
        const auto cover = field_cover_fade(f(c.d));
        EXPECT_EQ(cover.has_value(), c.cover.has_value());
        if (cover && c.cover) { EXPECT_EQ(data::host_single(*cover), *c.cover); }
    }
    EXPECT_EQ(data::host_single(*field_cover_fade(f(6950.0f))), 0.5f);
    // A distance that is not a number has to stay so; neither limit may turn it into 1 or 0.
    EXPECT_TRUE(std::isnan(field_tile_fade(NativeFloat{0x7FC00000u})));
}

class LathrimFieldPresent : public LathrimField {
protected:
    // The base fixture and its tables are constructed before this member, which matters because
    // built() reads them.
    NormalFieldScene scene = built();
    desktop::Layers layers;

    // Starts from empty layers on each call, so the draws of two frames do not mix. The scene is
    // left alone, so its scroll, its angles and whatever a test changed in it persist. The
    // returned attachment pointers are meant to be compared with that scene's colours.
    std::vector<LathrimFieldTestDraw> present(const NativeVec4& camera, bool step = true) {
        layers = desktop::Layers{};
        present_field(scene, layers, IDENTITY_MATRIX, camera, step);
        return lathrim_field_test_draws(layers);
    }
};

// The camera is in cell (0, 39), as 600 / 1200 = 0.5 and 47500 / 1200 is about 39.6, so the
// windows cross the seam on both axes. Tiles reach 9 cells back and 8 ahead: column 0 - 9 wraps to
// 31 and row 39 + 8 wraps to 7. Covers reach 6 back and 5 ahead, which gives columns 34 to 5 and
// rows 33 to 4.
TEST_F(LathrimFieldPresent, DrawsTheWindowsAroundTheCameraAcrossTheWrap) {
    const NativeVec4 camera{f(600.0f), f(47500.0f), f(0.0f), f(1.0f)};
    const auto draws = present(camera);

    // The two fixed depth entries in layer 0.
    const desktop::Layer* zero = layers.layers.find(0);
    ASSERT_NE(zero, nullptr);
    std::size_t prims = 0;
    for (std::size_t g = 0; g < zero->groups.group_count(); ++g)
        for (const auto& e : zero->groups.group(g)) prims += std::holds_alternative<draw::Prim>(e.cmd) ? 1 : 0;
    EXPECT_EQ(prims, 2u);

    std::set<std::uint32_t> columns, rows;
    std::size_t tiles = 0;
    for (const auto& d : draws) {
        if (d.source != "xfield" || d.clump != support::FIELD_SCENE_GROUND) continue;
        ++tiles;
        EXPECT_EQ(d.layer, -20);
        EXPECT_TRUE(d.fogged);
        // Drawn at the torus image nearest to the camera.
        EXPECT_LE(std::abs(d.x - 600.0f), 9600.0f);
        // Row 0 has its centre at 600 but is drawn at 600 + 48000 = 48600, which is 1100 from the
        // camera. The bound of 9600 is the distance at which the tile fade reaches 0.
        EXPECT_LE(std::abs(d.y - 47500.0f), 9600.0f);
        const auto tile = std::find_if(scene.tiles.begin(), scene.tiles.end(),
                                       [&](const FieldTile& t) { return t.colours.get() == d.attachment; });
        ASSERT_NE(tile, scene.tiles.end());
        EXPECT_EQ(tile->present, 1);
        columns.insert(tile->column);
        rows.insert(tile->row);
    }
    EXPECT_GT(tiles, 0u);
    // Camera cell (0, 39): columns 31..39 and 0..8, rows 30..39 and 0..7.
    for (const std::uint32_t c : columns) EXPECT_TRUE(c >= 31 || c <= 8) << c;
    for (const std::uint32_t r : rows) EXPECT_TRUE(r >= 30 || r <= 7) << r;
    // The range checks above would also hold if draws came from one side of the seam alone, so
    // both sides are asked for here.
    EXPECT_TRUE(columns.contains(39) && columns.contains(0));
    EXPECT_TRUE(rows.contains(39) && rows.contains(0));

    std::size_t covers = 0;
    for (const auto& d : draws) {
        if (d.source != "xfield" || (d.clump != 2 && d.clump != 3)) continue;
        ++covers;
        EXPECT_EQ(d.layer, -20);
        EXPECT_TRUE(d.fogged);
    }
    // Works out the number of covers again from the scene: inside the window, with a fade value,
    // and that value at least 1/128. A cover just short of 7200 has a fade but falls under the
    // threshold, so it is not counted.
    std::size_t expected_covers = 0;
    for (const FieldCover& cover : scene.covers) {
        const NativeVec4 delta = data::wrap_field_delta(cover.position, camera);
        const bool in_window = (cover.column >= 34 || cover.column <= 5) && (cover.row >= 33 || cover.row <= 4);
        if (in_window && field_cover_fade(data::field_planar_distance(delta)).has_value() &&
            data::host_single(*field_cover_fade(data::field_planar_distance(delta))) >= 1.0f / 128.0f)
            ++expected_covers;
    }
    EXPECT_EQ(covers, expected_covers);

    // Background clumps without fog at their depths, one sky object each.
    for (const std::int16_t depth : {-100, -90, -80, -70}) {
        const auto n = std::count_if(draws.begin(), draws.end(), [&](const auto& d) {
            return d.layer == depth && d.clump == support::FIELD_SCENE_SKY_MODEL && !d.fogged;
        });
        EXPECT_EQ(n, 1) << depth;
    }
    // Field clumps at depth 0 or -10 with fog; the lit rock carries its relit colours.
    for (const auto& d : draws) {
        if (d.clump != support::FIELD_SCENE_ROCK_MODEL) continue;
        EXPECT_TRUE(d.layer == 0 || d.layer == -10) << d.layer;
        EXPECT_TRUE(d.fogged);
    }
    EXPECT_EQ(scene.collision.shapes.size(), scene.clumps.active.size());
    // The pond's three layers.
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(), [](const auto& d) { return d.source == "field_eff"; }), 3);
}

TEST_F(LathrimFieldPresent, StepAdvancesTheScrollAndOnlyAlternateRowsTurn) {
    const NativeVec4 camera{f(24000.0f), f(24000.0f), f(0.0f), f(1.0f)};
    present(camera, false);
    present(camera, false);
    EXPECT_EQ(scene.scroll, f(0.0f));
    EXPECT_EQ(scene.angle_a, f(0.0f));

    // 0.999 + 0.003 = 1.002 passes 1, and taking 1 off keeps the excess of 0.002. The expectation
    // repeats both operations in native arithmetic, since the exact comparison depends on how each
    // one rounds.
    scene.scroll = f(0.999f);
    present(camera);
    EXPECT_EQ(scene.scroll, data::native_minus(data::native_plus(f(0.999f), f(0.003f)), f(1.0f)));
    EXPECT_NEAR(data::host_single(scene.scroll), 0.002f, 1e-6f);
    EXPECT_EQ(scene.angle_a, f(0.0f));  // plain rows never turn

    // An alternate scene scrolls the other way: 0.001 - 0.003 = -0.002, and adding 1 gives 0.998.
    // Its angles turn too, angle_a leaving the range at the top and angle_b at the bottom. Each is
    // set to exactly the opposite end, so unlike the scroll they carry no excess over.
    scene.alternate = true;
    scene.scroll = f(0.001f);
    scene.angle_a = f(3.1415f);
    scene.angle_b = f(-3.1415f);
    present(camera);
    EXPECT_EQ(scene.angle_a, f(-3.1415927f));
    EXPECT_EQ(scene.angle_b, f(3.1415927f));
    EXPECT_EQ(scene.scroll, data::native_plus(data::native_minus(f(0.001f), f(0.003f)), f(1.0f)));
}

TEST_F(LathrimFieldPresent, AlternateRowsDrawTheFifthClumpAndTheAuroraFollowsClumpTwo) {
    const NativeVec4 camera{f(24000.0f), f(24000.0f), f(0.0f), f(1.0f)};
    scene.alternate = true;
    // The built scene has four background clumps, so the fifth and the aurora are added by hand.
    // They all use object 6 and so the same sky model, which is why the counter tells them apart
    // by depth.
    scene.background_clumps.push_back({.name = "CMP_sky4", .object_ids = {6}, .depth = -60});
    scene.aurora = BackgroundClump{.name = "CMP_aurora0", .object_ids = {6}, .depth = -80};
    auto draws = present(camera, false);
    const auto at = [&](std::int16_t depth) {
        return std::count_if(draws.begin(), draws.end(), [&](const auto& d) {
            return d.layer == depth && d.clump == support::FIELD_SCENE_SKY_MODEL;
        });
    };
    EXPECT_EQ(at(-60), 1);
    EXPECT_EQ(at(-80), 2);  // clump 2 and the aurora

    // Clumps 0 and 1 remain. The aurora is still set, yet nothing may appear at -80, because it is
    // drawn along with clump 2 and not by itself.
    scene.background_clumps.resize(2);
    draws = present(camera, false);
    EXPECT_EQ(at(-80), 0);  // no clump 2, no aurora
    EXPECT_EQ(at(-60), 0);
}

TEST_F(LathrimFieldPresent, FlaggedClipObjectsInAnIdGroupCarryTheGroupsMatrices) {
    const auto clip = std::find_if(scene.clumps.clumps.begin(), scene.clumps.clumps.end(),
                                   [](const FieldClump& c) { return c.has_clip != 0; });
    ASSERT_NE(clip, scene.clumps.clumps.end());
    // The camera stands on the clump with the clip so that its rock is among the draws.
    const NativeVec4 camera = clip->home;
    const auto original = scene.field_archive;
    const auto rock_draws = [&](std::uint16_t flags, data::GroupList groups) {
        // The scene's archive is shared and const, so each run edits its own copy and swaps in a
        // new pointer. Copying from the original rather than from scene.field_archive keeps the
        // flags and groups of an earlier run out.
        data::SceneResource archive = *original;
        archive.model_links.at(support::FIELD_SCENE_ROCK_MODEL).flags = flags;
        archive.id_groups = std::move(groups);
        scene.field_archive = std::make_shared<const data::SceneResource>(std::move(archive));
        // A clip time away from frame zero, so the rock stands above its clump's root.
        for (FieldClump& c : scene.clumps.clumps)
            if (c.has_clip != 0) c.time = 256;
        std::vector<LathrimFieldTestDraw> out;
        for (auto& d : present(camera, false))
            if (d.clump == support::FIELD_SCENE_ROCK_MODEL && d.layer >= -10) out.push_back(std::move(d));
        return out;
    };

    // Object 1 is not animated: the root; object 4 is the rock as the clip poses it.
    const data::GroupList groups{{2, 3}, {1, 4}, {4}};
    const auto grouped = rock_draws(0x0002, groups);
    const auto posed = std::find_if(grouped.begin(), grouped.end(), [](const auto& d) { return !d.objects.empty(); });
    ASSERT_NE(posed, grouped.end());
    ASSERT_EQ(posed->objects.size(), 2u);
    EXPECT_NE(posed->model_view[14], 0.0f);
    EXPECT_EQ(posed->objects[1], posed->model_view);
    // The clip moves the rock along z alone, so clearing element 14 turns its pose back into the
    // root. The earlier check that this element is not 0 ensures that the two matrices really
    // differ.
    draw::Matrix4 root = posed->model_view;
    root[14] = 0.0f;
    EXPECT_EQ(posed->objects[0], root);
    // Either bit, 0x0002 or 0x0004, is enough by itself. The flags change how many matrices a draw
    // carries, not how many draws there are.
    const auto second_bit = rock_draws(0x0004, groups);
    EXPECT_EQ(second_bit.size(), grouped.size());
    EXPECT_TRUE(std::any_of(second_bit.begin(), second_bit.end(), [](const auto& d) { return d.objects.size() == 2; }));

    // Unflagged (the lit bit alone does not count) or in no group: drawn at the object's own pose alone.
    const struct {
        // The last two rows do have a counting bit set, but {1, 2} lacks object 4 and the empty
        // list has no group at all, so flag and membership are both needed.
        std::uint16_t flags;
        data::GroupList groups;
    } plain[] = {{0x0000, groups}, {0x0001, groups}, {0x0002, {{1, 2}}}, {0x0006, {}}};
    for (const auto& c : plain) {
        SCOPED_TRACE(c.flags);
        const auto draws = rock_draws(c.flags, c.groups);
        EXPECT_EQ(draws.size(), grouped.size());
        for (const auto& d : draws) EXPECT_TRUE(d.objects.empty());
    }
}

TEST_F(LathrimField, PondOnlyWithALakeAtTheFirstOne) {
    // Field type 0 has no lakes.
    EXPECT_FALSE(built(0).pond.has_value());

    const auto placement = lathrim_field_test_placement(tables);
    data::LathrimFieldPlacement two = *placement;
    const auto first = std::find_if(two.records.begin(), two.records.end(), [](const auto& r) {
        const auto* o = std::get_if<data::FieldObjectRecord>(&r);
        return o != nullptr && o->kind == data::FieldObjectKind::Lake;
    });
    ASSERT_NE(first, two.records.end());
    // Copied out before the insert, which invalidates the iterator. Placed at the front, the copy
    // becomes the first lake in record order and the pond has to move to it, while the old lake
    // stays in the list behind it.
    auto earlier = std::get<data::FieldObjectRecord>(*first);
    earlier.world = {f(1200.0f), f(2400.0f), f(10.0f)};
    two.records.insert(two.records.begin(), earlier);
    const auto scene = build(std::make_shared<const data::LathrimFieldPlacement>(std::move(two)));
    ASSERT_TRUE(scene) << scene.error().text();
    ASSERT_TRUE(scene->pond.has_value());
    // The record has three coordinates; the position adds 1 as the fourth component.
    EXPECT_EQ(scene->pond->position, (NativeVec4{f(1200.0f), f(2400.0f), f(10.0f), f(1.0f)}));

    // A field archive without its effects fails with the loader's error.
    auto members = support::field_scene_members();
    // Drops the last member, which has to be field_eff for the expected message, so this depends
    // on the order in which field_scene_members returns them.
    members.pop_back();
    const auto without = support::archive_of_members("lathrim-field-no-effects", members);
    const auto failed = build_field_scene(*without, tables, placement, 0, 0, 0);
    EXPECT_EQ(support::error_text(failed), "not found: field_eff");
}

TEST(LathrimFieldDeathTest, ProfileReportsTheBuildStages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto load = [] {
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        const data::OfflineTables tables = support::field_scene_tables();
        const auto scene = build_field_scene(*lathrim_field_test_archive(), tables,
                                             lathrim_field_test_placement(tables), 0, 0, 0);
        std::exit(scene.has_value() ? 0 : 3);
    };
    // Matches a time in plain or exponent form, such as 0.25 or 1e-05.
    const std::string n = "[0-9.e+-]+";
    std::string expected = R"(OSTWEND_LOAD \{"owner":"field-scene","resource":"xfield","stages_ms":\[)";
    const char* stages[] = {"field archive",  "background archive", "background material", "background animation",
                            "background distant light", "base mesh", "cover mesh", "lit clump", "remaining"};
    // The stages must appear in this order, each as a pair of name and time, as in ["field
    // archive",1.5],["background archive",0.2]. Every pair but the first has a comma before it.
    // Brackets and braces are escaped because the text is a regular expression, matched against
    // what the child writes to stderr.
    for (std::size_t i = 0; i < std::size(stages); ++i)
        expected += std::string(i == 0 ? "" : ",") + R"(\[")" + stages[i] + R"(",)" + n + R"(\])";
    EXPECT_EXIT(load(), testing::ExitedWithCode(0), expected + R"(\],"total_ms":)" + n + R"(\})");
}

}  // namespace
}  // namespace ostwend::world
