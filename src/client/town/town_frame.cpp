/*
 * Runs one town step on the shared TownMode and returns the finished draw list. The first half
 * changes state in a fixed order: input gate, focus, player step, camera, then the sounds and
 * requests these left behind. The second half takes the settled camera and positions, fills the
 * frame's layers back to front and closes with the fade. Sounds from both halves collect in
 * town.sound_requests, while UI cues and emitter cues are read from queues that are emptied after
 * use. Remote players also sample their motion, advance their clips and age while being drawn, so
 * the drawing half is not free of state changes.
 */
#include "client/town/town_frame.hpp"

#include "client/effects/transfer/position_maps.hpp"
#include "client/effects/transfer/transfer_effect.hpp"
#include "client/sound/emitter_sound.hpp"
#include "client/town/town_values.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/field/field_context.hpp"
#include "client/town/town_bubbles.hpp"
#include "client/town/town_draw_setup.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/clip_event_walk.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_fade.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "fieldui/menu/chain_drawers.hpp"
#include "input/pad_types.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/effect/ground_queries.hpp"
#include "world/minimap/minimap_draw.hpp"
#include "world/character/player_camera.hpp"
#include "world/model/body.hpp"
#include "world/model/host_matrix.hpp"
#include "world/town/town_effects.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::int64_t TRANSFER_SOUND = 76;
// The transfer ages are compared for equality, and the ages grow by one a step, so a step that
// skipped the comparison would lose the marker and its sound.
constexpr std::uint16_t APPEAR_TRANSFER_AGE = 30;
constexpr std::uint16_t LEAVE_TRANSFER_AGE = 1;
// Caps a motion state before it indexes the clip bindings: state 40 is drawn with binding 25. The
// callers still compare the result with the size of the bindings, which may be shorter.
constexpr std::size_t LAST_MOTION_CLIP = 25;
// States 12 and 13 make town_accepts_input refuse input, so entering this state also takes control
// from the player.
constexpr std::uint16_t LEAVING_STATE = 12;
constexpr std::uint16_t ACTION_IN_PROGRESS = 0x7F80;  // bits 7..14
constexpr std::string_view STORAGE_DUMMY = "DMY_merchant4";



/// The listener of a step's emitter sounds: the camera's active view and its mode word.
struct Listener {
    data::NativeVec4 eye{};
    data::NativeVec4 target{};
    std::uint32_t mode = 0;
};

SoundRequest emitter_sound(const Listener& listener, std::int64_t effect, float x, float y, float z,
                           std::optional<std::uint8_t> parameter) {
    SoundRequest r = emitter_sound_request(listener.eye, listener.target, listener.mode, effect, {x, y, z});
    // flag1 tells that a parameter is present and flag2 holds it, so a parameter of 0 stays
    // distinct from no parameter.
    if (parameter) {
        r.flag1 = 1;
        r.flag2 = *parameter;
    }
    return r;
}

// ---- the update half

void update_focus(TownMode& town, bool blocked) {
    // Focus is decided by precedence: a shop spot beats the gate, both beat an NPC, and an NPC
    // beats a remote player. The spot and the gate are worked out even while input is blocked; the
    // NPC and player searches are not.
    TownFocus& focus = town.ui.focus;
    const data::NativeVec4& at = town.motion.position;
    const float facing = host_float(town.motion.rotation[2]);
    // The town object may be absent, so it is tested before its gate position is read; without it
    // there is no gate.
    const bool gate = town.town.town && near_gate(town.town.town->gate_position(), at, facing);
    const auto spot = shop_spot_focus(town.town_id, at, facing);
    focus.spot_focus = spot.has_value() && focus.suppress == 0;
    // Without a spot the former value stays in focus.spot, so readers must look at spot_focus
    // first.
    if (spot) focus.spot = *spot;
    // The spots are the weapon, item and magic shops and the storage, in shop kind order.
    town.ui.field_ui.shop_at_hand =
        focus.spot_focus ? std::optional(static_cast<fieldui::ShopKind>(focus.spot)) : std::nullopt;
    // Away from the gate the flag holds while the gate window or a warp keeps the gate active.
    fieldui::RiftGateState& rift = town.ui.field_ui.rift_gate;
    rift.at_gate = gate && !spot ? 1 : rift.gate_active;

    // This tests the spot itself and not spot_focus: a suppressed shop spot still keeps NPCs and
    // players behind it from taking the focus.
    const bool skipped = blocked || gate || spot.has_value();
    std::optional<std::uint32_t> npc;
    if (!skipped) npc = npc_focus(town.town_npcs, at, facing);
    // An id of 0 stands for no NPC. The local npc keeps the unsuppressed result, and the test
    // below uses that, so a suppressed NPC still hides the remote players.
    focus.npc = npc && focus.suppress == 0 ? *npc : 0;

    if (town.remote_players.empty() || npc || skipped) {
        focus.player_focus = false;
        return;
    }
    const auto member = party_member_focus(town.remote_players, focus, at, facing);
    focus.player_focus = member.has_value();
    // The last identity is kept when nobody is in reach; it counts only together with
    // player_focus.
    if (member) focus.player = *member;
}

