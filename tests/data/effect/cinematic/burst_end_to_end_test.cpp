// A four-ring earth burst, a three-ring wood burst and a thunder group registered through the stand-in driver
// and stepped frame by frame, with the server's values for the bursts' spawn frames, until the world is empty,
// against the timetables their programs give.

#include "data/effect/cinematic/cinematic_object.hpp"
#include "support/cinematic_driver.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ostwend::data {
namespace {

constexpr std::uint64_t BURSTS_E2E_EARTH = 1;
constexpr std::uint64_t BURSTS_E2E_WOOD = 2;
constexpr std::uint64_t BURSTS_E2E_THUNDER = 3;
constexpr std::array<std::int32_t, 3> BURSTS_E2E_DELAYS{0, 4, 8};

NativeVec4 bursts_e2e_point(std::int32_t x, std::int32_t y, std::int32_t z = 0) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), native_i32_to_f32(z), NATIVE_ONE};
}

// The frames (burst step c) at which rings of `rings` starting at `first` spawn.
std::set<std::uint32_t> bursts_e2e_spawns(std::uint32_t first, std::uint32_t rings) {
    std::set<std::uint32_t> frames;
    for (std::uint32_t t = 0; t < rings; ++t)
        for (std::uint32_t k = 0; k < 4; ++k) frames.insert(first + 20 * t + 2 * k);
    return frames;
}

struct BurstsE2eFrame {
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::size_t> events;  // (request type, tag) → count
    std::map<std::pair<std::uint64_t, bool>, std::size_t> draws;           // (owner, local) → count
    std::size_t pieces = 0;
    std::size_t segments = 0;
    std::size_t ground_fades = 0;
    bool operator==(const BurstsE2eFrame&) const = default;
};

struct BurstsE2eRun {
    std::vector<support::CinematicFrameResult> frames;
    std::vector<BurstsE2eFrame> summary;
    std::size_t live_at_end = 0;
};

std::uint8_t bursts_e2e_tag(const CinematicRequest& r) {
    switch (request_type(r)) {
        case 6:
        case 7: return r.bytes[131];
        case 9: return static_cast<std::uint8_t>(request_word(r, 1));
        case 11: return r.bytes[20];
        default: return 255;
    }
}

BurstsE2eRun bursts_e2e_run() {
    CinematicWorld world;
    world.clip = std::make_shared<CinematicClip>(CinematicClip{30, false});
    BurstOwner earth;
    earth.burst.element = 4;
    earth.burst.rings = 4;
    earth.burst.origin = earth.burst.centre = bursts_e2e_point(500, 0);
    EXPECT_TRUE(support::register_burst(world, BURSTS_E2E_EARTH, earth));
    WoodOwner wood;
    wood.burst.rings = 3;
    wood.burst.origin = wood.burst.centre = bursts_e2e_point(600, 100);
    EXPECT_TRUE(support::register_wood_burst(world, BURSTS_E2E_WOOD, wood));
    EXPECT_FALSE(support::register_wood_burst(world, BURSTS_E2E_EARTH, wood));
    ThunderOwner thunder;
    thunder.group.centre = bursts_e2e_point(400, -100);
    for (std::size_t k = 0; k < BURSTS_E2E_DELAYS.size(); ++k) {
        FallingThunder bolt;
        bolt.start = bursts_e2e_point(400 + 50 * static_cast<std::int32_t>(k), -100, 2000);
        bolt.end = bursts_e2e_point(400 + 50 * static_cast<std::int32_t>(k), -100, 0);
        bolt.fade = NATIVE_ONE;
        bolt.delay = BURSTS_E2E_DELAYS[k];
        thunder.group.bolts[2 * k] = bolt;  // absent entries between them are skipped
    }
    EXPECT_TRUE(support::register_thunder_group(world, BURSTS_E2E_THUNDER, thunder));

    ViewRecord view;
    view.eye = bursts_e2e_point(0, 0);
    view.look_at = bursts_e2e_point(1000, 0);
    const std::set<std::uint32_t> earth_spawns = bursts_e2e_spawns(35, 4);
    const std::set<std::uint32_t> wood_spawns = bursts_e2e_spawns(35, 3);
    support::ScriptedCinematicRandom random(mt19937_seed(77));
    ReturnAddressStore store{1, {5, 5, 5, 5}};
    BurstsE2eRun run;
    for (std::uint32_t f = 0; f < 400; ++f) {
        // The server sends a value for an owner whose burst spawns a piece in this frame.
        random.transported.clear();
        if (earth_spawns.contains(f)) random.transported[BURSTS_E2E_EARTH] = 0x01000000u * f + 3;
        if (wood_spawns.contains(f)) random.transported[BURSTS_E2E_WOOD] = 0x02000000u * f + 1;
        random.draws.clear();
        const support::CinematicFrameResult result = support::drive_cinematic_frame(world, random, view, store, view);
        EXPECT_TRUE(result.untaken.empty()) << f;
        BurstsE2eFrame summary;
        for (const CinematicEvent& e : result.events) ++summary.events[{request_type(e.request), bursts_e2e_tag(e.request)}];
        for (const support::CinematicDrawRecord& d : random.draws) ++summary.draws[{d.owner, d.local}];
        for (const CinematicOutput& output : result.outputs) {
            summary.pieces += std::holds_alternative<PieceOutput>(output);
            summary.segments += std::holds_alternative<ThunderSegment>(output);
            summary.ground_fades += std::holds_alternative<GroundFadeOutput>(output);
        }
        run.frames.push_back(result);
        run.summary.push_back(summary);
        run.live_at_end = 0;
        for (std::uint32_t entry : world.pool) run.live_at_end += entry != 0;
        if (run.live_at_end == 0) break;
    }
    EXPECT_TRUE(world.burst_owners.empty());
    EXPECT_TRUE(world.wood_owners.empty());
    EXPECT_TRUE(world.thunder_owners.empty());
    return run;
}

