/*
 * Moves the displayed enemies, plays their clips and hands the results to effects, sounds and the
 * draw. One pass glides each enemy's shown position and facing towards its latest update, advances
 * its clip, turns the step's clip events into dust, hits and cues, steps its fade and records a
 * transform. Effects go through an interface; FieldEnemyEffects implements it on the scene's
 * particles, effect state, id counter and random stream. The draw finds an enemy again by the
 * recorded index and reads its clip time from the list, so it must follow the pass with the list
 * unchanged. Tints are stepped apart from this and join in when the draw picks a blend.
 */
#include "client/field/enemy_presentation.hpp"

#include "client/effects/common/fade_alpha.hpp"
#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/field/field_actor_effects.hpp"
#include "client/field/field_actors.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_particles.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_object_presentation.hpp"
#include "client/field/field_running_dust.hpp"
#include "client/field/local_character.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/character/foe.hpp"
#include "world/character/foe_model_tables.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/pose.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <numbers>

namespace ostwend::client {
namespace {

// Length of the wrapping ground axes: on a ring field a shown coordinate is kept from 0 up to, but
// not including, this value.
constexpr float ENEMYPASS_RING = 48000.0f;
// A difference longer than this is shorter the other way round the ring.
constexpr float ENEMYPASS_HALF_RING = 24000.0f;
constexpr float ENEMYPASS_PI = std::numbers::pi_v<float>;
constexpr std::uint8_t ENEMYPASS_MODE_DEAD = 2;
constexpr std::int16_t ENEMYPASS_FADE_STEPS = 30;
constexpr data::NativeFloat ENEMYPASS_DEAD_PERCENT{0x42700000u};  // 60.0

// Compared after the mask 0xF0F0F0, so an entry needs a zero in the low four bits of each colour
// byte; otherwise it could not match.
constexpr std::array<std::uint32_t, 11> ENEMYPASS_PALE_CLASSES{0x304050, 0x404040, 0x405060, 0x505050,
                                                                0x507080, 0x606060, 0x7090A0, 0x90B0C0,
                                                                0xC0C0C0, 0xD0D0D0, 0xE0E0E0};
// Values of a row's dust profile whose ground contacts make dust; a row with another value is
// passed over even when its dust colour is known.
constexpr std::array<std::uint32_t, 11> ENEMYPASS_DUST_PROFILES{0, 4, 5, 7, 9, 10, 12, 13, 14, 18, 21};

data::NativeVec4 enemypass_point(const std::array<float, 4>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::native_word(p[3])};
}

// The gliding position that is drawn, as opposed to the update's position, which is the target of
// the glide.
data::NativeVec4 enemypass_displayed(const FieldEnemy& enemy) {
    return {data::native_word(enemy.position[0]), data::native_word(enemy.position[1]),
            data::native_word(enemy.position[2]), data::NATIVE_ONE};
}

// Settles the dust particle of an enemy once. Success sets `dust_known` and failure drops the
// request, so either way the ground is not probed again on every step.
void enemypass_find_dust(FieldEnemy& enemy, const EnemyPassView& view) {
    if (enemy.dust_known != 0 || enemy.dust_request == 0) return;
    world::GroundAttributes ground;
    if (view.ground != nullptr) {
        // The ground is probed under the update's position, not under the gliding one, after it
        // has been placed relative to the view's origin.
        const data::NativeVec4 at = field_point_near(view.ring, view.origin, enemypass_point(enemy.update.position));
        ground = world::ground_attributes_at(*view.ground, {at[0], at[1], at[2]});
    }
    if (!ground.found) {
        fmt::print(stderr, "Lathrim enemy row {}: ground hits have no defined dust colour\n", enemy.update.row);
        // Without this the same enemy would print the message on each step.
        enemy.dust_request = 0;
        return;
    }
    enemy.dust_particle = enemy_dust_particle(ground.attribute);
    enemy.dust_known = 1;
}

// Host single precision: the glide is visual only.
void enemypass_smooth(FieldEnemy& enemy, bool ring) {
    // `moved` counts the steps left, so the enemy covers an equal share on each and lands on the
    // target. With 90 units to go and `moved` at 3 it moves 1/3 of 90, then 1/2 of 60, then all of
    // the last 30. At 0 the fraction is 1 and the enemy sits on its update.
    const float t = enemy.moved == 0 ? 1.0f : 1.0f / static_cast<float>(enemy.moved);
    for (std::size_t axis = 0; axis < 2; ++axis) {
        float d = enemy.update.position[axis] - enemy.position[axis];
        if (ring) {
            // Takes the short way round. From 47900 to 100 the plain difference is -47800, below
            // minus half a ring, so it becomes 200 and the enemy crosses the seam instead of
            // running back over the whole field.
            if (d > ENEMYPASS_HALF_RING) d -= ENEMYPASS_RING;
            else if (d < -ENEMYPASS_HALF_RING) d += ENEMYPASS_RING;
        }
        float next = enemy.position[axis] + d * t;
        if (ring) {
            // The step may cross the seam: 47900 plus half of 200 gives 48000, which is stored as
            // 0.
            if (next < 0.0f) next += ENEMYPASS_RING;
            else if (next >= ENEMYPASS_RING) next -= ENEMYPASS_RING;
        }
        enemy.position[axis] = next;
    }
    // Height has no seam, so it takes the plain difference.
    enemy.position[2] += (enemy.update.position[2] - enemy.position[2]) * t;
    // The turn takes the short way as well: from 3.0 to -3.0 the difference of -6.0 becomes about
    // 0.28. One correction is enough as long as both angles lie within half a turn of zero, which
    // the second correction below keeps true for the facing.
    float turn = enemy.update.heading[2] - enemy.facing;
    if (turn > ENEMYPASS_PI) turn -= 2.0f * ENEMYPASS_PI;
    else if (turn < -ENEMYPASS_PI) turn += 2.0f * ENEMYPASS_PI;
    float facing = enemy.facing + turn * t;
    if (facing > ENEMYPASS_PI) facing -= 2.0f * ENEMYPASS_PI;
    else if (facing < -ENEMYPASS_PI) facing += 2.0f * ENEMYPASS_PI;
    enemy.facing = facing;
    if (enemy.moved > 0) --enemy.moved;
}

// The current clip, or null when the model has no scene or the clip index is past its clips;
// callers must test it before reading clip data.
const data::AnimationClip* enemypass_clip(const FieldEnemy& enemy) {
    if (!enemy.model || !enemy.model->scene) return nullptr;
    const auto& clips = enemy.model->scene->clips;
    return enemy.clip < clips.size() ? &clips[enemy.clip] : nullptr;
}

// The clip events of the step; states with one-shot clips take each event once, from the high-water time on.
void enemypass_animate(FieldEnemy& enemy, std::vector<EnemyClipEvent>& events) {
    // The caller reuses one list for all enemies, so it is emptied before the early return;
    // otherwise an enemy without a clip would replay the events of the one before it.
    events.clear();
    const data::AnimationClip* clip = enemypass_clip(enemy);
    if (clip == nullptr) return;
    // The cursor is rebuilt from the enemy on each step with `clip_param_b` as its speed, and the
    // new frame is the part written back to the enemy.
    world::ClipCursor cursor{.clip = enemy.clip, .frame = enemy.clip_time, .sample_frame = enemy.clip_time,
                             .step = enemy.clip_param_b};
    world::AdvanceEvents advanced = world::advance_clip_cursor_events(cursor, *enemy.model->scene);
    enemy.clip_time = cursor.frame;
    // The range test leans on the numeric order of the states: every state numbered from attacking
    // to dead counts as one-shot. A plain state joins them when its clip does not end with minus
    // two.
    const bool once = (enemy.state >= ENEMY_STATE_ATTACKING && enemy.state <= ENEMY_STATE_DEAD) ||
                      (enemy.state == ENEMY_STATE_PLAIN && !clip->ends_with_minus_two);
    if (!once) {
        events.assign(advanced.events.begin(), advanced.events.end());
        return;
    }
    const std::uint32_t now = cursor.sample_frame;
    // Clip time runs at 256 to a frame. With the mark at 512 and the time now at 1100 the bounds
    // asked for are frames 3 and 5, and the next window starts from 5. A time not past the mark
    // gives no events, so a clip that starts over stays silent until it passes the mark or the
    // mark is lowered.
    if (now > enemy.high_water) {
        const auto taken = data::collect_clip_events(clip->events, enemy.high_water / 256 + 1, now / 256 + 1);
        events.assign(taken.begin(), taken.end());
        enemy.high_water = now;
    }
}

// The two event kinds that count as touching the ground; both the dust and the sounds of the pass
// are gated by this test.
bool enemypass_ground_contact(const EnemyClipEvent& event) { return event.first == 1 || event.first == 2; }

void enemypass_note_missing() {
    static std::atomic<bool> noted{false};
    // The exchange reads and sets the flag in one step, so two threads making effects at once
    // cannot both log.
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.info("stand-in: the enemy dust puffs do nothing (no source gives a model its dust emitters)");
}

}  // namespace

