/*
 * Drives the synthesizer with raw message bytes and checks the voices it picks and the registers
 * it writes. Typically bytes go into a port's input, synth_tick consumes them, and a
 * RegisterRecorder keeps the writes and answers reads, so a test sets envelope levels and end
 * flags by writing them. Voices 0 to 23 belong to core 0 and 24 to 47 to core 1; each core has
 * free, pending and sounding lists, among which a note moves its voice. Some tests call the
 * message parser or the action selection directly, or run a real Spu, once under random messages.
 */
#include "audio/hsyn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "audio/spu.hpp"
#include "audio/voice_controls.hpp"
#include "audio/voice_lifecycle.hpp"
#include "platform/logging.hpp"
#include "support/synth_bank.hpp"

namespace ostwend::audio {
namespace {

using support::SampleShape;
using Write = RegisterRecorder::Write;
// The first field of a recorded write tells the kinds of register apart: voice parameters,
// switches with one bit per voice, sample addresses and core attributes.
constexpr std::uint32_t P = RegisterRecorder::PARAM_TAG;
constexpr std::uint32_t S = RegisterRecorder::SWITCH_TAG;
constexpr std::uint32_t A = RegisterRecorder::ADDRESS_TAG;
constexpr std::uint32_t C = RegisterRecorder::CORE_ATTR_TAG;

void install_log_queue() {
    platform::install_logging({});
    (void)platform::take_console_log_lines();
}

// A synthesizer with one attached port and a recorder in the processor's place. Port 0 gets
// priority offset 64 and the other ports 16, so the port chosen also decides how its notes rank.
struct Synth {
    Hsyn hsyn = new_hsyn();
    RegisterRecorder rec;

    explicit Synth(std::shared_ptr<const data::sound::HdBank> bank, unsigned port = 0) {
        attach_port_bank(hsyn, port, std::move(bank), 0x5010);
        hsyn.ports[port].priority_offset = port == 0 ? 64 : 16;
    }
    void send(unsigned port, std::initializer_list<std::uint8_t> bytes) {
        hsyn.ports[port].input.insert(hsyn.ports[port].input.end(), bytes);
    }
    void tick() { synth_tick(hsyn, rec); }
    // The voice that sounds the key, or -1.
    int voice_of(std::uint64_t key) const {
        // A free_mark of 0 means in use. With several voices on one key the lowest voice number is
        // returned, not the oldest voice.
        for (unsigned v = 0; v < 48; ++v)
            if (hsyn.slots[v].free_mark == 0 && hsyn.slots[v].key == key) return static_cast<int>(v);
        return -1;
    }
    // The recorder answers a read with the last value written, which stands in for the processor's state.
    void set_level(unsigned voice, std::uint16_t level) { rec.write_param(voice_register(0x05, voice), level); }
    void set_end_flags(unsigned core, std::uint32_t mask) {
        rec.write_switch(static_cast<std::uint16_t>(0x1700 | core), mask);
    }
    bool wrote(const Write& w) const { return std::ranges::find(rec.writes(), w) != rec.writes().end(); }
};

TEST(SynthTick, FirstNoteProgramsItsVoiceInRegisterOrder) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    s.tick();
    // The note takes voice 23. The high byte of a parameter register is the parameter and the low
    // byte twice the voice, so 0x022E is parameter 2 of voice 23 (0x2E = 46). The key-on switch
    // 0x1500 is written last, when volume, pitch, address and envelope are in place.
    const std::vector<Write> expected = {
        {P, 0x002E, 15877},    {P, 0x012E, 15877},  {P, 0x022E, 0x1000}, {A, 0x206E, 0x5010},
        {P, 0x032E, 0x00FF},   {P, 0x042E, 0x1FC0}, {S, 0x1400, 0},      {S, 0x1800, 1u << 23},
        {S, 0x1A00, 1u << 23}, {S, 0x1900, 0},      {S, 0x1B00, 0},      {S, 0x1500, 1u << 23},
    };
    EXPECT_EQ(s.rec.writes(), expected);
    EXPECT_EQ(s.hsyn.sounding_voices[0].size(), 1u);
    EXPECT_EQ(s.hsyn.ports[0].voice_count, 1u);
    s.rec.clear_writes();
    s.tick();
    EXPECT_TRUE(s.rec.writes().empty()) << "an unchanged voice writes nothing";
}

TEST(NoteAdmission, AllocatesFromTheBackOfTheChosenCore) {
    // The free lists hold 24 voices each with the highest number at the back. With both cores
    // allowed the longer list gives the voice and a tie goes to core 0: lengths 24 and 24 give
    // voice 23, 23 and 24 give 47, 23 and 23 give 22, and then comes 46.
    const struct {
        const char* name;
        std::uint8_t core_bits;
        std::vector<int> voices;
    } cases[] = {
        {"either core: the longer free list", 0x00, {23, 47, 22, 46}},
        {"core 0 only", 0x10, {23, 22, 21, 20}},
        {"core 1 only", 0x20, {47, 46, 45, 44}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Synth s{support::synth_bank({{SampleShape{.spu_attributes = static_cast<std::uint8_t>(c.core_bits | 3)}}})};
        s.send(0, {0xC0, 0x00});
        for (std::uint8_t k = 0; k < 4; ++k) s.send(0, {0x90, static_cast<std::uint8_t>(40 + k), 100});
        s.tick();
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(s.voice_of(40 + k), c.voices[k]) << k;
    }
}

TEST(NoteAdmission, LayersStartOneVoiceEachInSampleOrder) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}, SampleShape{.spu_attributes = 0x13}}})};
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    s.tick();
    EXPECT_EQ(s.hsyn.ports[0].voice_count, 2u);
    EXPECT_TRUE(s.wrote({A, 0x206E, 0x5010}));          // voice 23: sample 0
    EXPECT_TRUE(s.wrote({A, 0x206C, 0x5010 + 0x100}));  // voice 22: sample 1
}

