#include "audio/reverb.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ostwend::audio {
namespace {

// The run form, wide and plain, against frame after frame over seeded inputs: loud and edge samples, runs of odd
// and even lengths (so runs start on either phase), other register sets, an empty work area, and output
// histories set by hand with values where the core did not run: everywhere, or only there.
TEST(ReverbRuns, RunsMatchFrameAfterFrame) {
    struct Case {
        const char* name;
        bool other_registers;
        std::size_t work_words;
        enum { Zero, Full, Idle } histories;
    };
    const Case cases[] = {
        {"preset", false, REVERB_WORK_WORDS, Case::Zero},
        {"seeded registers and a short work area", true, 1'000, Case::Zero},
        {"no work area", false, 0, Case::Zero},
        {"output histories full", false, REVERB_WORK_WORDS, Case::Full},
        {"output histories full, no work area", true, 0, Case::Full},
        {"output histories at the idle frames only", false, REVERB_WORK_WORDS, Case::Idle},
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
        // The first run starts on a frame that runs the core, so the window's even places are frames that did not.
        if (c.histories != Case::Zero)
            for (ReverbHistory* h : {&frames.output_left, &frames.output_right}) {
                const std::uint32_t next = c.histories == Case::Full ? below(REVERB_HISTORY) : 0;
                for (std::size_t t = 0; t < REVERB_HISTORY; ++t) {
                    const bool set = c.histories == Case::Full || t % 2 == 0;
                    h->samples[(next + t) % REVERB_HISTORY] = set ? static_cast<std::int16_t>(below(0x10000) | 1) : 0;
                    h->samples[(next + t) % REVERB_HISTORY + REVERB_HISTORY] = h->samples[(next + t) % REVERB_HISTORY];
                }
                h->next = next;
            }
        ReverbUnit runs = frames;
        ReverbUnit plain = frames;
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
            std::vector<std::int16_t> plain_left(length), plain_right(length);
            process_reverb_frames(plain, left, right, plain_left, plain_right, MixForm::Plain);
            for (std::size_t i = 0; i < length; ++i) {
                const auto [l, r] = process_reverb(frames, left[i], right[i]);
                ASSERT_EQ(out_left[i], l) << "frame " << frame + i;
                ASSERT_EQ(out_right[i], r) << "frame " << frame + i;
                ASSERT_EQ(plain_left[i], l) << "frame " << frame + i;
                ASSERT_EQ(plain_right[i], r) << "frame " << frame + i;
            }
            ASSERT_EQ(runs, frames) << "after frame " << frame + length;
            ASSERT_EQ(plain, frames) << "after frame " << frame + length;
            frame += length;
        }
    }
}

}  // namespace
}  // namespace ostwend::audio
