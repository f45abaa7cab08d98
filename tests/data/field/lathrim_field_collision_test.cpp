/*
 * Checks the path from placed field objects to the collision shapes near a position. Selection
 * resolves each placed object through the tables and an archive member to the indices of its hit
 * meshes. Contact collection then keeps a list of active objects, adding some by distance and
 * others by a window of cells around the position, and stores the wrapped position of each. Shape
 * collection finally turns the active objects into translated shapes. The list carries over
 * between contact calls, so several cases call collection repeatedly on one state and check what
 * stays, leaves or moves.
 */
#include "data/field/lathrim_field_collision.hpp"

#include "data/tables/offline_tables.hpp"

#include "support/animation_builder.hpp"
#include "support/archive_fixture.hpp"
#include "support/error_text.hpp"
#include "support/hit_scene.hpp"
#include "support/native_words.hpp"
#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using support::F;

// Builds hit meshes that differ only in word1, the value clump keys are matched against. A mesh is
// later named by its index in this vector, so the order of the keys matters.
std::vector<std::shared_ptr<const HitMesh>> meshes_with_keys(std::initializer_list<std::int32_t> keys) {
    std::vector<std::shared_ptr<const HitMesh>> out;
    for (const std::int32_t key : keys)
        out.push_back(std::make_shared<HitMesh>(HitMesh{.object = 7, .word1 = static_cast<std::uint32_t>(key)}));
    return out;
}

TEST(FieldCollision, ClumpsCollectTheMeshesOfTheirKeys) {
    // The key -1 is stored as 0xFFFFFFFF, the same word that id 101 maps to below. Nothing maps to
    // key 9, so index 3 must not appear in a result.
    const auto table = meshes_with_keys({5, -1, 5, 9});
    // Ids 100 and 102 share key 5, while key 4 of id 103 belongs to no mesh. Id 200 is left out of
    // the map altogether.
    const std::unordered_map<std::uint32_t, std::uint32_t> keys{{100, 5}, {101, 0xFFFFFFFFu}, {102, 5}, {103, 4}};
    const struct {
        const char* name;
        std::vector<std::uint32_t> ids;
        std::unordered_map<std::uint32_t, std::uint32_t> keys;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"one id", {100}, keys, {0, 2}},
        {"a negative key", {101}, keys, {1}},
        {"ids sharing a key repeat its meshes", {100, 102}, keys, {0, 2, 0, 2}},
        {"unknown ids and keys without meshes give nothing", {200, 103, 101}, keys, {1}},
        {"an empty map", {100, 101}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_clump_hit_meshes(c.ids, c.keys, table), c.expected);
    }
}

TEST(FieldCollision, ActivePlacementsGiveTranslatedShapes) {
    FieldCollisionSet set;
    set.hit_meshes = meshes_with_keys({1, 2, 3});
    set.objects.resize(3);
    // Groups are indices into hit_meshes. Mesh 2 belongs to two objects, so it has to appear once
    // for each active owner with that owner's translation.
    set.objects[0].groups = {0, 2};
    set.objects[1].groups = {2};
    FieldCollisionActive active = new_field_collision_active(set);
    // One position per object, in object order: (10, 20, 30), (-10, 0, 1) and (1, 1, 1). Shapes
    // take their translation from here and not from the objects' world field, which is left unset.
    active.positions = {{F(0x41200000), F(0x41A00000), F(0x41F00000)},
                        {F(0xC1200000), F(0), F(0x3F800000)},
                        {F(0x3F800000), F(0x3F800000), F(0x3F800000)}};
    const auto shape = [&](std::size_t mesh, std::size_t placement) {
        NativeMat4 transform = native_identity_matrix();
        // The translation sits in the fourth vector of the matrix, with 1.0 as its last component.
        transform[3] = {active.positions[placement][0], active.positions[placement][1],
                        active.positions[placement][2], F(0x3F800000)};
        // The second matrix stays the identity whatever the translation.
        return CollisionShape{set.hit_meshes[mesh], transform, native_identity_matrix(), -1,
                              COLLISION_FIELD_SURFACE};
    };
    const struct {
        const char* name;
        std::vector<std::uint64_t> active;
        std::vector<CollisionShape> expected;
    } cases[] = {
        {"placements in the order asked, sharing a mesh", {1, 0}, {shape(2, 1), shape(0, 0), shape(2, 0)}},
        {"an empty group adds nothing", {2}, {}},
        {"no active placement", {}, {}},
    };
    // The output starts with a leftover shape and is reused by the later cases, so every
    // comparison also shows that collection replaces the old contents instead of appending.
    std::vector<CollisionShape> out{shape(1, 2)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        active.active = c.active;
        collect_field_collision_shapes(active, set, out);
        EXPECT_EQ(out, c.expected);
    }
}

