/*
 * Exercises separate helpers on small inputs: number packing, id lists, collision shapes, room
 * lighting, portal animation state, record lookup, placement matrices and textured quads. The
 * tests share no state; the builder functions between them return a new scene, mesh or payload for
 * each call. Expected errors are compared as whole texts, so a change of wording breaks these
 * tests, while a bad index or a missing key is expected to end the process with a message.
 */
#include "world/field/field_helpers.hpp"

#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/model_fixture.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"
#include "support/town_scene.hpp"
#include "support/wbx_builder.hpp"
#include "support/wbx_fixture.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

using support::f;

// Each group of three bytes is read lowest byte first, so 01 02 03 becomes 0x030201. One or two
// bytes left at the end are dropped: the seventh byte, 0x77, appears in no value.
TEST(FieldHelpers, U24ListReadsWholeGroupsOnly) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {{}, {}},
        {{0x01, 0x02}, {}},
        {{0x01, 0x02, 0x03}, {0x030201u}},
        {{0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30, 0x77}, {0xFFFFFFu, 0x302010u}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_u24_list(c.bytes), c.expected);
}

// The first value fills bits 0-7, the second bits 8-15 and the third bits 16-31, each cut toward
// zero first: 1.9, 2.0 and 3.5 give 1, 2 and 3. In the saturated row 3.0e9 becomes 0x7FFFFFFF,
// whose low bits are all ones, and -3.0e9 becomes 0x80000000, whose low byte is 0.
TEST(FieldHelpers, PackBytesAndShortTruncatesAndKeepsLowBits) {
    const struct {
        data::NativeFloat a, b, c;
        std::uint32_t expected;
    } cases[] = {
        {f(1.9f), f(2.0f), f(3.5f), 0x00030201u},
        {f(-1.5f), f(256.0f), f(65537.0f), 0x000100FFu},       // -1 keeps its low byte, 256 and 65537 wrap
        {f(3.0e9f), f(-3.0e9f), f(3.0e9f), 0xFFFF00FFu},       // saturated to the 32-bit limits
        {data::NativeFloat{0x00400000u}, f(0.0f), f(-0.0f), 0u},  // a zero exponent counts as zero
    };
    for (const auto& c : cases) EXPECT_EQ(pack_bytes_and_short(c.a, c.b, c.c), c.expected) << c.expected;
}

TEST(FieldHelpers, ObjectIdListsMapOnceFilterAndRemove) {
    data::SceneResource scene;
    scene.object_pairs = {{1, 2}, {2, 3}, {7, 7}};
    const std::vector<std::uint32_t> ids{1, 2, 5, 7};
    // An id is mapped a single time: 1 becomes 2 and is not carried on to 3, although 2 has a pair
    // of its own. An id without a pair, here 5, passes through.
    EXPECT_EQ(map_object_ids_once(ids, scene), (std::vector<std::uint32_t>{2, 3, 5, 7}));

    scene.metadata.models = {{10, 100}, {11, 101}, {12, 102}, {13, 103}};
    scene.model_links[100].materials.resize(1);
    scene.model_links[101].materials.resize(1);
    scene.model_links[101].flags = 0x0008u;  // a shadow model draws nothing
    scene.model_links[102] = {};             // no meshes
    // Order and repeats are kept, so object 10 gives model 100 twice. The others drop out for
    // different reasons: 13 has a model without a link entry, 11 is a shadow, 9 has no model, and
    // 12 has no materials.
    const std::vector<std::uint32_t> objects{13, 11, 10, 9, 12, 10};
    EXPECT_EQ(model_ids_of_objects(objects, scene), (std::vector<std::uint32_t>{100, 100}));

    const std::vector<std::uint64_t> keep{4, 1, 4, 9, 2};
    const std::vector<std::uint64_t> drop{4, 2, 8};
    // Both copies of 4 go, the rest keep their order, and 8, which is not in the list, has no
    // effect.
    EXPECT_EQ(remove_listed(keep, drop), (std::vector<std::uint64_t>{1, 9}));

    std::set<std::uint32_t> clumps{1};
    // The first number of each inner pair is the clump id. 30 occurs in two switches and enters
    // the set once, and the second numbers 2 and 3 do not enter it.
    const std::vector<ClumpSwitch> switches{{5, {{30, 1}, {20, 2}}}, {6, {{30, 3}}}};
    insert_switched_clump_ids(clumps, switches);
    EXPECT_EQ(clumps, (std::set<std::uint32_t>{1, 20, 30}));
}

