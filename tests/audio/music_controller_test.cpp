/*
 * Checks the music controller by comparing the exact list of sound commands that each call emits,
 * since the order of commands is part of the contract. A test starts music from a cue or a packed
 * selector against synthetic tables, then feeds the controller frames, events or variant changes.
 * Levels, fades, pending resets and the voice queue live in the controller between calls, so many
 * tests run one frame first to drain what the start left behind. Wherever a fade is involved, its
 * numbers are in 1/256 of a port level.
 */
#include "audio/music_controller.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ostwend::audio {
namespace {

using data::NativeFloat;
using data::sound::BankDescriptor;
using data::sound::SequenceParams;
using data::sound::SoundTables;
using K = SoundCommandKind;
using Commands = std::vector<SoundCommand>;

// These small builders make the expected commands. Fields that are not named keep their defaults,
// so an expectation spells out just what matters for its kind of command.
SoundCommand cmd(K kind, std::uint64_t target = 0) { return {.kind = kind, .target = target}; }
SoundCommand level(std::uint64_t port, std::uint16_t value) { return {.kind = K::PortLevel, .target = port, .level = value}; }
SoundCommand word(K kind, std::uint32_t value) { return {.kind = kind, .word = value}; }
SoundCommand load(const BankDescriptor& bank) { return {.kind = K::LoadMusicBank, .bank = bank}; }

// Entry i of table t is the bank at offset 1000 t + i, with the given parts (1 to 3) and part levels.
BankDescriptor bank_of(std::size_t table, std::size_t index, int parts = 3) {
    // The offset identifies the bank as long as the index stays below 1000: table 15 entry 3 gives
    // 15003. A matching load command therefore proves which table and entry were chosen. A part
    // that is absent has a sequence size of 0.
    return {.offset = static_cast<std::int32_t>(1000 * table + index),
            .hd_size = 64,
            .sq_sizes = {100, parts > 1 ? 100 : 0, parts > 2 ? 100 : 0},
            .body_size = 16};
}

SequenceParams params_of(std::uint16_t l0, std::uint16_t l1, std::uint16_t l2) {
    // Part i carries the numbers i and i + 1 beside its level. The expectations below follow the
    // same pairing: part i is started and stopped as slot i, while its level goes to port i + 1.
    // Port 0 stands apart from the parts.
    return {.parts = {{{0, 1, l0}, {1, 2, l1}, {2, 3, l2}}}};
}

// Every table holds 20 entries of three parts at levels 200, 180 and 160, without flags; table 16 entry 0 has
// no bank.
SoundTables music_tables() {
    SoundTables t;
    for (std::size_t table = 0; table < t.music_tables.size(); ++table)
        for (std::size_t i = 0; i < 20; ++i) {
            t.music_tables[table].descriptors.push_back(bank_of(table, i));
            t.music_tables[table].sequence_params.push_back(params_of(200, 180, 160));
            t.music_tables[table].flags.push_back(0);
        }
    // An offset of -1 marks the missing bank. The packed selector of an unlisted kind falls back
    // to this entry, which is how that case ends up loading nothing.
    t.music_tables[16].descriptors[0].offset = -1;
    return t;
}

// Holds one controller and its own copy of the tables, so a test may edit entries before the start
// that reads them. Each helper returns the commands of that one call, while the state in c carries
// on from call to call. Frames, events and variant changes do not receive the tables; they work
// from what the start stored in c.
struct Controller {
    SoundTables tables = music_tables();
    MusicController c;

