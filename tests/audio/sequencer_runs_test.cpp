#include "audio/sequencer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "support/sequence_events.hpp"
#include "support/sound_bank_builder.hpp"

namespace ostwend::audio {
namespace {

using support::SequenceEvents;

// Seeded event streams over every event form: channel messages with and without running status, data bytes with
// the top bit set, the controllers that route, save and drive the NRPN loops, loop starts and ends (counted and
// endless, known and unknown ids), system exclusive and escape blocks, tempo, other meta events, the end of the
// track, stray bytes, and long and truncated delta times.
class Stream {
public:
    explicit Stream(std::uint32_t seed) : rng_(seed) {}

    std::vector<std::uint8_t> build() {
        SequenceEvents e;
        e.delta(pick(0, 3) == 0 ? pick(0, 3) : 0);
        const int events = pick(20, 400);
        for (int i = 0; i < events; ++i) add_event(e);
        if (pick(0, 3) == 0) e.end_of_track();
        std::vector<std::uint8_t> bytes = e.bytes();
        if (pick(0, 4) == 0 && bytes.size() > 2) bytes.resize(static_cast<std::size_t>(pick(1, static_cast<int>(bytes.size()) - 1)));
        return bytes;
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::uint8_t data_byte() { return static_cast<std::uint8_t>(pick(0, 40) == 0 ? pick(0x80, 0xFF) : pick(0, 0x7F)); }
    std::uint8_t channel() { return static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 15) : pick(0, 2)); }

