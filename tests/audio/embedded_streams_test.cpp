/*
 * Checks how compressed stereo PCM is inflated into players, and how the music, noise and ping
 * mixers turn a player's state into output frames. pcm_bytes makes input whose samples follow from
 * the frame index; it is compressed, wrapped in release data and handed to the decoders. The mixer
 * tests skip the decoding and set samples, position, state or fade counters by hand. Mixing
 * advances the player, so an expected frame holds only for the state that earlier calls left
 * behind.
 */
#include "audio/embedded_streams.hpp"

#include "data/disc/release_data.hpp"
#include "support/zlib_tools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::audio {
namespace {

// frames stereo frames whose left sample is the frame index (mod 2^15) and right its negation.
std::vector<std::uint8_t> pcm_bytes(std::size_t frames) {
    std::vector<std::uint8_t> out(frames * 4);
    for (std::size_t f = 0; f < frames; ++f) {
        const auto left = static_cast<std::uint16_t>(f & 0x7FFF);
        // The negation is done in 32 bits and then cut to 16, which gives the two's complement
        // bytes: frame 1 yields 0xFFFF, read back as -1.
        const auto right = static_cast<std::uint16_t>(-static_cast<std::int32_t>(f & 0x7FFF));
        out[4 * f] = static_cast<std::uint8_t>(left);
        out[4 * f + 1] = static_cast<std::uint8_t>(left >> 8);
        out[4 * f + 2] = static_cast<std::uint8_t>(right);
        out[4 * f + 3] = static_cast<std::uint8_t>(right >> 8);
    }
    return out;
}

// Lets a braced list stand inside the test macros, since the call's parentheses keep its commas
// from splitting the macro's arguments.
std::vector<std::int16_t> stereo(std::initializer_list<std::int16_t> samples) { return samples; }

TEST(EmbeddedStreams, InflatesToTheExactLengthOnly) {
    const auto exact = support::python_zlib_stream(pcm_bytes(3));
    auto long_bytes = pcm_bytes(3);
    long_bytes.push_back(7);
    auto short_bytes = pcm_bytes(3);
    short_bytes.pop_back();
    const auto too_long = support::python_zlib_stream(long_bytes);
    const auto too_short = support::python_zlib_stream(short_bytes);
    auto corrupt = exact;
    corrupt[corrupt.size() - 1] ^= 0xFF;  // the Adler-32 check

    const auto ok = inflate_stereo_pcm(data::Bytes{exact}, "x.zlib", 3, "x length");
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(*ok, stereo({0, 0, 1, -1, 2, -2}));

    const struct {
        const char* name;
        std::optional<data::Bytes> stream;
        std::string text;
    } cases[] = {
        {"one byte long", data::Bytes{too_long}, "x length"},
        {"one byte short", data::Bytes{too_short}, "x length"},
        {"bad check", data::Bytes{corrupt}, "corrupt deflate stream"},
        {"cut short", data::Bytes{exact}.first(exact.size() / 2), "corrupt deflate stream"},
        {"not in the release", std::nullopt, "x.zlib is not in this build's release data"},
    };
    // The length error carries the text passed by the caller, the corrupt stream gives a fixed
    // text, and the absent stream is reported under the file name that was passed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = inflate_stereo_pcm(c.stream, "x.zlib", 3, "x length");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.text);
    }
}

TEST(EmbeddedStreams, ReleaseFilesDecodeIntoPlayers) {
    const auto music = support::python_zlib_stream(pcm_bytes(HOMEBREW_MUSIC_FRAMES));
    const auto ping = support::python_zlib_stream(pcm_bytes(PING_FRAMES + 1));
    const data::ReleaseFile files[] = {{HOMEBREW_MUSIC_FILE, data::Bytes{music}}, {PING_FILE, data::Bytes{ping}}};
    const data::ReleaseData release{files};

    auto player = decode_homebrew_music(release);
    ASSERT_TRUE(player.has_value()) << player.error();
    EXPECT_EQ(player->state, StreamPlayerState::Playing);
    EXPECT_EQ(player->position, 0u);
    ASSERT_EQ(player->samples.size(), 2 * HOMEBREW_MUSIC_FRAMES);
    // Frame 40,000 is past the 15-bit wrap of pcm_bytes: 40,000 - 32,768 = 7,232, so the right
    // sample is -7,232.
    EXPECT_EQ(player->samples[2 * 40'000 + 1], -(40'000 & 0x7FFF));

    const auto bad_ping = decode_ping_stream(release);
    ASSERT_FALSE(bad_ping.has_value());
    EXPECT_EQ(bad_ping.error(), "boss door Ping length");

    const data::ReleaseData empty;
    EXPECT_EQ(decode_homebrew_music(empty).error(), "homebrew_music.zlib is not in this build's release data");
    EXPECT_EQ(decode_ping_stream(empty).error(), "boss_door_ping.zlib is not in this build's release data");
}

