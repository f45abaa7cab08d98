/*
 * Applies the server's pond reports to the scene, its pond visuals and the local player's window.
 * Page updates enter through sync_field_pond, which handles opening and leaving and then either
 * clears the pond or passes the state on to apply_pond_state; a state can also be applied
 * directly. Both share pond_sequence, drop what is older and accept an equal number.
 */
#include "client/field/pond_state.hpp"

#include "client/field/field_frame_output.hpp"
#include "client/field/field_scene.hpp"
#include "client/field/field_statues_pond.hpp"

#include <bit>

namespace ostwend::client {
namespace {

constexpr std::uint8_t ACTION_POND_REFUSED = 1;

// The two closing states count as open too, since only -1 means closed.
bool pond_window_open(const FieldUiService& ui) { return ui.pond_window_state() != POND_WINDOW_CLOSED; }

void close_if_open(FieldScene& scene) {
    if (scene.ui && pond_window_open(*scene.ui)) close_pond_window(*scene.ui);
}

// The server's choice is one-based: 3 becomes index 2. A 0 wraps to 255, which has_choice marks as
// no choice.
PondDialogue dialogue_of(const PondState& state) {
    return PondDialogue{.has_choice = state.choice != 0,
                        .choice = static_cast<std::uint8_t>(state.choice - 1),
                        .close = (state.flags & POND_FLAG_CLOSE) != 0,
                        .dialogue_byte = state.dialogue_byte};
}

void answer_local_player(FieldUiService& ui, const PondState& state) {
    const PondDialogue dialogue = dialogue_of(state);
    for (const PondRewardSlot& slot : state.rewards) {
        if (slot.kind == POND_SLOT_END) break;
        // Rewards go in before the close below, because close_pond_window picks its closing state
        // by whether rewards are queued.
        if (slot.kind == POND_SLOT_ITEM && pond_window_open(ui)) ui.queue_pond_reward(slot.item, slot.count);
    }
    ui.update_pond_dialogue(dialogue, (state.flags & POND_FLAG_FIRST) != 0, (state.flags & POND_FLAG_SECOND) != 0);
    if ((state.flags & POND_FLAG_CLOSE) != 0 && pond_window_open(ui)) close_pond_window(ui);
}

}  // namespace

// A window already at 8 can still move to 7 if rewards have been queued since. A closed window is
// not caught here, so callers test for it first.
void close_pond_window(FieldUiService& ui) {
    if (ui.pond_window_state() == POND_CLOSING_WITH_REWARDS) return;
    ui.enter_pond_closing(ui.pond_rewards_queued() ? POND_CLOSING_WITH_REWARDS : POND_CLOSING);
}

void apply_pond_state(FieldScene& scene, const PondState& state) {
    // Equal numbers must pass, because sync_field_pond has already raised pond_sequence to its
    // update's number: after update 12, state 12 is applied and state 11 is dropped.
    if (state.sequence < scene.pond_sequence) return;
    scene.pond_sequence = state.sequence;
    // A state the window has already been closed by comes again: it must not feed its rewards twice.
    const bool repeat = scene.pond_state && scene.pond_state->sequence == state.sequence &&
                        scene.pond_state->actor == state.actor && (scene.pond_state->flags & POND_FLAG_CLOSE) != 0;
    const bool local = state.actor == scene.player_id;
    if (scene.pond && scene.pond_effects) {
        const PondListener listener{.position = scene.motion.position,
                                    .valid = scene.area_kind == AREA_SURFACE,
                                    .view = field_effect_view(scene)};
        // The list is rebuilt with the local player as its single point, whoever the acting player
        // is.
        scene.actor_points.clear();
        data::NativeVec4 point = scene.motion.position;
        point[3].bits = std::bit_cast<std::uint32_t>(1.0f);
        scene.actor_points.push_back(point);
        scene.pond_effects->step_pond(*scene.pond, state, local, listener, scene.actor_points, scene.rng_state,
                                      scene.code_queue);
    }
    // Stored only after the repeat test, which compares against the previous state; stored
    // earlier, each closing state would look like its own repeat and lose its rewards.
    scene.pond_state = state;
    if (local && !repeat && scene.ui) answer_local_player(*scene.ui, state);
}

void sync_field_pond(FieldScene& scene, const PondUpdate& update, bool force, bool batch_has_pond_event) {
    if (update.sequence < scene.pond_sequence) return;
    scene.pond_sequence = update.sequence;
    scene.pond_session = {update.spring, update.actor};
    std::uint8_t& open_pending = scene.flag_bytes[FLAG_POND_OPEN_PENDING];
    // The opening is answered whatever the spring's id: the flag is only ever 0 or 1.
    if (open_pending != 0 && update.actor == scene.player_id && update.leave == 0) {
        open_pending = 0;
        if (!scene.ui || !scene.ui->open_pond(scene.area_level, scene.origin_server))
            scene.report_action[0] = ACTION_POND_REFUSED;
    } else if (update.leave != 0) {
        open_pending = 0;
        if (scene.ui) {
            close_if_open(scene);
            if (update.receipt) scene.ui->queue_item_receipt(update.receipt->item, update.receipt->count);
            if (update.notice == 1) scene.ui->queue_notice(POND_NOTICE);
        }
        // The leave sound is queued even when there is no UI.
        SoundRequest leave;
        leave.kind = SOUND_SYSTEM_EFFECT;
        leave.a = POND_LEAVE_SOUND;
        scene.sound_requests.push_back(leave);
    }
    if (!update.state) {
        // An idle pond reacts only to a ripple request while visible; otherwise the stored state
        // and the window stay untouched.
        if (scene.pond && (scene.pond->busy != 0 || (update.ripple_request != 0 && scene.pond->visible != 0))) {
            if (scene.pond_effects) {
                scene.pond_effects->reset_pond(*scene.pond, update.ripple_request != 0);
            } else {
                scene.pond->busy = 0;
            }
            scene.pond_state.reset();
            close_if_open(scene);
        }
        return;
    }
    // A pond state among the page's events takes precedence over this one. Without force, a busy
    // pond, or a scene with no pond, ignores the page's state.
    if (!batch_has_pond_event && (force || (scene.pond && scene.pond->busy == 0)))
        apply_pond_state(scene, *update.state);
}

}  // namespace ostwend::client
