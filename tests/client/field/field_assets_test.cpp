/*
 * Checks how a place's field effects are assembled from loaders, tables and a scene source, and
 * how the finished record is put into a FieldScene. AssetWorld supplies recording loaders and a
 * small in-memory source that share one call list, so order, caching and the stopping point after
 * a failure can all be read from it. Preparing also runs the first actor sync, which is why enemy
 * and food errors surface here too. Other tests cover the naming of avatar clips and the step from
 * presentation tables to enemy rows.
 */
#include "client/field/field_assets.hpp"

#include <gtest/gtest.h>

#include "client/field/field_scene.hpp"
#include "client/effects/shards/breakables.hpp"
#include "data/core/load_profile.hpp"
#include "data/tables/offline_tables.hpp"
#include "support/animation_builder.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/field_scene.hpp"
#include "support/numeric_member.hpp"

#include <map>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

protocol::Appearance look(std::uint8_t c, std::uint8_t model = 0) {
    return {.character_class = c, .colour = 0, .variant = 0, .model = model};
}

// Class 4 fills all 22 slots and class 5 only the first 19, so slots 19 to 21 must hold empty
// strings there. The suffix itself does not depend on the class and is checked for each slot.
// Slots 9 and 10 share one suffix, as do 11 to 14.
TEST(AvatarClipSet, SlotsFollowTheBodyAndTheClass) {
    const std::pair<std::size_t, const char*> suffixes[] = {
        {0, "nut0"},  {1, "nut1"},  {2, "nut2"},  {3, "nut3"},  {4, "nut4"},  {5, "run0"},  {6, "wal0"},  {7, "dmg0"},
        {8, "dmg1"},  {9, "dwn0"},  {10, "dwn0"}, {11, "nut2"}, {12, "nut2"}, {13, "nut2"}, {14, "nut2"}, {15, "atc0"},
        {16, "atc1"}, {17, "mag0"}, {18, "mag1"}, {19, "ski2"}, {20, "ski3"}, {21, "ski4"}};
    for (const std::uint8_t c : {std::uint8_t{4}, std::uint8_t{5}}) {
        const auto set = avatar_clip_set(look(c));
        ASSERT_TRUE(set.has_value()) << set.error();
        EXPECT_EQ(set->names, avatar_asset_names(look(c)).value());
        const std::string& model = set->names.model;
        // Cuts the model name one character before its first underscore, so a name shaped like
        // abc0_x leaves abc. Clip names are built on that stem.
        const std::string base = model.substr(0, model.find('_') - 1);
        const std::size_t filled = c == 5 ? 19 : 22;
        EXPECT_EQ(set->filled, filled);
        for (const auto& [slot, suffix] : suffixes) {
            EXPECT_EQ(field_clip_suffix(slot), suffix);
            EXPECT_EQ(set->clips[slot], slot < filled ? "ANM_" + base + suffix : "") << int{c} << " " << slot;
        }
    }
    // Class 6 is refused with an error rather than given an empty set.
    EXPECT_EQ(avatar_clip_set(look(6)).error(), "invalid authenticated Lathrim character appearance");
}

// Loaders that record their calls in order and can each be told to fail.
struct AssetCalls {
    std::vector<std::string> calls;
    std::map<std::string, std::string> failures;  // call name to its error text
    // Records the name before looking for a failure, so a failing step is counted among the calls
    // as well.
    bool fail(const std::string& name) {
        calls.push_back(name);
        return failures.contains(name);
    }
};

struct RecordingCastLoader final : CastAssetLoader {
    explicit RecordingCastLoader(AssetCalls& calls) : calls(calls) {}
    std::expected<std::unique_ptr<FieldParticleFx>, std::string> load_cast_assets(const world::SceneSource&) override {
        if (calls.fail("cast")) return std::unexpected(calls.failures["cast"]);
        return std::make_unique<FieldParticleFx>();
    }
    AssetCalls& calls;
};