// A sample's range bytes hold velocities: a key inside the range and a velocity outside it start nothing.
TEST(NoteAdmission, ASampleRangeSelectsByVelocityNotKey) {
    // Key and velocity lie on opposite sides of the border between 63 and 64, so a choice made by
    // key would pick the other sample.
    const struct {
        const char* name;
        std::uint8_t key, velocity;
        std::int16_t sample;  // the one that sounds
    } cases[] = {
        {"soft note on a high key", 100, 40, 0},
        {"loud note on a low key", 40, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13, .velocity_low = 0, .velocity_high = 63},
                                      SampleShape{.spu_attributes = 0x13, .velocity_low = 64, .velocity_high = 127}}})};
        s.send(0, {0xC0, 0x00, 0x90, c.key, c.velocity});
        s.tick();
        EXPECT_EQ(s.hsyn.ports[0].voice_count, 1u);
        const int voice = s.voice_of(c.key);
        ASSERT_GE(voice, 0);
        EXPECT_EQ(s.hsyn.slots[static_cast<std::size_t>(voice)].params->sample.vag_index, c.sample);
    }
}

TEST(VoiceLifecycle, NoteOffReleasesAndReclaimsWhenSilent) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    s.tick();
    // A level above 0 keeps the released voice in use. The recorder reads 0 where nothing was
    // written, and then the voice would be reclaimed at once.
    s.set_level(23, 500);
    s.rec.clear_writes();
    s.send(0, {0x80, 60});
    s.tick();
    ASSERT_FALSE(s.rec.writes().empty());
    EXPECT_EQ(s.rec.writes().front(), (Write{S, 0x1600, 1u << 23}));
    EXPECT_EQ(s.hsyn.slots[23].flags & VOICE_STATE_MASK, VOICE_STATE_RELEASED);
    EXPECT_TRUE(s.hsyn.ports[0].channel_voices[0][2].contains(23));
    EXPECT_EQ(s.voice_of(60), 23) << "still audible";
    s.set_level(23, 0);
    s.tick();
    EXPECT_EQ(s.voice_of(60), -1);
    // Notes take their voices from the back, so a voice put at the front is the last to be used
    // again.
    EXPECT_EQ(s.hsyn.free_voices[0][0], 23) << "freed voices go to the front";
    EXPECT_EQ(s.hsyn.ports[0].voice_count, 0u);
}