void turn_npcs(TownMode& town) {
    const float px = host_float(town.motion.position[0]), py = host_float(town.motion.position[1]);
    for (TownNpc& npc : town.town_npcs) {
        // A dialogue id of 0 means that no talk is open, so it is ruled out before the ids are
        // compared.
        const bool talking = town.ui.focus.dialogue_npc != 0 && town.ui.focus.dialogue_npc == npc.collider.id;
        // Facing 0 looks along negative y, hence the sine-first arguments and the negated y. A
        // player straight towards negative y gives atan2(0, 1) = 0, one straight towards positive
        // x gives a quarter turn. Without a talk the target is the rest facing, so the NPC turns
        // back by itself.
        const float target = talking ? std::atan2(px - host_float(npc.position[0]), -(py - host_float(npc.position[1])))
                                     : npc.rest_facing;
        npc.facing = turn_towards(npc.facing, target);
    }
}

void interaction_latch(TownMode& town) {
    TownFocus& focus = town.ui.focus;
    // A running action shuts interaction off and drops the partner. The notice is raised before
    // partner_state is cleared, since the test needs the old value 1.
    if (town.motion.action_latch != 0) {
        focus.interaction = false;
        if (focus.partner_state == 1) focus.notice_word = 1;
        focus.partner_state = 0;
        focus.player_focus = false;
        return;
    }
    // A pointer state below 64 opens interaction whatever the partner state is; from 64 on the
    // partner state decides.
    if (town.pointer_state < 64) {
        focus.interaction = true;
        return;
    }
    focus.interaction = (focus.partner_state & 0xFF) != 0;
    if (focus.partner_state == 0) focus.player_focus = false;
}

Listener active_listener(const TownMode& town) {
    // Must be read after the camera has been updated for this step, as the step's sounds are
    // placed relative to this eye and target.
    const world::CameraSlot& slot = world::active_camera_slot(town.camera);
    return Listener{.eye = slot.a, .target = slot.b, .mode = town.camera.mode};
}

/// The three area words as the 12 bytes of a location, in wire order.
TownLocation location_of(const fieldui::AreaWords& words) {
    // Each word is written with its high byte first: 0x01020304 in word 1 fills bytes 4 to 7 with
    // 1, 2, 3, 4. Three words thus cover the 12 bytes.
    TownLocation location{};
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t b = 0; b < 4; ++b) location[4 * w + b] = static_cast<std::uint8_t>(words[w] >> (24 - 8 * b));
    return location;
}

}  // namespace

void cancel_town_action(TownMode& town) {
    world::PlayerMotion& motion = town.motion;
    // Both the progress bits and the active flag must be set. Otherwise the motion state, the
    // latch and the collider stay as they are, so a repeated call after the action has ended does
    // no harm to a new state.
    if ((motion.action_word & ACTION_IN_PROGRESS) == 0 || motion.action_active == 0) return;
    const std::uint16_t state = motion.clock.state;
    // The choice needs the state from before the next line overwrites it. State 2 with mode word 1
    // gives a follow-up of 12; state 5, or state 2 with mode word 4, gives 0xFFFF.
    motion.follow_up_state = (state == 2 || state == 4) && motion.mode_word != 4 ? LEAVING_STATE : 0xFFFF;
    motion.clock.state = LEAVING_STATE;
    motion.clock.transition = 0;
    motion.action_latch = 0;
    // Taken out of the same collision world that the pump hands to the player's motion, so the
    // cancelled action leaves no obstacle behind.
    world::remove_dynamic_collider(town.town.base.collision, motion.collider);
}

