/*
 * Drives one sound system from two threads: the test body queues effects, music, volume changes
 * and stops while a second thread pulls 256-frame buffers through the engine's renderer. The body
 * then waits for enough frames, stops the thread and checks that something loud came out.
 */
#include "audio/sound_api.hpp"

#include "support/playable_sound_disc.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ostwend::audio {
namespace {

// The main thread's operations while an output thread renders the engine buffer by buffer, as the device does.
TEST(SoundApiThreads, OperationsApplyWhileTheOutputRenders) {
    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-api-threads");
    ASSERT_NE(sound, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<int> loudest{0};
    std::thread output([&] {
        while (!stop.load()) {
            const int peak = sound->engine.renderer->with_renderer([](FrameRenderer& renderer) {
                int buffer_peak = 0;
                for (int f = 0; f < 256; ++f) {
                    const RenderedFrame frame = renderer.render_audio_frame();
                    buffer_peak = std::max({buffer_peak, std::abs(int{frame.first}), std::abs(int{frame.second})});
                }
                return buffer_peak;
            });
            // A separate load and store is enough, as this thread is the only writer of the peak.
            loudest.store(std::max(loudest.load(), peak));
            frames.fetch_add(256);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    for (int step = 0; step < 120; ++step) {
        if (step == 0) play_system_effect(*sound, support::PLAYABLE_SYSTEM_EFFECT);
        if (step == 40) play_music(*sound, 1);
        if (step % 9 == 0) set_sound_volumes(*sound, 0.5f + 0.05f * static_cast<float>(step % 5), 0.75f);
        queue_food_voice(*sound, FOOD_VOICE_MARKER, static_cast<std::uint32_t>(step % 16));
        if (step == 60) set_sequence_slot(*sound, 1, true);
        if (step == 80) fade_out_all_music(*sound);
        if (step == 100) stop_all_streams(*sound);
        update_music_controller(*sound);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The steps can finish before 48,000 frames exist, so the wait goes on, bounded for a slow
    // host. Frames come 256 at a time, so the count passes at 48,128.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (frames.load() < 48'000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop.store(true);
    // The thread refers to this function's locals, so it must be joined before they go. A fatal
    // assertion placed earlier would destroy a joinable thread, which terminates the program.
    output.join();
    EXPECT_GE(frames.load(), 48'000u);
    EXPECT_GT(loudest.load(), 1000) << "the effect and the music were heard";
}

}  // namespace
}  // namespace ostwend::audio
