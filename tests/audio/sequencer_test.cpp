/*
 * Drives the sequencer with hand-built event streams and checks which message bytes reach the
 * synthesizer's ports and what state the slots keep. A sequence is installed into a slot, the slot
 * is started or moved by an engine operation, and engine ticks then turn its events into port
 * input, which the tests compare byte for byte. Slot 0 is heard on port 1 and slot 1 on port 2
 * unless a channel is routed elsewhere. Later tests go through the command layer and the full
 * engine tick, where control flags and slot state have to agree. Installing must come before
 * starting, since an empty slot refuses to start or seek.
 */
#include "audio/sequencer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/hsyn.hpp"
#include "audio/sound_command.hpp"
#include "audio/spu.hpp"
#include "audio/voice_controls.hpp"
#include "support/sequence_events.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/synth_bank.hpp"

namespace ostwend::audio {
namespace {

using support::SequenceEvents;
using Bytes = std::vector<std::uint8_t>;

// Three slots over a synthesizer whose register traffic is only recorded.
struct Sequencer {
    std::array<SequenceSlot, 3> slots{};
    Hsyn hsyn = new_hsyn();
    RegisterRecorder rec;
    SequencerControl control;
    // The context works on the members above rather than on copies: the tests run operations
    // through it and read the results back from slots, hsyn and rec.
    EngineContext context{slots, hsyn, rec};

    Sequencer() = default;
    // A copied context would still refer to the slots and synthesizer of the object it was copied
    // from, so copying is ruled out.
    Sequencer(const Sequencer&) = delete;

