/*
 * Applies a batch of shared field events to a FieldScene, in the order given.
 * apply_shared_field_events sets cinematic events aside and takes the others through
 * events_pre_step, the number queue and shared_event_post_step. The first step deals with pond
 * state, player placement, interface updates and ground effects; the last starts spells, slots,
 * cues and enemy animations. Most handlers end in a request queued on scene.event_effects or in an
 * effect slot, and the slots exist only once scene.effects is loaded. Events come from a server,
 * so an unknown skill, enemy or character makes a handler skip its work instead of failing.
 */
#include "client/field/shared_field_events.hpp"

#include "client/field/area_collision.hpp"
#include "client/effects/combat/field_effect_loading.hpp"
#include "client/effects/combat/slot_starters.hpp"
#include "client/effects/common/effect_helpers.hpp"
#include "client/field/dungeon_admission.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "client/field/running_dust.hpp"
#include "client/field/statues_symbols.hpp"
#include "client/sound/emitter_sound.hpp"
#include "world/effect/ground_queries.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/core/invariant.hpp"
#include "platform/logging.hpp"

#include <atomic>
#include <bit>

namespace ostwend::client {

namespace {

constexpr std::uint64_t EVENTS_WARM_TINT = 0xFFF60046000000FFull;
constexpr std::uint64_t EVENTS_COOL_TINT = 0xFFFB004100D0FF60ull;
constexpr std::uint32_t EVENTS_CUE_CHEST = 39;
constexpr std::uint32_t EVENTS_PLACE_SOUND = 20;
constexpr data::NativeFloat EVENTS_CHEST_RAISE{0x41F00000u};  // 30.0
// These two skills are the ones events_chest_opened accepts for a condition trap; each has its own
// particle there.
constexpr std::uint16_t EVENTS_TRAP_POISON = 156;
constexpr std::uint16_t EVENTS_TRAP_CURSE = 162;
constexpr std::uint32_t EVENTS_CUE_HIT = 104;
constexpr std::uint32_t EVENTS_TWIN_EMITTER = 0x900001;
// Compared with the high half of an event's action word; the low half then holds the skill.
constexpr std::uint32_t EVENTS_SKILL_ACTION = 0x8002;
constexpr std::uint16_t EVENTS_POINT_PARTICLE = 118;
constexpr std::uint16_t EVENTS_POINT_RESOURCE = 103;
constexpr std::uint16_t EVENTS_INTERACTION_RESOURCE = 101;
constexpr std::uint32_t EVENTS_CUE_POINT = 215;
constexpr std::uint16_t EVENTS_POINT_SPARK = 121;
constexpr std::uint32_t EVENTS_BURST_GROUND = 57;
// Equal to EVENTS_POINT_PARTICLE by number only: that one selects a particle definition, this one
// is the sub id of a spark slot. EVENTS_CUE_HIT and EVENTS_CODE_ANSWERED share 104 in the same
// way, one for the cue list and one for the code queue.
constexpr std::uint16_t EVENTS_INTERACTION_SPARK = 118;
constexpr std::uint32_t EVENTS_CODE_ANSWERED = 104;
constexpr std::uint32_t EVENTS_CODE_INTERACTED = 228;
constexpr std::uint32_t EVENTS_SPRAY_SOUND = 64;  // an action word naming a normal skill
constexpr data::NativeFloat EVENTS_CHARACTER_LIFT{0x41A00000u};     // 20.0
constexpr data::NativeFloat EVENTS_OTHER_HEIGHT{0x43200000u};       // 160.0
constexpr data::NativeFloat EVENTS_CHARACTER_VALUE{0x41200000u};    // 10.0

// Uses the same logger name as the event mapping, so lines from both appear under one source.
const platform::Logger& events_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

// One line per kind of dropped event, so that a server repeating it cannot flood the log.
void events_drop_once(std::atomic<bool>& noted, std::string_view what, std::uint16_t skill) {
    // The flag belongs to the call site and not to the skill: once an unknown trap skill 7 is
    // logged, a later skill 8 at the same site is dropped without a line.
    if (noted.exchange(true)) return;
    events_log().info("dropped a shared field event: {} (skill {})", what, skill);
}

// Callers must test for null, because the skill number comes straight from the event and need not
// have a row.
const data::Skill* events_normal_skill(const data::Catalog& catalog, std::uint16_t skill) {
    return data::catalog_skill(catalog, "normal", skill);
}

// Reinterprets the bits without converting, so events_host gives back exactly the same floats.
data::NativeVec4 events_point(const std::array<float, 4>& p) {
    return {data::NativeFloat{std::bit_cast<std::uint32_t>(p[0])}, data::NativeFloat{std::bit_cast<std::uint32_t>(p[1])},
            data::NativeFloat{std::bit_cast<std::uint32_t>(p[2])}, data::NativeFloat{std::bit_cast<std::uint32_t>(p[3])}};
}

std::array<float, 4> events_host(const data::NativeVec4& p) {
    return {std::bit_cast<float>(p[0].bits), std::bit_cast<float>(p[1].bits), std::bit_cast<float>(p[2].bits),
            std::bit_cast<float>(p[3].bits)};
}

// A linear search by id that gives null for an enemy the scene does not hold. The pointer refers
// into the scene's own list, so use it within the current step and do not keep it.
FieldEnemy* events_find_enemy(FieldScene& scene, std::uint64_t id) {
    for (auto& enemy : scene.actors.enemies)
        if (enemy.update.id == id) return &enemy;
    return nullptr;
}

void events_place_player(FieldScene& scene, const SharedFieldEvent& event) {
    world::PlayerMotion& motion = scene.motion;
    motion.position = events_point(event.points[0]);
    // The fourth word is forced to one here, whatever the event carried in it.
    motion.position[3] = data::NATIVE_ONE;
    motion.rotation[2] = data::NativeFloat{std::bit_cast<std::uint32_t>(event.facing)};
    // Clears the control and movement state together with the jump; otherwise the motion from the
    // old place would carry on at the new one.
    motion.control_mode = 0;
    motion.auxiliary_copy = 0;
    motion.moving = 0;
    // The sound is optional and depends on the event's flag; the placement itself happens either
    // way.
    if (event.flags[0] != 0) scene.sound_requests.push_back(SoundRequest{.kind = 2, .a = EVENTS_PLACE_SOUND});
}

// The effect slots live with the place's effect assets; before they are loaded no slot is free.
FieldEffectState* events_slots(FieldScene& scene) {
    return scene.effects ? &scene.effects->effect_state : nullptr;
}

void events_character_effect(FieldScene& scene, const SharedFieldEvent& event) {
    FieldEffectState* slots = events_slots(scene);
    if (slots == nullptr) return;
    const std::uint32_t character = event.target.character;
    // The local player's real camera height is used, and a fixed 160 for everyone else. With the
    // lift of 20 added below, another character's slot gets a height of 180.
    const data::NativeFloat height =
        character == scene.player_id ? scene.motion.camera_height : EVENTS_OTHER_HEIGHT;
    start_record_slot(*slots, SlotRecord{.kind = 1,
                                         .character = character,
                                         .point = events_point(event.points[0]),
                                         .height = data::native_plus(EVENTS_CHARACTER_LIFT, height),
                                         .word = 0,
                                         .value = EVENTS_CHARACTER_VALUE,
                                         .scale = data::NATIVE_ONE,
                                         .flag = 1});
}

// The request is taken by value and handed on. scene.event_effects must be set before events are
// applied, since it is used here without the test that scene.ui and scene.effects get.
void events_spell(FieldScene& scene, SpellEffectRequest request) { scene.event_effects->queue_spell_effect(scene, request); }

void events_party_change(FieldScene& scene, const SharedFieldEvent& event) {
    if (!scene.ui) return;
    // The party list is refreshed from the roster first, so the highlight below works on the
    // current members.
    scene.ui->sync_party_from_snapshot(scene.scene_roster);
    // For the local player an event without the flag just refreshes the list; other members are
    // highlighted whatever the flag says.
    if (event.target.character == scene.player_id && event.flags[0] == 0) return;
    scene.ui->highlight_party_member(event.target.character);
}

// Two ways lead to a spell request. An action word that names a skill takes its element from the
// skill row; otherwise the ground under the point decides which effect plays.
void events_ground_effect(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    // For 0x80020039 the high half is 0x8002, so the low half, 57, is read as the skill.
    if ((event.action >> 16) == EVENTS_SKILL_ACTION) {
        const auto skill = static_cast<std::uint16_t>(event.action);
        // The mask drops the two lowest type bits: flags of 0x85 give an element of 0x84. A skill
        // without a row queues nothing.
        if (const data::Skill* row = events_normal_skill(catalog, skill))
            events_spell(scene, {.kind = 2, .points = {event.points[0]}, .element = row->type_flags & 0xFCu,
                                 .origin = event.origin});
        return;
    }
    const data::NativeVec4 point = events_point(event.points[0]);
    const world::GroundScene ground{.meshes = field_mesh_collision(scene)};
    const world::GroundAttributes material = world::ground_attributes_at(ground, {point[0], point[1], point[2]});
    // Whether ground was found is passed on as well, so a point off the mesh is still resolved by
    // this call instead of being skipped here.
    const world::GroundEffect effect =
        world::ground_effect_for_material(event.value, material.found ? 1 : 0, material.attribute);
    if (effect.tag == world::GROUND_EFFECT_NONE) return;
    // The extra value is read only under the tag that provides it. Below it is packed above a
    // presence bit: an extra of 5 gives 0x0501, and no extra gives 0.
    const std::uint8_t extra = effect.tag == world::GROUND_EFFECT_WITH_EXTRA ? effect.extra : 0;
    events_spell(scene, {.kind = 10, .points = {event.points[0]}, .value = static_cast<std::uint32_t>(effect.id),
                         .half = static_cast<std::uint16_t>(
                             (effect.tag == world::GROUND_EFFECT_WITH_EXTRA ? 1u : 0u) | (std::uint32_t{extra} << 8)),
                         .origin = event.origin});
}

// Runs before the event's numbers are queued and before its post step. Kind 17 has work in both
// steps: here it answers a waiting interface, later it starts the visible effect. Kinds not listed
// pass through unchanged.
void events_pre_step(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    switch (event.kind) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: apply_pond_state(scene, event.pond); break;
    // The sound is placed relative to the listener stored in the scene, so the listener must be up
    // to date before the batch is applied.
    case 10: scene.sound_requests.push_back(emitter_sound_request(scene.event_listener.eye, scene.event_listener.target,
                                                             scene.event_listener.mode, event.code,
                                                             {event.points[0][0], event.points[0][1], event.points[0][2]})); break;
    case 11: events_place_player(scene, event); break;
    case 13: events_party_change(scene, event); break;
    case 17:
        // The result is shown only if the interaction was answered, belongs to the local player
        // and is the one the interface is waiting for. Other players' answers stop here and still
        // get their effect in the post step.
        if (event.flags[0] != 0 && event.target.character == scene.player_id && scene.ui &&
            scene.ui->interaction_waits_for(event.id))
            scene.ui->set_interaction_result(event.id);
        break;
    case 25: events_ground_effect(scene, catalog, event); break;
    case 31:
        // The tag is tested before the character number, because an object target has its id
        // elsewhere. Only the local player sees the notice.
        if (event.target.tag == EVENT_TARGET_CHARACTER && event.target.character == scene.player_id && scene.ui)
            scene.ui->show_exp_notice(event.id, event.value);
        break;
    case 32: events_character_effect(scene, event); break;
    default: break;
    }
}

void events_symbol_buff(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    const data::Skill* row = events_normal_skill(catalog, event.skill);
    if (row == nullptr) {
        // The decoder does not see the catalogue, so a skill without a row is server data, not a broken invariant.
        static std::atomic<bool> noted{false};
        events_drop_once(noted, "symbol buff without a normal skill row", event.skill);
        return;
    }
    events_spell(scene, {.kind = 6, .target = {.tag = EVENT_TARGET_CHARACTER, .character = event.target.character},
                         .points = {event.points[0]}, .element = row->type_flags, .origin = event.origin});
}

// Handles the opening and the trap separately: the opening plays once per chest id, while the
// trap's spell can follow on a repeated event too.
void events_chest_opened(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    // From the mapping, this is set for a condition trap. A damage trap arrives with it clear and
    // so gets the plain particle 110.
    const bool trapped = event.flags[0] != 0;
    std::uint32_t particle = 110;
    if (trapped) {
        if (event.skill == EVENTS_TRAP_CURSE) particle = 114;
        else if (event.skill == EVENTS_TRAP_POISON) particle = 113;
        else {
            static std::atomic<bool> noted{false};
            events_drop_once(noted, "chest trap of an unknown skill", event.skill);
            // Returning here, before the id is recorded, means a later event with a known skill
            // can still open the same chest.
            return;
        }
    }
    if (!scene.opened_chest_ids.contains(event.id)) {
        // The id is recorded even if no effect slot is free, so a missed opening effect is not
        // made up for later.
        scene.opened_chest_ids.insert(event.id);
        scene.actors.cue_list.push_back({.code = EVENTS_CUE_CHEST, .position = event.points[0], .flags = {0, 1}});
        data::NativeVec4 opening = events_point(event.points[0]);
        // Raises the third coordinate by 30, for example from 10 to 40, so slot, particle and
        // second cue sit above the chest. The first cue stays at the event's own point.
        opening[2] = data::native_plus(opening[2], EVENTS_CHEST_RAISE);
        FieldEffectState* slots = events_slots(scene);
        // The particle and the second cue depend on the slot: when the slots are not loaded or
        // none starts, both are left out.
        if (slots != nullptr && start_point_slot(*slots, opening, trapped ? 0 : 1)) {
            scene.actors.effects->spawn_particle(particle, opening);
            scene.actors.cue_list.push_back({.code = EVENTS_CUE_CHEST, .position = events_host(opening), .flags = {0, 1}});
        }
    }
    // Two cases end here: a chest without a condition trap, and one whose second flag is set. In
    // the rest the trap's skill plays on the player, with the chest's id as its origin.
    if (!trapped || event.flags[1] != 0) return;
    if (const data::Skill* row = events_normal_skill(catalog, event.skill))
        events_spell(scene, {.kind = 6, .target = {.tag = EVENT_TARGET_CHARACTER, .character = event.target.character},
                             .points = {event.points[0]}, .element = row->type_flags, .origin = event.id});
}

void events_twin_points(FieldScene& scene, const SharedFieldEvent& event) {
    const data::NativeVec4 first = events_point(event.points[0]);
    // The emitter is registered before the slots are looked up, so it appears even while the
    // effect assets are not loaded.
    scene.event_effects->register_point_emitter(scene, EVENTS_TWIN_EMITTER, first);
    FieldEffectState* slots = events_slots(scene);
    if (slots == nullptr) return;
    // The two slots share their first point and differ in the second, taken from points[1] and
    // points[2].
    start_twin_point_slot(*slots, 0, first, events_point(event.points[1]));
    start_twin_point_slot(*slots, 1, first, events_point(event.points[2]));
}

// One hit has three parts: a particle, slot effects and a cue. Without a skill row none of them
// happens; without loaded slots just the middle one is left out.
void events_hit(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    const data::Skill* row = events_normal_skill(catalog, event.skill);
    if (row == nullptr) return;
    const std::uint32_t character = event.target.character;
    scene.event_effects->spawn_hit_particle(scene, character, row->type_flags, event.value);
    if (FieldEffectState* slots = events_slots(scene))
        start_hit_effects(*slots, data::ActorKey::narrow(character), 0, row->type_flags, event.value,
                          event.variant != 0);
    scene.actors.cue_list.push_back({.code = EVENTS_CUE_HIT, .position = event.points[0], .flags = {0, 0}});
}

void events_tint(FieldScene& scene, const SharedFieldEvent& event) {
    // Characters and enemies keep their tint in different places, so the target is first reduced
    // to one pointer and the code is then applied the same way to both.
    TintPair* pair = nullptr;
    if (event.target.tag == EVENT_TARGET_CHARACTER) {
        const auto it = scene.character_states.find(event.target.character);
        if (it != scene.character_states.end()) pair = &it->second;
    } else if (FieldEnemy* enemy = events_find_enemy(scene, event.target.id)) {
        pair = &enemy->tint;
    }
    if (pair == nullptr) return;
    const std::uint8_t code = event.code;
    // Codes 1 to 4 set the warm tint, 7 to 10 the cool one, and 5 and 6 change nothing. The
    // remaining codes, such as 0 or 11, clear the low 32 bits of an active tint, turning
    // 0xFFF60046000000FF into 0xFFF6004600000000 while leaving it active.
    if (code >= 1 && code <= 4) *pair = {1, EVENTS_WARM_TINT};
    else if (code >= 7 && code <= 10) *pair = {1, EVENTS_COOL_TINT};
    else if (code == 5 || code == 6) return;
    else if (pair->active == 1) pair->tint &= 0xFFFFFFFF00000000ull;
}

void events_enemy_animation(FieldScene& scene, const SharedFieldEvent& event) {
    FieldEnemy* enemy = events_find_enemy(scene, event.id);
    // All of these must hold before anything is written. The serial has to be newer: after 12,
    // another 12 or a late 9 is ignored and 13 plays. The enemy must also have vitality left, be
    // in mode 0 and in a state no higher than 2, and have a model, which the next step
    // dereferences.
    if (enemy == nullptr || event.serial <= enemy->anim_serial || enemy->update.vitality < 1 ||
        enemy->update.mode != 0 || enemy->state > 2 || !enemy->model)
        return;
    const auto clip = enemy_slot_clip(*enemy->model, event.code);
    // A slot without a clip leaves the enemy as it was, its serial included, so the event does not
    // block others.
    if (!clip) return;
    enemy->clip = *clip;
    enemy->clip_params = {0, 0};
    enemy->clip_param_b = event.amount;
    enemy->state = ENEMY_STATE_ATTACKING;
    enemy->slot = event.variant;
    enemy->anim_serial = event.serial;
    // The clip's times and high-water mark go back to zero with the new clip; keeping the old ones
    // would start it part of the way through.
    enemy->anim_time = 0.0f;
    enemy->clip_time = 0;
    enemy->high_water = 0;
}

// Particle 118 drawn with another resource.
std::uint64_t events_emitter(std::uint16_t resource) {
    // Bits 16 to 31 of the definition word hold the resource and are replaced; the others stay. A
    // word ending in 0x00760001 would, with resource 103, end in 0x00670001. The mask is built in
    // 64 bits so that the upper half survives.
    const data::ParticleDefinition base = data::particle_resource_for(EVENTS_POINT_PARTICLE);
    return (base.word & ~(std::uint64_t{0xFFFF} << 16)) | (std::uint64_t{resource} << 16);
}

// The event's code picks the stage. Note that the byte sent is not the code throughout: code 3
// sends byte 2, and code 2 sends a ground effect of kind 10 instead of kind 14. Code 1 passes no
// point, and codes above 3 do nothing.
void events_ground_spray(FieldScene& scene, const SharedFieldEvent& event) {
    const auto& p = event.points;
    switch (event.code) {
    case 0: events_spell(scene, {.kind = 14, .points = {p[0]}, .byte = 0, .skill = event.skill, .origin = event.origin}); break;
    case 1: events_spell(scene, {.kind = 14, .byte = 1, .skill = event.skill, .origin = event.origin}); break;
    case 2: events_spell(scene, {.kind = 10, .points = {p[0]}, .value = EVENTS_SPRAY_SOUND, .origin = event.origin}); break;
    case 3:
        events_spell(scene, {.kind = 14, .points = {p[0], p[1]}, .byte = 2, .skill = event.skill, .origin = event.origin});
        break;
    default: break;
    }
}

// The burst request of the burst skills, then always the ground effect 57 at the event's point.
void events_element_burst(FieldScene& scene, const SharedFieldEvent& event) {
    const auto& p = event.points;
    const auto native3 = [](const std::array<float, 4>& q) {
        return std::array<data::NativeFloat, 3>{data::NativeFloat{std::bit_cast<std::uint32_t>(q[0])},
                                                data::NativeFloat{std::bit_cast<std::uint32_t>(q[1])},
                                                data::NativeFloat{std::bit_cast<std::uint32_t>(q[2])}};
    };
    // The request carries the first of the three angles, the only one its strike piece keeps; the strike's actor
    // is the event's target.
    if (const auto burst = element_burst_request(event.skill, {}, native3(p[1]), native3(p[2]), event.value, event.word))
        events_spell(scene, {.kind = 15, .target = event.target, .points = {p[1], p[2]}, .element = burst->element_mask,
                             .value = event.value, .half = static_cast<std::uint16_t>(event.word),
                             .skill = event.skill, .origin = event.origin});
    // Stands outside the condition, so a skill without a burst still marks the ground.
    events_spell(scene, {.kind = 10, .points = {p[0]}, .value = EVENTS_BURST_GROUND, .origin = event.origin});
}

// The late spark of a point or interaction effect in the lowest free slot; false (nothing started) when none is
// free or the effect slots are not loaded.
bool events_delayed_spark(FieldScene& scene, const data::NativeVec4& point, std::uint16_t sub_id) {
    FieldEffectState* slots = events_slots(scene);
    if (slots == nullptr) return false;
    const std::optional<ClaimedSlot> claimed = claim_free_slot(*slots);
    if (!claimed) return false;
    // The counter starts at zero, and sub_id is what tells a point's spark from an interaction's.
    slots->slots[claimed->index] = DelayedSparkSlot{.point = point, .counter = 0, .sub_id = sub_id};
    return true;
}

// Skills come in pairs that share one element bit, so 203 and 204 both give 4. An unknown skill
// gives 0, and its request is still queued with no element bit set.
std::uint32_t events_ground_element(std::uint16_t skill) {
    switch (skill) {
    case 203: case 204: return 4;
    case 219: case 220: return 8;
    case 251: case 252: return 32;
    case 283: case 284: return 128;
    default: return 0;
    }
}

}  // namespace

