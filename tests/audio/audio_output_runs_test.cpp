/*
 * Checks that a renderer asked for runs of frames fills device buffers with the same floats as the
 * plain ramp renderer. Each side keeps its own renderer and resample state across the buffers, so
 * an error in one buffer would also show in the next.
 */
#include "audio/audio_output.hpp"
#include "support/audio_renderers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::audio {
namespace {

// The ramp rendered only in runs; a frame asked for alone is a fault.
class RampRuns final : public FrameRenderer {
public:
    RenderedFrame render_audio_frame() noexcept override {
        ++single_frames;
        return support::ramp_frame(rendered++);
    }
    void render_audio_frames(std::span<RenderedFrame> frames) noexcept override {
        runs.push_back(frames.size());
        for (RenderedFrame& frame : frames) frame = support::ramp_frame(rendered++);
    }
    std::uint64_t rendered = 0;
    std::uint64_t single_frames = 0;
    std::vector<std::size_t> runs;
};

TEST(AudioOutputRuns, BuffersReadTheFramesInRunsAsFrameByFrameDoes) {
    for (const std::uint32_t rate : {48'000u, 44'100u, 96'000u, 22'050u, 47'999u}) {
        for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " channels");
            support::RampRenderer frames;
            RampRuns runs;
            ResampleState by_frame{.device_rate = rate};
            ResampleState by_run{.device_rate = rate};
            // The 2,000-frame buffer needs about 1,000 source frames even at 96 kHz, more than one
            // run of 512 may hold. The empty buffer must leave both states as they were.
            for (const std::size_t buffer_frames : {1u, 300u, 2'000u, 0u, 511u}) {
                std::vector<float> expected(buffer_frames * channels), got(buffer_frames * channels);
                fill_output_f32(expected, channels, by_frame, frames);
                fill_output_f32(got, channels, by_run, runs);
                ASSERT_EQ(got, expected) << buffer_frames << " frames";
                // Compared after each buffer, since a surplus frame early on could be hidden by
                // the final total.
                ASSERT_EQ(runs.rendered, frames.rendered()) << "no frame is read ahead of its buffer";
            }
            EXPECT_EQ(runs.single_frames, 0u);
            for (const std::size_t run : runs.runs) EXPECT_LE(run, 512u);
        }
    }
}

}  // namespace
}  // namespace ostwend::audio
