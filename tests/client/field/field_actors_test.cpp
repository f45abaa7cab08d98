/*
 * Drives sync_field_actors with hand-made update lists and checks what it leaves in a FieldScene:
 * enemies, chests and props, food, colliders and cues. ActorField wires the scene to two fakes
 * that write each call into one shared log, so a test can check the order of loads and effects as
 * well as the resulting state. Most tests sync once to create actors, change the next update or
 * the stored actor, then sync again and compare. Failures come from chosen row names, a chosen
 * food kind or edits to the model fake, and are compared by their full text.
 */
#include "client/field/field_actors.hpp"

#include "client/field/field_scene.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/model_instance.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <bit>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using Calls = std::vector<std::string>;

// Folds success and failure into one string, so a single comparison checks the outcome and, when a
// call fails unexpectedly, prints the error.
std::string result_text(const std::expected<void, std::string>& r) { return r ? std::string{"ok"} : r.error(); }

// A clip's index is its place in the list, so {"ANM_idle", "ANM_walk"} gives 0 and 1. emplace
// keeps the first index if a name is repeated.
world::SharedScene scene_with_clips(const std::vector<std::string>& clips) {
    auto scene = std::make_shared<data::SceneResource>();
    for (std::uint32_t i = 0; i < clips.size(); ++i) scene->clip_by_name.emplace(clips[i], i);
    return scene;
}

// Containers by name; any other fails to load, and the listed models fail to be made.
class RecordingModels final : public ActorModelLoader {
public:
    explicit RecordingModels(Calls& calls) : calls_(calls) {
        for (const char* prop : {"xgbcont0", "xgbbutt0", "xgbpot1", "xgbpot0", "xgbske1", "xgbske0", "xgbegg0", "xgbegg1"})
            containers[prop] = scene_with_clips({fmt::format("ANM_{}", prop)});
        // The box container alone has two clips: index 0 is what a closed chest shows and index 1
        // what an opening one plays. The chest tests rely on this order.
        containers["xgbbox0"] = scene_with_clips({"ANM_xgbbox00", "ANM_xgbbox02"});
    }
    // Logs before the lookup, so a failed load also shows in the log. Repeated loads hand out the
    // same scene, while the log still counts them.
    std::expected<world::SharedScene, std::string> load_container(std::string_view member) override {
        calls_.push_back(fmt::format("load {}", member));
        const auto it = containers.find(std::string{member});
        if (it == containers.end()) return std::unexpected(fmt::format("not found: {}", member));
        return it->second;
    }
    // Makes a new instance on every call. Two actors with equal model pointers therefore prove
    // that the sync shared one, not that the fake returned it twice.
    std::expected<std::shared_ptr<world::ModelInstance>, std::string> new_model(const world::SharedScene&,
                                                                                std::string_view name) override {
        calls_.push_back(fmt::format("model {}", name));
        if (broken_models.contains(std::string{name})) return std::unexpected(fmt::format("not found: {}", name));
        return std::make_shared<world::ModelInstance>();
    }
    std::expected<void, std::string> bind_palette(world::ModelInstance&, std::string_view texture,
                                                  std::string_view palette) override {
        calls_.push_back(fmt::format("palette {} {}", texture, palette));
        if (palette_fails) return std::unexpected(fmt::format("not found: {}", palette));
        return {};
    }
    std::expected<FieldEnemyModel, std::string> build_enemy_model(const FieldEnemyRow& row,
                                                                  std::uint32_t row_index) override {
        calls_.push_back(fmt::format("enemy model {} {}", row.model_name, row_index));
        // Adds no row number to the text. The "Lathrim enemy row 3: " that the failure test
        // expects in front is put there by the caller.
        if (row.model_name == "broken") return std::unexpected(std::string{"not found: broken"});
        // The slot names are deliberately in another order than the scene's clips. Slot 0 is
        // ANM_walk, which is clip 1; slot 1 is ANM_idle, clip 0; slot 2 is ANM_hit, clip 2; slot 3
        // names ANM_gone, which the scene lacks. A sync that used the slot itself as the clip
        // index would fail.
        return FieldEnemyModel{.scene = scene_with_clips({"ANM_idle", "ANM_walk", "ANM_hit"}),
                               .clip_names = {"ANM_walk", "ANM_idle", "ANM_hit", "ANM_gone"},
                               .extents = {35.0f, 12.0f},
                               .model = nullptr};
    }

