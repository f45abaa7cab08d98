#include "client/field/field_event_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

constexpr std::uint64_t SCHEDULE_MAX = std::numeric_limits<std::uint64_t>::max();

/// An event told apart by its body's kind: 0 or 1.
protocol::FieldEvent schedule_event(std::uint64_t frame, std::uint64_t id, bool second_kind = false) {
    protocol::FieldEvent e{.id = id, .frame = frame};
    if (second_kind) e.body = protocol::field_events::Kind1{};
    return e;
}

/// The handed-out frames as "frame:id/kind id/kind", one string a frame, numbered from the first frame given.
std::vector<std::string> schedule_dump(const std::vector<std::vector<protocol::FieldEvent>>& frames) {
    std::vector<std::string> out;
    for (const auto& frame : frames) {
        std::string line;
        for (const auto& e : frame) {
            if (!line.empty()) line += ' ';
            line += std::to_string(e.frame) + ":" + std::to_string(e.id) + "/" +
                    std::to_string(protocol::field_event_kind(e));
        }
        out.push_back(line);
    }
    return out;
}

TEST(FieldEventSchedule, HandsOutDueFramesTwoBehindTheNewestMark) {
    FieldEventSchedule s;
    schedule_field_events(s, {schedule_event(12, 7), schedule_event(10, 3), schedule_event(10, 1)}, 12);
    EXPECT_EQ(s.cursor, 10u);
    // Available 10..12 is three frames, less the lag of two: frame 10 only, its events by id.
    EXPECT_EQ(schedule_dump(take_due_field_events(s)), (std::vector<std::string>{"10:1/0 10:3/0"}));
    EXPECT_EQ(s.cursor, 11u);

    // Cursor 11, mark 20: ten frames less the lag, 11..18, the empty ones as empty entries.
    schedule_field_events(s, {}, 20);
    EXPECT_EQ(schedule_dump(take_due_field_events(s)),
              (std::vector<std::string>{"", "12:7/0", "", "", "", "", "", ""}));
    EXPECT_EQ(s.cursor, 19u);
    EXPECT_TRUE(s.events.empty());

    // An event of a frame already handed out is dropped; one for the cursor's frame is kept, and a later event
    // with the same id replaces it.
    schedule_field_events(s, {schedule_event(18, 5), schedule_event(19, 4), schedule_event(19, 4, true)}, 19);
    EXPECT_EQ(s.latest, 20u);  // an older mark does not move it back
    EXPECT_EQ(schedule_dump(take_due_field_events(s)), (std::vector<std::string>{"19:4/1"}));
    EXPECT_EQ(schedule_dump(take_due_field_events(s)), (std::vector<std::string>{""}));
    // Past the newest mark nothing is due.
    EXPECT_TRUE(take_due_field_events(s).empty());

    // Cursor 10 and mark 20 in one go: nine frames, 10..18.
    FieldEventSchedule t;
    schedule_field_events(t, {schedule_event(10, 1), schedule_event(18, 1)}, 20);
    EXPECT_EQ(schedule_dump(take_due_field_events(t)),
              (std::vector<std::string>{"10:1/0", "", "", "", "", "", "", "", "18:1/0"}));
}

TEST(FieldEventSchedule, CursorStartsFromTheMarkOrWaitsForOne) {
    {
        // A mark alone starts the cursor just past it; nothing is due until the mark reaches it.
        FieldEventSchedule s;
        schedule_field_events(s, {}, 5);
        EXPECT_EQ(s.cursor, 6u);
        EXPECT_TRUE(take_due_field_events(s).empty());
        schedule_field_events(s, {schedule_event(6, 1)}, 6);
        EXPECT_EQ(schedule_dump(take_due_field_events(s)), (std::vector<std::string>{"6:1/0"}));
    }
    {
        // Without a mark nothing is handed out, whatever is stored.
        FieldEventSchedule s;
        schedule_field_events(s, {schedule_event(3, 1), schedule_event(4, 1)}, std::nullopt);
        EXPECT_EQ(s.cursor, 3u);
        EXPECT_TRUE(take_due_field_events(s).empty());
        EXPECT_EQ(s.events.size(), 2u);
    }
    {
        // A mark at the last frame with nothing stored finishes the schedule; later batches are dropped.
        FieldEventSchedule s;
        schedule_field_events(s, {}, SCHEDULE_MAX);
        EXPECT_EQ(s.cursor, std::nullopt);
        EXPECT_EQ(s.finished, 1);
        schedule_field_events(s, {schedule_event(1, 1)}, SCHEDULE_MAX);
        EXPECT_TRUE(s.events.empty());
        EXPECT_TRUE(take_due_field_events(s).empty());
    }
}