// No source gives a model its dust emitters (their frame windows, offsets and rings): the first effects made say
// once that dust does nothing. Trail sets step in `pose_trails`; breath states are built on the foes' bodies.
FieldEnemyEffects::FieldEnemyEffects(FieldScene& scene) : scene_(scene) { enemypass_note_missing(); }

void FieldEnemyEffects::reset_trails_and_breath(FieldEnemy&) {}
// Must run after the clip has been advanced for the step, because the pose is taken at the enemy's
// stored clip time. An enemy without a trail set or a model returns before any posing is done.
void FieldEnemyEffects::pose_trails(FieldEnemy& enemy, const data::NativeMat4& transform, bool hit_words,
                                    std::span<const EnemyClipEvent> events) {
    TrailSet* set = enemy_trail_set(enemy);
    if (set == nullptr || !enemy.model || !enemy.model->model) return;
    const world::Body& body = enemy.model->model->instance.body;
    world::FoePoseMap pose;
    // When the clip index does not fit the body's clips the pose map stays empty, and the trail
    // set is still stepped with it.
    if (body.scene && enemy.clip < body.scene->clips.size()) {
        const world::ClipCursor cursor{.clip = enemy.clip, .frame = enemy.clip_time, .sample_frame = enemy.clip_time,
                                       .step = enemy.clip_param_b};
        pose = world::foe_pose_map(world::pose_foe_body(body, cursor, field_host_matrix(transform)));
    }
    const bool surface = scene_.area_kind == AREA_SURFACE;
    // On a surface the ring is on and measured from the local character's position; elsewhere the
    // flag switches it off.
    const TrailRing ring{.flags = surface ? 0u : TRAIL_RING_NONE,
                         .reference = {scene_.motion.position[0], scene_.motion.position[1]}};
    const bool frozen = enemy.state == ENEMY_STATE_POSED;
    // An attack is the action: its slot the kind, the clip time its progress, the row's hit word of the slot its
    // trail flags. A clip event's value is the trail event's code, its kind the event's value.
    TrailAction action;
    // The list is a member kept between calls to save allocations, so it is cleared even for a
    // frozen enemy, which adds nothing to it.
    trail_events_.clear();
    if (!frozen && enemy.state == ENEMY_STATE_ATTACKING) {
        const FieldEnemyRow* row =
            enemy.update.row < scene_.actors.enemy_rows.size() ? &scene_.actors.enemy_rows[enemy.update.row] : nullptr;
        // The flags fall back to 0 when the caller did not ask for hit words, when the row index
        // is out of range or when the slot has no hit word.
        action = {.present = 1, .progress = enemy.clip_time, .kind = enemy.slot,
                  .flags = hit_words && row != nullptr && enemy.slot < row->hit_flags.size() ? row->hit_flags[enemy.slot]
                                                                                            : 0u};
    }
    if (!frozen)
        for (const EnemyClipEvent& event : events) trail_events_.push_back({.code = event.second, .value = event.first});
    // The set draws its effect ids from the scene's shared counter. In a scene without effects a
    // local one starting at 0 stands in, and its value is dropped after the call.
    std::uint64_t local_counter = 0;
    std::uint64_t& counter = scene_.effects ? *scene_.effects->effect_ids : local_counter;
    step_trail_set(*set, ring, pose, action, trail_events_, active_camera_angles(scene_.camera), !frozen, counter);
}
// Steps the breath on the body's pose at the current clip time, then turns the puffs it reports
// into particles. A posed enemy's breath is left as it was.
void FieldEnemyEffects::update_breath(FieldEnemy& enemy, const data::NativeMat4& transform) {
    BreathState* breath = enemy_breath_state(enemy);
    if (breath == nullptr || enemy.state == ENEMY_STATE_POSED || !enemy.model || !enemy.model->model) return;
    const world::Body& body = enemy.model->model->instance.body;
    if (!body.scene || enemy.clip >= body.scene->clips.size()) return;
    // The same cursor values as in the trails and the draw, so the breath sits on the body as it
    // is shown.
    const world::ClipCursor cursor{.clip = enemy.clip, .frame = enemy.clip_time, .sample_frame = enemy.clip_time,
                                   .step = enemy.clip_param_b};
    const world::ObjectTransformMap poses = world::pose_foe_body(body, cursor, field_host_matrix(transform));
    const world::GroundScene ground = field_ground_scene(scene_);
    // The frame holds pointers to the two locals above, so it must not outlive this call. New
    // breath is asked for while the enemy attacks, with the slot as the animation; the shift turns
    // clip time into whole frames, for example 1100 into 4.
    const BreathFrame frame{.origin_x = scene_.motion.position[0],
                            .origin_y = scene_.motion.position[1],
                            .ground = &ground,
                            .ring = scene_.area_kind == AREA_SURFACE,
                            .poses = &poses,
                            .spawn = enemy.state == ENEMY_STATE_ATTACKING,
                            .animation = enemy.slot,
                            .frame = static_cast<std::uint16_t>(enemy.clip_time >> 8),
                            .fade = data::native_word(enemy.fade_level)};
    // The breath state is stepped before the particle check, so it keeps its pace in a scene
    // without particles and just loses the puffs.
    puffs_.clear();
    update_breath_effects(*breath, frame, puffs_);
    FieldParticleState* particles = field_particle_state(scene_);
    if (particles == nullptr || puffs_.empty()) return;
    // The stream works on a copy of the scene's random state. The copy must be stored back after
    // the last puff, or the next user of the state would draw the same numbers again.
    data::LcgStream stream{scene_.rng_state};
    for (const BreathPuff& puff : puffs_) emit_breath_particle(particles->fx, puff, stream);
    scene_.rng_state = stream.state;
}
void FieldEnemyEffects::emit_dust(const FieldEnemy&, const EnemyClipEvent&, std::uint32_t, const data::NativeMat4&) {}