    std::uint32_t delta() {
        switch (pick(0, 9)) {
        case 0: return static_cast<std::uint32_t>(pick(1, 8));
        case 1: return static_cast<std::uint32_t>(pick(100, 20'000));
        case 2: return 0x0FFF'FFFFu;
        default: return 0;
        }
    }

    void add_event(SequenceEvents& e) {
        static constexpr std::uint8_t CONTROLLERS[] = {0, 1, 2, 5, 6, 7, 10, 11, 32, 38, 64, 65, 98, 99, 3, 121};
        const auto status = [&](unsigned kind) { return static_cast<std::uint8_t>(kind << 4 | channel()); };
        const bool running = last_channel_ && pick(0, 3) == 0;  // drop the status byte
        const auto message = [&](std::uint8_t s, std::initializer_list<std::uint8_t> bytes) {
            if (!running) e.raw({s});
            e.raw(bytes);
        };
        switch (pick(0, 19)) {
        case 0: case 1: case 2: message(status(0x8), {data_byte()}); break;
        case 3: case 4: case 5: message(status(0x9), {data_byte(), data_byte()}); break;
        case 6: message(status(0xA), {data_byte(), data_byte()}); break;
        case 7: message(status(0xC), {data_byte()}); break;
        case 8: message(status(0xD), {data_byte()}); break;
        case 9: message(status(0xE), {data_byte(), data_byte()}); break;
        case 10: case 11: {
            const std::uint8_t controller = pick(0, 20) == 0 ? data_byte() : CONTROLLERS[pick(0, 15)];
            message(status(0xB), {controller, data_byte()});
            break;
        }
        case 12: {
            const auto id = static_cast<std::uint8_t>(pick(0, 9));
            if (pick(0, 1) == 0) e.loop_start(channel(), id, delta());
            else e.loop_end(channel(), id, static_cast<std::uint8_t>(pick(0, 3)), delta());
            last_channel_ = true;
            return;
        }
        case 13: {  // NRPN parameter numbers the loop logic clears on
            static constexpr std::uint8_t PARAMS[] = {16, 17, 18, 127, 0, 1, 40};
            const auto s = status(0xB);
            e.raw({s, 99, PARAMS[pick(0, 6)], 98, static_cast<std::uint8_t>(pick(0, 1) == 0 ? 127 : pick(0, 2))});
            e.delta(0).raw({s, 6, data_byte()}).delta(0).raw({s, 38, data_byte()});
            last_channel_ = true;
            break;
        }
        case 14: {
            const int n = pick(0, 5) == 0 ? pick(100, 1100) : pick(0, 6);
            e.raw({static_cast<std::uint8_t>(pick(0, 1) == 0 ? 0xF0 : 0xF7)}).delta(static_cast<std::uint32_t>(n));
            for (int k = 0; k < n; ++k) e.raw({static_cast<std::uint8_t>(pick(0, 255))});
            last_channel_ = false;
            break;
        }
        case 15:
            if (pick(0, 1) == 0) e.tempo(static_cast<std::uint32_t>(pick(0, 3) == 0 ? pick(0, 4) : pick(1'000, 1'000'000)), 0);
            else e.raw({0xFF, 0x51, 0x02, 0x01, 0x02}).delta(0);  // a tempo of the wrong length
            last_channel_ = false;
            break;
        case 16: {
            const auto n = static_cast<std::uint8_t>(pick(0, 5));
            e.raw({0xFF, static_cast<std::uint8_t>(pick(0, 1) == 0 ? 0x01 : pick(0, 0x7F)), n});
            for (int k = 0; k < n; ++k) e.raw({data_byte()});
            last_channel_ = false;
            break;
        }
        case 17:
            if (pick(0, 30) == 0) e.end_of_track();
            else if (pick(0, 10) == 0) e.raw({static_cast<std::uint8_t>(pick(0xF1, 0xFE)), data_byte()});
            else message(status(0x9), {data_byte(), 0});
            break;
        case 18: e.raw({0x85, 0x80, 0x80}); break;  // a delta running on into the next event's bytes
        default: message(status(0x9), {data_byte(), data_byte()}); break;
        }
        if (pick(0, 15) != 0) {
            last_channel_ = last_channel_ || pick(0, 1) == 0;
            e.delta(delta());
        }
    }

    std::mt19937 rng_;
    bool last_channel_ = false;
};

// Runs a slot's due events in the fast form and the stepwise one from equal states, with `events` already counted
// this tick: both must play on or stop alike, count alike and leave equal slots. Gives whether the fast form plays on.
bool run_due_in_both_forms(SequenceSlot& fast, SequenceSlot& plain, bool output, std::uint32_t events) {
    std::uint32_t fast_events = events;
    std::uint32_t plain_events = events;
    const bool fast_on = sequencer_detail::run_due_events(fast, output, fast_events);
    const bool plain_on = sequencer_detail::run_due_events_stepwise(plain, output, plain_events);
    EXPECT_EQ(fast_on, plain_on);
    EXPECT_EQ(fast_events, plain_events);
    EXPECT_TRUE(fast == plain);
    return fast_on;
}

TEST(SequencerRuns, TheEngineFormLeavesEverySlotAsTheStepwiseForm) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        Stream stream(seed);
        SequenceSlot fast;
        const auto slot_index = static_cast<std::size_t>(stream.pick(0, 2));
        ASSERT_TRUE(install_sequence(fast, support::sq_sequence(stream.build()), slot_index));
        if (!fast.ready) continue;
        SequenceSlot plain = fast;
        for (int call = 0; call < 400; ++call) {
            SCOPED_TRACE(call);
            // Ticks step by one, jump to the next event, or land past it.
            const int step = stream.pick(0, 5);
            const std::uint32_t tick = step == 0 ? fast.next_event_tick : fast.current_tick + static_cast<std::uint32_t>(step - 1);
            fast.current_tick = plain.current_tick = tick;
            if (stream.pick(0, 6) == 0)
                for (std::size_t k = 0; k < 3; ++k) {
                    // Emptied, or left a message or two short of full.
                    const int left = stream.pick(0, 1) == 0 ? static_cast<int>(SLOT_BUFFER_BYTES) : stream.pick(0, 6);
                    fast.buffers[k].size = plain.buffers[k].size = static_cast<std::uint16_t>(SLOT_BUFFER_BYTES - left);
                }
            const bool output = stream.pick(0, 7) != 0;
            const std::uint32_t events = stream.pick(0, 20) == 0 ? MAX_EVENTS_PER_ENGINE_TICK - static_cast<std::uint32_t>(stream.pick(1, 30)) : 0;
            const bool fast_on = run_due_in_both_forms(fast, plain, output, events);
            if (::testing::Test::HasFailure()) return;
            if (!fast_on && stream.pick(0, 3) != 0) break;
        }
    }
}

// Streams that end inside or just after an event: both forms stop on the same byte and leave the same slot.
TEST(SequencerRuns, StreamsCutOffAtAnEventStopBothFormsAlike) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> events;
    };
    const std::vector<Case> cases = {
        {"a meta event's text runs to the end", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x02, 'a', 'b'}},
        {"a meta event's text runs past the end", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x05, 'a', 'b'}},
        {"a meta event with a delta left", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 0x80, 61}},
        {"a note without its delta", {0x00, 0x90, 60, 100, 0x00, 0x90, 61, 100}},
        {"a controller without its delta", {0x00, 0xB0, 11, 100, 0x00, 0xB0, 7, 90}},
        {"a note off with a long delta", {0x00, 0x80, 60, 0x81, 0x00, 0x90, 61, 100, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool output : {true, false}) {
            SequenceSlot fast;
            ASSERT_TRUE(install_sequence(fast, support::sq_sequence(c.events), 0));
            ASSERT_TRUE(fast.ready);
            SequenceSlot plain = fast;
            for (std::uint32_t tick = 0; tick < 300; tick += 50) {
                fast.current_tick = plain.current_tick = tick;
                std::uint32_t events = 0, plain_events = 0;
                const bool fast_on = sequencer_detail::run_due_events(fast, output, events);
                ASSERT_EQ(fast_on, sequencer_detail::run_due_events_stepwise(plain, output, plain_events));
                ASSERT_EQ(events, plain_events);
                ASSERT_TRUE(fast == plain);
                if (!fast_on) break;
            }
        }
    }
}

