/*
 * Picks what the local character is aiming at on this step and turns the interact button into a
 * request. Candidates are first filtered by reach, then compared by their distance from the
 * character to an anchor point, with enemies, objects, the pond, symbols, statues and other
 * players competing in a fixed order. The pending labels in the scene carry the choice from one
 * stage to the next and also into the next step, so the stages can't be reordered freely. The
 * scene adapter answers the questions about windows and players, and treats a scene without a UI
 * as one with nothing open.
 */
#include "client/field/field_targeting.hpp"

#include "client/field/field_context.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/pond_state.hpp"
#include "client/field/target_labels.hpp"
#include "fieldui/social/player_interaction.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/windows/idol_window.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/host_single.hpp"
#include "platform/logging.hpp"
#include "world/character/facing_range.hpp"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;

// Any one of these condition bits drops a held lock and keeps the button from acting.
constexpr std::uint64_t TARGETING_BLOCKING_CONDITIONS = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5);
constexpr std::uint8_t TARGETING_SYMBOL_NEAR_KIND = 17;
constexpr float TARGETING_FOOD_RADIUS = 60.0f;
constexpr std::uint32_t TARGETING_FOOD_FLAGS = 0x800000;
constexpr float TARGETING_SYMBOL_NEAR_RADIUS = 40.0f;
constexpr float TARGETING_SYMBOL_RADIUS = 200.0f;
constexpr std::uint32_t TARGETING_SYMBOL_FLAGS = 0x80000;
constexpr float TARGETING_STATUE_RADIUS = 200.0f;
constexpr std::uint32_t TARGETING_STATUE_FLAGS = 0x200000;
constexpr float TARGETING_POND_RADIUS = 500.0f;
constexpr std::uint32_t TARGETING_POND_FLAGS = 0x400000;
// The blink counter runs from 0 to 31 and then wraps.
constexpr std::uint8_t TARGETING_BLINK_STEPS = 32;
constexpr std::size_t TARGETING_FLAG_AUTO_LOCK = 1;
constexpr std::size_t TARGETING_FLAG_FRESH = 2;
constexpr std::size_t TARGETING_TAIL_BLINK = 2;

NativeVec4 targeting_point(const std::array<float, 4>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::native_word(p[3])};
}

// Roster positions have three components, so the fourth is filled with one.
NativeVec4 targeting_point3(const std::array<float, 3>& p) {
    return {data::native_word(p[0]), data::native_word(p[1]), data::native_word(p[2]), data::NATIVE_ONE};
}

// What every test of the step shares.
struct TargetingStep {
    // The scene is held by reference while the update changes it, so later tests see labels
    // written by earlier stages; the position below is a copy taken at the start.
    const FieldScene& scene;
    const data::Catalog& catalog;
    const TargetingInput& input;
    data::CoordinateSpace space;
    NativeVec4 position;
    bool in_combat = false;
};

// The planar distance of a candidate in reach, or none.
std::optional<NativeFloat> targeting_reach(const TargetingStep& step, const NativeVec4& to, float radius,
                                           std::uint32_t flags) {
    // The bearing is built from both the step's reach and the candidate's own radius, and any
    // range result other than 1 counts as out of reach.
    const data::ObjectBearing bearing = data::object_bearing(step.space, step.position, to, step.input.facing,
                                                             step.input.reach, data::native_word(radius), flags);
    if (data::within_interaction_range(bearing, step.input.view_mode_one, step.in_combat) != 1) return std::nullopt;
    return bearing.distance;
}

bool targeting_strictly_nearer(NativeFloat a, NativeFloat b) {
    // Compares keys made from the bit patterns, which gives every pair of values a definite order;
    // equal distances are not nearer.
    return float_total_order_key(a.bits) < float_total_order_key(b.bits);
}

// The first nearest candidate in list order; a later one replaces it only when strictly nearer.
struct TargetingNearest {
    // The distance has no meaning until an id is set. Offers of 5, 3 and 3 leave the second
    // candidate in place, because the third is not strictly nearer.
    std::optional<std::uint64_t> id;
    NativeFloat distance;
    void offer(std::uint64_t candidate, std::optional<NativeFloat> d) {
        if (!d) return;
        if (id && !targeting_strictly_nearer(*d, distance)) return;
        id = candidate;
        distance = *d;
    }
};