TEST(VoiceLifecycle, KeyedVoiceTrustsItsEndFlagOnlyAfterGrace) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    s.set_end_flags(0, 1u << 23);
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    // The end flag is up before the note starts, so it says nothing about this sound. The voice
    // survives three ticks with it and is reclaimed on the fourth.
    for (int t = 0; t < 3; ++t) {  // the key-on tick and the two after it
        s.tick();
        EXPECT_EQ(s.voice_of(60), 23) << "tick " << t;
    }
    s.tick();
    EXPECT_EQ(s.voice_of(60), -1);

    Synth looping{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    looping.send(0, {0xC0, 0x00, 0x90, 60, 127});
    for (int t = 0; t < 6; ++t) looping.tick();
    EXPECT_EQ(looping.voice_of(60), 23) << "level 0 without an end flag keeps a keyed voice";
}

TEST(VoiceLifecycle, DamperHoldsUntilReleased) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    s.send(0, {0xC0, 0x00, 0xB0, 64, 127, 0x90, 60, 127});
    s.tick();
    // With the damper down, the note-off moves the voice to the held list, index 1 of
    // channel_voices, where a plain release would put it in index 2.
    s.send(0, {0x80, 60});
    s.tick();
    EXPECT_EQ(s.hsyn.slots[23].flags & VOICE_STATE_MASK, VOICE_STATE_HELD);
    EXPECT_TRUE(s.hsyn.ports[0].channel_voices[0][1].contains(23));
    s.rec.clear_writes();
    s.send(0, {0xB0, 121, 0});  // reset all controllers releases the held voice first
    s.tick();
    EXPECT_EQ(s.rec.writes().front(), (Write{S, 0x1600, 1u << 23}));
    EXPECT_EQ(s.hsyn.ports[0].channels[0].damper, 0u);
    EXPECT_EQ(s.hsyn.ports[0].channels[0].volume, 128u);
}

TEST(VoiceStealing, StolenVoiceStartsOnlyOnceItsOldSoundFaded) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}}), 1};
    // Port 1 is used because port 0 is limited to 16 voices. The attribute bits keep the notes on
    // core 0, so keys 30 to 53 take voices 23 down to 0 and use up its free list.
    s.send(1, {0xC0, 0x00});
    for (std::uint8_t k = 0; k < 24; ++k) s.send(1, {0x90, static_cast<std::uint8_t>(30 + k), 100});
    s.tick();
    for (unsigned v = 0; v < 24; ++v) s.set_level(v, 5000);  // all still loud: the oldest is the victim
    s.rec.clear_writes();
    s.send(1, {0x90, 90, 100});
    s.tick();
    EXPECT_EQ(s.voice_of(90), 23) << "the oldest keyed voice is the victim";
    EXPECT_EQ(s.rec.writes().front(), (Write{S, 0x1600, 1u << 23}));
    EXPECT_FALSE(s.wrote({S, 0x1500, 1u << 23}));
    EXPECT_TRUE(s.hsyn.pending_voices[0].contains(23));
    // At level 5,000 the stolen voice waits in the pending list without a key-on; at 999 it has
    // faded enough to be started with the new note.
    s.set_level(23, 999);
    s.tick();
    EXPECT_TRUE(s.wrote({S, 0x1500, 1u << 23}));
    EXPECT_TRUE(s.hsyn.sounding_voices[0].contains(23));
}

TEST(VoiceStealing, PortLimitFreesTheOldestEqualVoiceWithForcedSilence) {
    Synth s{support::synth_bank({{SampleShape{.priority = 5, .spu_attributes = 0x13}}, {SampleShape{.priority = 1}}})};
    s.send(0, {0xC0, 0x00});
    for (std::uint8_t k = 0; k < 16; ++k) s.send(0, {0x90, static_cast<std::uint8_t>(30 + k), 100});
    s.tick();
    ASSERT_EQ(s.hsyn.ports[0].voice_count, 16u);
    s.rec.clear_writes();
    s.send(0, {0x90, 90, 100});
    s.tick();
    // Keys 30 to 45 took voices 23 to 8. Voice 23 goes to the front of the free list, so the 17th
    // note gets voice 7 from the back and the count stays at 16.
    EXPECT_EQ(s.voice_of(30), -1) << "the oldest voice made room";
    EXPECT_TRUE(s.wrote({P, voice_register(0x04, 23), FORCED_SILENCE_ADSR2}));
    EXPECT_EQ(s.voice_of(90), 7) << "the new note takes the back of the free list, not the victim";
    EXPECT_EQ(s.hsyn.ports[0].voice_count, 16u);

    // All voices outrank the new sound: nothing happens and the overrides stay.
    s.send(0, {0xC1, 0x01, 0xF9, 0x00, 0x01, 40, 0, 0x91, 91, 100});
    s.tick();
    EXPECT_EQ(s.voice_of(91), -1);
    EXPECT_EQ(s.hsyn.ports[0].channels[1].expression_override, 40u);
}