    // Left public so that a test can remove or replace containers between syncs. A change shows
    // only when the sync loads again, not for models it has cached.
    std::map<std::string, world::SharedScene> containers;
    std::set<std::string> broken_models;
    bool palette_fails = false;

private:
    Calls& calls_;
};

// Shares its log with RecordingModels, so calls to both fakes appear in one sequence. Enemy
// builders fail by row name and the food builder by pickup kind.
class RecordingEffects final : public ActorEffects {
public:
    explicit RecordingEffects(Calls& calls) : calls_(calls) {}
    std::expected<std::unique_ptr<EnemyTrails>, std::string> build_enemy_trails(std::string_view name,
                                                                                const FieldEnemyModel&) override {
        calls_.push_back(fmt::format("trails {}", name));
        if (name == "trailless") return std::unexpected(std::string{"no trail rows"});
        return std::make_unique<EnemyTrails>();
    }
    std::expected<std::unique_ptr<EnemyBreath>, std::string> build_enemy_breath(const FieldEnemyRow& row,
                                                                                const FieldEnemyModel&) override {
        calls_.push_back(fmt::format("breath {}", row.model_name));
        if (row.model_name == "breathless") return std::unexpected(std::string{"no breath row"});
        return std::make_unique<EnemyBreath>();
    }
    std::expected<FoodPickup, std::string> build_food_pickup(const PickupUpdate& entry) override {
        calls_.push_back(fmt::format("food {}", entry.id));
        // The one kind that fails, which lets a test follow the builder's error out of the sync.
        if (entry.kind == 37) return std::unexpected(std::string{"not found: ANM_xgfood15"});
        FoodPickup food;
        // The entry is kept in the new pickup because later syncs match it by id and compare its
        // serial.
        food.update = entry;
        return food;
    }
    void start_prop_break(std::uint8_t kind, const data::NativeVec4& point) override {
        // The coordinate is stored as raw bits and is cast back to a float, so the log reads "z
        // 30" rather than an integer pattern.
        calls_.push_back(fmt::format("break {} at z {}", kind, std::bit_cast<float>(point[2].bits)));
    }
    void spawn_particle(std::uint32_t particle, const data::NativeVec4& point) override {
        calls_.push_back(fmt::format("particle {} at z {}", particle, std::bit_cast<float>(point[2].bits)));
    }

private:
    Calls& calls_;
};

// Row 0 plain, row 1 keeps its scale as a variant, row 2 has no presentation, rows 3..5 fail their builders.
struct ActorField {
    // Must stay declared before scene. The fakes owned by the scene hold references to this log,
    // and members are destroyed in reverse order, so the log outlives them.
    Calls calls;
    FieldScene scene;
    // Does not own the fake; scene.actors.models does. It is valid while that loader stays in
    // place.
    RecordingModels* models = nullptr;

    ActorField() {
        auto loader = std::make_unique<RecordingModels>(calls);
        // The pointer is taken before the move below, which leaves loader empty.
        models = loader.get();
        scene.actors.models = std::move(loader);
        scene.actors.effects = std::make_unique<RecordingEffects>(calls);
        scene.actors.enemy_rows = {
            {.model_name = "slime", .bone_count = 3, .height = 80.0f, .variant_word = 0, .presented = true},
            {.model_name = "golem", .bone_count = 1, .height = 90.0f, .variant_word = 1, .presented = true},
            {.model_name = "ghost", .presented = false},
            {.model_name = "broken", .presented = true},
            {.model_name = "trailless", .presented = true},
            {.model_name = "breathless", .presented = true},
        };
    }
    // Note the order of the lists: enemies first, then chests, props and food together in objects.
    // The sync's own kind check sorts those into their lists.
    std::expected<void, std::string> sync(bool full, bool prune, std::vector<EnemyUpdate> enemies,
                                          std::vector<PickupUpdate> objects = {}) {
        return sync_field_actors(scene, full, prune, enemies, objects);
    }
    // Returns ids in list order without sorting, so the tests can check the order the sync keeps.
    std::vector<std::uint64_t> enemy_ids() const {
        std::vector<std::uint64_t> ids;
        for (const FieldEnemy& e : scene.actors.enemies) ids.push_back(e.update.id);
        return ids;
    }
    std::vector<std::uint64_t> object_ids() const {
        std::vector<std::uint64_t> ids;
        for (const FieldObject& o : scene.actors.field_objects) ids.push_back(o.update.id);
        return ids;
    }
    std::vector<std::uint32_t> removed_ids() const {
        std::vector<std::uint32_t> ids;
        for (const world::DynamicCollider& c : scene.removed_colliders) ids.push_back(c.id);
        return ids;
    }
};