void FieldEnemyEffects::spawn_hit_particle(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) {
    FieldParticleState* particles = field_particle_state(scene_);
    if (particles == nullptr) return;
    // The qualifier is needed: this method hides the free function of the same name. The particle
    // is keyed to the enemy's id, not to a point.
    client::spawn_hit_particle(particles->fx, particle_actor_key({.kind = ACTOR_ENEMY, .id = enemy.update.id}),
                               hit_flags, false, data::native_word(extent));
}

// Unlike the spark above, this goes to the scene's effect state and needs no particles. The extent
// is handed over as the bit pattern of its float, not as a converted integer.
void FieldEnemyEffects::start_hit_effects(const FieldEnemy& enemy, std::uint32_t hit_flags, float extent) {
    if (!scene_.effects) return;
    client::start_hit_effects(scene_.effects->effect_state, data::ActorKey::wide(enemy.update.id), 0, hit_flags,
                              data::native_word(extent).bits, false);
}

// The mask drops the top byte and the low four bits of each colour byte, so near shades share a
// class. 0x4F4541 becomes 0x404040, which is listed and gives 116; 0x102030 is not listed and
// gives 117.
std::uint32_t enemy_dust_particle(std::uint32_t attribute) {
    const std::uint32_t colour_class = attribute & 0xF0F0F0u;
    return std::ranges::find(ENEMYPASS_PALE_CLASSES, colour_class) != ENEMYPASS_PALE_CLASSES.end() ? ENEMY_DUST_PALE
                                                                                                 : ENEMY_DUST_DARK;
}

