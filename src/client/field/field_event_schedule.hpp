#pragma once

// Field events held back until their frame: batches from the account session go in as they arrive, and the field
// frame takes out, once a frame, the frames that are due, staying a few frames behind the newest frame the
// server has announced so that late events of a frame still find their place.

#include "protocol/admission/field_events.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::client {

/// The lag the field frame keeps behind the newest announced frame.
inline constexpr std::uint64_t FIELD_EVENT_LAG = 2;
/// The most frames one take hands out: a server's mark far ahead of the cursor would otherwise ask for billions
/// of (empty) frames at once; the schedule catches up over the following frames instead.
inline constexpr std::uint64_t FIELD_EVENT_FRAMES_PER_TAKE = 4096;

/// The most events held at once: a server that never closes their frames (or sends them far ahead of its marks)
/// would otherwise grow the schedule without end; events past the limit are dropped until held ones go out.
inline constexpr std::size_t FIELD_EVENT_HELD_LIMIT = 4096;

using FieldEventFrame = std::map<std::uint64_t, protocol::FieldEvent>;  // id -> event

struct FieldEventSchedule {
    std::optional<std::uint64_t> cursor;  // the next frame to hand out
    std::optional<std::uint64_t> latest;  // the newest frame mark received
    std::map<std::uint64_t, FieldEventFrame> events;  // frame -> id -> event
    std::uint8_t finished = 0;  // set once the cursor has passed the last u64 frame
    std::size_t held = 0;       // the events stored in `events`
    // The nodes of frames handed out, kept for the next batches so that a warm schedule allocates nothing.
    std::vector<std::map<std::uint64_t, FieldEventFrame>::node_type> spare_frames;
    std::vector<FieldEventFrame::node_type> spare_events;
};

/// Stores a batch: events of frames already handed out are dropped, a repeated id of a frame replaces the earlier
/// event, a new event while FIELD_EVENT_HELD_LIMIT are held is dropped. The cursor starts at the first stored
/// frame, or just after the first mark when nothing is stored.
void schedule_field_events(FieldEventSchedule& schedule, std::vector<protocol::FieldEvent> batch,
                           std::optional<std::uint64_t> latest_mark);
/// The same, moving the events out of the caller's batch, which keeps its storage.
void schedule_field_events_from(FieldEventSchedule& schedule, std::span<protocol::FieldEvent> batch,
                                std::optional<std::uint64_t> latest_mark);

/// The due frames, one entry per frame handed out (possibly empty), each in ascending id order. At least one
/// frame goes out on every call that has anything due, and
/// at most FIELD_EVENT_FRAMES_PER_TAKE.
std::vector<std::vector<protocol::FieldEvent>> take_due_field_events(FieldEventSchedule& schedule,
                                                                    std::uint64_t lag = FIELD_EVENT_LAG);

/// The same into the first entries of `out` (grown when short, each entry's storage reused); the number of frames
/// handed out.
std::size_t take_due_field_events_into(FieldEventSchedule& schedule,
                                       std::vector<std::vector<protocol::FieldEvent>>& out,
                                       std::uint64_t lag = FIELD_EVENT_LAG);

}  // namespace ostwend::client
