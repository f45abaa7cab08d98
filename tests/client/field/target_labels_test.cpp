/*
 * Checks which enemies and chests on the field can be targeted, which label a thing gets, and
 * where on the screen that label lands. The helpers build small scenes out of enemies, rows and
 * objects, and the tests call the client functions on them and compare the results with fixed
 * numbers. Collecting works from a player, a reach and a camera view; labelling works from an id
 * looked up in the scene; anchoring adds a screen transform that turns world positions into easily
 * read pixels. Distances and headings are compared as NativeFloat values without a tolerance.
 */
#include "client/field/target_labels.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "fieldui/state/field_ui.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/native_atan.hpp"

#include "support/catalog_builder.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::TargetEntry;
using data::NativeFloat;
using data::NativeVec4;
using support::f;

// The case tables fill this by position, so the field order is part of their meaning: {1, 0, 1050,
// 0, 1, 0, 50} is id 1 at (0, 1050), row 0, alive 1, mode 0, extent 50. Reordering the fields
// would silently change the cases.
struct TargetTestEnemy {
    std::uint64_t id = 1;
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t row = 0;
    // The value 1 makes a live target. The collecting test expects 0 and 2 to be left out alike,
    // so a check for non-zero would not be enough.
    std::uint8_t alive = 1;
    std::uint8_t mode = 0;
    float extent = 0.0f;
};

// The same bit goes into the rows' class flags and into the context's class mask, so an ordinary
// row matches. Row 2 carries 0x8 instead and shares no bit with the mask.
constexpr std::uint32_t TARGET_TEST_CLASS = 0x4;

// Fills both positions, the four-component one of the update and the three-component one of the
// enemy itself, so a test need not know which of them a function reads. Tests that need further
// fields, such as element or word_b, change the returned enemy before moving it into the scene.
client::FieldEnemy target_test_enemy(const TargetTestEnemy& wanted) {
    client::FieldEnemy enemy;
    enemy.update.id = wanted.id;
    enemy.update.row = wanted.row;
    enemy.update.alive = wanted.alive;
    enemy.update.mode = wanted.mode;
    enemy.update.vitality = 10;
    enemy.update.position = {wanted.x, wanted.y, 0.0f, 1.0f};
    enemy.position = {wanted.x, wanted.y, 0.0f};
    auto model = std::make_shared<client::FieldEnemyModel>();
    // The first extent is added to the reach: with an extent of 50 and a reach of 1000 an enemy at
    // 1050 is in and one at 1050.1 is out.
    model->extents = {wanted.extent, 0.0f};
    enemy.model = model;
    return enemy;
}

// Rows 0..307; row 1 may not be targeted, row 2 is of another class; names for rows 0..306 only.
void target_test_rows(client::FieldScene& scene) {
    // With 308 rows and 307 names, row 307 has a class but no name, which covers a missing name
    // apart from a missing row, 308. Row 1 keeps the matching class bit and adds 0x1, so that
    // extra bit alone must exclude it.
    scene.actors.enemy_rows.assign(308, client::FieldEnemyRow{.class_flags = TARGET_TEST_CLASS});
    scene.actors.enemy_rows[1].class_flags = TARGET_TEST_CLASS | 0x1;
    scene.actors.enemy_rows[2].class_flags = 0x8;
    for (int i = 0; i < 307; ++i) scene.actors.enemy_names.push_back("Enemy " + std::to_string(i));
}

// The player at the origin looking along +y (plain) or at (0, 47950) on the field ring.
client::TargetingContext target_test_context(float reach, bool ring = false) {
    // 47950 lies 50 short of the ring's seam at 48000, so on the ring an enemy at y = 50 is 50 +
    // 50 = 100 away.
    const float y = ring ? 47950.0f : 0.0f;
    client::TargetingContext context{.reach = f(reach), .class_mask = TARGET_TEST_CLASS};
    context.player = {f(0), f(y), f(0), f(1)};
    context.view.space = {.kind = ring ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN,
                          .origin = context.player};
    // The eye stands 100 behind the player on the y axis, which makes +y the view direction. On
    // the ring it is at 47850, so the enemy at 47800 is behind the eye as well as behind the
    // player.
    context.view.eye = {f(0), f(y - 100.0f), f(0), f(1)};
    context.view.look_at = context.player;
    return context;
}