void step_field_enemies(FieldActors& actors, const EnemyPassView& view, EnemyPresentationEffects& effects,
                        std::vector<PosedEnemy>& posed) {
    posed.clear();
    // Kept between calls so its storage is reused; the animation step refills it for each enemy
    // that gets that far.
    thread_local std::vector<EnemyClipEvent> events;
    for (std::size_t i = 0; i < actors.enemies.size(); ++i) {
        FieldEnemy& enemy = actors.enemies[i];
        // Done before the state test, so a posed enemy also gets its dust colour.
        enemypass_find_dust(enemy, view);
        effects.reset_trails_and_breath(enemy);
        const data::NativeFloat scale = data::native_word(enemy.scale);
        const EnemyUpdate& entry = enemy.update;
        // A posed enemy stands exactly at its update: no glide, clip, fade or sound is stepped. It
        // is not added to `posed`, so the draw list does not hold it; its trails alone are
        // stepped.
        if (enemy.state == ENEMY_STATE_POSED) {
            const data::NativeVec4 at = field_point_near(view.ring, view.origin, enemypass_point(entry.position));
            effects.pose_trails(enemy, field_pose_matrix(enemypass_point(entry.heading), scale, at), false, {});
            continue;
        }
        // Glide and clip come first, because the transform, the events and the effects below all
        // read what they leave in the enemy.
        enemypass_smooth(enemy, view.ring);
        enemypass_animate(enemy, events);
        const data::NativeVec4 heading = enemypass_point(entry.heading);
        // Two of the angles come straight from the update; the third is the gliding facing, so
        // turns look smooth.
        const data::NativeVec4 angles{heading[0], heading[1], data::native_word(enemy.facing), data::NATIVE_ONE};
        const data::NativeVec4 shown = field_point_near(view.ring, view.origin, enemypass_displayed(enemy));
        const data::NativeMat4 transform = field_pose_matrix(angles, scale, shown);
        // Null for a row index past the table. The enemy still moves, fades and is drawn, but has
        // no dust or sounds, and its hit flags are 0.
        const FieldEnemyRow* row = entry.row < actors.enemy_rows.size() ? &actors.enemy_rows[entry.row] : nullptr;

        const bool dusty = enemy.dust_known != 0 && row != nullptr &&
                           std::ranges::find(ENEMYPASS_DUST_PROFILES, row->dust_profile) != ENEMYPASS_DUST_PROFILES.end();
        if (dusty)
            for (const EnemyClipEvent& event : events)
                if (enemypass_ground_contact(event)) effects.emit_dust(enemy, event, enemy.dust_particle, transform);

        // Hits are looked for in attack slots 2 to 5 and recognised by the event's value, whatever
        // its kind. The search stops at the first match, so a step gives at most one hit per
        // enemy.
        if (enemy.state == ENEMY_STATE_ATTACKING && enemy.slot >= 2 && enemy.slot <= 5) {
            const auto hit = std::ranges::find_if(events, [](const EnemyClipEvent& e) { return e.second == ENEMY_HIT_VALUE; });
            if (hit != events.end()) {
                // The cue sounds at the update's position, not at the gliding one.
                actors.cue_list.push_back(FieldCue{.code = ENEMY_HIT_CUE, .position = entry.position, .flags = {0, 0}});
                const float extent = enemy.model ? enemy.model->extents[1] : 0.0f;
                const std::uint32_t flags = row != nullptr ? row->hit_flags[enemy.slot] : 0u;
                effects.spawn_hit_particle(enemy, flags, extent);
                effects.start_hit_effects(enemy, flags, extent);
            }
        }

        // A contact event's value is an index into the row's sound table: the event (1, 4) plays
        // entry 4. A value past the table is skipped, and so is an entry of kind 2.
        if (row != nullptr && row->sound_table < actors.enemy_sound_tables.size()) {
            const auto& table = actors.enemy_sound_tables[row->sound_table];
            for (const EnemyClipEvent& event : events) {
                if (!enemypass_ground_contact(event) || event.second >= table.size()) continue;
                const EnemySoundEntry& sound = table[event.second];
                if (sound.kind != 2)
                    actors.cue_list.push_back(
                        FieldCue{.code = sound.code, .position = entry.position, .flags = {sound.kind, sound.flag}});
            }
        }

        // Stepped before the breath and the push below, as both read the level; the other order
        // would show them the fade of the step before.
        const data::FadeLevel fade =
            data::step_fade_level(data::native_word(enemy.fade_level), enemy.fade_mode, ENEMYPASS_FADE_STEPS);
        enemy.fade_level = data::host_single(fade.level);
        enemy.fade_mode = fade.mode;

        if (enemy.trails || enemy.breath) {
            effects.pose_trails(enemy, transform, enemy.state == ENEMY_STATE_ATTACKING, events);
            effects.update_breath(enemy, transform);
        }
        // Stores the index rather than a pointer, so the entry is good only while the enemy list
        // keeps its order.
        posed.push_back({.index = i, .transform = transform, .fade = enemy.fade_level});
    }
}

