#pragma once

// What every field place is assembled from: its effect record (the effect assets every field loads, the number
// pop-ups over "xasc00", the place's first actors) and the avatar clips a field needs: the body's field clip slots,
// 19 for one class and 22 for the others.

#include "client/effects/numbers/field_numbers.hpp"
#include "client/field/field_actors.hpp"
#include "client/field/field_object_types.hpp"
#include "client/field/field_services.hpp"
#include "client/town/town_avatars.hpp"
#include "protocol/admission/appearance.hpp"

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
struct OfflineTables;
}

namespace ostwend::client {

struct FieldScene;

/// The effect assets of one field place; the scene holds them as its `effects`.
struct FieldEffectAssets {
    std::unique_ptr<FieldParticleFx> particles;
    FieldEffectState effect_state;
    std::unique_ptr<HomingCinematicAssets> homing;
    FieldNumbers event_numbers;
    std::vector<std::uint8_t> bytes;  // set by every world page
    std::shared_ptr<const data::OfflineTables> tables;
    std::shared_ptr<world::SceneResourceCache> scene_resources;  // over the shared scene source
    std::uint64_t source_word = 0;
    std::shared_ptr<std::uint64_t> effect_ids = std::make_shared<std::uint64_t>(0);  // the field's id counter
};

/// A field place's live record as it is assembled: the assets, and the actor lists and sets the scene keeps in
/// members of its own.
struct FieldEffects {
    FieldEffectAssets assets;
    std::optional<FieldPond> pond;
    FieldActors actors;
    std::vector<FieldSymbol> symbols;
    std::vector<FieldStatue> statues;
    std::vector<std::uint32_t> code_queue;
    std::vector<world::DynamicCollider> removed_colliders;
    IdSet statue_seen_ids;
    IdSet pending_statue_triggers;
    IdSet symbol_seen_ids;
};

/// The field's presentation row of every enemy id of the tables: the model file is the presentation's fixed-width
/// name and the clip names its name slots; a presentation without a fixed name leaves its row unpresented.
std::vector<FieldEnemyRow> field_enemy_rows(const data::OfflineTables& tables);

/// The record of a new place, in order: the cast assets and particle effects, the effect state, the homing
/// assets, "xasc00" (the loader's text: "not found: ..." or "format: ..."), its number pop-ups, and the first
/// full, pruning sync of the entries. The enemy rows are the tables' (`field_enemy_rows`). The first failure's text.
std::expected<FieldEffects, std::string> prepare_field_effect_assets(world::SceneSource source,
                                                                     std::shared_ptr<const data::OfflineTables> tables,
                                                                     std::vector<EnemyUpdate> enemies,
                                                                     std::vector<PickupUpdate> pickups,
                                                                     const FieldEffectLoaders& loaders);

/// Makes the record the scene's: its assets become `effects`, its lists and sets replace the scene's whole.
void install_field_effects(FieldScene& scene, FieldEffects&& effects);

inline constexpr std::size_t FIELD_CLIP_SLOTS = 22;
/// The appearance class whose bodies have no slots past 18.
inline constexpr std::uint8_t SHORT_CLIP_CLASS = 5;

struct FieldAvatarClips {
    AvatarAssetNames names;
    std::array<std::string, FIELD_CLIP_SLOTS> clips;  // slots past the last stay empty
    std::size_t filled = 0;
};

/// The clip suffix of a field clip slot (0..21).
std::string_view field_clip_suffix(std::size_t slot);

/// The avatar's asset names and its filled field clip slots; the names' failure is passed on.
std::expected<FieldAvatarClips, std::string> avatar_clip_set(const protocol::Appearance& appearance);

}  // namespace ostwend::client