TableText field_collision_test_text(std::string_view text) { return {text.begin(), text.end()}; }

// A row names a clump through name or a clip through alternative_name. Clip rows pass an empty
// clump name, so the clip has to be found through the alternative name.
ObjectRow field_collision_test_row(std::string_view clump, std::optional<std::string_view> animation = {}) {
    ObjectRow row{.name = field_collision_test_text(clump)};
    if (animation) row.alternative_name = field_collision_test_text(*animation);
    return row;
}

// Objects: 1 the clump "CMP_rock" of 2 and 3, 4 the clip "ANM_gate" over 5, 6 a plain object. Directory entries:
// 2 -> 0x40, 3 -> 0x42, 5 -> 0x41; hit meshes owned by 0x40, 0x41, 0x40, 0x42.
std::vector<std::uint8_t> field_collision_test_container() {
    support::WbxBuilder b;
    // Objects are numbered by the order of this list with ROOT as 0. Inserting a name would shift
    // the numbers used in the records below.
    for (const char* name : {"ROOT", "CMP_rock", "OBJ_rock_a", "OBJ_rock_b", "ANM_gate", "OBJ_gate", "OBJ_plain"})
        b.object(name);
    support::LeWriter clump;
    // Object 1 is the clump, followed by the count 2 and, after a zero half-word, its two children
    // 2 and 3.
    clump.u32(1).u16(2).u16(0).u32(2).u32(3);
    b.record(WBX_KIND_CLUMP, clump.take());
    for (const auto& [object, entry] : {std::pair{2u, 0x40u}, {3u, 0x42u}, {5u, 0x41u}}) {
        support::LeWriter w;
        w.u32(object).u32(entry).u32(0).u32(0).u32(0);
        b.record(WBX_KIND_BINDING, w.take());
    }
    const auto group = support::hit_scene_group(1, {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    // The order of this list sets the hit mesh indices. Owner 0x40 has meshes 0 and 2, 0x41 has
    // mesh 1 and 0x42 has mesh 3, so the rock clump collects {0, 2, 3} and the gate clip {1}.
    for (const std::uint32_t owner : {0x40u, 0x41u, 0x40u, 0x42u})
        b.record(WBX_KIND_HIT_MESH, support::hit_mesh_payload(owner, owner, {group}));
    support::AnimationBody gate;
    // The clip's only track drives object 5, and through that object's directory entry 0x41 the
    // clip reaches its hit mesh.
    gate.track(5, support::constant_vec3(0, 0, 0), support::no_channel(), support::no_channel(), support::no_channel());
    gate.end();
    b.record(WBX_KIND_ANIMATION, support::animation_payload(4, 2, gate));
    return b.build();
}

OfflineTables field_collision_test_tables() {
    OfflineTables tables;
    AreaDirectories& d = tables.area_directories;
    // The archive member is called xfield, so the extension has to be dropped before the lookup.
    // The missing-member case shows the same, reporting xgone for xgone.WBX.
    d.field_resource_rows[0].first_name = field_collision_test_text("xfield.WBX");
    d.background_material_names.lists[0].resize(1);
    d.backgrounds.lists[0].resize(1);
    d.entrance_rows.lists[0] = {field_collision_test_row("CMP_rock")};
    d.sub_rows.lists[0] = {field_collision_test_row("", "ANM_gate")};
    // Each key row is made to fail in its own way: an object that is not a clump, a clump that
    // does not exist, a clip that does not exist and a name that is not ASCII. The valid placement
    // uses no key, so the rows cause no error until a case adds one.
    d.key_rows.lists[0] = {field_collision_test_row("OBJ_plain"), field_collision_test_row("CMP_gone"),
                           field_collision_test_row("", "ANM_none"), field_collision_test_row("\xff")};
    d.key_rows.lists[0][3].name = {0xFF};
    d.base_rows.lists[0] = {field_collision_test_row("CMP_rock")};
    return tables;
}

// The world position is the cell corner at 1200 units per cell with a fixed height of 5. Cell (3,
// 4) gives (3600, 4800, 5).
FieldObjectRecord field_collision_test_object(FieldObjectKind kind, std::uint32_t index, std::uint32_t x,
                                              std::uint32_t y) {
    using support::f;
    return {.kind = kind, .index = index, .x = x, .y = y, .world = {f(1200.0f * x), f(1200.0f * y), f(5.0f)}};
}

TEST(FieldCollision, SelectionGathersTheGroupsOfClumpsAndClips) {
    const auto archive = support::scanned_archive("field-collision", {{"xfield", field_collision_test_container()}});
    ASSERT_TRUE(archive);
    const OfflineTables tables = field_collision_test_tables();
    LathrimFieldPlacement placement;
    // The cover record adds no collision object. Four records therefore give three objects, and
    // objects[1] comes from records[2].
    placement.records = {field_collision_test_object(FieldObjectKind::Entrance, 0, 3, 4),
                         FieldCoverRecord{.mesh_index = 1},
                         field_collision_test_object(FieldObjectKind::Sub, 0, 5, 6),
                         field_collision_test_object(FieldObjectKind::Base, 0, 7, 8)};
    const auto set = select_field_collision(*archive, tables, placement, 0, 0, 0);
    ASSERT_TRUE(set) << set.error().text();
    EXPECT_EQ(set->hit_meshes.size(), 4u);
    ASSERT_EQ(set->objects.size(), 3u);
    const FieldObjectRecord& entrance = std::get<FieldObjectRecord>(placement.records[0]);
    // The clump's groups join the meshes of both children: object 2 gives 0 and 2 through entry
    // 0x40, object 3 gives 3 through entry 0x42.
    EXPECT_EQ(set->objects[0], (FieldCollisionObject{.groups = {0, 2, 3}, .cell = {3, 4}, .world = entrance.world,
                                                     .distance_tested = 1, .animated = 0,
                                                     .kind = FieldObjectKind::Entrance}));
    EXPECT_EQ(set->objects[1].groups, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(set->objects[1].animated, 1u);
    EXPECT_EQ(set->objects[1].distance_tested, 1u);
    EXPECT_EQ(set->objects[2].distance_tested, 0u);  // a base is a window object

    const struct {
        const char* name;
        // The change edits the tables, the placement and the background number in place. Each case
        // gets fresh copies, so one failure cannot carry over into the next.
        std::function<void(OfflineTables&, LathrimFieldPlacement&, std::uint32_t&)> change;
        std::string expected;
    } failures[] = {
        {"no resource row", [](OfflineTables&, LathrimFieldPlacement&, std::uint32_t& b) { b = 1; },
         "format: Lathrim collision field selection is unavailable"},
        {"field type past the tables", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) { p.terrain.params.field_type = 12; },
         "format: Lathrim collision field selection is unavailable"},
        {"member name", [](OfflineTables& t, LathrimFieldPlacement&, std::uint32_t&) {
             t.area_directories.field_resource_rows[0].first_name = {0xC3, 0x28};
         }, "format: Lathrim object name is not ASCII"},
        {"member missing", [](OfflineTables& t, LathrimFieldPlacement&, std::uint32_t&) {
             t.area_directories.field_resource_rows[0].first_name = field_collision_test_text("xgone.WBX");
         }, "not found: xgone"},
        {"cover kind", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             // A cover given as an ordinary object record is an error, unlike the separate cover
             // record type, which selection passes over.
             p.records.push_back(field_collision_test_object(FieldObjectKind::Cover, 0, 0, 0));
         }, "format: Lathrim collision Cover row 0 is unavailable"},
        {"row past the table", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             // The key list has rows 0 to 3, so index 4 is the first one past its end.
             p.records.push_back(field_collision_test_object(FieldObjectKind::Key, 4, 0, 0));
         }, "format: Lathrim collision Key row 4 is unavailable"},
        {"lake without rows", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             p.records.push_back(field_collision_test_object(FieldObjectKind::Lake, 0, 0, 0));
         }, "format: Lathrim collision Lake row 0 is unavailable"},
        {"not a clump", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             // The bad record follows four good ones, and the whole selection still fails instead
             // of returning the objects found so far.
             p.records.push_back(field_collision_test_object(FieldObjectKind::Key, 0, 0, 0));
         }, "format: OBJ_plain is not a Lathrim clump"},
        {"clump missing", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             p.records.push_back(field_collision_test_object(FieldObjectKind::Key, 1, 0, 0));
         }, "not found: CMP_gone"},
        {"clip missing", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             p.records.push_back(field_collision_test_object(FieldObjectKind::Key, 2, 0, 0));
         }, "not found: ANM_none"},
        {"object name", [](OfflineTables&, LathrimFieldPlacement& p, std::uint32_t&) {
             p.records.push_back(field_collision_test_object(FieldObjectKind::Key, 3, 0, 0));
         }, "format: Lathrim object name is not ASCII"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        OfflineTables changed = tables;
        LathrimFieldPlacement p = placement;
        std::uint32_t background = 0;
        c.change(changed, p, background);
        // The exact text is compared, which also pins down which check stops the selection.
        EXPECT_EQ(support::error_text(select_field_collision(*archive, changed, p, background, 0, 0)), c.expected);
    }
}