TEST(VoiceStealing, ReclaimScanRunsOncePerTick) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}}), 1};
    s.send(1, {0xC0, 0x00});
    for (std::uint8_t k = 0; k < 24; ++k) s.send(1, {0x90, static_cast<std::uint8_t>(30 + k), 100});
    s.tick();
    for (unsigned v = 0; v < 24; ++v) s.set_level(v, 100);
    s.send(1, {0x80, 30, 0x80, 31, 0x80, 32});  // voices 23, 22, 21 released
    s.tick();
    // The levels drop only after the tick, so the three released voices still count as in use when
    // the notes arrive.
    for (const unsigned v : {23u, 22u, 21u}) s.set_level(v, 0);
    s.send(1, {0x90, 90, 100, 0x90, 91, 100, 0x90, 92, 100, 0x90, 93, 100});
    // Without the tick's refresh, the first note-on's scan reclaims all three.
    s.hsyn.reclaim_armed = true;
    std::vector<std::uint8_t> bytes = s.hsyn.ports[1].input;
    s.hsyn.ports[1].input.clear();
    // Running the messages directly leaves out the tick's own reclaiming. Note 90 finds no free
    // voice on core 0, and its scan frees 23, 22 and 21 and disarms; 91 and 92 use what is left;
    // 93 may not scan again and steals key 33, the oldest still keyed.
    run_port_messages(s.hsyn, 1, bytes, s.rec);
    EXPECT_FALSE(s.hsyn.reclaim_armed);
    EXPECT_NE(s.voice_of(90), -1);
    EXPECT_NE(s.voice_of(92), -1);
    EXPECT_EQ(s.hsyn.slots[static_cast<unsigned>(s.voice_of(93))].flags & VOICE_FLAG_KEY_ON_PENDING,
              VOICE_FLAG_KEY_ON_PENDING);
    EXPECT_EQ(s.voice_of(33), -1) << "the fourth note stole the oldest keyed voice";
}

TEST(ChannelEvents, ExclusiveGroupAndAllSoundOffForceSilence) {
    Synth s{support::synth_bank({{SampleShape{.group = 5, .spu_attributes = 0x13}}})};
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    s.tick();
    s.rec.clear_writes();
    // The new note is on the same channel and in the same group 5, so it cuts the old one off: the
    // old voice gets the silencing envelope value as well as a key-off.
    s.send(0, {0x90, 62, 127});
    s.tick();
    EXPECT_EQ(s.voice_of(60), -1);
    EXPECT_NE(s.voice_of(62), -1);
    EXPECT_TRUE(s.wrote({P, voice_register(0x04, 23), FORCED_SILENCE_ADSR2}));
    EXPECT_TRUE(s.wrote({S, 0x1600, 1u << 23}));

    const auto v62 = static_cast<unsigned>(s.voice_of(62));
    s.rec.clear_writes();
    s.send(0, {0xB0, 120, 0});
    s.tick();
    EXPECT_EQ(s.voice_of(62), -1);
    EXPECT_TRUE(s.wrote({P, voice_register(0x04, v62), FORCED_SILENCE_ADSR2}));
}

