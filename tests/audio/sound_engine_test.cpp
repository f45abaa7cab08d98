/*
 * Exercises the engine over a small synthetic bank: how it is built, when it ticks, how queued
 * messages reach a port, and how the extra streams are mixed and dropped. Each test makes a fresh
 * engine, sets its state directly or through apply_sound_requests, then renders and inspects
 * output and state. The timing checks rest on a tick every 200.016 frames, so queued messages stay
 * queued for the first 200.
 */
#include "audio/sound_engine.hpp"

#include "audio/engine_commands.hpp"
#include "data/sound/sound_bank.hpp"
#include "data/sound/sound_tables.hpp"
#include "support/log_capture.hpp"
#include "support/synth_bank.hpp"

#include <gtest/gtest.h>

namespace ostwend::audio {
namespace {

// An engine over a synthetic effect bank of three programs and empty sound tables.
std::unique_ptr<SoundEngine> engine_with_bank(std::vector<std::uint8_t> body = {}) {
    data::sound::SoundBank bank;
    bank.hd = *support::synth_bank({{{}}, {{}}, {{}}});
    bank.body = std::move(body);
    return build_sound_engine(std::move(bank), std::make_shared<const data::sound::SoundTables>());
}

// Interleaves the two levels, left first, so n frames give 2n samples. Constant levels keep each
// expected mix down to simple arithmetic.
std::vector<std::int16_t> engine_constant_samples(std::size_t frames, std::int16_t left, std::int16_t right) {
    std::vector<std::int16_t> samples;
    for (std::size_t f = 0; f < frames; ++f) {
        samples.push_back(left);
        samples.push_back(right);
    }
    return samples;
}

TEST(SoundEngine, BuildsWithTheEffectBankOnPortZero) {
    // Ten bytes more than fit between the effect base and the end of sound RAM, so the copy has to
    // cut the body short.
    std::vector<std::uint8_t> body(SPU_RAM_BYTES - EFFECT_SAMPLE_BASE + 10);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto engine = engine_with_bank(body);
    EXPECT_EQ(engine->spu.ram[EFFECT_SAMPLE_BASE - 1], 0);
    EXPECT_TRUE(std::equal(engine->spu.ram.begin() + EFFECT_SAMPLE_BASE, engine->spu.ram.end(), body.begin()))
        << "the body is copied up to the end of sound RAM and no further";
    const HsynPort& port = engine->hsyn.ports[0];
    ASSERT_NE(port.bank, nullptr);
    EXPECT_EQ(port.bank->programs.size(), 3u);
    EXPECT_EQ(port.sample_base, EFFECT_SAMPLE_BASE);
    EXPECT_EQ(port.priority_offset, 64u);
    EXPECT_EQ(port.voice_limit, 16u);
    EXPECT_EQ(port.level, 256u);
    EXPECT_EQ(engine->homebrew_music.state, StreamPlayerState::Stopped);
    EXPECT_EQ(engine->ambient_noise.state, StreamPlayerState::Stopped);
    EXPECT_FALSE(engine->ping || engine->external_stream || engine->music_bank);
    // The silence has to hold across nine ticks, the last of them at frame 1,801.
    for (int f = 0; f < 2000; ++f) ASSERT_EQ(render_audio_frame(*engine), (RenderedFrame{0, 0})) << "frame " << f;
}

TEST(SoundEngine, TicksEvery200Point016Frames) {
    const auto engine = engine_with_bank();
    std::vector<std::uint64_t> tick_frames;
    // 125 ticks of 200.016 frames are exactly 25,002 frames, the first point at which the
    // accumulator comes back to zero.
    for (std::uint64_t frame = 1; frame <= 25'002; ++frame) {
        // Refilling the queue before each frame means that an empty queue afterwards marks a frame
        // with a tick.
        engine->pending_messages.assign({0xBF, 7, 100});  // handed to port 0 by a tick
        render_audio_frame(*engine);
        if (engine->pending_messages.empty()) tick_frames.push_back(frame);
    }
    ASSERT_EQ(tick_frames.size(), 125u);
    // 200 frames fall 0.016 short of a tick, so the first comes at 201; two ticks take 400.032
    // frames, hence 401.
    EXPECT_EQ(tick_frames[0], 201u);
    EXPECT_EQ(tick_frames[1], 401u);
    EXPECT_EQ(engine->tick_accumulator, 0u);
}

TEST(SoundEngine, RendersWholeFramesOfTheBuffer) {
    const struct {
        std::size_t samples;
        std::uint32_t frames;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto engine = engine_with_bank();
        // The extra sample lies beyond the span handed over and shows any write past its end.
        std::vector<std::int16_t> out(c.samples + 1, 77);
        render_audio_frames(*engine, std::span<std::int16_t>(out).first(c.samples));
        // No case gets as far as a tick, so the accumulator counts the frames rendered: 5 samples
        // make 2 frames.
        EXPECT_EQ(engine->tick_accumulator, c.frames * ENGINE_FRAME_TIME);
        for (std::size_t i = 2 * c.frames; i < out.size(); ++i) EXPECT_EQ(out[i], 77) << "sample " << i;
    }
}

TEST(SoundEngine, QueuedMessagesReachPortZeroAtTheNextTickInOrder) {
    const auto engine = engine_with_bank();
    std::vector<SoundCommand> commands(2);
    commands[0].messages = {0xC3, 1};
    commands[1].messages = {0xC3, 2};
    apply_sound_requests(*engine, data::sound::SoundArchive{}, std::move(commands), {});
    EXPECT_EQ(engine->pending_messages, (std::vector<std::uint8_t>{0xC3, 1, 0xC3, 2}));
    // Stops one frame short of the first tick, which the next call brings.
    for (int f = 0; f < 200; ++f) render_audio_frame(*engine);
    EXPECT_FALSE(engine->hsyn.ports[0].channels[3].program_selected) << "no tick yet";
    render_audio_frame(*engine);
    EXPECT_TRUE(engine->pending_messages.empty());
    EXPECT_TRUE(engine->hsyn.ports[0].channels[3].program_selected);
    EXPECT_EQ(engine->hsyn.ports[0].channels[3].program, 2u) << "the later message is the later change";
}

TEST(SoundEngine, MessagesQueuedWhileNothingRendersStayBoundedAndTheOldestGo) {
    const auto engine = engine_with_bank();
    support::LogCapture log{"ostwend_audio::engine_commands"};
    const auto queue = [&](std::uint8_t program, std::size_t count) {
        std::vector<SoundCommand> commands(count);
        for (SoundCommand& c : commands) c.messages = {0xC3, program};
        apply_sound_requests(*engine, data::sound::SoundArchive{}, std::move(commands), {});
    };
    // Twice the bound in two-byte commands, with no tick between: no device is pulling frames.
    queue(1, PENDING_MESSAGE_LIMIT);
    queue(2, 1);
    ASSERT_LE(engine->pending_messages.size(), PENDING_MESSAGE_LIMIT);
    // Each command here is two bytes, so an odd size would mean that one was cut in half, leaving
    // a data byte without its status byte.
    ASSERT_EQ(engine->pending_messages.size() % 2, 0u) << "only whole commands go";
    EXPECT_EQ((std::vector<std::uint8_t>(engine->pending_messages.end() - 2, engine->pending_messages.end())),
              (std::vector<std::uint8_t>{0xC3, 2}))
        << "the newest is kept";
    const std::string warning = "warning Sound messages are not being played; the oldest are dropped queued=16384";
    // The second call to queue must not add a line either, as no tick has run since the first
    // warning.
    EXPECT_EQ(log.lines(), std::vector<std::string>{warning}) << "one warning however many go";

    // A tick takes the queue; a later pile-up is warned of again.
    for (int f = 0; f < 201; ++f) render_audio_frame(*engine);
    EXPECT_TRUE(engine->pending_messages.empty());
    EXPECT_EQ(engine->hsyn.ports[0].channels[3].program, 2u);
    // Half the limit plus one, in two-byte commands, goes just over the bound.
    queue(3, PENDING_MESSAGE_LIMIT / 2 + 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{warning, warning}));
}

TEST(SoundEngine, AFadeThatEndsStopsTheMusicInThatFrame) {
    const auto engine = engine_with_bank();
    // The fade scales by frames left over fade length: 2/2 gives 1000, 1/2 gives 500, and then
    // nothing is left. With eight frames of samples, the fade ends before they run out.
    engine->homebrew_music = {.state = StreamPlayerState::Fading,
                              .fade_left = 2,
                              .fade_length = 2,
                              .samples = engine_constant_samples(8, 1000, -1000),
                              .position = 0};
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{1000, -1000}));
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{500, -500}));
    EXPECT_EQ(engine->homebrew_music.state, StreamPlayerState::Stopped);
    EXPECT_EQ(engine->homebrew_music.samples.capacity(), 0u) << "the samples are freed";
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{0, 0}));
}

