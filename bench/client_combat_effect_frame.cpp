// The combat effect frame over a busy field: 64 live effect slots, about 200 cinematic objects of eight point
// spells and four delayed spells, and 2,000 particles (goal: one frame under 0.6 ms on one core), and the
// frame's draws with the particles (goal: under 1 ms).

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/cinematic_queue.hpp"
#include "client/effects/cinematic/homing_draw.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/combat/combat_effect_frame.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/particles/particle_draw.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/view/field_camera.hpp"
#include "data/view/sprite_billboard.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "support/homing_member.hpp"
#include "world/model/model_types.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {
namespace {

// Builds one crowded field and times the combat effect frame on it, first the step and then the
// draws. combat_bench_field fills the slots, cinematics and particles, while CombatBenchFrame
// holds the inputs and scratch that its run hands to combat_effect_frame along with the field. The
// step benchmark copies a prepared field before each timed step, so that every iteration starts
// from the same state. The draws benchmark runs one field through 31 steps, then draws it
// repeatedly without calling run again.
constexpr std::size_t COMBAT_BENCH_SLOTS = 64;
constexpr std::size_t COMBAT_BENCH_PARTICLES = 2000;

// Fixes z at zero and w at one, so every point built here lies in the plane z = 0, the camera's
// eye and target included.
data::NativeVec4 combat_bench_at(float x, float y) {
    return {data::native_word(x), data::native_word(y), data::NATIVE_ZERO, data::NATIVE_ONE};
}

// Holds what a step changes, in one struct that can be copied whole. BM_CombatEffectFrame relies
// on that copy to begin afresh, so a member added here must not share mutable data between copies.
struct CombatBenchField {
    FieldEffectState effects;
    HomingCinematicFx homing;
    FieldParticleState particles{support::every_sprite_particle_fx(), {}};
};

// Without assets the homing state draws nothing; the draws benchmark loads them from the synthetic member.
CombatBenchField combat_bench_field(bool assets = false) {
    CombatBenchField field;
    if (assets) {
        auto loaded = load_homing_cinematic_assets(support::homing_member_source());
        if (!loaded) throw std::runtime_error(loaded.error());
        // The move replaces the whole homing state, so it has to come before the world is assigned
        // and filled below; done later, it would discard the registered cinematics.
        field.homing = std::move(*loaded);
    }
    field.homing.world =
        data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{20, false}));
    // Owners 1 to 8 stand at x = 100 to 800. The delayed spells below take owners 20 to 23, so no
    // two registrations share an owner number.
    for (std::uint64_t owner = 1; owner <= 8; ++owner)
        register_point_cinematic(field.homing.world, owner, combat_bench_at(100.0f * owner, 0), 4, 16);
    // A fixed seed gives the delayed spells the same values on every run, which keeps timings
    // comparable.
    data::Mt19937 stream = data::mt19937_seed(3);
    for (std::uint64_t owner = 20; owner < 24; ++owner) {
        std::vector<std::optional<std::uint64_t>> parts;
        // Two 32-bit draws make one 64-bit word, so one spell uses 192 draws and the four together
        // 768. The stream lives outside the owner loop, so the spells get different values.
        for (int p = 0; p < 96; ++p)
            parts.push_back(std::uint64_t{data::mt19937_next_u32(stream)} | std::uint64_t{data::mt19937_next_u32(stream)} << 32);
        CinematicValues values(parts);
        // The owner number also sets the place: owners 20 to 23 stand at x = 1000 to 1150 with y =
        // 300.
        auto program = spawn_x102_cinematic(4, {combat_bench_at(50.0f * owner, 300), std::nullopt}, values);
        register_x102_cinematic(field.homing.world, owner, std::move(program->owner), {});
    }
    for (std::size_t i = 0; i < COMBAT_BENCH_SLOTS; ++i)
        field.effects.slots[i] = PointSlot{.point = combat_bench_at(static_cast<float>(i), 50)};
    // The 2,000 particles share 100 positions, x = 0 to 99, with 20 on each. Since 100 is even,
    // the parity of i follows that of x, so all particles at one position get the same last
    // argument.
    for (std::size_t i = 0; i < COMBAT_BENCH_PARTICLES; ++i)
        spawn_direct_particle(field.particles.fx, combat_bench_at(static_cast<float>(i % 100), 10),
                              combat_bench_at(0, 1), i % 2 == 0);
    return field;
}

