// The combat effect frame over a busy field: 64 live effect slots, about 200 cinematic objects of eight point
// spells and four delayed spells, and 2,000 particles (goal: one frame under 0.6 ms on one core).

#include <benchmark/benchmark.h>

#include <vector>

#include "client/effects/cinematic/cinematic_constructors.hpp"
#include "client/effects/cinematic/cinematic_registrations.hpp"
#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/combat/combat_effect_frame.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/effects/slot_pass/slot_families.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/native/host_single.hpp"
#include "support/particle_fx_fixture.hpp"
#include "world/effect/ground_queries.hpp"

namespace ostwend::client {
namespace {

constexpr std::size_t COMBAT_BENCH_SLOTS = 64;
constexpr std::size_t COMBAT_BENCH_PARTICLES = 2000;

data::NativeVec4 combat_bench_at(float x, float y) {
    return {data::native_word(x), data::native_word(y), data::NATIVE_ZERO, data::NATIVE_ONE};
}

struct CombatBenchField {
    FieldEffectState effects;
    HomingCinematicFx homing;
    FieldParticleState particles{support::every_sprite_particle_fx(), {}};
};

CombatBenchField combat_bench_field() {
    CombatBenchField field;
    field.homing.world =
        data::new_cinematic_world(std::make_shared<const data::CinematicClip>(data::CinematicClip{20, false}));
    for (std::uint64_t owner = 1; owner <= 8; ++owner)
        register_point_cinematic(field.homing.world, owner, combat_bench_at(100.0f * owner, 0), 4, 16);
    data::Mt19937 stream = data::mt19937_seed(3);
    for (std::uint64_t owner = 20; owner < 24; ++owner) {
        std::vector<std::optional<std::uint64_t>> parts;
        for (int p = 0; p < 96; ++p)
            parts.push_back(std::uint64_t{data::mt19937_next_u32(stream)} | std::uint64_t{data::mt19937_next_u32(stream)} << 32);
        CinematicValues values(parts);
        auto program = spawn_x102_cinematic(4, {combat_bench_at(50.0f * owner, 300), std::nullopt}, values);
        register_x102_cinematic(field.homing.world, owner, std::move(program->owner), {});
    }
    for (std::size_t i = 0; i < COMBAT_BENCH_SLOTS; ++i)
        field.effects.slots[i] = PointSlot{.point = combat_bench_at(static_cast<float>(i), 50)};
    for (std::size_t i = 0; i < COMBAT_BENCH_PARTICLES; ++i)
        spawn_direct_particle(field.particles.fx, combat_bench_at(static_cast<float>(i % 100), 10),
                              combat_bench_at(0, 1), i % 2 == 0);
    return field;
}

void BM_CombatEffectFrame(benchmark::State& state) {
    const CombatBenchField warm = combat_bench_field();
    const data::ViewFrame view{{data::COORDINATE_PLAIN, {}}, combat_bench_at(0, -1500), combat_bench_at(0, 0)};
    const data::ActorMap actors;
    const world::GroundScene ground{};
    FieldSlotFamilies families;
    FieldHitSpawnServices hits;
    CombatEffectServices services{families, hits};
    CombatEffectScratch scratch;
    std::vector<FieldSoundCue> cues;
    for (auto _ : state) {
        state.PauseTiming();
        CombatBenchField field = warm;
        data::LcgStream random{7};
        cues.clear();
        state.ResumeTiming();
        combat_effect_frame(field.effects, field.homing, field.particles, {}, {view, actors, random, cues, ground},
                            services, scratch);
        benchmark::DoNotOptimize(field.homing.world.outputs.data());
    }
}
BENCHMARK(BM_CombatEffectFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
