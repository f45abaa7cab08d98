// A field's water figure and statues: an idle pond step that starts a sparkle burst with eight active statues
// stepped (shard bursts every other step) and all of them drawn, and a pond snapshot that plays every clip step
// a server count can name.

#include <benchmark/benchmark.h>

#include "client/effects/particles/particle_fx.hpp"
#include "client/effects/pond/pond_figure.hpp"
#include "client/effects/statues/idol.hpp"
#include "client/effects/statues/idol_draw.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "world/model/scene_cache.hpp"

#include "support/animation_builder.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/pond_statue_rows.hpp"

#include <map>
#include <stdexcept>

namespace ostwend::client {
namespace {

// Sets up an in-memory field with one looping pond figure and eight statues, and times two ways of
// driving it. The source built here answers scene names from a small map; PondBenchField puts a
// cache over it and loads the figure and the statues through that cache in its constructor. Both
// benchmarks build their own field before timing starts, then hand its particles, random stream
// and id counter to the code under test. The step benchmark resets the state that would drift
// between iterations, so that one iteration costs about as much as the next.
world::SceneSource pond_bench_source() {
    auto members = std::make_shared<std::map<std::string, data::SharedBytes>>();
    support::BodyScene pond{.name = "xgwater0", .model_name = "CMP_trall1"};
    pond.clip_name = "ANM_xgwater1a";
    pond.loops = true;
    members->emplace("xgwater0", support::body_scene(pond).shared());
    support::BodyScene statue{.name = "xgsabod1", .model_name = "CMP_trall"};
    statue.clip_name = "ANM_xgsanut0";
    statue.motion_clip_names = {"ANM_xgsadwn0", "ANM_xgsanut1"};
    statue.motion_clips = 2;
    members->emplace("xgsabod1", support::body_scene(statue).shared());
    // The lambda holds the map by shared pointer, so the member bytes outlive this function and
    // copies of the source share one map. A name other than the two members gives not_found
    // instead of an empty scene.
    return [members](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto it = members->find(std::string{name});
        if (it == members->end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, it->second, profile);
    };
}

struct PondBenchField {
    world::SceneResourceCache cache{pond_bench_source()};
    ParticleFx fx = support::every_sprite_particle_fx();
    data::ScreenEffect flashes;
    std::uint64_t ids = 0;
    // A fixed seed, so that a new field starts from the same random state on each run.
    data::LcgStream random{99};
    // The single point is the same as the view's eye below, 500 units from the origin, where the
    // pond is placed.
    std::vector<data::NativeVec4> points{{data::NATIVE_ZERO, data::native_word(-500.0f), data::NATIVE_ZERO,
                                          data::NATIVE_ONE}};
    data::ViewFrame view{.space = {.kind = data::COORDINATE_PLAIN},
                         .eye = {data::NATIVE_ZERO, data::native_word(-500.0f), data::NATIVE_ZERO, data::NATIVE_ONE},
                         .look_at = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    PondFigure pond;
    std::vector<Idol> statues;
    world::LightRig rig;

    // Throws when the figure or a statue fails to load, so a benchmark does not go on to time a
    // field that is only partly filled.
    PondBenchField() {
        auto figure = load_field_water_models(cache, {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                      data::NATIVE_ONE},
                                              16);
        if (!figure) throw std::runtime_error(figure.error());
        pond = std::move(*figure);
        pond.shown = 1;
        for (int i = 0; i < 8; ++i) {
            // The statues stand in a row 100 units apart and centred on x = 0: i = 0 gives x =
            // -350 and i = 7 gives x = 350.
            const auto row = read_statue_row(support::statue_row_bytes(
                {.identity = static_cast<std::uint64_t>(i), .position = {100.0f * i - 350.0f, 300.0f, 0.0f, 1.0f}}));
            auto idol = load_statue(cache, row.value());
            if (!idol) throw std::runtime_error(idol.error());
            idol->state.mode = data::STATUE_ACTIVE;
            idol->state.count = 101;
            statues.push_back(std::move(*idol));
        }
    }
    PondContext pond_context() { return {view, points, fx, flashes, ids, random}; }
};

// Returns the online particle slots to the free state between iterations, so that bursts do not
// pile up from one to the next. The recount has to come after the loop, since it must see the
// slots already freed.
void pond_bench_free_pool(ParticleFx& fx) {
    for (data::OnlineParticleSlot& s : fx.world.online) s.state = data::PARTICLE_SLOT_FREE;
    data::recount_free_records(fx.world);
}

void BM_PondIdleStepWithStatues(benchmark::State& state) {
    PondBenchField field;
    // Identity axes with the offset 256, 224, 1000 in the last four values. This matrix is used
    // for drawing only and is separate from field.view, which the contexts carry.
    const world::Matrix4 view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 256, 224, 1000, 1};
    const IdolContext statue_context{field.view, field.fx, field.ids, field.random};
    for (auto _ : state) {
        // Fresh layers for each iteration, so that drawn items do not accumulate; making and
        // destroying them is part of the measured time.
        desktop::Layers layers;
        // Setting the two low bits puts the counter one short of a multiple of four: 5 becomes 7,
        // and the next count is 8.
        field.pond.counter |= 3;  // the step's counter is a multiple of four: a sparkle burst
        const auto codes = update_pond_particles(field.pond, field.pond_context());
        benchmark::DoNotOptimize(codes.data());
        present_pond_figure(field.pond, layers, view, field.view.space, field.rig);
        for (Idol& idol : field.statues) {
            // Kept active on an odd count: every other step of an active statue bursts its shards.
            idol.state.mode = data::STATUE_ACTIVE;
            idol.state.stop_request = 0;
            // An odd count stays as it is and an even one goes up by one: 101 stays 101, 102
            // becomes 103.
            idol.state.count |= 1;
            const auto cues = update_statues(idol, statue_context);
            benchmark::DoNotOptimize(cues.data());
            draw_statue_model(idol, layers, view, field.view.space, field.rig);
        }
        pond_bench_free_pool(field.fx);
        benchmark::ClobberMemory();
    }
    // Nine items an iteration: the pond and its eight statues.
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(BM_PondIdleStepWithStatues)->Unit(benchmark::kMicrosecond);

void BM_PondSnapshotEveryClipStep(benchmark::State& state) {
    PondBenchField field;
    // The largest value that 32 bits can hold, so no count in that field can ask for more steps.
    support::PondSnapshotSpec spec{.clip_steps = 0xFFFFFFFFu};
    PondSnapshot snapshot = read_pond_snapshot(support::pond_snapshot_bytes(spec)).value();
    std::uint64_t sequence = 1;
    for (auto _ : state) {
        // The increment comes before the use, so the first snapshot applied has sequence 2 and no
        // two iterations share a number.
        snapshot.sequence = ++sequence;  // a new sequence: the clip starts again and plays every step
        const auto codes = apply_pond_snapshot(field.pond, snapshot, true, field.pond_context());
        benchmark::DoNotOptimize(codes.data());
        benchmark::DoNotOptimize(field.pond.cursor);
    }
}
BENCHMARK(BM_PondSnapshotEveryClipStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
