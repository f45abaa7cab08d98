#include "data/effect/cinematic/burst_cinematic.hpp"

#include "data/effect/cinematic/cinematic_object.hpp"
#include "support/cinematic_driver.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ostwend::data {
namespace {

constexpr NativeFloat BURST_T_ONE{0x3F800000u};

NativeVec4 burst_t_point(std::int32_t x, std::int32_t y) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), NATIVE_ZERO, BURST_T_ONE};
}

ViewRecord burst_t_view() {
    ViewRecord view;
    view.eye = burst_t_point(0, 0);
    view.look_at = burst_t_point(1000, 0);
    return view;
}

// Which steps make which items, by tag, for a burst stepped until it finishes.
std::map<std::uint32_t, std::vector<std::uint8_t>> burst_t_timetable(BurstObject burst, bool moved_every_step) {
    support::ScriptedCinematicRandom random;
    const CinematicDraw draw{&random, 1, true};
    std::map<std::uint32_t, std::vector<std::uint8_t>> rows;
    for (std::uint32_t c = 0; !burst.finished && c < 400; ++c) {
        const auto items = step_burst_object_quiet(burst, burst_t_point(100, 0), moved_every_step, {}, draw, burst_t_view());
        for (const BurstItem& item : items) rows[c].push_back(item.tag);
    }
    rows[burst.step - 1];  // the finishing step
    return rows;
}

TEST(BurstObject, DarkAndEarthTimetablesByRingCount) {
    BurstObject dark;
    dark.element = 128;
    dark.rings = 4;
    dark.origin = dark.centre = burst_t_point(100, 0);
    const auto rows = burst_t_timetable(dark, false);
    std::map<std::uint32_t, std::vector<std::uint8_t>> expected{{0, {BURST_ITEM_SOUND}}};
    for (std::uint32_t t = 0; t < 4; ++t)
        for (std::uint32_t k = 0; k < 4; ++k) expected[20 + 20 * t + 2 * k].push_back(BURST_ITEM_PIECE);
    for (std::uint32_t k = 0; k < 4; ++k) expected[80 + 20 * k].push_back(BURST_ITEM_SOUND);  // after step 80's piece
    expected[146];
    EXPECT_EQ(rows, expected);

    // Earth in reach of the view: marker (the owner moved), sound and shake after each ring; three rings end at 111.
    BurstObject earth;
    earth.element = 4;
    earth.rings = 3;
    const auto earth_rows = burst_t_timetable(earth, true);
    std::map<std::uint32_t, std::vector<std::uint8_t>> expected_earth;
    for (std::uint32_t t = 0; t < 3; ++t)
        for (std::uint32_t k = 0; k < 4; ++k) expected_earth[35 + 20 * t + 2 * k].push_back(BURST_ITEM_PIECE);
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint8_t tag : {BURST_ITEM_MARKER, BURST_ITEM_SOUND, BURST_ITEM_SHAKE}) expected_earth[49 + 20 * k].push_back(tag);
    expected_earth[111];
    EXPECT_EQ(earth_rows, expected_earth);
}

TEST(BurstObject, TheStoreVariantMakesTheSameItems) {
    BurstObject a;
    a.element = 4;
    a.rings = 4;
    BurstObject b = a;
    support::ScriptedCinematicRandom ra(mt19937_seed(9));
    support::ScriptedCinematicRandom rb(mt19937_seed(9));
    ReturnAddressStore store{0, {}};
    for (int c = 0; c < 140; ++c) {
        const auto with_store = step_burst_object(a, {}, false, {}, CinematicDraw{&ra, 1, true}, burst_t_view(), store);
        const auto quiet = step_burst_object_quiet(b, {}, false, {}, CinematicDraw{&rb, 1, true}, burst_t_view());
        ASSERT_EQ(with_store, quiet) << c;
    }
    EXPECT_EQ(ra.draws.size(), 16u);  // one per piece
    EXPECT_NE(store, (ReturnAddressStore{0, {}}));
}

TEST(BurstObject, AMissingTransportedValueDropsTheBurstAndTheFrameGoesOn) {
    CinematicWorld world;
    BurstOwner owner;
    owner.burst.element = 4;
    owner.burst.rings = 3;
    owner.burst.step = 35;  // spawns its first piece this frame
    owner.live_objects = 1;
    world.burst_owners[7] = owner;
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<3>{7});
    insert_cinematic_object(world.globals, world.pool, GroundFadeObject{});

    support::ScriptedCinematicRandom random;
    ReturnAddressStore store{1, {1, 2, 3, 4}};
    const support::LogCapture log("ostwend_data::cinematic_world");
    const auto frame = support::drive_cinematic_frame(world, random, burst_t_view(), store, burst_t_view());
    EXPECT_EQ(random.draws, (std::vector<support::CinematicDrawRecord>{{7, false}}));
    EXPECT_TRUE(world.burst_owners.empty());
    EXPECT_EQ(world.pool[0], 0u);
    EXPECT_FALSE(world.globals[0].has_value());
    // The ground fade after it ran as usual; nothing of the burst's step is left.
    ASSERT_EQ(frame.outputs.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<GroundFadeOutput>(frame.outputs[0]));
    EXPECT_TRUE(frame.events.empty());
    EXPECT_EQ(store, (ReturnAddressStore{0, {0x545BD0, 0, 0, 0}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning cinematic owner 7: the frame carried no unspent spawn "
                                                    "value for it; its object is dropped"});

    // With its value the same burst spawns its piece, counted against it.
    world = CinematicWorld{};
    world.burst_owners[7] = owner;
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<3>{7});
    random.transported = {{7, 0x12345677u}};
    random.draws.clear();
    const auto complete = support::drive_cinematic_frame(world, random, burst_t_view(), store);
    EXPECT_TRUE(complete.untaken.empty());
    ASSERT_EQ(complete.events.size(), 1u);
    EXPECT_EQ(request_type(complete.events[0].request), 6);
    EXPECT_EQ(world.burst_owners[7].live_objects, 2u);
    ASSERT_TRUE(world.globals[1].has_value());
    EXPECT_EQ(std::get<BurstPieceObject>(*world.globals[1]).piece.variant, 0x12345677u & 3);
}

}  // namespace
}  // namespace ostwend::data
