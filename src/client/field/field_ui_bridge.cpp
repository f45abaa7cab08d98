/*
 * Carries data both ways between the field scene and the player UI. Server outcomes, session
 * snapshots and world updates go in, while UI requests, sounds, pond requests and outbox items
 * come out into scene fields. The UI has to be installed first: most entry points stop with an
 * invariant failure without it, though party answers, field events and the outbox tolerate its
 * absence. A sent target sets a flag in the outbox that the next routed outcome clears, and
 * deferred outcomes wait in the scene until they are applied.
 */
#include "client/field/field_ui_bridge.hpp"

#include "client/field/dungeon_map_raster.hpp"
#include "client/field/shared_event_mapping.hpp"
#include "client/field/target_labels.hpp"
#include "client/town/town_avatars.hpp"
#include "data/core/invariant.hpp"
#include "platform/logging.hpp"

#include <algorithm>
#include <bit>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostwend::client {

namespace {

constexpr std::uint8_t BRIDGE_EVENT_END = 254;
constexpr std::uint8_t BRIDGE_TRAP_RESULT = 51;   // the wire kind of a chest trap's result on a player
constexpr std::uint8_t BRIDGE_EVENT_RECORD = 250;  // the wire kind of the local player's field UI data
constexpr std::uint16_t BRIDGE_PORTAL_SETTLED = 5;
constexpr std::uint8_t BRIDGE_DUNGEON_TIER_FOUR = 4;

// Copies the text into a string because a string_view need not end in a null character, which the
// C-string argument needs.
FieldUiService& bridge_ui(FieldScene& scene, std::string_view missing) {
    if (!scene.ui) data::invariant_failure(std::string(missing).c_str());
    return *scene.ui;
}

bool bridge_deferred_kind(std::uint16_t kind) { return kind == 9 || kind == 16 || kind == 17 || kind == 25; }

// True for an empty list as well, and it reads the portals without testing the pointer, so callers
// ask bridge_has_portals first.
bool bridge_portals_settled(const FieldScene& scene) {
    return std::ranges::all_of(scene.portals->items,
                               [](const PortalItem& item) { return item.record.state == BRIDGE_PORTAL_SETTLED; });
}

bool bridge_has_portals(const FieldScene& scene) { return scene.portals && !scene.portals->items.empty(); }

/// Slot 0 for the surface and Doze Rivero, the dungeon index + 1 in a dungeon.
std::size_t bridge_portal_slot(const FieldScene& scene) {
    if (const auto* dungeon = std::get_if<protocol::Dungeon>(&scene.location.scene))
        return std::size_t{dungeon->index} + 1;
    return 0;
}

const protocol::Dungeon* bridge_dungeon(const FieldScene& scene) {
    return std::get_if<protocol::Dungeon>(&scene.location.scene);
}

// The default banner serves everywhere except a dungeon with a nonzero index whose origin has
// field type 4, which gets text 0 and sub-text 5.
PortalBanner bridge_world_banner(const FieldScene& scene) {
    PortalBanner banner;
    const protocol::Dungeon* dungeon = bridge_dungeon(scene);
    if (dungeon && dungeon->index != 0 && scene.dungeon_origin &&
        scene.dungeon_origin->descriptor.attrs.field_type == BRIDGE_DUNGEON_TIER_FOUR) {
        banner.text = 0;
        banner.sub_text = 5;
    }
    return banner;
}

// The three movement words, as the player placement clears them.
void bridge_clear_movement(FieldScene& scene) {
    scene.motion.control_mode = 0;
    scene.motion.auxiliary_copy = 0;
    scene.motion.moving = 0;
}

// Reinterprets the stored bits instead of converting the number, so the float has exactly the same
// bit pattern.
float bridge_float(data::NativeFloat value) { return std::bit_cast<float>(value.bits); }

// The fourth value is the third rotation component when facing is set, as the outbox wants it, and
// otherwise the position's own fourth component, as the UI view gets it.
std::array<float, 4> bridge_position(const FieldScene& scene, bool facing) {
    const auto& p = scene.motion.position;
    return {bridge_float(p[0]), bridge_float(p[1]), bridge_float(p[2]),
            bridge_float(facing ? scene.motion.rotation[2] : p[3])};
}

// An enemy label request is dropped once its enemy is no longer listed, and stays pending while
// the enemy is listed but has no label yet. The UI pointer may be null; a label that is ready then
// is cleared without being shown.
void bridge_update_labels(FieldScene& scene, FieldUiService* ui) {
    const auto listed = [&](std::uint64_t id) {
        return std::ranges::any_of(scene.actors.enemies, [&](const FieldEnemy& e) { return e.update.id == id; });
    };
    for (FieldPendingId* pending : {&scene.pending_enemy_label, &scene.pending_target_label}) {
        if (pending->tag != 1) continue;
        if (!listed(pending->id)) {
            *pending = {};
            continue;
        }
        if (auto label = enemy_label(scene, pending->id)) {
            if (ui) ui->show_enemy_label(*label);
            *pending = {};
        }
    }
    // Unlike the enemy labels, this request stays set after it is shown, so each later update
    // shows the label afresh until the lookup returns OBJECT_LABEL_NONE.
    if (scene.pending_breakable_label.tag == 1) {
        auto catalog = program_catalog();
        if (!catalog) return;  // kept for the next update
        const ObjectLabel label = breakable_object_label(scene, **catalog, scene.pending_breakable_label.id);
        if (label.label_kind == OBJECT_LABEL_NONE) {
            scene.pending_breakable_label = {};
        } else if (ui) {
            ui->show_object_label(label);
        }
    }
}

// The field's type is decided at compile time: a player id gives itself, an actor gives its id
// only when it holds a player, and every other type gives nothing.
template <class T>
std::optional<std::uint32_t> bridge_player_of(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, protocol::PlayerId>) {
        return static_cast<std::uint32_t>(value);
    } else if constexpr (std::is_same_v<V, protocol::ActorRef>) {
        if (const auto* player = std::get_if<protocol::PlayerId>(&value)) return static_cast<std::uint32_t>(*player);
        return std::nullopt;
    } else {
        return std::nullopt;
    }
}

