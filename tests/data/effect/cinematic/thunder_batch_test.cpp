#include "data/effect/cinematic/thunder_batch.hpp"

#include "data/effect/cinematic/delayed_owners.hpp"
#include "data/effect/random_streams.hpp"

#include "support/cinematic_driver.hpp"
#include "support/delayed_spells.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
namespace {

using support::delayed_quad;

// The effect stream with an edge word in place of every seventh draw (zeros, the signed ends, quarter and half
// turns, the smallest steps, and the four draws whose angle r × π × 2^-31 lies on a tie of the double product,
// ±1047243693 and ±2094487386: the only ones where rounding that product to nearest changes the narrowed word),
// or zeros alone: every fall then drops straight down, no point off its line. The frame carries no transported
// values, so a burst's draw is the server's fault.
class EdgeRandom : public CinematicRandomSource {
public:
    EdgeRandom(std::uint32_t seed, bool zeros) : stream_(mt19937_seed(seed)), zeros_(zeros) {}
    std::uint32_t next_cinematic_random(std::uint64_t owner, bool local) override {
        static constexpr std::array<std::uint32_t, 16> edges{
            0u,          1u,          0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x40000000u, 0xC0000000u, 0x20000000u,
            0x00000100u, 0x80000001u, 0x3FFFFFFFu, 0xBFFFFFFFu, 0x3E6BABADu, 0xC1945453u, 0x7CD7575Au, 0x8328A8A6u};
        draws.push_back({owner, local});
        if (!local) {
            if (!fault_) fault_ = owner;
            return 0;
        }
        const std::uint32_t r = mt19937_next_u32(stream_);
        if (zeros_) return 0;
        return draws.size() % 7 == 0 ? edges[(draws.size() / 7) % edges.size()] : r;
    }
    std::optional<std::uint64_t> take_fault() override { return std::exchange(fault_, std::nullopt); }
    std::vector<support::CinematicDrawRecord> draws;

private:
    Mt19937 stream_;
    bool zeros_;
    std::optional<std::uint64_t> fault_;
};

NativeVec4 batch_quad(float x, float y, float z) { return delayed_quad(x, y, z); }

// How a thunder starts: its falls moved off the small ones, its counters and stage.
struct ThunderCase {
    const char* name;
    std::uint8_t tier = 4;
    std::uint32_t counter = 60;                // barrage steps run (tier 4)
    std::uint32_t shown = 0;                   // the falls' segments already grown, fall i adding i
    NativeVec4 start_shift{};                  // added to every fall's start
    NativeVec4 end_shift{};                    // added to every fall's end
    std::optional<NativeVec4> start{};         // every fall's start and end as given
    std::optional<NativeVec4> end{};
    std::optional<std::uint32_t> start_x{};    // the even falls' start x word as given
    bool fading = false;                       // the falls already fade, about to finish
    bool ring = false;
    bool moved = false;
};

const ThunderCase THUNDER_CASES[] = {
    {.name = "tier 4, the falls' first step"},
    {.name = "tier 4, the barrage's last steps", .counter = 55},
    {.name = "tier 3 mid flight, moved", .tier = 3, .counter = 0, .shown = 7, .moved = true},
    {.name = "tier 4 fully grown and fading out", .counter = 70, .shown = 19, .fading = true},
    {.name = "falls of no length", .shown = 3, .start = batch_quad(2100, 2000, 0), .end = batch_quad(2100, 2000, 0)},
    // With a draw of 0 the last segment is a hair long: its scaled length lies below the lanes' range.
    {.name = "at the field's origin, a hair apart", .shown = 17, .start = batch_quad(1e-13f, 0, 1800), .end = batch_quad(0, 0, 0)},
    {.name = "ends far below the starts", .tier = 3, .counter = 0, .shown = 5, .start_shift = batch_quad(0, 0, 9000),
     .end_shift = batch_quad(0, 0, -30000)},
    {.name = "ends above the starts", .counter = 61, .shown = 4, .start_shift = batch_quad(0, 0, -6000)},
    {.name = "a denormal start word", .tier = 3, .counter = 0, .shown = 1, .start_x = 0x00000001u},
    {.name = "a start beyond the range the lanes take", .shown = 6, .start_x = 0x72000000u},
    {.name = "on the field ring near its seam", .counter = 64, .shown = 9, .start_shift = batch_quad(47600, 2000, 0),
     .end_shift = batch_quad(47600, 2000, 0), .ring = true},
    {.name = "tier 3 moved on the ring", .tier = 3, .counter = 0, .shown = 12, .ring = true, .moved = true},
    // Half the ring from its origin, the inner points fall on both sides of the seam in x and in y.
    {.name = "on the ring's far side, across the seam", .counter = 62, .shown = 8, .start_shift = batch_quad(23750, 25948, 0),
     .end_shift = batch_quad(23750, 25948, 0), .ring = true},
};

DelayedThunder thunder_of(const ThunderCase& c, std::uint32_t seed) {
    DelayedThunder thunder = support::small_delayed_thunder(c.tier);
    thunder.counter = c.counter;
    for (std::size_t i = 0; i < THUNDER_FALLS; ++i) {
        FallingThunder& fall = thunder.falls[i];
        // The falls' ends spread a little by the seed, so that no two runs share their points.
        fall.end[1] = native_plus(fall.end[1], native_i32_to_f32(static_cast<std::int32_t>(seed * 7 + i * 3)));
        for (std::size_t k = 0; k < 3; ++k) {
            fall.start[k] = native_plus(fall.start[k], c.start_shift[k]);
            fall.end[k] = native_plus(fall.end[k], c.end_shift[k]);
        }
        if (c.start) fall.start = *c.start;
        if (c.end) fall.end = *c.end;
        if (c.start_x && i % 2 == 0) fall.start[0] = NativeFloat{*c.start_x};
        // A growing bolt shows at most 18: the step that grows the nineteenth starts its fade.
        fall.segment_count = std::min<std::uint32_t>(c.shown + static_cast<std::uint32_t>(i),
                                                     c.fading ? THUNDER_SEGMENTS : THUNDER_SEGMENTS - 1);
        if (c.fading) {
            fall.state = THUNDER_FADING;
            fall.fade = NativeFloat{std::bit_cast<std::uint32_t>(0.07f * static_cast<float>(i))};
            thunder.landed[i] = i % 2 == 0;
            fall.finished = i == 5;
        }
    }
    return thunder;
}

constexpr std::uint64_t BATCH_BURST = 900;  // the one burst: its draw finds no transported value

// The clips both worlds share, so that their records compare equal.
const std::shared_ptr<const CinematicClip> WOOD_CLIP = std::make_shared<const CinematicClip>(CinematicClip{20, true});
const std::shared_ptr<const CinematicClip> DARK_CLIP = std::make_shared<const CinematicClip>(CinematicClip{8, false});

// The other owners between the thunders, in turn: each of the other delayed variants, a thunder group, a burst.
void register_other(CinematicWorld& world, std::uint64_t owner, std::size_t which) {
    const DelayedAnchor anchor = support::delayed_anchor();
    switch (which % 7) {
        case 0: {
            const DelayedWoodItem mark{WOOD_TAG_MARK, 0, 32, 0, delayed_quad(1, 1, 1), {}, {}};
            ASSERT_TRUE(register_delayed_owner_1(world, owner, support::small_delayed_wood(4), std::span(&mark, 1),
                                                 anchor, WOOD_CLIP, false));
            break;
        }
        case 1:
            ASSERT_TRUE(register_delayed_owner_2(world, owner, support::small_delayed_dark(4), {}, anchor,
                                                 DARK_CLIP, false));
            break;
        case 2:
            ASSERT_TRUE(register_cinematic_owner(
                world, owner, support::constructed_delayed_owner(3, support::small_delayed_shots(4), anchor), {}));
            break;
        case 3:
            ASSERT_TRUE(register_cinematic_owner(
                world, owner, support::constructed_delayed_owner(4, support::small_delayed_water(), anchor), {}));
            break;
        case 4: {
            const DelayedOwner prepared = tier_delayed_owner(5, 4, anchor, anchor.moved_position, false);
            const DelayedPointsInput points{support::small_delayed_points(), 3, prepared.emitter, prepared.trigger,
                                            prepared.timer};
            ASSERT_TRUE(register_delayed_owner_5(world, owner, points, {}, anchor, false));
            break;
        }
        case 5: {
            ThunderOwner group;
            group.group.centre = delayed_quad(300, -100, 0);
            for (std::size_t k = 0; k < 3; ++k) {
                FallingThunder bolt;
                bolt.start = delayed_quad(300 + 50 * static_cast<float>(k), -100, 2000);
                bolt.end = delayed_quad(300 + 50 * static_cast<float>(k), -100, 0);
                bolt.fade = NATIVE_ONE;
                bolt.delay = static_cast<std::int32_t>(k * 4);
                group.group.bolts[2 * k] = bolt;
            }
            ASSERT_TRUE(support::register_thunder_group(world, owner, group));
            break;
        }
        default: {
            if (world.burst_owners.contains(BATCH_BURST)) break;
            BurstOwner earth;
            earth.burst.element = 4;
            earth.burst.rings = 4;
            earth.burst.origin = earth.burst.centre = delayed_quad(500, 0, 0);
            ASSERT_TRUE(support::register_burst(world, BATCH_BURST, earth));
        }
    }
}

// A world of `count` delayed thunders with the other owners among them, and all the frame's inputs.
struct BatchWorld {
    CinematicWorld world;
    EdgeRandom random;
    ViewRecord view;
    ReturnAddressStore store{1, {9, 9, 9, 9}};
    std::vector<std::uint64_t> thunders;

