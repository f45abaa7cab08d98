/*
 * Runs one whole field frame: it samples motion, filters input through the UI, steps the local
 * character, enemies, pickups and remote players, applies the due events, then draws into layers
 * and turns them into a draw list. The update function fixes the order, while the hooks carry out
 * many of the separate steps, so the services can supply another implementation. Scratch lists are
 * shared and refilled along the way, so a list holds good just until the next step that clears it.
 * Lights, anchors and posed enemies are gathered while stepping and read again while drawing.
 */
#include "client/field/field_frame.hpp"

#include "client/field/area_collision.hpp"
#include "client/field/field_actor_effects.hpp"
#include "client/field/field_body_draw.hpp"
#include "client/field/field_combat_frame.hpp"
#include "client/field/field_defeat.hpp"
#include "client/effects/overlays/defeat_overlay.hpp"
#include "client/field/field_environment.hpp"
#include "client/field/field_hud.hpp"
#include "client/field/field_event_schedule.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_minimap.hpp"
#include "client/field/field_motion_driver.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_player_ui.hpp"
#include "client/field/field_portal_draw.hpp"
#include "client/field/field_ribbon.hpp"
#include "client/field/field_running_dust.hpp"
#include "client/field/field_statues_pond.hpp"
#include "client/field/field_symbols.hpp"
#include "client/field/field_targeting.hpp"
#include "client/field/field_transfer_effect.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/field/normal_field_disc.hpp"
#include "client/field/field_weather_frame.hpp"
#include "client/field/shared_event_mapping.hpp"
#include "client/field/shared_field_events.hpp"
#include "client/field/surface_area_frame.hpp"
#include "client/field/stable_order.hpp"
#include "client/sound/emitter_sound.hpp"
#include "client/town/remote_motion.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/dungeon/room_scene.hpp"
#include "world/field/holy_ground.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace ostwend::client {

namespace {

using data::NativeVec4;

constexpr std::uint16_t HOLD_SATURATED = 0xFFFF;
constexpr std::uint32_t INTERACT_BIT = 1u << 5;
// Clears bits 4 to 7 and everything from bit 16 up: 0x12F5 becomes 0x1205.
constexpr std::uint32_t MASK_BUTTON_WORDS = 0xFF0Fu;
// Clears bits 9 and 10 and everything from bit 16 up: 0x0620 becomes 0x0020.
constexpr std::uint32_t MASK_MAP_BUTTON = 0xF9FFu;
constexpr float PORTAL_SOUND_RAISE = 250.0f;
constexpr std::uint32_t DEFEAT_LEAVE_STEPS = 202;
constexpr std::uint32_t DEFEAT_NUMBER_KIND = 23;
constexpr float REMOTE_ANCHOR_HEIGHT = 160.0f;
// Shares its value with ENEMY_STATE_POSED. Enemies in this state are left out of both the anchors
// and the actor positions.
constexpr std::uint32_t ENEMY_STATE_GONE = ENEMY_STATE_POSED;
// Either bit is enough, since the tests compare the masked value with 0. A driven character counts
// as walking and gets no context input.
constexpr std::uint64_t CONDITION_DRIVEN = (1u << 3) | (1u << 4);
constexpr std::uint64_t CONDITION_NO_CONTEXT = 1u << 5;

// Reads the word low byte first whatever the host's byte order, so the bytes 20 00 00 00 (hex)
// give 0x20. The offset may be at most 36 in the 40-byte record; set_input_word writes the same
// order.
std::uint32_t input_word(const std::array<std::uint8_t, 40>& input, std::size_t offset) {
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t{input[offset + i]} << (8 * i);
    return w;
}

void set_input_word(std::array<std::uint8_t, 40>& input, std::size_t offset, std::uint32_t w) {
    for (std::size_t i = 0; i < 4; ++i) input[offset + i] = static_cast<std::uint8_t>(w >> (8 * i));
}

// Counts while the flag is exactly 1 and stops at 65535, so a very long hold does not run past
// that value and start over.
void count_hold(FieldHold& hold) {
    if (hold.flag == 1 && hold.value < HOLD_SATURATED) ++hold.value;
}

// The field frame cannot run without its UI service; a missing one ends in an invariant failure
// here instead of a null access further on.
FieldUiService& frame_ui(FieldScene& scene) {
    if (!scene.ui) data::invariant_failure(std::string(FIELD_UI_MISSING).c_str());
    return *scene.ui;
}

NativeVec4 frame_point(const std::array<float, 4>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::native_word(p[3])};
}

// The fourth component is set to 1, as in the local character's own position.
NativeVec4 frame_point3(const std::array<float, 3>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::NATIVE_ONE};
}

std::array<float, 4> frame_host4(const NativeVec4& p) {
    return {data::host_single(p[0]), data::host_single(p[1]), data::host_single(p[2]), data::host_single(p[3])};
}


void apply_one_deferred_outcome(FieldScene& scene) {
    // Fetched before the empty test on purpose of order: a missing UI is then reported on the
    // first frame, even with no outcome waiting.
    FieldUiService& ui = frame_ui(scene);
    if (scene.deferred_outcomes.empty()) return;
    DeferredOutcome& front = scene.deferred_outcomes.front();
    // Just the front entry counts down, and at most one outcome is applied per call. A delay of 2
    // waits two frames and applies on the third; entries behind it start their own delay after
    // that.
    if (front.delay != 0) {
        --front.delay;
        return;
    }
    // The outcome is moved out and its entry erased before it is applied, so `front` is not used
    // after the list has changed.
    const protocol::ServerOutcome outcome = std::move(front.outcome);
    scene.deferred_outcomes.erase(scene.deferred_outcomes.begin());
    ui.apply_server_outcome(outcome);
}

