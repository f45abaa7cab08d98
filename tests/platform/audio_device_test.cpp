/*
 * Runs the SDL audio host against SDL's dummy driver and against a driver name that does not
 * exist. SDL picks its driver from the environment, so the variable is set before the host is
 * made. The stream fills buffers through a callback on another thread, which is why the counters
 * are atomic.
 */
#include "platform/audio_device.hpp"

#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace ostwend::platform {
namespace {

TEST(SdlAudio, TheDummyDriverRunsAStreamAtItsStandInConfiguration) {
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    const auto host = make_sdl_audio_host();
    const auto device = host->default_output_device();
    ASSERT_NE(device, nullptr);
    const auto config = device->default_output_config();
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(*config, (AudioConfig{48'000, 2, native_s16_format()}));

    // Declared before the stream, whose callback refers to them, so that the stream is destroyed
    // first.
    std::atomic<int> buffers{0};
    std::atomic<std::size_t> odd_sizes{0};
    auto stream = device->build_output_stream(
        *config,
        [&](std::span<std::byte> bytes) noexcept {
            // A frame is two channels of 16-bit samples, 4 bytes.
            if (bytes.empty() || bytes.size() % 4 != 0) ++odd_sizes;
            ++buffers;
        },
        [](std::string_view) {});
    ASSERT_TRUE(stream.has_value()) << stream.error();
    EXPECT_EQ((*stream)->config(), *config);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(buffers.load(), 0) << "a built stream stays paused until it plays";
    ASSERT_TRUE((*stream)->play().has_value());
    // The loop normally ends at the third buffer; the deadline turns a stream that never starts
    // into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (buffers.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(buffers.load(), 3);
    EXPECT_EQ(odd_sizes.load(), 0u) << "SDL hands whole frames of bytes";
}

TEST(SdlAudio, ADriverThatCannotStartLeavesNoDevice) {
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "no-such-driver"};
    support::LogCapture log{"ostwend_platform::audio"};
    const auto host = make_sdl_audio_host();
    EXPECT_EQ(host->default_output_device(), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning SDL audio could not start: Audio target 'no-such-driver' not available");
}

}  // namespace
}  // namespace ostwend::platform
