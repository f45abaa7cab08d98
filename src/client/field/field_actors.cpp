#include "client/field/field_actors.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/stable_order.hpp"
#include "data/native/host_single.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/character/foe.hpp"
#include "world/character/model_instance.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace ostwend::client {
namespace {

constexpr std::uint8_t KIND_CHEST = 0;
constexpr std::uint8_t KIND_RISKY_CHEST = 1;
constexpr std::uint8_t FIRST_PROP_KIND = 7;
constexpr std::uint8_t LAST_PROP_KIND = 14;
constexpr std::uint8_t FIRST_FOOD_KIND = 22;
constexpr std::uint8_t LAST_FOOD_KIND = 37;

constexpr std::uint8_t ACTION_ATTACK = 6;
constexpr std::uint8_t ACTION_KIND_7 = 7;
constexpr std::uint8_t ACTION_CONTINUE = 9;
constexpr std::uint8_t MODE_DEAD = 2;
constexpr std::uint8_t MODE_POSED = 3;

constexpr std::uint32_t ACTOR_CLIP_RATE = 0x100;
constexpr std::uint32_t CUE_CHEST_OPEN = 73;
constexpr std::uint32_t PARTICLE_CHEST_OPEN = 94;
constexpr std::uint32_t PARTICLE_PROP_BREAK = 110;
constexpr float PROP_BREAK_RAISE = 50.0f;

constexpr std::string_view CHEST_CONTAINER = "xgbbox0";
constexpr std::string_view CHEST_MODEL = "CMP_xgbbox00";
constexpr std::string_view CHEST_CLOSED_CLIP = "ANM_xgbbox00";
constexpr std::string_view CHEST_OPENING_CLIP = "ANM_xgbbox02";
constexpr std::string_view RISKY_TEXTURE = "MAT_clut";
constexpr std::string_view RISKY_PALETTE = "CLT_xgbbox00c1";

struct RoomProp {
    std::string_view container;
    std::string_view label;
    std::uint32_t break_cue;
};

constexpr std::array<RoomProp, LAST_PROP_KIND - FIRST_PROP_KIND + 1> ROOM_PROPS{{
    {"xgbcont0", "Wooden Box", 86},
    {"xgbbutt0", "Barrel", 86},
    {"xgbpot1", "Jar", 87},
    {"xgbpot0", "Urn", 87},
    {"xgbske1", "Skeleton", 88},
    {"xgbske0", "Warrior's Body", 88},
    {"xgbegg0", "Egg", 89},
    {"xgbegg1", "Small Eggs", 89},
}};

bool is_chest(std::uint8_t kind) { return kind == KIND_CHEST || kind == KIND_RISKY_CHEST; }
bool is_prop(std::uint8_t kind) { return kind >= FIRST_PROP_KIND && kind <= LAST_PROP_KIND; }
bool is_food(std::uint8_t kind) { return kind >= FIRST_FOOD_KIND && kind <= LAST_FOOD_KIND; }

std::string not_a_box(std::uint8_t kind) { return fmt::format("Lathrim pickup row {} is not a box or room prop", kind); }

std::string closed_clip_name(std::uint8_t kind) {
    if (is_chest(kind)) return std::string{CHEST_CLOSED_CLIP};
    return fmt::format("ANM_{}", ROOM_PROPS[kind - FIRST_PROP_KIND].container);
}

std::uint32_t actor_collider_id(std::uint64_t id) { return static_cast<std::uint32_t>(id) | 0x80000000u; }

data::NativeVec4 native_point(const std::array<float, 4>& p) {
    data::NativeVec4 out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = data::native_word(p[i]);
    return out;
}

// Bit patterns, so that a NaN the server repeats does not count as a move.
bool same_bits(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return std::bit_cast<std::array<std::uint32_t, 4>>(a) == std::bit_cast<std::array<std::uint32_t, 4>>(b);
}

std::optional<std::uint32_t> find_clip(const world::SharedScene& scene, std::string_view name) {
    if (!scene) return std::nullopt;
    const auto it = scene->clip_by_name.find(std::string{name});
    if (it == scene->clip_by_name.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> slot_clip(const FieldEnemyModel& model, std::uint8_t slot) {
    const std::string_view name = slot < model.clip_names.size() ? std::string_view{model.clip_names[slot]} : "";
    return find_clip(model.scene, name);
}

void restart_enemy_clip(FieldEnemy& enemy) {
    enemy.anim_time = 0.0f;
    enemy.clip_time = 0;
    enemy.high_water = 0;
}

std::uint32_t packed_clip_param(const EnemyUpdate& entry) {
    return (static_cast<std::uint32_t>(entry.clip_param_a) << 8) | entry.clip_param_c;
}

std::string attack_without_sub_kind(const EnemyUpdate& entry) {
    return fmt::format("Lathrim enemy {} attacks without an attack sub-kind", entry.id);
}

// The state and slot a newly chosen clip gives.
std::expected<void, std::string> set_state_for(FieldEnemy& enemy, const EnemyUpdate& entry) {
    if (entry.action_kind == ACTION_ATTACK) {
        if (!entry.alt_slot) return std::unexpected(attack_without_sub_kind(entry));
        enemy.state = ENEMY_STATE_ATTACKING;
        enemy.slot = *entry.alt_slot;
        return {};
    }
    if (entry.action_kind == ACTION_KIND_7)
        enemy.state = ENEMY_STATE_KIND_7;
    else if (entry.mode == MODE_DEAD)
        enemy.state = ENEMY_STATE_DEAD;
    else
        enemy.state = ENEMY_STATE_PLAIN;
    enemy.slot = entry.clip_slot;
    return {};
}

void take_clip_params(FieldEnemy& enemy, const EnemyUpdate& entry) {
    enemy.clip_params = {packed_clip_param(entry), packed_clip_param(entry)};
    enemy.clip_param_b = entry.clip_param_b;
}

std::expected<void, std::string> choose_clip(FieldEnemy& enemy, const EnemyUpdate& entry) {
    if (entry.mode == MODE_POSED) {
        enemy.state = ENEMY_STATE_POSED;
        return {};
    }
    const auto clip = slot_clip(*enemy.model, entry.clip_slot);
    if (!clip) return std::unexpected(std::string{"Lathrim selected body animation is unavailable"});
    if (auto set = set_state_for(enemy, entry); !set) return set;
    enemy.clip = *clip;
    take_clip_params(enemy, entry);
    return {};
}

std::expected<void, std::string> update_enemy(FieldEnemy& enemy, const EnemyUpdate& entry) {
    EnemyUpdate& held = enemy.update;
    if (entry.motion_serial < held.motion_serial) return {};
    if (!same_bits(entry.position, held.position) || !same_bits(entry.heading, held.heading)) enemy.moved = 5;
    if (entry.motion_serial > held.motion_serial) {
        enemy.motion_word = entry.motion_word;
        enemy.motion_byte = entry.motion_byte;
    }
    const bool slot_changed = enemy.state != ENEMY_STATE_POSED && enemy.slot != entry.clip_slot;
    const bool params_changed = entry.action_serial != held.action_serial ||
                                entry.clip_param_a != held.clip_param_a || entry.clip_param_c != held.clip_param_c;
    const bool code_changed = entry.action_code != held.action_code;
    const std::uint8_t previous_mode = held.mode;
    held = entry;

    if (entry.action_serial < enemy.anim_serial) return {};
    if (entry.action_serial > enemy.anim_serial) {
        enemy.anim_serial = entry.action_serial;
        if (slot_changed || code_changed || entry.action_kind != ACTION_CONTINUE) restart_enemy_clip(enemy);
        return choose_clip(enemy, entry);
    }
    if (slot_changed || code_changed) {
        restart_enemy_clip(enemy);
        return choose_clip(enemy, entry);
    }
    if (entry.mode == MODE_POSED) {
        enemy.state = ENEMY_STATE_POSED;
        return {};
    }
    if (entry.mode == previous_mode) {
        enemy.clip_param_b = entry.clip_param_b;
        if (params_changed) enemy.clip_params = {packed_clip_param(entry), packed_clip_param(entry)};
        return {};
    }
    return choose_clip(enemy, entry);
}

std::uint64_t enemy_model_key(std::uint32_t row, bool variant) {
    return (static_cast<std::uint64_t>(row) << 1) | (variant ? 1u : 0u);
}

std::expected<void, std::string> add_enemy(ActorLists& scene, const EnemyUpdate& entry) {
    FieldActors& actors = scene.actors;
    if (entry.row >= actors.enemy_rows.size() || !actors.enemy_rows[entry.row].presented)
        return std::unexpected(fmt::format("Lathrim enemy row {} presentation is out of range", entry.row));
    const FieldEnemyRow& row = actors.enemy_rows[entry.row];
    const bool variant = enemy_variant(entry);
    auto& shared = actors.enemy_models[enemy_model_key(entry.row, variant)];
    if (!shared) {
        std::expected<FieldEnemyModel, std::string> built = std::unexpected(std::string{"no scene source"});
        if (actors.models) built = actors.models->build_enemy_model(row, entry.row);
        if (!built) {
            actors.enemy_models.erase(enemy_model_key(entry.row, variant));
            return std::unexpected(fmt::format("Lathrim enemy row {}: {}", entry.row, built.error()));
        }
        shared = std::make_shared<const FieldEnemyModel>(std::move(*built));
    }
    FieldEnemy enemy;
    enemy.model = shared;
    const auto clip = slot_clip(*enemy.model, entry.clip_slot);
    if (!clip) return std::unexpected(fmt::format("Lathrim enemy row {} has no selected animation", entry.row));
    enemy.clip = *clip;
    take_clip_params(enemy, entry);
    if (entry.mode == MODE_POSED) {
        enemy.state = ENEMY_STATE_POSED;
        enemy.slot = entry.clip_slot;
    } else if (auto set = set_state_for(enemy, entry); !set) {
        return set;
    }
    auto trails = actors.effects->build_enemy_trails(row.model_name, *enemy.model);
    if (!trails) return std::unexpected(std::move(trails.error()));
    auto breath = actors.effects->build_enemy_breath(row, *enemy.model);
    if (!breath) return std::unexpected(std::move(breath.error()));
    enemy.trails = std::move(*trails);
    enemy.breath = std::move(*breath);
    enemy.bone_words.assign(row.bone_count, 0);
    enemy.update = entry;
    enemy.anim_serial = entry.action_serial;
    enemy.motion_word = entry.motion_word;
    enemy.motion_byte = entry.motion_byte;
    enemy.collider.position = native_point(entry.position);
    enemy.collider.radius = data::native_word(enemy.model->extents[0]);
    enemy.collider.sweep_lift = data::native_word(row.height);
    enemy.collider.id = actor_collider_id(entry.id);
    enemy.scale = variant && row.variant_word != 1 ? 1.5f : 1.0f;
    enemy.position = {entry.position[0], entry.position[1], entry.position[2]};
    enemy.facing = entry.heading[2];
    actors.enemies.push_back(std::move(enemy));
    return {};
}

world::DynamicCollider object_collider(const PickupUpdate& entry) {
    world::DynamicCollider c;
    c.position = native_point(entry.position);
    c.radius = data::native_word(40.0f);
    c.sweep_lift = data::native_word(is_chest(entry.kind) ? 30.0f : 50.0f);
    c.push = {data::NativeFloat{0xFFFFFFFFu}, data::NativeFloat{0xFFFFFFFFu}, {}, {}};
    c.collide_mask = is_chest(entry.kind) ? 0x8000u : 0x20000u;
    c.id = actor_collider_id(entry.id);
    return c;
}

FieldCue cue_at(std::uint32_t code, const std::array<float, 4>& position) {
    return FieldCue{.code = code, .position = position, .flags = {0, 1}};
}

std::expected<void, std::string> retire_object(ActorLists& scene, FieldObject& object) {
    FieldActors& actors = scene.actors;
    const std::uint8_t kind = object.update.kind;
    const data::NativeVec4 position = native_point(object.update.position);
    if (is_chest(kind)) {
        const auto clip = find_clip(object.model ? object.model->scene : nullptr, CHEST_OPENING_CLIP);
        if (!clip) return std::unexpected(fmt::format("Lathrim treasure row {} has no opening animation", kind));
        object.clip = *clip;
        object.clip_time = 0;
        object.clip_rate = ACTOR_CLIP_RATE;
        object.state = OBJECT_OPENING;
        object.words = {0, 1};
        // The opening box turns its ring round the chest.
        object.ring = start_orbit_ring(position);
        object.ring_tag = OBJECT_RING_UNNAMED;
        object.ring_id = 0;
        object.ring_quads.reset();
        actors.cue_list.push_back(cue_at(CUE_CHEST_OPEN, object.update.position));
        actors.effects->spawn_particle(PARTICLE_CHEST_OPEN, position);
        return {};
    }
    object.state = OBJECT_BROKEN;
    data::NativeVec4 raised = position;
    raised[2] = data::native_plus(raised[2], data::native_word(PROP_BREAK_RAISE));
    actors.effects->start_prop_break(kind, raised);
    actors.effects->spawn_particle(PARTICLE_PROP_BREAK, raised);
    if (is_prop(kind)) actors.cue_list.push_back(cue_at(ROOM_PROPS[kind - FIRST_PROP_KIND].break_cue, object.update.position));
    return {};
}

std::expected<void, std::string> take_food(ActorLists& scene, const PickupUpdate& entry) {
    FieldActors& actors = scene.actors;
    const auto it = std::find_if(actors.food_pickups.begin(), actors.food_pickups.end(),
                                 [&](const FoodPickup& f) { return f.update.id == entry.id; });
    if (it == actors.food_pickups.end()) {
        auto built = actors.effects->build_food_pickup(entry);
        if (!built) return std::unexpected(std::move(built.error()));
        actors.food_pickups.push_back(std::move(*built));
        return {};
    }
    if (entry.serial < it->update.serial) return {};
    it->update = entry;
    if (it->inactive != 0) {
        it->motion = FoodMotion{.start = entry.second};
        it->vanishing = 0;
        it->finished = 0;
    }
    return {};
}

// A listed object closes again: the fade, counters and removal of its opening or break start over.
void reset_object_presentation(FieldObject& object) {
    object.high_water = 0;
    object.clip_ended = 0;
    object.fade_level = 1.0f;
    object.fade_mode = 0;
    object.state_steps = 0;
    object.state_frames = 0;
    object.removal = 0;
    object.removal_countdown = 0;
}

std::expected<void, std::string> take_object(ActorLists& scene, const PickupUpdate& entry) {
    if (!is_chest(entry.kind) && !is_prop(entry.kind)) return std::unexpected(not_a_box(entry.kind));
    FieldActors& actors = scene.actors;
    const auto it = std::find_if(actors.field_objects.begin(), actors.field_objects.end(),
                                 [&](const FieldObject& o) { return o.update.id == entry.id; });
    if (it != actors.field_objects.end()) {
        if (it->update.serial > entry.serial) return {};
        if (it->update.kind != entry.kind || it->state != OBJECT_CLOSED) {
            auto model = treasure_model(scene.actors, entry.kind);
            if (!model) return std::unexpected(std::move(model.error()));
            const auto clip = find_clip((*model)->scene, closed_clip_name(entry.kind));
            if (!clip) return std::unexpected(std::string{"Lathrim live chest/prop closed animation missing"});
            it->model = std::move(*model);
            it->clip = *clip;
            it->clip_time = 0;
            it->clip_rate = ACTOR_CLIP_RATE;
            it->state = OBJECT_CLOSED;
            it->collider = object_collider(entry);
            reset_object_presentation(*it);
        }
        it->update = entry;
        return {};
    }
    auto model = treasure_model(scene.actors, entry.kind);
    if (!model) return std::unexpected(std::move(model.error()));
    const auto clip = find_clip((*model)->scene, closed_clip_name(entry.kind));
    if (!clip) return std::unexpected(fmt::format("Lathrim treasure row {} has no closed animation", entry.kind));
    FieldObject object;
    object.update = entry;
    object.model = std::move(*model);
    object.clip = *clip;
    object.collider = object_collider(entry);
    actors.field_objects.push_back(std::move(object));
    return {};
}

template <class Actor>
void sort_by_signed_id(std::vector<Actor>& list) {
    stable_order(list.begin(), list.end(), [](const Actor& a, const Actor& b) {
        return static_cast<std::int64_t>(a.update.id) < static_cast<std::int64_t>(b.update.id);
    });
}

// Both lists stay in id order on every exit, a failure's included.
class SortedOnExit {
public:
    explicit SortedOnExit(FieldActors& actors) : actors_(actors) {}
    SortedOnExit(const SortedOnExit&) = delete;
    SortedOnExit& operator=(const SortedOnExit&) = delete;
    ~SortedOnExit() {
        sort_by_signed_id(actors_.enemies);
        sort_by_signed_id(actors_.field_objects);
    }

private:
    FieldActors& actors_;
};

class SceneActorModels final : public ActorModelLoader {
public:
    explicit SceneActorModels(std::shared_ptr<world::SceneResourceCache> cache) : cache_(std::move(cache)) {}

    std::expected<world::SharedScene, std::string> load_container(std::string_view member) override {
        auto scene = world::cached_scene_resource(*cache_, member);
        if (!scene) return std::unexpected(scene.error().text());
        return std::move(*scene);
    }
    std::expected<std::shared_ptr<world::ModelInstance>, std::string> new_model(const world::SharedScene& scene,
                                                                                std::string_view name) override {
        auto instance = world::new_model_instance(scene, name);
        if (!instance) return std::unexpected(instance.error().text());
        return std::make_shared<world::ModelInstance>(std::move(*instance));
    }
    std::expected<void, std::string> bind_palette(world::ModelInstance& model, std::string_view texture,
                                                  std::string_view palette) override {
        auto bound = world::bind_clut_textures(model, texture, palette);
        if (!bound) return std::unexpected(bound.error().text());
        return {};
    }
    std::expected<FieldEnemyModel, std::string> build_enemy_model(const FieldEnemyRow& row,
                                                                  std::uint32_t row_index) override {
        const world::EnemyTableRow table_row{.model_file = row.model_name, .palette = {}, .names = row.clip_names,
                                             .presentation_count = row.presented ? 1u : 0u, .kept_word = 0};
        auto built = world::build_enemy_model(*cache_, table_row, row_index);
        if (!built) return std::unexpected(built.error().text());
        FieldEnemyModel model;
        model.scene = built->instance.body.scene;
        model.clip_names = built->names;
        model.model = std::make_shared<world::EnemyModel>(std::move(*built));
        return model;
    }

private:
    std::shared_ptr<world::SceneResourceCache> cache_;
};

}  // namespace

std::unique_ptr<ActorModelLoader> scene_actor_models(std::shared_ptr<world::SceneResourceCache> cache) {
    return std::make_unique<SceneActorModels>(std::move(cache));
}

std::optional<std::uint32_t> enemy_slot_clip(const FieldEnemyModel& model, std::uint8_t slot) {
    return slot_clip(model, slot);
}

std::string_view treasure_closed_clip(std::uint8_t kind) {
    static constexpr std::array<std::string_view, LAST_PROP_KIND - FIRST_PROP_KIND + 1> names{
        "ANM_xgbcont0", "ANM_xgbbutt0", "ANM_xgbpot1", "ANM_xgbpot0",
        "ANM_xgbske1",  "ANM_xgbske0",  "ANM_xgbegg0", "ANM_xgbegg1"};
    return is_prop(kind) ? names[kind - FIRST_PROP_KIND] : CHEST_CLOSED_CLIP;
}

std::optional<std::string_view> room_prop_label(std::uint8_t kind) {
    if (!is_prop(kind)) return std::nullopt;
    return ROOM_PROPS[kind - FIRST_PROP_KIND].label;
}

bool enemy_variant(const EnemyUpdate& entry) {
    return entry.look[0] == 1 && (entry.look[4] & 1u) != 0 && entry.look[5] == 2;
}

std::expected<std::shared_ptr<const TreasureModel>, std::string> treasure_model(FieldActors& actors, std::uint8_t kind) {
    if (const auto found = actors.treasure_models.find(kind); found != actors.treasure_models.end())
        return found->second;
    if (!is_chest(kind) && !is_prop(kind)) return std::unexpected(not_a_box(kind));
    if (!actors.models) return std::unexpected(std::string{"Lathrim treasure asset: no scene source"});
    const std::string_view container = is_chest(kind) ? CHEST_CONTAINER : ROOM_PROPS[kind - FIRST_PROP_KIND].container;
    auto scene_resource = actors.models->load_container(container);
    if (!scene_resource) return std::unexpected(fmt::format("Lathrim treasure asset: {}", scene_resource.error()));
    const std::string model_name = is_chest(kind) ? std::string{CHEST_MODEL} : fmt::format("CMP_{}", container);
    auto instance = actors.models->new_model(*scene_resource, model_name);
    if (!instance) return std::unexpected(fmt::format("Lathrim treasure row {}: {}", kind, instance.error()));
    if (kind == KIND_RISKY_CHEST)
        if (auto bound = actors.models->bind_palette(**instance, RISKY_TEXTURE, RISKY_PALETTE); !bound)
            return std::unexpected(fmt::format("Lathrim risky chest palette: {}", bound.error()));
    auto model = std::make_shared<const TreasureModel>(TreasureModel{std::move(*scene_resource), std::move(*instance)});
    actors.treasure_models.emplace(kind, model);
    return model;
}

std::expected<void, std::string> sync_field_actors(FieldScene& scene, bool full, bool prune,
                                                   std::span<const EnemyUpdate> enemies,
                                                   std::span<const PickupUpdate> objects) {
    ActorLists lists{scene.actors, scene.removed_colliders};
    return sync_field_actors(lists, full, prune, enemies, objects);
}

std::expected<void, std::string> sync_field_actors(ActorLists scene, bool full, bool prune,
                                                   std::span<const EnemyUpdate> enemies,
                                                   std::span<const PickupUpdate> objects) {
    FieldActors& actors = scene.actors;
    const SortedOnExit sorted{actors};
    const auto enemy_end = std::find_if(enemies.begin(), enemies.end(),
                                        [](const EnemyUpdate& e) { return e.alive == ACTOR_LIST_END; });
    const auto object_end = std::find_if(objects.begin(), objects.end(),
                                         [](const PickupUpdate& o) { return o.presence == ACTOR_LIST_END; });
    enemies = enemies.first(static_cast<std::size_t>(enemy_end - enemies.begin()));
    objects = objects.first(static_cast<std::size_t>(object_end - objects.begin()));

    if (full) {
        actors.enemy_seen_ids.clear();
        actors.object_seen_ids.clear();
    }
    for (const EnemyUpdate& e : enemies) actors.enemy_seen_ids.insert(e.id);
    for (const PickupUpdate& o : objects) actors.object_seen_ids.insert(o.id);

    if (prune) {
        std::erase_if(actors.enemies, [&](const FieldEnemy& e) {
            if (actors.enemy_seen_ids.contains(e.update.id)) return false;
            scene.removed_colliders.push_back(e.collider);
            return true;
        });
    }
    for (const EnemyUpdate& entry : enemies) {
        const auto it = std::find_if(actors.enemies.begin(), actors.enemies.end(),
                                     [&](const FieldEnemy& e) { return e.update.id == entry.id; });
        auto applied = it != actors.enemies.end() ? update_enemy(*it, entry) : add_enemy(scene, entry);
        if (!applied) return applied;
    }
    sort_by_signed_id(actors.enemies);

    if (prune) {
        for (FieldObject& object : actors.field_objects) {
            if (object.state != OBJECT_CLOSED || actors.object_seen_ids.contains(object.update.id)) continue;
            if (auto retired = retire_object(scene, object); !retired) return retired;
        }
        std::erase_if(actors.field_objects, [&](const FieldObject& o) {
            if (actors.object_seen_ids.contains(o.update.id) || o.finished != 1) return false;
            scene.removed_colliders.push_back(o.collider);
            return true;
        });
        for (FoodPickup& food : actors.food_pickups)
            if (!actors.object_seen_ids.contains(food.update.id) && food.inactive == 0) food.vanishing = 1;
        std::erase_if(actors.food_pickups, [&](const FoodPickup& f) {
            return !actors.object_seen_ids.contains(f.update.id) && f.finished == 1;
        });
    }
    for (const PickupUpdate& entry : objects) {
        auto applied = is_food(entry.kind) ? take_food(scene, entry) : take_object(scene, entry);
        if (!applied) return applied;
    }
    return {};
}

}  // namespace ostwend::client