struct RecordingEffectState final : EffectStateBuilder {
    explicit RecordingEffectState(AssetCalls& calls) : calls(calls) {}
    std::expected<FieldEffectState, std::string> build_effect_state(const world::SceneSource&) override {
        if (calls.fail("effect state")) return std::unexpected(calls.failures["effect state"]);
        FieldEffectState state;
        // An arbitrary mark that lets the assembly test see that this very state reached the
        // finished record.
        state.serial_counter = 7;
        return state;
    }
    AssetCalls& calls;
};

struct RecordingHoming final : HomingAssetLoader {
    explicit RecordingHoming(AssetCalls& calls) : calls(calls) {}
    std::expected<std::unique_ptr<HomingCinematicAssets>, std::string> load_homing_cinematic_assets(
        const world::SceneSource&) override {
        if (calls.fail("homing")) return std::unexpected(calls.failures["homing"]);
        // Stands for a successful load without any cinematic content; the tests check only that
        // the pointer arrives.
        return std::make_unique<support::EmptyHomingCinematics>();
    }
    AssetCalls& calls;
};

struct AssetWorld {
    AssetCalls calls;
    // Optional so that a case can take the member away. The source then answers "not found" for
    // xasc00.
    std::optional<data::SceneResource> numeric = support::numeric_member();
    // The food model of kind 22: "CMP_trall" with its looping clip.
    data::SharedBytes food = [] {
        support::BodyScene body{.name = "xgfood00", .model_name = "CMP_trall"};
        body.clip_name = "ANM_xgfood00";
        body.loops = true;
        return support::body_scene(body).shared();
    }();
    // Raw member bytes, like the food above. The source parses them anew for each request, so a
    // repeated load shows as another call.
    data::SharedBytes enemy = std::make_shared<const std::vector<std::uint8_t>>(support::field_enemy_member());
    std::shared_ptr<const data::OfflineTables> tables = std::make_shared<data::OfflineTables>();

    FieldEffectLoaders loaders() {
        return {std::make_unique<RecordingCastLoader>(calls), std::make_unique<RecordingEffectState>(calls),
                std::make_unique<RecordingHoming>(calls)};
    }
    // The returned function captures this object by pointer and must not outlive it. Every
    // requested name is logged, including those that end in "not found".
    world::SceneSource source() {
        return [this](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
            calls.calls.push_back(std::string(name));
            if (name == "xasc00" && numeric) return *numeric;
            if (name == "xgfood00") {
                data::LoadProfile off("field-assets", name, false);
                return data::build_scene_resource(name, food, off);
            }
            if (name == "xeroad") {
                data::LoadProfile off("field-assets", name, false);
                return data::build_scene_resource(name, enemy, off);
            }
            return std::unexpected(data::AssetError::not_found(std::string(name)));
        };
    }
    std::expected<FieldEffects, std::string> prepare(std::vector<EnemyUpdate> enemies = {},
                                                     std::vector<PickupUpdate> pickups = {}) {
        // The loaders exist only for this call, so the returned record has to own what they
        // produced.
        const FieldEffectLoaders made = loaders();
        return prepare_field_effect_assets(source(), tables, std::move(enemies), std::move(pickups), made);
    }
};

// Kind 22 resolves to xgfood00, the one food container that the source can serve.
PickupUpdate food_entry(std::uint64_t id) {
    PickupUpdate p;
    p.id = id;
    p.kind = 22;
    return p;
}

