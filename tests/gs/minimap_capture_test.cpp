// The town, field and dungeon minimaps built from containers of an archive, drawn into the frame's layers and
// rendered through the headless frame; each capture is written as a PNG and checked with pngcheck.

#include "gs/asset_services.hpp"

#include "data/field/field_placement.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_index.hpp"
#include "data/tables/area_directories.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_list.hpp"
#include "gs/png_writer.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/minimap_sheets.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"
#include "world/minimap/minimap_draw.hpp"
#include "world/minimap/minimap_dungeon.hpp"
#include "world/minimap/minimap_field.hpp"
#include "world/minimap/minimap_textures.hpp"

#include "gs_draw_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::gs {
namespace {

using fixture::Rgba;
using support::f;

// Builds one byte per pixel in horizontal bands eight rows high. Dividing i by side gives the row,
// and the band number modulo 4 picks 64, 104, 144 or 184, so the pattern repeats every 32 rows.
// Row 20 is in band 2 and gets 64 + 2 * 40 = 144. No band is zero.
std::vector<std::uint8_t> minimap_capture_stripes(std::uint32_t side) {
    std::vector<std::uint8_t> pixels(std::size_t{side} * side);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(64 + (i / side / 8) % 4 * 40);
    return pixels;
}

// A 16 x 16 sheet, as both log2 sizes are 4, which is why exactly 256 pixel bytes are supplied.
// They all hold the same value.
std::vector<std::uint8_t> minimap_capture_arrow() {
    return support::minimap_sheet_member(
        {{.texture_name = "TEX_xallow0", .width_log2 = 4, .height_log2 = 4, .pixels = std::vector<std::uint8_t>(256, 250)}});
}

// Each test builds one kind of minimap, draws it into its own layers and hands those to
// capture_and_check. The archive holds the town sheet and the arrow sheet; the field and dungeon
// tests add their map textures through containers of their own.
class MinimapCapture : public fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive = support::scanned_archive(
        "gs-minimap-capture",
        {{"town01", support::minimap_sheet_member({{.texture_name = "TEX_sr1map1", .width_log2 = 8, .height_log2 = 8,
                                                    .pixels = minimap_capture_stripes(256)}})},
         {"xallow0", minimap_capture_arrow()}});
    // Members are initialised in declaration order, so the archive has to stay declared above the
    // services that are built from it.
    AssetServices services{GsAssets{archive}};
    GsFrameState state;

    // Renders the layers, checks that the window shows the map and the rest stays clear, writes the PNG.
    void capture_and_check(desktop::Layers&& layers, std::uint32_t window_top, const std::string& name) {
        // The layers are consumed here: the caller moves them in and must not draw into them
        // afterwards.
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        render_gs_frame(*renderer, state, services, list);
        const auto frame = capture();
        // The reference colour comes from the frame itself, so (100, 100) has to stay outside
        // everything the tests draw.
        const Rgba clear = pixel(frame, 100, 100);
        // Desktop rows stretch by 7/6 on the 448-line frame.
        const std::uint32_t inside_y = (window_top + 80) * 7 / 6;
        // The row is 80 desktop rows below the window's top. For a top of 36 it is 116 * 7 / 6 =
        // 135 in integer arithmetic, and for a top of 28 it is 108 * 7 / 6 = 126. Column 420 must
        // show the map, while 330 and 510 on the same row must still be clear, which bounds the
        // window on both sides.
        EXPECT_NE(pixel(frame, 420, inside_y), clear) << name;
        EXPECT_EQ(pixel(frame, 330, inside_y), clear) << name;
        EXPECT_EQ(pixel(frame, 510, inside_y), clear) << name;
        expect_checked_png("gs-minimap-capture-" + name, frame);
    }
};

TEST_F(MinimapCapture, TownMapInItsWindow) {
    // The five rows are identical, so the expected picture does not depend on which of them is
    // used.
    const std::vector<data::MapIcon> rows(5, {{0, 0, 0, 0, 100, 180, 0, 0, 0}});
    auto town = world::build_root_town_minimap(*archive, 0, rows);
    ASSERT_TRUE(town.has_value()) << town.error();
    world::MinimapView view;
    desktop::Layers layers;
    const std::vector<world::MinimapMarker> markers{{.x = f(500), .y = f(-300), .heading = f(1)}};
    world::draw_town_minimap(*town, view, {f(0), f(0), f(0), f(0)}, {f(0), f(0), f(0.5f), f(0)}, markers, layers);
    // The town window is checked from row 36, whereas the field and dungeon windows are checked
    // from row 28.
    capture_and_check(std::move(layers), 36, "town");
}