    BatchWorld(std::size_t count, std::uint32_t seed, bool zeros, bool side_by_side, bool eight_lanes = false)
        : random(seed, zeros) {
        world.clip = std::make_shared<const CinematicClip>(CinematicClip{4, false});
        world.thunder_batch = ThunderBatch(side_by_side, eight_lanes);
        // The view stands among the falls, so that the near ones rumble.
        view.eye = batch_quad(80, 0, 300);
        view.look_at = batch_quad(400, 50, 0);
        std::uint64_t owner = 1;
        for (std::size_t i = 0; i < count; ++i) {
            const ThunderCase& c = THUNDER_CASES[(i + seed) % std::size(THUNDER_CASES)];
            const DelayedAnchor anchor{c.ring ? RingReference{0, batch_quad(47800, 2048, 0)} : RingReference{},
                                       batch_quad(120, 10 + static_cast<float>(i), 0)};
            EXPECT_TRUE(register_delayed_owner_0(world, owner, thunder_of(c, seed), {}, anchor, false));
            world.delayed_owners.at(owner).moved = c.moved;
            thunders.push_back(owner++);
            if (i % 3 == 2) register_other(world, owner++, i / 3 + seed);
        }
        // Every program of variants 0 to 3 plays from the first frame.
        for (auto& [id, record] : world.delayed_owners) {
            if (record.variant > 3) continue;
            record.timer.count = 30;
            record.trigger.alpha = NATIVE_ONE;
            record.trigger.alpha_count = DELAY_WAITING;
        }
    }