// A plain enemy with a valid clip. Both serials start at 10, leaving room for older values such as
// 9 or 3 and newer ones such as 11.
EnemyUpdate enemy(std::uint64_t id, std::uint32_t row = 0) {
    EnemyUpdate e;
    e.id = id;
    e.row = row;
    e.position = {100.0f, 200.0f, 5.0f, 1.0f};
    e.heading = {0.0f, 0.0f, 1.25f, 0.0f};
    e.motion_serial = 10;
    e.action_serial = 10;
    e.clip_slot = 0;
    // Parameters a and c are joined into one word, a as the high byte and c as the low one: 0x12
    // and 0x34 give 0x1234. Parameter b is kept by itself.
    e.clip_param_a = 0x12;
    e.clip_param_b = 7;
    e.clip_param_c = 0x34;
    return e;
}

// Sets look bytes that make the sync treat the enemy as a variant, with a model apart from the
// plain one. On row 0 the scale becomes 1.5; on row 1, whose variant_word is 1, it stays 1.0.
EnemyUpdate variant(EnemyUpdate e) {
    e.look[0] = 1;
    e.look[4] = 3;
    e.look[5] = 2;
    return e;
}

// The position and the second point differ in every coordinate but the last, so a test can tell
// which one the sync used. Chest and prop effects use position, while restarted food takes its
// start from second.
PickupUpdate pickup(std::uint64_t id, std::uint8_t kind, std::uint64_t serial = 1) {
    PickupUpdate p;
    p.id = id;
    p.kind = kind;
    p.serial = serial;
    p.position = {10.0f, 20.0f, 30.0f, 1.0f};
    p.second = {1.0f, 2.0f, 3.0f, 1.0f};
    return p;
}

float as_float(data::NativeFloat f) { return std::bit_cast<float>(f.bits); }

// Ids are compared as signed numbers, so -2 comes before 5, though as an unsigned value it would
// come last. Collider ids keep the low 32 bits of the actor id with the top bit set: 0x1'0000'0003
// becomes 0x80000003, and -2 becomes 0xFFFFFFFE.
TEST(FieldEnemies, NewEnemiesAreBuiltSortedBySignedIdAndAPruningEmptyUpdateRetiresThemAll) {
    ActorField f;
    const std::uint64_t minus_two = static_cast<std::uint64_t>(-2);
    ASSERT_EQ(result_text(f.sync(true, true, {enemy(5), enemy(minus_two), variant(enemy(0x1'0000'0003, 1))})), "ok");
    EXPECT_EQ(f.enemy_ids(), (std::vector<std::uint64_t>{minus_two, 5, 0x1'0000'0003}));

    // Index 1 is the enemy with id 5, since the negative id sorts first. It is on row 0, so its
    // three bone words and sweep lift of 80 come from that row, and its radius of 35 from the
    // model's first extent.
    const FieldEnemy& first = f.scene.actors.enemies[1];
    EXPECT_EQ(first.clip, 1u);  // slot 0 names "ANM_walk"
    EXPECT_EQ(first.clip_params, (std::array<std::uint32_t, 2>{0x1234, 0x1234}));
    EXPECT_EQ(first.clip_param_b, 7u);
    EXPECT_EQ(first.bone_words, (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(first.collider.id, 0x80000005u);
    EXPECT_EQ(as_float(first.collider.radius), 35.0f);
    EXPECT_EQ(as_float(first.collider.sweep_lift), 80.0f);
    EXPECT_EQ(as_float(first.collider.position[1]), 200.0f);
    EXPECT_EQ(first.position, (std::array<float, 3>{100.0f, 200.0f, 5.0f}));
    EXPECT_EQ(first.facing, 1.25f);
    EXPECT_EQ(first.scale, 1.0f);
    EXPECT_EQ(first.state, ENEMY_STATE_PLAIN);
    EXPECT_EQ(f.scene.actors.enemies[2].collider.id, 0x80000003u);
    EXPECT_EQ(f.scene.actors.enemies[2].scale, 1.0f);  // row 1's variant keeps the plain scale

    // An empty list with pruning on retires each enemy, and the colliders are reported in list
    // order.
    ASSERT_EQ(result_text(f.sync(true, true, {})), "ok");
    EXPECT_TRUE(f.scene.actors.enemies.empty());
    EXPECT_EQ(f.removed_ids(), (std::vector<std::uint32_t>{0xFFFFFFFEu, 0x80000005u, 0x80000003u}));
}

// Five enemies need three builds: row 0 plain, row 0 variant and row 1. The model is compared by
// pointer, so equal contents in separate copies would not pass.
TEST(FieldEnemies, OneSharedModelPerRowAndVariant) {
    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {enemy(1), enemy(2), variant(enemy(3)), variant(enemy(4)), enemy(5, 1)})),
              "ok");
    const auto& e = f.scene.actors.enemies;
    EXPECT_EQ(e[0].model, e[1].model);
    EXPECT_EQ(e[2].model, e[3].model);
    EXPECT_NE(e[0].model, e[2].model);
    EXPECT_EQ(std::count_if(f.calls.begin(), f.calls.end(), [](const std::string& c) { return c.starts_with("enemy model"); }),
              3);
    EXPECT_EQ(e[0].scale, 1.0f);
    EXPECT_EQ(e[2].scale, 1.5f);
}