// The three loaders run first, then the numeric texture is read, and the first sync comes last.
// Two foods of one kind cause a single xgfood00 request, because the scene is cached for the
// place.
TEST(PrepareFieldEffectAssets, AssemblesTheRecordInOrderAndRunsTheFirstSync) {
    AssetWorld w;
    auto effects = w.prepare({}, {food_entry(9), food_entry(4)});
    ASSERT_TRUE(effects.has_value()) << effects.error();
    EXPECT_EQ(w.calls.calls, (std::vector<std::string>{"cast", "effect state", "homing", "xasc00", "xgfood00"}));
    EXPECT_TRUE(effects->assets.particles && effects->assets.homing);
    EXPECT_EQ(effects->assets.effect_state.serial_counter, 7u);
    EXPECT_EQ(effects->assets.tables, w.tables);
    EXPECT_TRUE(effects->assets.event_numbers.slots.empty());
    ASSERT_TRUE(effects->assets.scene_resources);
    ASSERT_EQ(effects->actors.food_pickups.size(), 2u);
    for (const FoodPickup& food : effects->actors.food_pickups) {
        ASSERT_TRUE(food.object) << "each food has its model from the place's scene cache";
        // The identity is the low 32 bits of the pickup id with the top bit set, so id 9 gives
        // 0x80000009.
        EXPECT_EQ(food.object->identity, 0x80000000u | static_cast<std::uint32_t>(food.update.id));
    }
    EXPECT_TRUE(effects->actors.object_seen_ids.contains(9));
    EXPECT_TRUE(effects->actors.enemies.empty());
    EXPECT_TRUE(effects->statues.empty() && effects->symbols.empty() && !effects->pond);

    // A place without enemies or pickups: empty lists and empty sets.
    auto bare = w.prepare();
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_TRUE(bare->actors.food_pickups.empty());
    EXPECT_TRUE(bare->actors.object_seen_ids.empty() && bare->actors.enemy_seen_ids.empty());
}

// The expected number of calls shows where the assembly stopped: a homing failure is the third
// call, so the numeric member is not requested. The last two cases both reach call 4, one finding
// no member and the other a member without the wanted texture.
TEST(PrepareFieldEffectAssets, TheFirstFailureEndsTheAssemblyWithItsText) {
    using Edit = void (*)(AssetWorld&);
    const struct {
        const char* text;
        Edit edit;
        std::size_t calls;
    } cases[] = {
        {"no cast sheet", [](AssetWorld& w) { w.calls.failures["cast"] = "no cast sheet"; }, 1},
        {"no clumps", [](AssetWorld& w) { w.calls.failures["effect state"] = "no clumps"; }, 2},
        {"no homing", [](AssetWorld& w) { w.calls.failures["homing"] = "no homing"; }, 3},
        {"not found: xasc00", [](AssetWorld& w) { w.numeric.reset(); }, 4},
        {"missing Lathrim numeric texture",
         [](AssetWorld& w) { w.numeric = support::numeric_member({.names = {"MDL_xasc00", "PAL_xasc00", "TEX_other"}}); },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AssetWorld w;
        c.edit(w);
        const auto effects = w.prepare();
        ASSERT_FALSE(effects.has_value());
        EXPECT_EQ(effects.error(), c.text);
        EXPECT_EQ(w.calls.calls.size(), c.calls);
    }
    // The first sync's failure: an enemy row the load has no presentation for.
    AssetWorld w;
    // The default tables give no enemy row 3, so the assets load and the failure comes from the
    // sync that follows them.
    EnemyUpdate enemy;
    enemy.id = 5;
    enemy.row = 3;
    EXPECT_EQ(w.prepare({enemy}).error(), "Lathrim enemy row 3 presentation is out of range");
}

// Each enemy id's row takes its model file from the presentation's fixed-width name and its clips from the name
// slots: an enemy of a row whose model is on the disc stands in its slot's clip; a row without a model name, without
// name slots or naming a model the disc lacks fails the place with the row's error.
TEST(FieldEnemyRows, ThePresentationNamesTheModelAndItsClips) {
    const auto text = [](std::string_view s) { return data::TableText(s.begin(), s.end()); };
    std::vector<data::TableText> slots;
    for (std::uint32_t i = 0; i < data::ENEMY_NAME_SLOTS; ++i) slots.push_back(text(support::field_enemy_clip_name(i)));
    auto tables = std::make_shared<data::OfflineTables>();
    // By index: row 0 has no model name, row 1 no clip slots, row 2 has both, and row 3 names a
    // model that the source cannot serve.
    tables->enemy_presentations = {
        {.slot_names = slots},
        {.fixed_name = text(support::FIELD_ENEMY_MODEL_FILE)},
        {.fixed_name = text(support::FIELD_ENEMY_MODEL_FILE), .slot_names = slots},
        {.fixed_name = text("NOSUCH.MDL"), .slot_names = slots},
    };
    tables->enemy_rows.resize(tables->enemy_presentations.size() + 1);  // the id past the presentations has no row

    const auto rows = field_enemy_rows(*tables);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].model_name, support::FIELD_ENEMY_MODEL_FILE);
    ASSERT_EQ(rows[2].clip_names.size(), data::ENEMY_NAME_SLOTS);
    EXPECT_EQ(rows[2].clip_names[15], "ANM_xeroad15");
    // A row counts as presented once it has a model name. Missing clips in row 1 and the unknown
    // model in row 3 are found only when an enemy is built.
    EXPECT_TRUE(!rows[0].presented && rows[1].presented && rows[2].presented && rows[3].presented);
    EXPECT_TRUE(rows[1].clip_names.empty());

    // Slot 3 of row 2 has a name in the table, but the model carries no such clip, so it fails
    // just as row 1 does without any names. For row 3 the error shows the name as it was
    // requested: NOSUCH.MDL in lower case without its extension.
    const struct {
        std::uint32_t row;
        std::uint8_t slot;
        const char* text;
    } cases[] = {
        {2, 0, "ok"},
        {2, 1, "ok"},
        {2, 2, "ok"},
        {2, 3, "Lathrim enemy row 2 has no selected animation"},
        {0, 0, "Lathrim enemy row 0 presentation is out of range"},
        {1, 0, "Lathrim enemy row 1 has no selected animation"},
        {3, 0, "Lathrim enemy row 3: not found: nosuch"},
        {4, 0, "Lathrim enemy row 4 presentation is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AssetWorld w;
        w.tables = tables;
        EnemyUpdate entry;
        entry.id = 5;
        entry.row = c.row;
        entry.clip_slot = c.slot;
        const auto effects = w.prepare({entry});
        EXPECT_EQ(effects ? std::string{"ok"} : effects.error(), c.text);
        if (!effects) continue;
        ASSERT_EQ(effects->actors.enemies.size(), 1u);
        const FieldEnemy& enemy = effects->actors.enemies[0];
        ASSERT_TRUE(enemy.model && enemy.model->scene);
        // The index is looked up by name in the loaded scene, so the check does not depend on the
        // order of clips in the model.
        EXPECT_EQ(enemy.clip, enemy.model->scene->clip_by_name.at(support::field_enemy_clip_name(c.slot)));
    }
}

