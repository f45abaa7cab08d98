/*
 * Plays effects and music through SDL's disk audio driver, which writes the output to a raw file,
 * and has ffmpeg measure the loudness of stretches of it. The phases run in sequence, each
 * starting from the sound state the one before left, and each notes the file length at its start.
 * Once the output is closed, those positions select the frames to measure.
 */
#include "audio/sound_api.hpp"

#include "support/iso_builder.hpp"
#include "support/playable_sound_disc.hpp"
#include "support/scoped_env.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace ostwend::audio {
namespace {

constexpr std::uint64_t END_TO_END_PHASE_FRAMES = 28'800;  // 0.6 s
// This leaves 19,200 frames, or 0.4 s, to measure, and keeps sound already buffered when the phase
// began out of the figure.
constexpr std::uint64_t END_TO_END_SETTLE_FRAMES = 9'600;   // skipped at a phase's start

// Derives the stereo frame count from the file size: two 16-bit samples take 4 bytes, so 115,200
// bytes are 28,800 frames. A file that does not exist yet counts as 0.
std::uint64_t end_to_end_written(const std::string& raw) {
    std::error_code error;
    const auto size = std::filesystem::file_size(raw, error);
    return error ? 0 : size / 4;
}

// The overall RMS level in dB of frames [from, to) of the capture, as ffmpeg's astats measures it.
double end_to_end_rms_db(const std::string& raw, const std::filesystem::path& dir, std::uint64_t from, std::uint64_t to) {
    const auto report = (dir / fmt::format("astats-{}.txt", from)).string();
    const auto command = fmt::format(
        "ffmpeg -hide_banner -nostats -f s16le -ar 48000 -ac 2 -i '{}' -af 'atrim=start_sample={}:end_sample={},astats' "
        "-f null - 2> '{}'",
        raw, from, to, report);
    EXPECT_EQ(support::run_command(command), 0) << command;
    const auto bytes = support::read_file(report);
    const std::string text(bytes.begin(), bytes.end());
    const std::string key = "RMS level dB: ";
    const auto at = text.rfind(key);  // the last is the overall figure
    EXPECT_NE(at, std::string::npos) << text;
    // The failure is already recorded; a fatal assertion cannot be used in a function that returns
    // a value.
    if (at == std::string::npos) return 0.0;
    // strtod also reads "-inf", the level of pure silence, and the test's silent check relies on
    // that.
    return std::strtod(text.c_str() + at + key.size(), nullptr);
}

TEST(SoundEndToEnd, EffectsAndMusicReachTheDeviceAtTheirVolumes) {
    const auto dir = support::scratch_dir("sound-end-to-end");
    const auto raw = (dir / "output.raw").string();
    // Both variables must be set before the output starts, since SDL reads them when it opens the
    // audio device.
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    const support::ScopedEnv file{"SDL_DISKAUDIOFILE", raw};
    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-end-to-end-disc");
    ASSERT_NE(sound, nullptr);
    set_sound_volumes(*sound, 1.0f, 1.0f);
    ASSERT_TRUE(start_sound_output(*sound)) << sound->output_failure;

    struct Phase {
        const char* name;
        void (*start)(SoundSystem&);
        std::uint64_t from = 0;
    };
    Phase phases[] = {
        {"nothing requested", [](SoundSystem&) {}},
        {"system effect", [](SoundSystem& s) { play_system_effect(s, support::PLAYABLE_SYSTEM_EFFECT); }},
        {"effects at a quarter", [](SoundSystem& s) { set_sound_volumes(s, 0.25f, 1.0f); }},
        {"effects at 0", [](SoundSystem& s) { set_sound_volumes(s, 0.0f, 1.0f); }},
        {"music cue", [](SoundSystem& s) { play_music(s, 1); }},
        {"music at a quarter", [](SoundSystem& s) { set_sound_volumes(s, 0.0f, 0.25f); }},
        {"music at 0", [](SoundSystem& s) { set_sound_volumes(s, 0.0f, 0.0f); }},
    };
    // One deadline covers all the phases together. If the device stalls, the loop runs out and the
    // length check after it fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (Phase& phase : phases) {
        phase.start(*sound);
        update_music_controller(*sound);
        phase.from = end_to_end_written(raw);
        while (end_to_end_written(raw) < phase.from + END_TO_END_PHASE_FRAMES &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closing the output ends the writing, so the measurements read a finished file.
    sound->output.reset();
    ASSERT_GE(end_to_end_written(raw), phases[std::size(phases) - 1].from + END_TO_END_PHASE_FRAMES);

    std::vector<double> levels;
    for (const Phase& phase : phases) {
        const std::uint64_t from = phase.from + END_TO_END_SETTLE_FRAMES;
        levels.push_back(end_to_end_rms_db(raw, dir, from, phase.from + END_TO_END_PHASE_FRAMES));
        SCOPED_TRACE(phase.name);
        RecordProperty(phase.name, fmt::format("{:.1f}", levels.back()));
    }
    const auto silent = [](double db) { return std::isinf(db) && db < 0; };
    EXPECT_TRUE(silent(levels[0])) << levels[0];
    EXPECT_GT(levels[1], -40.0) << "the effect sounds";
    // A quarter of the amplitude is about 12 dB lower, so a 6 dB margin leaves room for the
    // sound's own changes over time.
    EXPECT_LT(levels[2], levels[1] - 6.0) << "a quarter of the effect level is lower";
    EXPECT_TRUE(silent(levels[3])) << levels[3];
    EXPECT_GT(levels[4], -40.0) << "the music sounds";
    EXPECT_LT(levels[5], levels[4] - 6.0) << "a quarter of the music level is lower";
    EXPECT_TRUE(silent(levels[6])) << levels[6];
}

}  // namespace
}  // namespace ostwend::audio
