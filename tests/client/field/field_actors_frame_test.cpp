// A field's chests, props, enemies and another player stepped through the actor stretches of the frame, then the
// posed objects, enemies and body pushed into layers and rendered through the real headless renderer.

#include "client/field/enemy_presentation.hpp"
#include "client/field/field_object_presentation.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_motion_driver.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/local_character.hpp"
#include "client/field/remote_players.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_frame.hpp"
#include "world/character/model_instance.hpp"
#include "world/character/foe.hpp"
#include "world/model/body.hpp"

#include "gs/gs_draw_fixture.hpp"
#include "support/archive_fixture.hpp"
#include "support/field_scene.hpp"
#include "support/quiet_field_seams.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

using support::QuietEnemyEffects;

// Holds what outlives a single rendering: the archive, the asset services and the frame state. The
// field itself is local to step_and_render, so two calls start from equal actors but share these
// members.
class FieldActorsFrame : public gs::fixture::GsDrawTest {
protected:
    std::shared_ptr<const data::Archive> archive =
        support::scanned_archive("field-actors-frame", {{"xfield", support::field_scene_archive()}});
    // Built from the archive member, which therefore has to be declared first, as members are
    // initialised in order of declaration.
    gs::AssetServices services{gs::GsAssets{archive}};
    gs::GsFrameState frame_state;