namespace {

void take_field_ui_request(TownMode& town) {
    // While an earlier request is still pending, the field UI keeps its own request and is asked
    // again in a later step. Taking it here first would overwrite or lose one of the two. This
    // holds back departures too.
    if (town.pending_request.kind != protocol::UI_REQUEST_NONE) return;
    const fieldui::UiRequest request = fieldui::take_ui_request(town.ui.field_ui);
    if (request.kind == fieldui::UI_REQUEST_EMPTY) return;
    const fieldui::UiDispatch dispatch = fieldui::dispatch_ui_request(request, fieldui::UiScene::Town, 0);
    if (const auto* become = std::get_if<fieldui::BecomeSceneRequest>(&dispatch)) {
        town.pending_request = become->request;
    } else if (std::holds_alternative<fieldui::DepartWithoutDestination>(dispatch)) {
        // The action is cancelled before the phase changes. WaitingReturn is then counted by the
        // mode step, which starts the fade by itself after the wait.
        cancel_town_action(town);
        town.departure_request = DepartureRequest{.kind = DepartureKind::Return};
        town.phase = TownPhase{.tag = TownPhaseTag::WaitingReturn};
    } else if (const auto* begins = std::get_if<fieldui::DepartureBegins>(&dispatch)) {
        cancel_town_action(town);
        // A destination is either a 16-bit server number or the area words of a location; the
        // std::get in the other branch relies on there being just these two.
        if (const auto* server = std::get_if<std::uint16_t>(&begins->destination)) {
            town.departure_request = DepartureRequest{.kind = DepartureKind::ServerSwitch, .value = *server};
            town.phase = TownPhase{.tag = TownPhaseTag::WaitingValue, .value = *server};
        } else {
            const TownLocation location = location_of(std::get<fieldui::AreaWords>(begins->destination));
            // The request's value is the town being left, while location is the place to go to.
            // The phase keeps the location alone.
            town.departure_request = DepartureRequest{.kind = DepartureKind::Transfer, .value = town.town_id.value,
                                                      .location = location};
            town.phase = TownPhase{.tag = TownPhaseTag::WaitingLocation, .location = location};
        }
    } else if (const auto* ends = std::get_if<fieldui::DepartureEnds>(&dispatch)) {
        // The end of a departure starts the fade from step 0. The destination waits in the Leaving
        // phase and is posted by step_fade once the screen is covered, so it must be stored here
        // in full.
        town.fade_state = TownFade::FadingOut;
        town.fade_step = 0;
        if (const auto* server = std::get_if<std::uint16_t>(&ends->destination)) {
            town.phase = TownPhase{.tag = TownPhaseTag::Leaving, .value = *server,
                                   .transition = TownTransition::ServerSwitch};
        } else {
            town.phase = TownPhase{.tag = TownPhaseTag::Leaving,
                                   .location = location_of(std::get<fieldui::AreaWords>(ends->destination)),
                                   .transition = TownTransition::Transfer};
        }
    } else if (const auto* item = std::get_if<fieldui::StoreItemAction>(&dispatch)) {
        town.item_use_request = item->action;
    }
}

/// The field UI's cue queue, taken whole: kind 0 plays its system sound, kind 10 the kind-8 sound, 255 ends it.
void interface_sounds(TownMode& town) {
    // The field UI gets back the buffer emptied in the step before, so cues it raises from here on
    // gather in a fresh queue and cannot disturb this loop.
    std::swap(town.ui.field_ui.events, town.ui_events);
    for (const fieldui::UiEvent& e : town.ui_events) {
        // Entries after the end mark are dropped, because the whole buffer is cleared below.
        if (e.kind == fieldui::UI_EVENT_END) break;
        if (e.kind == fieldui::UI_EVENT_SOUND) town.sound_requests.push_back(SoundRequest{.kind = 2, .a = e.value});
        if (e.kind == 10) town.sound_requests.push_back(SoundRequest{.kind = 8});
    }
    town.ui_events.clear();  // its capacity serves the next step
}

// Starts the marker and the sound for transfers of the player and of remote players, then seeds
// new sparkles. The sounds do not depend on the effect, so they play even when no effect is
// loaded.
void transfer_moments(TownMode& town, const Listener& listener) {
    TransferEffect* effect = town.transfer_effect.get();
    const auto& events = town.motion.events;
    const auto full = std::find_if(events.begin(), events.end(), [](const world::MotionEvent& e) { return e.kind == 0; });
    const auto brief = std::find_if(events.begin(), events.end(), [](const world::MotionEvent& e) { return e.kind == 1; });
    const data::NativeVec4& p = town.motion.position;
    if (full != events.end() || brief != events.end()) {
        // The last argument is true for the brief form. When events of kind 0 and kind 1 arrive in
        // one step, kind 0 wins, and one marker and one sound are made for both.
        if (effect) start_transfer_marker(*effect, transfer_local(), full == events.end());
        town.sound_requests.push_back(emitter_sound(listener, TRANSFER_SOUND, host_float(p[0]), host_float(p[1]), host_float(p[2]), {}));
    }
    // Runs before draw_remote_players ages the players, so the ages tested are those their drawing
    // uses in this step. The positions are still the ones sampled in the step before.
    collect_flagged_town_actors(town, town.flagged_actors);
    for (const FlaggedTownActor& a : town.flagged_actors) {
        if (effect) start_transfer_marker(*effect, transfer_remote(a.player), false);
        town.sound_requests.push_back(emitter_sound(listener, TRANSFER_SOUND, a.x, a.y, a.z, {}));
    }
    if (effect) {
        // The stream starts from the town's random state and its end state is written back.
        // Without the write-back each step would seed from the same numbers.
        data::LcgStream stream{town.pcg_state};
        seed_transfer_sparkles(*effect, stream);
        town.pcg_state = stream.state;
    }
}

// ---- the drawing half

struct FrameView {
    draw::Matrix4 view{};
    float draw_distance = 0.0f;
    float shadow_distance = 0.0f;
    // Read once per frame, so the presence players and remote players are sampled at the same
    // instant.
    double now = 0.0;
};

// Distances stay squared throughout the drawing half, which spares a root per actor; limits must
// be squared before they are compared with the result.
float squared_distance(const data::NativeVec4& player, float x, float y, float z) {
    const float dx = x - host_float(player[0]), dy = y - host_float(player[1]), dz = z - host_float(player[2]);
    return dx * dx + dy * dy + dz * dz;
}

// A position that is NaN or infinite is refused here, so it does not reach the drawing. With a
// distance of 50, a q of 2500 is still inside and 2501 is out.
bool within_draw_distance(float q, float distance) { return std::isfinite(q) && q <= distance * distance; }

void draw_presence_players(TownMode& town, desktop::Layers& layers, const FrameView& fv) {
    // Presence players are drawn with the player's own avatar, so without its scene there is
    // nothing to show them with.
    if (!town.town_session || !town.avatar.scene) return;
    for (const auto& [id, queue] : town.town_session->presence_players) {
        const auto shown = sample_presence_player(queue, fv.now);
        // A queue may yield no pose for this instant; that player is left out for the frame and
        // tried again in the next.
        if (!shown) continue;
        const float x = host_float(shown->position[0]), y = host_float(shown->position[1]), z = host_float(shown->position[2]);
        const float q = squared_distance(town.motion.position, x, y, z);
        if (!within_draw_distance(q, fv.draw_distance)) continue;
        const std::size_t state = std::min<std::size_t>(shown->motion_state, LAST_MOTION_CLIP);
        // The cap above bounds the state by a constant, not by this avatar, so the real number of
        // bindings is checked before it is used as an index.
        if (state >= town.avatar.clip_bindings.size()) continue;
        const world::ClipCursor cursor{.clip = town.avatar.clip_bindings[state], .frame = shown->clip_time,
                                       .sample_frame = shown->clip_time, .step = 256};
        // Held by scope: it must stay a named local that outlives the present call, as a temporary
        // would end before the body is drawn. It holds shadows back when the actor is too far away
        // to cast one.
        const TownShadowHold shadow(layers, !casts_town_shadow(q, fv.shadow_distance));
        world::present_chara_at(town.avatar.body, layers, fv.view, cursor, {x, y, z},
                                {0.0f, 0.0f, host_float(shown->rotation[2])}, 1.0f, town.town.base.light_rig, 0, {});
    }
}

/// A ground effect as an emitter sound at the point; only the material's effects carry the extra byte.
void play_ground_effect(TownMode& town, const Listener& listener, const world::GroundEffect& effect, float x,
                        float y, float z) {
    if (effect.tag == world::GROUND_EFFECT_NONE) return;
    const std::optional<std::uint8_t> extra =
        effect.tag == world::GROUND_EFFECT_WITH_EXTRA ? std::optional(effect.extra) : std::nullopt;
    town.sound_requests.push_back(emitter_sound(listener, static_cast<std::int64_t>(effect.id), x, y, z, extra));
}

void remote_footsteps(TownMode& town, const RemotePlayer& p, const data::AnimationClip& clip, std::uint32_t from,
                      std::uint32_t to, const Listener& listener) {
    // Times are in 1/256 of a frame. The frame the step began on is left out and the frame it
    // reached is counted: from 500 to 1100 runs from frame 1 to frame 4, so first is 2 and end is
    // 5. A step that stays within one frame gives first equal to end.
    const std::uint32_t first = from / 256 + 1, end = to / 256 + 1;
    // A first walk merely looks for a footstep, so the ground query below is made for the few
    // steps that need it and not for each player in each frame.
    bool any = false;
    data::for_each_clip_event(clip.events, first, end,
                              [&](std::uint32_t kind, std::uint32_t) { any = any || kind == 1 || kind == 2; });
    if (!any) return;
    const world::GroundScene ground{.meshes = &town.town.base.collision};
    // One query serves the footsteps of this step, taken where the player is shown now and not
    // where it was at the event's frame.
    const world::GroundAttributes surface =
        world::ground_attributes_at(ground, {float_word(p.shown.x), float_word(p.shown.y), float_word(p.shown.z)});
    data::for_each_clip_event(clip.events, first, end, [&](std::uint32_t kind, std::uint32_t value) {
        if (kind != 1 && kind != 2) return;
        play_ground_effect(town, listener, world::ground_effect_for_material(value, surface.found ? 1 : 0,
                                                                             surface.attribute),
                           p.shown.x, p.shown.y, p.shown.z);
    });
}

void age_remote_player(RemotePlayer& p) {
    if (p.appearing) {
        // The age climbs to 71 and the next call ends the appearance. By then remote_player_alpha
        // has reached 1 at age 70, so the change to the normal state makes no jump in visibility.
        if (p.appear_age > 70) {
            p.appearing = false;
            p.motion_state = p.pose.pose_mode == protocol::PoseMode::Walk  ? 6
                             : p.pose.pose_mode == protocol::PoseMode::Run ? 5
                             : p.pose.pose_mode == protocol::PoseMode::Idle ? 2
                                                                             : 0;
            // The new state plays another clip, so both the logical and the shown time start over;
            // an old time could lie beyond the new clip's end.
            p.logical_time = p.shown_time = 0;
        } else {
            ++p.appear_age;
        }
    } else if (p.leaving && p.leave_age < 0xFFFF) {
        ++p.leave_age;
    }
}

void draw_remote_players(TownMode& town, desktop::Layers& layers, const FrameView& fv, const Listener& listener) {
    for (auto& [number, p] : town.remote_players) {
        // Sampled for players out of sight as well, since the sounds, the minimap and the distance
        // test read the shown position.
        p.shown = sample_remote_motion(p.motion, fv.now);
        const std::size_t state = std::min<std::size_t>(p.motion_state, LAST_MOTION_CLIP);
        if (p.avatar.scene && state < p.avatar.clip_bindings.size()) {
            const data::AnimationClip& clip = p.avatar.scene->clips[p.avatar.clip_bindings[state]];
            const std::uint32_t before = p.logical_time;
            // This is the time reached before a loop restarts. With 10 frames the last time is
            // 2304: from 2200 at rate 256, stepped is 2304 while a looping logical_time becomes 0.
            // The footsteps and the pose use stepped, so the last frame is not skipped.
            const std::uint32_t stepped = std::min((std::max(clip.frame_count, 1u) - 1) * 256, before + p.rate);
            p.logical_time = step_clip_time(before, p.rate, clip.frame_count, clip.ends_with_minus_two);
            remote_footsteps(town, p, clip, before, stepped, listener);
            const float q = squared_distance(town.motion.position, p.shown.x, p.shown.y, p.shown.z);
            if (within_draw_distance(q, fv.draw_distance)) {
                // On a throttled step the old pose is kept but drawn at the new position. The
                // logical time has moved on regardless, so the next refresh catches up without
                // drift.
                if (far_actor_refreshes(town, q, fv.draw_distance)) p.shown_time = stepped;
                const world::ClipCursor cursor{.clip = p.avatar.clip_bindings[state], .frame = p.shown_time,
                                               .sample_frame = p.shown_time, .step = p.rate};
                const TownShadowHold shadow(layers, !casts_town_shadow(q, fv.shadow_distance));
                world::present_chara_at(p.avatar.body, layers, fv.view, cursor, {p.shown.x, p.shown.y, p.shown.z},
                                        {0.0f, 0.0f, p.shown.facing}, remote_player_alpha(p),
                                        town.town.base.light_rig, 0, {});
            }
        }
        // Ages after drawing, so this frame's alpha belongs to the old age. It stands outside the
        // avatar test: a player whose avatar has no scene still finishes appearing or leaving.
        age_remote_player(p);
    }
}

/// The sparkles around the player and the remote players in reach, then a frame older. The owners are listed
/// only while a sparkle lives, so that a quiet step allocates nothing.
void draw_transfer_sparkles(TownMode& town, desktop::Layers& layers, const FrameView& fv) {
    // Set ahead of the early return, so the town scene and the vendors drawn afterwards find it at
    // 0 whether or not an effect exists.
    layers.presentations_enabled = 0;
    TransferEffect* effect = town.transfer_effect.get();
    if (!effect) return;
    if (!effect->sparkles.empty()) {
        const data::NativeVec4& p = town.motion.position;
        const std::array<float, 3> player{host_float(p[0]), host_float(p[1]), host_float(p[2])};
        OwnerPositions positions{{transfer_local(), player}};
        collect_town_transfer_owners(town.remote_players, player, fv.draw_distance, positions);
        draw_transfer_effect(*effect, layers, fv.view, positions, town.town.base.light_rig);
    }
    // Ageing follows drawing, so sparkles seeded in this step are drawn once at their first age.
    age_transfer_sparkles(*effect);
}

void town_emitter_sounds(TownMode& town, const Listener& listener) {
    for (const world::TownSoundCue& cue : town.town.base.sound_cues) {
        // A cue of kind 2 ends the list. What stands behind it is not played, and the clear below
        // discards it.
        if (cue.kind == 2) break;
        if ((cue.kind & 1) != 0 && cue.sound >= 0)
            town.sound_requests.push_back(emitter_sound(listener, cue.sound, host_float(cue.position[0]), host_float(cue.position[1]),
                                                        host_float(cue.position[2]), {}));
    }
    // Without this the same cues would sound again in the next step.
    town.town.base.sound_cues.clear();
}

void draw_minimap(TownMode& town, desktop::Layers& layers) {
    // The scratch list and the marker list are members that are cleared and refilled, so their
    // storage is reused from frame to frame.
    auto& keyed = town.minimap_scratch;
    keyed.clear();
    const TownFocus& focus = town.ui.focus;
    for (const auto& [number, p] : town.remote_players) {
        const bool focused = focus.player_focus && p.identity == focus.player;
        const bool member = std::any_of(focus.party.begin(), focus.party.end(),
                                        [&](const PartyMember& m) { return m.identity == p.identity; });
        // Other players stay off the map: a marker needs the current focus or an identity found in
        // the party list.
        if (!focused && !member) continue;
        keyed.emplace_back(number, world::MinimapMarker{.x = float_word(p.shown.x), .y = float_word(p.shown.y),
                                                        .heading = float_word(p.shown.facing), .highlight = 1});
    }
    // Every marker is marked, so the player number alone orders them and the map's order never shows.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    town.minimap_markers.clear();
    for (const auto& [number, marker] : keyed) town.minimap_markers.push_back(marker);
    // The markers are already rebuilt at this point, so town 5 and towns without a minimap hold a
    // current list even though no map is drawn.
    if (town.town_id.value == 5 || !town.minimap) return;
    const auto& p = town.motion.position;
    world::draw_town_minimap(*town.minimap, town.ui.minimap_view, {p[0], p[1], p[2], p[3]},
                             {data::NATIVE_ZERO, data::NATIVE_ZERO, town.motion.rotation[2], data::NATIVE_ZERO},
                             town.minimap_markers, layers);
}

void draw_fade(const TownMode& town, desktop::Layers& layers) {
    // Both directions count the step upwards from 0 and differ in the exchanged end colours. Black
    // uses one colour at both ends and the full step, so the cover stays constant while it lasts.
    std::uint32_t from = 0, to = 0, step = town.fade_step;
    switch (town.fade_state) {
        case TownFade::None:
            return;
        case TownFade::FadingOut:
            from = 0x00000000u, to = 0x80000000u;
            break;
        case TownFade::Black:
            from = to = 0x80000000u, step = TOWN_FADE_STEPS;
            break;
        case TownFade::FadingIn:
            from = 0x80000000u, to = 0x00000000u;
            break;
    }
    desktop::push_screen_fade(layers, 254, float_word(0.0f), float_word(0.0f), float_word(512.0f), float_word(384.0f), from, to, step,
                              TOWN_FADE_STEPS);
}

}  // namespace