void step_tint(TintPair& tint) {
    // The packed word holds the signed counter in bits 0 to 15, the colour in bits 16 to 39 and
    // the signed step in bits 48 to 63.
    const auto counter = static_cast<std::int16_t>(tint.tint & 0xFFFFu);
    const auto step = static_cast<std::int16_t>(tint.tint >> 48);
    // The sum is cut to 16 bits and read as signed: 30000 plus 10000 becomes -25536, which ends
    // the tint below.
    const auto next = static_cast<std::int16_t>(static_cast<std::uint16_t>(counter + step));
    // Clearing `active` also keeps the tint from being stepped again.
    if (next < 1) {
        tint.active = 0;
        tint.tint = 0;
        tint.blend_on = 0;
        tint.blend = 0;
        return;
    }
    // Replaces the counter alone; colour and step must survive for the next frame.
    tint.tint = (tint.tint & ~std::uint64_t{0xFFFF}) | static_cast<std::uint16_t>(next);
    // The blend has its alpha in the low byte and the colour above it. With step -1, colour
    // 0x112233 and counter 30, the counter becomes 29 and the blend is 0x11223300 joined with the
    // alpha of 29 percent.
    const std::uint32_t colour = static_cast<std::uint32_t>(tint.tint >> 16) & 0xFFFFFFu;
    tint.blend_on = 1;
    tint.blend = fade_percent_alpha(data::native_i32_to_f32(next)) | (colour << 8);
}