// 69 is left out of the range on purpose of the routing: it is the ground element, which
// shared_event_post_step applies at once, while the kinds around it go to the cinematic list.
bool is_shared_cinematic_kind(std::uint8_t kind) { return (kind >= 53 && kind <= 68) || kind == 70 || kind == 71; }

// Starts what the player sees and hears of an event. A direct caller must keep cinematic kinds
// out, as apply_shared_field_events does, because several of them end in an invariant failure
// below.
void shared_event_post_step(FieldScene& scene, const data::Catalog& catalog, const SharedFieldEvent& event) {
    const auto& p = event.points;
    switch (event.kind) {
    case 7: trigger_statue(scene, event.id); break;
    case 8: trigger_symbol(scene, event.id); break;
    case 9: events_symbol_buff(scene, catalog, event); break;
    case 14:
        // The emitter is registered only if the spark found a slot, but the cue is queued either
        // way, so the point is marked even when the slots are full.
        if (events_delayed_spark(scene, events_point(p[0]), EVENTS_POINT_SPARK))
            scene.event_effects->register_point_emitter(scene, events_emitter(EVENTS_POINT_RESOURCE), events_point(p[0]));
        scene.actors.cue_list.push_back({.code = EVENTS_CUE_POINT, .position = p[0], .flags = {0, 1}});
        break;
    case 15: scene.event_effects->spawn_spark_pair(scene, events_point(p[0])); break;
    case 16: events_chest_opened(scene, catalog, event); break;
    case 17:
        // Pushed for any player's interaction, since the local player was singled out only in the
        // pre step. The flag chooses between the two codes.
        scene.code_queue.push_back(event.flags[0] != 0 ? EVENTS_CODE_ANSWERED : EVENTS_CODE_INTERACTED);
        if (events_delayed_spark(scene, events_point(p[0]), EVENTS_INTERACTION_SPARK))
            scene.event_effects->register_point_emitter(scene, events_emitter(EVENTS_INTERACTION_RESOURCE),
                                                        events_point(p[0]));
        break;
    case 18: events_spell(scene, {.kind = 8, .target = event.target, .points = {p[0]}, .origin = event.origin}); break;
    case 19:
        events_spell(scene, {.kind = 4, .target = event.target, .points = {p[0]}, .value = event.value,
                             .byte = event.code});
        break;
    case 21: events_tint(scene, event); break;
    case 22: events_twin_points(scene, event); break;
    case 23:
        // The request kind depends on the main target: 1 for a character and 0 for an object. All
        // of the event's points go along, as the mapping filled in more than positions.
        events_spell(scene, {.kind = event.target.tag == EVENT_TARGET_CHARACTER ? 1u : 0u, .target = event.target,
                             .second_target = event.second_target, .points = p, .origin = event.origin});
        break;
    case 26:
        events_spell(scene, {.kind = 13, .points = {p[0], p[1]}, .byte = event.code, .origin = event.origin});
        break;
    case 52: events_ground_spray(scene, event); break;
    case 24:
        events_spell(scene, {.kind = 5, .target = event.target, .points = {p[0]}, .value = event.value,
                             .half = event.amount, .origin = event.origin});
        break;
    case 27: events_hit(scene, catalog, event); break;
    case 34: case 42: events_enemy_animation(scene, event); break;
    case 36: case 43:
        // The skip flag counts for kind 36 alone; kind 43 shares the rest of the branch and plays
        // regardless.
        if (event.kind == 36 && event.flags[0] != 0) break;
        if (const data::Skill* row = events_normal_skill(catalog, event.skill))
            events_spell(scene, {.kind = 6, .target = event.target, .points = {p[0]}, .element = row->type_flags,
                                 .byte = event.code, .origin = event.origin});
        break;
    case 39:
        // Without a skill row the whole cast is dropped, follow-ups included.
        if (const data::Skill* row = events_normal_skill(catalog, event.skill)) {
            // The lowest type bit chooses the request. Flags of 0x85 go out whole as kind 6; flags
            // of 0x86 go out as kind 9 with the element masked to 0x84.
            if ((row->type_flags & 1u) != 0)
                events_spell(scene, {.kind = 6, .target = event.target, .points = {p[0]}, .element = row->type_flags,
                                     .origin = event.origin});
            else
                events_spell(scene, {.kind = 9, .target = event.target, .points = {p[0]},
                                     .element = row->type_flags & 0xFCu, .skill = event.skill, .origin = event.origin});
            scene.event_effects->start_cast_effect(scene, events_point(p[0]), event.origin, event.skill);
            // The follow-ups live in effect slots and are left out while those are not loaded; the
            // spell and the cast effect above do not depend on them.
            if (FieldEffectState* slots = events_slots(scene))
                queue_shared_spell_followups(*slots, event.origin, event.skill, events_point(p[0]));
        }
        break;
    case 46: events_spell(scene, {.kind = 10, .points = {p[0]}, .value = 75, .origin = event.origin}); break;
    case 47:
        events_spell(scene, {.kind = 7, .target = event.target, .points = {p[0]}, .half = event.amount,
                             .origin = event.origin});
        break;
    case 50: events_element_burst(scene, event); break;
    case 51:
        // Takes the first three words of both points and drops the fourth. The two counts the
        // mapping packed into word are handed over unopened as extra.
        scene.event_effects->queue_element_travel(scene, {.source = event.id, .element = weakness_skill_element(event.skill),
                                                   .start = {p[0][0], p[0][1], p[0][2]},
                                                   .end = {p[1][0], p[1][1], p[1][2]}, .extra = event.word,
                                                   .skill = event.skill});
        break;
    case 69:
        // A set flag suppresses the request for this kind.
        if (event.flags[0] != 0) break;
        events_spell(scene, {.kind = 18, .points = {p[0]}, .element = events_ground_element(event.skill),
                             .origin = event.origin});
        break;
    case 55: case 56: case 57: case 58: case 59: case 60: case 61: case 62:
    case 65: case 66: case 67: case 68: case 70: case 71:
        // These kinds are taken out of the batch before this step, so reaching this point means a
        // caller broke that rule.
        data::invariant_failure(
            "internal error: entered unreachable code: shared cinematic events use closed simulation frames");
    default: break;
    }
}

void apply_shared_field_events(FieldScene& scene, const data::Catalog& catalog,
                               std::span<const SharedFieldEvent> events, std::vector<SharedFieldEvent>& cinematic) {
    // The list is the caller's and is refilled per batch; without the clear, the previous batch's
    // cinematic events would be handed on again.
    cinematic.clear();
    for (const SharedFieldEvent& event : events) {
        // The end marker stops the whole batch, so cinematic events behind it are not collected
        // either.
        if (event.kind == SHARED_EVENT_END) break;
        if (is_shared_cinematic_kind(event.kind)) {
            // Copied in batch order, and none of the three steps below runs for it.
            cinematic.push_back(event);
            continue;
        }
        events_pre_step(scene, catalog, event);
        // The numbers are queued between the two steps, after the pre step's placement and
        // interface changes and before the event's effects start.
        queue_event_numbers(scene.event_numbers, event, scene.player_id);
        shared_event_post_step(scene, catalog, event);
    }
}

}  // namespace ostwend::client
