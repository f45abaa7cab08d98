#pragma once

// The field's enemies, chests, room props and food pickups kept in step with the server's lists: created with
// their models, clips and colliders, updated by newer entries and retired when the server stops listing them.

#include "client/effects/ring/orbit_ring.hpp"
#include "client/field/id_set.hpp"
#include "data/native/native_matrix.hpp"
#include "world/collision/collision_types.hpp"
#include "world/model/scene_cache.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::world {
struct ModelInstance;
struct EnemyModel;
}
namespace ostwend::data {
struct OfflineTables;
}

namespace ostwend::client {

struct FieldScene;

/// One entry of the server's enemy list.
struct EnemyUpdate {
    std::array<float, 4> position{};
    std::array<float, 4> heading{};
    std::array<std::uint8_t, 16> look{};  // bytes 0, 4 and 5 select the variant
    std::array<std::uint8_t, 8> info{};
    std::uint64_t id = 0;
    std::uint64_t motion_serial = 0;
    std::uint64_t action_serial = 0;
    std::uint32_t row = 0;
    std::uint32_t word_a = 0;
    std::int32_t vitality = 0;
    std::uint32_t word_b = 0;
    std::int32_t action_code = 0;
    std::uint32_t motion_word = 0;
    std::uint16_t clip_param_a = 0;
    std::uint16_t clip_param_b = 0;
    std::uint8_t effect = 0;  // the online effect type, 255: none
    std::uint8_t mode = 0;  // 0 alive, 1 dying, 2 dead, 3 posed only
    std::uint8_t motion_byte = 0;
    std::uint8_t action_kind = 0;
    std::uint8_t clip_param_c = 0;
    std::uint8_t clip_slot = 0;
    std::optional<std::uint8_t> element;
    std::optional<std::uint8_t> alt_slot;
    std::uint8_t alive = 1;  // 2 ends the list
    std::uint8_t byte_b = 0;
    friend bool operator==(const EnemyUpdate&, const EnemyUpdate&) = default;
};

/// One entry of the server's object list: a chest, a room prop or food.
struct PickupUpdate {
    std::array<float, 4> position{};
    std::array<float, 4> second{};
    std::uint64_t id = 0;
    std::uint64_t serial = 0;
    std::uint8_t kind = 0;
    std::uint8_t presence = 1;  // 2 ends the list
    std::array<std::uint8_t, 14> block{};
    std::uint64_t word = 0;
    friend bool operator==(const PickupUpdate&, const PickupUpdate&) = default;
};

inline constexpr std::uint8_t ACTOR_LIST_END = 2;

/// The enemy table's row as the field presents it.
struct FieldEnemyRow {
    std::string model_name;              // bytes: the model file name with its extension
    std::vector<std::string> clip_names;  // bytes, by clip slot
    std::uint32_t bone_count = 0;
    float height = 0.0f;
    std::uint32_t variant_word = 0;  // 1: the variant keeps the plain scale
    bool presented = false;          // the row has a presentation row
    std::uint32_t class_flags = 0;   // bits 0 and 1 keep the enemy from being targeted
    std::uint32_t element_flags = 0;
    std::array<std::int16_t, 6> affinities{};