// Host single precision: the anchor distance only orders what the player sees.
float targeting_anchor_distance(const TargetingStep& step, const NativeVec4& anchor) {
    float dx = data::host_single(anchor[0]) - data::host_single(step.position[0]);
    float dy = data::host_single(anchor[1]) - data::host_single(step.position[1]);
    // On the field ring the plain x and y differences are replaced by the ring's own delta, while
    // z stays a plain difference. Unlike the planar reach distance, this one includes z.
    if (step.space.kind == data::COORDINATE_FIELD_RING) {
        const NativeVec4 d = data::field_ring_delta(step.position, anchor);
        dx = data::host_single(d[0]);
        dy = data::host_single(d[1]);
    }
    const float dz = data::host_single(anchor[2]) - data::host_single(step.position[2]);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The result points into the scene's own list, so don't keep it past a change to that list; null
// means the enemy is gone.
const FieldEnemy* targeting_enemy(const FieldScene& scene, std::uint64_t id) {
    for (const FieldEnemy& enemy : scene.actors.enemies)
        if (enemy.update.id == id) return &enemy;
    return nullptr;
}

bool targeting_enemy_candidate(const FieldEnemy& enemy) {
    // An enemy must pass all three tests, also to stay locked, so one whose vitality falls to 0
    // loses the lock on the next step.
    return enemy.update.alive == 1 && enemy.update.mode == 0 && enemy.update.vitality >= 1;
}

std::optional<NativeFloat> targeting_enemy_reach(const TargetingStep& step, const FieldEnemy& enemy) {
    if (!targeting_enemy_candidate(enemy)) return std::nullopt;
    const auto& rows = step.scene.actors.enemy_rows;
    // A row number beyond the table gives a radius of 0 instead of reading past its end, and an
    // enemy without a model is tested with no flags.
    const float radius = enemy.update.row < rows.size() ? rows[enemy.update.row].reach : 0.0f;
    const std::uint32_t flags = enemy.model ? enemy.model->reach_flags : 0;
    return targeting_reach(step, targeting_point(enemy.update.position), radius, flags);
}

std::optional<std::uint64_t> targeting_nearest_enemy(const TargetingStep& step) {
    TargetingNearest nearest;
    for (const FieldEnemy& enemy : step.scene.actors.enemies) nearest.offer(enemy.update.id, targeting_enemy_reach(step, enemy));
    return nearest.id;
}

// Works in two passes, and food is looked at only when no closed object is in reach. An object at
// 150 therefore wins over food at 20.
std::optional<std::uint64_t> targeting_nearest_object(const TargetingStep& step) {
    TargetingNearest nearest;
    for (const FieldObject& object : step.scene.actors.field_objects)
        if (object.state == OBJECT_CLOSED && object.finished == 0)
            nearest.offer(object.update.id,
                          targeting_reach(step, targeting_point(object.update.position), object.reach, object.reach_flags));
    if (nearest.id) return nearest.id;
    for (const FoodPickup& food : step.scene.actors.food_pickups)
        if (food.inactive == 0)
            nearest.offer(food.update.id, targeting_reach(step, targeting_point(food.update.position),
                                                          TARGETING_FOOD_RADIUS, TARGETING_FOOD_FLAGS));
    return nearest.id;
}

std::optional<float> targeting_enemy_anchor(const TargetingStep& step, std::uint64_t id) {
    // An enemy without a label has no anchor, and the caller then treats it as giving way to any
    // rival that has one.
    const auto label = enemy_label(step.scene, id);
    if (!label) return std::nullopt;
    return targeting_anchor_distance(step, label->position);
}

std::optional<float> targeting_object_anchor(const TargetingStep& step, std::uint64_t id) {
    const ObjectLabel label = breakable_object_label(step.scene, step.catalog, id);
    if (label.label_kind == OBJECT_LABEL_NONE) return std::nullopt;
    return targeting_anchor_distance(step, label.position);
}

// The roster is keyed by identity, so a search by player number has to walk it.
const FieldRosterRecord* targeting_roster_member(const FieldScene& scene, std::uint32_t player) {
    for (const auto& [identity, record] : scene.scene_roster)
        if (record.player == player) return &record;
    return nullptr;
}

// Both ends count: 7 and 14 are props, 6 and 15 are not.
bool targeting_is_prop(std::uint8_t kind) { return kind >= 7 && kind <= 14; }

std::uint8_t targeting_request_code(const FieldScene& scene, std::uint64_t id) {
    for (const FieldObject& object : scene.actors.field_objects)
        if (object.update.id == id) return targeting_is_prop(object.update.kind) ? REQUEST_BREAK_PROP : REQUEST_OPEN_CHEST;
    // A food pickup can also be the chosen object, but its id is not looked for here, so it
    // normally ends up with the chest code.
    return REQUEST_OPEN_CHEST;
}

struct TargetingChoice {
    std::int32_t kind = TARGET_KIND_NONE;
    // Stays 0 for the pond and for characters, which are not told apart by this id.
    std::uint64_t object = 0;  // a symbol's or statue's id
    std::optional<float> anchor;  // none never blocks a replacement
};

}  // namespace

