/*
 * Turns loaded assets and table data into what a field place runs on. A place is made in two
 * steps: prepare_field_effect_assets loads everything into a free-standing FieldEffects, returning
 * the first failure before any scene is touched, and install_field_effects then moves that record
 * into a FieldScene. Helpers that point into the assets are built again during the install,
 * because the record's own address does not survive the move. Avatar clip names are worked out
 * separately, from a fixed suffix table and the body's model name.
 */
#include "client/field/field_assets.hpp"

#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_statues_pond.hpp"
#include "client/field/field_symbols.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/offline_tables.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::client {
namespace {

// The index is the field clip slot, so the order matters. Several slots share a clip: 9 and 10
// both use "dwn0", and 11 to 14 repeat the "nut2" of slot 2.
constexpr std::array<std::string_view, FIELD_CLIP_SLOTS> FIELD_CLIP_SUFFIXES{
    "nut0", "nut1", "nut2", "nut3", "nut4", "run0", "wal0", "dmg0", "dmg1", "dwn0", "dwn0",
    "nut2", "nut2", "nut2", "nut2", "atc0", "atc1", "mag0", "mag1", "ski2", "ski3", "ski4",
};

// A short body takes the first 19 entries, slots 0 to 18 ending at "mag1", so the three "ski"
// suffixes must stay last in the table.
constexpr std::size_t SHORT_CLIP_COUNT = 19;

}  // namespace

// A slot of 22 or more makes at() throw std::out_of_range. The view refers to a string literal and
// stays valid for the whole run.
std::string_view field_clip_suffix(std::size_t slot) { return FIELD_CLIP_SUFFIXES.at(slot); }

std::expected<FieldAvatarClips, std::string> avatar_clip_set(const protocol::Appearance& appearance) {
    auto names = avatar_asset_names(appearance);
    if (!names) return std::unexpected(std::move(names.error()));
    // The names' own clips were made from this body, so its stem is known to end in "b".
    const std::string_view stem = std::string_view{names->model}.substr(0, names->model.find('_'));
    // Drops the final "b" so that the suffix can follow: a model "abcb_1" has the stem "abcb" and
    // the base "abc", and slot 5 becomes "ANM_abcrun0". Both views point into names->model and own
    // no text.
    const std::string_view base = stem.substr(0, stem.size() - 1);
    FieldAvatarClips out;
    out.filled = appearance.character_class == SHORT_CLIP_CLASS ? SHORT_CLIP_COUNT : FIELD_CLIP_SLOTS;
    for (std::size_t slot = 0; slot < out.filled; ++slot)
        out.clips[slot] = fmt::format("ANM_{}{}", base, FIELD_CLIP_SUFFIXES[slot]);
    // Moved only after the loop, since base still views the model string while the clip names are
    // formatted.
    out.names = std::move(*names);
    return out;
}

// A row's index is its enemy id. The shorter of the two tables sets the count, so an id without
// both an enemy row and a presentation gets no entry here.
std::vector<FieldEnemyRow> field_enemy_rows(const data::OfflineTables& tables) {
    const auto text = [](const data::TableText& bytes) { return std::string(bytes.begin(), bytes.end()); };
    std::vector<FieldEnemyRow> rows(std::min(tables.enemy_rows.size(), tables.enemy_presentations.size()));
    for (std::size_t id = 0; id < rows.size(); ++id) {
        const data::EnemyPresentation& presentation = tables.enemy_presentations[id];
        FieldEnemyRow& row = rows[id];
        row.model_name = text(presentation.fixed_name);
        row.presented = !row.model_name.empty();
        // Empty slot names are kept as empty strings, so a clip name's position still equals its
        // slot number.
        for (const data::TableText& name : presentation.slot_names) row.clip_names.push_back(text(name));
    }
    return rows;
}