bool town_storage_view(const TownMode& town) {
    const auto& window = town.ui.field_ui.shop_window;
    return window.has_value() && window->kind == fieldui::ShopKind::Storage;
}

void step_storage_camera(TownMode& town, bool was_on) {
    const bool on = town_storage_view(town);
    // Acts on a change alone. While the window stays open or closed, the camera mode is left to
    // whatever else sets it.
    if (on == was_on) return;
    if (on) {
        const auto placement =
            town.town.base.scene ? world::find_named_placement(*town.town.base.scene, STORAGE_DUMMY) : std::nullopt;
        if (!placement) return;  // a town without the keeper's dummy keeps its camera
        data::NativeVec4 rotation = placement->second;
        world::set_town_fixed_camera(town.camera, placement->first, rotation);
    } else {
        // Mode 1 is restored on closing even where the missing dummy left the camera alone on
        // opening.
        town.camera.mode = 1;
    }
    // The pump has already updated the view for this step, so a switch needs a second update.
    // Without it the listener and the drawing would use the former camera for one frame.
    world::update_camera_view(town.camera, town.motion.position);
}

// Stands in this file because deleting needs the complete type, which transfer_effect.hpp supplies
// here; holders of the pointer can do with a declaration.
void TransferEffectDelete::operator()(TransferEffect* effect) const noexcept { delete effect; }