// Each case creates enemy 8 with both serials at 10, applies one change and syncs again. The
// motion serial decides whether the entry is taken at all; the action serial then decides whether
// the animation goes on, restarts or only refreshes its parameters.
TEST(FieldEnemies, UpdatesFollowTheMotionAndActionSerials) {
    struct Case {
        const char* name;
        void (*change)(EnemyUpdate&);
        // From here on the fields are expected results after the second sync. The cases fill them
        // by position, so their order must match the rows below.
        std::uint64_t clip;
        float anim_time;
        std::uint8_t state;
        std::uint8_t slot;
        std::uint32_t clip_param_b;
        std::uint32_t clip_params;
        // Expected to be 5 when the position or heading changed and 0 otherwise.
        std::uint8_t moved;
        std::uint32_t motion_word;
        // Shows whether the entry was copied: 1 means that the changed position was taken, 100
        // that the old one remains or was never altered.
        float copied_x;
    };
    // The expected clip comes through the fake's slot names: slot 1 gives clip 0 and slot 2 gives
    // clip 2. In the parameter case a becomes 0x56 while c stays 0x34, hence 0x5634. In the attack
    // case the clip comes from clip_slot 2, while the stored slot is alt_slot 4. An equal motion
    // serial may move the enemy but does not take its motion word.
    const Case cases[] = {
        {"older motion serial changes nothing", [](EnemyUpdate& e) { e.motion_serial = 9; e.position[0] = 1.0f; e.clip_slot = 1; },
         1, 7.0f, 0, 0, 7, 0x1234, 0, 0, 100.0f},
        {"same serials refresh only the parameters", [](EnemyUpdate& e) { e.clip_param_b = 9; e.clip_param_a = 0x56; },
         1, 7.0f, 0, 0, 9, 0x5634, 0, 0, 100.0f},
        {"same serials and mode keep parameters unless they changed", [](EnemyUpdate& e) { e.clip_param_b = 9; },
         1, 7.0f, 0, 0, 9, 0x1234, 0, 0, 100.0f},
        {"same action serial with a new slot restarts", [](EnemyUpdate& e) { e.clip_slot = 1; },
         0, 0.0f, 0, 1, 7, 0x1234, 0, 0, 100.0f},
        {"same action serial with a new code restarts", [](EnemyUpdate& e) { e.action_code = 4; e.clip_slot = 2; e.clip_param_b = 3; },
         2, 0.0f, 0, 2, 3, 0x1234, 0, 0, 100.0f},
        {"same serials in posed mode hold the pose", [](EnemyUpdate& e) { e.mode = 3; e.clip_slot = 0; },
         1, 7.0f, 4, 0, 7, 0x1234, 0, 0, 100.0f},
        {"same serials with another mode choose again", [](EnemyUpdate& e) { e.mode = 2; },
         1, 7.0f, 3, 0, 7, 0x1234, 0, 0, 100.0f},
        {"newer action of kind 9 keeps its time", [](EnemyUpdate& e) { e.action_serial = 11; e.action_kind = 9; e.clip_param_b = 2; },
         1, 7.0f, 0, 0, 2, 0x1234, 0, 0, 100.0f},
        {"newer action restarts", [](EnemyUpdate& e) { e.action_serial = 11; e.action_kind = 7; },
         1, 0.0f, 2, 0, 7, 0x1234, 0, 0, 100.0f},
        {"newer attack plays its slot and keeps the sub-kind", [](EnemyUpdate& e) { e.action_serial = 11; e.action_kind = 6; e.alt_slot = 4; e.clip_slot = 2; },
         2, 0.0f, 1, 4, 7, 0x1234, 0, 0, 100.0f},
        {"older action is copied but plays on", [](EnemyUpdate& e) { e.action_serial = 3; e.clip_slot = 2; },
         1, 7.0f, 0, 0, 7, 0x1234, 0, 0, 100.0f},
        {"newer motion takes its words and marks a move", [](EnemyUpdate& e) { e.motion_serial = 11; e.motion_word = 0xAB; e.position[0] = 1.0f; },
         1, 7.0f, 0, 0, 7, 0x1234, 5, 0xAB, 1.0f},
        {"equal motion serial moves without its words", [](EnemyUpdate& e) { e.motion_word = 0xAB; e.heading[1] = 2.0f; },
         1, 7.0f, 0, 0, 7, 0x1234, 5, 0, 100.0f},
    };
    for (const Case& c : cases) {
        ActorField f;
        ASSERT_EQ(result_text(f.sync(true, true, {enemy(8)})), "ok");
        // A non-zero time separates the outcomes: 7 afterwards means that the clip played on, 0
        // that it restarted.
        f.scene.actors.enemies[0].anim_time = 7.0f;
        EnemyUpdate next = enemy(8);
        c.change(next);
        ASSERT_EQ(result_text(f.sync(true, true, {next})), "ok") << c.name;
        const FieldEnemy& e = f.scene.actors.enemies.at(0);
        EXPECT_EQ(e.clip, c.clip) << c.name;
        EXPECT_EQ(e.anim_time, c.anim_time) << c.name;
        EXPECT_EQ(e.state, c.state) << c.name;
        EXPECT_EQ(e.slot, c.slot) << c.name;
        EXPECT_EQ(e.clip_param_b, c.clip_param_b) << c.name;
        EXPECT_EQ(e.clip_params[0], c.clip_params) << c.name;
        EXPECT_EQ(e.moved, c.moved) << c.name;
        EXPECT_EQ(e.motion_word, c.motion_word) << c.name;
        EXPECT_EQ(e.update.position[0], c.copied_x) << c.name;
    }
}