TEST(PortMessages, ParseEdgeCases) {
    Synth s{support::synth_bank({{SampleShape{}}})};
    auto& ch = s.hsyn.ports[0].channels[2];
    // The cases share channel 2 and run in order, and some lean on those before: the unterminated
    // sysex expects the volume 64 set just above it, and the program past the bank first puts the
    // bank back to 0. The truncated 0xF9 has four bytes, where the last case shows the full form
    // of five.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::function<bool()> holds;
    } cases[] = {
        {"pan 0 is -63", {0xB2, 10, 0}, [&] { return ch.pan == -63; }},
        {"pan 1 is -63", {0xB2, 10, 1}, [&] { return ch.pan == -63; }},
        {"pan 200 is -63", {0xB2, 10, 200}, [&] { return ch.pan == -63; }},
        {"pan 64 is centre", {0xB2, 10, 64}, [&] { return ch.pan == 0; }},
        {"bank select blocks program selection",
         {0xB2, 0, 1, 0xC2, 0},
         [&] { return ch.program == 0 && !ch.program_selected; }},
        {"program past the bank", {0xB2, 0, 0, 0xC2, 9}, [&] { return ch.program == 9 && !ch.program_selected; }},
        {"truncated 0xF9 is dropped", {0xF9, 0x00, 0x02, 40}, [&] { return ch.expression_override == 255; }},
        {"sysex is skipped", {0xF0, 0xB2, 7, 0, 0xF7, 0xB2, 7, 64}, [&] { return ch.volume == 64; }},
        {"unterminated sysex drops the rest", {0xF0, 0xB2, 7, 0}, [&] { return ch.volume == 64; }},
        {"bend", {0xE2, 0x00, 0x60}, [&] { return ch.bend == 0x60 * 128 - 8192; }},
        {"portamento time", {0xB2, 5, 3}, [&] { return ch.portamento_time == 60; }},
        {"pan override", {0xF9, 0x01, 0x02, 10, 0}, [&] { return ch.pan_override == 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run_port_messages(s.hsyn, 0, c.bytes, s.rec);
        EXPECT_TRUE(c.holds());
    }
}

TEST(PortMessages, NoteIdsAddressSingleNotes) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13}}})};
    // The 0xFD messages carry channel, key, note id and velocity, so key 60 sounds twice, under
    // the ids 7 and 8.
    s.send(0, {0xC0, 0x00, 0xFD, 0x10, 0x00, 60, 7, 100, 0, 0xFD, 0x10, 0x00, 60, 8, 100, 0});
    s.tick();
    s.send(0, {0xFD, 0x10, 0x00, 60, 7, 0, 0});  // velocity 0: note-off of note id 7 only
    s.tick();
    int released = 0, keyed = 0;
    for (const auto& slot : s.hsyn.slots) {
        if (slot.free_mark != 0) continue;
        if ((slot.flags & VOICE_STATE_MASK) == VOICE_STATE_KEYED) {
            ++keyed;
            EXPECT_EQ(slot.note_id, 8u);
        } else {
            ++released;
        }
    }
    EXPECT_EQ(keyed, 1);
    // The released voice reads level 0 and may already be reclaimed, so finding none is accepted
    // as well as finding one.
    EXPECT_LE(released, 1);

    // A plain note-off carries no id and so releases the note with id 8 too.
    s.send(0, {0x90, 60, 0});  // a 0x9n velocity 0 releases like 0x8n
    s.tick();
    EXPECT_EQ(s.voice_of(60), -1);
}

// The mixer never logs; the driver's owner reports what the ticks met, once.
TEST(SynthFaults, AModulationPeriodUnder3MsIsReportedOnceOutsideTheTick) {
    install_log_queue();
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13, .lfo_attributes = 0x01}}}, 3, 2)};
    report_synth_faults(s.hsyn);
    EXPECT_TRUE(platform::take_console_log_lines().empty());
    const std::vector<std::string> once{"WARN: " + std::string(SHORT_MODULATION_PERIOD_TEXT)};
    for (const std::uint8_t key : {60, 62}) {
        s.send(0, {0xC0, 0x00, 0x90, key, 127});
        s.tick();
        EXPECT_TRUE(platform::take_console_log_lines().empty()) << "the tick itself logs nothing";
        report_synth_faults(s.hsyn);
        EXPECT_EQ(platform::take_console_log_lines(), key == 60 ? once : std::vector<std::string>{});
    }

    // A period of 3 is the smallest whole number that passes; the bank above has 2.
    Synth normal{support::synth_bank({{SampleShape{.spu_attributes = 0x13, .lfo_attributes = 0x01}}}, 3, 3)};
    normal.send(0, {0xC0, 0x00, 0x90, 60, 127});
    normal.tick();
    report_synth_faults(normal.hsyn);
    EXPECT_TRUE(platform::take_console_log_lines().empty());
}