void bridge_log_map_refusal(const data::AssetError& error) {
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.warn("Lathrim dungeon map marking stopped for this dungeon: {}", error.text());
}

// A refusal by either step is logged and the prepared dungeon remembered, so later calls return
// early instead of failing and logging again each step. Marking resumes when the room holds a
// different prepared dungeon. The remembered pointer is weak, so it keeps no old dungeon alive,
// and an expired one blocks nothing.
void bridge_mark_dungeon_map(FieldScene& scene) {
    if (scene.area_kind != 1 || !scene.room || !scene.dungeon_origin) return;
    const auto refused = scene.unmarked_dungeon.lock();
    if (refused && refused == scene.room->prepared) return;
    auto marked = mark_dungeon_map_raster(*scene.room);
    if (marked) {
        auto revealed = reveal_next_map_room(*scene.dungeon_origin, *scene.room);
        if (revealed) return;
        bridge_log_map_refusal(revealed.error());
    } else {
        bridge_log_map_refusal(marked.error());
    }
    scene.unmarked_dungeon = scene.room->prepared;
}

}  // namespace

// Besides the listed kinds, everything from 72 up is shared except the end mark: 72, 253 and 255
// are, 71 and 254 are not.
bool is_shared_field_event_kind(std::uint8_t kind) {
    switch (kind) {
    case 7: case 10: case 11: case 13: case 20: case 28: case 29: case 30: case 31: case 33: case 34: case 35:
    case 37: case 38: case 40: case 41: case 42: case 44:
        return true;
    default:
        return kind >= 72 && kind != BRIDGE_EVENT_END;
    }
}

std::optional<std::uint32_t> field_event_player(const protocol::FieldEvent& event) {
    return std::visit(
        [](const auto& body) {
            std::optional<std::uint32_t> found;
            // The fold visits the wire fields in order and skips the rest once one has given a
            // player, so with two players in an event the earlier field wins.
            std::apply([&](const auto&... fields) { ((found ? void() : void(found = bridge_player_of(fields))), ...); },
                       body.wire());
            return found;
        },
        event.body);
}

void install_field_player_ui(FieldScene& scene, std::unique_ptr<FieldUiService> ui) {
    if (!ui) data::invariant_failure("field player UI installed without a UI");
    ui->reset_field_ui();
    FieldUiPlace place;
    place.dungeon = scene.area_kind == 1;
    place.origin_server = scene.origin_server;
    place.server_ui_byte = scene.server_ui_byte;
    if (scene.effects) place.tables = scene.effects->tables;
    ui->attach_field(place);
    // Portals that are already settled on entry get the plain banner, unless the UI's flag says it
    // was shown. The flag then records the state for either case.
    if (bridge_has_portals(scene) && bridge_portals_settled(scene)) {
        if (ui->portal_banner_flag() == 0) ui->show_portal_banner(PortalBanner{});
        ui->set_portal_banner_flag(1);
    } else {
        ui->set_portal_banner_flag(0);
    }
    scene.ui = std::move(ui);
}