// Without a UI the stick never counts as idle, which switches off the search for a speech partner.
bool SceneTargetingUi::stick_idle() const { return scene_.ui && scene_.ui->walking_state().stick_idle != 0; }

// The UI keeps no selected member of its own: a waiting selection picks none.
std::optional<std::uint32_t> SceneTargetingUi::pending_selection() const { return std::nullopt; }

// The members the field shows: the other players the scene holds.
bool SceneTargetingUi::member_visible(std::uint32_t player) const { return scene_.remote_players.contains(player); }

bool SceneTargetingUi::pond_window_open() const {
    return scene_.ui && scene_.ui->pond_window_state() != POND_WINDOW_CLOSED;
}

void SceneTargetingUi::set_speech_partner(bool shown, const std::array<float, 4>& anchor) {
    scene_.speech_partner = {.shown = shown ? std::uint8_t{1} : std::uint8_t{0}, .anchor = anchor};
}

bool SceneTargetingUi::open_player_interaction(std::uint32_t player) {
    fieldui::FieldUi* ui = scene_.ui ? scene_.ui->field_ui_state() : nullptr;
    // Returns false without a UI or when the player has left the roster; the button stage then
    // leaves the scene unmarked.
    if (ui == nullptr) return false;
    for (const auto& [identity, record] : scene_.scene_roster)
        if (record.player == player) return fieldui::open_player_interaction(*ui, identity);
    return false;
}

bool SceneTargetingUi::open_idol_window(std::uint64_t statue) {
    fieldui::FieldUi* ui = scene_.ui ? scene_.ui->field_ui_state() : nullptr;
    return ui != nullptr && fieldui::open_idol_window(*ui, statue);
}

// The field keeps no button-hold counters: nothing charges an action by holding a button yet.
void SceneTargetingUi::reset_button_hold() {}

// A symbol's placement starts with its position as two pairs of singles; its kind, busy word and gone byte follow.
data::NativeVec4 symbol_position(const FieldSymbol& symbol) {
    // The upper half of the second word, the fourth single, is ignored and replaced by one.
    const auto& p = symbol.update.placement;
    return {data::NativeFloat{static_cast<std::uint32_t>(p[0])}, data::NativeFloat{static_cast<std::uint32_t>(p[0] >> 32)},
            data::NativeFloat{static_cast<std::uint32_t>(p[1])}, data::NATIVE_ONE};
}

// A statue's first block is its position (four little-endian singles); its gone and hidden bytes lead its tail.
data::NativeVec4 statue_position(const FieldStatue& statue) {
    NativeVec4 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* b = &statue.update.first_block[i * 4];
        // The last byte is widened before the shift so that its top bit can't overflow a signed
        // int. Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
        out[i] = NativeFloat{static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24)};
    }
    out[3] = data::NATIVE_ONE;
    return out;
}

bool symbol_targetable(const FieldSymbol& symbol) { return symbol.update.last == 0 && symbol.update.word == 0; }

bool statue_targetable(const FieldStatue& statue) {
    // The trigger word is kept by the field outside the server's entry, so a triggered statue is
    // ruled out even while its entry still looks free.
    return statue.update.tail[0] == 0 && statue.trigger_word == 0 && statue.update.tail[1] == 0;
}