// Plays the events in both forms from install on, the ticks stepped, jumped or overshot, with output on and off,
// buffers now and then left a message or two short of full and the count now and then near the cap; the whole
// slot, the result and the count compared after every call.
void expect_forms_alike(const std::vector<std::uint8_t>& events, std::size_t slot_index, std::mt19937& rng, int calls) {
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SequenceSlot fast;
    ASSERT_TRUE(install_sequence(fast, support::sq_sequence(events), slot_index));
    if (!fast.ready) return;
    if (pick(0, 7) == 0) {
        // Every channel to the same mask of any buffers, none among them, as no stream can set it.
        const auto mask = static_cast<std::uint16_t>(pick(0, 15));
        for (SequenceChannel& ch : fast.channels) ch.routing_mask = mask;
    }
    SequenceSlot plain = fast;
    for (int call = 0; call < calls; ++call) {
        SCOPED_TRACE(call);
        const int step = pick(0, 4);
        const std::uint32_t tick = step == 0 ? fast.next_event_tick : fast.current_tick + static_cast<std::uint32_t>(step - 1);
        fast.current_tick = plain.current_tick = tick;
        if (pick(0, 5) == 0)
            for (std::size_t k = 0; k < 3; ++k) {
                const int left = pick(0, 1) == 0 ? static_cast<int>(SLOT_BUFFER_BYTES) : pick(0, 7);
                fast.buffers[k].size = plain.buffers[k].size = static_cast<std::uint16_t>(SLOT_BUFFER_BYTES - left);
            }
        const bool output = pick(0, 5) != 0;
        const std::uint32_t events_fast = pick(0, 12) == 0 ? MAX_EVENTS_PER_ENGINE_TICK - static_cast<std::uint32_t>(pick(1, 40)) : 0;
        const bool fast_on = run_due_in_both_forms(fast, plain, output, events_fast);
        if (::testing::Test::HasFailure() || !fast_on) return;
    }
}