// All the loading comes first and FieldEffects is filled only once it has succeeded. The tables
// may be null, in which case the enemy rows stay empty.
std::expected<FieldEffects, std::string> prepare_field_effect_assets(world::SceneSource source,
                                                                     std::shared_ptr<const data::OfflineTables> tables,
                                                                     std::vector<EnemyUpdate> enemies,
                                                                     std::vector<PickupUpdate> pickups,
                                                                     const FieldEffectLoaders& loaders) {
    auto particles = loaders.cast->load_cast_assets(source);
    if (!particles) return std::unexpected(std::move(particles.error()));
    auto effect_state = loaders.effect_state->build_effect_state(source);
    if (!effect_state) return std::unexpected(std::move(effect_state.error()));
    auto homing = loaders.homing->load_homing_cinematic_assets(source);
    if (!homing) return std::unexpected(std::move(homing.error()));

    auto numeric = source("xasc00");
    if (!numeric) return std::unexpected(numeric.error().text());
    auto numbers = build_event_numbers(*numeric);
    if (!numbers) return std::unexpected(std::move(numbers.error()));

    FieldEffects effects;
    effects.assets.particles = std::move(*particles);
    effects.assets.effect_state = std::move(*effect_state);
    effects.assets.homing = std::move(*homing);
    effects.assets.event_numbers = std::move(*numbers);
    effects.assets.tables = std::move(tables);
    // The loaders above call the source directly, so it can be handed over to the cache only after
    // the last of them has run.
    effects.assets.scene_resources = std::make_shared<world::SceneResourceCache>(std::move(source));
    if (effects.assets.tables) effects.actors.enemy_rows = field_enemy_rows(*effects.assets.tables);
    effects.actors.models = scene_actor_models(effects.assets.scene_resources);
    // The particle pointer stays good when the record is moved, because the unique_ptr keeps its
    // pointee in place. The effect state is held by value and would change address, so it is left
    // out here and supplied by install_field_effects.
    effects.actors.effects = field_actor_effects({.particles = effects.assets.particles.get(),
                                                  .scenes = effects.assets.scene_resources,
                                                  .tables = effects.assets.tables});
    // Runs after the enemy rows, models and actor effects are set, so the first sync has them at
    // hand. Its failure discards the whole record.
    if (auto synced = sync_field_actors(ActorLists{effects.actors, effects.removed_colliders}, true, true, enemies,
                                        pickups);
        !synced)
        return std::unexpected(std::move(synced.error()));
    return effects;
}

void install_field_effects(FieldScene& scene, FieldEffects&& effects) {
    // Must come first: the statue, pond, actor and symbol helpers below are all built from
    // scene.effects.
    scene.effects = std::move(effects.assets);
    scene.statue_effects = scene_statue_effects(*scene.effects);
    scene.pond_effects = scene_pond_effects(*scene.effects);
    scene.pond = std::move(effects.pond);
    // Clears the state left by the previous place's pond, even when the new record brings no pond.
    scene.pond_state.reset();
    // This also brings over the actor effects made during preparation, so the assignment that
    // replaces them has to follow it.
    scene.actors = std::move(effects.actors);
    // The actor effects reach the place's particle and effect states where the scene now keeps them.
    scene.actors.effects = field_actor_effects({.particles = scene.effects->particles.get(),
                                                .effect_state = &scene.effects->effect_state,
                                                .scenes = scene.effects->scene_resources,
                                                .tables = scene.effects->tables});
    // Preparation does not fill the symbols, statues, code queue or seen ids, so unless the caller
    // adds to them, these moves empty the scene's earlier contents.
    scene.symbols = std::move(effects.symbols);
    scene.statues = std::move(effects.statues);
    scene.code_queue = std::move(effects.code_queue);
    scene.removed_colliders = std::move(effects.removed_colliders);
    scene.statue_seen_ids = std::move(effects.statue_seen_ids);
    scene.pending_statue_triggers = std::move(effects.pending_statue_triggers);
    scene.symbol_seen_ids = std::move(effects.symbol_seen_ids);
    // Needs the new assets in place, as it takes their scene cache and the particle state reached
    // through the scene.
    scene.symbol_builder = scene_symbol_builder(scene.effects->scene_resources, field_particle_state(scene));
    // Other players' bodies come from the place's scene cache; a place without one builds none.
    scene.remote_bodies.reset();
    // A record from prepare_field_effect_assets always carries a cache; the test covers records
    // put together in another way.
    if (scene.effects->scene_resources) scene.remote_bodies = scene_remote_bodies(scene.effects->scene_resources);
}

}  // namespace ostwend::client