TownTransferEffect make_town_transfer_effect(TransferEffect effect) {
    return TownTransferEffect(new TransferEffect(std::move(effect)));
}

void collect_flagged_town_actors(const TownMode& town, std::vector<FlaggedTownActor>& out) {
    out.clear();
    for (const auto& [number, p] : town.remote_players) {
        const bool moment = (p.appearing && p.appear_age == APPEAR_TRANSFER_AGE) ||
                            (p.leaving && p.leave_age == LEAVE_TRANSFER_AGE);
        if (moment) out.push_back({.player = number, .x = p.shown.x, .y = p.shown.y, .z = p.shown.z});
    }
}

std::uint32_t step_clip_time(std::uint32_t time, std::uint32_t step, std::uint32_t frame_count, bool loops) {
    // A clip with 0 frames is treated as having one, which keeps n - 1 from wrapping. Its last
    // time is 0, so the result is 0.
    const std::uint32_t n = std::max(frame_count, 1u);
    const std::uint32_t last = (n - 1) * 256;
    const std::uint32_t next = std::min(last, time + step);
    // The restart needs three things: a new frame was entered, it is the last one, and the clip
    // loops. With 10 frames, 2200 plus 50 stays in frame 8 and returns 2250; 2200 plus 256 reaches
    // 2304 and returns 0 if looping.
    if (next / 256 == time / 256 || next / 256 < n - 1 || !loops) return next;
    return 0;
}

