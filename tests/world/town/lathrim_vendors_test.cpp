/*
 * Checks how town vendors are created, shown and animated, using small town scenes with up to four
 * merchant dummies and one body scene for each model. Setup by town index compares the dummies'
 * positions with a table and loads a separate body for each merchant, whereas placement by name
 * puts a body the caller already owns at one dummy. The later tests take vendors at chosen points
 * and check the distance and bearing rule, then that presenting applies this rule and draws and
 * advances only the vendors in view. Positions and angles are compared in the native number
 * format, so they must match exactly.
 */
#include "world/town/lathrim_vendors.hpp"

#include "data/native/native_angle.hpp"
#include "desktop/layers.hpp"
#include "world/model/body.hpp"
#include "support/layer_draws.hpp"
#include "support/native_words.hpp"
#include "../model/model_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

namespace ostwend::world {
namespace {

using data::NativeVec4;
using support::f;

using VendorsTestPlaces = std::array<std::array<float, 3>, 4>;  // merchants 0 to 3

// Listed in merchant order, which is not the order of the numbers in the names: merchant 1 stands
// at DMY_merchant3 and merchant 2 at DMY_merchant2. Swapping the two middle entries would put
// places and error texts on the wrong merchant.
constexpr std::array<const char*, 4> VENDORS_TEST_DUMMIES{"DMY_merchant1", "DMY_merchant3", "DMY_merchant2",
                                                        "DMY_merchant4"};

/// A town scene whose merchant dummies stand at the places, each turned by (0, 0, 90 + 10 i) degrees; a
/// missing name is left out.
support::WbxBuilder vendors_test_town(const VendorsTestPlaces& places, std::string_view missing = {}) {
    support::WbxBuilder b;
    b.version(0x100).name("town02").object("ROOT");
    // Starts at 1 because ROOT takes object 0. It advances only for dummies that are written, so
    // leaving one out makes no gap and the later records still refer to their own objects.
    std::uint32_t object = 1;
    for (std::size_t i = 0; i < 4; ++i) {
        if (VENDORS_TEST_DUMMIES[i] == missing) continue;
        b.object(VENDORS_TEST_DUMMIES[i]);
        support::LeWriter d;
        d.u32(object++);
        for (const float c : places[i]) d.u32(support::f32_bits(c));
        // The turn depends on the merchant index and not on the object number, so a missing dummy
        // does not change the turn of the others.
        d.u32(0).u32(0).u32(support::f32_bits(90.0f + 10.0f * static_cast<float>(i)));
        b.record(data::WBX_KIND_DUMMY_PAIR, d.take());
    }
    return b;
}

// Without a clip name the body gets the idle clip of its model, so model 2 has ANM_ctr2nut0.
// Passing another name makes a body that loads but lacks that clip.
support::WbxBuilder vendors_test_body(std::uint32_t model, std::string clip = {}) {
    return support::body_scene({.name = fmt::format("ctr{}", model),
                                .model_name = "CMP_trall",
                                .clip_name = clip.empty() ? fmt::format("ANM_ctr{}nut0", model) : clip});
}

fixture::CountingSceneSource vendors_test_members() {
    fixture::CountingSceneSource members;
    for (std::uint32_t n = 1; n <= 4; ++n) members.members.emplace(fmt::format("ctr{}", n), vendors_test_body(n));
    return members;
}

// The places that belong to town index 1, in merchant order. The refusal tests start from these
// and change one thing at a time.
constexpr VendorsTestPlaces VENDORS_TEST_TOWN02{
    {{-1550, 300, 0}, {3900, -3850, 0}, {-3900, -850, 0}, {1550, -2700, 0}}};

// Each row gives a town index, the places its table entry expects and the model number of each
// merchant. Models can differ within a town: in town 4, merchants 0 and 3 use ctr2 while merchants
// 1 and 2 use ctr3.
TEST(TownVendors, StandAtTheServersShopsWithTheirTownsModels) {
    const struct {
        std::uint64_t town;
        VendorsTestPlaces places;
        std::array<std::uint32_t, 4> models;
    } cases[] = {
        {0, {{{2400, -2450, 0}, {-2400, 2450, 0}, {-2400, -2450, 0}, {2400, 2450, 0}}}, {1, 1, 1, 1}},
        {1, VENDORS_TEST_TOWN02, {2, 2, 2, 2}},
        {3, {{{6250, 0, -200}, {-5100, 9200, -400}, {5100, 9200, -400}, {-6250, 0, -200}}}, {4, 4, 4, 4}},
        {4, {{{0, -12512, 2098.4f}, {-3467.52f, -11083.52f, 2098.4f}, {-4896, -7616, 2098.4f}, {4896, -7616, 2098.4f}}},
         {2, 3, 3, 2}},
        {5, {{{1350, 3000, 0}, {-3450, 3000, 0}, {-1800, 5000, 0}, {-300, 80, 0}}}, {2, 3, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.town);
        // Built anew for each row, so the load count below covers a single setup.
        const auto members = vendors_test_members();
        const data::SceneResource town = fixture::load_model_scene(vendors_test_town(c.places), "town");
        auto vendors = setup_town_vendors(members.source(), town, c.town);
        ASSERT_TRUE(vendors.has_value()) << vendors.error();
        // Fatal, because the loop below indexes four vendors.
        ASSERT_EQ(vendors->size(), 4u);
        EXPECT_EQ(*members.loads, 4);  // a body of its own for each merchant
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const TownVendor& v = (*vendors)[i];
            const std::string member = fmt::format("ctr{}", c.models[i]);
            ASSERT_TRUE(v.body && v.body->scene);
            EXPECT_EQ(v.body->scene->member_name, member);
            // The vendor is the sole owner of its body, even in towns where all four merchants use
            // the same model.
            EXPECT_EQ(v.body.use_count(), 1);
            const auto clip = data::scene_animation_index(*v.body->scene, fmt::format("ANM_ctr{}nut0", c.models[i]));
            // The clip index is looked up by name in the vendor's own scene. The cursor starts at
            // frame 0 and moves by 256 for each step.
            EXPECT_EQ(v.cursor, (ClipCursor{.clip = clip.value(), .frame = 0, .sample_frame = 0, .step = 256}));
            const NativeVec4 at{f(c.places[i][0]), f(c.places[i][1]), f(c.places[i][2]), f(1.0f)};
            // The three stored positions start out equal, each being the dummy's place with a w of
            // 1.
            EXPECT_EQ(v.position, at);
            EXPECT_EQ(v.position_copy, at);
            EXPECT_EQ(v.home, at);
            // The expected angles go through the same native conversion as the code under test, so
            // they can be compared exactly. Merchant 2, for example, is turned by 110 degrees
            // about z.
            const data::NativeVec3 turn =
                data::native_degrees_to_radians3({f(0), f(0), f(90.0f + 10.0f * static_cast<float>(i))});
            EXPECT_EQ(v.angles, (NativeVec4{turn[0], turn[1], turn[2], f(0)}));
            EXPECT_EQ(v.far_base, 180.0f);
            EXPECT_EQ(v.second_value, 100.0f);
            EXPECT_EQ(v.fade, 1.0f);
            // A new vendor counts as out of view until the visibility update has run.
            EXPECT_FALSE(v.visible);
            EXPECT_TRUE(v.palette_bindings.empty());
        }
    }
}

TEST(TownVendors, RefuseTownsThatDoNotMatchTheServersShops) {
    // Works on a copy and shifts the height of a single merchant, leaving the shared places as
    // they are.
    const auto moved = [](std::size_t merchant, float dz) {
        VendorsTestPlaces p = VENDORS_TEST_TOWN02;
        p[merchant][2] += dz;
        return p;
    };
    auto members = vendors_test_members();
    // The broken sources are made from copies, so the rows that use the full source still find all
    // four bodies.
    fixture::CountingSceneSource no_ctr2 = members;
    no_ctr2.members.erase("ctr2");
    fixture::CountingSceneSource wrong_clip = members;
    // Must replace the entry: a plain insert would keep the existing ctr2 with its proper idle
    // clip, and the row would test nothing.
    wrong_clip.members.insert_or_assign("ctr2", vendors_test_body(2, "ANM_walk"));
    // Each refused row has one cause, and the error must match in full. The position tolerance
    // includes its limit: a height 0.01 off passes and 0.011 fails. That row moves merchant 1, so
    // the text names DMY_merchant3. With town 0 and the places of town 1, the check already stops
    // at merchant 0, whose x should be 2400 but is -1550.
    const struct {
        const char* name;
        std::uint64_t town;
        support::WbxBuilder scene;
        const fixture::CountingSceneSource* source;
        std::string error;  // empty: accepted
    } cases[] = {
        {"a town index beyond the table", 6, vendors_test_town(VENDORS_TEST_TOWN02), &members,
         "Lathrim town vendor table: town index 6"},
        {"the largest index", 0xFFFFFFFFFFFFFFFFull, vendors_test_town(VENDORS_TEST_TOWN02), &members,
         "Lathrim town vendor table: town index 18446744073709551615"},
        {"a missing dummy", 1, vendors_test_town(VENDORS_TEST_TOWN02, "DMY_merchant2"), &members, "DMY_merchant2"},
        {"0.01 away is accepted", 1, vendors_test_town(moved(1, 0.01f)), &members, ""},
        {"0.011 away", 1, vendors_test_town(moved(1, 0.011f)), &members,
         "DMY_merchant3, position differs from server shop authority"},
        {"another town's places", 0, vendors_test_town(VENDORS_TEST_TOWN02), &members,
         "DMY_merchant1, position differs from server shop authority"},
        {"a body that does not load", 1, vendors_test_town(VENDORS_TEST_TOWN02), &no_ctr2, "not found: ctr2"},
        {"a body without the idle clip", 1, vendors_test_town(VENDORS_TEST_TOWN02), &wrong_clip, "ANM_ctr2nut0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::SceneResource town = fixture::load_model_scene(c.scene, "town");
        const auto vendors = setup_town_vendors(c.source->source(), town, c.town);
        if (c.error.empty()) {
            EXPECT_TRUE(vendors.has_value());
        } else {
            ASSERT_FALSE(vendors.has_value());
            EXPECT_EQ(vendors.error(), c.error);
        }
    }
}

TEST(TownVendors, PlacedByNameShareTheirBody) {
    const auto members = vendors_test_members();
    const data::SceneResource town = fixture::load_model_scene(vendors_test_town(VENDORS_TEST_TOWN02), "town");
    const auto body = std::make_shared<Body>(load_named_part(members.source(), "ctr1", "CMP_trall").value());
    auto a = place_named_vendor("DMY_merchant4", body, town);
    auto b = place_named_vendor("DMY_merchant1", body, town);
    ASSERT_TRUE(a.has_value()) << a.error();
    ASSERT_TRUE(b.has_value()) << b.error();
    EXPECT_EQ(a->body, body);
    // The three owners are the local pointer and the two vendors, so placement shares the body and
    // makes no copy.
    EXPECT_EQ(body.use_count(), 3);
    EXPECT_EQ(a->position, (NativeVec4{f(1550), f(-2700), f(0), f(1)}));
    EXPECT_EQ(a->cursor.clip, data::scene_animation_index(*body->scene, "ANM_ctr1nut0").value());
    EXPECT_EQ(b->position, (NativeVec4{f(-1550), f(300), f(0), f(1)}));

    // An unknown dummy is reported by its bare name, without a prefix.
    EXPECT_EQ(place_named_vendor("DMY_shop9", body, town).error(), "DMY_shop9");
    const auto other = std::make_shared<Body>(load_named_part(members.source(), "ctr2", "CMP_trall").value());
    // The ctr2 body has an idle clip of its own, yet placement asks for ANM_ctr1nut0. A body
    // placed by name must contain that clip.
    EXPECT_EQ(place_named_vendor("DMY_merchant4", other, town).error(), "ANM_ctr1nut0");
}

NativeVec4 vendor_at(float x, float y, float z = 0.0f) { return {f(x), f(y), f(z), f(1.0f)}; }

TEST(TownVendors, VisibleWhenNearAndWithinTheViewsBearing) {
    // The camera looks along +x (view bearing 0) or, turned, along -x (view bearing 32767).
    const NativeVec4 ahead_eye = vendor_at(-100, 0), ahead_target = vendor_at(100, 0);
    const NativeVec4 turned_eye = vendor_at(100, 0), turned_target = vendor_at(-100, 0);
    const struct {
        const char* name;
        NativeVec4 vendor;
        NativeVec4 player;
        NativeVec4 eye;
        NativeVec4 target;
        bool visible;
    } cases[] = {
        {"ahead at 4599.9", vendor_at(4599.9f, 0), vendor_at(0, 0), ahead_eye, ahead_target, true},
        {"ahead at 4600", vendor_at(4600, 0), vendor_at(0, 0), ahead_eye, ahead_target, false},
        {"its height counts", vendor_at(4000, 0, 2400), vendor_at(0, 0), ahead_eye, ahead_target, false},
        {"behind", vendor_at(-1000, 0), vendor_at(0, 0), ahead_eye, ahead_target, false},
        // Bearings from the eye of exactly 12287 and 12288 units, either side.
        {"12287 left", vendor_at(318, 1009), vendor_at(0, 0), ahead_eye, ahead_target, true},
        {"12287 right", vendor_at(318, -1009), vendor_at(0, 0), ahead_eye, ahead_target, true},
        {"12288 left", vendor_at(315, 1002), vendor_at(0, 0), ahead_eye, ahead_target, false},
        {"12288 right", vendor_at(315, -1002), vendor_at(0, 0), ahead_eye, ahead_target, false},
        // -20482 - 32767 and -20481 - 32767 wrap to 12287 and 12288.
        {"12287 after the wrap", vendor_at(-317, -1006), vendor_at(0, 0), turned_eye, turned_target, true},
        {"12288 after the wrap", vendor_at(-316, -1004), vendor_at(0, 0), turned_eye, turned_target, false},
        {"ahead across the torus seam", vendor_at(-21000, 0), vendor_at(23950, 0), vendor_at(23850, 0),
         vendor_at(24050, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the opposite of the expected value, so the test fails if the update returns
        // the right answer without storing it.
        TownVendor v{.position = c.vendor, .visible = !c.visible};
        EXPECT_EQ(update_vendor_visibility(v, c.player, c.eye, c.target), c.visible);
        EXPECT_EQ(v.visible, c.visible);
    }
}

TEST(TownVendors, PresentOnlyThoseInViewAndAdvanceTheirClips) {
    const auto members = vendors_test_members();
    const data::SceneResource town = fixture::load_model_scene(vendors_test_town(VENDORS_TEST_TOWN02), "town");
    // The two vendors use different models, so the source name of a draw tells whose body it came
    // from.
    const auto near_body = std::make_shared<Body>(load_named_part(members.source(), "ctr1", "CMP_trall").value());
    const auto far_body = std::make_shared<Body>(load_named_part(members.source(), "ctr3", "CMP_trall").value());
    // Near enough that the identity view keeps the body on screen.
    std::vector<TownVendor> vendors{
        new_town_vendor(near_body, "ANM_ctr1nut0", vendor_at(300, 0), vendor_at(0, 0), 180.0f, 100.0f).value(),
        new_town_vendor(far_body, "ANM_ctr3nut0", vendor_at(9000, 0), vendor_at(0, 0), 180.0f, 100.0f).value(),
    };
    // Copied before presenting, to show afterwards that the hidden vendor's cursor did not move.
    const ClipCursor start = vendors[1].cursor;
    desktop::Layers layers;
    const LightRig rig{.lights = {}, .gs_fog = std::nullopt, .ambient = {1, 1, 1}};
    // Player at the origin, eye at x -100 and target at x 100. Both vendors lie straight ahead, so
    // the one at 9000 is hidden by its distance and not by its bearing.
    present_town_vendors(vendors, layers, IDENTITY_MATRIX, rig, vendor_at(0, 0), vendor_at(-100, 0),
                         vendor_at(100, 0));
    EXPECT_TRUE(vendors[0].visible);
    EXPECT_FALSE(vendors[1].visible);
    // One call advances the visible vendor by one step of 256. The hidden one is frozen and will
    // resume from the same frame.
    EXPECT_EQ(vendors[0].cursor.frame, 256u);
    EXPECT_EQ(vendors[1].cursor, start);
    EXPECT_EQ(layers.alpha, 128u);
    const auto draws = support::finished_model_draws(layers);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(draws.empty());
    for (const draw::ModelDraw& d : draws) EXPECT_EQ(d.source, "ctr1");
}

}  // namespace
}  // namespace ostwend::world
