/*
 * Steps the same thunders twice, once one after another through data::step_delayed_thunder and
 * once together through DelayedThunderBatch, and demands equal results after each step, down to
 * the bits of the segment matrices. A table of starting conditions is turned into thunders by
 * thunder_of, and BatchRun holds one run's thunders with the world, random source and output lists
 * they share. The two runs are built from equal arguments and touch nothing of each other's. Since
 * the thunders of a run draw from one random source, the batch also has to keep the order of the
 * draws, not only their number.
 */
#include "client/effects/cinematic/thunder_batch.hpp"

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "data/effect/random_streams.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;

// The effect stream with an edge word in place of every seventh draw (zeros, the signed ends, quarter and half
// turns, the smallest steps), or zeros alone: every fall then drops straight down, no point off its line.
class EdgeRandom : public data::CinematicRandomSource {
public:
    EdgeRandom(std::uint32_t seed, bool zeros) : stream_(data::mt19937_seed(seed)), zeros_(zeros) {}
    std::uint32_t next_cinematic_random(std::uint64_t, bool) override {
        // The first replaced draw is the seventh, which takes edges[1]; edges[0] comes up at draw
        // 84, as 84 / 7 = 12 wraps to 0.
        static constexpr std::array<std::uint32_t, 12> edges{0u,          1u,          0xFFFFFFFFu, 0x80000000u,
                                                             0x7FFFFFFFu, 0x40000000u, 0xC0000000u, 0x20000000u,
                                                             0x00000100u, 0x80000001u, 0x3FFFFFFFu, 0xBFFFFFFFu};
        ++draws;
        // The twister steps even when its word is thrown away, so the words between the edges stay
        // those of the plain stream at the same draw number.
        const std::uint32_t r = data::mt19937_next_u32(stream_);
        if (zeros_) return 0;
        return draws % 7 == 0 ? edges[(draws / 7) % edges.size()] : r;
    }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }
    // Public because the test compares the counts of the two runs.
    std::size_t draws = 0;

private:
    data::Mt19937 stream_;
    bool zeros_;
};

// Carries the float's bits over unchanged, so a literal reaches the code under test without a
// conversion.
NativeFloat batch_word(float v) { return NativeFloat{std::bit_cast<std::uint32_t>(v)}; }
NativeVec4 batch_quad(float x, float y, float z) { return {batch_word(x), batch_word(y), batch_word(z), data::NATIVE_ONE}; }

// How a thunder of the batch starts: its falls moved off the built ones, its counters and stage.
struct ThunderCase {
    const char* name;
    std::uint8_t tier = 4;
    std::uint32_t counter = 60;                // barrage steps run (tier 4)
    std::uint32_t shown = 0;                   // the falls' segments already grown, fall i adding i
    NativeVec4 start_shift{};                  // added to every fall's start
    NativeVec4 end_shift{};                    // added to every fall's end
    std::optional<NativeVec4> start{};         // every fall's start and end as given
    std::optional<NativeVec4> end{};
    // Given as a raw word, so that bit patterns can be set which are awkward to write as a float
    // literal.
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
    {.name = "on the field ring near its seam", .counter = 64, .shown = 9, .ring = true},
    {.name = "tier 3 moved on the ring", .tier = 3, .counter = 0, .shown = 12, .ring = true, .moved = true},
};

