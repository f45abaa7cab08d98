// A full, pruning sync_field_actors of 32 known enemies and 24 chests and props, every entry newer than the
// last, and generate_normal_field of the synthetic field from the disc. The goals on one core: the sync under
// 15 us and no allocation once warm, the generation under 40 ms.

#include <benchmark/benchmark.h>

#include "client/field/field_actors.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/normal_field_disc.hpp"
#include "data/archive/archive.hpp"
#include "data/tables/keyword_area.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/model_instance.hpp"

#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"
#include "support/minimap_sheets.hpp"

#include "allocation_counter.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

// A clip's index is its place in the list. A repeated name would keep its first index, yet still
// use up a number.
world::SharedScene state_bench_scene(const std::vector<std::string>& clips) {
    auto scene = std::make_shared<data::SceneResource>();
    for (std::uint32_t i = 0; i < clips.size(); ++i) scene->clip_by_name.emplace(clips[i], i);
    return scene;
}

// A generation with no water or emitters to place.
class StateBenchFieldEffects final : public NormalFieldEffects {
public:
    // Reports success without loading anything, so the generation carries on and its time includes
    // no water work.
    std::expected<void, std::string> load_field_water(const data::NativeVec4&, std::int32_t) override { return {}; }
    void register_emitter(std::uint32_t, const data::NativeVec4&) override {}
};

// Builds small scenes in memory instead of reading containers, so the sync is measured without
// archive reads. Each call makes a new scene; nothing is cached here.
class StateBenchModels final : public ActorModelLoader {
public:
    std::expected<world::SharedScene, std::string> load_container(std::string_view member) override {
        // This container gets two clips, numbered 00 and 02. Any other member gets a single clip
        // named after itself, so `foo` would yield `ANM_foo`.
        if (member == "xgbbox0") return state_bench_scene({"ANM_xgbbox00", "ANM_xgbbox02"});
        return state_bench_scene({fmt::format("ANM_{}", member)});
    }
    std::expected<std::shared_ptr<world::ModelInstance>, std::string> new_model(const world::SharedScene&,
                                                                                std::string_view) override {
        return std::make_shared<world::ModelInstance>();
    }
    std::expected<void, std::string> bind_palette(world::ModelInstance&, std::string_view, std::string_view) override {
        return {};
    }
    std::expected<FieldEnemyModel, std::string> build_enemy_model(const FieldEnemyRow&, std::uint32_t) override {
        // The clip names are in a different order from the scene's indices: the first name,
        // ANM_walk, has index 1 and the second, ANM_idle, has index 0. The three names match the
        // clip slots 0 to 2 that the enemy updates carry.
        return FieldEnemyModel{.scene = state_bench_scene({"ANM_idle", "ANM_walk", "ANM_hit"}),
                               .clip_names = {"ANM_walk", "ANM_idle", "ANM_hit"},
                               .extents = {35.0f, 12.0f},
                               .model = nullptr};
    }
};

// Trails and breath come back as default objects and the break and particle calls do nothing, so
// the sync's effect requests succeed at almost no cost.
class StateBenchEffects final : public ActorEffects {
public:
    std::expected<std::unique_ptr<EnemyTrails>, std::string> build_enemy_trails(std::string_view,
                                                                                const FieldEnemyModel&) override {
        return std::make_unique<EnemyTrails>();
    }
    std::expected<std::unique_ptr<EnemyBreath>, std::string> build_enemy_breath(const FieldEnemyRow&,
                                                                                const FieldEnemyModel&) override {
        return std::make_unique<EnemyBreath>();
    }
    std::expected<FoodPickup, std::string> build_food_pickup(const PickupUpdate& entry) override {
        FoodPickup food;
        // The entry is copied into the pickup, so the result keeps its own id, kind and position
        // when the caller's page changes.
        food.update = entry;
        return food;
    }
    void start_prop_break(std::uint8_t, const data::NativeVec4&) override {}
    void spawn_particle(std::uint32_t, const data::NativeVec4&) override {}
};