FieldCollisionObject field_collision_test_placed(FieldObjectKind kind, float x, float y, std::uint8_t animated = 0) {
    using support::f;
    // Bases and trees are found through the cell window and the other kinds by distance. The flag
    // is derived from the kind here so that both always agree in the test objects.
    const bool window = kind == FieldObjectKind::Base || kind == FieldObjectKind::Tree;
    return {.cell = {static_cast<std::int32_t>(x / 1200.0f), static_cast<std::int32_t>(y / 1200.0f)},
            .world = {f(x), f(y), f(7.0f)},
            .distance_tested = static_cast<std::uint8_t>(!window),
            .animated = animated,
            .kind = kind};
}

TEST(FieldCollision, CellsDivideAndSaturate) {
    using support::f;
    // Division cuts toward zero, so -1300 / 1200 gives -1 and not -2. The dungeon results fit
    // cells of 750 units: 749 is still in cell 0, and 47,999 / 750 = 63.99 gives 63. A NaN
    // saturates to the end of the range its sign bit points to.
    const struct {
        NativeFloat x, y;
        std::array<std::int32_t, 2> field, dungeon;
    } cases[] = {
        {f(0.0f), f(1199.9f), {0, 0}, {0, 1}},
        {f(1200.0f), f(47999.0f), {1, 39}, {1, 63}},
        {f(-1300.0f), f(749.0f), {-1, 0}, {-1, 0}},
        {F(0x7FC00000u), F(0xFFC00000u), {0x7FFFFFFF, -0x7FFFFFFF - 1}, {0x7FFFFFFF, -0x7FFFFFFF - 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(field_cell_of(c.x, c.y), c.field);
        EXPECT_EQ(dungeon_cell_of(c.x, c.y), c.dungeon);
    }
}

TEST(FieldCollision, DistanceTestedObjectsEnterAndLeaveAtTheirReach) {
    using support::f;
    FieldCollisionSet set;
    // The reach of these objects is 9600 units and includes its end: the first lies at 10,000 -
    // 400 = 9600 and enters, while the lake is half a unit farther and does not.
    set.objects = {field_collision_test_placed(FieldObjectKind::Sub, 10000.0f, 400.0f),        // 9600 away
                   field_collision_test_placed(FieldObjectKind::Key, 47900.0f, 400.0f),        // 200 across the seam
                   field_collision_test_placed(FieldObjectKind::Lake, 10000.5f, 400.0f),       // just beyond
                   field_collision_test_placed(FieldObjectKind::Entrance, 1000.0f, 400.0f, 1)};  // animated
    FieldCollisionActive active = new_field_collision_active(set);
    collect_field_contacts(set, active, f(400.0f), f(400.0f));
    // Subs and lakes first, entrances and keys after the window.
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{0, 1, 3}));
    // The stored position is the copy nearest to the tested point. The field repeats every 48,000
    // units, so x 47,900 becomes -100, which is 500 units from x 400.
    EXPECT_EQ(active.positions[1], (NativeVec3{f(-100.0f), f(400.0f), f(7.0f)}));
    // An object that never became active keeps its zero position.
    EXPECT_EQ(active.positions[2], (NativeVec3{}));

    collect_field_contacts(set, active, f(400.0f), f(400.0f));
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{0, 1, 3}));  // no repeats

    // Far from everything: still objects leave in order, the animated one stays.
    collect_field_contacts(set, active, f(24000.0f), f(24000.0f));
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(active.positions[3], (NativeVec3{f(1000.0f), f(400.0f), f(7.0f)}));  // its last active position
}