data::HitMesh field_helper_mesh(std::uint32_t object) {
    data::HitMesh mesh;
    mesh.object = object;
    mesh.parts.resize(1);
    return mesh;
}

// Covers three ways to get shapes: from owned meshes, by picking from a list, and from instances
// that point at their mesh and matrices.
TEST(FieldHelpers, ShapesTakeConsecutiveIdsAndInstanceState) {
    std::vector<data::HitMesh> meshes{field_helper_mesh(3), field_helper_mesh(4)};
    const std::vector<CollisionShape> shapes = shapes_from_hit_meshes(std::move(meshes), 7);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].shape_id, 7u);
    EXPECT_EQ(shapes[1].shape_id, 8u);
    EXPECT_EQ(shapes[1].mesh->object, 4u);

    // Repeated picks are allowed. A picked shape keeps its own id and is not renumbered, so the
    // last one, index 0, still has id 7.
    const std::vector<std::uint64_t> picks{1, 1, 0};
    const std::vector<CollisionShape> picked = select_shapes(shapes, picks);
    ASSERT_EQ(picked.size(), 3u);
    EXPECT_EQ(picked[0].mesh, shapes[1].mesh);  // shared, not copied
    EXPECT_EQ(picked[2].shape_id, 7u);

    const data::HitMesh mesh = field_helper_mesh(9);
    data::NativeMat4 to_world = data::native_identity_matrix();
    to_world[3] = {f(10.0f), f(20.0f), f(30.0f), f(1.0f)};
    data::NativeMat4 to_local = data::native_identity_matrix();
    // This is not the inverse of to_world. The check below would fail if the matrix were worked
    // out from to_world instead of copied.
    to_local[0] = {f(0.0f), f(1.0f), f(0.0f), f(0.0f)};
    const ShapeInstance instance{.mesh = &mesh, .to_world = &to_world, .to_local = &to_local, .part_mask = 5,
                                 .rotated = true};
    const std::vector<CollisionShape> placed = shapes_from_shape_instances(std::span{&instance, 1}, 40);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].shape_id, 40u);
    EXPECT_EQ(placed[0].to_world, to_world);
    EXPECT_EQ(placed[0].to_local, to_local);
    EXPECT_EQ(placed[0].rotated, 1u);
    EXPECT_EQ(placed[0].part_mask, 5u);
    EXPECT_EQ(placed[0].mesh->object, 9u);
    // The mesh is copied here, unlike in select_shapes, so the shape does not depend on the
    // instance's mesh staying alive.
    EXPECT_NE(placed[0].mesh.get(), &mesh);
}

// Index 2 is the first one past a list of two. googletest runs suites whose names end in DeathTest
// before the others.
TEST(FieldHelpersDeathTest, ShapeIndexPastTheListStops) {
    const std::vector<CollisionShape> shapes(2);
    const std::vector<std::uint64_t> picks{2};
    EXPECT_DEATH(select_shapes(shapes, picks), "collision shape index");
}

// Object ids are 0 for TEX_wall, 1 for CLT_wall, 2 for TEX_bare and 3 for OBJ_none, which has a
// name but no record. Each texture is 2 by 2 texels, since both sizes are given as a log2 of 1,
// hence the 4 bytes of level data.
data::SceneResource field_helper_room_scene() {
    support::WbxBuilder b;
    b.object("TEX_wall").object("CLT_wall").object("TEX_bare").object("OBJ_none");
    support::TextureLayout layout{.object = 0, .palette = 1, .width_log2 = 1, .height_log2 = 1};
    layout.levels.push_back(std::vector<std::uint8_t>(4, 0));
    b.record(data::WBX_KIND_TEXTURE, support::texture_payload(b.current_version(), layout));
    b.record(data::WBX_KIND_PALETTE, support::palette_payload(b.current_version(), 1, std::vector<std::uint32_t>(256)));
    // The layout is reused, so the second texture also names palette 1 and has the same level;
    // only the object id differs.
    layout.object = 2;
    b.record(data::WBX_KIND_TEXTURE, support::texture_payload(b.current_version(), layout));
    data::SceneResource scene;
    scene.index = support::parsed_index(b);
    return scene;
}