    // Presentation
    float reach = 0.0f;  // the interaction radius of its enemies
    std::uint32_t dust_profile = 0;
    std::uint32_t sound_table = 0;  // index into the field's enemy sound tables
    std::array<std::uint32_t, 6> hit_flags{};  // by slot
};

/// One entry of an enemy sound table, by clip event value; kind 2 stands for no sound.
struct EnemySoundEntry {
    std::uint16_t code = 0;
    std::uint8_t kind = 2;
    std::uint8_t flag = 0;
};

/// A loaded enemy model shared by every enemy of one (row, variant).
struct FieldEnemyModel {
    world::SharedScene scene;                // where its clips are looked up
    std::vector<std::string> clip_names;     // by clip slot
    std::array<float, 2> extents{};          // radius, then the second extent
    std::shared_ptr<world::EnemyModel> model;  // the presentation's own model, posed by every draw
    std::uint32_t reach_flags = 0;           // the interaction flags of its model
};

/// A loaded chest or prop model shared by every object of one kind.
struct TreasureModel {
    world::SharedScene scene;
    std::shared_ptr<world::ModelInstance> instance;
};

/// The trails and the breath state an enemy owns; their builders fill them.
class EnemyTrails {
public:
    virtual ~EnemyTrails() = default;
};
class EnemyBreath {
public:
    virtual ~EnemyBreath() = default;
};

/// The moving part of a food pickup.
struct FoodMotion {
    std::array<float, 4> start{};
    std::array<float, 4> scale{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<std::uint32_t, 2> timers{};
    float rotation = 0.0f;
    friend bool operator==(const FoodMotion&, const FoodMotion&) = default;
};

struct BreakableObject;
struct FoodPickup {
    PickupUpdate update;
    FoodMotion motion;
    std::shared_ptr<BreakableObject> object;  // the food's model, clip and motion; none when not built
    std::uint8_t inactive = 0;  // no label, no targeting
    std::uint8_t vanishing = 0;
    std::uint8_t finished = 0;  // set by the frame once the exit has played out
};

/// A tint an event sets on an enemy or a character: four signed 16-bit components, the first lowest.
struct TintPair {
    std::uint32_t active = 0;  // 1 while set
    std::uint64_t tint = 0;
    std::uint8_t life_state = 0;  // the character's state byte from the area snapshots (4 down)
    std::uint8_t blend_on = 0;    // the tint's blend, kept by the frame's tint step
    std::uint32_t blend = 0;      // alpha byte, then the three colour bytes
    friend bool operator==(const TintPair&, const TintPair&) = default;
};

inline constexpr std::uint8_t ENEMY_STATE_PLAIN = 0;
inline constexpr std::uint8_t ENEMY_STATE_ATTACKING = 1;
inline constexpr std::uint8_t ENEMY_STATE_KIND_7 = 2;
inline constexpr std::uint8_t ENEMY_STATE_DEAD = 3;
inline constexpr std::uint8_t ENEMY_STATE_POSED = 4;

struct FieldEnemy {
    std::unique_ptr<EnemyTrails> trails;
    std::vector<std::uint16_t> bone_words;  // one per bone of the row
    std::unique_ptr<EnemyBreath> breath;
    EnemyUpdate update;
    std::shared_ptr<const FieldEnemyModel> model;
    std::uint64_t clip = 0;
    std::array<std::uint32_t, 2> clip_params{};
    std::uint32_t clip_param_b = 0;
    std::uint32_t word = 0;
    std::uint64_t anim_serial = 0;
    world::DynamicCollider collider;
    float scale = 1.0f;
    std::array<float, 3> position{};  // the frame moves these two
    float facing = 0.0f;
    float anim_time = 0.0f;
    std::uint32_t motion_word = 0;
    std::uint8_t state = ENEMY_STATE_PLAIN;
    std::uint8_t slot = 0;
    std::uint8_t moved = 0;
    std::uint8_t motion_byte = 0;
    TintPair tint;

    // Presentation, kept by the frame's enemy pass
    std::uint32_t clip_time = 0;   // 1/256 frames, advanced by `clip_param_b`; restarts with `anim_time`
    std::uint32_t high_water = 0;  // the furthest clip time whose events were taken
    std::uint8_t dust_request = 1; // cleared when the ground under it has no dust colour
    std::uint8_t dust_known = 0;
    std::uint32_t dust_particle = 0;
    float fade_level = 1.0f;
    std::uint8_t fade_mode = 0;
};

inline constexpr std::uint8_t OBJECT_BROKEN = 0;
inline constexpr std::uint8_t OBJECT_CLOSED = 1;
inline constexpr std::uint8_t OBJECT_OPENING = 2;
inline constexpr std::uint8_t OBJECT_FADING = 3;
inline constexpr std::uint8_t OBJECT_DONE = 4;

inline constexpr std::uint8_t OBJECT_RING_UNNAMED = 0;
inline constexpr std::uint8_t OBJECT_RING_NAMED = 1;
inline constexpr std::uint8_t OBJECT_NO_RING = 2;

struct FieldObject {
    PickupUpdate update;
    std::shared_ptr<const TreasureModel> model;
    std::array<std::uint32_t, 2> words{0, 1};
    std::uint64_t clip = 0;
    std::uint64_t clip_time = 0;
    std::uint32_t clip_rate = 0x100;
    world::DynamicCollider collider;
    std::uint8_t state = OBJECT_CLOSED;
    std::uint8_t finished = 0;  // set by the frame once the opening or break has played out

    // Presentation, kept by the frame's object pass
    std::uint64_t high_water = 0;  // the furthest clip time whose events were taken
    std::uint8_t clip_ended = 0;
    float fade_level = 1.0f;
    std::uint8_t fade_mode = 0;  // as step_fade_level reads it: 1 in, 2 out, other values hold
    std::uint8_t state_steps = 0;
    std::uint16_t state_frames = 0;
    std::uint8_t removal = 0;
    std::uint8_t removal_countdown = 0;
    float reach = 0.0f;  // the interaction radius and flags it carries
    std::uint32_t reach_flags = 0;