// Builds a thunder through the ordinary cinematic builder and then bends it to the case. The
// stream is taken by reference and moves on by 56 words a call, so thunders of the same case in
// one run still get different parts, while a second run with the same seed gets the same ones.
data::DelayedThunder thunder_of(const ThunderCase& c, data::Mt19937& stream) {
    std::vector<std::optional<std::uint64_t>> parts;
    for (int p = 0; p < 28; ++p)
        parts.push_back(std::uint64_t{data::mt19937_next_u32(stream)} | std::uint64_t{data::mt19937_next_u32(stream)} << 32);
    CinematicValues values(parts);
    const CinematicAnchor anchor{batch_quad(2000, 2048, 0), std::nullopt};
    // std::get throws if the tier builds another kind of cinematic, so a case's tier has to be one
    // that yields a DelayedThunder.
    auto thunder = std::get<data::DelayedThunder>(build_ring_cinematic(c.tier, anchor, values)->owner.state);
    thunder.counter = c.counter;
    for (std::size_t i = 0; i < data::THUNDER_FALLS; ++i) {
        data::FallingThunder& fall = thunder.falls[i];
        // Only x, y and z are shifted; the fourth word stays as built.
        for (std::size_t k = 0; k < 3; ++k) {
            fall.start[k] = data::native_plus(fall.start[k], c.start_shift[k]);
            fall.end[k] = data::native_plus(fall.end[k], c.end_shift[k]);
        }
        // A given start or end replaces the shifted one, so it has to come after the shift. The
        // single x word comes last and leaves y and z alone.
        if (c.start) fall.start = *c.start;
        if (c.end) fall.end = *c.end;
        if (c.start_x && i % 2 == 0) fall.start[0] = NativeFloat{*c.start_x};
        // A growing bolt shows at most 18: the step that grows the nineteenth starts its fade.
        fall.segment_count = std::min<std::uint32_t>(c.shown + static_cast<std::uint32_t>(i),
                                                     c.fading ? data::THUNDER_SEGMENTS : data::THUNDER_SEGMENTS - 1);
        if (c.fading) {
            fall.state = data::THUNDER_FADING;
            // The fades are staggered, 0 for fall 0 and 0.07 more for each next one, so the falls
            // do not finish on the same step.
            fall.fade = batch_word(0.07f * static_cast<float>(i));
            thunder.landed[i] = i % 2 == 0;
            // Fall 5 alone is already finished, which puts a fall with nothing left to do among
            // running ones.
            fall.finished = i == 5;
        }
    }
    return thunder;
}

// Everything a step of the batch reads and writes, for one run.
struct BatchRun {
    data::CinematicWorld world;
    EdgeRandom random;
    data::ViewFrame view;
    data::ReturnAddressStore store{1, {9, 9, 9, 9}};
    std::vector<data::DelayedThunder> thunders;
    std::vector<data::RingReference> rings;
    std::vector<bool> moved;
    std::vector<data::ThunderEvent> events;
    std::vector<data::ThunderSegment> segments;

    // The seed feeds two separate generators: the member that answers the steps' draws, and a
    // local stream that shapes the thunders. The zeros flag reaches only the first, so the
    // thunders are built from ordinary words in both modes.
    BatchRun(std::size_t count, std::uint32_t seed, bool zeros) : random(seed, zeros) {
        data::Mt19937 stream = data::mt19937_seed(seed);
        // The view stands among the falls, so that the near ones rumble.
        view.eye = batch_quad(1800, 2000, 300);
        view.look_at = batch_quad(2400, 2048, 0);
        for (std::size_t i = 0; i < count; ++i) {
            // The seed also rotates the table. Seed 8 with five thunders takes cases 8, 9, 10, 11
            // and then 0; a run of twelve or more covers the whole table.
            const ThunderCase& c = THUNDER_CASES[(i + seed) % std::size(THUNDER_CASES)];
            thunders.push_back(thunder_of(c, stream));
            rings.push_back(c.ring ? data::RingReference{0, batch_quad(47800, 2048, 0)} : data::RingReference{});
            moved.push_back(c.moved);
        }
    }

    // The steps point into this run and at the caller's spawn, so they are good only while both
    // live and the vectors keep their size. They share one random source, store and pair of output
    // lists, which makes the order of the thunders matter.
    std::vector<ThunderBatchStep> steps(data::ThunderSpawn& spawn) {
        std::vector<ThunderBatchStep> out;
        for (std::size_t i = 0; i < thunders.size(); ++i)
            out.push_back({&thunders[i], batch_quad(2100, 2000 + static_cast<float>(i), 0), rings[i], moved[i],
                           data::CinematicDraw{&random, 7, true}, &spawn, &store, &events, &segments});
        return out;
    }
};

