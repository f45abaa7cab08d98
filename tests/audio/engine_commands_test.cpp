/*
 * Runs lists of sound commands through apply_sound_requests and checks the state they leave in a
 * SoundEngine: port levels, streams, sequence slots, sound RAM and reverb units. A test builds a
 * fresh engine, sets marks in it that a command should change or spare, runs a list and compares.
 * The archive is built once and shared, and the engines take its tables, so both sides work from
 * the same bank descriptors and sizes. Data for voice streams is passed beside the commands,
 * already read.
 */
#include "audio/engine_commands.hpp"

#include "audio/sound_engine.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/sound/sound_tables.hpp"
#include "support/log_capture.hpp"
#include "support/sequence_events.hpp"
#include "support/sound_bank_builder.hpp"
#include "support/sound_disc.hpp"
#include "support/synth_bank.hpp"

#include <gtest/gtest.h>

namespace ostwend::audio {
namespace {

using data::sound::SoundArchive;

// Built on the first call and then shared as a const object, so the tests need not build it again
// and cannot change it for one another.
const SoundArchive& commands_archive() {
    static const SoundArchive archive = [] {
        const auto& files = support::default_sound_disc_files();
        return SoundArchive{files.sound_archive, files.banks,
                            std::make_shared<const data::sound::SoundTables>(files.tables)};
    }();
    return archive;
}

std::unique_ptr<SoundEngine> commands_engine() {
    data::sound::SoundBank bank;
    bank.hd = *support::synth_bank({{{}}});
    return build_sound_engine(std::move(bank), commands_archive().tables);
}

SoundCommand command_of(SoundCommandKind kind, std::uint64_t target = 0, std::uint32_t word = 0) {
    SoundCommand c;
    c.kind = kind;
    c.target = target;
    c.word = word;
    return c;
}

void run_commands(SoundEngine& engine, std::vector<SoundCommand> commands, PreparedVoiceStreams prepared = {}) {
    apply_sound_requests(engine, commands_archive(), std::move(commands), std::move(prepared));
}

// Every stream of the engine playing, so that a command's stopping shows.
void start_every_stream(SoundEngine& engine) {
    engine.homebrew_music = {.state = StreamPlayerState::Playing, .samples = std::vector<std::int16_t>(8, 100)};
    engine.ambient_noise = start_ambient_noise();
    engine.ping = PingPlayer{.samples = std::vector<std::int16_t>(8, 100), .position = 0};
}

// The three streams show their end in different ways: the music by its state and an empty buffer,
// the noise by its state alone, the ping by an absent optional.
void expect_streams_stopped(const SoundEngine& engine) {
    EXPECT_EQ(engine.homebrew_music.state, StreamPlayerState::Stopped);
    EXPECT_TRUE(engine.homebrew_music.samples.empty());
    EXPECT_EQ(engine.ambient_noise.state, StreamPlayerState::Stopped);
    EXPECT_FALSE(engine.ping.has_value());
}

// The note is the only thing that varies, so sequences made with different notes can be told apart
// by comparing their bytes.
std::vector<std::uint8_t> commands_sequence(std::uint8_t note) {
    return support::sq_sequence(support::SequenceEvents{}.delta(0).event({0x90, note, 100}, 0).end_of_track().bytes());
}

TEST(EngineCommands, LevelsStereoAndOutOfRangeTargets) {
    const auto engine = commands_engine();
    auto level = [](std::uint64_t port, std::uint16_t value) {
        SoundCommand c = command_of(SoundCommandKind::PortLevel, port);
        c.level = value;
        return c;
    };
    SoundCommand master = command_of(SoundCommandKind::MasterVolume);
    master.level = 0x1234;
    // Targets 4 and the largest 64-bit value lie past the last port and must be dropped without
    // touching ports 0, 1 and 3, which keep their starting level of 256.
    run_commands(*engine, {level(2, 77), level(4, 99), level(~0ull, 99), master,
                           command_of(SoundCommandKind::AttachMusicBank, 3)});
    EXPECT_EQ(engine->hsyn.ports[2].level, 77u);
    for (unsigned p : {0u, 1u, 3u}) EXPECT_EQ(engine->hsyn.ports[p].level, 256u) << "port " << p;
    EXPECT_EQ(engine->spu.master_volume, (std::array<std::uint16_t, 2>{0x1234, 0x1234}));

    // The whole word counts, not its low byte: 0x100 has a zero low byte and still selects stereo.
    const struct {
        std::uint32_t word;
        bool mono;
    } stereo[] = {{0, true}, {1, false}, {0x100, false}, {0xFFFFFFFF, false}};
    for (const auto& c : stereo) {
        run_commands(*engine, {command_of(SoundCommandKind::SetStereo, 0, c.word)});
        EXPECT_EQ(engine->hsyn.mono, c.mono) << "word " << c.word;
    }
}

TEST(EngineCommands, ReverbModesRebuildTheUnitsOnlyWithBitZero) {
    const struct {
        std::uint32_t mode;
        bool rebuilt;
    } cases[] = {{1, true}, {3, true}, {0, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const auto engine = commands_engine();
        // Marks in the work memory and the output volume reveal a rebuild, which sets the work to
        // 0 and the volume to 0x3FFF. The mode itself is stored whether or not the units are
        // rebuilt.
        engine->spu.reverb[0].work[10] = 5;
        engine->spu.reverb[1].work[20] = 6;
        engine->spu.reverb[1].output_volume = {1, 2};
        run_commands(*engine, {command_of(SoundCommandKind::SetReverb, 0, c.mode)});
        EXPECT_EQ(engine->spu.reverb_mode, c.mode);
        EXPECT_EQ(engine->spu.reverb[0].work[10], c.rebuilt ? 0 : 5);
        EXPECT_EQ(engine->spu.reverb[1].work[20], c.rebuilt ? 0 : 6);
        EXPECT_EQ(engine->spu.reverb[1].output_volume,
                  (c.rebuilt ? std::array<std::uint16_t, 2>{0x3FFF, 0x3FFF} : std::array<std::uint16_t, 2>{1, 2}));
    }
}

TEST(EngineCommands, LoadsAMusicBankIntoSoundRam) {
    const auto engine = commands_engine();
    start_every_stream(*engine);
    engine->hsyn.ports[1].level = 99;
    const data::sound::BankDescriptor& descriptor = commands_archive().tables->music_tables[15].descriptors[0];
    SoundCommand load = command_of(SoundCommandKind::LoadMusicBank);
    load.bank = descriptor;
    run_commands(*engine, {load});
    ASSERT_NE(engine->music_bank, nullptr);
    EXPECT_EQ(engine->music_bank->extent.offset, static_cast<std::uint64_t>(descriptor.offset));
    const auto& body = engine->music_bank->body;
    // std::equal over an empty range is true, so with an empty body the copy check below would
    // prove nothing.
    ASSERT_FALSE(body.empty());
    const auto at = engine->spu.ram.begin() + engine->music_sample_base;
    EXPECT_TRUE(std::equal(body.begin(), body.end(), at));
    // The base depends only on a fixed gap and the size of the common effects' body, not on the
    // music bank that is loaded.
    EXPECT_EQ(engine->music_sample_base,
              MUSIC_SAMPLE_GAP + commands_archive().tables->common_effects.body_size);
    for (const HsynPort& port : engine->hsyn.ports) EXPECT_EQ(port.level, 0u);
    expect_streams_stopped(*engine);
}

TEST(EngineCommands, AFailedMusicBankLoadOnlyStopsTheStreams) {
    const auto engine = commands_engine();
    auto previous = std::make_shared<const data::sound::SoundBank>();
    engine->music_bank = previous;
    engine->hsyn.ports[1].level = 99;
    start_every_stream(*engine);
    const auto ram = engine->spu.ram;
    support::LogCapture log{std::string{SOUND_BANK_INSTALL_LOG_TARGET}};
    SoundCommand load = command_of(SoundCommandKind::LoadMusicBank);
    // The offset -1 makes the bank's extent invalid, so the load must end with the old bank, the
    // port levels and the sound RAM as they were.
    load.bank = {-1, 10, {0, 0, 0}, 10};
    // The second command sits behind the failing one and sets port 3 to 0, which shows only if the
    // list is not cut off.
    run_commands(*engine, {load, command_of(SoundCommandKind::PortLevel, 3)});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error Lathrim music bank could not be loaded offset=-1 "
                                                    "error=Lathrim sound bank: negative executable extent"});
    EXPECT_EQ(engine->music_bank, previous);
    EXPECT_EQ(engine->hsyn.ports[1].level, 99u);
    EXPECT_EQ(engine->hsyn.ports[3].level, 0u) << "the list goes on after the failure";
    EXPECT_TRUE(engine->spu.ram == ram);
    expect_streams_stopped(*engine);
}

TEST(EngineCommands, AttachFindsEachSlotsSequenceByThePartsPresent) {
    const auto a = commands_sequence(40), c = commands_sequence(50), other = commands_sequence(60);
    auto bank = std::make_shared<data::sound::SoundBank>();
    bank->hd = *support::synth_bank({{{}}});
    // A size of 0 means slot 1 has no part, and sequences holds only the parts present. A slot's
    // index in it is the count of nonzero sizes before its own: slot 2 has one before it, that of
    // a, and so takes sequences[1].
    bank->extent.sq_sizes = {a.size(), 0, c.size()};
    bank->sequences = {a, c};

    auto engine = commands_engine();
    run_commands(*engine, {command_of(SoundCommandKind::AttachMusicBank, 0)});
    EXPECT_EQ(engine->hsyn.ports[1].bank, nullptr) << "no music bank yet";

    engine->music_bank = bank;
    ASSERT_TRUE(install_sequence(engine->slots[1], other, 1));
    run_commands(*engine, {command_of(SoundCommandKind::AttachMusicBank, 0),
                           command_of(SoundCommandKind::AttachMusicBank, 1),
                           command_of(SoundCommandKind::AttachMusicBank, 2)});
    EXPECT_EQ(engine->slots[0].data, a);
    EXPECT_EQ(engine->slots[1].data, other) << "slot 1 has no part: its player is left alone";
    EXPECT_EQ(engine->slots[2].data, c) << "slot 2 takes sequence 1";
    // Slot n plays through port n + 1. Slot 1's port gets the bank as well, though its player was
    // left alone, and the ports point into the shared bank rather than at a copy.
    for (unsigned port = 1; port <= 3; ++port) {
        EXPECT_EQ(engine->hsyn.ports[port].bank.get(), &bank->hd) << "port " << port;
        EXPECT_EQ(engine->hsyn.ports[port].sample_base, engine->music_sample_base);
        EXPECT_EQ(engine->hsyn.ports[port].priority_offset, 16u);
        EXPECT_EQ(engine->hsyn.ports[port].voice_limit, 32u);
    }

    // A presence word without a sequence behind it is a no-op for the player.
    bank->sequences = {a};
    // sq_sizes still announces a part for slot 2, but its index 1 is now past the end of
    // sequences, so the attach must not read there.
    engine = commands_engine();
    engine->music_bank = bank;
    ASSERT_TRUE(install_sequence(engine->slots[2], other, 2));
    run_commands(*engine, {command_of(SoundCommandKind::AttachMusicBank, 2)});
    EXPECT_EQ(engine->slots[2].data, other);
}

TEST(EngineCommands, VoiceStreamsStartOnceAndTheirDataIsReleased) {
    const auto engine = commands_engine();
    auto start = [](std::int32_t size, std::uint32_t volume) {
        SoundCommand c = command_of(SoundCommandKind::StartVoiceStream);
        c.voice = {"VOICE/FOOD.BIN", 0, size, volume};
        return c;
    };
    const std::vector<std::uint8_t> first(32'768, 1), second(32'768, 2);
    // Both starts are in one list with data for each. The first wins, and the second changes
    // neither the bytes nor the volume, whose high half 0x1111 goes to index 0 and low half 0x2222
    // to index 1.
    run_commands(*engine, {start(32'768, 0x11112222), start(32'768, 0x33334444)}, {first, second});
    ASSERT_TRUE(engine->external_stream.has_value());
    EXPECT_EQ(engine->external_stream->bytes, first);
    EXPECT_EQ(engine->spu.input_volume, (std::array<std::uint16_t, 2>{0x1111, 0x2222}));

    run_commands(*engine, {start(32'768, 0x55556666)}, {second});
    EXPECT_EQ(engine->external_stream->bytes, first) << "a stream that plays keeps playing";

    run_commands(*engine, {command_of(SoundCommandKind::StopVoiceStream)});
    EXPECT_FALSE(engine->external_stream.has_value());
    EXPECT_EQ(engine->spu.input_volume, (std::array<std::uint16_t, 2>{0, 0}));

    engine->spu.input_volume = {7, 7};
    run_commands(*engine, {command_of(SoundCommandKind::StopVoiceStream)});
    EXPECT_EQ(engine->spu.input_volume, (std::array<std::uint16_t, 2>{0, 0})) << "cleared without a stream too";

    // None of these may start a stream or write the volume 0x7FFF. The last is one byte short of
    // the 16,384 that a stream of this size needs at its start.
    const struct {
        const char* name;
        PreparedVoiceStreams prepared;
    } nothing[] = {
        {"no data read", {std::nullopt}},
        {"the list is short", {}},
        {"fewer bytes than the first window", {std::vector<std::uint8_t>(16'383, 1)}},
    };
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.name);
        run_commands(*engine, {start(16'384, 0x7FFF7FFF)}, c.prepared);
        EXPECT_FALSE(engine->external_stream.has_value());
        EXPECT_EQ(engine->spu.input_volume, (std::array<std::uint16_t, 2>{0, 0}));
    }
}

TEST(EngineCommands, StopAllStopsTheStreamsAndEverySlot) {
    const auto engine = commands_engine();
    start_every_stream(*engine);
    ASSERT_TRUE(install_sequence(engine->slots[0], commands_sequence(40), 0));
    run_commands(*engine, {command_of(SoundCommandKind::StartSlot, 0)});
    // Without a slot that really plays, the cleared flag below would prove nothing.
    ASSERT_NE(engine->slots[0].flags & SLOT_PLAYING, 0u);
    run_commands(*engine, {command_of(SoundCommandKind::StopAll), command_of(SoundCommandKind::SelectionState, 0, 5)});
    expect_streams_stopped(*engine);
    EXPECT_EQ(engine->slots[0].flags & SLOT_PLAYING, 0u);
    EXPECT_EQ(engine->sequencer_control.active[0], 0u);
    for (const HsynPort& port : engine->hsyn.ports) EXPECT_EQ(port.level, 0u);
}

}  // namespace
}  // namespace ostwend::audio
