/*
 * Unpacks two recordings from the release data and makes stereo frames, one per call, from them
 * and from generated noise. The decoders inflate a file to an exact length and hand it over inside
 * a player. Each mix function takes its player or noise by reference and advances it, so it has to
 * be called once for each output frame. Fades count down here but leave the state alone: a source
 * whose fade has reached 0 goes on giving silent frames until its caller stops asking.
 */
#include "audio/embedded_streams.hpp"

#include "audio/saturate.hpp"
#include "data/archive/zlib_exact.hpp"
#include "data/disc/release_data.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

namespace ostwend::audio {

namespace {

// With both levels held to 0..256 their product is at most 65,536, so dividing by that gives a
// gain of at most 1.
std::int32_t embedded_level(std::int32_t level) { return std::clamp(level, 0, 256); }

// Truncation into 32 bits that saturates and takes a non-number as 0.
std::int32_t embedded_to_i32(double v) {
    // These cases come before the cast because converting such values to an integer is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The state must not be 0, since shifts and xors would keep it there; from any other value it does
// not reach 0.
std::uint32_t noise_xorshift(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

std::expected<std::vector<std::int16_t>, std::string> inflate_stereo_pcm(std::optional<data::Bytes> stream,
                                                                         std::string_view name, std::size_t frames,
                                                                         std::string_view length_text) {
    if (!stream) return std::unexpected(fmt::format("{} is not in this build's release data", name));
    // A frame is two channels of two bytes.
    const std::size_t expected = frames * 4;
    // One sample more than needed holds the byte that tells a stream too long.
    std::vector<std::int16_t> samples(frames * 2 + 1);
    const std::span<std::uint8_t> out{reinterpret_cast<std::uint8_t*>(samples.data()), expected + 1};
    const auto length = data::inflate_zlib_into(*stream, out);
    if (!length) return std::unexpected(length.error().message);
    if (*length != expected) return std::unexpected(std::string{length_text});
    samples.pop_back();
    if constexpr (std::endian::native == std::endian::big)
        for (auto& s : samples) s = static_cast<std::int16_t>(std::byteswap(static_cast<std::uint16_t>(s)));
    return samples;
}

std::expected<HomebrewMusicPlayer, std::string> decode_homebrew_music(const data::ReleaseData& release) {
    auto samples = inflate_stereo_pcm(release.file(HOMEBREW_MUSIC_FILE), HOMEBREW_MUSIC_FILE, HOMEBREW_MUSIC_FRAMES,
                                      "Cairnhold music length");
    if (!samples) return std::unexpected(std::move(samples.error()));
    HomebrewMusicPlayer player;
    player.samples = std::move(*samples);
    return player;
}

std::expected<PingPlayer, std::string> decode_ping_stream(const data::ReleaseData& release) {
    auto samples = inflate_stereo_pcm(release.file(PING_FILE), PING_FILE, PING_FRAMES, "boss door Ping length");
    if (!samples) return std::unexpected(std::move(samples.error()));
    PingPlayer player;
    player.samples = std::move(*samples);
    return player;
}

std::pair<std::int32_t, std::int32_t> mix_homebrew_music(HomebrewMusicPlayer& player, std::int32_t master,
                                                         std::int32_t music, bool mono) {
    const std::size_t frames = player.samples.size() / 2;
    // An empty player, such as one whose samples stop_engine_streams has released, gives silence
    // and keeps the modulo below from dividing by 0.
    if (frames == 0) return {0, 0};
    // The modulo brings a position past the end back into the recording. With all 6,556,800
    // frames, frame 6,556,799 is followed by frame 3,792,000.
    const std::size_t at = static_cast<std::size_t>(player.position % frames);
    std::int32_t left = player.samples[2 * at];
    std::int32_t right = player.samples[2 * at + 1];
    // The second part loops for ever; a shorter recording than the game's loops whole.
    player.position = at + 1 < frames ? at + 1 : (HOMEBREW_MUSIC_LOOP_FRAME < frames ? HOMEBREW_MUSIC_LOOP_FRAME : 0);
    double gain = 1.0;
    // The gain is taken before the countdown, so a fade begun with both counts at 6,400 starts at
    // 1.0, goes on with 6,399/6,400 and stays at 0 after 6,400 frames.
    if (player.state == StreamPlayerState::Fading) {
        gain = static_cast<double>(player.fade_left) / static_cast<double>(std::max<std::uint64_t>(player.fade_length, 1));
        if (player.fade_left > 0) --player.fade_left;
    }
    const double k = static_cast<double>(embedded_level(master) * embedded_level(music));
    if (mono) left = right = (left + right) / 2;
    constexpr double SCALE = 1.0 / 65536.0;
    return {embedded_to_i32(k * left * gain * SCALE), embedded_to_i32(k * right * gain * SCALE)};
}

std::pair<std::int32_t, std::int32_t> mix_ambient_noise(AmbientNoise& noise, std::int32_t master, std::int32_t effect,
                                                        bool mono) {
    float n[2];
    // Maps the 32-bit number onto -1..1. Both channels draw in turn from one generator, so they
    // differ.
    for (float& v : n) v = static_cast<float>(2.0 * noise_xorshift(noise.generator) / 4294967295.0 - 1.0);
    float s[2];
    for (std::size_t i = 0; i < 2; ++i) {
        // Each stage moves a fraction of the way to its input. The first two smooth the white
        // noise; the third follows far more slowly, so subtracting it takes out the slow drift.
        noise.a[i] = noise.a[i] + (n[i] - noise.a[i]) * 0.025f;
        noise.b[i] = noise.b[i] + (noise.a[i] - noise.b[i]) * 0.025f;
        noise.c[i] = noise.c[i] + (noise.b[i] - noise.c[i]) * 0.0026f;
        s[i] = noise.b[i] - noise.c[i];
    }
    const float m = (s[0] + s[1]) * 0.5f;
    const std::uint64_t t = noise.frame++;
    float u = 1.0f;
    if (noise.state == StreamPlayerState::Fading) {
        // The divisor is fixed, so a fade has to begin with fade_left at 12,000 to start from full
        // level.
        u = static_cast<float>(noise.fade_left) / 12'000.0f;
        if (noise.fade_left > 0) --noise.fade_left;
    }
    // Fades in over the first 96,000 frames, 2 seconds at 48 kHz; frame 48,000 is at half.
    const float v = std::min(static_cast<float>(t) / 96'000.0f, 1.0f);
    // One swell lasts 624,000 frames, or 13 seconds, and moves the factor w * 0.15 + 0.7 between
    // 0.55 and 0.85.
    const float w = std::sin(static_cast<float>(t % 624'000) / 624'000.0f * 6.2831855f);
    const float amplitude = static_cast<float>(embedded_level(effect)) *
                            (static_cast<float>(embedded_level(master)) * (v * u * (w * 0.15f + 0.7f) * 3800.0f)) *
                            (1.0f / 65536.0f);
    if (mono) {
        const std::int32_t both = embedded_to_i32(m * amplitude);
        return {both, both};
    }
    // Each side mixes 35% of its own noise with 65% of the mean, which narrows the stereo width.
    return {embedded_to_i32((s[0] * 0.35f + 0.65f * m) * amplitude),
            embedded_to_i32((s[1] * 0.35f + 0.65f * m) * amplitude)};
}

bool mix_ping(std::pair<std::int16_t, std::int16_t>& out, PingPlayer& player, std::int32_t master,
              std::int32_t effect, bool mono) {
    const std::size_t frames = player.samples.size() / 2;
    if (player.position >= frames) return false;
    const auto at = static_cast<std::size_t>(player.position++);
    std::int32_t left = player.samples[2 * at];
    std::int32_t right = player.samples[2 * at + 1];
    if (mono) left = right = (left + right) / 2;
    const std::int32_t k = embedded_level(master) * embedded_level(effect);
    // Added in 64 bits so that saturation sees the true sum: 30,000 in out plus 10,000 at full
    // levels is held at 32,767 instead of wrapping.
    out.first = saturate16(std::int64_t{out.first} + std::int64_t{k} * left / 65'536);
    out.second = saturate16(std::int64_t{out.second} + std::int64_t{k} * right / 65'536);
    // False comes together with the last frame, so the caller can drop the player then without
    // losing sound.
    return player.position < frames;
}

}  // namespace ostwend::audio