void route_field_ui_event(FieldScene& scene, std::uint8_t server_ui_byte, const protocol::ServerOutcome& outcome) {
    scene.server_ui_byte = server_ui_byte;
    scene.flag_bytes[FLAG_TARGET_SENT] = 0;
    FieldUiService& ui = bridge_ui(scene, FIELD_UI_MISSING);
    ui.set_server_ui_byte(server_ui_byte);
    if (ui.take_lock_reply(outcome)) return;
    if (bridge_deferred_kind(outcome.kind)) {
        // The entry takes the byte's present value as its wait before the byte is set to
        // OPEN_REQUEST_DELAY. Swapping the two lines would give this outcome the wait meant for
        // the next one.
        scene.deferred_outcomes.push_back(DeferredOutcome{outcome, scene.tail_bytes[TAIL_OPEN_REQUEST]});
        scene.tail_bytes[TAIL_OPEN_REQUEST] = OPEN_REQUEST_DELAY;
        return;
    }
    ui.apply_server_outcome(outcome);
}

// Only a question in a state other than 0 and 2 can be answered. Answer 0 accepts, 255 does
// nothing, and any other value, such as 1, declines.
void apply_party_answer(FieldScene& scene, std::uint8_t answer) {
    if (answer == 255 || !scene.ui) return;
    const std::uint32_t state = scene.ui->party_question_state();
    if (state == 0 || state == 2) return;
    scene.ui->answer_party_question(answer == 0);
}

// The snapshot reaches the UI before the origin is compared, so an origin error does not undo it.
// The suspended byte makes repeated Gate Out snapshots close the menus only once, and a scene
// already in an exit phase is left alone.
std::expected<void, std::string> admit_field_gate_out(FieldScene& scene, const protocol::SessionSnapshot& snapshot) {
    FieldUiService& ui = bridge_ui(scene, FIELD_UI_MISSING);
    auto authority = ui.apply_session_snapshot(scene.character_identity, snapshot);
    if (!authority) return std::unexpected(std::move(authority.error()));
    if (!authority->gate_out) return {};
    if (authority->origin_server != scene.origin_server) return std::unexpected(std::string(GATE_OUT_OTHER_ORIGIN));
    if (scene.exit_phase.phase == EXIT_NONE && scene.ui_suspended == 0) {
        ui.close_menus_on_transfer();
        scene.ui_suspended = 1;
    }
    return {};
}

void flush_field_ui_queue(FieldScene& scene) {
    FieldUiService& ui = bridge_ui(scene, FIELD_UI_MISSING);
    // The queue is moved out first, so an outcome deferred while these are applied lands in a
    // fresh list and does not disturb the loop.
    std::vector<DeferredOutcome> queue = std::exchange(scene.deferred_outcomes, {});
    for (const DeferredOutcome& entry : queue) {
        if (entry.outcome.kind == protocol::SERVER_OUTCOME_NONE) break;
        ui.apply_server_outcome(entry.outcome);
    }
    queue.clear();
    if (scene.deferred_outcomes.empty()) scene.deferred_outcomes = std::move(queue);  // keeps the storage warm
}

