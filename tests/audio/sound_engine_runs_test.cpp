/*
 * Checks that rendering in runs gives the same output as rendering frame by frame. Each test
 * builds two systems alike, advances one by single frames and the other by buffers, and compares
 * the samples; the first test also compares engine state after each buffer. The load is chosen so
 * that streams end while buffers are being rendered.
 */
#include "audio/sound_api.hpp"
#include "support/playable_sound_disc.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ostwend::audio {
namespace {

// A busy engine: music and the three sequence slots, effect notes on every voice, the homebrew music fading
// out, the ambient noise, a Ping and a voice stream that both end within the first second.
std::unique_ptr<SoundSystem> busy_system(const std::string& name) {
    auto sound = support::playable_sound_system(support::playable_sound_disc_files(), name);
    if (!sound) return nullptr;
    play_music(*sound, 1);
    for (std::int32_t slot = 0; slot < 3; ++slot) set_sequence_slot(*sound, slot, true);
    update_music_controller(*sound);
    sound->engine.with_engine([](SoundEngine& e) {
        // A new engine's effect port has a limit of 16, too low for the 48 notes queued below.
        e.hsyn.ports[0].voice_limit = 48;
        for (std::uint8_t n = 0; n < 48; ++n) {
            const auto ch = static_cast<std::uint8_t>(n % 16);
            // A program change followed by a note-on: n = 17 gives channel 1 and the bytes C1 00
            // 91 39 64, which is key 57 at velocity 100.
            const std::uint8_t message[] = {static_cast<std::uint8_t>(0xC0 | ch), 0, static_cast<std::uint8_t>(0x90 | ch),
                                            static_cast<std::uint8_t>(40 + n), 100};
            e.pending_messages.insert(e.pending_messages.end(), std::begin(message), std::end(message));
        }
        // These 30,000 stereo frames outlast the 20,000-frame fade, so the fade is what stops the
        // music.
        std::vector<std::int16_t> music(2 * 30'000);
        for (std::size_t i = 0; i < music.size(); ++i) music[i] = static_cast<std::int16_t>((i * 37) % 20'000 - 10'000);
        e.homebrew_music = {.state = StreamPlayerState::Fading, .fade_left = 20'000, .fade_length = 20'000,
                            .samples = music};
        e.ambient_noise = start_ambient_noise();
        e.ping = PingPlayer{.samples = std::vector<std::int16_t>(2 * 5'000, 3'000), .position = 0};
        std::vector<std::uint8_t> voice(20'000);
        for (std::size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<std::uint8_t>(i * 13);
        e.external_stream = start_external_stream(std::move(voice), 20'000);
        e.spu.input_volume = {0x6FFF, 0x5FFF};
        return 0;
    });
    return sound;
}

TEST(SoundEngineRuns, BuffersRenderAsFrameByFrameDoes) {
    const auto frames = busy_system("engine-runs-frames");
    const auto runs = busy_system("engine-runs-buffers");
    ASSERT_TRUE(frames && runs);
    std::mt19937 rng(60);
    // Nesting the calls gives access to both engines for the whole comparison. A fatal assertion
    // inside leaves only the inner lambda.
    frames->engine.with_engine([&](SoundEngine& a) {
        return runs->engine.with_engine([&](SoundEngine& b) {
            ASSERT_TRUE(b.external_stream.has_value());
            std::size_t rendered = 0;
            bool stream_ended = false;
            // Two seconds at 48 kHz, well past the Ping's 5,000 frames and the fade's 20,000.
            while (rendered < 96'000) {
                // Odd sample counts leave their last sample alone.
                const std::size_t samples = std::uniform_int_distribution<std::size_t>(0, 1'500)(rng);
                // A draw of 0 or 1 sample holds no whole frame, so neither engine may then move
                // on.
                std::vector<std::int16_t> out(samples, 0x1234);
                render_audio_frames(b, out);
                for (std::size_t f = 0; f < samples / 2; ++f) {
                    const RenderedFrame frame = render_audio_frame(a);
                    ASSERT_EQ((RenderedFrame{out[2 * f], out[2 * f + 1]}), frame) << "frame " << rendered + f;
                }
                if (samples % 2 != 0) EXPECT_EQ(out.back(), 0x1234);
                rendered += samples / 2;
                // Equal samples are not enough: a drift in state might be heard only some buffers
                // later, so it is caught here, where it arose.
                ASSERT_EQ(a.tick_accumulator, b.tick_accumulator);
                ASSERT_EQ(a.spu.voices, b.spu.voices) << "after frame " << rendered;
                ASSERT_EQ(a.spu.input_volume, b.spu.input_volume);
                ASSERT_EQ(a.external_stream.has_value(), b.external_stream.has_value());
                ASSERT_EQ(a.ping.has_value(), b.ping.has_value());
                stream_ended = stream_ended || !b.external_stream;
            }
            EXPECT_TRUE(stream_ended) << "the voice stream ends inside a buffer";
            EXPECT_FALSE(b.ping.has_value());
            EXPECT_EQ(b.homebrew_music.state, StreamPlayerState::Stopped);
            // Requiring more than 24 voices at the end shows that the comparison was not made over
            // a mostly silent unit.
            int sounding = 0;
            for (const SpuVoice& v : b.spu.voices) sounding += v.envelope_phase != EnvelopePhase::Off;
            EXPECT_GT(sounding, 24);
        });
    });
}

TEST(SoundEngineRuns, TheOutputsRendererRendersRunsAsItsFramesAre) {
    const auto frames = busy_system("engine-renderer-frames");
    const auto runs = busy_system("engine-renderer-runs");
    ASSERT_TRUE(frames && runs);
    // The systems are not rebuilt between lengths, so state left wrong by one length can show in
    // the next.
    for (const std::size_t length : {1u, 255u, 256u, 257u, 1'000u}) {
        SCOPED_TRACE(length);
        std::vector<RenderedFrame> expected(length), got(length);
        frames->engine.renderer->with_renderer([&](FrameRenderer& r) {
            for (RenderedFrame& frame : expected) frame = r.render_audio_frame();
        });
        runs->engine.renderer->with_renderer([&](FrameRenderer& r) { r.render_audio_frames(got); });
        ASSERT_EQ(got, expected);
    }
}

}  // namespace
}  // namespace ostwend::audio