TEST(FieldCollision, WindowObjectsMoveToTheEndInWindowOrder) {
    using support::f;
    FieldCollisionSet set;
    // From cell (0, 0) the window runs from six cells below to five above on both axes. Columns 34
    // and 5 are its first and last, while 33 and 6 lie just outside.
    set.objects = {field_collision_test_placed(FieldObjectKind::Base, 5.5f * 1200.0f, 5.5f * 1200.0f),    // (5, 5)
                   field_collision_test_placed(FieldObjectKind::Tree, 39.5f * 1200.0f, 39.5f * 1200.0f),  // (39, 39)
                   field_collision_test_placed(FieldObjectKind::Base, 34.5f * 1200.0f, 100.0f),           // (34, 0)
                   field_collision_test_placed(FieldObjectKind::Base, 6.5f * 1200.0f, 100.0f),            // (6, 0)
                   field_collision_test_placed(FieldObjectKind::Tree, 33.5f * 1200.0f, 100.0f),           // (33, 0)
                   field_collision_test_placed(FieldObjectKind::Sub, 200.0f, 200.0f)};
    FieldCollisionActive active = new_field_collision_active(set);
    collect_field_contacts(set, active, f(100.0f), f(100.0f));
    // Columns 34..39 then 0..5, rows likewise inside each column.
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{5, 2, 1, 0}));
    // Both axes wrap on their own: 39.5 * 1200 - 48,000 = -600.
    EXPECT_EQ(active.positions[1], (NativeVec3{f(39.5f * 1200.0f - 48000.0f), f(39.5f * 1200.0f - 48000.0f), f(7.0f)}));

    // Cell (6, 0) comes into the window from cell (1, 0); the others stay, the seen ones in window order.
    collect_field_contacts(set, active, f(1300.0f), f(100.0f));
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{5, 2, 1, 0, 3}));

    // A position whose cell saturates skips the window; the window objects stay where they were.
    collect_field_contacts(set, active, F(0x7FC00000u), f(100.0f));
    EXPECT_EQ(active.active, (std::vector<std::uint64_t>{2, 1, 0, 3}));
}