TEST_F(MinimapCapture, FieldMapInItsWindow) {
    data::LathrimFieldPlacement field;
    field.terrain.params.field_type = 2;
    // Fills the terrain with a ramp that restarts every 80 entries: entry 0 is 0, entry 79 is 1580
    // and entry 80 is 0 again.
    for (std::size_t i = 0; i < field.terrain.map.size(); ++i) field.terrain.map[i] = f(static_cast<float>(i % 80) * 20.0f);
    field.records = {data::FieldObjectRecord{.kind = data::FieldObjectKind::Entrance, .world = {f(24600), f(24600), f(0)}}};
    // The field's map sheet is not in the fixture's archive. It is parsed from a separate
    // container, and the builder receives both.
    auto container = data::parse_wbx_index(support::share(support::minimap_sheet_member(
        {{.texture_name = "TEX_fmap", .width_log2 = 8, .height_log2 = 8, .pixels = minimap_capture_stripes(256)}})));
    ASSERT_TRUE(container.has_value());
    const std::string name = "TEX_fmap";
    data::MinimapTables tables;
    tables.map_parameters = {96, 0, 16, 16, 8, 8};
    // The texture name is passed as a pointer and a length over the bytes of the local string, so
    // that string has to live through the call.
    auto map = world::build_field_minimap(*archive, field, *container,
                                          {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, tables);
    ASSERT_TRUE(map.has_value()) << map.error().text();
    world::MinimapView view;
    desktop::Layers layers;
    const std::vector<world::MinimapMarker> markers{{.x = f(25000), .y = f(23000), .heading = f(2)}};
    world::draw_field_minimap(*map, view, {f(24000), f(24000), f(0), f(0)}, {f(0), f(0), f(0.5f), f(0)}, {}, 0, markers,
                              &support::synthetic_font_bundle(), layers);
    capture_and_check(std::move(layers), 28, "field");
}

TEST_F(MinimapCapture, DungeonMapInItsWindow) {
    data::SceneResource room;
    room.member_name = "room01";
    // The second texture gives a size but no pixels of its own, so the stripes on the floor sheet
    // are the only pattern supplied.
    auto index = data::parse_wbx_index(support::share(support::minimap_sheet_member(
        {{.texture_name = "TEX_floor", .width_log2 = 8, .height_log2 = 8, .pixels = minimap_capture_stripes(256)},
         {.texture_name = "TEX_found", .width_log2 = 8, .height_log2 = 8}})));
    ASSERT_TRUE(index.has_value());
    // The index is moved out only after the assertion has shown that parsing succeeded.
    room.index = std::move(*index);
    auto map = world::build_dungeon_map(*archive, room, {"TEX_floor", "TEX_found", "xallow0", "TEX_xallow0"});
    ASSERT_TRUE(map.has_value()) << map.error().text();
    // The raster starts all zero and is addressed as i + 256 * k, one byte per cell. The loops
    // mark a 20 x 20 square of 400 cells, the first at 90 + 256 * 90 = 23130.
    std::vector<std::uint8_t> raster(world::DUNGEON_MAP_RASTER_BYTES, 0);
    for (std::size_t k = 90; k < 110; ++k)
        for (std::size_t i = 90; i < 110; ++i) raster[i + 256 * k] = 1;
    const std::vector<world::MinimapMarker> markers{{.x = f(30000), .y = f(29000), .heading = f(2)}};
    world::MinimapView view;
    desktop::Layers layers;
    const auto drawn = world::draw_dungeon_minimap(
        *map, view, world::DungeonMapRoom{.raster = raster, .player = {f(30000), f(30000)}, .heading = f(1), .floor = 0},
        markers, &support::synthetic_font_bundle(), layers);
    // Drawing the dungeon map can itself report an error, unlike the town and field calls above,
    // so its result is checked before the frame is rendered.
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    capture_and_check(std::move(layers), 28, "dungeon");
}

}  // namespace
}  // namespace ostwend::gs