// A server that never closes the frames of its events (or sends them far past its marks) cannot grow the
// schedule without end: at the limit new events are dropped, a repeated id still replaces its event, and once
// held frames go out new events are stored again.
TEST(FieldEventSchedule, HoldsABoundedNumberOfEventsWhileTheirFramesWait) {
    FieldEventSchedule s;
    for (std::uint64_t batch = 0; batch < FIELD_EVENT_HELD_LIMIT / 64 + 4; ++batch) {
        std::vector<protocol::FieldEvent> events;
        for (std::uint64_t k = 0; k < 64; ++k) events.push_back(schedule_event(10 + batch, 1 + k));
        schedule_field_events(s, std::move(events), std::nullopt);
    }
    EXPECT_EQ(s.held, FIELD_EVENT_HELD_LIMIT);
    EXPECT_EQ(s.events.size(), FIELD_EVENT_HELD_LIMIT / 64) << "no frame is kept for dropped events alone";
    EXPECT_TRUE(take_due_field_events(s).empty());

    schedule_field_events(s, {schedule_event(10, 1, true), schedule_event(10, 65)}, std::nullopt);
    EXPECT_EQ(s.held, FIELD_EVENT_HELD_LIMIT);
    // Frames 10 and 11 close and go out: the first with its replaced event and without the dropped one.
    schedule_field_events(s, {}, 13);
    const auto due = take_due_field_events(s);
    ASSERT_EQ(due.size(), 2u);
    ASSERT_EQ(due[0].size(), 64u);
    EXPECT_EQ(protocol::field_event_kind(due[0][0]), 1);
    EXPECT_EQ(s.held, FIELD_EVENT_HELD_LIMIT - 128);
    schedule_field_events(s, {schedule_event(200, 1)}, 13);
    EXPECT_EQ(s.held, FIELD_EVENT_HELD_LIMIT - 127);
    EXPECT_TRUE(s.events.contains(200));
}

TEST(FieldEventSchedule, TheLastFrameFinishesTheScheduleWithoutWrapping) {
    FieldEventSchedule s;
    schedule_field_events(s, {schedule_event(SCHEDULE_MAX - 1, 2), schedule_event(SCHEDULE_MAX, 9)}, SCHEDULE_MAX);
    // Two frames available, less the lag: still one frame a call.
    EXPECT_EQ(take_due_field_events(s).size(), 1u);
    EXPECT_EQ(s.cursor, SCHEDULE_MAX);
    const auto last = take_due_field_events(s);
    ASSERT_EQ(last.size(), 1u);
    ASSERT_EQ(last[0].size(), 1u);
    EXPECT_EQ(last[0][0].id, 9u);
    EXPECT_EQ(s.cursor, std::nullopt);
    EXPECT_EQ(s.finished, 1);
    // Finished: nothing new is stored and nothing is handed out again (frame 0 does not follow).
    schedule_field_events(s, {schedule_event(0, 1), schedule_event(SCHEDULE_MAX, 3)}, SCHEDULE_MAX);
    EXPECT_TRUE(s.events.empty());
    EXPECT_TRUE(take_due_field_events(s).empty());
}

TEST(FieldEventSchedule, AMarkFarAheadIsWorkedOffInBoundedTakes) {
    FieldEventSchedule s;
    schedule_field_events(s, {schedule_event(0, 1), schedule_event(FIELD_EVENT_FRAMES_PER_TAKE, 2)}, SCHEDULE_MAX);
    const auto first = take_due_field_events(s);
    ASSERT_EQ(first.size(), FIELD_EVENT_FRAMES_PER_TAKE);
    EXPECT_EQ(first[0].size(), 1u);
    EXPECT_EQ(s.cursor, FIELD_EVENT_FRAMES_PER_TAKE);
    const auto second = take_due_field_events(s);
    ASSERT_EQ(second.size(), FIELD_EVENT_FRAMES_PER_TAKE);
    ASSERT_EQ(second[0].size(), 1u);
    EXPECT_EQ(second[0][0].id, 2u);
}