// The same 56 entries are sent on each pass with a higher serial, so after the first pass the sync
// updates known actors instead of creating them.
void BM_FieldActorSync(benchmark::State& state) {
    FieldScene scene;
    scene.actors.models = std::make_unique<StateBenchModels>();
    scene.actors.effects = std::make_unique<StateBenchEffects>();
    for (int row = 0; row < 4; ++row)
        scene.actors.enemy_rows.push_back(
            {.model_name = fmt::format("foe{}", row), .bone_count = 8, .height = 80.0f, .presented = true});

    std::vector<EnemyUpdate> enemies(32);
    for (std::uint64_t i = 0; i < enemies.size(); ++i) {
        EnemyUpdate& e = enemies[i];
        e.id = 32 - i;  // arrives unordered
        e.row = static_cast<std::uint32_t>(i % 4);
        e.position = {100.0f * static_cast<float>(i), 200.0f, 0.0f, 1.0f};
        e.clip_slot = static_cast<std::uint8_t>(i % 3);
    }
    const std::uint8_t kinds[] = {0, 1, 7, 8, 9, 10, 11, 12, 13, 14};
    std::vector<PickupUpdate> objects(24);
    for (std::uint64_t i = 0; i < objects.size(); ++i) {
        // 7 and 24 share no factor, so the ids 1000 to 1023 each come up once, but out of order:
        // 1000, 1007, 1014, 1021, 1004 and so on.
        objects[i].id = 1000 + (i * 7) % 24;
        // Ten kinds over 24 objects: the first four kinds are used three times and the other six
        // twice.
        objects[i].kind = kinds[i % std::size(kinds)];
        objects[i].position = {50.0f * static_cast<float>(i), 400.0f, 0.0f, 1.0f};
    }
    std::uint64_t serial = 1;
    const auto run = [&] {
        // Raised before the entries are stamped, so the first pass sends 2 and each later pass is
        // newer than the one before. With a repeated serial the entries would no longer be news.
        ++serial;
        for (EnemyUpdate& e : enemies) {
            e.motion_serial = serial;
            e.action_serial = serial;
            e.position[0] += 1.0f;
        }
        for (PickupUpdate& p : objects) p.serial = serial;
        auto synced = sync_field_actors(scene, true, true, enemies, objects);
        // Nothing else in this benchmark empties these two lists, so anything the syncs add would
        // pile up from pass to pass. The result is already saved and is returned after the
        // clearing.
        scene.removed_colliders.clear();
        scene.actors.cue_list.clear();
        return synced;
    };
    // The first pass creates the actors, and these 16 untimed passes let the containers reach
    // their working size. Errors are checked here only; the timed loop discards its results.
    for (int i = 0; i < 16; ++i) {
        if (auto warm = run(); !warm) {
            state.SkipWithError(warm.error().c_str());
            return;
        }
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = allocation_count();
        benchmark::DoNotOptimize(run());
        allocations += allocation_count() - before;
    }
    state.counters["enemies"] = static_cast<double>(scene.actors.enemies.size());
    state.counters["objects"] = static_cast<double>(scene.actors.field_objects.size());
    state.counters["allocs_per_sync"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FieldActorSync);

// The archive, tables and admission are prepared once, outside the timing; each pass generates the
// whole field again from them.
void BM_GenerateNormalField(benchmark::State& state) {
    auto members = support::field_scene_members(true);
    members.emplace_back("xallow0.wbx", support::minimap_sheet_member({{.texture_name = "TEX_xallow0",
                                                                        .pixels = std::vector<std::uint8_t>(256, 250)}}));
    const auto archive = support::archive_of_members("bench-field-state", members);
    auto tables = std::make_shared<data::OfflineTables>(support::field_scene_tables());
    const std::string minimap = "TEX_ground";
    // Every texture name in the table is overwritten, so whichever one the generation picks, it
    // gets TEX_ground.
    for (auto& name : tables->area_directories.minimap_texture_names) name.assign(minimap.begin(), minimap.end());
    for (auto& lists : tables->area_directories.minimap.object_entries)
        for (auto& entries : lists) entries.assign(8, data::MinimapEntry{96, 0, 8, 8, 4, 4});
    const data::KeywordArea keyword = support::field_scene_keyword(3);
    AreaAdmission admission;
    // The words, the seed and the attributes come from one keyword and belong together; replace
    // them as a set.
    admission.words = keyword.word_ids;
    admission.seed = keyword.field_seed;
    admission.attrs = keyword.attrs;
    // Must come after the attributes are copied, or the copy would overwrite it. It agrees with
    // the background of 0 set below.
    admission.attrs.weather = 0;  // the synthetic disc's background 0
    admission.area_class = 13;
    admission.background = 0;
    admission.scene_kind = 2;
    // Checked only once the admission is complete; the descriptor is made from these values and
    // would not follow a later change to them.
    const auto descriptor = validate_normal_field_descriptor(admission);
    if (!archive || !descriptor) {
        state.SkipWithError("no synthetic field");
        return;
    }
    for (auto _ : state) {
        // New steps for each pass, so nothing they gather is carried into the next generation.
        // Making them is part of the measured time.
        DiscNormalFieldSteps steps(archive, tables, std::make_shared<StateBenchFieldEffects>());
        auto field = generate_normal_field(steps, admission, *descriptor, 0);
        if (!field) {
            state.SkipWithError(field.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(field->area.get());
    }
}
BENCHMARK(BM_GenerateNormalField)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostwend::client