void step_field_tints(std::vector<FieldEnemy>& enemies, std::unordered_map<std::uint32_t, TintPair>& characters,
                      std::uint32_t local_player, bool self_tint) {
    for (FieldEnemy& enemy : enemies) {
        // For an enemy past mode 1 just the blend is switched off; its counter and colour stay as
        // they were.
        if (enemy.update.mode <= 1 && enemy.tint.active == 1) step_tint(enemy.tint);
        else enemy.tint.blend_on = 0;
    }
    for (auto& [player, tint] : characters) {
        // Skipped entirely, so the local character's blend keeps its present value instead of
        // being switched off.
        if (player == local_player && !self_tint) continue;
        if (tint.active == 1) step_tint(tint);
        else tint.blend_on = 0;
    }
}

// The checks on the index, the model and the clip are repeated here because the list may hold
// enemies that the pass stepped without a usable model or clip.
void draw_field_posed_enemy(FieldScene& scene, const PosedEnemy& posed, desktop::Layers& layers,
                            const draw::Matrix4& view, std::span<const world::LightEntry> lights) {
    if (posed.index >= scene.actors.enemies.size()) return;
    const FieldEnemy& enemy = scene.actors.enemies[posed.index];
    if (!enemy.model || !enemy.model->model || !enemy.model->model->instance.body.scene) return;
    world::ModelInstance& instance = enemy.model->model->instance;
    if (enemy.clip >= instance.body.scene->clips.size()) return;
    const world::ClipCursor cursor{.clip = enemy.clip, .frame = enemy.clip_time, .sample_frame = enemy.clip_time,
                                   .step = enemy.clip_param_b};
    std::optional<std::array<std::uint8_t, 4>> colour;
    // Reorders the packed blend into red, green, blue and alpha bytes: 0x3322114B becomes 0x11,
    // 0x22, 0x33, 0x4B.
    if (const std::optional<std::uint32_t> blend = enemy_draw_blend(enemy))
        colour = std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(*blend >> 8), static_cast<std::uint8_t>(*blend >> 16),
                                             static_cast<std::uint8_t>(*blend >> 24), static_cast<std::uint8_t>(*blend)};
    world::LightRig rig;
    rig.lights.assign(lights.begin(), lights.end());
    world::present_model_instance(instance, layers, world::BODY_LAYER, view, cursor, field_host_matrix(posed.transform),
                                  posed.fade, rig, world::LIGHTING_NORMAL, colour);
}

// Death is tested first, so a dead enemy is drawn black even if a tint is still on. When the fade
// gives no alpha, a dead enemy has no blend at all and its tint is not used instead.
std::optional<std::uint32_t> enemy_draw_blend(const FieldEnemy& enemy) {
    if (enemy.update.mode == ENEMYPASS_MODE_DEAD) {
        // Black: the colour bytes stay 0 under the fade's alpha.
        const auto dead = fade_alpha_from_percent(ENEMYPASS_DEAD_PERCENT, 0);
        return dead ? std::optional<std::uint32_t>{dead->alpha} : std::nullopt;
    }
    if (enemy.tint.blend_on != 0) return enemy.tint.blend;
    return std::nullopt;
}

}  // namespace ostwend::client