// The sync stops at the first bad entry and returns its error, but what it added before that stays
// and is still sorted. The bad enemy itself must not be left half built in the list.
TEST(FieldEnemies, FailuresNameTheRowAndKeepEarlierEntriesSorted) {
    struct Case {
        EnemyUpdate entry;
        std::string error;
    };
    EnemyUpdate attack = enemy(50);
    // Kind 6 is an attack and needs a sub-kind in alt_slot, which enemy() leaves at its default.
    attack.action_kind = 6;
    EnemyUpdate no_clip = enemy(50);
    no_clip.clip_slot = 3;  // names a clip the scene lacks
    EnemyUpdate beyond = enemy(50);
    // The fake names four slots, so 200 lies past the end. It must give the same error as a slot
    // whose clip is absent, not read outside the list.
    beyond.clip_slot = 200;
    const Case cases[] = {
        {enemy(50, 9), "Lathrim enemy row 9 presentation is out of range"},
        {enemy(50, 2), "Lathrim enemy row 2 presentation is out of range"},
        {enemy(50, 3), "Lathrim enemy row 3: not found: broken"},
        {enemy(50, 4), "no trail rows"},
        {enemy(50, 5), "no breath row"},
        {no_clip, "Lathrim enemy row 0 has no selected animation"},
        {beyond, "Lathrim enemy row 0 has no selected animation"},
        {attack, "Lathrim enemy 50 attacks without an attack sub-kind"},
    };
    for (const Case& c : cases) {
        ActorField f;
        // The order given is 30, 20, bad, 10. Ids 20 and 30 survive in sorted order, and 10 is not
        // reached.
        EXPECT_EQ(result_text(f.sync(true, true, {enemy(30), enemy(20), c.entry, enemy(10)})), c.error);
        EXPECT_EQ(f.enemy_ids(), (std::vector<std::uint64_t>{20, 30})) << c.error;
    }

    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {enemy(8)})), "ok");
    // An enemy already in the field gets its clip on the update path, which has an error text of
    // its own. The newer action serial makes the sync choose a clip again, and slot 3 names one
    // that the scene lacks.
    EnemyUpdate lost = enemy(8);
    lost.action_serial = 11;
    lost.clip_slot = 3;
    EXPECT_EQ(result_text(f.sync(false, false, {enemy(9), lost})), "Lathrim selected body animation is unavailable");
}