TEST(VoiceRefresh, PitchModulationAndVolumeFollowTheirControls) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13, .lfo_attributes = 0x01}}}, 3)};
    s.send(0, {0xC0, 0x00, 0x90, 60, 127});
    s.tick();
    std::vector<std::uint32_t> pitches;
    for (int t = 0; t < 8; ++t) {
        s.rec.clear_writes();
        s.tick();
        for (const auto& w : s.rec.writes())
            if (w.reg == 0x022E) pitches.push_back(w.value);
    }
    ASSERT_GE(pitches.size(), 4u);
    EXPECT_TRUE(std::ranges::is_sorted(pitches)) << "a rising triangle raises the pitch";
    s.rec.clear_writes();
    // The channel volume starts at 128, so 64 halves the register value: 15,877 / 2 = 7,938.
    s.send(0, {0xB0, 7, 64});
    s.tick();
    EXPECT_TRUE(s.wrote({P, 0x002E, 15877 / 2}));
}

TEST(VoiceStart, NoiseVoiceSetsTheNoiseClockInsteadOfPitch) {
    Synth s{support::synth_bank({{SampleShape{.spu_attributes = 0x13, .noise = true}}})};
    s.send(0, {0xC0, 0x00, 0x90, 70, 127});
    s.tick();
    EXPECT_TRUE(s.wrote({C, 0x0008, 63}));
    EXPECT_TRUE(s.wrote({S, 0x1400, 1u << 23}));
    // A noise voice plays no sample, so neither a pitch nor a sample address may be written.
    for (const auto& w : s.rec.writes()) {
        EXPECT_NE(w.reg, 0x022E);
        EXPECT_NE(w.tag, A);
    }
}

TEST(SynthTick, DrivesTheSoundProcessor) {
    Spu spu = new_spu();
    // A looping full-scale block at the effect bank's sample base.
    std::array<std::uint8_t, 16> block{};
    block[0] = 0x00;
    block[1] = 0x07;
    std::fill(block.begin() + 2, block.end(), 0x77);
    std::copy(block.begin(), block.end(), spu.ram.begin() + 0x5010);
    Hsyn hsyn = new_hsyn();
    attach_port_bank(hsyn, 0, support::synth_bank({{SampleShape{.adsr1 = 0x000F, .adsr2 = 0x1FC0}}}), 0x5010);
    const std::vector<std::uint8_t> on = {0xC0, 0x00, 0x90, 60, 127};
    hsyn.ports[0].input = on;
    synth_tick(hsyn, spu);
    int loud = 0;
    for (int f = 0; f < 200; ++f) loud += std::abs(spu_mix_frame(spu, 0, 0).first) > 1000;
    EXPECT_GT(loud, 150);
    hsyn.ports[0].input = {0x80, 60};
    synth_tick(hsyn, spu);
    // Ticks and mixing take turns: mixed frames let the envelope run down, and a further tick is
    // needed to see that it is off and free the voice. The cap of 48,000 frames ends the loop if
    // the envelope never gets there.
    for (int f = 0; f < 48000 && spu.voices[23].envelope_phase != EnvelopePhase::Off; ++f) spu_mix_frame(spu, 0, 0);
    synth_tick(hsyn, spu);
    EXPECT_EQ(hsyn.slots[23].free_mark, 255) << "released and silent: reclaimed";
}

