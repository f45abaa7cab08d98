// Bursts in the cinematic world: a frame with four earth and dark bursts and two wood bursts among 64 live
// pieces, and a thunder group of eight running bolts.
#include "allocation_counter.hpp"

#include "data/effect/cinematic/cinematic_object.hpp"
#include "data/effect/cinematic/cinematic_random.hpp"
#include "data/effect/random_streams.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace ostwend::data;

// Times the cinematic step on a world filled by hand with burst, wood and thunder owners and the
// pieces tied to them. Each iteration starts from a copy of the same world and runs 16 frames; the
// copying and reserving stay outside the manually timed part. In each frame the pool is taken out
// of the world, stepped and put back for the next one. Owners are known by the numbers 1 to 7,
// which must agree between the owner maps, the owner objects and the pieces.
constexpr int BURSTS_BENCH_FRAMES = 16;

NativeVec4 bursts_bench_point(std::int32_t x, std::int32_t y, std::int32_t z = 0) {
    return {native_i32_to_f32(x), native_i32_to_f32(y), native_i32_to_f32(z), NATIVE_ONE};
}

// The effect stream for local draws and a value for every burst owner in every frame.
class BurstsBenchRandom : public CinematicRandomSource {
public:
    std::uint32_t next_cinematic_random(std::uint64_t owner, bool local) override {
        // A value that is not local depends on the owner alone, so the order of the calls cannot
        // change it. The product is cut to its low 32 bits: owner 2 gives 0x3C6EF372.
        return local ? mt19937_next_u32(stream_) : static_cast<std::uint32_t>(owner * 0x9E3779B9u);
    }
    std::optional<std::uint64_t> take_fault() override { return std::nullopt; }

private:
    Mt19937 stream_ = mt19937_seed(3);
};

CinematicBurstPiece bursts_bench_piece(std::uint32_t element, std::uint32_t step, std::int32_t x) {
    CinematicBurstPiece piece;
    piece.position = piece.base = bursts_bench_point(x, 200);
    piece.scale = {NATIVE_TWO, NATIVE_TWO, NATIVE_TWO, NATIVE_ONE};
    piece.offset = piece.speed = {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO, NATIVE_ONE};
    piece.element = element;
    piece.step = step;
    // Callers pass steps of 0 to 35, so life lies between 80 and 45, above the 16 frames of an
    // iteration.
    piece.life = 80 - static_cast<std::int32_t>(step);
    piece.fade_to = NATIVE_ONE;
    piece.fade_delta = NativeFloat{0x3E000000u};
    piece.fade_active = true;
    piece.variant = static_cast<std::uint8_t>(step % 4);
    return piece;
}