// The marked entry ends the list: neither it nor enemy 3 behind it is created, and only id 1 is
// remembered as seen.
TEST(FieldEnemies, TheListEndsAtItsEndMark) {
    ActorField f;
    EnemyUpdate end = enemy(2);
    end.alive = ACTOR_LIST_END;
    ASSERT_EQ(result_text(f.sync(true, true, {enemy(1), end, enemy(3)})), "ok");
    EXPECT_EQ(f.enemy_ids(), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(f.scene.actors.enemy_seen_ids.size(), 1u);
}

// Dropping a chest or prop from a pruning update does not remove it at once. The first such sync
// starts the opening or breaking with its effects and cue, later ones wait, and the object leaves
// only when its finished flag is set.
TEST(FieldObjects, ChestsOpenAndPropsBreakWhenUnlistedAndLeaveOnceFinished) {
    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(3, 9), pickup(1, 0), pickup(2, 1)})), "ok");
    EXPECT_EQ(f.object_ids(), (std::vector<std::uint64_t>{1, 2, 3}));
    // Sorted by id, index 0 is the kind 0 chest and index 2 the kind 9 jar. They differ in sweep
    // lift, 30 against 50, and in collision mask.
    const FieldObject& chest = f.scene.actors.field_objects[0];
    EXPECT_EQ(chest.state, OBJECT_CLOSED);
    EXPECT_EQ(chest.clip, 0u);
    EXPECT_EQ(as_float(chest.collider.radius), 40.0f);
    EXPECT_EQ(as_float(chest.collider.sweep_lift), 30.0f);
    EXPECT_EQ(chest.collider.collide_mask, 0x8000u);
    EXPECT_EQ(chest.collider.id, 0x80000001u);
    const FieldObject& jar = f.scene.actors.field_objects[2];
    EXPECT_EQ(as_float(jar.collider.sweep_lift), 50.0f);
    EXPECT_EQ(jar.collider.collide_mask, 0x20000u);

    // Drops the load and model calls of the first sync, so that the next comparison sees only the
    // effects of retiring.
    f.calls.clear();
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(2, 1)})), "ok");
    // The chest's particle appears at its own z of 30. The jar's effects appear 50 higher, at 80,
    // which is as much as its sweep lift. Objects are retired in list order, the chest before the
    // jar.
    EXPECT_EQ(f.calls, (Calls{"particle 94 at z 30", "break 9 at z 80", "particle 110 at z 80"}));
    EXPECT_EQ(f.scene.actors.field_objects[0].state, OBJECT_OPENING);
    EXPECT_EQ(f.scene.actors.field_objects[0].clip, 1u);  // "ANM_xgbbox02"
    EXPECT_EQ(f.scene.actors.field_objects[0].ring_tag, OBJECT_RING_UNNAMED) << "the opening box turns its ring";
    EXPECT_EQ(as_float(f.scene.actors.field_objects[0].ring.position[2]), 30.0f);
    EXPECT_EQ(f.scene.actors.field_objects[2].state, OBJECT_BROKEN);
    EXPECT_EQ(f.scene.actors.field_objects[2].ring_tag, OBJECT_NO_RING) << "a breaking prop has none";
    ASSERT_EQ(f.scene.actors.cue_list.size(), 2u);
    EXPECT_EQ(f.scene.actors.cue_list[0], (FieldCue{73, {10.0f, 20.0f, 30.0f, 1.0f}, {0, 1}}));
    EXPECT_EQ(f.scene.actors.cue_list[1].code, 87u);

    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(2, 1)})), "ok");
    EXPECT_EQ(f.object_ids(), (std::vector<std::uint64_t>{1, 2, 3}));  // still playing out
    EXPECT_EQ(f.scene.actors.cue_list.size(), 2u);                      // and not retired twice
    // No clip is played in this test, so the flag is set by hand. The next sync drops both objects
    // and reports their colliders for removal, while the listed chest 2 stays.
    f.scene.actors.field_objects[0].finished = 1;
    f.scene.actors.field_objects[2].finished = 1;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(2, 1)})), "ok");
    EXPECT_EQ(f.object_ids(), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(f.removed_ids(), (std::vector<std::uint32_t>{0x80000001u, 0x80000003u}));
}

