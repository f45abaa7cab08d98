/*
 * Checks how placement records become clumps that can be drawn and collided with around a camera.
 * A small scene and a set of area tables are built in memory; build_field_clumps joins them with
 * the records into a FieldClumpSet, and place_field_clump or select_field_clumps then updates that
 * set. The set carries the state between calls: clip times, shown positions, fades, and the active
 * list of indices into its shapes. Tests of motion therefore call the placement functions in
 * sequence on one set, while cases that must not affect each other build a new one.
 */
#include "world/field/field_clumps.hpp"

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/offline_tables.hpp"

#include "support/animation_builder.hpp"
#include "support/error_text.hpp"
#include "support/hit_scene.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using data::FieldObjectKind;
using support::f;

// Objects: 1 the clump "CMP_rock" of 2 and 3; 4, 6, 7, 8 clips over 5 (ten frames looping and not, one frame
// looping and not); 9 a plain object. Directory entries 2 -> 0x40, 3 -> 0x42, 5 -> 0x41; hit meshes owned by
// 0x40, 0x41, 0x40, 0x42.
data::SceneResource field_clumps_scene() {
    // Object ids are the order of the object calls, starting with ROOT at 0. The records below
    // refer to those numbers, so a name inserted in the middle would shift the links after it.
    support::WbxBuilder b;
    for (const char* name : {"ROOT", "CMP_rock", "OBJ_rock_a", "OBJ_rock_b", "ANM_loop10", "OBJ_gate", "ANM_once10",
                             "ANM_loop1", "ANM_once1", "OBJ_plain"})
        b.object(name);
    support::LeWriter clump;
    // The words are the clump's own object id 1, a 16-bit member count of 2, a 16-bit zero, and
    // the member ids 2 and 3. The count has to agree with the ids that follow.
    clump.u32(1).u16(2).u16(0).u32(2).u32(3);
    b.record(data::WBX_KIND_CLUMP, clump.take());
    // Hit meshes name directory entries, not objects, so these bindings join an object to its
    // collision. Object 2 reaches meshes 0 and 2 through 0x40, object 3 reaches mesh 3 through
    // 0x42, and object 5 reaches mesh 1 through 0x41.
    for (const auto& [object, entry] : {std::pair{2u, 0x40u}, {3u, 0x42u}, {5u, 0x41u}}) {
        support::LeWriter w;
        w.u32(object).u32(entry).u32(0).u32(0).u32(0);
        b.record(data::WBX_KIND_BINDING, w.take());
    }
    const auto group = support::hit_scene_group(1, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    // 0x40 appears twice and not side by side, so gathering must go on past the first match to
    // find both meshes of object 2.
    for (const std::uint32_t owner : {0x40u, 0x41u, 0x40u, 0x42u})
        b.record(data::WBX_KIND_HIT_MESH, support::hit_mesh_payload(owner, owner, {group}));
    for (const auto& [object, frames, loops] : {std::tuple{4u, 10u, true}, {6u, 10u, false}, {7u, 1u, true}, {8u, 1u, false}}) {
        support::AnimationBody body;
        body.track(5, support::constant_vec3(0, 0, 0), support::no_channel(), support::no_channel(), support::no_channel());
        // The closing word decides what happens at the end: 0xFFFFFFFE for the clips that loop,
        // 0xFFFFFFFF for those that stop.
        body.frame(loops ? 0xFFFFFFFEu : 0xFFFFFFFFu);
        b.record(data::WBX_KIND_ANIMATION, support::animation_payload(object, frames, body));
    }
    data::LoadProfile off("field-clumps-test", "xfield", false);
    auto scene = data::build_scene_resource("xfield", b.shared(), off);
    EXPECT_TRUE(scene) << scene.error().text();
    // A failed build is reported by the check above and an empty scene is handed on, so the error
    // is not dereferenced as a value.
    return scene ? std::move(*scene) : data::SceneResource{};
}

// Names are held as bytes, which is why the text is copied through iterators. Without an animation
// the alternative name stays unset.
data::ObjectRow field_clumps_row(std::string_view clump, std::optional<std::string_view> animation = {}) {
    data::ObjectRow row{.name = {clump.begin(), clump.end()}};
    if (animation) row.alternative_name = data::TableText{animation->begin(), animation->end()};
    return row;
}

data::OfflineTables field_clumps_tables() {
    data::OfflineTables tables;
    data::AreaDirectories& d = tables.area_directories;
    d.entrance_rows.lists[0] = {field_clumps_row("CMP_rock")};
    // BuildFailuresNameTheirInput picks rows 1 to 5 by index, so their order matters. Only
    // lists[0] is filled, which serves field type 0; the other types keep empty lists.
    d.key_rows.lists[0] = {field_clumps_row("CMP_rock"), field_clumps_row("CMP_gone"), field_clumps_row("OBJ_plain"),
                           field_clumps_row("", "ANM_none"), field_clumps_row("x"), field_clumps_row("", "x")};
    // The "x" given above is replaced by a byte over 0x7F, which is outside ASCII. Row 5 gets the
    // same treatment in its animation name.
    d.key_rows.lists[0][4].name = {0xFF};
    d.key_rows.lists[0][5].alternative_name = data::TableText{0xC0};
    // ClipsAdvanceStopAndLoop relies on this numbering: row 1 is ten frames looping, 2 ten frames
    // once, 3 one frame looping, 4 one frame once.
    d.sub_rows.lists[0] = {field_clumps_row("CMP_rock"), field_clumps_row("", "ANM_loop10"),
                           field_clumps_row("", "ANM_once10"), field_clumps_row("", "ANM_loop1"),
                           field_clumps_row("", "ANM_once1")};
    d.base_rows.lists[0] = {field_clumps_row("CMP_rock")};
    d.tree_rows.lists[0] = {field_clumps_row("CMP_rock")};
    d.lake_rows.lists[0] = {field_clumps_row("CMP_rock")};
    return tables;
}

// Derives the cell from the position, with cells 1200 units wide: 6100 / 1200 is 5.08 and
// truncates to 5. Callers keep x and y at 0 or above, because a float of -1 or less has no defined
// conversion to an unsigned integer.
data::FieldObjectRecord field_clumps_record(FieldObjectKind kind, std::uint32_t index, float x, float y) {
    return {.kind = kind,
            .index = index,
            .x = static_cast<std::uint32_t>(x / 1200.0f),
            .y = static_cast<std::uint32_t>(y / 1200.0f),
            .world = {f(x), f(y), f(5.0f)}};
}

class FieldClumps : public testing::Test {
protected:
    const data::SceneResource scene = field_clumps_scene();
    const data::OfflineTables tables = field_clumps_tables();

    FieldClumpSet built(const std::vector<data::FieldPlacementRecord>& records) {
        auto set = build_field_clumps(scene, tables, records, 0);
        EXPECT_TRUE(set) << set.error().text();
        return set ? std::move(*set) : FieldClumpSet{};
    }
};

TEST_F(FieldClumps, BuildGathersShapesClipsAndTheEntrance) {
    // Five records give four clumps, because the cover record adds none. The others are numbered
    // in record order, so Sub is 1, Base 2 and Tree 3.
    const FieldClumpSet set = built({field_clumps_record(FieldObjectKind::Entrance, 0, 1000.0f, 2000.0f),
                                     data::FieldCoverRecord{.mesh_index = 1},
                                     field_clumps_record(FieldObjectKind::Sub, 1, 3000.0f, 3000.0f),
                                     field_clumps_record(FieldObjectKind::Base, 0, 6100.0f, 6100.0f),
                                     field_clumps_record(FieldObjectKind::Tree, 0, 6200.0f, 6300.0f)});
    ASSERT_EQ(set.clumps.size(), 4u);
    const FieldClump& entrance = set.clumps[0];
    // Shapes are numbered as the members are walked: the two meshes of object 2 fill shapes 0 and
    // 1, and the mesh of object 3 becomes shape 2, hence the owner 0x42 there.
    EXPECT_EQ(entrance.shape_indices, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(entrance.object_ids, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(entrance.individually_placed, 1u);
    EXPECT_EQ(set.shapes[2].word1, 0x42u);
    EXPECT_EQ(set.active, (std::vector<std::uint64_t>{0, 1, 2}));  // the entrance is active from the start
    // Row 3 of the matrix is the translation, so the shapes already stand at the clump's home
    // before the first placement call.
    EXPECT_EQ(set.shapes[1].to_world[3], (NativeVec4{f(1000.0f), f(2000.0f), f(5.0f), f(1.0f)}));

    const FieldClump& sub = set.clumps[1];
    EXPECT_EQ(sub.has_clip, 1u);
    EXPECT_EQ(sub.clip, 0u);
    // Time counts 256 to a frame. A newly built clump with this clip already stands at frame 1,
    // which is why its first placement gives 512.
    EXPECT_EQ(sub.time, 256u);
    EXPECT_EQ(sub.reached_time, 256u);
    // This row names an animation and no clump, so there are no member objects. The one shape
    // comes from object 5, which the clip's track moves.
    EXPECT_TRUE(sub.object_ids.empty());
    EXPECT_EQ(sub.shape_indices, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(set.shapes[3].word1, 0x41u);

    EXPECT_EQ(set.clumps[2].individually_placed, 0u);
    EXPECT_EQ(set.clumps[3].individually_placed, 0u);
    // Base at 6100 / 1200 and Tree at 6200 / 1200 and 6300 / 1200 both fall in cell (5, 5). The
    // first record keeps the cell, so the map holds clump 2 and not 3.
    EXPECT_EQ(set.window_cells.at(field_clump_cell_key(5, 5)), 2u);
}

TEST_F(FieldClumps, BuildFailuresNameTheirInput) {
    // Type 12 is refused, so the upper bound in its message is exclusive. The Tree case needs no
    // bad row: it uses type 3, whose list is empty.
    const struct {
        const char* name;
        data::FieldObjectRecord record;
        std::uint32_t field_type;
        std::string expected;
    } cases[] = {
        {"field type", field_clumps_record(FieldObjectKind::Key, 0, 0, 0), 12, "format: Lathrim field type 12 is outside 0..12"},
        {"cover object", field_clumps_record(FieldObjectKind::Cover, 0, 0, 0), 0,
         "format: Lathrim Cover row 0 is missing for field type 0"},
        {"row past the list", field_clumps_record(FieldObjectKind::Base, 1, 0, 0), 0,
         "format: Lathrim Base row 1 is missing for field type 0"},
        {"empty list", field_clumps_record(FieldObjectKind::Tree, 0, 0, 0), 3,
         "format: Lathrim Tree row 0 is missing for field type 3"},
        {"clump missing", field_clumps_record(FieldObjectKind::Key, 1, 0, 0), 0, "not found: CMP_gone in xfield"},
        {"not a clump", field_clumps_record(FieldObjectKind::Key, 2, 0, 0), 0, "format: xfield:OBJ_plain is not a Clump chunk"},
        {"clip missing", field_clumps_record(FieldObjectKind::Key, 3, 0, 0), 0, "not found: ANM_none in xfield"},
        {"clump name", field_clumps_record(FieldObjectKind::Key, 4, 0, 0), 0, "format: Lathrim clump name is not ASCII"},
        {"animation name", field_clumps_record(FieldObjectKind::Key, 5, 0, 0), 0,
         "format: Lathrim animation name is not ASCII"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<data::FieldPlacementRecord> records{c.record};
        EXPECT_EQ(support::error_text(build_field_clumps(scene, tables, records, c.field_type)), c.expected);
    }
}

// The camera is at x = 10 in a world 48000 wide, so the home at 47990 is shown at 47990 - 48000 =
// -10, just 20 away. The fades fit (9600 - distance) / 1000 held to at most 1: a home at 9110 is
// 9100 away and gives 0.5. Homes lie 5 above the camera, yet 9610 still counts as exactly 9600
// away, so height plays no part.
TEST_F(FieldClumps, PlacedClumpsFadeAndLeaveBeyondTheirReach) {
    const struct {
        float home_x;
        std::uint8_t visible;
        float shown_x;
        float fade;
    } cases[] = {
        {47990.0f, 1, -10.0f, 1.0f},  // the image across the seam
        {8609.9f, 1, 8609.9f, 1.0f},  // 8599.9 away
        {9110.0f, 1, 9110.0f, 0.5f},
        {9610.0f, 1, 9610.0f, 0.0f},  // exactly at the reach
        {9610.5f, 0, 0.0f, 1.0f},     // beyond: nothing moves, the shapes leave
    };
    const NativeVec4 camera{f(10.0f), f(0.0f), f(0.0f), f(1.0f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home_x);
        FieldClumpSet set = built({field_clumps_record(FieldObjectKind::Sub, 0, c.home_x, 0.0f)});
        // An unsorted order is seeded so that an untouched list can be told from a rebuilt one.
        // Placing a visible clump must neither append its shapes again nor reorder them.
        set.active = {1, 0, 2};
        place_field_clump(set, 0, scene.clips, camera);
        const FieldClump& clump = set.clumps[0];
        EXPECT_EQ(clump.visible, c.visible);
        EXPECT_EQ(clump.shown[0], f(c.shown_x));
        EXPECT_EQ(clump.fade, f(c.fade));
        if (c.visible) {
            EXPECT_EQ(set.active, (std::vector<std::uint64_t>{1, 0, 2}));
            EXPECT_EQ(set.shapes[0].to_world[3], (NativeVec4{f(c.shown_x), f(0.0f), f(5.0f), f(1.0f)}));
        } else {
            // The clump owns shapes 0 to 2, so taking them out leaves nothing. The expected fade
            // of 1 and shown x of 0 are the values it had before the call.
            EXPECT_TRUE(set.active.empty());
        }
    }
}

// Each placement adds 256 to the time left by the build. The last of ten frames is at 9 * 256 =
// 2304: the looping clip goes from 2048 to 0 instead, while the other reaches 2304 and stays. With
// a single frame the last one is frame 0, so the time is 0 whether the clip loops or not.
TEST_F(FieldClumps, ClipsAdvanceStopAndLoop) {
    const struct {
        std::uint32_t row;
        std::vector<std::uint32_t> times;  // after each placement
    } cases[] = {
        {1, {512, 768, 1024, 1280, 1536, 1792, 2048, 0, 256}},     // ten frames looping: back to 0 at frame 9
        {2, {512, 768, 1024, 1280, 1536, 1792, 2048, 2304, 2304}},  // not looping: stops at frame 9
        {3, {0, 0}},
        {4, {0, 0}},
    };
    const NativeVec4 camera{f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The time lives in the clump, so a set reused between rows would carry on from the
        // previous row's end.
        FieldClumpSet set = built({field_clumps_record(FieldObjectKind::Sub, c.row, 100.0f, 100.0f)});
        std::vector<std::uint32_t> times;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            place_field_clump(set, 0, scene.clips, camera);
            times.push_back(set.clumps[0].time);
        }
        EXPECT_EQ(times, c.times);
    }
    // The eighth call is the one that wraps time to 0. reached_time still holds the 2304 that
    // caused the wrap, so the two fields differ at this point.
    FieldClumpSet looping = built({field_clumps_record(FieldObjectKind::Sub, 1, 100.0f, 100.0f)});
    for (int i = 0; i < 8; ++i) place_field_clump(looping, 0, scene.clips, camera);
    EXPECT_EQ(looping.clumps[0].reached_time, 2304u);
}

// One camera is used to check which clumps are picked and in what order, then a distant one to
// check which shapes stay active. The window runs from 6 cells before the camera's cell to 5 after
// it, wrapped at 48000 / 1200 = 40 cells: 2 - 6 = -4 becomes 36, and 2 + 5 is 7.
TEST_F(FieldClumps, TheWindowPlacesOneClumpPerCellAroundTheCamera) {
    // Camera cell (2, 2): columns and rows 36..39 and 0..7.
    const NativeVec4 camera{f(3000.0f), f(3000.0f), f(0.0f), f(1.0f)};
    // Clump 7 lies 7450 units from the camera across the seam; its record names cell (36, 3) so that it does not
    // share clump 1's cell.
    data::FieldObjectRecord across = field_clumps_record(FieldObjectKind::Base, 0, 48000.0f - 4450.0f, 3000.0f);
    // The world position still has y = 3000, which would give row 2. The window goes by the
    // recorded cell, while distance and fade go by the world position.
    across.y = 3;
    FieldClumpSet set = built({
        field_clumps_record(FieldObjectKind::Key, 0, 3100.0f, 3000.0f),           // 0 pass B
        field_clumps_record(FieldObjectKind::Base, 0, 36.5f * 1200.0f, 3000.0f),  // 1 cell (36, 2)
        field_clumps_record(FieldObjectKind::Base, 0, 35.5f * 1200.0f, 3000.0f),  // 2 cell (35, 2): outside
        field_clumps_record(FieldObjectKind::Tree, 0, 7.5f * 1200.0f, 3000.0f),   // 3 cell (7, 2)
        field_clumps_record(FieldObjectKind::Tree, 0, 7.6f * 1200.0f, 3000.0f),   // 4 same cell: never placed
        field_clumps_record(FieldObjectKind::Base, 0, 8.5f * 1200.0f, 3000.0f),   // 5 cell (8, 2): outside
        field_clumps_record(FieldObjectKind::Lake, 0, 3000.0f, 3100.0f),          // 6 pass A
        across,                                                                   // 7
    });

    std::vector<CollisionShape> shapes;
    // The lake comes first, then the window clumps, then the key, the one entry with pass 1.
    // Within the window, columns form the outer loop and start at the wrapped edge: column 36
    // gives clump 1 in row 2 and clump 7 in row 3 before column 7 gives clump 3.
    const std::vector<FieldClumpDraw> draws = select_field_clumps(set, scene.clips, camera, shapes);
    EXPECT_EQ(draws, (std::vector<FieldClumpDraw>{{6, 0}, {1, 0}, {7, 0}, {3, 0}, {0, 1}}));
    EXPECT_EQ(set.clumps[2].visible, 0u);
    EXPECT_EQ(set.clumps[4].visible, 0u);
    EXPECT_EQ(set.clumps[7].fade, f(-0.5f));  // 7450 away, not clamped
    // The home x is 43550, and 43550 - 48000 = -4450. From the camera at 3000 that is 7450 units.
    EXPECT_EQ(set.clumps[7].shown[0], f(-4450.0f));
    EXPECT_EQ(set.clumps[3].fade, f(1.0f));
    // The output has one shape per index in active, in the same order, and shows the matrices as
    // placement left them.
    ASSERT_EQ(shapes.size(), set.active.size());
    EXPECT_EQ(shapes.front().to_world, set.shapes[set.active.front()].to_world);

    // Far away the window clumps keep their shapes; the still key and lake let theirs go.
    const std::vector<std::uint64_t> window_shapes = [&] {
        std::vector<std::uint64_t> out;
        for (const std::uint64_t i : {1u, 7u, 3u})
            out.insert(out.end(), set.clumps[i].shape_indices.begin(), set.clumps[i].shape_indices.end());
        return out;
    }();
    // 27000 / 1200 is cell 22, so the window covers 16 to 27 and does not meet the cells of clumps
    // 1, 7 and 3. Their shapes stay because those clumps are not visited, whereas the key is
    // tested by distance and lies far past its reach.
    const NativeVec4 far{f(27000.0f), f(27000.0f), f(0.0f), f(1.0f)};
    select_field_clumps(set, scene.clips, far, shapes);
    for (const std::uint64_t i : window_shapes)
        EXPECT_NE(std::find(set.active.begin(), set.active.end(), i), set.active.end()) << i;
    for (const std::uint64_t i : set.clumps[0].shape_indices)
        EXPECT_EQ(std::find(set.active.begin(), set.active.end(), i), set.active.end()) << i;

    // A camera whose cell saturates meets no window cell and nothing breaks.
    const NativeVec4 odd{support::F(0x7FC00000u), f(3000.0f), f(0.0f), f(1.0f)};
    // Were the odd x taken as 0, the window would run from column 34 across the seam to 5 and
    // would pick clump 1 in cell (36, 2). Its absence rules that out.
    const auto odd_draws = select_field_clumps(set, scene.clips, odd, shapes);
    EXPECT_TRUE(std::none_of(odd_draws.begin(), odd_draws.end(), [](const FieldClumpDraw& d) { return d.clump == 1; }));
}

}  // namespace
}  // namespace ostwend::world