    // The ring an opening chest turns: tag 2 none, 1 while named by `ring_id`, 0 not named; stepped by the frame.
    std::uint8_t ring_tag = OBJECT_NO_RING;
    std::uint64_t ring_id = 0;
    OrbitRing ring;
    std::optional<RingQuads> ring_quads;
};

/// A sound cue the field frame drains.
struct FieldCue {
    std::uint32_t code = 0;
    std::array<float, 4> position{};
    std::array<std::uint8_t, 2> flags{0, 1};  // kind (2 ends the list), flag
    std::uint8_t relative = 0;  // bit 0: heard from the character's position now, else from before the events
    friend bool operator==(const FieldCue&, const FieldCue&) = default;
};

/// How the field loads actor models: the scene containers, their models and palettes, and enemy models.
class ActorModelLoader {
public:
    virtual ~ActorModelLoader() = default;
    virtual std::expected<world::SharedScene, std::string> load_container(std::string_view member) = 0;
    virtual std::expected<std::shared_ptr<world::ModelInstance>, std::string> new_model(
        const world::SharedScene& scene, std::string_view model_name) = 0;
    virtual std::expected<void, std::string> bind_palette(world::ModelInstance& model, std::string_view texture,
                                                          std::string_view palette) = 0;
    virtual std::expected<FieldEnemyModel, std::string> build_enemy_model(const FieldEnemyRow& row,
                                                                          std::uint32_t row_index) = 0;
};

/// The effects actors start: their trails, breath and food builders, prop breaks and one-shot particles.
class ActorEffects {
public:
    virtual ~ActorEffects() = default;
    virtual std::expected<std::unique_ptr<EnemyTrails>, std::string> build_enemy_trails(
        std::string_view model_name, const FieldEnemyModel& model) = 0;
    virtual std::expected<std::unique_ptr<EnemyBreath>, std::string> build_enemy_breath(
        const FieldEnemyRow& row, const FieldEnemyModel& model) = 0;
    virtual std::expected<FoodPickup, std::string> build_food_pickup(const PickupUpdate& entry) = 0;
    virtual void start_prop_break(std::uint8_t kind, const data::NativeVec4& point) = 0;
    virtual void spawn_particle(std::uint32_t particle, const data::NativeVec4& point) = 0;
};

/// Models loaded through the field's scene cache.
std::unique_ptr<ActorModelLoader> scene_actor_models(std::shared_ptr<world::SceneResourceCache> cache);
class FieldParticleFx;
struct FieldEffectState;
/// What the actor effects reach of a place; each may be missing, and must outlive the effects.
struct ActorEffectSources {
    FieldParticleFx* particles = nullptr;
    FieldEffectState* effect_state = nullptr;
    std::shared_ptr<world::SceneResourceCache> scenes;
    std::shared_ptr<const data::OfflineTables> tables;
};
/// The field's actor effects: foes' weapon trails from the tables' trail records on their bodies, breath states
/// on their bodies, one-shot particles into the particle state, a broken prop's shards into the effect state and
/// food models from the scene cache (each nothing without its source).
std::unique_ptr<ActorEffects> field_actor_effects(ActorEffectSources sources = {});

/// The actor state a field keeps; a member of the field scene.
struct FieldActors {
    std::vector<FieldEnemy> enemies;             // by signed id
    std::vector<FieldObject> field_objects;      // by signed id
    std::vector<FoodPickup> food_pickups;        // in arrival order
    IdSet enemy_seen_ids;
    IdSet object_seen_ids;
    std::vector<FieldEnemyRow> enemy_rows;       // by row index
    std::vector<std::string> enemy_names;        // display names by row, from the release
    std::unordered_map<std::uint64_t, std::shared_ptr<const FieldEnemyModel>> enemy_models;  // row << 1 | variant
    std::unordered_map<std::uint8_t, std::shared_ptr<const TreasureModel>> treasure_models;
    std::vector<FieldCue> cue_list;
    std::vector<std::vector<EnemySoundEntry>> enemy_sound_tables;  // by a row's sound table index
    std::unique_ptr<ActorModelLoader> models;
    std::unique_ptr<ActorEffects> effects = field_actor_effects();
};

/// The closed clip a chest or prop kind loops: "ANM_" and the prop's model name, the chest's for kinds outside 7..14.
std::string_view treasure_closed_clip(std::uint8_t kind);

/// The label of a room prop kind (7..14), none for any other kind.
std::optional<std::string_view> room_prop_label(std::uint8_t kind);

/// The clip an enemy model's slot names in its scene; none past the list or when the scene lacks it.
std::optional<std::uint32_t> enemy_slot_clip(const FieldEnemyModel& model, std::uint8_t slot);

/// The variant flag: look byte 0 is 1, bit 0 of byte 4 is set and byte 5 is 2.
bool enemy_variant(const EnemyUpdate& entry);

/// The actor lists a sync changes: the actors, and the colliders it retires.
struct ActorLists {
    FieldActors& actors;
    std::vector<world::DynamicCollider>& removed_colliders;
};

/// Keeps the three actor lists in step with one world update. A failure ends it with its text, the entries before
/// it applied and both sorted lists in order.
std::expected<void, std::string> sync_field_actors(FieldScene& scene, bool full, bool prune,
                                                   std::span<const EnemyUpdate> enemies,
                                                   std::span<const PickupUpdate> objects);
/// The same over lists held outside a scene (the field's effect record while it is assembled).
std::expected<void, std::string> sync_field_actors(ActorLists lists, bool full, bool prune,
                                                   std::span<const EnemyUpdate> enemies,
                                                   std::span<const PickupUpdate> objects);

/// The model of a chest or prop kind, loaded once per kind.
std::expected<std::shared_ptr<const TreasureModel>, std::string> treasure_model(FieldActors& actors, std::uint8_t kind);

}  // namespace ostwend::client
