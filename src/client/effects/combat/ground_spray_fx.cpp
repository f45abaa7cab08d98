/*
 * Builds a field effect state by loading clumps and sprites under numeric keys, then running the
 * loaders of the other effect stages. Tables map resource names to keys, and some clump lists are
 * copied to further keys once their sources are in the map. Each step hands its error text
 * straight up, so the order of the loads decides which message a caller sees when several would
 * fail. The larger results wait in locals and move into the state only after the last load has
 * succeeded.
 */
#include "client/effects/combat/ground_spray_fx.hpp"

#include "client/effects/assets/effect_assets.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "client/effects/spells/special_ring.hpp"
#include "data/core/invariant.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/core.h>

#include <array>
#include <optional>
#include <string_view>

namespace ostwend::client {

namespace {

// Each letter of suffixes is appended to the prefix to name one clump, and its place in the string
// is added to first_key. "CMP_x036" with "bcd" and 26 gives CMP_x036b at 26, CMP_x036c at 27 and
// CMP_x036d at 28.
struct SprayClumpGroup {
    std::string_view prefix;
    std::string_view suffixes;
    std::uint16_t first_key;
};
constexpr std::array<SprayClumpGroup, 6> SPRAY_CLUMP_GROUPS{{{"CMP_x102", "abcd", 92},
                                                             {"CMP_x202", "abcd", 96},
                                                             {"CMP_x036", "bcd", 26},
                                                             {"CMP_xgbegg2", "bcd", 139},
                                                             {"CMP_xgbpot2", "bcd", 143},
                                                             {"CMP_xgbske2", "bcd", 147}}};

// One sprite loaded once per key, each time with that key's palette. The array has room for four
// pairs, so count says how many are real, and patterns is the exact number the loaded sprite must
// have.
struct SpraySpriteRow {
    std::string_view sprite;
    std::size_t patterns;
    std::array<std::pair<std::uint16_t, std::string_view>, 4> resources;  // key 0: past the row's end
    std::size_t count;
};
// A palette of "" keeps the sprite's own.
constexpr std::array<SpraySpriteRow, 12> SPRAY_SPRITE_ROWS{{
    {"EFF_x002", 22, {{{52, "CLT_x002c3"}, {53, ""}, {54, "CLT_x002c1"}, {55, "CLT_x002c2"}}}, 4},
    {"EFF_x009", 17, {{{51, "CLT_x009c1"}}}, 1},
    {"EFF_x402", 4, {{{50, ""}}}, 1},
    {"EFF_x010", 29, {{{74, "CLT_x010c1"}}}, 1},
    {"EFF_x008", 29, {{{126, ""}}}, 1},
    {"EFF_x402", 4, {{{75, ""}, {127, ""}}}, 2},
    {"EFF_x011", 17, {{{76, ""}}}, 1},
    {"EFF_x029", 4, {{{77, ""}, {129, ""}}}, 2},
    {"EFF_x018", 46, {{{78, ""}}}, 1},
    {"EFF_x009", 17, {{{118, "CLT_x009c1"}, {119, "CLT_x009c3"}, {159, "CLT_x009c1"}, {160, "CLT_x009c3"}}}, 4},
    {"EFF_x007", 19, {{{120, "CLT_x007c2"}, {161, "CLT_x007c2"}}}, 2},
    {"EFF_x029", 4, {{{121, ""}, {162, ""}}}, 2},
}};

// Keys may share a name: 107 to 110 all name CMP_x403, and each key gets its own list of the same
// objects.
struct HomingGroupRow {
    std::int16_t key;
    std::string_view name;
};
constexpr std::array<HomingGroupRow, 9> HOMING_GROUP_ROWS{{{102, "CMP_x202a"}, {103, "CMP_x202b"}, {104, "CMP_x202c"},
                                                          {105, "CMP_x202d"}, {107, "CMP_x403"}, {108, "CMP_x403"},
                                                          {109, "CMP_x403"}, {110, "CMP_x403"}, {112, "CMP_x604"}}};

// These two keys index ground_piece_sprites, a map separate from the one filled from the sprite
// rows.
constexpr std::uint16_t SPRAY_GROUND_SPRITE = 100;
constexpr std::uint16_t SPRAY_GROUND_RING_SPRITE = 101;

using SprayClumps = std::map<std::uint16_t, std::vector<std::uint32_t>>;

// Loads a clump under the EveryDrawable check, with the caller's messages for its failures. The
// spray groups skip this helper and use load_clump_objects instead.
std::expected<std::vector<std::uint32_t>, std::string> spray_checked_clump(const data::SceneResource& scene,
                                                                          std::string_view name,
                                                                          const SpellClumpMessages& messages) {
    return load_spell_clump(scene, name, SpellClumpCheck::EveryDrawable, messages);
}

// The reference points into the map itself. Inserting other keys into a std::map does not move
// existing entries, so a caller may add a new key while copying from it. An absent key is a
// programming error, not a load error.
const std::vector<std::uint32_t>& spray_source_list(const SprayClumps& clumps, std::uint16_t key) {
    const auto found = clumps.find(key);
    if (found == clumps.end()) data::invariant_failure("no entry found for key");
    return found->second;
}

// Must run before spray_copy_lists, which reads keys 92 to 99 filled here from the first two
// groups. On failure the map keeps the entries loaded so far, and the caller drops it.
std::expected<void, std::string> spray_load_groups(const data::SceneResource& scene, SprayClumps& clumps) {
    for (const SprayClumpGroup& group : SPRAY_CLUMP_GROUPS)
        for (std::size_t s = 0; s < group.suffixes.size(); ++s) {
            const std::string name = fmt::format("{}{}", group.prefix, group.suffixes[s]);
            auto objects = load_clump_objects(scene, name);
            if (!objects) return std::unexpected(std::move(objects.error()));
            // Adding the size_t position widens the sum, so it is cast back to the map's 16-bit
            // key type; the highest key reached is 149.
            clumps[static_cast<std::uint16_t>(group.first_key + s)] = std::move(*objects);
        }
    return {};
}

std::expected<SharedEffSprite, std::string> spray_sprite(const data::SceneResource& scene, std::string_view name,
                                                         std::string_view palette) {
    // An empty palette name selects the overload without a palette, which is how the table's ""
    // entries keep the sprite's own.
    auto sprite = palette.empty() ? load_eff_resource(scene.index, name) : load_eff_resource(scene.index, name, palette);
    if (!sprite) return std::unexpected(std::move(sprite.error()));
    return std::make_shared<const EffSprite>(std::move(*sprite));
}

// Both sprites are loaded before their pattern counts are compared, so a load error in either one
// is reported ahead of a wrong count.
std::expected<std::map<std::uint16_t, SharedEffSprite>, std::string> spray_ground_sprites(const data::SceneResource& scene) {
    std::map<std::uint16_t, SharedEffSprite> sprites;
    for (const auto& [key, name] : {std::pair{SPRAY_GROUND_SPRITE, "EFF_x008"}, {SPRAY_GROUND_RING_SPRITE, "EFF_x402"}}) {
        auto sprite = spray_sprite(scene, name, "");
        if (!sprite) return std::unexpected(std::move(sprite.error()));
        sprites[key] = std::move(*sprite);
    }
    if (sprites.at(SPRAY_GROUND_SPRITE)->object.patterns.size() != 29 ||
        sprites.at(SPRAY_GROUND_RING_SPRITE)->object.patterns.size() != 4)
        return std::unexpected(std::string{"unexpected Lathrim ground-lathrim pattern count"});
    return sprites;
}

// Gives further keys their own copies of the four-entry lists at 92 and 96. With i = 2, key 44
// receives the list of 94 and key 116 that of 98. No target lies within 92 to 99, so a source is
// never overwritten and the order of the copies does not matter.
void spray_copy_lists(SprayClumps& clumps) {
    for (const std::uint16_t base : {114, 155})
        for (std::uint16_t i = 0; i < 4; ++i) clumps[base + i] = spray_source_list(clumps, 96 + i);
    for (std::uint16_t i = 0; i < 4; ++i) {
        const std::pair<std::uint16_t, std::uint16_t> copies[] = {{15, 96}, {122, 96}, {134, 92}, {42, 92},
                                                                  {46, 96}, {66, 92},  {70, 96}};
        for (const auto& [to, from] : copies) clumps[to + i] = spray_source_list(clumps, from + i);
    }
}

// The count is checked for every key, even when several keys share a sprite, because each is a
// separate load. The first mismatch stops the build and names the sprite, not the key.
std::expected<std::map<std::uint16_t, SharedEffSprite>, std::string> spray_table_sprites(const data::SceneResource& scene) {
    std::map<std::uint16_t, SharedEffSprite> sprites;
    for (const SpraySpriteRow& row : SPRAY_SPRITE_ROWS)
        for (std::size_t r = 0; r < row.count; ++r) {
            const auto& [resource, palette] = row.resources[r];
            auto sprite = spray_sprite(scene, row.sprite, palette);
            if (!sprite) return std::unexpected(std::move(sprite.error()));
            if ((*sprite)->object.patterns.size() != row.patterns)
                return std::unexpected(fmt::format("unexpected Lathrim {} pattern count", row.sprite));
            sprites[resource] = std::move(*sprite);
        }
    return sprites;
}

}  // namespace

// Works on the "particle" scene from the cache, not on the scene handed to
// load_ground_spray_assets. The set holds that scene, so the object ids in its groups and pose
// stay paired with the scene they came from.
std::expected<HomingClumpSet, std::string> load_homing_clumps(world::SceneResourceCache& source) {
    auto scene = world::cached_scene_resource(source, "particle");
    if (!scene) return std::unexpected(scene.error().text());
    HomingClumpSet set;
    for (const HomingGroupRow& row : HOMING_GROUP_ROWS) {
        auto objects = spray_checked_clump(**scene, row.name,
                                           {"missing Lathrim {}", "missing Lathrim clump {}",
                                            "unresolved Lathrim homing clump {}"});
        if (!objects) return std::unexpected(std::move(objects.error()));
        set.groups[row.key] = std::move(*objects);
    }
    auto cursor = animation_cursor_by_name(**scene, "ANM_x502");
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    // The clip is evaluated with the identity as its root matrix, so the pose carries no placement
    // of its own.
    set.pose = world::evaluate_clip_pose(*cursor, **scene, world::IDENTITY_MATRIX);
    // One posed object whose model has no link is enough to reject the whole set.
    for (const world::PosedObject& posed : set.pose)
        if (data::scene_object_model(**scene, posed.object_id).link == nullptr)
            return std::unexpected(std::string{"Lathrim ANM_x502 has no drawable objects"});
    auto pairs = data::read_object_pair_map((*scene)->index);
    if (!pairs) return std::unexpected(pairs.error().text());
    set.object_pairs = std::move(*pairs);
    auto sprite = spray_sprite(**scene, "EFF_x008", "");
    if (!sprite) return std::unexpected(std::move(sprite.error()));
    set.sprite = std::move(*sprite);
    // The scene pointer is moved out last because the steps above still read through it.
    set.scene = std::move(*scene);
    return set;
}

// The passed scene feeds the spray tables and several stage loaders, while the homing, special
// five, drain and delayed loaders take the cache. A null scene counts as a broken precondition and
// does not come back as an error text.
std::expected<FieldEffectState, std::string> load_ground_spray_assets(std::shared_ptr<const data::SceneResource> scene,
                                                                      world::SceneResourceCache& source) {
    if (scene == nullptr) data::invariant_failure("ground spray assets loaded without a scene");
    FieldEffectState state;
    // A reference into the state being built, so the assignments to draws at the end fill the
    // object that is returned.
    SpellDrawAssets& draws = state.spell_draws.assets;
    SprayClumps clumps;
    if (auto groups = spray_load_groups(*scene, clumps); !groups) return std::unexpected(std::move(groups.error()));
    auto ground = spray_ground_sprites(*scene);
    if (!ground) return std::unexpected(std::move(ground.error()));
    state.ground_piece_sprites = std::move(*ground);
    // Has to follow spray_load_groups, since a source key not yet in the map ends in an invariant
    // failure.
    spray_copy_lists(clumps);
    for (const char suffix : std::string_view{"abc"}) {
        const std::string name = fmt::format("CMP_x013{}", suffix);
        auto objects = spray_checked_clump(*scene, name, {"missing Lathrim {}", "missing Lathrim debris clump",
                                                          "unresolved Lathrim debris models"});
        if (!objects) return std::unexpected(std::move(objects.error()));
        // The letters map to keys 9, 10 and 11; for 'b' the offset is 1, which gives 10.
        clumps[static_cast<std::uint16_t>(9 + (suffix - 'a'))] = std::move(*objects);
    }
    auto sprites = spray_table_sprites(*scene);
    if (!sprites) return std::unexpected(std::move(sprites.error()));
    // The ray models stay in a list of their own and get no key in the clump map.
    auto rays = spray_checked_clump(*scene, "CMP_x012", {"missing Lathrim {}", "missing Lathrim lightning clump",
                                                         "unresolved Lathrim lightning models"});
    if (!rays) return std::unexpected(std::move(rays.error()));

    // From here to the wave assets each loader is checked before the next one runs, so an early
    // failure skips the remaining work.
    auto homing = load_homing_clumps(source);
    if (!homing) return std::unexpected(std::move(homing.error()));
    auto falling = load_falling_assets(scene);
    if (!falling) return std::unexpected(std::move(falling.error()));
    auto burst = load_burst_assets(scene);
    if (!burst) return std::unexpected(std::move(burst.error()));
    auto ring = load_special_ring_assets(scene);
    if (!ring) return std::unexpected(std::move(ring.error()));
    auto special_five = load_special_five_assets(source);
    if (!special_five) return std::unexpected(std::move(special_five.error()));
    auto drain = load_drain_animations(source);
    if (!drain) return std::unexpected(std::move(drain.error()));
    auto block = load_x071_animation(scene);
    if (!block) return std::unexpected(std::move(block.error()));
    auto delayed = load_delayed_spell_assets(source);
    if (!delayed) return std::unexpected(std::move(delayed.error()));
    auto ground_clumps = load_ground_clump_assets(scene);
    if (!ground_clumps) return std::unexpected(std::move(ground_clumps.error()));
    auto wave = load_physical_wave_assets(scene);
    if (!wave) return std::unexpected(std::move(wave.error()));

    // Nothing below returns an error, so a new loader belongs above this point. The scene was
    // passed by copy to the stage loaders and is still held here.
    draws.spray_scene = scene;
    draws.spray_models = std::move(clumps);
    draws.spray_sprites = std::move(*sprites);
    draws.ray_models = std::move(*rays);
    // Draws keep two scenes apart: spray_scene is the caller's, homing_scene the "particle" one,
    // and object_models is the pair map read from the latter. These four members are copied out of
    // the homing set; only its pose is moved, into the state.
    draws.homing_sprite = homing->sprite;
    draws.homing_scene = homing->scene;
    draws.homing_groups = homing->groups;
    draws.object_models = homing->object_pairs;
    draws.falling = std::move(*falling);
    draws.burst = std::move(*burst);
    draws.ring = std::move(*ring);
    draws.wave = std::move(*wave);
    state.homing_pose = std::move(homing->pose);
    state.special_five = std::move(*special_five);
    state.drain_phase = std::move(*drain);
    state.block_phase = std::move(*block);
    state.delayed = std::move(*delayed);
    state.ground_clumps = std::move(*ground_clumps);
    return state;
}

}  // namespace ostwend::client