TEST(CinematicEndToEnd, BurstsWoodBurstsAndThunderRunTheirTimetables) {
    const BurstsE2eRun run = bursts_e2e_run();
    ASSERT_EQ(run.live_at_end, 0u);
    const std::set<std::uint32_t> earth_spawns = bursts_e2e_spawns(35, 4);
    const std::set<std::uint32_t> wood_spawns = bursts_e2e_spawns(35, 3);

    std::size_t ground_fades = 0;
    std::uint32_t last_piece_frame = 0;
    for (std::uint32_t f = 0; f < run.summary.size(); ++f) {
        SCOPED_TRACE(f);
        BurstsE2eFrame expected;
        // The earth burst: a piece per spawn frame from its value; at each ring's end a sound and (the centre in
        // arc and reach) a shake; it finishes at step 131.
        if (earth_spawns.contains(f)) {
            ++expected.events[{6, 1}];
            ++expected.draws[{BURSTS_E2E_EARTH, false}];
        }
        if (f >= 49 && f <= 109 && (f - 49) % 20 == 0) {
            ++expected.events[{6, 2}];
            ++expected.events[{6, 4}];
        }
        // The wood burst likewise with three rings (tags 2 sound, 5 shake).
        if (wood_spawns.contains(f)) {
            ++expected.events[{7, 1}];
            ++expected.draws[{BURSTS_E2E_WOOD, false}];
        }
        if (f >= 49 && f <= 89 && (f - 49) % 20 == 0) {
            ++expected.events[{7, 2}];
            ++expected.events[{7, 5}];
        }
        // Pieces show from their spawn frame for 38 frames; earth ones land on their 15th with a mark drawn
        // from the stream, wood ones report their rise then.
        for (std::uint32_t s : earth_spawns) {
            if (f >= s && f < s + 38) ++expected.pieces;
            if (f == s + 14) {
                ++expected.events[{9, 0}];
                ++expected.draws[{BURSTS_E2E_EARTH, true}];
            }
        }
        for (std::uint32_t s : wood_spawns) {
            if (f >= s && f < s + 38) ++expected.pieces;
            if (f == s + 14) ++expected.events[{9, 1}];
        }
        // Each bolt runs 33 frames from frame delay + 1, showing 0, 1, … 19 segments and 36 draws a run; it strikes
        // on its 19th run. The group ends the frame after its last bolt.
        for (const std::int32_t d : BURSTS_E2E_DELAYS) {
            const auto first = static_cast<std::uint32_t>(d + 1);
            if (f < first || f >= first + 33) continue;
            expected.segments += std::min<std::uint32_t>(f - first, 19);
            expected.draws[{BURSTS_E2E_THUNDER, true}] += 36;
            if (f == first + 18) ++expected.events[{11, 0}];
        }
        if (f == 9 + 33) ++expected.events[{11, 2}];
        if (expected.pieces != 0) last_piece_frame = f;
        BurstsE2eFrame got = run.summary[f];
        ground_fades += got.ground_fades;
        got.ground_fades = 0;
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(last_piece_frame, 101u + 37u);
    EXPECT_EQ(ground_fades, 16u * 20u);  // each landing mark's fade shows twenty frames

    // The first frame's store: nothing spawns, the thunder group clears it, its waiting bolt runs nothing.
    EXPECT_EQ(run.frames[0].store, ReturnAddressStore{});
    // A rerun is the same, frame by frame and field by field.
    EXPECT_EQ(bursts_e2e_run().frames, run.frames);
}

}  // namespace
}  // namespace ostwend::data
