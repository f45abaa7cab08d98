/*
 * Lets a field frame run with its effects, camera, targeting and drawing switched off. Calls that
 * return nothing have empty bodies; those that must answer give fixed values, such as an idle
 * stick, no selection and no open window. The function at the end bundles a new instance of the
 * classes with the caller's catalog. None of the classes holds state, so their answers never
 * depend on earlier calls.
 */
#pragma once

// Field presentation seams that do nothing and log nothing, for runs that step the actors without effects.

#include "client/field/enemy_presentation.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/local_character.hpp"
#include "client/field/remote_players.hpp"

namespace ostwend::support {

// Some calls get the enemy by mutable reference and leave it unchanged, so trail or breath state
// kept in it is not advanced by this class.
class QuietEnemyEffects final : public client::EnemyPresentationEffects {
public:
    void reset_trails_and_breath(client::FieldEnemy&) override {}
    void pose_trails(client::FieldEnemy&, const data::NativeMat4&, bool, std::span<const client::EnemyClipEvent>) override {}
    void update_breath(client::FieldEnemy&, const data::NativeMat4&) override {}
    void emit_dust(const client::FieldEnemy&, const client::EnemyClipEvent&, std::uint32_t,
                   const data::NativeMat4&) override {}
    void spawn_hit_particle(const client::FieldEnemy&, std::uint32_t, float) override {}
    void start_hit_effects(const client::FieldEnemy&, std::uint32_t, float) override {}
};

class QuietRemoteDust final : public client::RemoteRunningDust {
public:
    void running_dust(client::FieldRemotePlayer&, std::uint32_t, std::uint32_t, const std::array<float, 3>&, float,
                      std::uint32_t) override {}
};

// Nothing in this driver moves the character: walk and follow_action return with the scene
// untouched, so a test that needs a new position must set it itself or use another driver.
class QuietMotionDriver final : public client::LocalMotionDriver {
public:
    void walk(client::FieldScene&) override {}
    void follow_action(client::FieldScene&) override {}
    void focus_pond(client::FieldScene&, const data::NativeVec4&) override {}
    void set_camera_mode(client::FieldScene&, std::uint16_t) override {}
    // The answer is constant: a mode passed to set_camera_mode is dropped, so after setting mode
    // 3, for example, this still returns 1.
    std::uint16_t camera_mode(const client::FieldScene&) const override { return 1; }
    void remove_transfer_sparkles(client::FieldScene&, std::uint32_t, std::uint32_t) override {}
    void set_field_combat_state(client::FieldScene&, std::uint32_t, std::uint32_t) override {}
};

// The answers agree with each other: the stick is idle, no selection waits, and neither a player
// interaction nor an idol window opens. Members count as visible, so visibility never rules out a
// target here.
class QuietTargetingUi final : public client::TargetingUi {
public:
    bool stick_idle() const override { return true; }
    std::optional<std::uint32_t> pending_selection() const override { return std::nullopt; }
    bool member_visible(std::uint32_t) const override { return true; }
    bool pond_window_open() const override { return false; }
    void set_speech_partner(bool, const std::array<float, 4>&) override {}
    bool open_player_interaction(std::uint32_t) override { return false; }
    bool open_idol_window(std::uint64_t) override { return false; }
    void reset_button_hold() override {}
};

class QuietPropGlow final : public client::PropGlow {
public:
    void push_prop_glow(desktop::Layers&, const world::Matrix4&, const data::NativeVec4&, float) override {}
};

/// The frame's hooks doing nothing and logging nothing; a subclass overrides what it draws.
class QuietFrameHooks : public client::FieldFrameHooks {
public:
    void set_walking_state(client::FieldScene&, bool, std::uint8_t) override {}
    // The command list is left as it came, so a pickup step adds no commands; the pond particle,
    // actor light and shared event hooks below treat their lists the same way.
    void step_food_pickup(client::FieldScene&, client::FoodPickup&, std::span<const data::NativeVec4>,
                          std::vector<client::FoodCommand>&) override {}
    void spawn_food_particle(client::FieldScene&, std::uint32_t, const data::NativeVec4&) override {}
    void update_pond_particles(client::FieldScene&, client::FieldPond&, std::vector<std::uint32_t>&) override {}
    void step_field_rings(client::FieldScene&) override {}
    void gather_actor_lights(const client::FieldScene&, std::vector<client::KeyedLight>&) override {}
    void local_running_dust(client::FieldScene&, std::uint32_t) override {}
    void sync_actor_effects(client::FieldScene&, std::span<const client::FrameActor>) override {}
    // Returns a flash built from the type's own defaults, so the answer changes if those defaults
    // do.
    client::WeatherFlash check_weather_flash(client::FieldScene&) override { return {}; }
    void map_shared_events(std::span<const protocol::FieldEvent>, std::vector<client::SharedFieldEvent>&) override {}
    void update_statues(client::FieldScene&, bool) override {}
    void step_symbols(client::FieldScene&, std::span<const data::NativeVec4>) override {}
    void refresh_collision_answers(client::FieldScene&) override {}
    void combat_effect_frame(client::FieldScene&, const client::CombatFrameInput&) override {}
    // No value, which is distinct from zero experience: a caller can tell that no amount was
    // supplied.
    std::optional<std::int64_t> defeat_experience(client::FieldScene&, std::uint64_t) override {
        return std::nullopt;
    }
    void draw_world_pass(client::FieldScene&, client::FieldDrawPass, desktop::Layers&, const client::FieldFrameView&,
                         std::span<const world::LightEntry>) override {}
    void draw_posed_enemy(client::FieldScene&, const client::PosedEnemy&, desktop::Layers&,
                          const client::FieldFrameView&, std::span<const world::LightEntry>) override {}
    void show_target_label(client::FieldScene&, const std::optional<client::FieldTargetLabel>&, bool) override {}
    void show_enemy_labels(client::FieldScene&, std::span<const client::EnemyLabelEntry>) override {}
    void draw_hud_pass(client::FieldScene&, client::FieldHudPass, desktop::Layers&,
                       const client::FieldFrameView&) override {}
    void draw_minimap(client::FieldScene&, client::FieldMinimapKind, desktop::Layers&) override {}
    void push_overlays(client::FieldScene&, bool, bool, draw::DrawList&) override {}
};

/// Frame services over the quiet seams.
inline client::FieldFrameServices quiet_field_frame_services(const data::Catalog& catalog,
                                                             std::shared_ptr<client::FieldFrameHooks> hooks = nullptr) {
    // The catalog is kept as a plain pointer, so it must outlive the services and their copies; a
    // temporary must not be passed. The seams are shared pointers made anew on each call, so two
    // results share none of them unless the caller passes the same hooks twice. Null hooks select
    // the quiet ones.
    return client::FieldFrameServices{.catalog = &catalog,
                                      .motion = std::make_shared<QuietMotionDriver>(),
                                      .enemy_effects = std::make_shared<QuietEnemyEffects>(),
                                      .targeting = std::make_shared<QuietTargetingUi>(),
                                      .remote_dust = std::make_shared<QuietRemoteDust>(),
                                      .prop_glow = std::make_shared<QuietPropGlow>(),
                                      .hooks = hooks ? std::move(hooks) : std::make_shared<QuietFrameHooks>()};
}

}  // namespace ostwend::support