// Brings the local character to rest for leaving the field: the action goes idle, speed and
// movement are cleared, and the clock enters the blocked state. The exit phase becomes
// EXIT_WAITING, which keeps the caller from entering here again on the next frame.
void gate_out(FieldScene& scene) {
    scene.local_action.tracking = ACTION_IDLE;
    scene.motion.clock.previous_state = 0xFFFF;
    scene.motion.clock.state = LOCAL_ACT_BLOCKED_A;
    scene.motion.delta = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO};
    scene.motion.speed = data::NATIVE_ZERO;
    scene.motion.camera_heading = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    scene.motion.speed_fraction = data::NATIVE_ONE;
    scene.motion.moving = 0;
    scene.motion.running = 0;
    scene.motion.stop_copy = 0;
    scene.motion.input_frozen = 0;
    // The character's collider is taken out of the area as well, so it no longer stands in the way
    // there. An area without a collision world has nothing to remove.
    if (world::CollisionWorld* collision = field_area_collision(scene))
        world::remove_dynamic_collider(*collision, scene.motion.collider);
    scene.exit_phase = FieldPhase{EXIT_WAITING, 0};
    scene.ui_suspended = 0;
}

void play_portal_sounds(FieldScene& scene) {
    if (!scene.portals) return;
    const bool surface = scene.area_kind == AREA_SURFACE;
    const FieldListener& listener = scene.event_listener;
    for (const PortalSound& sound : scene.portals->sounds) {
        // Ids must fit in 31 bits. One with the top bit set is a broken invariant and is not
        // passed on as a sound number.
        if ((sound.id & 0x80000000u) != 0) data::invariant_failure(std::string(PORTAL_SOUND_NEGATIVE).c_str());
        // The position is taken relative to the player by bring_near before the height is raised,
        // so the sound is placed where the portal lies from the player's side.
        NativeVec4 at = bring_near(surface, scene.motion.position, sound.position);
        at[2] = data::native_plus(at[2], data::native_word(PORTAL_SOUND_RAISE));
        const std::array<float, 4> host = frame_host4(at);
        scene.sound_requests.push_back(emitter_sound_request(listener.eye, listener.target, listener.mode,
                                                             static_cast<std::int64_t>(sound.id),
                                                             {host[0], host[1], host[2]}));
    }
    // Emptied once all are queued, so each portal sound is requested a single time.
    scene.portals->sounds.clear();
}

void step_food_pickups(FieldScene& scene, FieldFrameHooks& hooks, FieldFrameScratch& scratch) {
    for (FoodPickup& pickup : scene.actors.food_pickups) {
        // Emptied for each pickup; otherwise the commands of the one before would run again at
        // this pickup's position. The position is a reference read after the hook, so cues use the
        // place the step left it at.
        scratch.food.clear();
        hooks.step_food_pickup(scene, pickup, scratch.points, scratch.food);
        const std::array<float, 4>& at = pickup.update.position;
        for (const FoodCommand& command : scratch.food) {
            switch (command.op) {
                case 0: scene.food_voices.push_back(command.value); break;
                case 1: scene.actors.cue_list.push_back({.code = FOOD_CUE_PICKED, .position = at, .flags = {0, 0}}); break;
                case 2: scene.actors.cue_list.push_back({.code = FOOD_CUE_EATEN, .position = at, .flags = {1, 70}}); break;
                // The one command that does two things: it queues a cue and spawns a particle at
                // the same point. Unknown ops are ignored.
                case 3:
                    scene.actors.cue_list.push_back({.code = FOOD_CUE_BURST, .position = at, .flags = {0, 0}});
                    hooks.spawn_food_particle(scene, FOOD_PARTICLE, frame_point(at));
                    break;
                default: break;
            }
        }
    }
}

// Lists remote players as shown and the local character last, at their plain positions without
// bring_near. Call it again after anything that moves the character, since the points are copies.
void collect_actor_points(const FieldScene& scene, std::vector<NativeVec4>& points) {
    points.clear();
    for (const auto& [id, player] : scene.remote_players) points.push_back(frame_point3(player.shown));
    points.push_back({scene.motion.position[0], scene.motion.position[1], scene.motion.position[2], data::NATIVE_ONE});
}