float remote_player_alpha(const RemotePlayer& p) {
    // Leaving is tested first and wins over appearing. It stays opaque up to age 21, shows half at
    // 31, (41 - 31) / 20, and is gone from 41; the clamp holds 0 for older ages.
    if (p.leaving) {
        if (p.leave_age <= 21) return 1.0f;
        return std::clamp((41.0f - p.leave_age) / 20.0f, 0.0f, 1.0f);
    }
    if (p.appearing) {
        // Invisible up to age 50, then 20 steps of fading in: age 60 gives 10 / 20 = 0.5 and age
        // 70 gives 1. The transfer marker at age 30 therefore comes before the body.
        if (p.appear_age <= 50) return 0.0f;
        return static_cast<float>(std::min(p.appear_age - 50, 20)) / 20.0f;
    }
    return 1.0f;
}

bool far_actor_refreshes(const TownMode& town, float q, float distance) {
    if (town.far_animation_throttle == 0) return true;
    const float d2 = distance * distance;
    // The factors are 0.75 and 0.5 squared, to match a squared q. At distance 100, an actor 80
    // away has q 6400, above 5625, and refreshes each fourth step; one 60 away has 3600, above
    // 2500, and refreshes every other step.
    if (q > 0.5625f * d2) return town.frame_counter % 4 == 0;
    if (q > 0.25f * d2) return town.frame_counter % 2 == 0;
    return true;
}

