/*
 * Keeps an ActionTracker in step with the action entry reported for a player. Both public tracking
 * calls go through follow_reported_action, which starts, updates, replaces or ends the tracked
 * action and reports the end once, on the call that turns the tracker idle. The local variant uses
 * that result to reset the presentation, while stop_action_tracking forces the idle state without
 * looking at an entry.
 */
#include "client/field/action_tracker.hpp"

#include "world/collision/dynamic_colliders.hpp"

#include <algorithm>

namespace ostwend::client {

namespace {

// Actions whose progress the server may report out of order; the tracker keeps the furthest point.
bool action_progress_never_goes_back(std::uint8_t kind) { return (kind >= 15 && kind <= 21) || kind == 25; }

// Leaves kind, the progress range and ticks to the caller, since those depend on whether the
// action is new or continues.
void copy_reported_fields(ActionTracker& t, const ReportedAction& e) {
    t.payload_word = e.payload_word;
    t.payload_tail = e.payload_tail;
    t.progress = e.progress;
    t.action_id = e.action_id;
    t.extra = e.extra;
    t.flag = e.flag;
    t.state = e.state;
}

void start_reported_action(ActionTracker& t, const ReportedAction& e) {
    t.progress_low = e.progress;
    t.progress_high = e.progress;
    t.ticks = 0;
    copy_reported_fields(t, e);
    t.kind = e.kind;
    t.tracking = ACTION_TRACKING;
}

/// True when tracking stopped.
bool follow_reported_action(ActionTracker& t, const std::optional<ReportedAction>& entry) {
    // Only the low byte decides: a state of 0x0102 counts as no action, 0x0201 as a running one.
    const bool present = entry && (entry->state & 0xFF) != 2;
    if (t.tracking != ACTION_TRACKING) {
        if (present) start_reported_action(t, *entry);
        return false;
    }
    if (!present) {
        t.tracking = ACTION_IDLE;
        return true;
    }
    const ReportedAction& e = *entry;
    if (e.action_id == t.action_id && e.kind == t.kind) {
        copy_reported_fields(t, e);
        if (action_progress_never_goes_back(e.kind)) {
            // With 50 kept, a late report of 40 leaves both bounds at 50, though t.progress
            // already holds 40.
            t.progress_low = std::max(t.progress_low, e.progress);
            t.progress_high = std::max(t.progress_high, e.progress);
        } else {
            t.progress_low = t.progress_high = e.progress;
        }
    } else if (e.action_id == t.action_id && t.kind == 9 && e.kind == 10) {
        // The action goes on as its follow-up kind without starting over.
        copy_reported_fields(t, e);
        // ticks is left as it is, whereas start_reported_action would set it to 0.
        t.kind = 10;
        t.progress_low = t.progress_high = e.progress;
    } else {
        start_reported_action(t, e);
    }
    return false;
}

}  // namespace

bool track_reported_action(ActionTracker& tracker, const std::optional<ReportedAction>& entry,
                           PresentationRest& presentation) {
    const bool stopped = follow_reported_action(tracker, entry);
    if (stopped) presentation = PresentationRest{};
    return stopped;
}

bool track_remote_action(ActionTracker& tracker, const std::optional<ReportedAction>& entry) {
    return follow_reported_action(tracker, entry);
}

void stop_action_tracking(ActionTracker& tracker, TrackedCharacter& character, world::CollisionWorld& world) {
    tracker.tracking = ACTION_IDLE;
    character.presentation = PresentationRest{};
    character.pair = {data::NativeFloat{0x3F800000}, data::NativeFloat{0}};
    character.flag = 1;
    character.stance = 12;
    character.stance_next = 0xFFFF;
    world::remove_dynamic_collider(world, character.collider);
    // The cast goes through a signed 16-bit value, so 12 stays 12 and 0xFFFF would become -1.
    character.stance_word = static_cast<std::int16_t>(character.stance);
}

}  // namespace ostwend::client