// Fills two lists with different filters: effect actors are characters within draw distance, while
// anchors take remote players at any distance and the enemies still present. Positions are brought
// near the local character, who comes first in both lists.
void build_effect_actors(const FieldScene& scene, FieldFrameScratch& s) {
    const bool surface = scene.area_kind == AREA_SURFACE;
    const NativeVec4& origin = scene.motion.position;
    s.effect_actors.clear();
    s.anchors.clear();
    s.positions.clear();
    s.effect_actors.push_back({.kind = ACTOR_CHARACTER, .id = scene.player_id, .position = origin});
    s.anchors.push_back({.kind = ACTOR_CHARACTER, .id = scene.player_id, .position = origin,
                         .height = data::host_single(scene.motion.camera_height),
                         .effect = scene.tail_bytes[TAIL_CHARACTER_EFFECT]});
    for (const auto& [id, player] : scene.remote_players) {
        const NativeVec4 at = bring_near(surface, origin, frame_point3(player.shown));
        const std::array<float, 4> h = frame_host4(at);
        const std::array<float, 4> o = frame_host4(origin);
        const float dx = h[0] - o[0], dy = h[1] - o[1], dz = h[2] - o[2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The limit itself is included: an offset of (300, 400, 0) gives d = 500 and passes a draw
        // distance of 500. Positions with an infinite or NaN component are left out here, though
        // their anchor is still added.
        if (std::isfinite(h[0]) && std::isfinite(h[1]) && std::isfinite(h[2]) && d <= scene.draw_distance)
            s.effect_actors.push_back({.kind = ACTOR_CHARACTER, .id = id, .position = at});
        s.anchors.push_back({.kind = ACTOR_CHARACTER, .id = id, .position = at, .height = REMOTE_ANCHOR_HEIGHT,
                             .effect = player.effect_byte});
    }
    for (const FieldEnemy& enemy : scene.actors.enemies) {
        if (enemy.state == ENEMY_STATE_GONE) continue;
        // An enemy whose model is not there gets height 0, which puts its anchor height at its own
        // position.
        const float height = enemy.model ? enemy.model->extents[1] : 0.0f;
        s.anchors.push_back({.kind = ACTOR_ENEMY, .id = enemy.update.id,
                             .position = bring_near(surface, origin, frame_point3(enemy.position)), .height = height,
                             .effect = enemy.update.effect});
    }
}

// Rebuilt for every due frame, because events may have moved or removed actors and because the
// caller has borrowed this list for the sorted anchors. Unlike the anchors, these positions are
// not brought near the player.
void build_actor_positions(const FieldScene& scene, FieldFrameScratch& s) {
    s.positions.clear();
    s.positions.push_back({.kind = ACTOR_CHARACTER, .id = scene.player_id, .position = scene.motion.position});
    for (const auto& [id, player] : scene.remote_players)
        s.positions.push_back({.kind = ACTOR_CHARACTER, .id = id, .position = frame_point3(player.shown)});
    for (const FieldEnemy& enemy : scene.actors.enemies)
        if (enemy.state != ENEMY_STATE_GONE)
            s.positions.push_back({.kind = ACTOR_ENEMY, .id = enemy.update.id, .position = frame_point3(enemy.position)});
}

// Carries out one handed-out event frame. Events come first so that statues, symbols, tints and
// the combat effects see their results in the same frame. With several due frames this runs once
// for each, while the anchors and the eye stay those taken before the first.
void run_due_frame(FieldScene& scene, FieldFrameServices& services, FieldFrameScratch& s,
                   std::span<const protocol::FieldEvent> events, const NativeVec4& eye) {
    FieldFrameHooks& hooks = *services.hooks;
    const bool surface = scene.area_kind == AREA_SURFACE;
    // 27
    if (surface) {
        const WeatherFlash weather = hooks.check_weather_flash(scene);
        // The flash and its sound are independent. When every flash slot is busy the flash is
        // dropped, and the sound is still queued.
        if (weather.flash) start_screen_flash(scene.screen_flashes);
        if (weather.sound) scene.sound_requests.push_back(SoundRequest{.kind = SOUND_SYSTEM_EFFECT, .a = WEATHER_FLASH_SOUND});
    }
    // Both lists are refilled per due frame. Cinematic events end up in s.cinematic and are handed
    // to the combat effect frame below, so a leftover would reach it twice.
    s.mapped.clear();
    s.cinematic.clear();
    hooks.map_shared_events(events, s.mapped);
    apply_shared_field_events(scene, *services.catalog, s.mapped, s.cinematic);
    // 28
    hooks.update_statues(scene, !surface);
    collect_actor_points(scene, s.points);
    hooks.step_symbols(scene, s.points);
    // 29
    step_field_tints(scene.actors.enemies, scene.character_states, scene.player_id, true);
    // 30
    build_actor_positions(scene, s);
    // Needed after the events and the statue and symbol steps, so that the combat effects work
    // with the collision state those leave behind.
    hooks.refresh_collision_answers(scene);
    // 31
    hooks.combat_effect_frame(scene, {.cinematic = s.cinematic, .eye = eye, .positions = s.positions, .anchors = s.anchors});
}

// Forwards each hook to the field's own functions and keeps what they need from frame to frame:
// the combat frame, the dust latch, the minimap and HUD working data and the portal lights. Keep
// one object for the scene over its frames; a new one starts with all of this empty.
class SceneFieldFrameHooks final : public FieldFrameHooks {
public:
    void set_walking_state(FieldScene& scene, bool walking, std::uint8_t raw_power) override {
        frame_ui(scene).set_walking_state(walking, raw_power);
    }
    void step_food_pickup(FieldScene& scene, FoodPickup& pickup, std::span<const NativeVec4> points,
                          std::vector<FoodCommand>& commands) override {
        step_field_food_pickup(scene, pickup, points, commands);
    }
    void spawn_food_particle(FieldScene& scene, std::uint32_t particle, const NativeVec4& at) override {
        spawn_field_food_particle(scene, particle, at);
    }
    void update_pond_particles(FieldScene& scene, FieldPond& pond, std::vector<std::uint32_t>& codes) override {
        step_field_pond(scene, pond, codes);
    }
    void step_field_rings(FieldScene& scene) override { step_field_object_rings(scene); }
    // Appends from two sources in turn; the caller sorts the keyed lights afterwards, so the order
    // of these calls matters just for entries that compare equal.
    void gather_actor_lights(const FieldScene& scene, std::vector<KeyedLight>& lights) override {
        gather_object_ring_lights(scene, lights);
        gather_symbol_lights(scene, lights);
    }
    void local_running_dust(FieldScene& scene, std::uint32_t ground_contacts) override {
        step_local_running_dust(scene, ground_contacts, local_dust_);
    }
    void sync_actor_effects(FieldScene& scene, std::span<const FrameActor> actors) override {
        sync_field_actor_effects(scene, actors);
    }
    WeatherFlash check_weather_flash(FieldScene& scene) override { return step_scene_weather(scene); }
    void map_shared_events(std::span<const protocol::FieldEvent> events, std::vector<SharedFieldEvent>& out) override {
        // The prefix picks the free function; without it the name would find this member, which
        // hides it.
        client::map_shared_events(events, out);
    }
    void update_statues(FieldScene& scene, bool) override { step_field_statues(scene); }
    void step_symbols(FieldScene& scene, std::span<const NativeVec4> points) override {
        step_field_symbols(scene, points);
    }
    void refresh_collision_answers(FieldScene& scene) override { refresh_field_collision_answers(scene); }
    void combat_effect_frame(FieldScene& scene, const CombatFrameInput& input) override {
        run_field_combat_frame(scene, combat_, input);
    }
    std::optional<std::int64_t> defeat_experience(FieldScene& scene, std::uint64_t frame) override {
        return client::defeat_experience(scene, frame);
    }
    void draw_world_pass(FieldScene& scene, FieldDrawPass pass, desktop::Layers& layers, const FieldFrameView& view,
                         std::span<const world::LightEntry> lights) override {
        // Every case returns and there is no default, so a compiler that checks enum switches can
        // point out a pass added later without a case.
        switch (pass) {
            case FieldDrawPass::Rings: return draw_field_statue_rings(scene, layers, view);
            case FieldDrawPass::Weather: return draw_scene_weather(scene, layers, view);
            case FieldDrawPass::Area: return draw_surface_area(scene, layers, view);
            case FieldDrawPass::HomingCinematics: return draw_field_homing(scene, layers, view, lights);
            case FieldDrawPass::SpellEffects: return draw_field_spell_effects(scene, layers, view, lights);
            case FieldDrawPass::StatueModels: return draw_field_statues(scene, layers, view, lights);
            case FieldDrawPass::Pond: return draw_field_pond(scene, layers, view, lights);
            case FieldDrawPass::SymbolSprites: return draw_field_symbol_sprites(scene, layers, view);
            case FieldDrawPass::SymbolModels: return draw_field_symbol_models(scene, layers, view, lights);
            case FieldDrawPass::Particles: return draw_field_particles(scene, layers, view, lights);
            case FieldDrawPass::TransferEffect: return draw_field_transfer_effect(scene, layers, view, lights);
            case FieldDrawPass::EnemyTrails: return draw_field_enemy_trails(scene, layers, view);
            case FieldDrawPass::FoodPickups: return draw_field_food_pickups(scene, layers, view, lights);
            case FieldDrawPass::Portals: return present_field_portals(scene, layers, view, lights, portal_lights_);
            case FieldDrawPass::Bodies: return;  // drawn by the frame from its draw entries
        }
    }
    void draw_posed_enemy(FieldScene& scene, const PosedEnemy& posed, desktop::Layers& layers,
                          const FieldFrameView& view, std::span<const world::LightEntry> lights) override {
        draw_field_posed_enemy(scene, posed, layers, view.view, lights);
    }
    void show_target_label(FieldScene& scene, const std::optional<FieldTargetLabel>& label, bool current) override {
        show_field_target_label(scene, label, current);
    }
    void show_enemy_labels(FieldScene& scene, std::span<const EnemyLabelEntry> labels) override {
        frame_ui(scene).show_enemy_labels(labels);
    }
    // The passes share state, so their order counts. Party stores the matched party that
    // ActorMarks reads, and ActorMarks fills the markers that draw_minimap uses; run late, either
    // would leave the reader with the previous frame's data.
    void draw_hud_pass(FieldScene& scene, FieldHudPass pass, desktop::Layers& layers,
                       const FieldFrameView& view) override {
        switch (pass) {
            case FieldHudPass::Party: hud_.party = match_field_party(scene, hud_); return;
            case FieldHudPass::Numbers: return place_field_numbers(scene, view, hud_);
            case FieldHudPass::ActorMarks: return collect_minimap_markers(scene, hud_.party, minimap_.markers);
            case FieldHudPass::CinematicOverlay: return draw_field_cinematic_overlay(scene, layers);
            case FieldHudPass::Bubbles: return draw_field_chat_bubbles(scene, layers, view, hud_);
            case FieldHudPass::FieldUi: return draw_scene_field_ui(scene, layers);
            case FieldHudPass::NamePlates: return draw_field_name_plates(scene, layers, view, hud_);
        }
    }
    void draw_minimap(FieldScene& scene, FieldMinimapKind kind, desktop::Layers& layers) override {
        draw_field_frame_minimap(scene, kind, layers, minimap_);
    }
    // Each overlay needs both its flag and the object that holds its quads, and the defeat overlay
    // also needs its replay. The exit overlay is pushed second, after the defeat overlay.
    void push_overlays(FieldScene& scene, bool defeat, bool defeat_exit, draw::DrawList& list) override {
        if (defeat && scene.defeat_static && scene.defeat_static->replay)
            push_overlay_quads(scene.defeat_static->replay->overlay, list);
        if (defeat_exit && scene.defeat_static_exit) scene.defeat_static_exit->push_overlay(list);
    }

private:
    FieldCombatFrame combat_;
    RunningDustLatch local_dust_;
    FieldMinimapScratch minimap_;
    FieldHudScratch hud_;
    world::LightRig portal_lights_;
};

}  // namespace