    // Builds a field, steps it twelve times, presents the results into layers and returns the
    // rendered pixels. GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value, so a failed load is recorded with EXPECT and answered with an empty vector, which the
    // caller checks.
    std::vector<std::uint8_t> step_and_render() {
        auto loaded = data::load_scene_resource(*archive, "xfield.wbx");
        EXPECT_TRUE(loaded.has_value());
        if (!loaded) return {};
        const world::SharedScene scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
        auto instance = world::new_model_instance(scene, "CMP_key0");
        EXPECT_TRUE(instance.has_value());
        if (!instance) return {};
        const auto shared_instance = std::make_shared<world::ModelInstance>(std::move(*instance));
        // A missing clip name falls back to clip 0 instead of stopping the test.
        const std::uint64_t clip = data::scene_animation_index(*scene, "ANM_sub1").value_or(0);

        FieldScene field;
        field.area_kind = 1;
        field.arrival_released = 1;
        field.player_id = 1;
        field.motion.position = {data::native_word(1000.0f), data::native_word(1000.0f), data::NATIVE_ZERO,
                                 data::NATIVE_ONE};
        auto treasure = std::make_shared<TreasureModel>();
        treasure->scene = scene;
        treasure->instance = shared_instance;
        const auto object = [&](std::uint64_t id, std::uint8_t kind, std::uint8_t state, float x, float y) {
            FieldObject o;
            o.update.id = id;
            o.update.kind = kind;
            o.update.position = {x, y, 0.0f, 1.0f};
            o.model = treasure;
            o.clip = clip;
            o.state = state;
            o.reach = 50.0f;
            field.actors.field_objects.push_back(std::move(o));
        };
        // All three objects stand 150 units from the player at (1000, 1000), so distance alone
        // does not choose between them; they differ in state, kind and direction.
        object(1, 0, OBJECT_CLOSED, 850.0f, 1000.0f);
        object(2, 7, OBJECT_BROKEN, 1150.0f, 1000.0f);
        object(3, 1, OBJECT_OPENING, 1000.0f, 1150.0f);

        auto enemy_model = std::make_shared<FieldEnemyModel>();
        enemy_model->scene = scene;
        enemy_model->model = std::make_shared<world::EnemyModel>();
        enemy_model->model->instance = *shared_instance;
        enemy_model->extents = {30.0f, 40.0f};
        field.actors.enemy_rows.assign(1, FieldEnemyRow{.presented = true, .reach = 60.0f});
        // Names run parallel to the rows, so one entry serves the single row defined above.
        field.actors.enemy_names.assign(1, "Slime");
        for (std::uint64_t i = 0; i < 2; ++i) {
            FieldEnemy enemy;
            enemy.model = enemy_model;
            enemy.clip = clip;
            enemy.clip_param_b = 256;
            enemy.update.id = 10 + i;
            enemy.update.vitality = 5;
            // The position in the update and the enemy's own start 20 units apart along x, 900
            // against 880 for the first, so the two are not interchangeable while stepping.
            enemy.update.position = {900.0f + 200.0f * static_cast<float>(i), 850.0f, 0.0f, 1.0f};
            enemy.position = {880.0f + 200.0f * static_cast<float>(i), 850.0f, 0.0f};
            enemy.moved = 5;
            enemy.dust_request = 0;
            field.actors.enemies.push_back(std::move(enemy));
        }
        // The two enemies are set apart only after both are in the list: one carries a tint, the
        // other a different mode, so a single frame covers both.
        field.actors.enemies[0].tint = {.active = 1, .tint = 0xFFF60046000000FFull};
        field.actors.enemies[1].update.mode = 2;

        FieldRemotePlayer other;
        other.body.avatar.scene = scene;
        // All 26 bindings point at the same clip, so whichever one the stepping picks is valid for
        // this scene.
        other.body.avatar.clip_bindings.assign(26, clip);
        other.motion = new_remote_motion(0.0, 1000.0f, 900.0f, 0.0f, 0.0f, false);
        other.arrival = 1;
        other.arrival_frames = 55;
        // The key 7 differs from the local player's id of 1, so this entry counts as somebody
        // else.
        field.remote_players.emplace(7, std::move(other));

        const data::Catalog catalog;
        QuietEnemyEffects effects;
        support::QuietRemoteDust dust;
        SceneTargetingUi ui(field);
        auto driver = field_motion_driver();
        LocalActionClip local_clip;
        LocalStepResult local;
        std::vector<PosedEnemy> posed;
        std::vector<RemoteDrawEntry> bodies;
        std::vector<FieldObjectDraw> objects;
        const world::LightEntry sun{.direction = {0.0f, 0.0f, -1.0f}, .colour = {1.0f, 1.0f, 1.0f}, .intensity = 1.0f};
        // The local character is stepped first and leaves its lights in local, which the drawing
        // below uses. The frame count goes up last, so every step of one pass sees the same
        // number.
        for (int i = 0; i < 12; ++i) {
            step_local_character(field, local_clip, {.directional = sun}, *driver, local);
            update_field_targeting(field, catalog, {.facing = data::NATIVE_HALF_PI, .reach = data::native_word(100.0f)}, ui);
            step_field_enemies(field.actors, {.origin = field.motion.position}, effects, posed);
            step_field_tints(field.actors.enemies, field.character_states, field.player_id, false);
            step_remote_players(field.remote_players, {.origin = {1000.0f, 1000.0f, 0.0f}, .draw_distance = 4000.0f,
                                                       .frame_count = field.frame_count},
                                dust, field.sound_requests, bodies);
            step_field_objects(field.actors.field_objects, {.origin = field.motion.position}, objects);
            ++field.frame_count;
        }
        // Twelve passes wrote into these lists, yet they hold one pass's entries: the step
        // functions replace the contents rather than add to them.
        EXPECT_EQ(objects.size(), 2u);  // the broken prop has vanished
        EXPECT_EQ(posed.size(), 2u);
        EXPECT_EQ(bodies.size(), 1u);
        // Measured between centres, the chest is 150 away, while the nearer enemy starts at (1080,
        // 850), which is sqrt(80² + 150²) = 170.
        EXPECT_EQ(field.current_target, (FieldTarget{.kind = TARGET_KIND_OBJECT, .object = 1}));  // nearer than the enemy

        desktop::Layers layers;
        const world::Matrix4 view = gs::fixture::top_down_view(1000.0f, 1000.0f, 800.0f);
        auto glow = ground_prop_glow();
        present_field_objects(field.actors.field_objects, objects, layers, view, local.lights, *glow);
        // The remote body takes the same lights as the objects and enemies, only wrapped in a rig.
        world::LightRig rig;
        rig.lights = local.lights;
        for (const PosedEnemy& p : posed) draw_field_posed_enemy(field, p, layers, view, local.lights);
        for (const RemoteDrawEntry& body : bodies) {
            if (body.visible == 0) continue;
            const data::NativeVec4 at{data::native_word(body.position[0]), data::native_word(body.position[1]),
                                      data::native_word(body.position[2]), data::NATIVE_ONE};
            // Only the turn about z is filled in, from the facing; the other two angles stay zero,
            // so the body stands upright.
            const data::NativeVec4 angles{data::NATIVE_ZERO, data::NATIVE_ZERO, data::native_word(body.facing), data::NATIVE_ONE};
            const world::ClipCursor cursor{.clip = clip, .frame = body.pose_time, .sample_frame = body.pose_time};
            // The remote avatar was given only a scene and clip bindings, so the shared instance
            // stands in as its body, with position, facing, pose time and fade taken from the
            // stepped entry.
            world::present_model_instance(*shared_instance, layers, world::BODY_LAYER, view, cursor,
                                          field_host_matrix(field_pose_matrix(angles, data::NATIVE_ONE, at)), body.fade,
                                          rig, world::LIGHTING_NORMAL, std::nullopt);
        }
        // Finishing consumes the layers, so everything has to be presented before this point.
        const draw::DrawList list = desktop::finish_layers(std::move(layers));
        gs::render_gs_frame(*renderer, frame_state, services, list);
        return capture();
    }
};

TEST_F(FieldActorsFrame, SteppedActorsDrawTheSameFrameTwice) {
    const auto frame = step_and_render();
    ASSERT_FALSE(frame.empty());
    // The second call runs on the services and frame state left by the first, so equal pixels show
    // that nothing carried over changes the picture.
    EXPECT_EQ(step_and_render(), frame);
    std::size_t lit = 0;
    // Pixels are four bytes; the first three are combined and the fourth is ignored, so (0, 0, 0,
    // 255) does not count as lit. Without this check, two equally black frames would pass the
    // comparison above.
    for (std::size_t i = 0; i + 3 < frame.size(); i += 4) lit += (frame[i] | frame[i + 1] | frame[i + 2]) != 0 ? 1 : 0;
    EXPECT_GT(lit, 0u);
    expect_checked_png("field-actors-frame-png", frame);
}

}  // namespace
}  // namespace ostwend::client