// Streams of mostly the usual events, half of them under running status: every channel kind, data bytes and
// deltas at the edges of their top bit, every controller number, short meta events of any type and length
// (the tempo and the end of the track among them, right and wrong), tempo changes, loops, and now and then a
// stray status byte or a system block.
std::vector<std::uint8_t> usual_stream(std::mt19937& rng) {
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static constexpr std::uint8_t EDGES[] = {0x00, 0x01, 0x7E, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    const auto data_byte = [&] {
        const int r = pick(0, 30);
        return static_cast<std::uint8_t>(r == 0 ? EDGES[pick(4, 7)] : r < 5 ? EDGES[pick(0, 3)] : pick(0, 0x7F));
    };
    const auto delta = [&](SequenceEvents& e) {
        const int r = pick(0, 20);
        if (r == 0) e.raw({0x81, 0x00});  // 128 in two bytes
        else if (r == 1) e.delta(0x7F);
        else if (r == 2) e.delta(static_cast<std::uint32_t>(pick(1, 3)));
        else if (r == 3) e.raw({0x80, 0x80, 0x80, 0x80, 0x00});  // a zero in five bytes
        else e.delta(0);
    };
    SequenceEvents e;
    e.delta(0);
    const int events = pick(10, 160);
    bool any_status = false;
    for (int i = 0; i < events; ++i) {
        const auto channel = static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 15) : pick(0, 1));
        const bool running = any_status && pick(0, 1) == 0;
        const auto message = [&](unsigned kind, std::initializer_list<std::uint8_t> bytes) {
            if (!running) e.raw({static_cast<std::uint8_t>(kind << 4 | channel)});
            e.raw(bytes);
            any_status = true;
        };
        switch (pick(0, 24)) {
        case 0: case 1: case 2: case 3: message(0x8, {data_byte()}); break;
        case 4: case 5: case 6: case 7: case 8: message(0x9, {data_byte(), data_byte()}); break;
        case 9: message(0xA, {data_byte(), data_byte()}); break;
        case 10: message(0xC, {data_byte()}); break;
        case 11: message(0xD, {data_byte()}); break;
        case 12: case 13: message(0xE, {data_byte(), data_byte()}); break;
        case 14: case 15: case 16: {
            const int r = pick(0, 9);
            const auto controller = static_cast<std::uint8_t>(r == 0 ? data_byte() : r < 3 ? pick(0, 127) : std::array{0, 1, 2, 5, 7, 10, 11, 64, 65, 121}[pick(0, 9)]);
            message(0xB, {controller, data_byte()});
            break;
        }
        case 17: case 18: {
            const int r = pick(0, 9);
            const auto type = static_cast<std::uint8_t>(r == 0 ? 0x51 : r == 1 ? 0x2F : r == 2 ? pick(0x80, 0xFF) : pick(0, 0x7F));
            const auto length = static_cast<std::uint8_t>(pick(0, 8) == 0 ? EDGES[pick(2, 5)] : pick(0, 4));
            e.raw({0xFF, type, length});
            for (int k = 0; k < std::min<int>(length, 6); ++k) e.raw({data_byte()});
            break;
        }
        case 19: e.tempo(static_cast<std::uint32_t>(pick(0, 4) == 0 ? pick(0, 3) : pick(2'000, 900'000)), 0); break;
        case 20: {
            const auto id = static_cast<std::uint8_t>(pick(0, 3));
            if (pick(0, 1) == 0) e.loop_start(channel, id, 0);
            else e.loop_end(channel, id, static_cast<std::uint8_t>(pick(0, 2)), 0);
            any_status = true;
            break;
        }
        case 21:
            if (pick(0, 4) == 0) e.raw({static_cast<std::uint8_t>(pick(0xF1, 0xFE)), data_byte()});
            else e.raw({static_cast<std::uint8_t>(pick(0, 1) == 0 ? 0xF0 : 0xF7), 0x02, data_byte(), data_byte()});
            break;
        case 22: message(0xB, {32, static_cast<std::uint8_t>(pick(0, 3))}); break;  // the routing
        default: message(0x9, {data_byte(), 0}); break;
        }
        delta(e);
    }
    return e.bytes();
}

TEST(SequencerRuns, UsualEventStreamsPlayAsTheStepwiseForm) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<std::uint8_t> events = usual_stream(rng);
        expect_forms_alike(events, seed % 3, rng, 300);
    }
}

// The same streams cut off after every byte: both forms stop at the same place and leave the same slot.
TEST(SequencerRuns, UsualEventStreamsCutAtEveryBytePlayAsTheStepwiseForm) {
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<std::uint8_t> events = usual_stream(rng);
        for (std::size_t cut = 1; cut <= events.size(); ++cut) {
            SCOPED_TRACE(cut);
            expect_forms_alike({events.begin(), events.begin() + static_cast<std::ptrdiff_t>(cut)}, seed % 3, rng, 40);
        }
    }
}

