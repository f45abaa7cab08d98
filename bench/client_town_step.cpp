// One town step with 32 walking remote players of the area server and 100 running players of the presence
// session, drawing included; the counter reports the allocations of a warm step.
#include "client/town/lathrim_town.hpp"
#include "data/native/host_single.hpp"
#include "support/avatar_archive.hpp"
#include "support/manual_clock.hpp"
#include "world/character/player_motion.hpp"
#include "world/model/scene_cache.hpp"

#include <benchmark/benchmark.h>

#include "allocation_counter.hpp"

namespace ostwend::client {
namespace {


// The area server's players side by side in front of the player, in view of the camera.
float remote_x(std::uint32_t n) { return 25.0f * static_cast<float>(n) - 425.0f; }

void BM_TownStep(benchmark::State& state) {
    const auto remote_players = static_cast<std::uint32_t>(state.range(0));
    const auto presence_players = static_cast<std::uint32_t>(state.range(1));
    const protocol::Appearance look{.character_class = 0, .model = 0};
    const auto names = avatar_asset_names(look).value();
    const auto archive = support::avatar_archive(
        "bench_town_step_avatars", {{names.model, {names.clips.begin(), names.clips.end()}, "wpn01"}});
    support::ManualClock clock(100.0);

    auto town = std::make_unique<TownMode>();
    town->town_id = TownId{2};
    // The player at the origin facing -y, the camera behind it as the town's load places it.
    const data::NativeVec4 origin{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    const data::NativeVec4 facing{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO};
    town->motion = world::new_player_motion(origin, facing, data::native_word(27.5f), data::native_word(45.0f),
                                            data::native_word(160.0f));
    world::reset_player_camera(town->camera, origin, facing, 3, world::CameraControls{});
    town->motion.clock.state = 2;
    town->appearance = look;
    town->clock = &clock;
    world::SceneResourceCache cache(world::archive_scene_source(archive));
    town->avatar = world::build_avatar(cache, names.model, names.clips, "wpn01", 0).value();

    // The presence session's players, three samples each.
    town->town_session = std::make_unique<TownPresence>();
    town->town_session->clock = &clock;
    for (int sample = 0; sample < 3; ++sample) {
        for (std::uint32_t id = 2; id < 2 + presence_players; ++id)
            push_presence_sample(*town->town_session,
                                 {id, {.x = 40.0f * static_cast<float>(id % 10) - 180.0f,
                                       .y = -600.0f - 40.0f * static_cast<float>(id / 10) - 10.0f * static_cast<float>(sample),
                                       .pose_mode = protocol::PoseMode::Run}});
        clock.advance(0.05);
    }

    // The area server's players, walking; built directly, as a bench build carries no catalogue for their weapons.
    for (std::uint32_t n = 2; n < 2 + remote_players; ++n) {
        RemotePlayer p;
        p.avatar = town->avatar;
        p.identity[15] = static_cast<std::uint8_t>(n);
        p.motion_state = 6;
        p.rate = 768;
        p.motion = new_remote_motion(clock.now(), remote_x(n), -300.0f, 0.0f, 0.0f, false);
        town->remote_players.emplace(n, std::move(p));
    }
    const auto move_remote_players = [&](int step) {
        for (auto& [n, p] : town->remote_players)
            push_remote_motion_sample(p.motion, clock.now(), remote_x(n), -300.0f - static_cast<float>(step), 0.0f,
                                      0.0f);
    };
    for (int step = 0; step < 120; ++step) {
        clock.advance(1.0 / 29.97);
        if (step % 3 == 0) move_remote_players(step);
        recycle_town_draw_list(*town, town_mode_step(*town));
        town->sound_requests.clear();
    }
    const std::size_t before = allocation_count();
    std::size_t commands = 0;
    for (auto _ : state) {
        clock.advance(1.0 / 29.97);
        auto list = town_mode_step(*town);
        benchmark::DoNotOptimize(list);
        commands = list.cmds.size();
        state.PauseTiming();
        recycle_town_draw_list(*town, std::move(list));  // drawn: its storage serves the next step
        town->sound_requests.clear();                   // the shell takes them after every step
        state.ResumeTiming();
    }
    state.counters["commands"] = static_cast<double>(commands);
    state.counters["allocs_per_step"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
}
// The goal's load, and the bare town with its own player only.
BENCHMARK(BM_TownStep)->Args({32, 100})->Args({0, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostwend::client