void update_field_targeting(FieldScene& scene, const data::Catalog& catalog, const TargetingInput& input,
                            TargetingUi& ui) {
    // Area kind 0 measures on the field ring; other kinds use plain coordinates.
    const bool ring = scene.area_kind == 0;
    const TargetingStep step{.scene = scene,
                             .catalog = catalog,
                             .input = input,
                             .space = {.kind = ring ? data::COORDINATE_FIELD_RING : data::COORDINATE_PLAIN,
                                       .origin = scene.motion.position},
                             .position = scene.motion.position,
                             .in_combat = scene.combat_state != 0};
    const TargetingRequest& request = input.request;
    const bool auto_lock = scene.flag_bytes[TARGETING_FLAG_AUTO_LOCK] != 0;
    const bool blocked = (scene.conditions & TARGETING_BLOCKING_CONDITIONS) != 0;
    const bool acting = scene.local_action.tracking != ACTION_IDLE;
    // Only the low eight bits of the state are compared below.
    const std::uint8_t action_state = static_cast<std::uint8_t>(scene.local_action.state);

    // 1. The lock stays only while the button is held over a locked enemy that can still be targeted.
    {
        // Starts as lost, so each condition has to be proven again on every step: the option on,
        // the button held, no blocking condition, and either no action or one in state 0.
        bool keep = false;
        if (auto_lock && input.interact_held && !blocked && (!acting || action_state == 0)) {
            // With nothing locked there is nothing to drop, so the clearing below is skipped.
            if (scene.pending_option_item.tag == 0) keep = true;
            else if (const FieldEnemy* enemy = targeting_enemy(scene, scene.pending_option_item.id))
                keep = targeting_enemy_candidate(*enemy) && enemy_label(scene, enemy->update.id).has_value();
        }
        if (!keep && scene.pending_option_item.tag != 0) {
            scene.pending_option_item = {};
            ui.reset_button_hold();
        }
    }
    // 2. The character the context chose.
    scene.player_target = request.player_target;
    // 3. The enemy candidate.
    if (request.cancel_enemy) {
        // A cancel wins over an enemy named in the same request.
        scene.pending_enemy_label = {};
    } else if (request.enemy) {
        // An enemy named by the request is taken as it is, without a test of reach or state.
        scene.pending_enemy_label = {1, *request.enemy};
    } else if (scene.pending_target_label.tag == 0 && scene.pending_option_item.tag == 0) {
        // A fresh search replaces the candidate on every step, so it is cleared as soon as no
        // enemy is in reach.
        const auto nearest = targeting_nearest_enemy(step);
        scene.pending_enemy_label = nearest ? FieldPendingId{1, *nearest} : FieldPendingId{};
    } else if (scene.pending_target_label.tag != 0) {
        // While a target is pending, the candidate follows it and is dropped once that enemy has
        // no label. With a lock and no pending target no branch runs; the lock stage sets the
        // candidate later.
        scene.pending_enemy_label = enemy_label(scene, scene.pending_target_label.id) ? scene.pending_target_label
                                                                                      : FieldPendingId{};
    }
    // 4. The object candidate.
    if (!request.enemy && scene.pending_target_label.tag == 0 && scene.pending_option_item.tag == 0 &&
        scene.player_target[0] == 0) {
        // When this search is skipped, the object label from an earlier step stays and still
        // competes below.
        const auto nearest = targeting_nearest_object(step);
        scene.pending_breakable_label = nearest ? FieldPendingId{1, *nearest} : FieldPendingId{};
    }
    // 5. An enemy wins over an object unless the object is strictly nearer.
    if (scene.pending_enemy_label.tag != 0 && scene.pending_breakable_label.tag != 0) {
        // Reach distances are planar, so the rivals are measured again to their label anchors.
        // With both at 100 the enemy stays; an object at 90 wins. An object without a label loses,
        // and an enemy without one loses to a labelled object.
        const auto enemy = targeting_enemy_anchor(step, scene.pending_enemy_label.id);
        const auto object = targeting_object_anchor(step, scene.pending_breakable_label.id);
        // A kept object must also displace the enemy, or the enemy would win the kind below all the same.
        if (!object || (enemy && !(*object < *enemy))) scene.pending_breakable_label = {};
        else scene.pending_enemy_label = {};
    }
    // 6. The provisional kind.
    TargetingChoice choice;
    // The order matters when several are set: enemy first, then the requested character, then the
    // object.
    if (scene.pending_enemy_label.tag != 0) {
        choice = {TARGET_KIND_ENEMY, scene.pending_enemy_label.id, targeting_enemy_anchor(step, scene.pending_enemy_label.id)};
    } else if (scene.player_target[0] != 0) {
        // The character carries no anchor, so whatever the next stage offers replaces it.
        choice = {TARGET_KIND_CHARACTER, 0, std::nullopt};
    } else if (scene.pending_breakable_label.tag != 0) {
        choice = {TARGET_KIND_OBJECT, scene.pending_breakable_label.id,
                  targeting_object_anchor(step, scene.pending_breakable_label.id)};
    }
    // 7. The pond, symbols and statues replace what is there when strictly nearer.
    if (!request.enemy && !request.cancel_enemy && scene.pending_target_label.tag == 0) {
        // Offers are made one after another against the current choice. With an enemy at 120, a
        // pond at 150 is refused, a symbol at 80 takes over, and a statue at 90 is then refused.
        const auto offer = [&](std::int32_t kind, std::uint64_t id, const NativeVec4& at) {
            const float anchor = targeting_anchor_distance(step, at);
            if (choice.anchor && !(anchor < *choice.anchor)) return;
            // A statue is stored without an anchor. It is offered last and the partner stage skips
            // statues, so nothing compares against it afterwards.
            choice = {kind, id, kind == TARGET_KIND_STATUE ? std::nullopt : std::optional<float>{anchor}};
            // The button stage looks at these labels before the kind, so a label left here would
            // send an attack or an open request instead.
            scene.pending_enemy_label = {};
            scene.pending_breakable_label = {};
        };
        // The pond is offered when it is visible, not busy and in reach, and no opening, session
        // or window of it is under way.
        if (scene.pond && scene.flag_bytes[FLAG_POND_OPEN_PENDING] == 0 && scene.pond_session[0] == 0 &&
            scene.pond->visible != 0 && scene.pond->busy == 0 && !ui.pond_window_open() &&
            targeting_reach(step, scene.pond->position, TARGETING_POND_RADIUS, TARGETING_POND_FLAGS))
            offer(TARGET_KIND_POND, 0, scene.pond->position);
        // The nearest symbol by planar distance is found first, and it alone is compared by
        // anchor. Symbols of the near kind must be within a smaller radius.
        TargetingNearest symbol;
        for (const FieldSymbol& s : scene.symbols)
            if (symbol_targetable(s))
                symbol.offer(s.update.id, targeting_reach(step, symbol_position(s),
                                                          s.update.byte == TARGETING_SYMBOL_NEAR_KIND
                                                              ? TARGETING_SYMBOL_NEAR_RADIUS
                                                              : TARGETING_SYMBOL_RADIUS,
                                                          TARGETING_SYMBOL_FLAGS));
        // The search keeps just the id, so the list is walked again for the position.
        if (symbol.id)
            for (const FieldSymbol& s : scene.symbols)
                if (s.update.id == *symbol.id) offer(TARGET_KIND_SYMBOL, s.update.id, symbol_position(s));
        TargetingNearest statue;
        for (const FieldStatue& s : scene.statues)
            if (statue_targetable(s))
                statue.offer(s.update.id, targeting_reach(step, statue_position(s), TARGETING_STATUE_RADIUS,
                                                          TARGETING_STATUE_FLAGS));
        // Same two steps as for symbols: nearest by reach, then compared by anchor.
        if (statue.id)
            for (const FieldStatue& s : scene.statues)
                if (s.update.id == *statue.id) offer(TARGET_KIND_STATUE, s.update.id, statue_position(s));
    }
    // 8. A held lock overrides everything.
    if (scene.pending_option_item.tag != 0) {
        // The label must be set together with the kind, because the button stage attacks whatever
        // enemy is labelled. The anchor can stay empty, since a lock also skips the partner stage.
        scene.pending_enemy_label = scene.pending_option_item;
        scene.pending_breakable_label = {};
        choice = {TARGET_KIND_ENEMY, scene.pending_option_item.id, std::nullopt};
    }
    // 9. The speech partner.
    std::optional<std::uint32_t> partner;
    // A partner is looked for only out of combat, with the stick idle and no statue, lock, pending
    // target or requested enemy in the way.
    if (!step.in_combat && ui.stick_idle() && choice.kind != TARGET_KIND_STATUE && scene.pending_option_item.tag == 0 &&
        scene.pending_target_label.tag == 0 && !request.enemy) {
        const auto selected = ui.pending_selection();
        // The facing test takes its own selector for plain ground, apart from the coordinate kind
        // used elsewhere.
        const std::uint32_t selector = ring ? 0 : world::FACING_PLAIN_GROUND;
        float best = 0.0f;
        NativeVec4 best_at{};
        for (const auto& [identity, record] : scene.scene_roster) {
            // The local player is in the roster too and must not become their own partner.
            if (record.player == scene.player_id || (selected && record.player != *selected)) continue;
            const NativeVec4 at = targeting_point3(record.position);
            if (!world::within_facing_range(selector, scene.motion.position, data::host_single(input.facing), at) ||
                !ui.member_visible(record.player))
                continue;
            // Partners are ranked by distance to the camera, while the winner is later compared
            // with the current choice by distance to the character.
            const float dx = record.position[0] - data::host_single(input.camera[0]);
            const float dy = record.position[1] - data::host_single(input.camera[1]);
            const float dz = record.position[2] - data::host_single(input.camera[2]);
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // On equal distance the earlier roster entry stays.
            if (partner && !(d < best)) continue;
            partner = record.player;
            best = d;
            best_at = at;
        }
        if (partner) {
            const float anchor = targeting_anchor_distance(step, best_at);
            // A requested character was stored without an anchor, so its distance is worked out
            // here from the roster. If it isn't in the roster there is nothing to compare, and the
            // partner wins.
            std::optional<float> current = choice.anchor;
            if (choice.kind == TARGET_KIND_CHARACTER)
                if (const FieldRosterRecord* r = targeting_roster_member(scene, scene.player_target[1]))
                    current = targeting_anchor_distance(step, targeting_point3(r->position));
            // The partner also wins a tie: with both at 100 it takes over, while a current choice
            // at 90 stays.
            if (!current || !(*current < anchor)) {
                scene.player_target = {1, *partner};
                // Cleared for the same reason as above: a label left set would take the button
                // press away from the partner.
                scene.pending_enemy_label = {};
                scene.pending_breakable_label = {};
                choice = {TARGET_KIND_CHARACTER, 0, anchor};
            } else {
                // The losing partner is forgotten, so no partner is shown and the button can't
                // open an interaction with them.
                partner.reset();
            }
        }
        // Also called without a partner, with the flag off and a zero anchor, which removes one
        // shown on an earlier step.
        ui.set_speech_partner(partner.has_value(),
                              partner ? std::array{data::host_single(best_at[0]), data::host_single(best_at[1]),
                                                   data::host_single(best_at[2]), 1.0f}
                                      : std::array<float, 4>{});
    }
    // 10. The current target.
    FieldTarget next{.kind = choice.kind};
    // A character is identified by player number and an enemy, object, symbol or statue by id. The
    // pond has no id, so two pond targets compare equal.
    if (choice.kind == TARGET_KIND_CHARACTER) next.character = scene.player_target[1];
    else if (choice.kind != TARGET_KIND_POND && choice.kind != TARGET_KIND_NONE) next.object = choice.object;
    // Must be read before the current target is overwritten, because the marker stage needs the
    // old state.
    const bool was_none = scene.current_target.kind == TARGET_KIND_NONE;
    bool changed = false;
    // The previous target is moved only on a real change; staying on the same target, or on none,
    // leaves it alone.
    if (!(choice.kind == TARGET_KIND_NONE && was_none) && !(next == scene.current_target)) {
        scene.previous_target = scene.current_target;
        scene.current_target = next;
        changed = true;
    }
    // 11. An automatic attack on the locked enemy.
    bool automatic = false;
    if (scene.pending_option_item.tag != 0) {
        const std::uint64_t id = scene.pending_option_item.id;
        // A heading is needed as well as reach, since the attack below turns the character towards
        // the enemy.
        const bool labelled = enemy_heading(scene, id, step.space.kind, step.position).has_value();
        const FieldEnemy* enemy = targeting_enemy(scene, id);
        const bool in_reach = enemy != nullptr && targeting_enemy_reach(step, *enemy).has_value();
        // An action in progress does not hold back the automatic attack when its state is 1 and
        // its kind is below 7.
        const bool permits = action_state == 1 && scene.local_action.kind < 7;
        // An attack already waiting or sent stops another one, so holding the button doesn't queue
        // one on every step.
        automatic = labelled && in_reach && !scene.server_bind && scene.flag_bytes[FLAG_ACTION_SENT] == 0 &&
                    scene.outgoing_action.tag == 0 && (!acting || permits);
    }
    // 12. The interact button.
    const bool action_allows = automatic || !acting || action_state == 0;
    if ((input.interact_pressed || automatic) && scene.flag_bytes[FLAG_SPELL_BOUND] == 0 && !blocked && action_allows &&
        scene.outgoing_target.tag == 0) {
        // One press does one thing. The labels come first, then the partner, then the kinds that
        // have no label.
        if (scene.pending_enemy_label.tag != 0) {
            // Without a heading the character keeps its rotation, but the attack is still
            // requested.
            if (const auto heading = enemy_heading(scene, scene.pending_enemy_label.id, step.space.kind, step.position))
                scene.motion.rotation[2] = *heading;
            // Setting the pending target makes the next steps follow this enemy instead of
            // searching for the nearest one.
            scene.pending_target_label = scene.pending_enemy_label;
            scene.outgoing_action = scene.pending_enemy_label;
            // The lock begins here, and the first stage of later steps decides how long it lasts.
            if (auto_lock && input.interact_held) scene.pending_option_item = scene.pending_enemy_label;
        } else if (scene.pending_breakable_label.tag != 0) {
            // While a target request is out or outcomes are still deferred, the press is dropped
            // and not kept for later.
            if (scene.flag_bytes[FLAG_TARGET_SENT] == 0 && scene.deferred_outcomes.empty()) {
                scene.outgoing_target = scene.pending_breakable_label;
                scene.tail_bytes[TAIL_OPEN_REQUEST] = targeting_request_code(scene, scene.pending_breakable_label.id);
            }
        } else if (partner) {
            // The scene is marked as changed only if the interaction did open.
            if (ui.open_player_interaction(*partner)) {
                ui.reset_button_hold();
                scene.scene_changed = 1;
            }
        } else if (choice.kind == TARGET_KIND_SYMBOL) {
            scene.outgoing_item = {1, choice.object};
        } else if (choice.kind == TARGET_KIND_STATUE) {
            if (ui.open_idol_window(choice.object)) ui.reset_button_hold();
        } else if (choice.kind == TARGET_KIND_POND) {
            ui.reset_button_hold();
            scene.report_action[0] = 0;
            scene.report_action[1] = input.view_mode_one ? 1 : 0;
            // The pending flag also takes the pond out of the candidates until it is cleared.
            scene.flag_bytes[FLAG_POND_OPEN_PENDING] = 1;
        }
    }
    // 13. The marker.
    std::uint8_t& blink = scene.tail_bytes[TARGETING_TAIL_BLINK];
    std::uint8_t& fresh = scene.flag_bytes[TARGETING_FLAG_FRESH];
    if (choice.kind == TARGET_KIND_NONE) {
        // The counters are cleared once, on the step that loses the target, and then left alone.
        if (!was_none) {
            blink = 0;
            fresh = 0;
        }
    } else if (!changed) {
        // The marker blinks twice as fast while a target is pending. The counter goes from 31 to 0
        // in single steps, or from 30 to 0 in double steps.
        const std::uint8_t next_blink = (blink + (scene.pending_target_label.tag != 0 ? 2 : 1)) % TARGETING_BLINK_STEPS;
        // A smaller value means the counter has wrapped, so a new target stays fresh for one full
        // round: 32 single steps, or 16 double ones.
        if (next_blink < blink) fresh = 0;
        blink = next_blink;
    } else {
        // A new target starts the round again, even when the old one was still fresh.
        blink = 0;
        fresh = 1;
    }
}

}  // namespace ostwend::client