// A run of the shortest events (running status, one data byte, no delta) from counts just short of the cap: both
// forms stop at the event that reaches it, wherever in the run that falls.
TEST(SequencerRuns, ARunReachingTheEventCapStopsWhereTheStepwiseFormStops) {
    for (const int run_length : {1, 2, 5, 40, 300}) {
        SequenceEvents e;
        e.delta(0).event({0x83, 60}, 0);
        for (int i = 0; i < run_length; ++i) e.raw({static_cast<std::uint8_t>(i & 0x7F), 0x00});
        e.event({0x93, 61, 1}, 5);
        for (std::uint32_t short_of = 1; short_of <= static_cast<std::uint32_t>(run_length) + 4; ++short_of) {
            SCOPED_TRACE(::testing::Message() << run_length << " events, " << short_of << " short of the cap");
            SequenceSlot fast;
            ASSERT_TRUE(install_sequence(fast, support::sq_sequence(e.bytes()), 0));
            SequenceSlot plain = fast;
            std::uint32_t events_fast = MAX_EVENTS_PER_ENGINE_TICK - short_of, events_plain = events_fast;
            const bool fast_on = sequencer_detail::run_due_events(fast, true, events_fast);
            ASSERT_EQ(fast_on, sequencer_detail::run_due_events_stepwise(plain, true, events_plain));
            ASSERT_EQ(events_fast, events_plain);
            ASSERT_TRUE(fast == plain);
        }
    }
}

// Streams with the tempo changed between and inside bars (to tiny tempos whose ticks run in the thousands an
// engine tick, ones of a tick an engine tick, and the largest), deltas from none to many engine ticks long, and
// loops: each engine tick played by both forms leaves the same slot, the buffers drained now and then as the
// engine drains them.
TEST(SequencerRuns, EngineTicksPlayAsTheStepwiseForm) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::vector<std::uint8_t> events;
        if (seed % 3 == 0) {
            events = Stream(seed).build();
        } else {
            SequenceEvents e;
            e.delta(static_cast<std::uint32_t>(pick(0, 2)));
            static constexpr std::uint32_t TEMPOS[] = {4, 5, 479, 480, 3'750, 4'167, 20'000, 500'000, 0xFFFFFF};
            e.tempo(TEMPOS[pick(0, 8)], 0);
            if (pick(0, 1) == 0) e.loop_start(0, 1, 0);
            const int bars = pick(1, 12);
            for (int bar = 0; bar < bars; ++bar) {
                for (int n = pick(0, 6); n > 0; --n) {
                    const auto note = static_cast<std::uint8_t>(pick(0, 127));
                    e.event({static_cast<std::uint8_t>(0x90 | pick(0, 3)), note, 100}, static_cast<std::uint32_t>(pick(0, 2)));
                    e.event({static_cast<std::uint8_t>(0x80 | pick(0, 3)), note}, 0);
                }
                if (pick(0, 2) == 0) {
                    const int r = pick(0, 9);
                    e.tempo(r == 0 ? TEMPOS[pick(0, 8)] : static_cast<std::uint32_t>(pick(4, 2'000'000)), 0);
                }
                const int r = pick(0, 9);
                const std::uint32_t rest = r == 0 ? static_cast<std::uint32_t>(pick(100, 50'000)) : r == 1 ? 0 : static_cast<std::uint32_t>(pick(1, 24));
                e.event({0xFF, 0x01, 0x00}, rest);
            }
            if (pick(0, 1) == 0) e.loop_end(0, 1, static_cast<std::uint8_t>(pick(0, 3)), 0);
            else e.end_of_track();
            events = e.bytes();
        }
        SequenceSlot fast;
        ASSERT_TRUE(install_sequence(fast, support::sq_sequence(events), seed % 3));
        if (!fast.ready) continue;
        fast.flags |= SLOT_PLAYING;
        if (pick(0, 3) == 0) fast.tick_accumulator = static_cast<std::uint32_t>(pick(0, 600'000));
        SequenceSlot plain = fast;
        for (int tick = 0; tick < 200 && (fast.flags & SLOT_PLAYING) != 0; ++tick) {
            SCOPED_TRACE(tick);
            sequencer_detail::play_tick(fast);
            sequencer_detail::play_tick_stepwise(plain);
            ASSERT_TRUE(fast == plain);
            if (pick(0, 3) != 0)
                for (std::size_t k = 0; k < 3; ++k) fast.buffers[k].size = plain.buffers[k].size = 0;
        }
    }
}

}  // namespace
}  // namespace ostwend::audio
