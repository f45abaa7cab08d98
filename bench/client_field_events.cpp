// 64 shared field events of mixed kinds through apply_shared_field_events, and collect_enemy_targets over 96
// enemies. The goals on one core: the events under 25 us, the targets under 8 us, no allocation once warm.

#include <benchmark/benchmark.h>

#include "client/field/field_scene.hpp"
#include "client/field/shared_field_events.hpp"
#include "client/field/target_labels.hpp"

#include "data/archive/lathrim_catalog.hpp"

#include "support/catalog_builder.hpp"

#include "allocation_counter.hpp"

#include <bit>

namespace ostwend::client {
namespace {

// Times two pieces of field work on scenes built once, each run untimed first so that its lists
// have grown before allocations are counted. The event benchmark applies one fixed batch, derived
// from the event index alone, to the same scene again and again, and empties the request lists
// after each pass. The target benchmark searches a scene its loop does not refill, writing into
// one reused list. Both read the allocation counter round each call and report the average.
std::vector<SharedFieldEvent> bench_events_batch() {
    const std::uint8_t kinds[] = {7, 10, 16, 18, 19, 21, 24, 34, 36, 39, 43, 46, 47, 51, 60, 69};
    std::vector<SharedFieldEvent> events;
    for (std::uint32_t i = 0; i < 64; ++i) {
        SharedFieldEvent e;
        // Sixteen kinds over 64 events give each kind four times, 16 events apart.
        e.kind = kinds[i % std::size(kinds)];
        // Eight ids divide the sixteen kinds evenly, so a kind keeps its id: kind 51 comes at 13,
        // 29, 45 and 61, each with id 1005.
        e.id = 1000 + i % 8;
        e.serial = i;
        // 190 is the skill row the benchmark puts in its catalogue.
        e.skill = e.kind == 51 ? 214 : e.kind == 69 ? 203 : 190;
        // Ids 40 to 43 match the four enemies of the scene, and character 7 its player.
        e.target = {.tag = static_cast<std::uint8_t>(i % 2), .character = 7, .id = 40 + i % 4};
        e.points[0] = {100.0f + static_cast<float>(i), 200.0f, 5.0f, 1.0f};
        // Twelve does not divide sixteen, so a kind meets several codes: kind 7 gets 0, 4, 8 and
        // 0.
        e.code = static_cast<std::uint8_t>(i % 12);
        e.amount = static_cast<std::uint16_t>(i);
        events.push_back(e);
    }
    return events;
}

void BM_SharedFieldEvents(benchmark::State& state) {
    const auto catalog = data::build_catalog(support::catalog_document({support::skill_row("normal", 190, 0x40).text()}).text());
    if (!catalog) {
        state.SkipWithError("no catalogue");
        return;
    }
    FieldScene scene;
    scene.player_id = 7;
    for (std::uint64_t id = 40; id < 44; ++id) {
        FieldEnemy enemy;
        enemy.update.id = id;
        enemy.update.vitality = 5;
        scene.actors.enemies.push_back(std::move(enemy));
    }
    scene.character_states[7] = {};
    const std::vector<SharedFieldEvent> events = bench_events_batch();
    std::vector<SharedFieldEvent> cinematic;
    const auto run = [&] {
        apply_shared_field_events(scene, *catalog, events, cinematic);
        // Left in place, these requests would add up over the batches, as nothing here reads them.
        scene.sound_requests.clear();
        scene.actors.cue_list.clear();
        scene.event_numbers.requests.clear();
    };
    for (int i = 0; i < 16; ++i) run();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        run();
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(cinematic.data());
    }
    state.counters["allocs_per_batch"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(events.size()));
}
BENCHMARK(BM_SharedFieldEvents);

// Keeps the bits rather than converting the value: 1.0f becomes 0x3F800000.
data::NativeFloat bench_word(float v) { return data::NativeFloat{std::bit_cast<std::uint32_t>(v)}; }

void BM_CollectEnemyTargets(benchmark::State& state) {
    FieldScene scene;
    // The flag equals the context's class_mask below, so the two must be changed together.
    scene.actors.enemy_rows.assign(307, FieldEnemyRow{.class_flags = 0x4});
    for (int i = 0; i < 307; ++i) scene.actors.enemy_names.push_back("Enemy " + std::to_string(i));
    auto model = std::make_shared<FieldEnemyModel>();
    model->extents = {40.0f, 0.0f};
    for (std::uint64_t i = 0; i < 96; ++i) {
        FieldEnemy enemy;
        enemy.update.id = i + 1;
        // The largest product is 95 * 3 = 285, so the modulo does not wrap and the 96 enemies use
        // different rows.
        enemy.update.row = static_cast<std::uint32_t>(i * 3 % 307);
        // The cast to int comes before the subtraction because an unsigned 0 - 6 would wrap.
        // Columns run from x = -900 to 750.
        const float x = static_cast<float>(static_cast<int>(i % 12) - 6) * 150.0f;
        // Integer division gives eight rows from y = -300 to 1800. Enemy 18 lands on the player at
        // (0, 0), while enemy 84 at (-900, 1800) is about 2,012 away, beyond the reach of 1800.
        const float y = static_cast<float>(i / 12) * 300.0f - 300.0f;
        enemy.position = {x, y, 0.0f};
        enemy.model = model;
        scene.actors.enemies.push_back(std::move(enemy));
    }
    TargetingContext context{.reach = bench_word(1800.0f), .class_mask = 0x4};
    // Set before the view, whose origin and look-at point are taken from it.
    context.player = {bench_word(0), bench_word(0), bench_word(0), bench_word(1)};
    context.view.space = {.kind = data::COORDINATE_FIELD_RING, .origin = context.player};
    context.view.eye = {bench_word(0), bench_word(-100), bench_word(0), bench_word(1)};
    context.view.look_at = context.player;
    std::vector<TargetEntry> targets;
    collect_enemy_targets(scene, context, targets);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        collect_enemy_targets(scene, context, targets);
        allocations += allocation_count() - before;
        benchmark::DoNotOptimize(targets.data());
    }
    // The size after the last call, which shows how many of the 96 enemies were kept.
    state.counters["targets"] = static_cast<double>(targets.size());
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(BM_CollectEnemyTargets);

}  // namespace
}  // namespace ostwend::client