    Commands entry(data::sound::MusicCue cue) {
        Commands out;
        start_music_entry(c, tables, cue, out);
        return out;
    }
    Commands packed(std::uint64_t selector) {
        Commands out;
        start_music_packed(c, tables, selector, out);
        return out;
    }
    Commands frame() {
        Commands out;
        music_controller_frame(c, out);
        return out;
    }
    Commands event(MusicEvent e) {
        Commands out;
        music_event_parts(c, e, out);
        return out;
    }
    // Takes the distance as raw float bits, so that a test can pass an exact pattern, including
    // infinity.
    Commands variant(std::uint32_t v, std::uint32_t x_bits) {
        Commands out;
        switch_music_variant(c, v, NativeFloat{x_bits}, out);
        return out;
    }
};

// Keeps the order of emission and leaves out every other command. The order matters to the
// callers: {2, 0} and {0, 2} are different results.
std::vector<std::uint64_t> started_slots(const Commands& commands) {
    std::vector<std::uint64_t> out;
    for (const SoundCommand& c : commands)
        if (c.kind == K::StartSlot) out.push_back(c.target);
    return out;
}

// A full start resets before and after loading the bank, attaches the parts, sets the four port
// levels, and then sends the level of the chosen part once more just before starting its slot.
TEST(MusicEntry, StartsWithResetBankPartsLevelsAndOnePart) {
    Controller m;
    const Commands got = m.entry({.kind = 1, .group = 0, .entry = 3, .parameter = 0});
    const BankDescriptor bank = bank_of(15, 3);
    EXPECT_EQ(got, (Commands{cmd(K::StopAll), load(bank), cmd(K::StopAll), cmd(K::AttachMusicBank, 0),
                             cmd(K::AttachMusicBank, 1), cmd(K::AttachMusicBank, 2), level(0, 256), level(1, 200),
                             level(2, 180), level(3, 160), level(1, 200), cmd(K::StartSlot, 0)}));
    EXPECT_EQ(m.c.part_count, 3u);
    EXPECT_EQ(m.c.state, 1u);
    EXPECT_TRUE(m.c.music_active);
    EXPECT_TRUE(m.c.started);
    // A part state of 1 means on and -1 means not turned on since the start. Other tests also show
    // 0, for a part that was on and has been stopped.
    EXPECT_EQ(m.c.part_states, (std::array<std::int32_t, 3>{1, -1, -1}));
    // The two reverb commands are held back until the next frame and sent once, so the frame after
    // that is empty.
    EXPECT_EQ(m.frame(), (Commands{word(K::SetReverb, 0), word(K::SetReverb, 1)})) << "reverb after the restart";
    EXPECT_TRUE(m.frame().empty());
}

// A part's level is scaled by the BGM level over 256. In the last case 200 x 128 / 256 gives 100,
// while a BGM level of 256 leaves table levels as they are.
TEST(MusicEntry, CueSelectsTableEntryPartAndLevels) {
    const struct {
        const char* name;
        data::sound::MusicCue cue;
        std::uint32_t bgm;
        std::optional<BankDescriptor> bank;  // none: nothing happens
        std::uint64_t part_on;
        std::uint16_t part_level;
    } cases[] = {
        {"kind 2 is table 13", {2, 0, 4, 0}, 256, bank_of(13, 4), 0, 200},
        {"kind 3 takes its group's table", {3, 11, 1, 0}, 256, bank_of(11, 1), 0, 200},
        {"kind 3 beyond group 11", {3, 12, 1, 0}, 256, std::nullopt, 0, 0},
        {"kind 4 is table 12", {4, 0, 0, 0}, 256, bank_of(12, 0), 0, 200},
        {"kind 5 is table 17", {5, 0, 0, 0}, 256, bank_of(17, 0), 0, 200},
        {"kind 6 is table 18", {6, 0, 0, 0}, 256, bank_of(18, 0), 0, 200},
        {"kind 7 is table 14", {7, 0, 0, 0}, 256, bank_of(14, 0), 0, 200},
        {"kind 8 is no table", {8, 0, 0, 0}, 256, std::nullopt, 0, 0},
        {"entry past the table", {1, 0, 20, 0}, 256, std::nullopt, 0, 0},
        {"parameter 27 turns on part 1", {1, 0, 0, 27}, 256, bank_of(15, 0), 1, 180},
        {"parameter 7 turns on part 1", {1, 0, 0, 7}, 256, bank_of(15, 0), 1, 180},
        {"parameter 47 turns on part 1", {1, 0, 0, 47}, 256, bank_of(15, 0), 1, 180},
        {"BGM 128 halves level 200", {1, 0, 0, 0}, 128, bank_of(15, 0), 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller m;
        m.c.bgm_level = c.bgm;
        // The copy lets the rejected cues prove that they change no state at all, beyond emitting
        // no commands.
        const MusicController before = m.c;
        const Commands got = m.entry(c.cue);
        if (!c.bank) {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(m.c, before);
            continue;
        }
        // Guards the fixed positions read below: the load follows the first StopAll, and the
        // chosen part's level and start are the last two commands.
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[1], load(*c.bank));
        EXPECT_EQ(got[got.size() - 2], level(c.part_on + 1, c.part_level));
        EXPECT_EQ(got.back(), cmd(K::StartSlot, c.part_on));
    }
}

// Two ways in which a descriptor limits a start: a header size of 0 makes the whole cue do
// nothing, and a sequence size of 0 leaves that part without an attached bank and lowers the part
// count.
TEST(MusicEntry, MissingPartsAreNotInstalledAndBanksWithoutHeaderAreIgnored) {
    Controller m;
    m.tables.music_tables[15].descriptors[0] = bank_of(15, 0, 1);
    m.tables.music_tables[15].descriptors[1].hd_size = 0;
    EXPECT_TRUE(m.entry({.kind = 1, .entry = 1}).empty());
    const Commands got = m.entry({.kind = 1, .entry = 0});
    EXPECT_EQ(std::ranges::count(got, cmd(K::AttachMusicBank, 0)), 1);
    EXPECT_EQ(std::ranges::count_if(got, [](const SoundCommand& c) { return c.kind == K::AttachMusicBank; }), 1);
    EXPECT_EQ(m.c.part_count, 1u);
    Commands out;
    // Turning on a part at or above the part count is ignored without a command. Here the count is
    // 1, so part 1 is already out of range.
    set_part_playing(m.c, 1, false, true, out);
    EXPECT_TRUE(out.empty()) << "part 1 is beyond the part count";
}

// The low byte of the selector is the kind, and the kind decides how the other bits are read. For
// kind 4, 0x010504 means table 5 from byte 1 and index 1 from byte 2. For kind 3, 0x010203 takes 2
// from byte 1 and adds 6 for bit 16, giving index 8. For kind 6, 0x00100006 takes index 16 from
// the bits above the low word.
TEST(MusicPacked, SelectorChoosesTableIndexStateAndVariant) {
    const struct {
        const char* name;
        std::uint64_t selector;
        std::uint8_t flag_at_entry;  // the entry's variant code
        std::optional<BankDescriptor> bank;
        std::uint32_t state;
        std::uint32_t mark;
        std::uint32_t variant;
        bool switchable;
        std::uint32_t arrangement;
    } cases[] = {
        {"kind 1", 0x01, 0, bank_of(15, 0), 1, 1, 0, false, 0},
        {"kind 2", 0x02, 4, bank_of(14, 0), 7, 7, 0, false, 0},
        {"kind 3 with byte 1", 0x0203, 0, bank_of(13, 2), 2, 2, 0, false, 3},
        {"kind 3 with bit 16", 0x010203, 0, bank_of(13, 8), 2, 2, 0, false, 3},
        {"kind 3 without byte 1", 0x03, 0, bank_of(13, 0), 2, 2, 0, false, 1},
        {"kind 4 with bit 24", 0x01000004, 0, bank_of(11, 0), 3, 3, 0, false, 0},
        {"kind 4 by table and index", 0x010504, 4, bank_of(5, 1), 3, 3, 4, true, 0},
        {"kind 4 with table 12", 0x010C04, 0, std::nullopt, 3, 3, 255, false, 0},
        {"kind 5", 0x0105, 2, bank_of(12, 1), 4, 4, 2, false, 0},
        {"kind 6 with 16", 0x00100006, 0, bank_of(17, 16), 5, 5, 0, false, 2},
        {"kind 6 with high word 2", 0x0000000200030006, 7, bank_of(17, 3), 5, 5, 1, false, 0},
        {"kind 6 switchable", 0x00030006, 4, bank_of(17, 3), 5, 5, 0, true, 0},
        {"kind 6 keeps its code", 0x00030006, 9, bank_of(17, 3), 5, 5, 9, false, 0},
        {"kind 6 past the table", 0x00400006, 0, std::nullopt, 5, 5, 255, false, 0},
        {"any other kind: table 16 without a bank", 0x09, 0, std::nullopt, 0, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller m;
        // Every entry of every table gets the same code, so the expected variant depends on the
        // selector alone. Code 4 makes both kind 4 and kind 6 switchable, but kind 4 keeps variant
        // 4 while kind 6 ends with variant 0. An index or table that cannot be used gives variant
        // 255.
        for (auto& table : m.tables.music_tables) table.flags.assign(20, c.flag_at_entry);
        const Commands got = m.packed(c.selector);
        ASSERT_GE(got.size(), 4u);
        EXPECT_EQ(got[0], cmd(K::StopAll)) << "the reset pending of the start";
        EXPECT_EQ(got[1], word(K::SelectionState, c.mark));
        EXPECT_EQ(got[2], word(K::SetVariantWord, c.variant));
        EXPECT_EQ(m.c.variant, c.variant);
        EXPECT_EQ(m.c.switchable, c.switchable);
        EXPECT_EQ(m.c.arrangement, c.arrangement);
        if (c.bank) {
            EXPECT_EQ(got[3], load(*c.bank));
            EXPECT_EQ(m.c.state, c.state);
            EXPECT_EQ(m.c.part_count, 3u);
        } else {
            // Without a bank the selection mark and variant word are still announced, but no part
            // is attached and the only level sent is that of port 0.
            EXPECT_EQ(got.size(), 4u);
            EXPECT_EQ(got[3], level(0, 256));
            EXPECT_EQ(m.c.part_count, 0u);
        }
    }
}

// Unlike a cue start, a packed start sends no second StopAll and no StartSlot, so all part states
// stay at -1 until an event or a variant change turns a part on. At BGM level 128 the table levels
// 200 and 160 become 100 and 80; part 1 would get 90, but state 3 holds it at 0.
TEST(MusicPacked, ShortScriptInstallsAndLevelsWithoutStartingAPart) {
    Controller m;
    m.c.bgm_level = 128;
    const Commands got = m.packed(0x010504);
    EXPECT_EQ(got, (Commands{cmd(K::StopAll), word(K::SelectionState, 3), word(K::SetVariantWord, 0), load(bank_of(5, 1)),
                             cmd(K::AttachMusicBank, 0), cmd(K::AttachMusicBank, 1), cmd(K::AttachMusicBank, 2),
                             level(0, 256), level(1, 100), level(2, 0), level(3, 80)}))
        << "state 3 starts part 1's port at level 0";
    EXPECT_EQ(m.c.part_states, (std::array<std::int32_t, 3>{-1, -1, -1}));
    EXPECT_TRUE(m.frame().empty()) << "a short start leaves no reverb reset";
}

// While music is active the parts take turns, one level per frame, so each port gets 10 of the 20
// steps. Otherwise both ports are updated in every frame.
TEST(MusicFades, FadeOutAlternatesWhileActiveAndEndsWithAStop) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "music active" : "music stopped");
        Controller m;
        // Level 256 gives the fade a start of 256 x 256 = 65536, and the two-part bank keeps the
        // third part out of the fade.
        m.tables.music_tables[15].sequence_params[0] = params_of(256, 256, 256);
        m.tables.music_tables[15].descriptors[0] = bank_of(15, 0, 2);
        m.entry({.kind = 1});
        m.frame();
        Commands on;
        // Part 1 is turned on as well, so that the end of the fade has two slots to stop. The
        // commands of this call are of no interest here.
        set_part_playing(m.c, 1, false, true, on);
        m.c.music_active = active;
        fade_out_parts(m.c, 20);
        // The step is 65536 / 20 = 3276, rounded down. After one frame the level is 62260, sent as
        // 243; after two it is 58984, sent as 230. After 20 steps 16 is left over, which is sent
        // as 0.
        EXPECT_EQ(m.c.fades[0], (PartFade{.step = 3276, .frames_left = 20, .level = 65536, .target = 0, .mode = 3}));
        std::array<std::vector<std::uint16_t>, 3> sent;
        for (int f = 0; f < 20; ++f)
            for (const SoundCommand& c : m.frame()) {
                ASSERT_EQ(c.kind, K::PortLevel);
                sent[c.target].push_back(c.level);
            }
        if (active) {
            EXPECT_EQ(sent[1].size(), 10u);
            EXPECT_EQ(sent[2].size(), 10u);
            EXPECT_EQ((std::vector<std::uint16_t>(sent[1].begin(), sent[1].begin() + 2)), (std::vector<std::uint16_t>{230, 204}));
            EXPECT_EQ((std::vector<std::uint16_t>(sent[2].begin(), sent[2].begin() + 2)), (std::vector<std::uint16_t>{243, 217}));
            EXPECT_EQ(sent[1].back(), 0);
            // Part 1 has its turn in the odd frames, so its last level comes from frame 19: 65536
            // - 19 x 3276 = 3292, which is 12 when divided by 256. The remaining drop to 0 comes
            // with the closing frame below.
            EXPECT_EQ(sent[2].back(), 12);
        } else {
            EXPECT_EQ(sent[1].size(), 20u);
            EXPECT_EQ((std::vector<std::uint16_t>(sent[1].begin(), sent[1].begin() + 4)),
                      (std::vector<std::uint16_t>{243, 230, 217, 204}));
            EXPECT_EQ(sent[1], sent[2]);
            EXPECT_EQ(sent[1].back(), 0);
        }
        // The stop comes one frame after the last step. That frame sends level 0 to both ports
        // even when the parts were taking turns, and puts each level ahead of its stop.
        EXPECT_EQ(m.frame(), (Commands{level(1, 0), cmd(K::StopSlot, 0), level(2, 0), cmd(K::StopSlot, 1)}));
        EXPECT_EQ(m.c.part_states, (std::array<std::int32_t, 3>{0, 0, -1}));
        EXPECT_TRUE(m.frame().empty());
    }
}

