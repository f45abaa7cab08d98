#pragma once

// The streams the program carries itself: the homebrew Cairnhold music (a looping stereo recording), the ambient
// noise that swells under it, and the boss-door Ping; each makes one 48 kHz stereo frame per call.

#include "data/core/byte_read.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostwend::data {
class ReleaseData;
}

namespace ostwend::audio {

inline constexpr std::string_view HOMEBREW_MUSIC_FILE = "homebrew_music.zlib";
inline constexpr std::string_view PING_FILE = "boss_door_ping.zlib";
inline constexpr std::size_t HOMEBREW_MUSIC_FRAMES = 6'556'800;
inline constexpr std::size_t HOMEBREW_MUSIC_LOOP_FRAME = 3'792'000;
inline constexpr std::size_t PING_FRAMES = 323'222;
inline constexpr std::uint64_t HOMEBREW_MUSIC_FADE_FRAMES = 6'400;
inline constexpr std::uint64_t AMBIENT_NOISE_FADE_FRAMES = 12'000;
inline constexpr std::uint32_t AMBIENT_NOISE_SEED = 0x54A1F315;

enum class StreamPlayerState : std::uint8_t { Playing = 0, Fading = 1, Stopped = 2 };

struct HomebrewMusicPlayer {
    StreamPlayerState state = StreamPlayerState::Playing;
    std::uint64_t fade_left = 0;
    std::uint64_t fade_length = 0;
    std::vector<std::int16_t> samples;  // interleaved left, right
    std::uint64_t position = 0;         // next frame
};

struct AmbientNoise {
    StreamPlayerState state = StreamPlayerState::Playing;
    std::uint64_t fade_left = 0;
    std::array<float, 2> a{};  // the three filter stages, one value per channel
    std::array<float, 2> b{};
    std::array<float, 2> c{};
    std::uint64_t frame = 0;
    std::uint32_t generator = AMBIENT_NOISE_SEED;
};

struct PingPlayer {
    std::vector<std::int16_t> samples;  // interleaved left, right
    std::uint64_t position = 0;
};

/// The embedded zlib stream inflated to exactly `frames` stereo frames of 16-bit little-endian samples. Errors:
/// "{name} is not in this build's release data" without the stream, the inflater's text, or length_text when
/// the stream inflates to another length.
std::expected<std::vector<std::int16_t>, std::string> inflate_stereo_pcm(std::optional<data::Bytes> stream,
                                                                         std::string_view name, std::size_t frames,
                                                                         std::string_view length_text);

/// The homebrew music from the release, playing from frame 0; "Cairnhold music length" on a wrong length.
std::expected<HomebrewMusicPlayer, std::string> decode_homebrew_music(const data::ReleaseData& release);

/// The Ping from the release, at frame 0; "boss door Ping length" on a wrong length.
std::expected<PingPlayer, std::string> decode_ping_stream(const data::ReleaseData& release);

/// The noise as the music's starter sets it: playing, filters and counter at 0, the fixed seed.
inline AmbientNoise start_ambient_noise() { return {}; }

/// One frame of the music at the master and music levels (each held to 0..256), advancing it.
std::pair<std::int32_t, std::int32_t> mix_homebrew_music(HomebrewMusicPlayer& player, std::int32_t master,
                                                         std::int32_t music, bool mono);

/// One frame of the noise at the master and effect levels (each held to 0..256), advancing it.
std::pair<std::int32_t, std::int32_t> mix_ambient_noise(AmbientNoise& noise, std::int32_t master, std::int32_t effect,
                                                        bool mono);

/// Adds one frame of the Ping to out with saturation; false once the Ping has played its last frame.
bool mix_ping(std::pair<std::int16_t, std::int16_t>& out, PingPlayer& player, std::int32_t master,
              std::int32_t effect, bool mono);

}  // namespace ostwend::audio