draw::DrawList update_town_frame(TownMode& town) {
    // Input gate.
    const bool accepts = town_accepts_input(town);
    // An intent left from the last accepted step would otherwise go on driving the player while
    // input is refused. The pump still runs, but with an empty pad.
    if (!accepts) clear_motion_intent(town.motion);
    const input::PadFrame input = accepts ? town.frame_input : input::PadFrame{};

    // Comes before update_focus, which passes this focus on to the party member search and so
    // hands it the latch's result.
    interaction_latch(town);
    update_focus(town, !accepts);

    // Presence pump: the session's events, the field UI's input, the player's step, the published pose.
    std::vector<const data::AnimationClip*>& clips = town.resolved_clips;
    // The pointers lead into the avatar's scene, so they are collected afresh in each step and
    // must not be kept past a change of avatar.
    clips.clear();
    if (town.avatar.scene)
        for (const std::uint64_t index : town.avatar.clip_bindings) clips.push_back(&town.avatar.scene->clips[index]);
    // The motion looks clips up by state, so the pump needs the complete set. With a missing or
    // partial avatar the pump is left out and the camera alone is brought up to date.
    if (clips.size() == TOWN_MOTION_STATES) {
        TownPumpContext context{.ui = town.ui, .clips = clips, .camera = town.camera, .shake = town.camera_shake,
                                .motion = town.motion, .world = town.town.base.collision,
                                .pcg_state = town.pcg_state, .presence = town.town_session.get(),
                                .frame_counter = town.frame_counter, .player_control = town.player_control != 0,
                                .homebrew_map = town.town_id.value == 5};
        pump_town_session(context, input);
    } else {
        world::update_camera_view(town.camera, town.motion.position);
    }

    turn_npcs(town);
    // The storage window opens and closes with the server's answers, between steps as well as in the pump.
    step_storage_camera(town, town.storage_view_on);
    town.storage_view_on = town_storage_view(town);
    const Listener listener = active_listener(town);
    // The player's footsteps on the ground its motion stands on.
    const world::SurfaceSummary& ground = town.motion.surface;
    for (const world::MotionEvent& e : town.motion.events) {
        if (e.kind != world::MOTION_EVENT_CLIP) continue;
        const data::NativeVec4& p = town.motion.position;
        play_ground_effect(town, listener,
                           world::ground_effect_for_material(e.payload, ground.found ? 1 : 0,
                                                             ground.material | ground.flags),
                           host_float(p[0]), host_float(p[1]), host_float(p[2]));
    }
    auto& ring_request = town.ui.field_ui.rift_gate.gate_event_request;
    if (ring_request[0] == 1) {
        // The request is cleared before the town object is tested, so in a town without one it is
        // dropped and not held for later.
        ring_request[0] = 0;
        if (town.town.town) town.town.town->gate_event(static_cast<std::int16_t>(ring_request[1]));
    }
    interface_sounds(town);
    take_field_ui_request(town);
    move_town_crowds(town);
    transfer_moments(town, listener);

    // Drawing.
    const auto& slot = world::active_camera_slot(town.camera);
    // Shadows reach no farther than bodies: draw 100 and shadow 150 give 100. std::min returns its
    // first argument when the comparison fails, so a NaN shadow distance yields the draw distance,
    // and the isnan test covers a NaN draw distance by taking the shadow distance.
    FrameView fv{.view = world::frame_pixel_view(town.camera.screen),
                 .draw_distance = town.draw_distances[0],
                 .shadow_distance = std::isnan(std::min(town.draw_distances[0], town.draw_distances[1]))
                                        ? town.draw_distances[1]
                                        : std::min(town.draw_distances[0], town.draw_distances[1]),
                 .now = town.clock->now()};
    const bool wide = town.ui.field_ui.widescreen;
    desktop::Layers& layers = town.frame_layers;
    // Must precede the first draw into the layers, since they are reused from the last frame.
    desktop::renew_layers(layers, town_light_direction(town.town.base.light_rig), town_shadow_view(fv.view, wide));
    layers.widescreen = wide ? 1 : 0;

    world::PlayerStateRecord record;
    record.motion_state = world::clamp_motion_state(static_cast<std::int16_t>(town.motion.clock.state));
    record.frame = town.motion.clock.frame;
    record.position = {host_float(town.motion.position[0]), host_float(town.motion.position[1]), host_float(town.motion.position[2])};
    record.angles = {0.0f, 0.0f, host_float(town.motion.rotation[2])};
    if (town.avatar.scene)
        world::present_avatar_motion(layers, 1.0f, 0.0f,
                                     {.rig = town.town.base.light_rig, .avatar = town.avatar, .view = fv.view,
                                      .record = record});
    draw_presence_players(town, layers, fv);
    draw_remote_players(town, layers, fv, listener);
    present_town_crowds(town, layers, fv.view, fv.draw_distance, fv.shadow_distance);
    draw_transfer_sparkles(town, layers, fv);

    world::TownView town_view;
    town_view.projection = town.camera.screen;
    town_view.eye = slot.a;
    town_view.player_position = town.motion.position;
    town_view.camera = {.eye = slot.a, .target = slot.b};
    if (town.town.town) town.town.town->present(town.town.base, layers, fv.view, town_view);
    if (town.vendors)
        world::present_town_vendors(*town.vendors, layers, fv.view, town.town.base.light_rig, town.motion.position,
                                    slot.a, slot.b);
    town_emitter_sounds(town, listener);
    draw_minimap(town, layers);
    roll_gate_word_values(town.ui.field_ui, town.pcg_state);
    draw_town_chat_bubbles(town, layers);
    fieldui::draw_town_field_ui(town.ui.field_ui, layers);
    draw_fade(town, layers);
    // Takes the list returned through recycle_town_draw_list, to reuse its storage, and leaves an
    // empty one in its place. If the caller returned none, the frame simply starts from an empty
    // list.
    draw::DrawList list = std::exchange(town.spare_list, {});
    desktop::finish_layers_into(layers, list);
    return list;
}

}  // namespace ostwend::client