// Scene state is pushed into the UI before it runs its step, and its events and requests are
// drained afterwards, so the context reflects this step's input.
FieldUiContext update_field_context(FieldScene& scene, const std::array<std::uint8_t, 40>& pad,
                                    std::uint8_t permission) {
    FieldUiService& ui = bridge_ui(scene, FIELD_UI_MISSING);
    const protocol::Dungeon* dungeon = bridge_dungeon(scene);
    const bool statues = !scene.statues.empty() || (dungeon && dungeon->index == 2);
    const bool statue_open =
        std::ranges::any_of(scene.statues, [](const FieldStatue& statue) { return statue.update.tag == 0; });
    ui.set_statue_flags(statues, statue_open);
    ui.sync_party_from_snapshot(scene.scene_roster);
    ui.step_gate_word_preview(scene.rng_state);
    ui.set_context_permission(permission);

    FieldUiView view;
    view.area_kind = scene.area_kind;
    view.position = bridge_position(scene, false);
    FieldUiContext context;
    context.capture = ui.update_field_ui(pad, view);

    scene.ui_events.clear();
    ui.take_outgoing_events(scene.ui_events);
    for (const UiOutgoingEvent& event : scene.ui_events) {
        if (event.kind == fieldui::UI_EVENT_END) break;
        if (event.kind != fieldui::UI_EVENT_SOUND) continue;
        SoundRequest sound;
        sound.kind = 2;
        sound.a = event.value;
        scene.sound_requests.push_back(sound);
    }

    // A request is taken from the UI only when the scene's slot is empty; until then it is left
    // with the UI. Gate Out is rewritten as a return to the origin server, while item use and warp
    // go to their own fields and leave the slot empty.
    if (scene.pending_request.kind == fieldui::UI_REQUEST_EMPTY) {
        const UiRequest request = ui.take_ui_request();
        if (request.kind <= 23 || request.kind == 31) {
            scene.pending_request = request;
        } else if (request.kind == UI_REQUEST_GATE_OUT) {
            scene.pending_request = UiRequest{};
            scene.pending_request.kind = UI_REQUEST_RETURN;
            scene.pending_request.area_server = scene.origin_server;
        } else if (request.kind == UI_REQUEST_ITEM_USE) {
            scene.item_use_request = request.action;
        } else if (request.kind == UI_REQUEST_WARP) {
            scene.warp_request = request.action;
            bridge_clear_movement(scene);
        }
        // 25..30, above 33 and none: dropped
    }

    // The pond window goes only once its requests have left: each is taken once, in order.
    for (std::vector<std::uint8_t> pond = ui.take_pond_request(); !pond.empty(); pond = ui.take_pond_request())
        scene.pond_requests.push_back(std::move(pond));

    // Traced by state word: 1 or 3 sets target_request to 1, 2 sets target_cancel to 1 and passes
    // the entry's word, and 0 or 4 names a character instead. With no entry chosen, both become 0;
    // with no selection shown, both keep their default 2.
    if (ui.selection_shown()) {
        const std::optional<ChosenEntry> chosen = ui.chosen_entry();
        context.target_request = chosen && (chosen->state & 1) != 0 ? 1 : 0;
        context.target_id = chosen ? chosen->id : 0;
        context.target_cancel = chosen && chosen->state == 2 ? 1 : 0;
        if (context.target_cancel == 1) context.entry_reference = chosen->word;
        if (chosen && (chosen->state & 1) == 0 && chosen->state != 2) {
            context.character_target = 1;
            context.character_id = chosen->character;
        }
    }
    // The area kind is capped before it is narrowed to a byte; otherwise 256 would wrap to 0.
    ui.filter_map_button(context.capture, static_cast<std::uint8_t>(std::min<std::uint64_t>(scene.area_kind, 2)));
    context.map_mode = ui.map_window_word() == 2 ? ui.map_byte() : 1;
    context.gate_out = scene.ui_suspended != 0 && !ui.gate_out_or_party_shown() ? 1 : 0;

    // A raised reveal flag holds the marking back until its value passes 13: at 13 it still waits,
    // at 14 it runs.
    if (ui.server_ui_byte() != 0 && scene.area_kind == 1 && (!ui.reveal_flag() || ui.reveal_value() > 13))
        bridge_mark_dungeon_map(scene);
    return context;
}

// Portals are applied before actors, and an error returns at once, so a failed actor sync leaves
// the portal changes in place. An incomplete update skips the resume and banner steps but still
// refreshes the labels.
std::expected<void, std::string> apply_field_world_update(FieldScene& scene, bool reset, bool complete,
                                                          std::span<const PortalRecord> portals,
                                                          std::span<const EnemyUpdate> enemies,
                                                          std::span<const PickupUpdate> objects) {
    if (scene.portals) {
        if (auto applied = update_portal_states(*scene.portals, reset, complete, portals); !applied)
            return std::unexpected(std::move(applied.error()));
    }
    if (auto synced = sync_field_actors(scene, reset, complete, enemies, objects); !synced)
        return std::unexpected(std::move(synced.error()));
    if (complete) {
        if (scene.resumed == 1) {
            scene.resumed = 0;
            if (scene.arrival_released == 1) scene.scene_phase = {SCENE_ENTERING, 0};
        }
        FieldUiService& ui = bridge_ui(scene, FIELD_UI_MISSING_FOR_WORLD);
        const std::size_t slot = bridge_portal_slot(scene);
        // The banner appears once per slot when its portals settle. An unsettled or empty list
        // clears the mark, so settling again shows it again. Dungeon index 2, for example, uses
        // slot 3.
        if (!bridge_has_portals(scene) || !bridge_portals_settled(scene)) {
            ui.set_portal_slot_settled(slot, 0);
        } else if (ui.portal_slot_settled(slot) == 0) {
            ui.show_portal_banner(bridge_world_banner(scene));
            ui.set_portal_slot_settled(slot, 1);
        }
    }
    // Runs after the actor sync because pending labels are checked against the updated enemy list.
    bridge_update_labels(scene, scene.ui.get());
    return {};
}

