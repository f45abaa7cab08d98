#include "client/field/field_event_schedule.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace ostwend::client {

namespace {

constexpr std::uint64_t SCHEDULE_LAST_FRAME = std::numeric_limits<std::uint64_t>::max();

}  // namespace

void schedule_field_events(FieldEventSchedule& schedule, std::vector<protocol::FieldEvent> batch,
                           std::optional<std::uint64_t> latest_mark) {
    for (protocol::FieldEvent& event : batch) {
        if (schedule.finished != 0) continue;
        if (schedule.cursor && event.frame < *schedule.cursor) continue;
        auto& frame = schedule.events[event.frame];
        const std::uint64_t id = event.id;
        frame.insert_or_assign(id, std::move(event));
    }
    if (latest_mark && (!schedule.latest || *latest_mark > *schedule.latest)) schedule.latest = latest_mark;
    if (schedule.cursor || schedule.finished != 0) return;
    if (!schedule.events.empty()) {
        schedule.cursor = schedule.events.begin()->first;
    } else if (schedule.latest) {
        if (*schedule.latest == SCHEDULE_LAST_FRAME)
            schedule.finished = 1;
        else
            schedule.cursor = *schedule.latest + 1;
    }
}

std::size_t take_due_field_events_into(FieldEventSchedule& schedule,
                                       std::vector<std::vector<protocol::FieldEvent>>& out, std::uint64_t lag) {
    std::size_t taken = 0;
    if (!schedule.cursor || !schedule.latest || *schedule.latest < *schedule.cursor) return taken;
    const std::uint64_t span = *schedule.latest - *schedule.cursor;
    const std::uint64_t available = span == SCHEDULE_LAST_FRAME ? SCHEDULE_LAST_FRAME : span + 1;
    std::uint64_t n = available > lag ? available - lag : 0;
    n = std::clamp<std::uint64_t>(n, 1, FIELD_EVENT_FRAMES_PER_TAKE);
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
            for (auto& [id, event] : it->second) frame.push_back(std::move(event));
            schedule.events.erase(it);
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