TEST(EmbeddedStreams, MusicLoopsItsSecondPartAndFades) {
    HomebrewMusicPlayer player;
    player.samples.assign(2 * HOMEBREW_MUSIC_FRAMES, 0);
    // Only the last frame's left sample is set, so {1234, 0} proves that this frame is still
    // played before the position jumps to the loop frame.
    player.samples[2 * (HOMEBREW_MUSIC_FRAMES - 1)] = 1234;
    player.samples[2 * HOMEBREW_MUSIC_LOOP_FRAME] = -1000;
    player.samples[2 * HOMEBREW_MUSIC_LOOP_FRAME + 1] = 3000;
    player.position = HOMEBREW_MUSIC_FRAMES - 1;
    EXPECT_EQ(mix_homebrew_music(player, 256, 256, false), (std::pair<std::int32_t, std::int32_t>{1234, 0}));
    EXPECT_EQ(player.position, HOMEBREW_MUSIC_LOOP_FRAME);

    const struct {
        const char* name;
        std::int32_t master, music;
        bool mono;
        std::pair<std::int32_t, std::int32_t> frame;
    } cases[] = {
        {"unity passes samples unchanged", 256, 256, false, {-1000, 3000}},
        {"levels above 256 act as 256", 300, 256, false, {-1000, 3000}},
        {"negative levels act as 0", 256, -5, false, {0, 0}},
        {"half a level halves", 128, 256, false, {-500, 1500}},
        {"mono sends the mean to both sides", 256, 256, true, {1000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mix moves the position on, so it is put back to keep every case on the frame {-1000,
        // 3000}.
        player.position = HOMEBREW_MUSIC_LOOP_FRAME;
        EXPECT_EQ(mix_homebrew_music(player, c.master, c.music, c.mono), c.frame);
    }

    player.state = StreamPlayerState::Fading;
    player.fade_left = 4;
    player.fade_length = 4;
    // The gain is fade_left / fade_length as it stands before the call counts down: 4/4, 3/4, 2/4,
    // 1/4, then 0. The sixth call shows that the unsigned counter stays at 0 instead of wrapping.
    const std::int32_t expected[] = {-1000, -750, -500, -250, 0, 0};
    for (const std::int32_t left : expected) {
        player.position = HOMEBREW_MUSIC_LOOP_FRAME;
        EXPECT_EQ(mix_homebrew_music(player, 256, 256, false).first, left);
    }
    EXPECT_EQ(player.fade_left, 0u);
}

TEST(EmbeddedStreams, NoiseFadesInSwellsAndFadesOut) {
    AmbientNoise noise = start_ambient_noise();
    EXPECT_EQ(mix_ambient_noise(noise, 256, 256, false), (std::pair<std::int32_t, std::int32_t>{0, 0}))
        << "the first frame is silent";
    EXPECT_EQ(noise.generator, 0x31982EACu) << "two xorshift draws per frame";
    std::int32_t early = 0, late = 0;
    for (std::uint64_t f = 1; f < 200'000; ++f) {
        const auto [l, r] = mix_ambient_noise(noise, 256, 256, false);
        ASSERT_LT(std::abs(l), 4'000);
        ASSERT_LT(std::abs(r), 4'000);
        // The two peaks leave out the frames in between, so the start of the fade-in, frames 1 to
        // 4,799, is compared with frames 100,001 and up.
        if (f < 4'800) early = std::max(early, std::abs(l));
        if (f > 100'000) late = std::max(late, std::abs(l));
    }
    EXPECT_GT(late, 10 * early) << "two seconds of fade-in";
    EXPECT_GT(late, 20);

    // The checks run on copies, as each mix draws from the generator and would move the state of
    // noise itself.
    AmbientNoise mono = noise;
    const auto both = mix_ambient_noise(mono, 256, 256, true);
    EXPECT_EQ(both.first, both.second);
    AmbientNoise quiet = noise;
    EXPECT_EQ(mix_ambient_noise(quiet, 256, 0, false), (std::pair<std::int32_t, std::int32_t>{0, 0}));

    noise.state = StreamPlayerState::Fading;
    noise.fade_left = AMBIENT_NOISE_FADE_FRAMES;
    // fade_left falls by one a frame, so this many mixes use the fade up exactly, and the frame
    // after it must be silent.
    for (std::uint64_t f = 0; f < AMBIENT_NOISE_FADE_FRAMES; ++f) mix_ambient_noise(noise, 256, 256, false);
    EXPECT_EQ(noise.fade_left, 0u);
    EXPECT_EQ(mix_ambient_noise(noise, 256, 256, false), (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

TEST(EmbeddedStreams, PingAddsEachFrameOnceWithSaturation) {
    PingPlayer ping;
    ping.samples = stereo({30'000, -100, 200, 400, -7, 7});
    std::pair<std::int16_t, std::int16_t> out{10'000, 0};
    EXPECT_TRUE(mix_ping(out, ping, 256, 256, false));
    // 10,000 + 30,000 = 40,000 is clamped to 32,767, while the right side adds -100 to 0.
    EXPECT_EQ(out, (std::pair<std::int16_t, std::int16_t>{32'767, -100}));
    out = {0, 0};
    EXPECT_TRUE(mix_ping(out, ping, 256, 128, true));
    // Mono takes the mean, (200 + 400) / 2 = 300, and the level 128 / 256 halves it to 150.
    EXPECT_EQ(out, (std::pair<std::int16_t, std::int16_t>{150, 150}));
    out = {0, 0};
    EXPECT_FALSE(mix_ping(out, ping, 256, 128, false)) << "dropped after its last frame";
    // -7 and 7 halved are -3.5 and 3.5, and both are cut toward zero. The last frame is still
    // added although the call returns false.
    EXPECT_EQ(out, (std::pair<std::int16_t, std::int16_t>{-3, 3}));
    EXPECT_FALSE(mix_ping(out, ping, 256, 256, false));
    EXPECT_EQ(out, (std::pair<std::int16_t, std::int16_t>{-3, 3}));
}

}  // namespace
}  // namespace ostwend::audio