// An enemy must pass the checks of life, mode, class, name, view and distance together, so the
// rejecting cases keep the other properties valid and spoil one of them. The order of the result
// is checked along with its members.
TEST(FieldTargets, CollectsEnemiesInReachAndViewNearestFirst) {
    const struct {
        const char* name;
        // The list order matters for ties. Enemies 4 and 5 both stand sqrt(100² + 500²) =
        // 509.90195 away and must come out in the order they went in, so sorting has to keep equal
        // distances in place.
        std::vector<TargetTestEnemy> enemies;
        // The reach is not the sole limit: even with 5000 an enemy at 3000.1 is dropped, so a
        // bound of 3000 applies too. A reach of 0 still admits a distance of 0, and the square of
        // 1e-30 underflows to zero in single precision, which makes that enemy count as being at
        // 0.
        float reach;
        // When true, distances run round the ring. From 47950 an enemy at 19950 is 50 + 19950 =
        // 20000 away and is dropped, while one at 950 is 1000 away and stays.
        bool ring;
        // Distances are measured from the player, not from the eye: (30, 600) gives sqrt(900 +
        // 360000) = 600.74951 and (40, 100) gives sqrt(1600 + 10000) = 107.70329.
        std::vector<std::pair<std::uint64_t, float>> expected;  // id, distance
    } cases[] = {
        {"nearest first", {{1, 0, 900}, {2, 0, 300}, {3, 30, 600}}, 5000, false,
         {{2, 300}, {3, 600.74951f}, {1, 900}}},
        {"exactly 3000 is in, 3000.1 is not", {{1, 0, 3000}, {2, 0, 3000.1f}}, 5000, false, {{1, 3000}}},
        {"the reach plus the model's extent", {{1, 0, 1050, 0, 1, 0, 50}, {2, 0, 1050.1f, 0, 1, 0, 50}}, 1000,
         false, {{1, 1050}}},
        {"equal distances keep the list order", {{4, -100, 500}, {5, 100, 500}, {6, 0, 200}}, 5000, false,
         {{6, 200}, {4, 509.90195f}, {5, 509.90195f}}},
        {"a zero-exponent distance is zero", {{1, 0, 1e-30f}, {2, 0, 0}}, 0, false, {{1, 0}, {2, 0}}},
        {"dead, dying and posed enemies are not targets",
         {{1, 0, 100, 0, 0}, {2, 0, 100, 0, 2}, {3, 0, 100, 0, 1, 1}, {4, 0, 100}}, 5000, false, {{4, 100}}},
        {"excluded and foreign classes", {{1, 0, 100, 1}, {2, 0, 100, 2}, {3, 0, 100, 3}}, 5000, false, {{3, 100}}},
        {"rows past the names or the table", {{1, 0, 100, 307}, {2, 0, 100, 308}, {3, 0, 100, 306}}, 5000, false,
         {{3, 100}}},
        {"behind or beside the view", {{1, 0, -100}, {2, 900, 100}, {3, 40, 100}}, 5000, false, {{3, 107.70329f}}},
        {"across the ring's seam", {{1, 0, 50}, {2, 0, 47800}}, 5000, true, {{1, 100}}},
        {"the same enemy on a plain map", {{1, 0, 50}}, 5000, false, {{1, 50}}},
        {"far beyond the reach in view", {{1, 0, 4000}, {2, 0, 1900}, {3, 0, 900}}, 1000, false, {{3, 900}}},
        {"far round the ring in view", {{1, 0, 19950}, {2, 0, 950}}, 5000, true, {{2, 1000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::FieldScene scene;
        target_test_rows(scene);
        for (const auto& e : c.enemies) scene.actors.enemies.push_back(target_test_enemy(e));
        std::vector<TargetEntry> targets{TargetEntry{}};  // whatever the list held is replaced
        client::collect_enemy_targets(scene, target_test_context(c.reach, c.ring), targets);
        std::vector<TargetEntry> expected;
        // Row 0's name merely completes the entry. The comparison below leaves names out, because
        // the cases use several rows and the next test covers naming.
        for (const auto& [id, distance] : c.expected)
            expected.push_back({f(distance), scene.actors.enemy_names[0], client::TARGET_ENEMY, id});
        // Stops the test on a wrong count, since the loop below uses one index for both lists.
        ASSERT_EQ(targets.size(), expected.size());
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(targets[i].id, expected[i].id) << i;
            EXPECT_EQ(targets[i].distance, expected[i].distance) << i;
            EXPECT_EQ(targets[i].target_kind, client::TARGET_ENEMY);
        }
    }
}

// Row 306 is the last one with a name, so the upper end of the name table is covered as well.
TEST(FieldTargets, NamesEnemiesByTheirRow) {
    client::FieldScene scene;
    target_test_rows(scene);
    scene.actors.enemies.push_back(target_test_enemy({.id = 9, .y = 100, .row = 306}));
    std::vector<TargetEntry> targets;
    client::collect_enemy_targets(scene, target_test_context(5000), targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].name, "Enemy 306");
}

// Holds the single item 14:26, so a lookup of 14:27 finds nothing. value() throws if the document
// cannot be built, which fails the calling test at once.
data::Catalog target_test_catalog() {
    return data::build_catalog(support::catalog_document({support::item_row(14, 26)
                                                              .set("english_name", support::json_string("Roast"))
                                                              .text()})
                                   .text())
        .value();
}

// With x and z at 0, y is directly the distance from a player at the origin. Kinds 0 and 1 are
// labelled as chests, kind 1 being the risky one, and kind 7 is labelled as a room prop.
client::FieldObject target_test_object(std::uint64_t id, std::uint8_t kind, std::uint8_t state, float y) {
    client::FieldObject object;
    object.update.id = id;
    object.update.kind = kind;
    object.update.position = {0.0f, y, 0.0f, 1.0f};
    object.state = state;
    return object;
}

// Two of six objects survive. Object 1 fails by its kind 0, 2 by its state, 4 by standing at
// 3000.5, past the bound of 3000, and 6 by its kind 7. Object 3 is stored before 5 but stands
// farther off, so the result shows the sorting too.
TEST(FieldTargets, CollectsOnlyClosedRiskyChests) {
    const data::Catalog catalog = target_test_catalog();
    client::FieldScene scene;
    scene.actors.field_objects.push_back(target_test_object(1, 0, client::OBJECT_CLOSED, 100));
    scene.actors.field_objects.push_back(target_test_object(2, 1, client::OBJECT_OPENING, 100));
    scene.actors.field_objects.push_back(target_test_object(3, 1, client::OBJECT_CLOSED, 800));
    scene.actors.field_objects.push_back(target_test_object(4, 1, client::OBJECT_CLOSED, 3000.5f));
    scene.actors.field_objects.push_back(target_test_object(5, 1, client::OBJECT_CLOSED, 400));
    scene.actors.field_objects.push_back(target_test_object(6, 7, client::OBJECT_CLOSED, 100));
    std::vector<TargetEntry> targets;
    // No reach term: a reach of zero still finds chests.
    client::collect_object_targets(scene, catalog, target_test_context(0), targets);
    const std::vector<TargetEntry> expected{{f(400), "Risky Treasure", client::TARGET_OBJECT, 5},
                                            {f(800), "Risky Treasure", client::TARGET_OBJECT, 3}};
    EXPECT_EQ(targets, expected);
}

// One lookup serves food, chests and props. When it has nothing to show it returns a label of kind
// NONE with an empty name and height 0, so callers must test label_kind. The ids used here are
// distinct across food and objects, which keeps a case from matching two things.
TEST(FieldTargets, LabelsFoodChestsAndProps) {
    const data::Catalog catalog = target_test_catalog();
    client::FieldScene scene;
    const auto food = [](std::uint64_t id, std::uint8_t kind, std::uint8_t inactive) {
        client::FoodPickup pickup;
        pickup.update.id = id;
        // The kind selects the item within group 14 at an offset of 4: kind 22 leads to 14:26 and
        // kind 23 to 14:27.
        pickup.update.kind = kind;
        pickup.update.position = {5.0f, 6.0f, 7.0f, 1.0f};
        pickup.inactive = inactive;
        return pickup;
    };
    scene.actors.food_pickups.push_back(food(10, 22, 0));  // item 14:26 is in the catalogue
    scene.actors.food_pickups.push_back(food(11, 23, 0));  // 14:27 is not
    scene.actors.food_pickups.push_back(food(12, 21, 0));
    scene.actors.food_pickups.push_back(food(13, 22, 1));
    auto chest = target_test_object(20, 0, client::OBJECT_CLOSED, 50);
    // These bytes must reach the label's extra unchanged. 1.0f is 0x3F800000, stored little-endian
    // as 00 00 80 3F, so extra[3] is 0x3F. The first byte of the block arrives separately as
    // extra_byte.
    chest.update.second = {1.0f, 0.0f, 0.0f, 0.0f};
    chest.update.block[0] = 9;
    scene.actors.field_objects.push_back(std::move(chest));
    scene.actors.field_objects.push_back(target_test_object(21, 1, client::OBJECT_CLOSED, 50));
    scene.actors.field_objects.push_back(target_test_object(22, 1, client::OBJECT_OPENING, 50));
    scene.actors.field_objects.push_back(target_test_object(23, 7, client::OBJECT_CLOSED, 50));
    scene.actors.field_objects.push_back(target_test_object(24, 5, client::OBJECT_CLOSED, 50));
    // The empty rows have different causes: the item of 11 is not in the catalogue, 13 is
    // inactive, 22 is already opening, 24 has a kind without a label, and 99 is not in the scene.
    const struct {
        std::uint64_t id;
        std::string name;
        float height;
        std::uint8_t kind;
    } cases[] = {
        {10, "Roast", 60, client::OBJECT_LABEL_PLAIN}, {11, "", 0, client::OBJECT_LABEL_NONE},
        {12, "", 0, client::OBJECT_LABEL_NONE},        {13, "", 0, client::OBJECT_LABEL_NONE},
        {20, "Chest", 60, client::OBJECT_LABEL_CHEST}, {21, "Risky Treasure", 60, client::OBJECT_LABEL_CHEST},
        {22, "", 0, client::OBJECT_LABEL_NONE},        {24, "", 0, client::OBJECT_LABEL_NONE},
        {99, "", 0, client::OBJECT_LABEL_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const client::ObjectLabel label = client::breakable_object_label(scene, catalog, c.id);
        EXPECT_EQ(label.label_kind, c.kind);
        EXPECT_EQ(label.name, c.name);
        EXPECT_EQ(label.height, f(c.height));
    }
    const auto chest_label = client::breakable_object_label(scene, catalog, 20);
    EXPECT_EQ(chest_label.extra[3], 0x3F);  // 1.0 little-endian
    EXPECT_EQ(chest_label.extra_byte, 9);
    const auto prop = client::breakable_object_label(scene, catalog, 23);
    EXPECT_EQ(prop.label_kind, client::OBJECT_LABEL_PLAIN);
    // Taking the text from room_prop_label ties the two functions together without repeating the
    // string. Props are labelled higher than chests and food, at 100 against 60.
    EXPECT_EQ(prop.name, client::room_prop_label(7).value());
    EXPECT_EQ(prop.height, f(100));
}

// The element is settled in steps. The entry's own element wins whatever the row's flags say;
// without one, the flags must permit an element and the row's affinities must have a single
// largest value, whose index becomes the element.
TEST(FieldTargets, PicksTheEnemyLabelsElement) {
    const struct {
        const char* name;
        std::optional<std::uint8_t> entry_element;
        // At least one of bits 5 to 7 must be set and none of bits 0 to 2. 0x24 is bits 5 and 2,
        // so it is excluded; 0x18 is bits 3 and 4, which do not permit an element.
        std::uint32_t flags;
        // The largest value counts even when it is negative: {-9, -3, -8, -7, -6, -5} gives index
        // 1, so a search must not start from zero. {5, 1, 5, 0, 0, 0} reaches its maximum twice
        // and gives none.
        std::array<std::int16_t, 6> affinities;
        std::optional<std::uint8_t> expected;
    } cases[] = {
        {"the entry's element first", 3, 0x1, {0, 0, 0, 0, 0, 9}, 3},
        {"the single largest affinity", std::nullopt, 0x20, {-4, 2, 7, 1, 7 - 8, 0}, 2},
        {"bit 7 alone suffices", std::nullopt, 0x80, {-9, -3, -8, -7, -6, -5}, 1},
        {"two equal maxima give none", std::nullopt, 0x40, {5, 1, 5, 0, 0, 0}, std::nullopt},
        {"bits 0 to 2 exclude", std::nullopt, 0x24, {9, 0, 0, 0, 0, 0}, std::nullopt},
        {"no bit of 5 to 7", std::nullopt, 0x18, {9, 0, 0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::FieldScene scene;
        target_test_rows(scene);
        scene.actors.enemy_rows[0].element_flags = c.flags;
        scene.actors.enemy_rows[0].affinities = c.affinities;
        auto enemy = target_test_enemy({.id = 5, .x = 10, .y = 20});
        enemy.update.element = c.entry_element;
        // A fourth component of 2 shows that the label takes its position from the update, since
        // the enemy's own position has just three components.
        enemy.update.position[3] = 2.0f;
        enemy.update.word_b = 77;
        scene.actors.enemies.push_back(std::move(enemy));
        const auto label = client::enemy_label(scene, 5);
        ASSERT_TRUE(label.has_value());
        // Without an element both has_element and element are 0. As 0 is also a valid index,
        // has_element must be read first.
        EXPECT_EQ(label->has_element, c.expected.has_value() ? 1 : 0);
        EXPECT_EQ(label->element, c.expected.value_or(0));
        EXPECT_EQ(label->name, "Enemy 0");
        EXPECT_EQ(label->position, (NativeVec4{f(10), f(20), f(0), f(2)}));
        EXPECT_EQ(label->vitality, 10);
        EXPECT_EQ(label->vitality_word, 77u);
    }
}

// A label needs a living enemy with a name. A heading asks for more: mode 0 and non-zero vitality.
// Enemy 3, with mode 1, therefore has a label but no heading.
TEST(FieldTargets, GivesNoLabelOrHeadingWithoutANamedLivingEnemy) {
    client::FieldScene scene;
    target_test_rows(scene);
    scene.actors.enemies.push_back(target_test_enemy({.id = 1, .y = 100, .row = 307}));
    scene.actors.enemies.push_back(target_test_enemy({.id = 2, .y = 100, .alive = 0}));
    scene.actors.enemies.push_back(target_test_enemy({.id = 3, .y = 100, .mode = 1}));
    scene.actors.enemies.push_back(target_test_enemy({.id = 4, .x = 100, .y = 100}));
    auto fainted = target_test_enemy({.id = 5, .y = 100});
    // alive stays 1, so the missing vitality alone has to stop the heading.
    fainted.update.vitality = 0;
    scene.actors.enemies.push_back(std::move(fainted));
    EXPECT_FALSE(client::enemy_label(scene, 1).has_value());
    EXPECT_FALSE(client::enemy_label(scene, 2).has_value());
    EXPECT_TRUE(client::enemy_label(scene, 3).has_value());
    EXPECT_FALSE(client::enemy_label(scene, 42).has_value());
    const NativeVec4 origin{f(0), f(0), f(0), f(1)};
    for (const std::uint64_t id : {1u, 2u, 3u, 5u, 42u})
        EXPECT_FALSE(client::enemy_heading(scene, id, data::COORDINATE_PLAIN, origin).has_value()) << id;
    const auto heading = client::enemy_heading(scene, 4, data::COORDINATE_PLAIN, origin);
    ASSERT_TRUE(heading.has_value());
    // Enemy 4 stands 100 from the origin along both axes and one of the offsets enters negated,
    // which gives the arguments 100 and -100.
    EXPECT_EQ(*heading, data::native_atan2(f(100), f(-100)));
}

TEST(FieldTargets, ChestOwnerNameIsAnArgumentNotAFormat) {
    EXPECT_EQ(client::player_chest_name("Ayla"), "Ayla's Chest");
    // If the name were spliced into the format string, its braces would be read as replacement
    // fields instead of being copied.
    EXPECT_EQ(client::player_chest_name("{}{:>9}"), "{}{:>9}'s Chest");
}

// Labels are ordered by their distance from the camera in three dimensions, then by the first half
// of the id, then by the second. The id gives two labels at the same distance a fixed order.
TEST(FieldTargets, OrdersLabelsByCameraDistanceThenId) {
    // At height 100 the camera is level with most of the labels. The one at (0, 45, 140) is
    // sqrt(45² + 40²), about 60.2, away and so comes after one at 50, although its flat distance
    // is the smaller.
    const NativeVec4 camera{f(0), f(0), f(100), f(1)};
    const data::CoordinateSpace plain{.kind = data::COORDINATE_PLAIN};
    const data::CoordinateSpace ring{.kind = data::COORDINATE_FIELD_RING};
    // Sets byte 0 and byte 15, one in each half of the id, so a case can choose which half
    // decides.
    const auto label = [](float x, float y, float z, std::uint8_t first, std::uint8_t last) {
        client::CameraLabel l{.position = {f(x), f(y), f(z), f(1)}};
        l.id[0] = first;
        l.id[15] = last;
        return l;
    };
    // The first case gives the nearer label the larger id, so distance must outrank the id. On the
    // ring x = 47990 is 10 away across the seam and comes before 50; on a plain map it is 47990
    // away and comes after.
    const struct {
        const char* name;
        data::CoordinateSpace space;
        client::CameraLabel a;
        client::CameraLabel b;
        std::strong_ordering expected;
    } cases[] = {
        {"nearer first", plain, label(30, 40, 100, 9, 9), label(0, 60, 100, 0, 0), std::strong_ordering::less},
        {"height counts", plain, label(0, 50, 100, 0, 0), label(0, 45, 140, 0, 0), std::strong_ordering::less},
        {"ties by the first half", plain, label(50, 0, 100, 1, 0), label(0, 50, 100, 2, 0), std::strong_ordering::less},
        {"ties by the second half", plain, label(50, 0, 100, 1, 7), label(0, 50, 100, 1, 3),
         std::strong_ordering::greater},
        {"equal", plain, label(50, 0, 100, 1, 7), label(0, 50, 100, 1, 7), std::strong_ordering::equal},
        {"the ring folds across the seam", ring, label(47990, 0, 100, 0, 0), label(50, 0, 100, 0, 0),
         std::strong_ordering::less},
        {"a plain map does not", plain, label(47990, 0, 100, 0, 0), label(50, 0, 100, 0, 0),
         std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client::compare_by_camera_distance(c.space, camera, c.a, c.b), c.expected);
    }
}

}  // namespace

namespace {

// A screen where world x is pixel x, height z lifts the point from pixel row 200, and depth is constant.
data::ScreenTransform target_label_screen() {
    // Points multiply as row vectors, so m[3] is the translation: x becomes x + 1792, height z
    // becomes 2024 - z, and world y has no effect. The expected pixels have 1792 and 1824 taken
    // off again: height 90 gives 1934 - 1824 = 110.
    data::NativeMat4 m{};
    m[0][0] = f(1);
    m[2][1] = f(-1);
    m[3] = {f(1792), f(2024), f(100), f(1)};
    return {.world_to_screen = m, .width = f(512)};
}

// A chest carries its owner's 16 identity bytes inside four floats. bit_cast keeps those bytes,
// where a numeric conversion would change them.
std::array<float, 4> target_label_identity_block(std::uint8_t first) {
    std::array<std::uint8_t, 16> id{};
    id[0] = first;
    return std::bit_cast<std::array<float, 4>>(id);
}

}  // namespace

// The life state decides first. States 2, 3 and 5 give 0x32, an alpha of 50 without colour, and
// state 2 does so even with blend_on set. In state 1 the character's own blend is used when
// blend_on is set, and otherwise there is none.
TEST(FieldTargets, GivesTheDeadStateBlendByTheCharactersState) {
    client::FieldScene scene;
    const struct {
        std::uint8_t state;
        std::uint8_t blend_on;
        std::optional<std::uint32_t> blend;
    } cases[] = {
        {4, 0, 0xC0C06032u},  // 60 % (alpha 50) over the down colour
        {0, 1, 0x11223344u},  // its own tint's blend
        {1, 1, 0x11223344u}, {1, 0, std::nullopt}, {2, 1, 0x32u}, {3, 0, 0x32u}, {5, 0, 0x32u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        scene.character_states[7] = {.active = 1, .life_state = c.state, .blend_on = c.blend_on, .blend = 0x11223344u};
        EXPECT_EQ(client::dead_state_blend(scene, 7), c.blend);
    }
    // Character 8 has no state in the scene, which gives no blend instead of the blend of a
    // default state.
    EXPECT_EQ(client::dead_state_blend(scene, 8), std::nullopt);
}

// Two kinds of failure are kept apart: a case without text expects no label at all, while a case
// with text and an empty anchor expects a label that has no place on the screen.
TEST(FieldTargets, BuildsEachKindsLabelWithItsAnchor) {
    const data::Catalog catalog = target_test_catalog();
    client::FieldScene scene;
    target_test_rows(scene);
    scene.actors.enemies.push_back(target_test_enemy({.id = 5, .x = 100}));
    scene.actors.enemies.push_back(target_test_enemy({.id = 6, .x = 200}));
    auto chest = target_test_object(20, 0, client::OBJECT_CLOSED, 0);
    chest.update.position = {300.0f, 0.0f, 0.0f, 1.0f};
    chest.update.second = target_label_identity_block(0xAA);
    scene.actors.field_objects.push_back(std::move(chest));
    auto far_chest = target_test_object(21, 1, client::OBJECT_CLOSED, 0);
    far_chest.update.position = {700.0f, 0.0f, 0.0f, 1.0f};
    scene.actors.field_objects.push_back(std::move(far_chest));
    client::FieldSymbol tall;
    tall.update.id = 30;
    tall.update.byte = 17;
    // The low 32 bits of the first placement word hold x as a float, so this symbol stands at x =
    // 40.
    tall.update.placement[0] = std::uint64_t{std::bit_cast<std::uint32_t>(40.0f)};
    scene.symbols.push_back(std::move(tall));
    client::FieldSymbol used;
    used.update.id = 31;
    used.phase = 1;
    scene.symbols.push_back(std::move(used));
    client::FieldStatue statue;
    statue.update.id = 40;
    scene.statues.push_back(std::move(statue));
    client::FieldStatue spent;
    spent.update.id = 41;
    spent.trigger_bytes[0] = 1;
    scene.statues.push_back(std::move(spent));
    // The pond's label sits at its own point without a lift: height 10 gives row 200 - 10 = 190.
    scene.pond = client::FieldPond{.position = {f(50), f(0), f(10), f(1)}, .visible = 1};
    const std::array<std::uint8_t, 16> friend_id{9};
    // A character's name takes two steps: the roster links this identity to player 77, and the
    // UI's social list links the same identity to "Wren". Player 78 has no such link and gets no
    // label.
    scene.scene_roster[friend_id] = {.player = 77};
    client::FieldRemotePlayer other;
    other.shown = {120.0f, 0.0f, 0.0f};
    scene.remote_players.emplace(77, std::move(other));
    fieldui::FieldUi ui;
    ui.social.players.push_back({.name = "Wren", .player_id = friend_id});
    // The same bytes as in chest 20's second block, which makes the chest Ardent's. On a plain map
    // its label still reads "Chest"; the owner's name appears on the field ring.
    std::array<std::uint8_t, 16> owner{};
    owner[0] = 0xAA;
    ui.social.party = std::vector<fieldui::PlayerCard>{{.name = "Ardent", .player_id = owner}};

    const client::LabelAnchorSource anchors[] = {{.id = 5, .position = {f(100), f(0), f(0), f(1)}, .height = f(100)}};
    const client::TargetLabelView plain{.screen = target_label_screen(), .ui = &ui, .enemy_anchors = anchors,
                                        .marked = 5};
    const struct {
        const char* name;
        std::int32_t kind;
        std::uint32_t character;
        std::uint64_t object;
        std::optional<std::string> text;
        // The row is 200 less 0.9 of the height: 100 gives 110, 160 gives 56 and 60 gives 146.
        // Points near the edge are held to a margin of 16, as for the statue at x = 0, but the
        // chest at x = 700 gets no anchor.
        data::LabelAnchor anchor;
    } cases[] = {
        {"enemy over 0.9 of its anchor's height", 0, 0, 5, "Enemy 0", {true, 100, 110}},
        {"enemy without an anchor", 0, 0, 6, "Enemy 0", {}},
        {"character over 0.9 of 160", 1, 77, 0, "Wren", {true, 120, 56}},
        {"unknown character", 1, 78, 0, std::nullopt, {}},
        {"chest, plain area: no owner's name", 2, 0, 20, "Chest", {true, 300, 146}},
        {"chest past the margins", 2, 0, 21, "Risky Treasure", {}},
        {"tall symbol held to the top", 3, 0, 30, "Symbol", {true, 40, 16}},
        {"symbol in use", 3, 0, 31, std::nullopt, {}},
        {"statue", 4, 0, 40, "Treasure", {true, 16, 146}},
        {"spent statue", 4, 0, 41, std::nullopt, {}},
        {"pond at its point", 5, 0, 0, "Spring of Vell", {true, 50, 190}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = client::field_target_label(scene, catalog, plain, c.kind, c.character, c.object);
        ASSERT_EQ(label.has_value(), c.text.has_value());
        if (!label) continue;
        EXPECT_EQ(label->kind, c.kind);
        EXPECT_EQ(label->text, *c.text);
        EXPECT_EQ(label->anchor, c.anchor);
        EXPECT_EQ(label->not_enemy, c.kind == 0 ? 0 : 1);
        EXPECT_EQ(label->marked, c.object == 5 ? 1 : 0);
    }
    const auto enemy = client::field_target_label(scene, catalog, plain, 0, 0, 5);
    EXPECT_EQ(enemy->vitality, 10);

    // On the field ring a chest of a party member is theirs, its name an argument.
    ui.social.party->front().name = "{}";
    // The copy keeps the pointer to the same FieldUi, so it sees the party member's new name.
    client::TargetLabelView ring = plain;
    ring.space = {.kind = data::COORDINATE_FIELD_RING, .origin = {f(0), f(0), f(0), f(1)}};
    EXPECT_EQ(client::field_target_label(scene, catalog, ring, 2, 0, 20)->text, "{}'s Chest");

    // World labels: 0.45 of the height, the margins, then x held to -64..576.
    scene.actors.field_objects[1].update.position = {639.0f, 0.0f, 0.0f, 1.0f};
    client::TargetLabelView world = plain;
    // An enemy is now lifted by 0.45 of its height, so row 110 becomes 200 - 45 = 155, while the
    // chest's row is still 146. The side margin is wider: x = 639 is accepted and held to 576, and
    // 640 is refused.
    world.world_labels = true;
    EXPECT_EQ(client::field_target_label(scene, catalog, world, 2, 0, 21)->anchor, (data::LabelAnchor{true, 576, 146}));
    EXPECT_EQ(client::field_target_label(scene, catalog, world, 0, 0, 5)->anchor, (data::LabelAnchor{true, 100, 155}));
    scene.actors.field_objects[1].update.position = {640.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(client::field_target_label(scene, catalog, world, 2, 0, 21)->anchor.valid);
    // Hiding the pond removes the whole label, not just its anchor.
    scene.pond->visible = 0;
    EXPECT_FALSE(client::field_target_label(scene, catalog, world, 5, 0, 0).has_value());
}

// The labelled enemies become the HUD's markers in their order: a gauge of hit points over each label on screen,
// the "ENEMY" tag over the marked one, none for one without an anchor or off screen.
TEST(FieldTargetLabel, LabelledEnemiesBecomeTheHudsMarkers) {
    const client::LabelAnchorSource anchors[] = {
        {.id = 5, .position = {f(100), f(0), f(0), f(1)}, .height = f(100)},
        {.id = 6, .position = {f(200), f(0), f(0), f(1)}, .height = f(100)},
        {.id = 7, .position = {f(9000), f(0), f(0), f(1)}, .height = f(100)},
    };
    const client::TargetLabelView view{.screen = target_label_screen(), .enemy_anchors = anchors, .marked = 6};
    const auto entry = [](std::uint64_t id, std::int32_t vitality, std::uint32_t maximum) {
        return client::EnemyLabelEntry{.id = id, .label = {.vitality = vitality, .vitality_word = maximum}};
    };
    // Enemy 8 has no anchor and 7 stands far off screen at x = 9000. They lie between and after
    // the placeable ones, so dropping them must leave neither a gap nor a changed order. vitality
    // becomes the marker's value and vitality_word its maximum.
    const client::EnemyLabelEntry labels[] = {entry(5, 30, 90), entry(8, 1, 1), entry(6, 4, 9), entry(7, 1, 2)};
    std::vector<fieldui::FieldMarker> markers{fieldui::FieldMarker{}};  // the last step's, replaced
    client::place_enemy_markers(view, labels, markers);
    EXPECT_EQ(markers, (std::vector<fieldui::FieldMarker>{{.x = 100, .y = 110, .value = 30, .maximum = 90},
                                                          {.x = 200, .y = 110, .tag = 1, .value = 4, .maximum = 9}}));
}