TEST(FieldCollision, ACellSaturatedEitherWayMeetsNoWindowObject) {
    // Cells saturate at both ends of the 32-bit range; the window around them must neither overflow nor wrap
    // onto real cells.
    using support::f;
    FieldCollisionSet set;
    // These cells catch a window that wraps. The lowest 32-bit value is 32 modulo 40, so a wrapped
    // window would cover columns 26 to 37 and meet the object at (34, 5).
    set.objects = {field_collision_test_placed(FieldObjectKind::Base, 0.5f * 1200.0f, 0.5f * 1200.0f),
                   field_collision_test_placed(FieldObjectKind::Tree, 39.5f * 1200.0f, 39.5f * 1200.0f),
                   field_collision_test_placed(FieldObjectKind::Base, 34.5f * 1200.0f, 5.5f * 1200.0f)};
    const struct {
        const char* name;
        NativeFloat x;
        NativeFloat y;
    } cases[] = {
        {"x at minus infinity", F(0xFF800000u), f(100.0f)},
        {"y a negative NaN", f(100.0f), F(0xFFC00000u)},
        {"both below -2.6e12", f(-3.0e12f), f(-3.0e12f)},
        {"x at plus infinity", F(0x7F800000u), f(100.0f)},
        {"y a positive NaN", f(100.0f), F(0x7FC00000u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case keeps the list empty beforehand, so an index in the result can
        // only come from this call.
        FieldCollisionActive active = new_field_collision_active(set);
        collect_field_contacts(set, active, c.x, c.y);
        EXPECT_EQ(active.active, std::vector<std::uint64_t>{});
    }
}

}  // namespace
}  // namespace ostwend::data