TEST(ThunderBatch, StepsEveryThunderAsSteppingEachInTurnDoes) {
    // The counts range from a lone thunder to 23, so batches of different sizes are stepped, and
    // two of the runs draw nothing but zeros.
    const struct {
        std::size_t count;
        std::uint32_t seed;
        bool zeros;
    } runs[] = {{1, 1, false}, {5, 8, false}, {16, 31, false}, {23, 4, false}, {16, 2, true}, {12, 5, true}};
    for (const auto& r : runs) {
        SCOPED_TRACE("count " + std::to_string(r.count) + ", seed " + std::to_string(r.seed) + (r.zeros ? ", zeros" : ""));
        BatchRun one_by_one(r.count, r.seed, r.zeros);
        BatchRun batched(r.count, r.seed, r.zeros);
        // One batch object serves all the steps of a run, so anything it wrongly kept from an
        // earlier step would show up as a difference.
        DelayedThunderBatch batch;
        int steps = 0;
        const auto finished = [](const BatchRun& run) {
            return std::ranges::all_of(run.thunders, [](const data::DelayedThunder& t) { return t.finished; });
        };
        // Ends when the reference run is done. The bound of 80 keeps a thunder that never finishes
        // from looping forever; the checks after the loop then fail.
        for (; steps < 80 && !finished(one_by_one); ++steps) {
            SCOPED_TRACE("step " + std::to_string(steps));
            // The steps append to these lists, so they are emptied first and the comparison covers
            // this step alone.
            for (BatchRun* run : {&one_by_one, &batched}) {
                run->events.clear();
                run->segments.clear();
            }
            // Each run gets a fresh spawn on its own world with equal starting values, so the
            // inserted values compared below belong to this step.
            data::ThunderSpawn spawn_a{one_by_one.world, one_by_one.world.pool, 3, 0};
            for (const ThunderBatchStep& s : one_by_one.steps(spawn_a))
                data::step_delayed_thunder(*s.thunder, s.moved_position, s.ring, s.moved, one_by_one.view, s.draw,
                                           *s.spawn, *s.store, *s.events, *s.segments);
            data::ThunderSpawn spawn_b{batched.world, batched.world.pool, 3, 0};
            batch.step(batched.steps(spawn_b), batched.view);

            ASSERT_EQ(batched.random.draws, one_by_one.random.draws);
            // Asserted before the loop, which indexes both lists by the same k.
            ASSERT_EQ(batched.segments.size(), one_by_one.segments.size());
            for (std::size_t k = 0; k < batched.segments.size(); ++k) {
                const auto& a = batched.segments[k];
                const auto& b = one_by_one.segments[k];
                // Compares words rather than floats: a zero of the other sign counts as a
                // difference, and equal NaN words count as equal.
                for (std::size_t row = 0; row < 4; ++row)
                    for (std::size_t col = 0; col < 4; ++col)
                        ASSERT_EQ(a.transform[row][col].bits, b.transform[row][col].bits)
                            << "segment " << k << " of fall " << b.fall << ", word " << row << "," << col;
                ASSERT_EQ(a.fade, b.fade);
                ASSERT_EQ(a.fall, b.fall);
            }
            ASSERT_EQ(batched.events, one_by_one.events);
            for (std::size_t t = 0; t < r.count; ++t) ASSERT_EQ(batched.thunders[t], one_by_one.thunders[t]) << "thunder " << t;
            ASSERT_EQ(batched.store, one_by_one.store);
            ASSERT_EQ(spawn_b.inserted, spawn_a.inserted);
            ASSERT_EQ(batched.world.thunder_bolts, one_by_one.world.thunder_bolts);
            ASSERT_EQ(batched.world.globals, one_by_one.world.globals);
        }
        // Both ran every thunder to its end.
        EXPECT_TRUE(finished(one_by_one));
        EXPECT_TRUE(finished(batched));
    }
}

}  // namespace
}  // namespace ostwend::client
