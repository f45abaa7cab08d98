/*
 * Builds small archives and texture containers in memory and checks the minimaps made from them,
 * both for the five root towns and for a generated field. The fixtures carry numbers that name
 * their own origin, such as a table entry holding its list and row, so a result shows which lookup
 * produced it. The town tests compare calibration, bindings, icons and plans; the field tests
 * compare painted pixels, sorted objects and the landmark. Both end with refusals, where the exact
 * error text tells which check turned the input down.
 */
#include "world/minimap/minimap_textures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data/field/field_placement.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/area_directories.hpp"
#include "desktop/scene_view.hpp"
#include "support/archive_fixture.hpp"
#include "support/minimap_sheets.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

namespace ostwend::world {
namespace {

using support::f;

// Width and height are given as powers of two: 8 and 8 make a 256 by 256 texture, 4 and 4 one of
// 16 by 16.
std::vector<std::uint8_t> minimap_textures_sheet(const std::string& name, std::uint8_t w, std::uint8_t h) {
    return support::minimap_sheet_member({{.texture_name = name, .width_log2 = w, .height_log2 = h}});
}

// Members are numbered from 1 while the build takes an index from 0, so index 1 reads town02.
// Leaving out the arrow gives an archive in which the maps are found but xallow0 is not.
std::shared_ptr<const data::Archive> minimap_textures_towns(const std::string& dir, bool with_arrow = true) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    for (int i = 1; i <= 5; ++i)
        members.push_back({fmt::format("town0{}", i), minimap_textures_sheet(fmt::format("TEX_sr{}map1", i), 8, 8)});
    if (with_arrow) members.push_back({"xallow0", minimap_textures_sheet("TEX_xallow0", 4, 4)});
    return support::scanned_archive(dir, members);
}

// One row per town, all alike, with nine different words so that a change of order inside a row
// can be seen.
const std::vector<std::array<std::uint32_t, 9>> MINIMAP_TEXTURES_ROWS(5, {1, 2, 3, 4, 5, 6, 7, 8, 9});

TEST(TownMinimapBuild, CalibrationAndBindingsByTown) {
    const auto archive = minimap_textures_towns("minimap-towns");
    // Town 0 is the odd one out, with three bindings and its map under key 50; the other four have
    // four bindings and key 40.
    const struct {
        std::uint8_t index;
        std::size_t bindings;
        std::int16_t map_key;
        std::int32_t offset_x, offset_y;
        float arrow_x, arrow_y;
        float scale_x;
    } cases[] = {
        {0, 3, 50, 0, 0, 68, 80, 1.55f}, {1, 4, 40, 0, 0, 68, 80, 1.28f}, {2, 4, 40, 16, 46, 70, 80, 1.02f},
        {3, 4, 40, 0, 16, 70, 80, 0.8f}, {4, 4, 40, 0, 0, 87, 92, 2.0f},
    };
    for (const auto& c : cases) {
        const auto town = build_root_town_minimap(*archive, c.index, MINIMAP_TEXTURES_ROWS);
        // The result is dereferenced below, so a refusal has to end the test here, with its
        // message printed.
        ASSERT_TRUE(town.has_value()) << town.error();
        EXPECT_EQ(town->bindings.size(), c.bindings) << int(c.index);
        EXPECT_EQ(town->bindings[0].key, c.map_key);
        EXPECT_EQ(town->offset_x, c.offset_x) << int(c.index);
        EXPECT_EQ(town->offset_y, c.offset_y) << int(c.index);
        EXPECT_EQ(town->arrow_centre, (std::array{f(c.arrow_x), f(c.arrow_y)})) << int(c.index);
        EXPECT_EQ(town->scale_x, f(c.scale_x));
        EXPECT_EQ(town->town_kind, c.index);
    }
    // Town 1 stands for the full comparison. Its map texture is bound three times, once clipped to
    // the 160 by 160 window and twice to the 512 by 384 screen under keys 240 and 45; the arrow
    // shares the window. The heights 256 and 16 follow from the sheets' powers of two.
    const auto town = build_root_town_minimap(*archive, 1, MINIMAP_TEXTURES_ROWS);
    const desktop::Scissor window = desktop::scissor_for_rect(f(340), f(36), f(160), f(160), f(1), f(1));
    const desktop::Scissor screen = desktop::scissor_for_rect(f(0), f(0), f(512), f(384), f(1), f(1));
    const MinimapLayerBinding map = {draw::DiscTexture{.member = "town02", .texture = 0, .palette = 1}, window, 256, 40};
    const MinimapLayerBinding arrow = {draw::DiscTexture{.member = "xallow0", .texture = 0, .palette = 1}, window, 16, 50};
    EXPECT_EQ(town->bindings, (std::vector<MinimapLayerBinding>{map, {map.texture, screen, 256, 240}, arrow,
                                                                 {map.texture, screen, 256, 45}}));
    // Words 0..3 and 4..7 trade places; word 8 stays.
    EXPECT_EQ(town->icons, std::vector<TownMinimapIcon>(5, {5, 6, 7, 8, 1, 2, 3, 4, 9}));
    EXPECT_EQ(town->plans[2].flat_limit, 6u);
    EXPECT_EQ(town->plans[3].rotated_limit, 32u);
    // The last plan's template already carries its layer number, so requests pushed through it
    // need no layer set by the caller.
    EXPECT_EQ(town->plans[3].current.layer, 3);
    EXPECT_EQ(town->plans[3].current.columns, 1u);
}

TEST(TownMinimapBuild, Refusals) {
    const auto archive = minimap_textures_towns("minimap-towns-refused");
    const auto no_arrow = minimap_textures_towns("minimap-towns-no-arrow", false);
    // Four rows would still cover town 1, so the refusal below comes from the row count and not
    // from the town asked for.
    const std::vector<std::array<std::uint32_t, 9>> four(4);
    EXPECT_EQ(build_root_town_minimap(*archive, 5, MINIMAP_TEXTURES_ROWS).error(), "Lathrim Root Town 5");
    EXPECT_EQ(build_root_town_minimap(*archive, 1, four).error(), "Lathrim RT02ICONPOS has 4 rows, expected 5");
    // Town 0's own map is in this archive, so the arrow is what is missing. The error names the
    // member and then the texture.
    EXPECT_EQ(build_root_town_minimap(*no_arrow, 0, MINIMAP_TEXTURES_ROWS).error(), "xallow0::TEX_xallow0");
    EXPECT_EQ(build_town_minimap(*archive, 4, "homebrew_cairnhold", "TEX_crn_map", f(1), f(1), {}).error(),
              "homebrew_cairnhold::TEX_crn_map");
}

// A field whose heights are all zero but the few given (row r, column c).
data::LathrimFieldPlacement minimap_textures_field(std::uint8_t field_type = 2) {
    data::LathrimFieldPlacement field;
    field.terrain.params.field_type = field_type;
    return field;
}

// An object has two positions: x and y on the grid, by which bases and trees are sorted, and world
// coordinates, from which icon cells are worked out.
data::FieldObjectRecord minimap_textures_object(data::FieldObjectKind kind, std::uint32_t index, std::uint32_t x,
                                                std::uint32_t y, float wx, float wy) {
    return {.kind = kind, .index = index, .x = x, .y = y, .world = {f(wx), f(wy), f(0)}};
}

// Four lists with rows 0 to 2, filled for field type 2 alone. Row 3, or another field type,
// therefore has no entry, which the refusal test relies on. The first two words of an entry are
// its list and row, so a sprite of {3, 1, 10, 11} must have come from list 3, row 1.
data::MinimapTables minimap_textures_tables() {
    data::MinimapTables tables;
    for (std::uint32_t list = 0; list < 4; ++list)
        for (std::uint32_t row = 0; row < 3; ++row)
            tables.object_entries[list][2].push_back({list, row, 10, 11, 12, 13});
    tables.map_parameters = {40, 50, 13, 14, 6, 7};
    return tables;
}

// The two sources stay apart: the arrow is read from the archive, the field's picture from the
// container.
struct MinimapTexturesFieldCase {
    std::shared_ptr<const data::Archive> archive;
    data::WbxIndex container;
};

MinimapTexturesFieldCase minimap_textures_field_case(const std::string& dir, std::uint8_t w, std::uint8_t h,
                                                     std::vector<std::uint8_t> pixels) {
    // The arrow is 16 by 32 here, unlike the 16 by 16 one of the towns, so the binding's height of
    // 32 must come from the sheet itself.
    auto archive = support::scanned_archive(dir, {{"xallow0", minimap_textures_sheet("TEX_xallow0", 4, 5)}});
    auto index = data::parse_wbx_index(support::share(support::minimap_sheet_member(
        {{.texture_name = "TEX_fmap", .width_log2 = w, .height_log2 = h, .pixels = std::move(pixels)}})));
    EXPECT_TRUE(index.has_value());
    return {archive, std::move(*index)};
}

// The length is that of the view, so the literal's closing zero is not part of the name.
data::Bytes minimap_textures_name(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(FieldMinimapBuild, PicturePaddedOrCutAndHeightsPaintedTurned) {
    auto field = minimap_textures_field();
    // Row r, column c goes to pixel x = 79 - r, y = 255 - c.
    field.terrain.map[0 * 80 + 0] = f(2048.0f);
    field.terrain.map[1 * 80 + 0] = f(2065.0f);
    field.terrain.map[0 * 80 + 2] = f(-5.0f);
    field.terrain.map[3 * 80 + 4] = f(100.0f);
    const auto tables = minimap_textures_tables();
    // 4 and 4 give 256 pixels, far short of the 65536 needed, and the rest reads 0. 9 and 8 give
    // 131072, of which the surplus is dropped, so the last pixel still reads the picture's 9.
    const struct {
        std::uint8_t w, h;
        std::uint8_t first, last;  // the texture's first byte, and what its pixel 65535 reads
    } cases[] = {{4, 4, 7, 0}, {9, 8, 7, 9}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels(std::size_t{1} << (c.w + c.h), 9);
        pixels[0] = 7;
        auto fixture = minimap_textures_field_case("minimap-field-pixels", c.w, c.h, pixels);
        const auto map = build_field_minimap(*fixture.archive, field, fixture.container,
                                             minimap_textures_name("TEX_fmap"), tables);
        ASSERT_TRUE(map.has_value()) << map.error().text();
        ASSERT_EQ(map->pixels.size(), 65536u);
        // Heights cover x 0 to 79 and y 176 to 255, so the first and last pixels lie outside them
        // and still show the picture.
        EXPECT_EQ(map->pixels[0], c.first);
        EXPECT_EQ(map->pixels[65535], c.last);
        EXPECT_EQ(map->pixels[256 * 255 + 79], 255);        // 2048
        EXPECT_EQ(map->pixels[256 * 255 + 78], 0);          // 2065 wraps
        EXPECT_EQ(map->pixels[256 * 253 + 79], 128);        // negative
        EXPECT_EQ(map->pixels[256 * 251 + 76], 134);        // 100 × 127/2048 = 6.2
        // x 0, y 176 is row 79, column 79, the opposite corner of the grid from row 0, column 0.
        EXPECT_EQ(map->pixels[256 * 176 + 0], 128);         // zero
        EXPECT_EQ(map->palette.size(), 256u);
        EXPECT_EQ(map->palette[3], 0x8001FC03u);
    }
}

TEST(FieldMinimapBuild, ObjectsIconsLandmarkAndLake) {
    using K = data::FieldObjectKind;
    auto field = minimap_textures_field();
    // The records are out of order on purpose of the checks below: trees and bases must leave for
    // their own sorted list, the cover record must be skipped, and the others must stay in record
    // order as icons.
    field.records = {
        minimap_textures_object(K::Tree, 1, 5, 9, 0, 0),
        minimap_textures_object(K::Lake, 0, 0, 0, 1200, 1800),
        data::FieldCoverRecord{},
        minimap_textures_object(K::Key, 2, 0, 0, 6000, 599),
        minimap_textures_object(K::Entrance, 0, 0, 0, 3000, 4200),
        minimap_textures_object(K::Base, 0, 5, 2, 0, 0),
        minimap_textures_object(K::Base, 2, 1, 7, 0, 0),
        minimap_textures_object(K::Lake, 0, 0, 0, 600, 600),
    };
    auto fixture = minimap_textures_field_case("minimap-field-objects", 4, 4, {});
    const auto map = build_field_minimap(*fixture.archive, field, fixture.container, minimap_textures_name("TEX_fmap"),
                                         minimap_textures_tables());
    ASSERT_TRUE(map.has_value()) << map.error().text();
    // A cell is the world position divided by 600 and cut to a whole number: 1200 and 1800 give
    // (2, 3), while the key's 599 still falls in cell 0.
    const FieldMinimapIcon lake{.kind = 7, .cell_x = 2, .cell_y = 3, .ground_x = f(1200), .ground_y = f(1800)};
    // The key is the one icon here with a sprite. It takes list 0, row 2, the row being its index,
    // and the entry's last two words, 12 and 13, go to sprite_extra.
    const FieldMinimapIcon key{.has_sprite = 1, .sprite = {0, 2, 10, 11}, .sprite_extra = {12, 13}, .kind = 1,
                               .index = 2, .cell_x = 10, .cell_y = 0, .ground_x = f(6000), .ground_y = f(599)};
    const FieldMinimapIcon entrance{.kind = 0, .cell_x = 5, .cell_y = 7, .ground_x = f(3000), .ground_y = f(4200)};
    const FieldMinimapIcon second_lake{.kind = 7, .cell_x = 1, .cell_y = 1, .ground_x = f(600), .ground_y = f(600)};
    EXPECT_EQ(map->icons, (std::vector<FieldMinimapIcon>{lake, key, entrance, second_lake}));
    // With two lakes in the list the later one wins: position 3, not 0.
    EXPECT_EQ(map->lake_index, 3u);
    // The landmark sits in the entrance's cell, 3000 / 600 = 5 and 4200 / 600 = 7.
    EXPECT_EQ(map->landmark_cell, (std::array<std::int32_t, 2>{5, 7}));
    ASSERT_EQ(map->bases_and_trees.size(), 3u);  // by grid x, then y: (1, 7), (5, 2), (5, 9)
    // Bases take their sprite from list 2 and trees from list 3, with the object's index as the
    // row.
    EXPECT_EQ(map->bases_and_trees[0].sprite, (std::array<std::uint32_t, 4>{2, 2, 10, 11}));
    EXPECT_EQ(map->bases_and_trees[1].sprite, (std::array<std::uint32_t, 4>{2, 0, 10, 11}));
    EXPECT_EQ(map->bases_and_trees[2].sprite, (std::array<std::uint32_t, 4>{3, 1, 10, 11}));
    // The six map parameters are split: the first four are the sprite, the last two the hotspot.
    EXPECT_EQ(map->landmark_sprite, (std::array<std::uint32_t, 4>{40, 50, 13, 14}));
    EXPECT_EQ(map->landmark_hotspot, (std::array<std::uint32_t, 2>{6, 7}));
    EXPECT_EQ(map->field_type, 2u);
    ASSERT_EQ(map->bindings.size(), 2u);
    const desktop::Scissor window = desktop::scissor_for_rect(f(340), f(28), f(160), f(160), f(1), f(1));
    // The painted map is a generated texture, while the arrow is read from disc. Both share the
    // key and the window, which starts at y 28 where the towns' starts at 36.
    EXPECT_EQ(map->bindings[0], (MinimapLayerBinding{draw::GeneratedTexture{}, window, 256, 50}));
    EXPECT_EQ(map->bindings[1], (MinimapLayerBinding{draw::DiscTexture{.member = "xallow0", .texture = 0, .palette = 1},
                                                     window, 32, 50}));
    EXPECT_EQ(map->plans[0].flat_limit, 512u);
    EXPECT_EQ(map->plans[1].rotated_limit, 16u);
}

TEST(FieldMinimapBuild, Refusals) {
    using K = data::FieldObjectKind;
    auto fixture = minimap_textures_field_case("minimap-field-refused", 4, 4, {});
    const auto tables = minimap_textures_tables();
    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue, so the name is neither ASCII
    // nor valid UTF-8.
    const std::array<std::uint8_t, 3> not_utf8{'T', 0xC3, 0x28};
    auto missing_row = minimap_textures_field();
    // The table has rows 0 to 2, so this object alone is enough for a refusal. The cases with a
    // bad name use the same field and still report the name, which shows that the name is checked
    // before the icons.
    missing_row.records = {minimap_textures_object(K::Sub, 3, 0, 0, 0, 0)};
    // Row 0 exists for type 2 but not for type 4, so here it is the field type that finds no
    // entry.
    auto wrong_type = minimap_textures_field(4);
    wrong_type.records = {minimap_textures_object(K::Tree, 0, 0, 0, 0, 0)};
    // An absent name and PAL_0 give different messages, the second with the word texture in it, so
    // the two refusals can be told apart.
    const struct {
        data::Bytes name;
        const data::LathrimFieldPlacement* field;
        const char* text;
    } cases[] = {
        {not_utf8, &missing_row, "format: Lathrim minimap texture name is not ASCII"},
        {minimap_textures_name("TEX_gone"), &missing_row, "format: Lathrim field minimap TEX_gone"},
        {{}, &missing_row, "format: Lathrim field minimap "},
        {minimap_textures_name("PAL_0"), &missing_row, "format: Lathrim field minimap texture PAL_0"},
        {minimap_textures_name("TEX_fmap"), &missing_row, "format: Lathrim minimap icon for type 2, Sub row 3"},
        {minimap_textures_name("TEX_fmap"), &wrong_type, "format: Lathrim minimap icon for type 4, Tree row 0"},
    };
    for (const auto& c : cases) {
        const auto map = build_field_minimap(*fixture.archive, *c.field, fixture.container, c.name, tables);
        ASSERT_FALSE(map.has_value()) << c.text;
        EXPECT_EQ(map.error().text(), c.text);
    }
    // The name is good and the field has no objects, which leaves the missing arrow as the cause.
    const auto bare = support::scanned_archive("minimap-field-no-arrow", {{"other", minimap_textures_sheet("TEX_x", 4, 4)}});
    EXPECT_EQ(build_field_minimap(*bare, minimap_textures_field(), fixture.container, minimap_textures_name("TEX_fmap"),
                                  tables)
                  .error()
                  .text(),
              "format: xallow0::TEX_xallow0");
}

}  // namespace
}  // namespace ostwend::world