// The division is exact here: 100 x 256 = 25600 over 8 frames is 3200 a frame, so all three levels
// reach 0 with nothing left over. Parts that were never turned on fade too, but get no StopSlot.
TEST(MusicFades, EightFrameFadeOfLevelOneHundred) {
    Controller m;
    m.tables.music_tables[15].sequence_params[0] = params_of(100, 100, 100);
    m.entry({.kind = 1});
    m.c.music_active = false;
    fade_out_parts(m.c, 8);
    for (const PartFade& f : m.c.fades)
        EXPECT_EQ(f, (PartFade{.step = 3200, .frames_left = 8, .level = 25600, .target = 0, .mode = 3}));
    for (int f = 0; f < 8; ++f) m.frame();
    EXPECT_EQ(m.c.port_levels, (std::array<std::uint16_t, 4>{256, 0, 0, 0}));
    EXPECT_EQ(m.frame(), (Commands{level(1, 0), cmd(K::StopSlot, 0), level(2, 0), level(3, 0)}))
        << "only the part that was on is stopped";
    EXPECT_EQ(m.c.fades[2].mode, 0);
}

// All three kinds of pending work are raised together to fix their order within a frame: part
// levels, then port 0, then the reset. The part levels are halved by BGM level 128, and port 0
// takes the SE level of 64 as it is. Each flag is used up by that frame, so the next one is empty.
TEST(MusicFrame, ChangedLevelsAndResetsFollowInOrder) {
    Controller m;
    m.entry({.kind = 1});
    m.frame();
    m.c.bgm_level = 128;
    m.c.bgm_changed = true;
    m.c.se_level = 64;
    m.c.se_changed = true;
    m.c.reset_pending = true;
    EXPECT_EQ(m.frame(), (Commands{level(1, 100), level(2, 90), level(3, 80), level(0, 64), cmd(K::StopAll)}));
    EXPECT_TRUE(m.frame().empty());
}

