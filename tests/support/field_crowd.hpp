/*
 * Fills a FieldScene with a fixed crowd, so that repeated timings work on the same layout.
 * clip_scene() makes scenes that hold just names and clip lengths; add_field_crowd() shares one
 * such model among the enemies and one among the chests, and places each actor from its loop
 * index. Actors are added to those the scene already holds, but the enemy row and name tables are
 * replaced.
 */
#pragma once

// A busy field for the field benchmarks: 32 enemies, 24 chests and 8 other players standing round the player at
// (24000, 24000), on scenes that hold only the clips their actors play.

#include "client/field/field_scene.hpp"
#include "client/town/remote_motion.hpp"
#include "data/scene/scene_resource.hpp"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace ostwend::support {

/// A scene holding one 40-frame clip of each name.
inline std::shared_ptr<data::SceneResource> clip_scene(std::initializer_list<const char*> names) {
    auto scene = std::make_shared<data::SceneResource>();
    for (const char* name : names) {
        data::AnimationClip clip;
        clip.frame_count = 40;
        clip.ends_with_minus_two = true;
        // The index is taken before the push, so it names the clip added next. A repeated name
        // keeps its first index.
        scene->clip_by_name.emplace(name, static_cast<std::uint32_t>(scene->clips.size()));
        scene->clips.push_back(clip);
    }
    return scene;
}

/// Adds the crowd to `scene`; the other players (ids 10..17, at x = 23800 + 300 i, y = 24100) take `avatar_scene`.
inline void add_field_crowd(client::FieldScene& scene, const std::shared_ptr<data::SceneResource>& avatar_scene) {
    using namespace client;
    scene.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true, .reach = 80.0f});
    scene.actors.enemy_names.assign(1, "Slime");
    auto enemy_model = std::make_shared<FieldEnemyModel>();
    enemy_model->scene = clip_scene({"ANM_walk"});
    enemy_model->extents = {40.0f, 60.0f};
    for (std::uint64_t i = 0; i < 32; ++i) {
        FieldEnemy enemy;
        enemy.model = enemy_model;
        enemy.update.id = 100 + i;
        enemy.update.vitality = 10;
        // Eight columns 250 apart and four rows 500 apart: i = 13 is column 5, row 1, at (24250,
        // 23500).
        const float x = 23000.0f + static_cast<float>(i % 8) * 250.0f;
        const float y = 23000.0f + static_cast<float>(i / 8) * 500.0f;
        enemy.update.position = {x, y, 0.0f, 1.0f};
        // Starts 40 short of the updated x, so the two positions differ.
        enemy.position = {x - 40.0f, y, 0.0f};
        enemy.clip_param_b = 256;
        enemy.dust_request = 0;
        scene.actors.enemies.push_back(std::move(enemy));
    }
    auto treasure = std::make_shared<TreasureModel>();
    treasure->scene = clip_scene({"ANM_xgbbox00", "ANM_xgbcont0"});
    for (std::uint64_t i = 0; i < 24; ++i) {
        FieldObject object;
        object.model = treasure;
        object.update.id = 500 + i;
        // Even chests get kind 0 and clip 0, odd ones kind 7 and clip 1; the clip numbers follow
        // the order of the names given to clip_scene() above.
        object.update.kind = i % 2 == 0 ? 0 : 7;
        object.clip = i % 2;
        // One row, from x = 23500 to 25340.
        object.update.position = {23500.0f + static_cast<float>(i) * 80.0f, 24300.0f, 0.0f, 1.0f};
        object.reach = 50.0f;
        scene.actors.field_objects.push_back(std::move(object));
    }
    for (std::uint32_t i = 0; i < 8; ++i) {
        FieldRemotePlayer player;
        player.body.avatar.scene = avatar_scene;
        player.body.avatar.clip_bindings.assign(26, 0);
        const float x = 23800.0f + static_cast<float>(i) * 300.0f;
        player.motion = new_remote_motion(0.0, x, 24100.0f, 0.0f, 0.0f, true);
        player.act = i % 2 == 0 ? 5 : 6;
        // emplace keeps an entry that is already there, so a scene with a player under one of
        // these ids keeps its own.
        scene.remote_players.emplace(10 + i, std::move(player));
    }
}

}  // namespace ostwend::support