// Kinds 7 to 14 share cues in pairs, which matches 86 + (kind - 7) / 2 in whole numbers: kind 11
// gives 86 + 2 = 88. Each kind gets a fresh field, so exactly one cue is expected.
TEST(FieldObjects, EachPropKindBreaksWithItsCue) {
    const std::pair<std::uint8_t, std::uint32_t> cues[] = {{7, 86}, {8, 86}, {9, 87}, {10, 87},
                                                           {11, 88}, {12, 88}, {13, 89}, {14, 89}};
    for (const auto& [kind, cue] : cues) {
        ActorField f;
        ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(4, kind)})), "ok");
        ASSERT_EQ(result_text(f.sync(true, true, {}, {})), "ok");
        ASSERT_EQ(f.scene.actors.cue_list.size(), 1u);
        EXPECT_EQ(f.scene.actors.cue_list[0].code, cue) << int(kind);
    }
    EXPECT_EQ(room_prop_label(12), "Warrior's Body");
    // Kind 15 is the first past the room props and has no label.
    EXPECT_EQ(room_prop_label(15), std::nullopt);
}

// An object that is already leaving can be called back by an entry whose serial is equal or newer.
// An older one, here 4 against 5, must neither replace the stored entry nor close the chest again.
TEST(FieldObjects, ListedObjectsReturnToClosedAndOlderEntriesAreIgnored) {
    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(1, 0, 5)})), "ok");
    ASSERT_EQ(result_text(f.sync(true, true, {}, {})), "ok");
    ASSERT_EQ(f.scene.actors.field_objects[0].state, OBJECT_OPENING);

    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(1, 0, 4)})), "ok");
    EXPECT_EQ(f.scene.actors.field_objects[0].state, OBJECT_OPENING);
    EXPECT_EQ(f.scene.actors.field_objects[0].update.serial, 5u);

    FieldObject& fading = f.scene.actors.field_objects[0];  // as the frame leaves a chest fading out
    fading.state = OBJECT_FADING;
    fading.state_steps = 12;
    fading.state_frames = 40;
    fading.fade_level = 0.3f;
    fading.fade_mode = 2;
    fading.removal = 1;
    fading.removal_countdown = 1;
    // The serial is equal, so the entry is taken. The kind also changes from 0 to 8, and the
    // object must then switch to the shared model of the new kind.
    PickupUpdate again = pickup(1, 8, 5);
    ASSERT_EQ(result_text(f.sync(true, true, {}, {again})), "ok");
    const FieldObject& o = f.scene.actors.field_objects[0];
    EXPECT_EQ(o.state, OBJECT_CLOSED);
    EXPECT_EQ(o.state_steps, 0);
    EXPECT_EQ(o.state_frames, 0);
    EXPECT_EQ(o.fade_level, 1.0f);
    EXPECT_EQ(o.fade_mode, 0);
    EXPECT_EQ(o.removal, 0);
    EXPECT_EQ(o.removal_countdown, 0);
    EXPECT_EQ(o.update.kind, 8);
    EXPECT_EQ(o.model, f.scene.actors.treasure_models.at(8));

    // The fake now has kind 8's container without clips, and clearing the cache forces a new load.
    // The empty sync first makes the object leave, so that relisting it has to look up a closed
    // clip again. That path reports a different error from the one for a newly made object.
    f.models->containers["xgbbutt0"] = scene_with_clips({});
    f.scene.actors.treasure_models.clear();
    ASSERT_EQ(result_text(f.sync(true, true, {}, {})), "ok");
    EXPECT_EQ(result_text(f.sync(true, true, {}, {pickup(1, 8, 6)})), "Lathrim live chest/prop closed animation missing");
}

