/*
 * Keeps field events in nested ordered maps, by frame and then by id, until a cursor reaches their
 * frame. Storing adds a batch and raises the newest mark; taking moves the cursor towards that
 * mark, held back by a lag. Emptied map nodes move to spare lists and are used again, and `held`
 * must stay equal to the number of stored events on both paths.
 */
#include "client/field/field_event_schedule.hpp"

#include "platform/logging.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::uint64_t SCHEDULE_LAST_FRAME = std::numeric_limits<std::uint64_t>::max();

}  // namespace

namespace {

FieldEventFrame& schedule_frame(FieldEventSchedule& schedule, std::uint64_t frame) {
    if (auto found = schedule.events.find(frame); found != schedule.events.end()) return found->second;
    if (schedule.spare_frames.empty()) return schedule.events[frame];
    // A reused node brings its inner map along, so a frame may enter spare_frames only when
    // emptied; otherwise old events would turn up under the new frame number.
    auto node = std::move(schedule.spare_frames.back());
    schedule.spare_frames.pop_back();
    node.key() = frame;
    return schedule.events.insert(std::move(node)).position->second;
}

void note_held_limit() {
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    static const platform::Logger log("ostwend_client::lathrim_field");
    log.warn("{} field events wait for their frames; later ones are dropped until those go out",
             FIELD_EVENT_HELD_LIMIT);
}

void store_event(FieldEventSchedule& schedule, FieldEventFrame& frame, protocol::FieldEvent&& event) {
    const std::uint64_t id = event.id;
    // Looked up before the limit is tested, so a repeated id still replaces its event when the
    // schedule is full, and `held` stays the same.
    if (auto found = frame.find(id); found != frame.end()) {
        found->second = std::move(event);
        return;
    }
    if (schedule.held >= FIELD_EVENT_HELD_LIMIT) {
        note_held_limit();
        return;
    }
    ++schedule.held;
    if (schedule.spare_events.empty()) {
        frame.emplace(id, std::move(event));
        return;
    }
    auto node = std::move(schedule.spare_events.back());
    schedule.spare_events.pop_back();
    node.key() = id;
    node.mapped() = std::move(event);
    frame.insert(std::move(node));
}

}  // namespace

void schedule_field_events_from(FieldEventSchedule& schedule, std::span<protocol::FieldEvent> batch,
                                std::optional<std::uint64_t> latest_mark) {
    for (protocol::FieldEvent& event : batch) {
        if (schedule.finished != 0) continue;
        if (schedule.cursor && event.frame < *schedule.cursor) continue;
        // The frame number is copied because the event is moved from before the number is needed
        // again for the extract below.
        const std::uint64_t at = event.frame;
        FieldEventFrame& frame = schedule_frame(schedule, at);
        store_event(schedule, frame, std::move(event));
        // A frame made only for a dropped event holds nothing.
        if (frame.empty()) schedule.spare_frames.push_back(schedule.events.extract(at));
    }
    if (latest_mark && (!schedule.latest || *latest_mark > *schedule.latest)) schedule.latest = latest_mark;
    if (schedule.cursor || schedule.finished != 0) return;
    // The cursor starts at the lowest stored frame, not the first to arrive: a batch with frames
    // 12 and 10 starts it at 10.
    if (!schedule.events.empty()) {
        schedule.cursor = schedule.events.begin()->first;
    } else if (schedule.latest) {
        // Adding 1 to the last frame number would wrap to 0, so the schedule is marked finished
        // instead.
        if (*schedule.latest == SCHEDULE_LAST_FRAME)
            schedule.finished = 1;
        else
            schedule.cursor = *schedule.latest + 1;
    }
}

void schedule_field_events(FieldEventSchedule& schedule, std::vector<protocol::FieldEvent> batch,
                           std::optional<std::uint64_t> latest_mark) {
    schedule_field_events_from(schedule, batch, latest_mark);
}

std::size_t take_due_field_events_into(FieldEventSchedule& schedule,
                                       std::vector<std::vector<protocol::FieldEvent>>& out, std::uint64_t lag) {
    std::size_t taken = 0;
    if (!schedule.cursor || !schedule.latest || *schedule.latest < *schedule.cursor) return taken;
    const std::uint64_t span = *schedule.latest - *schedule.cursor;
    // Both ends count: cursor 10 and latest 14 make 5 frames available, and a lag of 2 leaves 3,
    // frames 10 to 12. The full 64-bit span is kept as it is, since adding 1 would give 0.
    const std::uint64_t available = span == SCHEDULE_LAST_FRAME ? SCHEDULE_LAST_FRAME : span + 1;
    std::uint64_t n = available > lag ? available - lag : 0;
    n = std::clamp<std::uint64_t>(n, 1, FIELD_EVENT_FRAMES_PER_TAKE);
    // `out` grows but does not shrink; entries beyond the returned count keep older contents, so
    // callers must go by the count.
    if (out.size() < n) out.resize(n);
    for (std::uint64_t k = 0; k < n; ++k) {
        if (!schedule.cursor || *schedule.cursor > *schedule.latest) break;
        const std::uint64_t f = *schedule.cursor;
        if (f == SCHEDULE_LAST_FRAME) {
            schedule.cursor.reset();
            schedule.finished = 1;
        } else {
            schedule.cursor = f + 1;
        }
        std::vector<protocol::FieldEvent>& frame = out[taken++];
        frame.clear();
        if (auto it = schedule.events.find(f); it != schedule.events.end()) {
            FieldEventFrame& stored = it->second;
            // Subtracted before the loop, because extraction shrinks stored.size() to 0.
            schedule.held -= stored.size();
            while (!stored.empty()) {
                auto node = stored.extract(stored.begin());
                frame.push_back(std::move(node.mapped()));
                schedule.spare_events.push_back(std::move(node));
            }
            schedule.spare_frames.push_back(schedule.events.extract(it));
        }
    }
    return taken;
}

std::vector<std::vector<protocol::FieldEvent>> take_due_field_events(FieldEventSchedule& schedule,
                                                                    std::uint64_t lag) {
    std::vector<std::vector<protocol::FieldEvent>> due;
    due.resize(take_due_field_events_into(schedule, due, lag));
    return due;
}

}  // namespace ostwend::client