TEST(VoiceLifecycle, SelectsActionsByRequest) {
    ChannelVoiceView view;
    // The lists hold keyed, held and released voices in that order, here two, one and one. Voice 2
    // has flag 0x8, a key-on still pending, and voice 3 is linked to channel 0 where the others
    // have 5.
    view.counts = {2, 1, 1};
    view.lists[0][0] = {.voice = 1, .note = 60, .note_id = 3, .flags = 0, .linked = true, .linked_channel = 5};
    view.lists[0][1] = {.voice = 2, .note = 61, .note_id = 255, .flags = 0x8, .linked = true, .linked_channel = 5};
    view.lists[1][0] = {.voice = 3, .note = 60, .note_id = 255, .flags = 0, .linked = true, .linked_channel = 0};
    view.lists[2][0] = {.voice = 4, .note = 60, .note_id = 255, .flags = 0, .linked = true, .linked_channel = 5};
    // A note-off without an id matches voice 1 in spite of its id 3, while id 4 matches nothing;
    // voices 3 and 4 have the same note but are no longer keyed. Releasing the pending voice 2
    // gives action 0 instead of 3. The exclusive group takes channel 5 and so passes over voice 3.
    const struct {
        const char* name;
        VoiceRequest request;
        std::vector<VoiceAction> actions;
    } cases[] = {
        {"note-off", {.kind = 0, .note = 60}, {{1, 3, true}}},
        {"note-off wrong id", {.kind = 0, .note = 60, .note_id = 4}, {}},
        {"note-off pedal down", {.kind = 0, .sustain_down = true, .note = 61}, {{2, 2, true}}},
        {"note-off pending", {.kind = 0, .note = 61}, {{2, 0, false}}},
        {"sustain release", {.kind = 1}, {{3, 3, true}}},
        {"release all", {.kind = 2}, {{1, 3, false}, {2, 0, false}, {3, 3, false}}},
        {"silence all", {.kind = 3}, {{1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 1, true}}},
        {"exclusive group", {.kind = 4, .channel = 5}, {{1, 1, true}, {2, 0, false}, {4, 0, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VoiceActionList got = select_voice_actions(c.request, view);
        EXPECT_EQ(std::vector<VoiceAction>(got.actions.begin(), got.actions.begin() + got.count), c.actions);
        // The entry after the last action is ACTION_END, so a reader can walk the list without the
        // count.
        EXPECT_EQ(got.actions[got.count].action, ACTION_END);
    }
}

}  // namespace
}  // namespace ostwend::audio

namespace ostwend::audio {
namespace {

// Every voice is in exactly one of its core's free, pending and sounding lists, and the ports count the rest.
void expect_consistent(const Hsyn& h) {
    // A pending voice already counts toward its port. As the ASSERT macros leave only this
    // function, the caller has to ask HasFatalFailure.
    std::uint64_t used = 0;
    for (unsigned v = 0; v < 48; ++v) {
        const unsigned core = v / 24;
        const auto u = static_cast<std::uint8_t>(v);
        const int places =
            h.free_voices[core].contains(u) + h.pending_voices[core].contains(u) + h.sounding_voices[core].contains(u);
        ASSERT_EQ(places, 1) << "voice " << v;
        ASSERT_EQ(h.free_voices[core].contains(u), h.slots[v].free_mark == 255) << "voice " << v;
        used += h.slots[v].free_mark == 0;
    }
    std::uint64_t counted = 0;
    for (const auto& p : h.ports) counted += p.voice_count;
    ASSERT_EQ(counted, used);
}

TEST(SynthStress, RandomMessagesKeepTheVoiceListsConsistent) {
    Spu spu = new_spu();
    Hsyn hsyn = new_hsyn();
    const auto bank =
        support::synth_bank({{SampleShape{.priority = 3, .group = 2, .spu_attributes = 0x1F, .lfo_attributes = 0x33}},
                             {SampleShape{.spu_attributes = 0x2F}, SampleShape{.noise = true}},
                             {SampleShape{.priority = 9, .adsr1 = 0x000F, .adsr2 = 0x0000}}},
                            5);
    for (unsigned port = 0; port < 4; ++port) attach_port_bank(hsyn, port, bank, 0x5010);
    std::mt19937 rng(1234);
    std::uint64_t busiest = 0;
    for (int tick = 0; tick < 3000; ++tick) {
        for (unsigned port = 0; port < 4; ++port) {
            const int count = static_cast<int>(rng() % 12);
            auto& in = hsyn.ports[port].input;
            for (int i = 0; i < count; ++i) {
                // One random number supplies the whole message from separate bits: the channel
                // from bits 0 to 3, data from 8 to 14 and 16 to 22, the kind from 24 up.
                const std::uint32_t r = rng();
                const auto ch = static_cast<std::uint8_t>(r & 0x0F);
                const auto d1 = static_cast<std::uint8_t>((r >> 8) & 0x7F);
                const auto d2 = static_cast<std::uint8_t>((r >> 16) & 0x7F);
                switch ((r >> 24) % 10) {
                    case 0:
                    case 1:
                    case 2:
                    case 3:
                        // The velocity's low bit is forced to 1, as a velocity of 0 would turn the
                        // note-on into a note-off.
                        in.insert(in.end(),
                                  {static_cast<std::uint8_t>(0x90 | ch), d1, static_cast<std::uint8_t>(d2 | 1)});
                        break;
                    case 4: in.insert(in.end(), {static_cast<std::uint8_t>(0x80 | ch), d1}); break;
                    case 5:
                        // The bank has programs 0 to 2, so 3 also tries a selection past its end.
                        in.insert(in.end(), {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(d1 % 4)});
                        break;
                    case 6:
                        // Data values divisible by 13 turn into controllers 120 to 123, which
                        // random values alone would rarely hit.
                        in.insert(in.end(), {static_cast<std::uint8_t>(0xB0 | ch),
                                             static_cast<std::uint8_t>(d1 % 13 == 0 ? 120 + d2 % 4 : d1), d2});
                        break;
                    case 7: in.insert(in.end(), {static_cast<std::uint8_t>(0xE0 | ch), d1, d2}); break;
                    case 8:
                        in.insert(in.end(), {0xFD, static_cast<std::uint8_t>(d1 % 3 == 0 ? 0x10 : d1 % 3 - 1), ch, d1,
                                             d2, static_cast<std::uint8_t>(r & 1 ? 0 : d2), d1});
                        break;
                    // A stray byte puts the parser out of step with the messages: 0xF0, for
                    // example, opens a sysex with no planned end.
                    default: in.push_back(static_cast<std::uint8_t>(r >> 4)); break;
                }
            }
        }
        synth_tick(hsyn, spu);
        for (int f = 0; f < 200; ++f) spu_mix_frame(spu, 0, 0);
        expect_consistent(hsyn);
        if (HasFatalFailure()) return;
        std::uint64_t used = 0;
        for (const auto& p : hsyn.ports) used += p.voice_count;
        busiest = std::max(busiest, used);
    }
    // With fewer than 48 voices in use at once, the run would not have reached stealing with both
    // free lists empty.
    EXPECT_EQ(busiest, 48u) << "the stress should exhaust the voices";
}

}  // namespace
}  // namespace ostwend::audio

namespace ostwend::audio {
namespace {

TEST(VoiceStealing, EffectsOutrankMusicUpToPriority48) {
    // Music ranks at 48 + 16 = 64 or 49 + 16 = 65 against port 0's offset of 64. At 64 the effect
    // may still steal a voice, at 65 it may not.
    for (const std::uint8_t music_priority : {48, 49}) {
        SCOPED_TRACE(static_cast<int>(music_priority));
        Hsyn hsyn = new_hsyn();
        RegisterRecorder rec;
        attach_port_bank(hsyn, 0, support::synth_bank({{SampleShape{}}}), 0x5010);
        hsyn.ports[0].priority_offset = 64;
        const auto music = support::synth_bank({{SampleShape{.priority = music_priority}}});
        // Two ports with 24 notes each fill all 48 voices, so the effect can only get in by
        // stealing.
        for (unsigned port = 1; port <= 2; ++port) {
            attach_port_bank(hsyn, port, music, 0x9000);
            hsyn.ports[port].priority_offset = 16;
            hsyn.ports[port].input = {0xC0, 0x00};
            for (std::uint8_t k = 0; k < 24; ++k) {
                hsyn.ports[port].input.push_back(0x90);
                hsyn.ports[port].input.push_back(static_cast<std::uint8_t>(30 + k));
                hsyn.ports[port].input.push_back(100);
            }
        }
        synth_tick(hsyn, rec);
        ASSERT_TRUE(hsyn.free_voices[0].empty() && hsyn.free_voices[1].empty());
        hsyn.ports[0].input = {0xC0, 0x00, 0x90, 100, 100};
        synth_tick(hsyn, rec);
        EXPECT_EQ(hsyn.ports[0].voice_count, music_priority <= 48 ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ostwend::audio