// Takes the first slot whose state is 0 and returns false when none is free, leaving running
// flashes alone. The colour goes from 0x80FFFFFF to 0x00FFFFFF, so just the top byte changes, over
// a length of 10 on a 512 by 384 rectangle.
bool start_screen_flash(std::span<FieldScreenFlash> flashes) {
    for (FieldScreenFlash& flash : flashes) {
        if (flash.state != 0) continue;
        flash = FieldScreenFlash{.rect = {0.0f, 0.0f, 512.0f, 384.0f}, .from = 0x80FFFFFFu, .to = 0x00FFFFFFu,
                                 .state = 3, .length = 10};
        return true;
    }
    return false;
}

// Sorts by order, then key, and keeps the gathering order of full ties. (1, 2), (0, 9), (1, 1) as
// (order, key) becomes (0, 9), (1, 1), (1, 2).
void sort_keyed_lights(std::vector<KeyedLight>& lights) {
    stable_order(lights.begin(), lights.end(), [](const KeyedLight& a, const KeyedLight& b) {
        return a.order != b.order ? a.order < b.order : a.key < b.key;
    });
}

// Groups the actors by kind and puts each group in ascending id order, so the result does not
// depend on the order in which they were listed.
void sort_frame_actors(std::vector<FrameActor>& actors) {
    stable_order(actors.begin(), actors.end(), [](const FrameActor& a, const FrameActor& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.id < b.id;
    });
}