// Models are cached by kind, not by container. Kinds 1 and 0 both load xgbbox0 and make the same
// named model, yet each gets its own instance, because kind 1 has another palette bound to it.
TEST(FieldObjects, TreasureModelsAreSharedPerKindAndTheirFailuresNamed) {
    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(1, 1), pickup(2, 1), pickup(3, 0), pickup(4, 0)})), "ok");
    const auto& o = f.scene.actors.field_objects;
    EXPECT_EQ(o[0].model, o[1].model);
    EXPECT_EQ(o[2].model, o[3].model);
    EXPECT_NE(o[0].model, o[2].model);
    EXPECT_EQ(f.calls, (Calls{"load xgbbox0", "model CMP_xgbbox00", "palette MAT_clut CLT_xgbbox00c1", "load xgbbox0",
                              "model CMP_xgbbox00"}));

    struct Case {
        std::uint8_t kind;
        // Applied to the fake before the first sync, so that the failure happens while the object
        // is being created.
        void (*breaking)(RecordingModels&);
        std::string error;
    };
    // Besides broken assets, the table tries kinds at the edges of the accepted ones: 2 follows
    // the two chests, and 6 and 15 enclose the props. Kinds 21 and 38 are refused too, while 22,
    // 30, 31 and 37 reach the food builder elsewhere in these tests.
    const Case cases[] = {
        {9, [](RecordingModels& m) { m.containers.erase("xgbpot1"); }, "Lathrim treasure asset: not found: xgbpot1"},
        {9, [](RecordingModels& m) { m.broken_models.insert("CMP_xgbpot1"); }, "Lathrim treasure row 9: not found: CMP_xgbpot1"},
        {1, [](RecordingModels& m) { m.palette_fails = true; }, "Lathrim risky chest palette: not found: CLT_xgbbox00c1"},
        {8, [](RecordingModels& m) { m.containers["xgbbutt0"] = scene_with_clips({}); }, "Lathrim treasure row 8 has no closed animation"},
        {15, [](RecordingModels&) {}, "Lathrim pickup row 15 is not a box or room prop"},
        {2, [](RecordingModels&) {}, "Lathrim pickup row 2 is not a box or room prop"},
        {6, [](RecordingModels&) {}, "Lathrim pickup row 6 is not a box or room prop"},
        {21, [](RecordingModels&) {}, "Lathrim pickup row 21 is not a box or room prop"},
        {38, [](RecordingModels&) {}, "Lathrim pickup row 38 is not a box or room prop"},
        {255, [](RecordingModels&) {}, "Lathrim pickup row 255 is not a box or room prop"},
    };
    for (const Case& c : cases) {
        ActorField g;
        c.breaking(*g.models);
        // Object 7 comes before the bad entry and is kept; object 1 comes after it and is never
        // made.
        EXPECT_EQ(result_text(g.sync(true, true, {}, {pickup(7, 0), pickup(3, c.kind), pickup(1, 0)})), c.error);
        EXPECT_EQ(g.object_ids(), (std::vector<std::uint64_t>{7})) << c.error;
    }

    ActorField g;
    // A box without its opening clip can still be created, as only the closed clip is needed then.
    // The error appears when the chest is retired and the opening has to play.
    g.models->containers["xgbbox0"] = scene_with_clips({"ANM_xgbbox00"});
    ASSERT_EQ(result_text(g.sync(true, true, {}, {pickup(1, 0)})), "ok");
    EXPECT_EQ(result_text(g.sync(true, true, {}, {})), "Lathrim treasure row 0 has no opening animation");
}

// Food follows the same listing and serial rules as chests but marks itself as vanishing instead
// of changing a state. Inactive food is passed over when it goes unlisted, and a newer entry
// starts it afresh.
TEST(FoodPickups, VanishWhenUnlistedLeaveOnceFinishedAndInactiveOnesRestart) {
    ActorField f;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(5, 22), pickup(6, 30), pickup(7, 31)})), "ok");
    // Refers to the list itself rather than an element, so it stays usable while syncs add and
    // remove pickups.
    auto& food = f.scene.actors.food_pickups;
    ASSERT_EQ(food.size(), 3u);
    food[1].inactive = 1;
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(7, 31)})), "ok");
    EXPECT_EQ(food[0].vanishing, 1);
    EXPECT_EQ(food[1].vanishing, 0);  // inactive
    EXPECT_EQ(food[2].vanishing, 0);  // listed
    food[0].finished = 1;
    // Only finished food 5 is removed. Food 6 is listed, though with an older serial, and food 7
    // is now unlisted but has not finished, so two remain.
    ASSERT_EQ(result_text(f.sync(true, true, {}, {pickup(6, 30, 0)})), "ok");
    ASSERT_EQ(food.size(), 2u);
    EXPECT_EQ(food[0].update.id, 6u);

    food[0].vanishing = 1;
    food[0].finished = 1;
    // A leftover value that the restart must clear. The motion expected below has only its start
    // set, taken from the entry's second point.
    food[0].motion.rotation = 3.0f;
    ASSERT_EQ(result_text(f.sync(false, false, {}, {pickup(6, 30, 2)})), "ok");
    EXPECT_EQ(food[0].update.serial, 2u);
    EXPECT_EQ(food[0].motion, (FoodMotion{.start = {1.0f, 2.0f, 3.0f, 1.0f}}));
    EXPECT_EQ(food[0].vanishing, 0);
    EXPECT_EQ(food[0].finished, 0);

    ASSERT_EQ(result_text(f.sync(false, false, {}, {pickup(6, 30, 1)})), "ok");
    EXPECT_EQ(food[0].update.serial, 2u);
    // Unlike the chest errors, the food builder's text reaches the caller with nothing added.
    EXPECT_EQ(result_text(f.sync(false, false, {}, {pickup(8, 37)})), "not found: ANM_xgfood15");
}

}  // namespace
}  // namespace ostwend::client