TEST(FieldHelpers, RoomLightingFogAndPaletteBindings) {
    const data::SceneResource scene = field_helper_room_scene();
    RoomSettings settings{.palettes = {{"TEX_wall", "CLT_wall"}, {"TEX_bare", "CLT_wall"}},
                          .fog_start = 1000.0f,
                          .fog_end = 4000.0f,
                          .fog_start_percent = 0.0f,
                          .fog_end_percent = 100.0f,
                          .fog_colour = 0x00302010u,
                          .ambient = {0.25f, 0.5f, 0.75f}};
    const auto lighting = build_room_lighting(scene, settings);
    ASSERT_TRUE(lighting) << lighting.error().text();
    EXPECT_TRUE(lighting->rig.lights.empty());
    ASSERT_TRUE(lighting->rig.gs_fog);
    const GsFog& fog = *lighting->rig.gs_fog;
    // The line falls from 255 at the start to 0 at the end: 255 / (4000 - 1000) = 0.085 per unit,
    // and 0.085 * 4000 = 340. At 1000 it gives 340 - 85 = 255.
    EXPECT_FLOAT_EQ(fog.slope, -0.085f);
    EXPECT_FLOAT_EQ(fog.offset, 340.0f);
    EXPECT_EQ(fog.min, 0.0f);
    // Written as the calculation and not as 255, because this is an exact comparison and the
    // product in float may differ in its last bit.
    EXPECT_EQ(fog.max, (100.0f - 0.0f) * 2.55f);
    // The colour word is taken lowest byte first, so 0x00302010 gives 0x10, 0x20, 0x30.
    EXPECT_EQ(fog.colour, (std::array<std::uint8_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ(lighting->rig.ambient, settings.ambient);
    // Each pair is the object id of the texture followed by that of its palette. Two textures may
    // share one palette.
    EXPECT_EQ(lighting->palette_bindings, (std::vector<draw::WordPair>{{0, 1}, {2, 1}}));
    EXPECT_EQ(lighting->fog, (RoomFogCopy{.slope = fog.slope, .offset = fog.offset, .min = fog.min, .max = fog.max,
                                          .colours = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30}}));

    const struct {
        RoomPaletteName pair;
        std::string expected;
    } failures[] = {
        {{"", "CLT_wall"}, "not found: Lathrim dungeon palette "},
        {{"TEX_wall", "CLT_gone"}, "not found: Lathrim dungeon palette CLT_gone"},
        {{"OBJ_none", "CLT_wall"}, "not found: Lathrim dungeon palette OBJ_none"},
    };
    for (const auto& c : failures) {
        // A valid pair stands first, so one bad name later in the list is enough to fail the whole
        // build. OBJ_none is an object of the scene but has no texture record, and that counts as
        // not found.
        settings.palettes = {{"TEX_wall", "CLT_wall"}, c.pair};
        EXPECT_EQ(support::error_text(build_room_lighting(scene, settings)), c.expected);
    }
}

// Clip 1 has no frames, which lets a test reach the empty-clip case. Without with_open the clip
// still exists but no name leads to it.
data::SceneResource field_helper_portal_scene(bool with_open) {
    data::SceneResource scene;
    scene.clips.resize(2);
    scene.clips[0].frame_count = 10;
    scene.clips[1].frame_count = 0;
    scene.clip_by_name["ANM_xmagcir1"] = 0;
    if (with_open) scene.clip_by_name["ANM_xmagcir2"] = 1;
    return scene;
}

// States 1 and 2 to 4 use different clips: state 1 plays clip 0, the others clip 1. Frames in the
// cursor count 256 to a clip frame.
TEST(FieldHelpers, PortalStatesKeepHighValuesAndRebindClips) {
    const data::SceneResource scene = field_helper_portal_scene(true);
    auto made = new_portal_circle(scene, false);
    ASSERT_TRUE(made);
    PortalCircle circle = std::move(*made);
    EXPECT_EQ(circle.slots.size(), PORTAL_EFFECT_SLOTS);
    EXPECT_EQ(circle.cursor, (ClipCursor{.clip = 0, .frame = 0, .sample_frame = 0, .step = 256}));

    for (const std::uint32_t value : {5u, 3u, 9u}) ASSERT_TRUE(apply_portal_state(circle, scene, 1, value));
    EXPECT_EQ(circle.state, 1u);
    EXPECT_EQ(circle.high_value, 9u);
    EXPECT_FALSE(circle.open);

    // The cursor is moved off 0 so that the restart can be seen: entering state 2 binds the open
    // clip and sets the frame back to 0. The high value also starts over, and 9 gives way to the
    // smaller 4.
    circle.cursor.frame = 512;
    ASSERT_TRUE(apply_portal_state(circle, scene, 2, 4));
    EXPECT_TRUE(circle.open);
    EXPECT_EQ(circle.cursor, (ClipCursor{.clip = 1, .frame = 0, .sample_frame = 0, .step = 256}));
    EXPECT_EQ(circle.high_value, 4u);

    ASSERT_TRUE(apply_portal_state(circle, scene, 4, 1));
    EXPECT_EQ(circle.cursor.frame, 0u);  // an empty clip's last frame is 0
    // State 0 lies between because the test goes back from the open states to state 1, where the
    // closed clip has to be bound again.
    ASSERT_TRUE(apply_portal_state(circle, scene, 0, 1));
    ASSERT_TRUE(apply_portal_state(circle, scene, 1, 1));
    EXPECT_EQ(circle.cursor.clip, 0u);

    PortalCircle closed = *new_portal_circle(scene, false);
    ASSERT_TRUE(apply_portal_state(closed, scene, 1, 0));
    // The same scene with ten frames in the open clip. State 4 goes straight to the last frame,
    // (10 - 1) * 256 = 2304, and sets sample_frame to match.
    const data::SceneResource ten_frames = [] {
        data::SceneResource s = field_helper_portal_scene(true);
        s.clips[1].frame_count = 10;
        return s;
    }();
    ASSERT_TRUE(apply_portal_state(closed, ten_frames, 4, 0));
    EXPECT_EQ(closed.cursor.clip, 1u);
    EXPECT_EQ(closed.cursor.frame, 9u * 256u);
    EXPECT_EQ(closed.cursor.sample_frame, 9u * 256u);
}

TEST(FieldHelpers, PortalClipsMissing) {
    const data::SceneResource scene = field_helper_portal_scene(false);
    EXPECT_EQ(support::error_text(new_portal_circle(scene, true)), "not found: ANM_xmagcir2");
    PortalCircle circle = *new_portal_circle(scene, false);
    ASSERT_TRUE(apply_portal_state(circle, scene, 1, 6));
    // State and high value are already set, so the comparison after the failed call shows that the
    // missing clip is noticed before the circle is changed.
    const PortalCircle before = circle;
    EXPECT_EQ(support::error_text(apply_portal_state(circle, scene, 3, 8)), "not found: ANM_xmagcir2");
    EXPECT_EQ(circle, before);
    EXPECT_EQ(support::error_text(new_portal_circle(data::SceneResource{}, false)), "not found: ANM_xmagcir1");
}

// Values are read lowest byte first, and the whole value has to fit in the 6 bytes: 5 + 2 and 3 +
// 4 both end at 7. For the last offset a plain sum with 4 would wrap round to 2 and look valid, so
// the check must hold without that overflow.
TEST(FieldHelpers, WbxValueReadsNameTheirOffsetInHex) {
    const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(*read_wbx_u16(bytes, "EFF_x", 4), 0x0605u);
    EXPECT_EQ(*read_wbx_u32(bytes, "EFF_x", 2), 0x06050403u);
    const struct {
        std::uint64_t offset;
        bool wide;
        std::string expected;
    } cases[] = {
        {5, false, "format: EFF_x read at 0x5 runs past the WBX data"},
        {3, true, "format: EFF_x read at 0x3 runs past the WBX data"},
        {0x1a, false, "format: EFF_x read at 0x1a runs past the WBX data"},
        {0xFFFFFFFFFFFFFFFEull, true, "format: EFF_x read at 0xfffffffffffffffe runs past the WBX data"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wide ? support::error_text(read_wbx_u32(bytes, "EFF_x", c.offset))
                         : support::error_text(read_wbx_u16(bytes, "EFF_x", c.offset)),
                  c.expected);
}

// The value sits at payload bytes 14 and 15, after the 4-byte object id and 10 zeros. A size of 16
// keeps it; 12 cuts it off and leaves the id readable.
std::vector<std::uint8_t> field_helper_effect_payload(std::uint32_t object, std::uint16_t value, std::size_t size) {
    support::LeWriter out;
    out.u32(object).zeros(10).u16(value);
    std::vector<std::uint8_t> bytes = out.take();
    bytes.resize(size);
    return bytes;
}

TEST(FieldHelpers, ObjectShortComesFromTheFirstMatchingEffectRecord) {
    support::WbxBuilder b;
    // There is no ROOT here, so EFF_first has id 0 and EFF_second id 1, the numbers used in the
    // payloads.
    b.object("EFF_first").object("EFF_second").object("EFF_plain").object("EFF_short");
    b.record(data::WBX_KIND_0D00, field_helper_effect_payload(1, 0x1111, 16));  // another kind
    b.record(data::WBX_KIND_0E00, field_helper_effect_payload(1, 0x2222, 16));
    b.record(data::WBX_KIND_0E00, field_helper_effect_payload(0, 0x3333, 16));
    b.record(data::WBX_KIND_0E00, field_helper_effect_payload(1, 0x4444, 16));
    b.record(data::WBX_KIND_0E00, field_helper_effect_payload(3, 0, 12));  // ends before byte 24
    data::SceneResource scene;
    scene.index = support::parsed_index(b);

    // For EFF_second the record of the other kind is passed over and 0x2222 wins over the later
    // 0x4444. EFF_short is found by its id but its record ends before the value, which is a format
    // error and not a missing object.
    const struct {
        std::string_view name;
        std::string expected;
        std::uint16_t value;
    } cases[] = {
        {"EFF_first", "ok", 0x3333},
        {"EFF_second", "ok", 0x2222},
        {"EFF_plain", "not found: EFF_plain", 0},
        {"", "not found: ", 0},
        {"EFF_gone", "not found: EFF_gone", 0},
        {"EFF_short", "format: short Eff", 0},
    };
    for (const auto& c : cases) {
        const auto value = read_object_short(scene, c.name);
        EXPECT_EQ(support::error_text(value), c.expected) << c.name;
        if (value) {
            EXPECT_EQ(*value, c.value) << c.name;
        }
    }

    const data::WbxSection section = data::parse_record_section(scene.index);
    const data::WbxRecord* record = find_object_record(section.records, scene.index.member(), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, data::WBX_KIND_0E00);
    // A record whose first payload word lies past the data is passed over.
    EXPECT_EQ(find_object_record(section.records, scene.index.member().first(record->start + 10), 1), nullptr);
    EXPECT_EQ(find_object_record(section.records, scene.index.member(), 2), nullptr);
}

TEST(FieldHelpers, PlacementRotatesThenAddsThePosition) {
    const data::NativeVec4 position{f(100.0f), f(-50.0f), f(7.0f), f(1.0f)};
    const data::NativeMat4 still = vu_placement(position, {f(0.0f), f(0.0f), f(0.0f)});
    data::NativeMat4 expected = data::native_identity_matrix();
    expected[3] = {f(100.0f), f(-50.0f), f(7.0f), f(1.0f)};
    EXPECT_EQ(still, expected);

    const data::NativeVec3 angles{f(0.3f), f(-0.2f), f(1.1f)};
    // The expected rotation turns about axis 2, then 1, then 0. It uses the same vu_rotate_matrix
    // calls because the rows are compared for equality, and another order would give another
    // matrix.
    data::NativeMat4 rotated = data::native_identity_matrix();
    rotated = data::vu_rotate_matrix(rotated, 2, angles[2]);
    rotated = data::vu_rotate_matrix(rotated, 1, angles[1]);
    rotated = data::vu_rotate_matrix(rotated, 0, angles[0]);
    const data::NativeMat4 placed = vu_placement(position, angles);
    for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(placed[r], rotated[r]) << r;
    // The sum goes through native_plus, not the host's float addition, so that both sides follow
    // the same arithmetic. In the unrotated case above, adding w as well would have given 1 + 1 =
    // 2.
    EXPECT_EQ(placed[3][0], data::native_plus(rotated[3][0], position[0]));
    EXPECT_EQ(placed[3][3], rotated[3][3]);  // w is left as the rotation gives it
}

TEST(FieldHelpers, PondEntriesResolveInOrder) {
    const std::unordered_map<std::uint32_t, std::string> table{{1, "one"}, {2, "two"}};
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs{{2, 20}, {1, 10}, {2, 21}};
    const auto resolved = resolve_pond_entries(std::span{pairs}, table);
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(*resolved[0].first, "two");
    // The result points at the strings in table and keeps the order of the pairs, repeats
    // included. The table has to outlive the result.
    EXPECT_EQ(resolved[1], (std::pair{&table.at(1), 10u}));
    EXPECT_EQ(resolved[2].first, resolved[0].first);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> missing{{3, 0}};
    // A key without an entry ends the process; there is no error value to handle.
    EXPECT_DEATH(resolve_pond_entries(std::span{missing}, table), "no entry found for key");
}

TEST(FieldHelpers, ObjectsUnderNamesConcatenatesGroupsInNameOrder) {
    // Static, so the loaded scene lives until the program ends and is loaded at most once.
    static const data::SceneResource scene = fixture::load_model_scene(support::town02_scene(), "town02");
    const struct {
        const char* name;
        std::vector<std::string_view> names;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {"name order, not group order", {"CMP_sr2sun1", "CMP_sr2bac1"}, {support::T02_SUN_MODEL, support::T02_BACK_MODEL}},
        {"a repeated name repeats its clumps",
         {"CMP_sr2bac1", "CMP_sr2clo_1_1", "CMP_sr2bac1"},
         {support::T02_BACK_MODEL, support::T02_CLOUD_MODEL, support::T02_BACK_MODEL}},
        {"unknown, recordless and non-group names add nothing",
         {"CMP_none", "CMP_sr2clo_1_2", "", "MDL_wall", "CMP_sr2sun1"},
         {support::T02_SUN_MODEL}},
        {"no names", {}, {}},
    };
    // Clumps are listed in the order of the names passed in. A name that leads to nothing is
    // skipped without stopping those after it, as the last name of the third case shows.
    for (const auto& c : cases) EXPECT_EQ(objects_under_names(c.names, scene), c.expected) << c.name;
}

TEST(FieldHelpers, QuadDescriptorsBecomeTexturedGreyQuadsInOrder) {
    const desktop::Scissor scissor = desktop::scissor_clip_rect(draw::FULL_FRAME_SCISSOR, support::ONE, support::ONE,
                                                                    support::ZERO, support::ZERO);
    EXPECT_TRUE(quad_items_from_descriptors({}, scissor).empty());

    const std::vector<draw::Prim> items = quad_items_from_descriptors(FIELD_QUAD_DESCRIPTORS, scissor);
    const struct {
        std::uint16_t width, height;
        float depth;
    } expected[] = {{256, 128, 3000.0f}, {128, 64, 6000.0f}};
    // Checked with ASSERT because the loop indexes expected by the position in items, and extra
    // items would read past its end.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(k);
        const draw::Prim& p = items[k];
        const auto [width, height, depth] = expected[k];
        EXPECT_EQ(p.state.texture, std::optional<draw::TextureRef>(draw::FrameScaledTexture{width, height}));
        ASSERT_EQ(p.vertices.size(), 4u);
        // Vertices 0 and 3 are opposite corners. Texture coordinates are in texels, from (0, 0) to
        // the full size, such as (256, 128) for the first quad.
        EXPECT_EQ((std::array{p.vertices[0].u, p.vertices[0].v, p.vertices[3].u, p.vertices[3].v}),
                  (std::array{0.0f, 0.0f, float(width), float(height)}));
        for (const auto& v : p.vertices) EXPECT_EQ(v.rgba, (std::array<std::uint8_t, 4>{0x80, 0x80, 0x80, 0x48}));
        // The record the quad builder is given: kind 5, the depth, unscaled and unturned.
        const data::FieldImage image{.kind = 5, .z = f(depth), .scale = support::ONE, .angle = support::ZERO,
                                     .colour = {0x80, 0x80, 0x80, 0x48}, .textured = 1,
                                     .u_code = static_cast<std::uint8_t>(std::countr_zero(width)),
                                     .v_code = static_cast<std::uint8_t>(std::countr_zero(height))};
        // Sizes go in as powers of two: countr_zero gives 8 and 7 for 256 by 128, and 7 and 6 for
        // 128 by 64. This holds only for sizes that are exact powers of two.
        EXPECT_EQ(p, desktop::image_quad_prim(image, scissor));
    }
    EXPECT_NE(items[0].vertices[0].z, items[1].vertices[0].z);  // each quad at its own depth

    // Bits 16-31 of a descriptor are not part of it.
    const std::array<std::uint64_t, 1> noisy{FIELD_QUAD_DESCRIPTORS[0] | 0xFFFF0000ull};
    EXPECT_EQ(quad_items_from_descriptors(noisy, scissor), std::vector<draw::Prim>{items[0]});
}

}  // namespace
}  // namespace ostwend::world