std::unique_ptr<FieldFrameHooks> field_frame_hooks() { return std::make_unique<SceneFieldFrameHooks>(); }

// Stores the catalog's address, so the catalog must outlive the services. Targeting, enemy effects
// and remote dust are not set here; the frame uses its scene-bound versions when they are null.
FieldFrameServices null_field_frame_services(const data::Catalog& catalog) {
    return FieldFrameServices{.catalog = &catalog,
                              .motion = field_motion_driver(),
                              .prop_glow = ground_prop_glow(),
                              .hooks = field_frame_hooks()};
}

// Packs the pad into the 40-byte record that the filter and the UI read. Words 0 to 3 are held,
// pressed, released and repeat, in that order; the masking below relies on it. The array starts
// zeroed, so a byte not written here is 0.
std::array<std::uint8_t, 40> field_frame_input(const input::PadFrame& pad) {
    std::array<std::uint8_t, 40> out{};
    set_input_word(out, 0, pad.held);
    set_input_word(out, 4, pad.pressed);
    set_input_word(out, 8, pad.released);
    set_input_word(out, 12, pad.repeat);
    set_input_word(out, INPUT_STICK_DIRECTION, pad.movement_angle.bits);
    set_input_word(out, INPUT_SECOND_STICK, pad.right_stick_angle.bits);
    // Fills bytes 24 to 35, right up to the delay counter at 36, so the pad must supply at least
    // 12 pressures.
    std::copy_n(pad.pressures.begin(), 12, out.begin() + 24);
    out[36] = pad.delay_counter;
    out[INPUT_RAW_POWER] = pad.movement_strength;
    out[INPUT_SECOND_ANALOG] = pad.right_stick_strength;
    return out;
}

bool context_input_allowed(const FieldScene& scene) {
    if (scene.flag_bytes[FLAG_SPELL_BOUND] != 0) return false;
    // Both parts must hold, and just the low byte of the state counts: with an action being
    // tracked, 0x0100 still allows context input and 0x0101 blocks it.
    if (scene.local_action.tracking != ACTION_IDLE && (scene.local_action.state & 0xFF) != 0) return false;
    // A character who is not in the roster is not blocked by this test.
    if (const auto it = scene.scene_roster.find(scene.character_identity);
        it != scene.scene_roster.end() && it->second.flag != 0)
        return false;
    if ((scene.conditions & CONDITION_DRIVEN) != 0) return false;
    return (scene.conditions & CONDITION_NO_CONTEXT) == 0;
}

// Gives gameplay its share of the input after the UI has taken its own. Without a capture the
// record passes with some buttons masked; with one it starts from zero and gets back just the
// stick values allowed below. The input seen is not changed, as the work is done on a copy.
std::array<std::uint8_t, 40> filter_field_input(const std::array<std::uint8_t, 40>& seen, const InputCapture& capture) {
    const bool stick = capture.stick_word != 0;
    const bool captured = stick || capture.capture_gameplay != 0 || capture.walking_block != 0 ||
                          capture.capture_interaction != 0;
    std::array<std::uint8_t, 40> out = seen;
    if (!captured) {
        if (capture.button_mask != 0) {
            // The same bits go from held, pressed, released and repeat alike; clearing one word
            // alone would leave, for example, a press without its hold.
            for (std::size_t w = 0; w < 4; ++w) set_input_word(out, 4 * w, input_word(out, 4 * w) & MASK_BUTTON_WORDS);
            set_input_word(out, INPUT_MASKED_WORD, 0);
        }
        if (capture.map_button == 1) {
            for (std::size_t w = 0; w < 4; ++w) set_input_word(out, 4 * w, input_word(out, 4 * w) & MASK_MAP_BUTTON);
            // The replacement button is set in the held and pressed words, not in released or
            // repeat. With button_value 0x0001, a held word of 0x0600 is first masked to 0 and
            // then becomes 0x0001.
            for (std::size_t w = 0; w < 2; ++w) set_input_word(out, 4 * w, input_word(out, 4 * w) | capture.button_value);
        }
        return out;
    }
    out.fill(0);
    // The UI steers the character here: its direction and power replace those of the pad, and all
    // buttons stay 0.
    if (stick) {
        out[INPUT_RAW_POWER] = capture.stick_power;
        set_input_word(out, INPUT_STICK_DIRECTION, std::bit_cast<std::uint32_t>(capture.stick_direction));
    }
    // The second stick still comes from the pad during a capture, unless walking is blocked, in
    // which case it stays at 0.
    if (capture.walking_block == 0) {
        out[INPUT_SECOND_ANALOG] = seen[INPUT_SECOND_ANALOG];
        std::copy_n(seen.begin() + INPUT_SECOND_STICK, 4, out.begin() + INPUT_SECOND_STICK);
    }
    return out;
}

