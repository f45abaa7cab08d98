#include "audio/sequencer.hpp"

#include <gtest/gtest.h>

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
            std::uint32_t events = stream.pick(0, 20) == 0 ? MAX_EVENTS_PER_ENGINE_TICK - static_cast<std::uint32_t>(stream.pick(1, 30)) : 0;
            std::uint32_t plain_events = events;
            const bool fast_on = sequencer_detail::run_due_events(fast, output, events);
            const bool plain_on = sequencer_detail::run_due_events_stepwise(plain, output, plain_events);
            ASSERT_EQ(fast_on, plain_on);
            ASSERT_EQ(events, plain_events);
            ASSERT_TRUE(fast == plain);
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

}  // namespace
}  // namespace ostwend::audio