    bool thunders_finished() const {
        return std::ranges::all_of(thunders, [&](std::uint64_t owner) {
            const auto it = world.delayed_owners.find(owner);
            return it == world.delayed_owners.end() || std::get<DelayedThunder>(it->second.state).finished;
        });
    }
};

TEST(ThunderBatch, TheWorldsStepGivesWhatSteppingEachThunderInTurnGives) {
    if (!ThunderBatch::host_side_by_side()) GTEST_SKIP() << "this host has no side-by-side forms";
    const struct {
        std::size_t count;
        std::uint32_t seed;
        bool zeros;
    } runs[] = {{1, 1, false}, {5, 8, false}, {16, 31, false}, {23, 4, false}, {16, 2, true}, {12, 5, true}};
    // Eight lanes on every host with side-by-side forms, sixteen too where it has them.
    std::vector<bool> widths{true};
    if (ThunderBatch::host_sixteen_lanes()) widths.push_back(false);
    for (const bool eight_lanes : widths) {
        for (const auto& r : runs) {
            SCOPED_TRACE("count " + std::to_string(r.count) + ", seed " + std::to_string(r.seed) + (r.zeros ? ", zeros" : "") +
                         (eight_lanes ? ", eight lanes" : ", sixteen lanes"));
            support::LogCapture log("ostwend_data::cinematic_world");
            BatchWorld one_by_one(r.count, r.seed, r.zeros, false);
            BatchWorld batched(r.count, r.seed, r.zeros, true, eight_lanes);
            int frames = 0;
            for (; frames < 80 && !one_by_one.thunders_finished(); ++frames) {
                SCOPED_TRACE("frame " + std::to_string(frames));
                const support::CinematicFrameResult a =
                    support::drive_cinematic_frame(one_by_one.world, one_by_one.random, one_by_one.view, one_by_one.store);
                const support::CinematicFrameResult b =
                    support::drive_cinematic_frame(batched.world, batched.random, batched.view, batched.store);
                ASSERT_EQ(b.outputs.size(), a.outputs.size());
                for (std::size_t k = 0; k < a.outputs.size(); ++k) {
                    const auto* want = std::get_if<ThunderSegment>(&a.outputs[k]);
                    if (want == nullptr) {
                        ASSERT_EQ(b.outputs[k], a.outputs[k]) << "output " << k;
                        continue;
                    }
                    const auto* got = std::get_if<ThunderSegment>(&b.outputs[k]);
                    ASSERT_NE(got, nullptr) << "output " << k;
                    for (std::size_t row = 0; row < 4; ++row)
                        for (std::size_t col = 0; col < 4; ++col)
                            ASSERT_EQ(got->transform[row][col].bits, want->transform[row][col].bits)
                                << "output " << k << " of fall " << want->fall << ", word " << row << "," << col;
                    ASSERT_EQ(*got, *want) << "output " << k;
                }
                ASSERT_EQ(b.events, a.events);
                ASSERT_EQ(b.store, a.store);
                ASSERT_EQ(batched.random.draws, one_by_one.random.draws);
                ASSERT_EQ(batched.world.delayed_owners, one_by_one.world.delayed_owners);
                ASSERT_EQ(batched.world.thunder_bolts, one_by_one.world.thunder_bolts);
                ASSERT_EQ(batched.world.thunder_owners, one_by_one.world.thunder_owners);
                ASSERT_EQ(batched.world.burst_owners, one_by_one.world.burst_owners);
                ASSERT_EQ(batched.world.globals, one_by_one.world.globals);
                ASSERT_EQ(batched.world.pool, one_by_one.world.pool);
            }
            // Both ran every thunder to its end; the burst among them was dropped for its missing value.
            EXPECT_TRUE(one_by_one.thunders_finished());
            EXPECT_TRUE(batched.thunders_finished());
            if (r.count >= 12) {
                EXPECT_FALSE(batched.world.burst_owners.contains(BATCH_BURST));
                EXPECT_FALSE(log.lines().empty());
            }
        }
    }
}

}  // namespace
}  // namespace ostwend::data