// Steps the scene once and returns its draw list. The services must hold a catalog, motion driver,
// prop glow and hooks, which are used without a test. Stepping comes before drawing, apart from
// the room or section and the field objects, which step right before they are presented.
draw::DrawList update_field_frame(FieldScene& scene, const std::array<std::uint8_t, 40>& input,
                                  FieldFrameServices& services, FieldFrameScratch& s) {
    FieldFrameHooks& hooks = *services.hooks;
    LocalMotionDriver& motion = *services.motion;
    const bool surface = scene.area_kind == AREA_SURFACE;
    {
        const world::CameraSlot& slot = world::active_camera_slot(scene.camera);
        // The listener is set from the camera as the frame finds it and serves the portal sounds,
        // remote players and the final sound flush, so all of them hear from the same place.
        scene.event_listener = FieldListener{.eye = slot.a, .target = slot.b, .mode = scene.camera.mode};
    }

    // 1, 2
    const double now = field_step_seconds(scene.frame_count);
    // With server motion present, the sampled position and facing replace the local ones before
    // anything reads them. Just the third rotation component is overwritten.
    if (scene.server_motion.smoother) {
        const RemoteMotionState sampled = sample_remote_motion(*scene.server_motion.smoother, now);
        scene.motion.position = {data::native_word(sampled.x), data::native_word(sampled.y),
                                 data::native_word(sampled.z), data::NATIVE_ONE};
        scene.motion.rotation[2] = data::native_word(sampled.facing);
    }
    // 3, 4
    count_hold(scene.action_hold);
    count_hold(scene.server_hold);
    apply_one_deferred_outcome(scene);
    // 5, 6
    const bool permission = context_input_allowed(scene);
    {
        FieldUiService& ui = frame_ui(scene);
        (void)ui;
        const bool walking = scene.motion.moving != 0 || (scene.conditions & CONDITION_DRIVEN) != 0;
        hooks.set_walking_state(scene, walking, input[INPUT_RAW_POWER]);
    }
    // 7
    SceneTargetingUi scene_targeting(scene);
    // A targeting UI from the services takes precedence; otherwise the scene-bound one, which
    // lives on this stack frame, serves for the rest of the call.
    TargetingUi& targeting_ui = services.targeting ? *services.targeting : scene_targeting;
    const bool plain = accepts_player_input(scene);
    if (!plain) targeting_ui.reset_button_hold();
    // 8
    {
        const bool server_byte = scene.effects && !scene.effects->bytes.empty() && scene.effects->bytes[0] != 0;
        const std::uint32_t near = combat_proximity(scene, server_byte) ? 1 : 0;
        // The larger of the two wins, so being near combat can raise the state to 1 but does not
        // lower it: near 1 with state 0 gives 1, near 0 with state 2 gives 2.
        motion.set_field_combat_state(scene, std::max(near, scene.combat_state), scene.combat_countdown);
    }
    // 9
    const std::array<std::uint8_t, 40> seen = plain ? input : std::array<std::uint8_t, 40>{};
    // While player input is not accepted, the UI is given an all-zero record. It still runs,
    // because the rest of the frame needs the capture and requests it returns.
    const FieldUiContext context = update_field_context(scene, seen, permission ? 1 : 0);
    const InputCapture& capture = context.capture;
    if (!plain || capture.capture_gameplay != 0 || capture.capture_interaction != 0)
        scene.scene_changed = 1;
    else
        scene.scene_changed = scene.ui->menu_open() ? 1 : 0;
    // 10, 11
    play_portal_sounds(scene);
    // Acts just from EXIT_NONE. An exit already under way is not reset when the UI keeps asking
    // for it.
    if (context.gate_out != 0 && scene.exit_phase.phase == EXIT_NONE) gate_out(scene);
    // 12
    const std::array<std::uint8_t, 40> filtered = filter_field_input(seen, capture);
    // 13
    {
        const world::CameraSlot& slot = world::active_camera_slot(scene.camera);
        // Interaction is read from the filtered record, word 0 for held and the word at byte 4 for
        // pressed, so a button the UI has captured does not reach targeting.
        TargetingInput targeting{.facing = scene.motion.rotation[2],
                                 .reach = scene.motion.approach_reach,
                                 .view_mode_one = scene.camera.mode == 1,
                                 .interact_held = plain && (input_word(filtered, 0) & INTERACT_BIT) != 0,
                                 .interact_pressed = plain && (input_word(filtered, 4) & INTERACT_BIT) != 0,
                                 .camera = slot.a};
        targeting.request.player_target = {context.character_target, context.character_id};
        targeting.request.cancel_enemy = context.target_cancel == 1;
        // The enemy request is filled just when asked for; otherwise target_id is not read and the
        // request keeps its default.
        if (context.target_request == 1) targeting.request.enemy = context.target_id;
        update_field_targeting(scene, *services.catalog, targeting, targeting_ui);
    }
    std::uint8_t inactive = 1;
    if (plain && scene.flag_bytes[FLAG_POND_OPEN_PENDING] == 0) {
        // A stick capture gives 0, since the character is being steered; any other capture gives
        // 1; free input gives 0. The starting value 1 stays when player input is not accepted or a
        // pond opening is pending.
        inactive = capture.stick_word != 0 ? 0
                   : (capture.capture_gameplay != 0 || capture.walking_block != 0 || capture.capture_interaction != 0)
                       ? 1
                       : 0;
    }
    if (capture.capture_gameplay != 0 || capture.capture_interaction != 0) targeting_ui.reset_button_hold();
    // 14 to 17
    LocalStepView local_view{.collision = field_area_collision(scene),
                             .avatar = &scene.avatar,
                             .server_byte = scene.effects && !scene.effects->bytes.empty() && scene.effects->bytes[0] != 0,
                             .ghost = {.raw_power = filtered[INPUT_RAW_POWER], .inactive = inactive,
                                       .moving = scene.motion.moving, .capture_gameplay = capture.capture_gameplay,
                                       .capture_interaction = capture.capture_interaction}};
    // Stored before the local step, so code that reads the scene's input from here on sees the
    // filtered record and not the raw one.
    scene.frame_input = filtered;
    step_local_character(scene, scene.local_clip, local_view, motion, s.local);
    // Taken after the local step and before the events. The sound flush gets this and the final
    // position, and can so allow for a move made by the events.
    const NativeVec4 before_events = scene.motion.position;
    step_transfer_sparkles(scene);
    hooks.refresh_collision_answers(scene);  // the area's static instances round the moved character
    // 18
    const world::GroundScene ground = field_ground_scene(scene);
    FieldEnemyEffects scene_enemy_effects(scene);
    // The posed entries refer to enemies by index and are drawn much later in the frame, so the
    // enemy list must keep its order until then.
    step_field_enemies(scene.actors, {.ring = surface, .origin = scene.motion.position, .ground = &ground},
                       services.enemy_effects ? *services.enemy_effects : scene_enemy_effects, s.posed);
    // 19 to 21
    collect_actor_points(scene, s.points);
    step_food_pickups(scene, hooks, s);
    if (scene.pond) hooks.update_pond_particles(scene, *scene.pond, scene.code_queue);
    hooks.step_field_rings(scene);
    // 22
    s.lights.assign(s.local.lights.begin(), s.local.lights.end());
    // The local character's lights are already in s.lights. Ring, symbol and pond lights are
    // collected apart so that they can be sorted by key, then appended; chest lights follow
    // unsorted.
    s.keyed_lights.clear();
    hooks.gather_actor_lights(scene, s.keyed_lights);
    if (scene.pond && scene.pond->figure)
        for (const PondLight& light : pond_figure_lights(*scene.pond->figure, field_effect_view(scene).space))
            s.keyed_lights.push_back({.key = light.id, .light = pond_light_entry(light)});
    sort_keyed_lights(s.keyed_lights);
    for (const KeyedLight& light : s.keyed_lights) s.lights.push_back(light.light);
    // Keeps the low 24 bits of the scene word: 0x12345678 gives 0x345678. The same view serves the
    // chest lights here and the object step during drawing.
    const ObjectPassView object_view{.ring = surface, .origin = scene.motion.position,
                                     .scene_code = location_scene_word(scene.location) & 0xFFFFFFu};
    append_chest_lights(scene.actors.field_objects, object_view, s.lights);
    // 23, 24
    hooks.local_running_dust(scene, s.local.ground_contacts);
    const std::array<float, 4> origin_host = frame_host4(scene.motion.position);
    FieldRemoteRunningDust scene_dust(scene);
    step_remote_players(scene.remote_players,
                        {.ring = surface, .origin = {origin_host[0], origin_host[1], origin_host[2]},
                         .draw_distance = scene.draw_distance, .distant_lod = scene.distant_lod != 0,
                         .frame_count = scene.frame_count, .listener = &scene.event_listener, .ground = &ground},
                        services.remote_dust ? *services.remote_dust : scene_dust,
                        scene.sound_requests, s.bodies);
    // 25
    build_effect_actors(scene, s);
    // Read once, so all due frames of this call share one eye even if their events change the
    // camera.
    const NativeVec4 eye = world::active_camera_slot(scene.camera).a;
    {
        std::vector<FrameActor>& effect_list = s.positions;  // reused below once the frames rebuild it
        // A copy is sorted because s.anchors must keep its own order for the steps that follow;
        // the borrowed list is cleared before its next regular use.
        effect_list.assign(s.anchors.begin(), s.anchors.end());
        sort_frame_actors(effect_list);
        hooks.sync_actor_effects(scene, effect_list);
    }
    // 26 to 31
    const std::size_t due = take_due_field_events_into(scene.event_timeline, s.due_frames);
    // Goes by the returned count, as s.due_frames can be longer and hold old events. With nothing
    // due, weather, statues, symbols and combat effects do not step in this call; after a gap,
    // several frames run in a row.
    for (std::size_t f = 0; f < due; ++f) run_due_frame(scene, services, s, s.due_frames[f], eye);
    // 32
    if (scene.defeat_static) {
        const std::optional<std::uint64_t> next = scene.event_timeline.cursor;
        // The cursor names the next frame, so the last one handed out is one less: cursor 51 asks
        // about frame 50. At 0 there is no earlier frame, and the subtraction would wrap.
        if (next && *next != 0) {
            if (const auto won = hooks.defeat_experience(scene, *next - 1)) {
                if (*won < 0) data::invariant_failure(std::string(DEFEAT_EXP_VALIDATED).c_str());
                // A gain of 0 shows no number. Others are sent negated and capped: 120 becomes
                // -120, and anything above the 32-bit maximum becomes -2147483647.
                if (*won > 0)
                    scene.event_numbers.requests.push_back(
                        {.target = {.kind = NUMBER_TARGET_PLAYER, .player = scene.player_id},
                         .kind = DEFEAT_NUMBER_KIND,
                         .value = static_cast<std::int32_t>(-std::min<std::int64_t>(*won, INT32_MAX))});
            }
        }
        if (scene.defeat_static->tag == 1 && scene.defeat_static->steps >= DEFEAT_LEAVE_STEPS)
            scene.scene_phase.phase = SCENE_LEFT;
    }
    // 33
    flush_field_sounds(scene, scene.event_listener,
                       {.surface = surface, .current = scene.motion.position, .before_events = before_events});
    // 34
    const FieldFrameView view = field_frame_view(scene);
    desktop::Layers& layers = s.layers;
    // The layers take the lights here, so every light must have been gathered by now. The view was
    // built after the events and shows the camera as they left it.
    start_field_layers(layers, view.camera, s.lights, scene.ui->wide_layout());
    // 35
    const RenderDistanceLevels levels = render_distance_levels(scene.option_bytes);
    const std::optional<float> object_cull = render_cull_distance(levels.objects);
    hooks.draw_world_pass(scene, FieldDrawPass::Rings, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::SymbolSprites, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::EnemyTrails, layers, view, s.lights);
    present_field_environment(scene, hooks, layers, view, s.lights, true);
    if (surface) hooks.draw_world_pass(scene, FieldDrawPass::Weather, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::Portals, layers, view, s.lights);
    for (const PosedEnemy& posed : s.posed) {
        const FieldEnemy& enemy = scene.actors.enemies[posed.index];
        // Measured from the player to the enemy's near position, not from the camera. Culling
        // skips just the drawing; the enemy has already been stepped.
        if (!within_render_distance(object_cull, scene.motion.position,
                                    bring_near(surface, scene.motion.position, frame_point3(enemy.position))))
            continue;
        hooks.draw_posed_enemy(scene, posed, layers, view, s.lights);
    }
    hooks.draw_world_pass(scene, FieldDrawPass::FoodPickups, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::SymbolModels, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::StatueModels, layers, view, s.lights);
    if (scene.pond) hooks.draw_world_pass(scene, FieldDrawPass::Pond, layers, view, s.lights);
    // All objects step first and the far ones are dropped from the draw list afterwards. Culling
    // before the step would stop distant objects from advancing.
    step_field_objects(scene.actors.field_objects, object_view, s.objects);
    std::erase_if(s.objects, [&](const FieldObjectDraw& draw) {
        const FieldObject& object = scene.actors.field_objects[draw.index];
        return !within_render_distance(object_cull, scene.motion.position,
                                       bring_near(surface, scene.motion.position, object.update.position));
    });
    present_field_objects(scene.actors.field_objects, s.objects, layers, view.view, s.lights, *services.prop_glow);
    s.body_lights.lights.assign(s.lights.begin(), s.lights.end());
    draw_local_ribbon(scene, layers, view.camera.world_to_screen);
    draw_field_bodies(scene, s.bodies, layers, view.view, s.body_lights);
    hooks.draw_world_pass(scene, FieldDrawPass::TransferEffect, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::SpellEffects, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::Particles, layers, view, s.lights);
    hooks.draw_world_pass(scene, FieldDrawPass::HomingCinematics, layers, view, s.lights);
    // 36
    if (world::CollisionWorld* collision = field_area_collision(scene)) {
        // Removal is put off until the drawing is done. The list is cleared below even when the
        // area has no collision world, so old entries do not carry over to another frame.
        for (world::DynamicCollider& collider : scene.removed_colliders) world::remove_dynamic_collider(*collision, collider);
    }
    scene.removed_colliders.clear();
    // 37
    {
        const FieldTarget& c = scene.current_target;
        const FieldTarget& p = scene.previous_target;
        s.label_anchors.clear();
        // Just the enemy anchors go on to the labels. They date from before the due events, so
        // labels use the same places as the effect anchors.
        for (const FrameActor& anchor : s.anchors)
            if (anchor.kind == ACTOR_ENEMY)
                s.label_anchors.push_back({.id = anchor.id, .position = anchor.position,
                                           .height = data::native_word(anchor.height)});
        const TargetLabelView label_view{
            .screen = {.world_to_screen = view.camera.world_to_screen, .width = data::native_word(512.0f)},
            .space = field_effect_view(scene).space,
            .ui = scene.ui->field_ui_state(),
            .world_labels = scene.ui->wide_layout(),
            .enemy_anchors = s.label_anchors,
            .marked = scene.pending_target_label.tag != 0 ? std::optional<std::uint64_t>{scene.pending_target_label.id}
                                                           : std::nullopt};
        // Tests a target by building its label into s.target_label, so after choose_target_label
        // the list of tries leaves the last result there. When nothing is chosen it must be reset,
        // or a stale label could be shown.
        const auto has_label = [&](std::int32_t kind, std::uint32_t character, std::uint64_t object) {
            s.target_label = field_target_label(scene, *services.catalog, label_view, kind, character, object);
            return s.target_label.has_value();
        };
        const auto chosen =
            choose_target_label(c.kind, c.character, c.object, p.kind, p.character, p.object, has_label);
        if (!chosen) s.target_label.reset();
        hooks.show_target_label(scene, s.target_label, chosen && chosen->current);
        collect_nearest_enemy_labels(scene, s.labels);
        hooks.show_enemy_labels(scene, s.labels);
        if (fieldui::FieldUi* ui = scene.ui->field_ui_state()) place_enemy_markers(label_view, s.labels, ui->markers);
        // Party goes first because later passes read the matched party, and ActorMarks must
        // precede the minimap, which draws the markers it collects.
        hooks.draw_hud_pass(scene, FieldHudPass::Party, layers, view);
        hooks.draw_hud_pass(scene, FieldHudPass::NamePlates, layers, view);
        hooks.draw_hud_pass(scene, FieldHudPass::Numbers, layers, view);
        hooks.draw_hud_pass(scene, FieldHudPass::ActorMarks, layers, view);
        hooks.draw_minimap(scene, field_minimap_kind(scene.area_kind, scene.surface_field.has_value()), layers);
        hooks.draw_hud_pass(scene, FieldHudPass::CinematicOverlay, layers, view);
        hooks.draw_hud_pass(scene, FieldHudPass::Bubbles, layers, view);
        hooks.draw_hud_pass(scene, FieldHudPass::FieldUi, layers, view);
    }
    // 38
    push_field_fade(layers, scene.scene_phase.phase, scene.scene_phase.counter);
    // Takes the spare list's storage and leaves an empty list in its place. The returned list
    // belongs to the caller; allocations are saved when a used list is put back into the scratch.
    draw::DrawList list = std::exchange(s.spare_list, {});
    desktop::finish_layers_into(layers, list);
    set_clear_colour(list, field_background_colour(scene));
    const bool defeat = scene.defeat_static && defeat_overlay_shown(scene.defeat_static->tag, scene.defeat_static->steps);
    const bool defeat_exit = scene.defeat_static_exit && defeat_exit_overlay_shown(scene.defeat_static_exit->progress());
    // Runs after the layers are finished, so the overlay quads are added behind all layer items in
    // the list and do not take part in their sorting.
    hooks.push_overlays(scene, defeat, defeat_exit, list);
    return list;
}

}  // namespace ostwend::client