// The engine side of the voice queue, as the engine executes it: a start while a stream plays is dropped.
struct FakeVoiceEngine {
    // Only a stop command clears this; the fake has no notion of a line that ends by itself.
    std::optional<VoiceStreamRequest> playing;
    std::vector<VoiceStreamRequest> started;
    void apply(const Commands& commands) {
        for (const SoundCommand& c : commands) {
            if (c.kind == K::StopVoiceStream) playing.reset();
            if (c.kind == K::StartVoiceStream && !playing) {
                playing = c.voice;
                started.push_back(c.voice);
            }
        }
    }
};

// One frame drains both queue bytes, first byte first. The queue holds actions and not requests,
// so two starts send the same request twice. A start without a file is dropped, yet it is still
// removed from the queue.
TEST(MusicVoiceQueue, QueuedLinesReachTheEngineInQueueOrder) {
    const VoiceStreamRequest line{.path = "VOICE/FOOD.BIN", .offset = 0x800, .size = 4000, .volume = 0x6FFF6FFF};
    const SoundCommand start{.kind = K::StartVoiceStream, .voice = line};
    const struct {
        const char* name;
        std::array<std::uint8_t, 2> queue;
        bool has_file;
        Commands expected;
    } cases[] = {
        {"stop then start", {VOICE_QUEUE_STOP, VOICE_QUEUE_START}, true, {cmd(K::StopVoiceStream), start}},
        {"start then stop", {VOICE_QUEUE_START, VOICE_QUEUE_STOP}, true, {start, cmd(K::StopVoiceStream)}},
        {"two starts of the one request", {VOICE_QUEUE_START, VOICE_QUEUE_START}, true, {start, start}},
        {"a start without a file", {VOICE_QUEUE_START, VOICE_QUEUE_EMPTY}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller m;
        m.c.voice_request = c.has_file ? line : VoiceStreamRequest{};
        m.c.voice_queue = c.queue;
        m.c.queue_changed = true;
        EXPECT_EQ(m.frame(), c.expected);
        EXPECT_EQ(m.c.voice_queue, (std::array<std::uint8_t, 2>{0, 0}));
        EXPECT_FALSE(m.c.queue_changed);
        EXPECT_TRUE(m.frame().empty());
    }

    // The controller does not filter the repeated start; the engine is what ignores it. A stop
    // queued for a later frame then ends the line.
    Controller m;
    FakeVoiceEngine engine;
    m.c.voice_request = line;
    m.c.voice_queue = {VOICE_QUEUE_START, VOICE_QUEUE_START};
    m.c.queue_changed = true;
    engine.apply(m.frame());
    EXPECT_EQ(engine.started, std::vector<VoiceStreamRequest>{line}) << "the second start finds the line playing";
    m.c.voice_queue = {VOICE_QUEUE_STOP, VOICE_QUEUE_EMPTY};
    m.c.queue_changed = true;
    engine.apply(m.frame());
    EXPECT_FALSE(engine.playing);
}

// The order of slots is part of the expectation. In state 2 numbers 1 and 3 start slot 2 before
// slot 0, whereas state 3 with variant 1 starts slot 0 before slot 2.
TEST(MusicEvents, StateSelectsThePartsTurnedOn) {
    const struct {
        const char* name;
        std::uint32_t state;
        std::uint32_t variant;
        MusicEvent event;
        std::vector<std::uint64_t> slots;
        std::uint32_t arrangement;
    } cases[] = {
        {"state 1", 1, 0, {.code = 0}, {0}, 0},
        {"state 1, code 27", 1, 0, {.code = 27}, {1}, 0},
        {"state 2, number 4", 2, 0, {.number = 4}, {0}, 0},
        {"state 2, number 1", 2, 0, {.number = 1}, {2, 0}, 0},
        {"state 2, number 3", 2, 0, {.number = 3}, {2, 0}, 0},
        {"state 2, number 0", 2, 0, {.number = 0}, {0}, 1},
        {"state 2, number 0, extra 1", 2, 0, {.number = 0, .extra = 1}, {2, 0}, 1},
        {"state 2, number 2, extra 1", 2, 0, {.number = 2, .extra = 1}, {2, 0}, 0},
        {"state 3, variant 1", 3, 1, {}, {0, 2}, 0},
        {"state 5, variant 2", 5, 2, {}, {2}, 0},
        {"state 5, variant 3", 5, 3, {}, {}, 0},
        {"state 4 without flag", 4, 0, {}, {}, 0},
        {"state 4 with flag", 4, 0, {.flag = true}, {0}, 0},
        {"state 6", 6, 0, {}, {}, 0},
        {"state 7", 7, 0, {}, {}, 0},
        {"state 0", 0, 1, {}, {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Controller m;
        // Parameter 7 starts part 1 rather than part 0, and the call below switches it off again.
        // This leaves a loaded bank with three parts, none of them on, so every part that the
        // event turns on shows up as a StartSlot.
        m.entry({.kind = 1, .parameter = 7});
        m.frame();
        Commands off;
        set_part_playing(m.c, 1, false, false, off);
        ASSERT_EQ(off, (Commands{cmd(K::StopSlot, 1)}));
        // The cue start has set this flag, so it is cleared to let the check at the end tell
        // whether the event itself marks the music as started.
        m.c.started = false;
        m.c.state = c.state;
        m.c.variant = c.variant;
        EXPECT_EQ(started_slots(m.event(c.event)), c.slots);
        EXPECT_EQ(m.c.arrangement, c.arrangement);
        // State 5 marks the music as started even when its variant turns no part on, as with
        // variant 3.
        EXPECT_EQ(m.c.started, !c.slots.empty() || c.state == 5);
    }
}

// The level rises from 0 at distance 0 to 128 at 3500 and falls back to 0 at 7000, where it stays;
// negative distances also give 0. At 5250 the remaining 1750 to the far end gives 64, the same as
// at 1750 on the near side. Fractions are cut off: 2600 / 70 x 2.56 is about 95.09 and gives 95.
TEST(MusicVariant, LevelFromDistance) {
    const struct {
        std::uint32_t x;
        std::uint16_t level;
    } cases[] = {
        {0x455AC000, 128},  // 3500
        {0x44DAC000, 64},   // 1750
        {0x45A41000, 64},   // 5250
        {0x00000000, 0},
        {0x45DAC000, 0},    // 7000
        {0x460CA000, 0},    // 9000
        {0xC2C80000, 0},    // -100
        {0x45228000, 95},   // 2600: 37.14 x 2.56
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(variant_level_from_distance(NativeFloat{c.x}), c.level);
    }
}

TEST(MusicVariant, SwitchesOnlySwitchableMusicAndFadesTheOtherPart) {
    Controller m;
    m.packed(0x00100006);  // state 5, arrangement 2
    m.frame();
    EXPECT_TRUE(m.variant(2, 0x455AC000).empty()) << "only variants 0 and 1";
    EXPECT_TRUE(m.variant(0, 0x7F800000).empty()) << "an infinite distance";
    // The packed start left part 0 off, so the first switch has to start it. Its port goes to 0
    // before the start and receives the distance level afterwards.
    EXPECT_EQ(m.variant(0, 0x455AC000),
              (Commands{level(1, 0), cmd(K::StartSlot, 0), word(K::SetVariantWord, 0), level(1, 128)}));
    EXPECT_TRUE(m.variant(0, 0x455AC000).empty()) << "the level did not change";
    EXPECT_EQ(m.variant(0, 0x44DAC000), (Commands{level(1, 64)}));
    // Distance sets the level for variant 0 alone: part 1 comes up at 256 although the distance is
    // still 1750. Part 0 fades out from its current level of 64, so the fade starts at 64 x 256 =
    // 16384 and drops by 16384 / 30 = 546 a frame.
    EXPECT_EQ(m.variant(1, 0x44DAC000), (Commands{level(2, 256), cmd(K::SwitchVariant)}));
    EXPECT_EQ(m.c.part_states[1], 1);
    EXPECT_EQ(m.c.fades[0], (PartFade{.step = 546, .frames_left = 30, .level = 16384, .target = 0, .mode = 3}));
    EXPECT_TRUE(m.variant(1, 0x44DAC000).empty());
    EXPECT_EQ(m.variant(0, 0x455AC000), (Commands{cmd(K::SwitchVariant), level(1, 128)}));

    // The flags are 0 for both controllers, so neither has switchable set. What lets the first one
    // react is arrangement 2, which index 16 gave it; index 3 leaves the arrangement at 0 and the
    // call does nothing.
    Controller other;
    other.packed(0x00030006);  // state 5, arrangement 0
    EXPECT_TRUE(other.variant(0, 0x455AC000).empty());
}

TEST(MusicFrame, VoiceMuteSwitchesSwitchableMusicToPartOne) {
    Controller m;
    for (auto& table : m.tables.music_tables) table.flags.assign(20, 4);
    m.packed(0x0504);  // state 3, switchable
    m.c.music_active = true;
    m.event({.flag = true});  // variant 4 turns no part on, but marks the music started
    ASSERT_TRUE(m.c.started);
    Commands on;
    // Part 0 is turned on by hand because the event started none. With part 0 playing and no mute
    // set, the controller has nothing to change, which the empty frame confirms.
    set_part_playing(m.c, 0, false, true, on);
    EXPECT_TRUE(m.frame().empty());
    m.c.voice_muted = true;
    const Commands first = m.frame();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], cmd(K::SwitchVariant));
    EXPECT_EQ(m.c.current_part, 1u);
    // Mode 3 is the fade that ends with a stop, as in the fade-out tests. The incoming part 1
    // instead heads for 180, its table level at full BGM level.
    EXPECT_EQ(m.c.fades[0].mode, 3);
    EXPECT_EQ(m.c.fades[1].target, 180);
    Commands all = first;
    // Thirty more frames carry both fades to their end. Collecting everything lets the checks show
    // that slot 0 is stopped exactly once and that the last command leaves port 2 at 180.
    for (int f = 0; f < 30; ++f) {
        const Commands more = m.frame();
        all.insert(all.end(), more.begin(), more.end());
    }
    EXPECT_EQ(all.back(), level(2, 180));
    EXPECT_EQ(std::ranges::count(all, cmd(K::StopSlot, 0)), 1);
    EXPECT_EQ(m.c.part_states, (std::array<std::int32_t, 3>{0, 1, -1}));
    EXPECT_TRUE(m.frame().empty()) << "the parts now match the mute";
}

}  // namespace
}  // namespace ostwend::audio
