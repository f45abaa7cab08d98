#include "audio/reverb.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ostwend::audio {
namespace {

// The run form against frame after frame over seeded inputs: loud and edge samples, runs of odd and even lengths
// (so runs start on either phase), other register sets and an empty work area.
TEST(ReverbRuns, RunsMatchFrameAfterFrame) {
    struct Case {
        const char* name;
        bool other_registers;
        std::size_t work_words;
    };
    const Case cases[] = {
        {"preset", false, REVERB_WORK_WORDS},
        {"seeded registers and a short work area", true, 1'000},
        {"no work area", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        const auto below = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); };
        ReverbUnit frames = new_reverb_unit();
        frames.work.assign(c.work_words, 0);
        if (c.other_registers)
            for (std::uint16_t& r : frames.registers) r = static_cast<std::uint16_t>(below(0x10000));
        frames.output_volume = {0x7FFF, 0x8000};
        ReverbUnit runs = frames;
        static constexpr std::int16_t EDGES[] = {-32768, 32767, 0, -1, 1};
        std::size_t frame = 0;
        while (frame < 20'000) {
            const std::size_t length = below(4) == 0 ? 1 + below(3) : 1 + below(700);
            std::vector<std::int16_t> left(length), right(length), out_left(length), out_right(length);
            for (std::size_t i = 0; i < length; ++i) {
                left[i] = below(8) == 0 ? EDGES[below(5)] : static_cast<std::int16_t>(below(0x10000));
                right[i] = below(8) == 0 ? EDGES[below(5)] : static_cast<std::int16_t>(below(0x10000));
            }
            process_reverb_frames(runs, left, right, out_left, out_right);
            for (std::size_t i = 0; i < length; ++i) {
                const auto [l, r] = process_reverb(frames, left[i], right[i]);
                ASSERT_EQ(out_left[i], l) << "frame " << frame + i;
                ASSERT_EQ(out_right[i], r) << "frame " << frame + i;
            }
            ASSERT_EQ(runs, frames) << "after frame " << frame + length;
            frame += length;
        }
    }
}

}  // namespace
}  // namespace ostwend::audio