// What one combat effect frame reads besides the field: the view, the services and the scratch both cases share.
struct CombatBenchFrame {
    // The eye and target are the same two points that the draws benchmark gives to
    // build_field_camera, so the steps and the draws work with one view.
    const data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, combat_bench_at(0, -1500), combat_bench_at(0, 0)};
    const data::ActorMap actors;
    const world::GroundScene ground{};
    FieldSlotFamilies families;
    FieldHitSpawnServices hits;
    // Built from families and hits, which must stay declared above it, because members are
    // initialised in the order of their declaration.
    CombatEffectServices services{families, hits};
    CombatEffectScratch scratch;
    std::vector<FieldSoundCue> cues;

    // Neither empties cues nor reseeds random. A caller that needs identical runs must do both
    // first, as the step benchmark does.
    void run(CombatBenchField& field, data::LcgStream& random) {
        combat_effect_frame(field.effects, field.homing, field.particles, {}, {view, actors, random, cues, ground},
                            services, scratch);
    }
};

void BM_CombatEffectFrame(benchmark::State& state) {
    const CombatBenchField warm = combat_bench_field();
    CombatBenchFrame frame;
    for (auto _ : state) {
        state.PauseTiming();
        // The copy is made while the clock is stopped, so the cost of duplicating 2,000 particles
        // stays out of the result. Stepping warm itself would let the load drift as effects age.
        CombatBenchField field = warm;
        // Seeding again in each iteration gives every timed step the same random sequence.
        data::LcgStream random{7};
        // Clearing keeps the vector's capacity, so later iterations can reuse the storage that the
        // first one grew.
        frame.cues.clear();
        state.ResumeTiming();
        frame.run(field, random);
        benchmark::DoNotOptimize(field.homing.world.outputs.data());
    }
}
BENCHMARK(BM_CombatEffectFrame)->Unit(benchmark::kMicrosecond);

// That frame's draws, as the field makes them every step: the homing visuals, the 2,000 particles, the screen
// flashes and the tint, into warm layers (the effect slots here are point sparks, which draw nothing).
void BM_CombatEffectFrameDraws(benchmark::State& state) {
    CombatBenchField field = combat_bench_field(true);
    CombatBenchFrame frame;
    data::LcgStream random{7};
    for (int k = 0; k < 30; ++k) frame.run(field, random);
    // The flash and the tint are set after 30 steps, so a single further step lies between them
    // and the first draw.
    start_cinematic_flash(field.homing);
    apply_cinematic_tint(field.homing, 4);
    frame.run(field, random);

    const data::CameraRig rig{.offset = {}, .rows = data::native_identity_matrix()};
    const data::CameraMatrices camera =
        data::build_field_camera(combat_bench_at(0, -1500), combat_bench_at(0, 0), {}, 0, rig);
    const data::CameraRotation rotation = data::sprite_facing_rotation(camera.world_to_camera);
    const draw::Matrix4 matrix = spell_frame_matrix(camera.world_to_screen);
    const world::LightRig lights;
    desktop::Layers layers;
    draw::DrawList list;
    // Captures by reference, so all calls fill the same layers. Warm-up and timed loop share this
    // one body and therefore exercise the same storage.
    const auto draw = [&] {
        advance_homing_cinematics(field.homing, {.layers = layers,
                                                 .view = matrix,
                                                 .origin = {.no_ring = true},
                                                 .lights = lights,
                                                 .sprite_camera = rotation,
                                                 .sprite_view = camera.world_to_screen});
        draw_particle_entries(field.particles.fx, layers, rotation, camera.world_to_screen, lights, false);
        draw_screen_flashes(field.homing, layers);
    };
    draw();  // warm the layers' storage with one frame
    desktop::finish_layers_into(layers, list);
    std::size_t commands = 0;
    for (auto _ : state) {
        draw();
        state.PauseTiming();
        // Turning the layers into a draw list is not part of the goal, so it runs with the clock
        // stopped. It still follows every draw, as it did in the warm-up.
        desktop::finish_layers_into(layers, list);
        commands = list.cmds.size();
        state.ResumeTiming();
    }
    state.counters["commands"] = static_cast<double>(commands);
    // Both counters describe the state after the loop: the commands of the last finished list and
    // the outputs then held by the cinematic world.
    state.counters["visuals"] = static_cast<double>(field.homing.world.outputs.size());
}
BENCHMARK(BM_CombatEffectFrameDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