// Fills the scene with leftovers from an earlier place, then installs a new record. Nothing old
// may remain, not even the seen ids and queued codes, because the next place may use the same ids.
TEST(InstallFieldEffects, ReplacesTheSceneListsWhole) {
    FieldScene scene;
    scene.statues.emplace_back();
    scene.symbols.emplace_back();
    scene.statue_seen_ids.insert(3);
    scene.pending_statue_triggers.insert(4);
    scene.symbol_seen_ids.insert(5);
    scene.code_queue.push_back(1);
    scene.pond.emplace();
    scene.pond_state.emplace();
    // An old pickup with a default id. One entry with id 9 afterwards proves that the list was
    // replaced and not added to.
    scene.actors.food_pickups.emplace_back();
    AssetWorld w;
    auto effects = w.prepare({}, {food_entry(9)});
    ASSERT_TRUE(effects.has_value()) << effects.error();
    // The record is moved into the scene, so the checks below read the scene and no longer
    // effects.
    install_field_effects(scene, std::move(*effects));
    ASSERT_TRUE(scene.effects && scene.effects->particles);
    EXPECT_EQ(scene.actors.food_pickups.size(), 1u);
    EXPECT_EQ(scene.actors.food_pickups[0].update.id, 9u);
    EXPECT_TRUE(scene.statues.empty() && scene.symbols.empty() && scene.code_queue.empty());
    EXPECT_TRUE(scene.statue_seen_ids.empty() && scene.pending_statue_triggers.empty() &&
                scene.symbol_seen_ids.empty());
    EXPECT_FALSE(scene.pond || scene.pond_state);
}

}  // namespace
}  // namespace ostwend::client