TEST(SoundEngine, StreamsAddWithSaturationAtTheirLevels) {
    // A level of 256 is full scale, so music at 128 gives 15000 * 128 / 256 = 7500. Music and Ping
    // at full level would sum to 45,000 and clamp to 32,767. In mono the opposite sides cancel to
    // 0.
    const struct {
        const char* name;
        std::uint32_t bgm, se;
        bool mono;
        RenderedFrame expected;
    } cases[] = {
        {"full levels saturate", 256, 256, false, {32767, -32768}},
        {"music at half", 128, 0, false, {7500, -7500}},
        {"ping silent", 256, 0, false, {15000, -15000}},
        {"both silent", 0, 0, false, {0, 0}},
        {"mono", 256, 256, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = engine_with_bank();
        engine->music_controller.bgm_level = c.bgm;
        engine->music_controller.se_level = c.se;
        engine->hsyn.mono = c.mono;
        engine->homebrew_music = {.state = StreamPlayerState::Playing, .samples = engine_constant_samples(4, 15000, -15000)};
        engine->ping = PingPlayer{.samples = engine_constant_samples(4, 30000, -30000), .position = 0};
        EXPECT_EQ(render_audio_frame(*engine), c.expected);
    }
}

TEST(SoundEngine, DropsThePingAfterItsLastFrame) {
    const auto engine = engine_with_bank();
    // With two frames, the Ping must survive the first call and be gone once the second has played
    // its last frame.
    engine->ping = PingPlayer{.samples = engine_constant_samples(2, 100, 200), .position = 0};
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{100, 200}));
    EXPECT_TRUE(engine->ping.has_value());
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{100, 200}));
    EXPECT_FALSE(engine->ping.has_value());
    EXPECT_EQ(render_audio_frame(*engine), (RenderedFrame{0, 0}));
}

TEST(SoundEngine, AnEndedVoiceStreamIsDroppedAndItsInputClosed) {
    const auto engine = engine_with_bank();
    auto stream = start_external_stream(std::vector<std::uint8_t>(16'384, 0), 16'384);
    ASSERT_TRUE(stream.has_value());
    engine->external_stream = std::move(stream);
    // Nonzero to begin with, so the zeros found at the end show that the engine closed the input.
    engine->spu.input_volume = {0x6FFF, 0x6FFF};
    int frames = 0;
    // The cap keeps a stream that does not end from hanging the test; the check after the loop
    // fails instead.
    while (engine->external_stream && frames < 100'000) {
        render_audio_frame(*engine);
        ++frames;
    }
    EXPECT_FALSE(engine->external_stream.has_value());
    EXPECT_GT(frames, 8'192) << "the stream played its samples first";
    EXPECT_EQ(engine->spu.input_volume, (std::array<std::uint16_t, 2>{0, 0}));
}

}  // namespace
}  // namespace ostwend::audio