/// The schedule's rules written the plain way: a flat list of stored events scanned on every call.
struct NaiveSchedule {
    struct Stored {
        std::uint64_t frame, id;
        bool second_kind;
    };
    std::vector<Stored> stored;
    bool has_cursor = false, has_latest = false, finished = false;
    std::uint64_t cursor = 0, latest = 0;

    void put(const std::vector<Stored>& batch, std::optional<std::uint64_t> mark) {
        for (const Stored& e : batch) {
            if (finished || (has_cursor && e.frame < cursor)) continue;
            std::erase_if(stored, [&](const Stored& s) { return s.frame == e.frame && s.id == e.id; });
            stored.push_back(e);
        }
        if (mark && (!has_latest || *mark > latest)) has_latest = true, latest = *mark;
        if (has_cursor || finished) return;
        if (!stored.empty()) {
            has_cursor = true;
            cursor = std::min_element(stored.begin(), stored.end(),
                                      [](const Stored& a, const Stored& b) { return a.frame < b.frame; })->frame;
        } else if (has_latest) {
            if (latest == SCHEDULE_MAX) finished = true;
            else has_cursor = true, cursor = latest + 1;
        }
    }

    std::vector<std::string> take(std::uint64_t lag) {
        std::vector<std::string> out;
        if (!has_cursor || !has_latest || latest < cursor) return out;
        // The frames from the cursor to the mark, at most one take's worth, at least one.
        unsigned __int128 available = static_cast<unsigned __int128>(latest) - cursor + 1;
        unsigned __int128 n = available > lag ? available - lag : 1;
        n = std::min<unsigned __int128>(n, FIELD_EVENT_FRAMES_PER_TAKE);
        for (unsigned __int128 k = 0; k < n && has_cursor && cursor <= latest; ++k) {
            const std::uint64_t f = cursor;
            if (f == SCHEDULE_MAX) has_cursor = false, finished = true;
            else ++cursor;
            std::vector<Stored> mine;
            for (const Stored& e : stored)
                if (e.frame == f) mine.push_back(e);
            std::erase_if(stored, [f](const Stored& e) { return e.frame == f; });
            std::sort(mine.begin(), mine.end(), [](const Stored& a, const Stored& b) { return a.id < b.id; });
            std::string line;
            for (const Stored& e : mine) {
                if (!line.empty()) line += ' ';
                line += std::to_string(e.frame) + ":" + std::to_string(e.id) + "/" + (e.second_kind ? "1" : "0");
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST(FieldEventSchedule, MatchesThePlainRulesOverRandomBatchesAndTakes) {
    // Frames near zero and near the last frame, marks that move on, stall, go back or stay absent.
    for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{1000}, SCHEDULE_MAX - 40}) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(base & 0xFFFF));
            FieldEventSchedule s;
            NaiveSchedule model;
            std::uint64_t mark = base;
            for (int round = 0; round < 30; ++round) {
                std::vector<protocol::FieldEvent> batch;
                std::vector<NaiveSchedule::Stored> plain;
                const int count = static_cast<int>(rng() % 5);
                for (int i = 0; i < count; ++i) {
                    const std::uint64_t offset = rng() % 41;
                    const std::uint64_t frame = base + offset;
                    const std::uint64_t id = 1 + rng() % 4;
                    const bool second = (rng() & 1) != 0;
                    batch.push_back(schedule_event(frame, id, second));
                    plain.push_back({frame, id, second});
                }
                std::optional<std::uint64_t> given;
                switch (rng() % 4) {
                    case 0: break;
                    case 1: given = mark; break;
                    default:
                        mark = std::min<std::uint64_t>(mark + rng() % 6, base + 40);
                        given = mark;
                        break;
                }
                schedule_field_events(s, std::move(batch), given);
                model.put(plain, given);
                const std::uint64_t lag = rng() % 4;
                ASSERT_EQ(schedule_dump(take_due_field_events(s, lag)), model.take(lag))
                    << "base " << base << " seed " << seed << " round " << round;
                ASSERT_EQ(s.finished != 0, model.finished);
                ASSERT_EQ(s.cursor.has_value(), model.has_cursor);
                if (s.cursor) ASSERT_EQ(*s.cursor, model.cursor);
            }
        }
    }
}

}  // namespace
}  // namespace ostwend::client