void apply_field_events(FieldScene& scene, std::span<const protocol::FieldEvent> events, ClosedFrameMark mark) {
    scene.filed_events.clear();
    for (const protocol::FieldEvent& event : events) {
        const std::uint8_t kind = protocol::field_event_kind(event);
        if (kind == BRIDGE_EVENT_END) break;
        // The trap result is shown here for the local player and still goes on to the routing
        // below, for every player.
        if (kind == BRIDGE_TRAP_RESULT && scene.ui && field_event_player(event) == scene.player_id)
            scene.ui->show_trap_result(event);
        if (kind == BRIDGE_EVENT_RECORD && scene.ui && field_event_player(event) == scene.player_id) {
            const std::optional<std::uint64_t> kept = scene.ui->event_record_sequence();
            // Only a newer record replaces the kept one: with 10 kept, events 9 and 10 are ignored
            // and 11 is taken.
            if (!kept || *kept < event.id) {
                scene.ui->keep_event_record(event);
                scene.ui->refresh_shortcut_rows();
            }
        }
        // The UI's own record is applied above and nothing else reads it.
        if (kind == BRIDGE_EVENT_RECORD) continue;
        // A wire kind with no shared counterpart, or one whose counterpart is not handled at once,
        // is filed for the timeline in its original order.
        const std::optional<std::uint8_t> shared = shared_kind_of_wire(kind);
        if (shared && is_shared_field_event_kind(*shared))
            scene.shared_events->apply_shared_event(scene, event);
        else
            scene.filed_events.push_back(event);
    }
    const std::optional<std::uint64_t> closed = mark.tag == 1 ? std::optional(mark.frame) : std::nullopt;
    schedule_field_events_from(scene.event_timeline, scene.filed_events, closed);
    scene.filed_events.clear();
}

void take_field_outbox(FieldScene& scene, FieldOutbox& out) {
    out.notice = scene.outgoing_notice;
    // The notice is copied out before its first byte is set to 2; the other seven bytes stay as
    // they were.
    scene.outgoing_notice[0] = 2;
    out.position = bridge_position(scene, true);
    out.action = std::exchange(scene.outgoing_action, {});
    scene.flag_bytes[FLAG_ACTION_SENT] |= static_cast<std::uint8_t>(out.action.tag);
    out.target = std::exchange(scene.outgoing_target, {});
    // The tag is OR-ed in, so a report without a target does not clear the flag set by an earlier
    // one.
    scene.flag_bytes[FLAG_TARGET_SENT] |= static_cast<std::uint8_t>(out.target.tag);
    if (out.target.tag == 1) {
        const bool live = std::ranges::any_of(scene.actors.field_objects, [&](const FieldObject& object) {
            return object.update.id == out.target.id && object.update.kind >= 7 && object.update.kind <= 14;
        });
        if (live) scene.flag_bytes[FLAG_TARGET_LIVE] = 1;
    }
    out.item = std::exchange(scene.outgoing_item, {});
    out.ui_item = {};
    // The UI's item goes out only in a report with no action, target or item of the scene's own.
    // The tests read the outbox because the exchanges have already emptied the scene's fields. Tag
    // 2 means there is nothing to send, and a passed item is marked as sent.
    if (out.action.tag == 0 && out.target.tag == 0 && out.item.tag == 0 && scene.ui) {
        const UiOutgoingItem pending = scene.ui->outgoing_item();
        if (pending.tag != 2) {
            out.ui_item = {pending.tag, pending.value};
            scene.ui->mark_outgoing_item_sent();
        }
    }
}

}  // namespace ostwend::client