    void install(std::size_t s, const SequenceEvents& events) {
        // A fatal assertion in a helper returns from the helper alone. A test whose install fails
        // goes on, and then usually stops at its own check of start.
        ASSERT_TRUE(install_sequence(slots[s], support::sq_sequence(events.bytes()), s));
    }
    bool op(std::uint8_t kind, std::uint64_t index, std::uint8_t flag = 0, std::uint32_t tick = 0) {
        return run_engine_op(context, {.kind = kind, .flag = flag, .tick = tick, .index = index});
    }
    // Starting and stopping share one operation, and the flag picks between them. The result tells
    // whether the slot accepted it, which several tests rely on.
    bool start(std::size_t s) { return op(ENGINE_START_STOP_SLOT, s, 1); }
    bool stop(std::size_t s) { return op(ENGINE_START_STOP_SLOT, s, 0); }
    bool seek(std::size_t s, std::uint32_t tick) { return op(ENGINE_SEEK_SLOT, s, 0, tick); }
    void command(SoundCommandKind kind, std::uint64_t target = 0, std::uint32_t word = 0) {
        // Commands change the control block as well as the slots, so tests that look at the active
        // or playing flags go through here and not through op.
        apply_sequencer_command(control, {.kind = kind, .target = target, .word = word}, context);
    }
    // What port p has been handed since the last take.
    Bytes take(unsigned p) { return std::exchange(hsyn.ports[p].input, {}); }
    // Plays n engine ticks of the slots and returns what port p received.
    Bytes play(unsigned p, int n = 1) {
        // This runs the slots alone, without the rest of the engine tick, so the bytes are still
        // in the port's input when take collects them. Tests that need voices call
        // sound_engine_tick instead.
        for (int i = 0; i < n; ++i) run_engine_op(context, {.kind = ENGINE_PLAY_SLOTS});
        return take(p);
    }
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Counts how often the message's bytes occur in the log. It compares raw bytes and does not parse
// message borders, so the pattern must be one that cannot arise across two neighbouring messages.
std::size_t count_message(const Bytes& log, const Bytes& message) {
    std::size_t n = 0;
    // The loop's step moves one byte past the start of a match, not past its end. Without it the
    // search would find the same match for ever.
    for (auto it = log.begin(); (it = std::search(it, log.end(), message.begin(), message.end())) != log.end(); ++it) ++n;
    return n;
}

TEST(SequenceInstall, ValidSequenceLoadsReadyAtTheDefaultTempo) {
    Sequencer s;
    // The first delta of 7 is what next_event_tick must show below: installing already reads the
    // delta, before the slot is started.
    s.install(1, SequenceEvents{}.delta(7).event({0x90, 60, 100}, 0).end_of_track());
    const SequenceSlot& slot = s.slots[1];
    EXPECT_EQ(slot.flags, SLOT_LOADED);
    EXPECT_TRUE(slot.ready);
    EXPECT_EQ(slot.tempo, 500'000u);
    // The tick lengths in these tests fit tempo times 4 / 15, rounded down: 500,000 * 4 / 15 =
    // 133,333.
    EXPECT_EQ(slot.tick_length, 133'333u);
    EXPECT_EQ(slot.next_event_tick, 7u);
    // The mask is one bit per slot, so slot 1 gives 1 << 1 = 2, and its channels begin with that
    // same routing.
    EXPECT_EQ(slot.slot_mask, 2u);
    EXPECT_EQ(slot.channels[9].routing_mask, 2u);

    Bytes damaged = support::sq_sequence(SequenceEvents{}.delta(0).bytes());
    damaged[72] = 96;  // not 480 ticks per quarter note
    // The slot still holds the good sequence from above. A refused install must clear it, not
    // leave the old one playable, so the flags are 0 and the start fails.
    EXPECT_FALSE(install_sequence(s.slots[1], damaged, 1));
    EXPECT_EQ(s.slots[1].flags, 0u);
    EXPECT_FALSE(s.start(1));
    // This sequence is valid, so the refusal comes from the index: slots are numbered 0 to 2.
    EXPECT_FALSE(install_sequence(s.slots[0], support::sq_sequence(SequenceEvents{}.delta(0).bytes()), 3));
}

TEST(SequencePlayback, TicksAdvanceByTheTempo) {
    // An engine tick adds 533,376 units, and a sequence tick costs one tick length. At 500,000
    // that is 533,376 / 133,333, or 4 ticks with a small rest carried over. The largest tempo has
    // a length of 4,473,924: eight engine ticks give 4,267,008, too few, and the ninth gives
    // 4,800,384, enough for one tick. A tempo of 3 gives 3 * 4 / 15 = 0, which could never use up
    // the units, so the slot stops.
    const struct {
        const char* name;
        std::uint32_t tempo;
        int plays;
        std::uint32_t tick;
        bool playing;
    } cases[] = {
        {"120 bpm: four ticks an engine tick", 500'000, 1, 4, true},
        {"120 bpm over three engine ticks", 500'000, 3, 12, true},
        {"120 bpm over 100 engine ticks", 500'000, 100, 400, true},
        {"240 bpm", 250'000, 1, 8, true},
        {"60 bpm", 1'000'000, 1, 2, true},
        {"largest tempo", 0xFFFFFF, 9, 1, true},
        {"a tick length of zero stops", 3, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sequencer s;
        // The tempo event sits at tick 0, so it already governs the first engine tick. The delta
        // of 100,000 keeps the end of track out of reach in the cases that run.
        s.install(0, SequenceEvents{}.delta(0).tempo(c.tempo, 100'000).end_of_track());
        ASSERT_TRUE(s.start(0));
        s.play(1, c.plays);
        EXPECT_EQ(s.slots[0].current_tick, c.tick);
        EXPECT_EQ((s.slots[0].flags & SLOT_PLAYING) != 0, c.playing);
    }
}

TEST(SequencePlayback, ChannelMessagesFollowRunningStatusAndDataByteCounts) {
    Sequencer s;
    // In this builder the number after the bytes is the delta to the next event. All but the last
    // two events therefore fall on tick 0, and the last falls on tick 1, still inside the first
    // engine tick.
    s.install(0, SequenceEvents{}
                     .delta(0)
                     .event({0x90, 60, 100}, 0)
                     .event({62, 90}, 0)           // running status
                     .event({0x80, 60}, 0)         // note-off: one data byte
                     .event({62}, 0)               // running note-off
                     .event({0xC1, 5}, 0)
                     .event({0xD1, 7}, 0)
                     .event({0xA1, 60, 3}, 0)
                     .event({0xE1, 0x00, 0x40}, 0)
                     .raw({0x91, 64, 0xE4})        // a data byte with its top bit set: no delta follows
                     .event({0x91, 65, 1}, 1)
                     .event({0x91, 66, 1}, 100));
    ASSERT_TRUE(s.start(0));
    // Running status is written out in full on the way to the port, so the status bytes 0x90 and
    // 0x80 appear again. The velocity 0xE4 arrives as 0x64, because its top bit marks the missing
    // delta and is stripped.
    EXPECT_EQ(s.play(1), (Bytes{0x90, 60, 100, 0x90, 62, 90, 0x80, 60, 0x80, 62, 0xC1, 5, 0xD1, 7, 0xA1, 60, 3,
                                0xE1, 0x00, 0x40, 0x91, 64, 0x64, 0x91, 65, 1, 0x91, 66, 1}));
    // One bit per channel that had an event: channels 0 and 1.
    EXPECT_EQ(s.slots[0].touched, 0b11);
    EXPECT_EQ(s.slots[0].running_status, 0x91);
}

TEST(SequencePlayback, EventsWaitForTheirTicks) {
    Sequencer s;
    s.install(0, SequenceEvents{}.delta(3).event({0x90, 60, 100}, 2).event({0x80, 60}, 100));
    ASSERT_TRUE(s.start(0));
    EXPECT_EQ(s.play(1), (Bytes{0x90, 60, 100})) << "ticks 1..4 reach the note at 3";
    EXPECT_EQ(s.play(1), (Bytes{0x80, 60})) << "ticks 5..8 reach the note-off at 5";
}

TEST(SequencePlayback, OutputBufferDropsWhatWouldPassItsCapacity) {
    SequenceEvents events;
    events.delta(0);
    // The notes cycle through 0 to 127 so that the data bytes keep their top bit clear. A set bit
    // would be taken as the sign that no delta follows.
    for (int i = 0; i < 400; ++i) events.event({0x90, static_cast<std::uint8_t>(i % 128), 100}, 0);
    Sequencer s;
    s.install(0, events.delta(1000));
    ASSERT_TRUE(s.start(0));
    // 400 messages would need 1,200 bytes. After 341 of them one byte is free, and a message is
    // dropped whole rather than cut.
    EXPECT_EQ(s.play(1).size(), 1023u) << "341 whole messages fit in 1,024 bytes";
}

TEST(SequencePlayback, ControllerThirtyTwoRoutesTheChannel) {
    Sequencer s;
    // Controller 32 with value n sends its channel to buffer n, which is port n + 1. Channel 1
    // moves to port 3 while channel 0 stays on the slot's own port 1.
    s.install(0, SequenceEvents{}
                     .delta(0)
                     .event({0xB1, 32, 2}, 0)
                     .event({0x91, 60, 100}, 0)
                     .event({0x90, 61, 100}, 4)
                     .event({0xB1, 32, 5}, 0)
                     .event({0x91, 62, 100}, 100));
    ASSERT_TRUE(s.start(0));
    run_engine_op(s.context, {.kind = ENGINE_PLAY_SLOTS});
    EXPECT_EQ(s.take(1), (Bytes{0x90, 61, 100}));
    // The routing takes effect before the controller message itself is passed on, so that message
    // already arrives at the new port.
    EXPECT_EQ(s.take(3), (Bytes{0xB1, 32, 2, 0x91, 60, 100}));
    s.play(1);
    EXPECT_TRUE(s.take(3).empty()) << "a routing to buffer 5 reaches no port";
    EXPECT_TRUE(s.take(2).empty());
}

TEST(SequencePlayback, SystemExclusiveOnlyFromTheFirstSlot) {
    // The byte after 0xF0 and 0xF7 is a length, as is the third byte of the meta event. The parser
    // needs these lengths to find the next event even where it sends nothing.
    const auto events = SequenceEvents{}.delta(0).event({0xF0, 3, 0x43, 0x10, 0xF7}, 0).event({0xF7, 1, 9}, 0)
                            .event({0xFF, 0x01, 2, 'h', 'i'}, 0).event({0x90, 60, 1}, 100);
    for (const std::size_t slot : {0u, 1u}) {
        SCOPED_TRACE(slot);
        Sequencer s;
        s.install(slot, events);
        ASSERT_TRUE(s.start(slot));
        run_engine_op(s.context, {.kind = ENGINE_PLAY_SLOTS});
        const Bytes sysex_and_note = {0xF0, 0x43, 0x10, 0xF7, 0x90, 60, 1};
        const Bytes note = {0x90, 60, 1};
        // The length byte 3 is left out of the sent message. The 0xF7 event and the text are
        // skipped in both slots, and the note after them proves that the skipping ended at the
        // right byte.
        EXPECT_EQ(s.take(1), slot == 0 ? sysex_and_note : Bytes{});
        EXPECT_EQ(s.take(2), slot == 0 ? Bytes{} : note);
    }
}

TEST(SequencePlayback, MalformedDataStopsTheSlotAndReleasesItsChannels) {
    // On channel 4, controller 64 with 0 lifts the sustain pedal and controller 123 turns all
    // notes off, so the note that was started does not hang.
    const Bytes release = {0xB4, 64, 0, 0xB4, 123, 0};
    // Each tail is read at tick 0, straight after the note on. The 0x92 case has no data bytes, so
    // nothing is sent for channel 2 and it needs no release. In the delta case the program change
    // is complete and goes out before the broken 0x81 is met. The end of track takes the same way
    // out, and the note behind it is not played.
    const struct {
        const char* name;
        Bytes tail;  // after a note on channel 4
        Bytes emitted;
    } cases[] = {
        {"tempo of two bytes", {0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00}, {}},
        {"unknown system status", {0xF4, 0x00, 0x00}, {}},
        {"data ends inside a message", {0x92}, {}},
        {"data ends inside a delta", {0xC4, 0x05, 0x81}, {0xC4, 0x05}},
        {"meta event longer than the data", {0xFF, 0x01, 0x09, 0x00}, {}},
        {"end of track", {0xFF, 0x2F, 0x00, 0x00, 0x94, 0x3C, 0x40, 0x00}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes events = SequenceEvents{}.delta(0).event({0x94, 60, 100}, 0).bytes();
        events.insert(events.end(), c.tail.begin(), c.tail.end());
        Sequencer s;
        ASSERT_TRUE(install_sequence(s.slots[0], support::sq_sequence(events), 0));
        ASSERT_TRUE(s.start(0));
        // The release follows in the same engine tick as the fault, after whatever the tail still
        // sent.
        EXPECT_EQ(s.play(1), cat({{0x94, 60, 100}, c.emitted, release}));
        EXPECT_EQ(s.slots[0].flags & SLOT_PLAYING, 0u);
        EXPECT_EQ(s.slots[0].touched, 0u);
    }
    Sequencer s;
    // The stream opens with a data byte. No channel has had an event yet, so there is nothing to
    // release and the port stays empty.
    s.install(0, SequenceEvents{}.delta(0).event({0x3C, 0x40}, 0));
    ASSERT_TRUE(s.start(0));
    EXPECT_TRUE(s.play(1).empty()) << "a data byte with no running status stops at once";
    EXPECT_EQ(s.slots[0].flags & SLOT_PLAYING, 0u);
}

TEST(SequenceLoops, CountedLoopsRepeatThenPlayOn) {
    // The count is the number of jumps back, so the section sounds count + 1 times. Zero means
    // there is no limit.
    const struct {
        const char* name;
        std::uint8_t count;
        std::size_t plays_of_section;
        bool continues;
    } cases[] = {
        {"count 2 plays the section three times", 2, 3, true},
        {"count 1 plays it twice", 1, 2, true},
        {"count 0 loops for ever", 0, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sequencer s;
        s.install(0, SequenceEvents{}
                         .delta(0)
                         .loop_start(0, 1, 2)
                         .event({0x90, 60, 100}, 4)
                         .event({0x80, 60}, 2)
                         .loop_end(0, 1, c.count, 0)
                         .event({0x90, 70, 100}, 0)
                         .end_of_track());
        ASSERT_TRUE(s.start(0));
        Bytes log;
        // One pass takes 2 + 4 + 2 = 8 ticks, or two engine ticks. The 200 rounds therefore hold
        // about 100 passes of the endless loop, well over the 50 that the check asks for, while
        // counted loops leave early when the track ends.
        for (int i = 0; i < 200 && (s.slots[0].flags & SLOT_PLAYING) != 0; ++i) {
            const Bytes b = s.play(1);
            log.insert(log.end(), b.begin(), b.end());
        }
        // Capping at 50 lets the endless case share this check with the counted ones, whose totals
        // stay below it.
        EXPECT_EQ(std::min<std::size_t>(count_message(log, {0x90, 60, 100}), 50), c.plays_of_section);
        EXPECT_EQ(count_message(log, {0x90, 70, 100}), c.continues ? 1u : 0u);
    }
}

TEST(SequenceLoops, LoopedSectionKeepsItsTiming) {
    Sequencer s;
    // The notes fall on ticks 4, 12, 20 and 28. Engine ticks cover 1 to 4, 5 to 8 and so on, so
    // these are the first, third, fifth and seventh.
    s.install(0, SequenceEvents{}.delta(0).loop_start(0, 7, 4).event({0x90, 60, 100}, 4).loop_end(0, 7, 0, 100));
    ASSERT_TRUE(s.start(0));
    std::vector<std::size_t> notes;
    for (int i = 0; i < 8; ++i) notes.push_back(count_message(s.play(1), {0x90, 60, 100}));
    // The loop start's own delta is read again after each jump: a note every 8 ticks, every second engine tick.
    EXPECT_EQ(notes, (std::vector<std::size_t>{1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST(SequenceLoops, SameIdOverwritesAndANinthIdIsIgnored) {
    SequenceEvents events;
    events.delta(0);
    // A slot keeps eight loop points. Ids 1 to 8 fill them in order, and id 9 finds no room and
    // must not push out an earlier one.
    for (std::uint8_t id = 1; id <= 9; ++id) events.loop_start(0, id, 0);
    events.loop_start(0, 1, 0).event({0x90, 60, 1}, 1000);
    Sequencer s;
    s.install(0, events);
    ASSERT_TRUE(s.start(0));
    s.play(1);
    const auto& loops = s.slots[0].loops;
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(loops[i].present);
        EXPECT_EQ(loops[i].loop_id, i + 1);
    }
    // Cursors grow with the position in the data. Id 1 was stored first, so its cursor can only be
    // beyond that of id 8 if the repeated start replaced it.
    EXPECT_GT(loops[0].cursor, loops[7].cursor) << "the second start of id 1 moved its point";
}

TEST(SequenceLoops, ZeroLengthLoopHitsTheEventCapAndStops) {
    Sequencer s;
    // With all deltas at 0 the loop jumps back without the tick ever advancing. Only a limit on
    // the number of events lets the call return.
    s.install(0, SequenceEvents{}.delta(0).event({0x90, 60, 100}, 0).loop_start(0, 1, 0).loop_end(0, 1, 0, 0));
    ASSERT_TRUE(s.start(0));
    EXPECT_EQ(s.play(1).size(), 1023u) << "the loop's messages fill the buffer";
    EXPECT_EQ(s.slots[0].flags & SLOT_PLAYING, 0u);
}

TEST(SequenceLoops, TinyTempoOverAShortLoopHitsTheCapWithinOneEngineTick) {
    // A tick of one accumulator unit gives 533,376 ticks an engine tick, each running the loop's few events.
    Sequencer s;
    // A tempo of 4 is the smallest with a usable tick length: 4 * 4 / 15 is 1 when rounded down,
    // where 3 gives 0. The loop takes one tick, so a limit counted afresh for each tick would not
    // be reached.
    s.install(0, SequenceEvents{}.delta(0).tempo(4, 0).loop_start(0, 1, 1).event({0x90, 60, 100}, 0).loop_end(0, 1, 0, 0));
    ASSERT_TRUE(s.start(0));
    EXPECT_FALSE(s.play(1).empty());
    EXPECT_EQ(s.slots[0].flags & SLOT_PLAYING, 0u) << "the events of all the tick's calls count together";
}

TEST(SequenceSeek, ForwardSeekIsSilentAndTakesNoLoopJumps) {
    Sequencer s;
    // The events fall on ticks 0 (program and loop start), 10 (tempo), 20 (note), 30 (loop end)
    // and 40 (second note), and the data ends at 1,040. A seek to 45 passes them all.
    s.install(0, SequenceEvents{}
                     .delta(0)
                     .event({0xC0, 9}, 0)
                     .loop_start(0, 1, 10)
                     .tempo(250'000, 10)
                     .event({0x90, 60, 100}, 10)
                     .loop_end(0, 1, 0, 10)
                     .event({0x90, 61, 100}, 1000));
    ASSERT_TRUE(s.seek(0, 45));
    EXPECT_EQ(s.slots[0].current_tick, 45u);
    // The tempo at tick 10 was applied on the way: 250,000 * 4 / 15 = 66,666. A seek has to run
    // the events, not just skip them, to get the state right.
    EXPECT_EQ(s.slots[0].tick_length, 66'666u);
    EXPECT_TRUE(s.take(1).empty());
    EXPECT_FALSE(s.slots[0].loops[0].counting) << "the loop end was passed without a jump";

    ASSERT_TRUE(s.start(0));
    // Both notes were passed silently and are not caught up. The program is state that the channel
    // needs for later notes, so it is sent.
    EXPECT_EQ(s.play(1), (Bytes{0xC0, 9})) << "the restart re-sends the program only";

    // Backwards: a rewind, no messages, and the tempo stays as the sequence last set it.
    ASSERT_TRUE(s.seek(0, 5));
    EXPECT_EQ(s.slots[0].current_tick, 5u);
    // Tick 5 lies before the tempo event at 10, so this value can only have been kept from before
    // the rewind. A reset, by contrast, goes back to the default tempo.
    EXPECT_EQ(s.slots[0].tick_length, 66'666u);
    EXPECT_TRUE(s.take(1).empty());
    EXPECT_EQ(s.slots[0].channels[0].program, (SavedValue{1, 9}));

    EXPECT_FALSE(s.seek(0, 5000)) << "the data ends before the tick";
    Sequencer empty;
    EXPECT_FALSE(empty.seek(0, 0)) << "an empty slot is not ready";
}

TEST(SequenceRestart, StartResendsSavedStateInOrder) {
    Sequencer s;
    // The controllers are set in descending order so that the expected output cannot be mere
    // playback order. Every event falls on tick 0, including the last note.
    s.install(0, SequenceEvents{}
                     .delta(0)
                     .event({0xB3, 65, 1}, 0)
                     .event({0xB3, 64, 2}, 0)
                     .event({0xB3, 11, 3}, 0)
                     .event({0xB3, 10, 4}, 0)
                     .event({0xB3, 7, 5}, 0)
                     .event({0xB3, 5, 6}, 0)
                     .event({0xB3, 2, 7}, 0)
                     .event({0xB3, 1, 8}, 0)
                     .event({0xC3, 9}, 0)
                     .event({0xB3, 0, 10}, 0)
                     .event({0xE3, 0x11, 0x22}, 0)
                     .event({0xB3, 120, 1}, 0)  // changes no state
                     .event({0xC0, 4}, 0)
                     .event({0xE0, 0x10, 0x20}, 0)
                     .raw({0xE0, 0x10, 0xA0})  // a bend byte with its top bit: not re-sent
                     .event({0x90, 60, 1}, 1000));
    // The seek collects the state without sending it, so that the bytes below come from the
    // restart alone.
    ASSERT_TRUE(s.seek(0, 1));
    ASSERT_TRUE(s.start(0));
    // Channels go in ascending order. Within one, controller 0 comes before the program, since a
    // bank choice counts for the program change that follows it; then the other controllers rise
    // by number and the bend comes last. Channel 0 sends no bend because its latest one has a byte
    // with the top bit set.
    EXPECT_EQ(s.play(1), (Bytes{0xC0, 4, 0xB3, 0, 10, 0xC3, 9, 0xB3, 1, 8, 0xB3, 2, 7, 0xB3, 5, 6, 0xB3, 7, 5,
                                0xB3, 10, 4, 0xB3, 11, 3, 0xB3, 64, 2, 0xB3, 65, 1, 0xE3, 0x11, 0x22}));
    EXPECT_EQ(s.slots[0].channels[3].volume, 5);
    // Re-sending counts as touching a channel, so a later stop also releases channels 0 and 3.
    EXPECT_EQ(s.slots[0].touched, 0b1001);
}

TEST(SequenceRestart, StopReleasesOnlyTouchedChannels) {
    Sequencer s;
    s.install(0, SequenceEvents{}.delta(0).event({0x92, 60, 1}, 0).event({0x95, 60, 1}, 1000));
    ASSERT_TRUE(s.start(0));
    s.play(1);
    ASSERT_TRUE(s.stop(0));
    // The stop only queues the release, and the next play delivers it. Channels 2 and 5 are the
    // ones that had notes.
    EXPECT_EQ(s.play(1), (Bytes{0xB2, 64, 0, 0xB2, 123, 0, 0xB5, 64, 0, 0xB5, 123, 0}));
    EXPECT_TRUE(s.stop(0));
    EXPECT_TRUE(s.play(1).empty()) << "a stopped slot sends nothing more";
    // The next event is at tick 1,000 and this sequence has no saved controllers or programs to
    // send again, so the new start touches no channel.
    ASSERT_TRUE(s.start(0));
    EXPECT_TRUE(s.stop(0));
    EXPECT_TRUE(s.play(1).empty()) << "no channel had events since the last release";
}

TEST(EngineTick, EndedSequenceIsRewoundButNotRestartedInSlotsZeroAndOne) {
    Sequencer s;
    // The track ends at tick 6, which the second engine tick reaches. The four ticks below leave
    // time for the engine to notice the end and rewind.
    const auto events = SequenceEvents{}.delta(0).event({0x90, 60, 1}, 6).end_of_track();
    for (std::size_t slot = 0; slot < 3; ++slot) {
        s.install(slot, events);
        s.command(SoundCommandKind::StartSlot, slot);
        EXPECT_EQ(s.control.active[slot], 1);
    }
    for (int i = 0; i < 4; ++i) sound_engine_tick(s.control, s.context);
    for (std::size_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(s.slots[slot].flags, SLOT_LOADED);
        EXPECT_TRUE(s.slots[slot].ready);
        EXPECT_EQ(s.slots[slot].current_tick, 0u);
        EXPECT_EQ(s.control.active[slot], 0);
        EXPECT_EQ(s.control.playing[slot], 0);
    }
    // Slot 2 is not rewound by the tick: it keeps its ended flag and its active mark until an
    // explicit reset.
    EXPECT_EQ(s.slots[2].flags, SLOT_LOADED | SLOT_ENDED);
    EXPECT_EQ(s.control.active[2], 1);
    EXPECT_FALSE(s.start(2)) << "an ended slot does not start before a reset";
}

TEST(EngineTick, PlayedNotesAreAdmittedOnTheSlotsPort) {
    Sequencer s;
    attach_port_bank(s.hsyn, 1, support::synth_bank({{support::SampleShape{}}}), 0x5010);
    // The program has to be chosen before the note. The long delta keeps the sequence playing
    // until the command stops it.
    s.install(0, SequenceEvents{}.delta(0).event({0xC0, 0}, 0).event({0x90, 60, 100}, 1000));
    s.command(SoundCommandKind::StartSlot, 0);
    // A single tick both plays the slot and hands its bytes to the synthesizer, so the voice
    // exists as soon as it returns.
    sound_engine_tick(s.control, s.context);
    EXPECT_EQ(s.hsyn.ports[1].voice_count, 1u);
    EXPECT_EQ(s.control.playing[0], 1);
    // The active flag falls at once, but the release messages are only worked off by the next
    // tick.
    s.command(SoundCommandKind::StopSlot, 0);
    EXPECT_EQ(s.control.active[0], 0);
    // Forgetting the earlier register traffic ensures that a key-off found below was written by
    // the tick after the stop.
    s.rec.clear_writes();
    sound_engine_tick(s.control, s.context);
    const RegisterRecorder::Write key_off{RegisterRecorder::SWITCH_TAG, 0x1600, 1u << 23};
    EXPECT_NE(std::ranges::find(s.rec.writes(), key_off), s.rec.writes().end()) << "all notes off keyed it off";
}

TEST(SequencerCommands, SwitchFollowsPlayingSlotsAndMode) {
    const struct {
        const char* name;
        std::uint32_t mode;
        bool slot0, slot1;
        int target;  // -1: nothing starts
        bool at_slot_position;
    } cases[] = {
        {"slot 0 plays, mode 0: slot 1 at its tick", 0, true, false, 1, true},
        {"slot 0 plays, mode 1: slot 1 at its tick", 1, true, false, 1, true},
        {"slot 0 plays, mode 2: slot 1 from 0", 2, true, false, 1, false},
        {"slot 0 plays, mode 3: nothing", 3, true, false, -1, false},
        {"slot 1 plays, mode 0: slot 0 at its tick", 0, false, true, 0, true},
        {"slot 1 plays, mode 2: nothing", 2, false, true, -1, false},
        {"none plays, mode 2: slot 1 from 0", 2, false, false, 1, false},
        {"none plays, mode 0: nothing", 0, false, false, -1, false},
        {"both play: nothing", 0, true, true, -1, false},
    };
    // The long delta keeps both sequences from ending during the test, so a slot that is not
    // playing was never started or was not switched on.
    const auto events = SequenceEvents{}.delta(0).event({0x90, 60, 1}, 100'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sequencer s;
        s.install(0, events);
        s.install(1, events);
        s.command(SoundCommandKind::SetVariantWord, 0, c.mode);
        if (c.slot0) s.command(SoundCommandKind::StartSlot, 0);
        if (c.slot1) s.command(SoundCommandKind::StartSlot, 1);
        // Five engine ticks at 4 ticks each bring the playing slot to tick 20, the position that
        // the switch has to carry over.
        for (int i = 0; i < 5; ++i) sound_engine_tick(s.control, s.context);
        const int source = c.target == 1 ? 0 : 1;
        const std::uint32_t source_tick = s.slots[source].current_tick;
        // Read before the switch, so that the later check cannot pass for a slot that was already
        // running.
        const bool was_playing = c.target >= 0 && (s.slots[c.target].flags & SLOT_PLAYING) != 0;
        s.command(SoundCommandKind::SwitchVariant);
        if (c.target < 0) {
            EXPECT_EQ((s.slots[0].flags & SLOT_PLAYING) != 0, c.slot0);
            EXPECT_EQ((s.slots[1].flags & SLOT_PLAYING) != 0, c.slot1);
            continue;
        }
        ASSERT_FALSE(was_playing);
        EXPECT_NE(s.slots[c.target].flags & SLOT_PLAYING, 0u);
        EXPECT_EQ(s.control.active[c.target], 1);
        // Taking over the position makes the new slot join in step with the old one. Otherwise it
        // begins at 0, also when no slot was playing.
        EXPECT_EQ(s.slots[c.target].current_tick, c.at_slot_position ? source_tick : 0u);
        if (c.at_slot_position) {
            EXPECT_EQ(source_tick, 20u);
        }
        EXPECT_EQ((s.slots[source].flags & SLOT_PLAYING) != 0, c.slot0 || c.slot1) << "the playing slot goes on";
    }
}

TEST(SequencerCommands, StopAllReleasesPortsAndStopsStartedSlots) {
    Sequencer s;
    attach_port_bank(s.hsyn, 1, support::synth_bank({{support::SampleShape{}}}), 0x5010);
    const auto events = SequenceEvents{}.delta(0).event({0xC0, 0}, 0).event({0x90, 60, 100}, 100'000);
    s.install(0, events);
    s.install(2, events);
    s.command(SoundCommandKind::StartSlot, 0);
    s.command(SoundCommandKind::StartSlot, 2);
    sound_engine_tick(s.control, s.context);
    ASSERT_EQ(s.hsyn.ports[1].voice_count, 1u);
    // The control flag no longer equals 1 although the slot is playing, which shows that the
    // command goes by the flag and not by the slot's state.
    s.control.active[2] = 2;  // slot 2 stops only for a flag of exactly 1
    s.command(SoundCommandKind::StopAll);
    // The voices and levels are gone without another engine tick, unlike a single slot's stop,
    // whose notes end in the tick after it.
    EXPECT_EQ(s.hsyn.ports[1].voice_count, 0u);
    for (const HsynPort& port : s.hsyn.ports) EXPECT_EQ(port.level, 0u);
    EXPECT_EQ(s.slots[0].flags & SLOT_PLAYING, 0u);
    EXPECT_NE(s.slots[2].flags & SLOT_PLAYING, 0u);
    EXPECT_EQ(s.control.active, (std::array<std::uint8_t, 3>{0, 0, 2}));
    EXPECT_TRUE(std::ranges::equal(s.slots[0].buffers[0].view(), Bytes{0xB0, 64, 0, 0xB0, 123, 0}))
        << "the stop's release waits for the next tick";
}

TEST(EngineOps, ResetClearsLoopsAndTempoAndReportsTheRewind) {
    Sequencer s;
    // The sequence changes all that a reset must undo: it stores a loop point, sets a tempo other
    // than the default, and ends at tick 2.
    s.install(0, SequenceEvents{}.delta(0).loop_start(0, 1, 0).tempo(1'000'000, 2).end_of_track());
    ASSERT_TRUE(s.start(0));
    s.play(1, 3);
    ASSERT_EQ(s.slots[0].flags, SLOT_LOADED | SLOT_ENDED);
    EXPECT_TRUE(s.op(ENGINE_RESET_SLOT, 0));
    EXPECT_EQ(s.slots[0].flags, SLOT_LOADED);
    EXPECT_EQ(s.slots[0].tempo, 500'000u);
    EXPECT_FALSE(s.slots[0].loops[0].present);
    // The reset removed the ended flag, which would have refused this start.
    EXPECT_TRUE(s.start(0));
    Sequencer empty;
    // Without a sequence there is nothing to rewind, and the result says so.
    EXPECT_FALSE(empty.op(ENGINE_RESET_SLOT, 1));
    run_engine_op(s.context, {.kind = ENGINE_SET_PORT_LEVEL, .value = 0x1234, .index = 2});
    EXPECT_EQ(s.hsyn.ports[2].level, 0x1234u);
}

}  // namespace
}  // namespace ostwend::audio