// Bursts in their ring phase, which spawn a piece every other frame, with 11 pieces each (8 for the wood
// bursts) at spread ages, and eight bolts fading slowly.
CinematicWorld bursts_bench_world() {
    CinematicWorld world;
    // Held by a shared pointer, so the copy of the world made in each iteration shares this clip.
    world.clip = std::make_shared<CinematicClip>(CinematicClip{40, true});
    std::uint32_t age = 0;
    for (std::uint64_t owner = 1; owner <= 4; ++owner) {
        BurstOwner record;
        // Owners 1 and 3 get element 4 and start at step 55; owners 2 and 4 get 128 and start at
        // step 40.
        record.burst.element = owner % 2 == 0 ? 128 : 4;
        record.burst.rings = 4;
        record.burst.step = record.burst.element == 4 ? 55 : 40;
        record.burst.origin = record.burst.centre = bursts_bench_point(300 * static_cast<std::int32_t>(owner), 0);
        record.animation = CinematicClip{24, true};
        // Counts the owner's own object and the 11 pieces inserted below; change it together with
        // the loop's bound.
        record.live_objects = 1 + 11;
        world.burst_owners[owner] = record;
        insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<3>{owner});
        // The age runs on across all owners. Steps of 7 modulo 36 give 0, 7, 14, 21, 28, 35, 6 and
        // so on, and pass through all 36 values before one repeats.
        for (int k = 0; k < 11; ++k, age += 7)
            insert_cinematic_object(world.globals, world.pool,
                                    BurstPieceObject{owner, {}, bursts_bench_piece(record.burst.element, age % 36, k * 40)});
    }
    for (std::uint64_t owner = 5; owner <= 6; ++owner) {
        WoodOwner record;
        record.burst.rings = owner == 5 ? 3 : 4;
        record.burst.phase = WOOD_PHASE_LATE_RINGS;
        record.burst.step = 55;
        record.burst.origin = record.burst.centre = bursts_bench_point(-400, 300 * static_cast<std::int32_t>(owner));
        record.animation = CinematicClip{24, true};
        // The owner's object and its 10 pieces. With the bursts above, that makes 4 x 11 + 2 x 10
        // = 64 pieces.
        record.live_objects = 1 + 10;
        world.wood_owners[owner] = record;
        insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<4>{owner});
        for (int k = 0; k < 10; ++k, age += 7)
            insert_cinematic_object(world.globals, world.pool, BurstPieceObject{owner, {}, bursts_bench_piece(32, age % 36, k * 40)});
    }
    ThunderOwner thunder;
    thunder.group.centre = bursts_bench_point(0, 500);
    // Fills every bolt of the group: vertical lines from z 2000 down to 0, set 100 apart in x.
    for (std::size_t k = 0; k < THUNDER_GROUP_BOLTS; ++k) {
        FallingThunder bolt;
        bolt.start = bursts_bench_point(100 * static_cast<std::int32_t>(k), 500, 2000);
        bolt.end = bursts_bench_point(100 * static_cast<std::int32_t>(k), 500, 0);
        bolt.segment_count = THUNDER_SEGMENTS;
        bolt.state = THUNDER_FADING;
        bolt.fade = native_i32_to_f32(100);
        bolt.delay = -1;
        thunder.group.bolts[k] = bolt;
    }
    world.thunder_owners[7] = thunder;
    insert_cinematic_object(world.globals, world.pool, OwnedCinematicObject<7>{7});
    return world;
}

void BM_CinematicBurstsFrame(benchmark::State& state) {
    const CinematicWorld start = bursts_bench_world();
    ViewRecord view;
    view.eye = bursts_bench_point(0, 0);
    view.look_at = bursts_bench_point(1000, 0);
    // Lives outside the loop, so local draws continue from one iteration to the next and do not
    // restart at the seed.
    BurstsBenchRandom random;
    std::size_t allocations = 0;
    std::size_t pieces = 0;
    for (auto _ : state) {
        CinematicWorld world = start;
        ReturnAddressStore store;
        CinematicPool pool{};
        // Reserved on the copy, because copying a vector need not keep its spare capacity;
        // reserving in the start world would not carry over.
        world.outputs.reserve(1024);
        world.events.reserve(256);
        world.step_requests.reserve(16);
        world.step_segments.reserve(THUNDER_GROUP_BOLTS * THUNDER_SEGMENTS);
        world.step_group_items.reserve(THUNDER_GROUP_BOLTS + 2);
        world.step_burst_items.reserve(8);
        world.step_wood_items.reserve(8);
        const std::size_t before = allocation_count();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < BURSTS_BENCH_FRAMES; ++f) {
            // The step gets the pool as a separate array while the world's own is zeroed;
            // afterwards that array becomes the world's pool again.
            pool = world.pool;
            world.pool.fill(0);
            // clear() keeps the capacity, so the storage reserved above serves all 16 frames.
            world.outputs.clear();
            world.events.clear();
            CinematicStepContext context{world, random, view, store, view};
            step_cinematic_world(pool, context);
            world.pool = pool;
            benchmark::DoNotOptimize(world.outputs.data());
        }
        const auto t1 = std::chrono::steady_clock::now();
        allocations += allocation_count() - before;
        // Reset in every iteration, so the counter shows the last one's result and not a sum. An
        // empty slot is skipped before it is dereferenced.
        pieces = 0;
        for (const auto& slot : world.globals) pieces += slot && cinematic_kind(*slot) == 5;
        // The time of the 16 frames is divided down to one frame: 1.6 ms in all is reported as 100
        // microseconds. The value counts only because the benchmark is registered with
        // UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / BURSTS_BENCH_FRAMES);
    }
    state.counters["pieces_after"] = static_cast<double>(pieces);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * BURSTS_BENCH_FRAMES);
}
BENCHMARK(BM_CinematicBurstsFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
