/*
 * Drives the camera shake through its two entry points: start_camera_shake puts a request into a
 * channel, and update_camera_shake advances the state by one step. Requests compete by priority
 * and length, and the update takes amplitude, frequency and direction from the channel in charge.
 * Amplitude and oscillation phase belong to the shake and not to the channel, so a swing outlasts
 * the channel that began it. Expected values are compared exactly, which is why they are built
 * with the same native operations.
 */
#include "data/effect/camera_shake.hpp"

#include "data/native/host_single.hpp"
#include "data/native/native_angle.hpp"

#include "support/counting_streams.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::data {
namespace {

using support::f;
using support::w;

struct Busy {
    std::size_t index;
    std::uint8_t priority;
    std::int16_t remaining;
};

// Channels that are not listed keep their defaults, which the scan treats as free.
CameraShake shake_with(const std::vector<Busy>& busy) {
    CameraShake s;
    for (const Busy& b : busy) {
        s.channels[b.index].priority = b.priority;
        s.channels[b.index].remaining = b.remaining;
    }
    return s;
}

// The scan goes up from channel 0. A request at least as strong and as long as a busy channel
// replaces it; one that is both weaker and shorter is refused at once; a mixed result moves on to
// the next channel. The lowest free channel is used only if no busy one decided. With {2, 10} in
// channel 0, a request {1, 5} is refused there and does not reach the {0, 1} in channel 1 that it
// would beat.
TEST(CameraShake, TheScanTakesRefusesOrFallsBackToAFreeChannel) {
    std::vector<Busy> full;
    for (std::size_t i = 0; i < 8; ++i) full.push_back({i, 2, 10});
    const struct {
        const char* name;
        std::vector<Busy> busy;
        std::uint8_t priority;
        std::int16_t length;
        std::uint8_t taken;
        int channel;  // -1: nothing written
    } cases[] = {
        {"empty", {}, 1, 10, 1, 0},
        {"same priority, not shorter: replaced", {{0, 1, 10}}, 1, 10, 1, 0},
        {"weaker and shorter: refused despite free channels", {{0, 1, 10}}, 0, 5, 0, -1},
        {"stronger but shorter: next free", {{0, 1, 10}}, 2, 5, 1, 1},
        {"weaker but longer: next free", {{0, 1, 10}}, 0, 20, 1, 1},
        {"a busy match beats a lower free channel", {{1, 2, 10}}, 2, 10, 1, 1},
        {"the refusal comes before a later match", {{0, 2, 10}, {1, 0, 1}}, 1, 5, 0, -1},
        {"the first match is taken", {{0, 0, 1}, {1, 2, 10}}, 1, 5, 1, 0},
        {"all busy, none matching", full, 2, 5, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraShake s = shake_with(c.busy);
        const CameraShake before = s;
        LcgStream rng{1};
        EXPECT_EQ(start_camera_shake(s, c.priority, 2, c.length, 0, rng), c.taken);
        if (c.channel < 0) {
            EXPECT_EQ(s, before);
            continue;
        }
        CameraShake want = before;
        // The expected state is the old one with a single channel replaced, so a start may not
        // disturb the amplitude, the oscillation phase or another channel.
        want.channels[c.channel] = CameraShakeChannel{c.length, 0, c.priority, 2, 0};
        EXPECT_EQ(s, want);
    }
}

TEST(CameraShake, ModesSetTheDirectionAndOnlyATakenModeTwoDraws) {
    CameraShake s;
    support::CountedLcg rng{LcgStream{12345}};
    ASSERT_EQ(start_camera_shake(s, 0, 0, 10, 1, rng.stream), 1);
    EXPECT_EQ(s.channels[0].phase, 0x4000);
    EXPECT_EQ(rng.draws(), 0u);

    // Drawing from a copy gives the value the next start will see without advancing the real
    // stream.
    LcgStream copy = rng.stream;
    const std::uint32_t v = lcg_next(copy);
    ASSERT_EQ(start_camera_shake(s, 1, 0, 10, 2, rng.stream), 1);  // takes channel 0 over
    // Five bits of the draw pick one of 32 directions, 2048 units apart in a turn of 65536. When
    // the five bits are 16 the result is 32768, which the cast turns into -32768, the same angle.
    EXPECT_EQ(s.channels[0].phase, static_cast<std::int16_t>(((v >> 4) & 31) << 11));
    EXPECT_EQ(s.channels[0].spinning, 1);
    EXPECT_EQ(rng.draws(), 1u);

    rng.mark();
    EXPECT_EQ(start_camera_shake(s, 0, 0, 5, 2, rng.stream), 0);  // refused: no draw
    EXPECT_EQ(rng.draws(), 0u);
}

TEST(CameraShakeDeathTest, RefusesOutOfRangeConstants) {
    CameraShake s;
    LcgStream rng;
    EXPECT_DEATH(start_camera_shake(s, 3, 0, 1, 0, rng), "assertion failed: priority < 3 && frequency < 3 && mode < 3");
    EXPECT_DEATH(start_camera_shake(s, 0, 0, 1, 3, rng), "assertion failed: priority < 3 && frequency < 3 && mode < 3");
}

std::vector<float> amplitudes(CameraShake& s, int steps) {
    std::vector<float> out;
    for (int i = 0; i < steps; ++i) {
        update_camera_shake(s);
        out.push_back(host_single(s.amplitude));
    }
    return out;
}

TEST(CameraShake, SwingsAtFullAmplitudeWhileInChargeAndDecaysAfter) {
    // Frequency 0 steps 8192 a step, so the phase changes sign every fourth step; the channel ends after one.
    CameraShake ended;
    LcgStream rng;
    start_camera_shake(ended, 2, 0, 1, 0, rng);
    const float six = host_single(native_mul(f(30), w(0x3E4CCCCD)));
    const float one_point_two = host_single(native_mul(native_mul(f(30), w(0x3E4CCCCD)), w(0x3E4CCCCD)));
    // The phase runs 8192, 16384, 24576, then 32768, which is -32768 in 16 bits: the fourth step
    // flips the sign and cuts 30 to 6. The eighth step comes back to 0 and cuts 6 to 1.2. The
    // twelfth would leave 0.24, which is below 1 and becomes 0.
    EXPECT_EQ(amplitudes(ended, 13), (std::vector<float>{30, 30, 30, six, six, six, six, one_point_two, one_point_two,
                                                         one_point_two, one_point_two, 0, 0}));
    EXPECT_EQ(ended.channels[0].priority, SHAKE_FREE);
    EXPECT_EQ(ended.oscillation_phase, 0);  // reset with the amplitude at every step that finds it below 1

    // While the channel lasts the table amplitude comes back the step after each decay.
    CameraShake lasting;
    start_camera_shake(lasting, 2, 0, 10, 0, rng);
    EXPECT_EQ(amplitudes(lasting, 6), (std::vector<float>{30, 30, 30, six, 30, 30}));
    EXPECT_EQ(lasting.channels[0].remaining, 4);

    // The offset is the amplitude times the sine of the new phase, on the third axis only.
    CameraShake first;
    start_camera_shake(first, 1, 2, 10, 0, rng);  // 20 units, 4 steps a period
    update_camera_shake(first);
    EXPECT_EQ(first.oscillation_phase, 16384);
    EXPECT_EQ(first.offset, (NativeVec4{f(0), f(0), native_mul(f(20), angle16_sin_cos(16384).sin), f(0)}));
}

TEST(CameraShake, AZeroLengthLastsAndAHigherPriorityTakesCharge) {
    CameraShake s;
    LcgStream rng;
    start_camera_shake(s, 0, 0, 0, 0, rng);
    // Fifty steps end between two decays. Step 48 cut the amplitude from 10 to 2 and step 49
    // brought 10 back; a count of 52 would end on a decay and read 2.
    for (int i = 0; i < 50; ++i) update_camera_shake(s);
    EXPECT_EQ(s.channels[0].priority, 0);  // never counted down
    EXPECT_EQ(s.channels[0].remaining, 0);
    EXPECT_EQ(host_single(s.amplitude), 10.0f);

    // A stronger request elsewhere: its amplitude is larger, so it takes over at the next step.
    s.channels[3] = CameraShakeChannel{5, 0x4000, 1, 1, 0};
    update_camera_shake(s);
    EXPECT_EQ(host_single(s.amplitude), 20.0f);
    EXPECT_EQ(s.frequency_step, 6);
    EXPECT_EQ(s.direction, vu_rotate_matrix(native_identity_matrix(), 1, angle16_to_radians(0x4000)));
    // An inert channel (negative length) is never in charge.
    CameraShake inert;
    // The priority is the highest there is, so only the negative remaining keeps this channel from
    // taking charge.
    inert.channels[0] = CameraShakeChannel{-1, 0, 2, 0, 0};
    update_camera_shake(inert);
    EXPECT_EQ(inert.amplitude, NATIVE_ZERO);
}

TEST(CameraShake, ASpinningShakeTurnsItsDirectionEveryStep) {
    CameraShake s;
    LcgStream rng{7};
    start_camera_shake(s, 2, 1, 20, 2, rng);
    const std::int16_t start = s.channels[0].phase;
    update_camera_shake(s);
    EXPECT_EQ(s.spinning_channel, 0);
    EXPECT_EQ(s.channels[0].phase, static_cast<std::int16_t>(start + 4096));
    update_camera_shake(s);
    EXPECT_EQ(s.channels[0].phase, static_cast<std::int16_t>(start + 8192));
    // The phase moves 4096 units a step, a sixteenth of a turn, and is advanced before the
    // direction is built: after the second update the matrix already uses start + 8192.
    EXPECT_EQ(s.direction, vu_rotate_matrix(native_identity_matrix(), 1, angle16_to_radians(start + 8192)));

    // 0xF000 turns on to 0: angle 0, the identity's rotation.
    CameraShake wrap;
    wrap.channels[2] = CameraShakeChannel{20, static_cast<std::int16_t>(0xF000), 2, 0, 1};
    update_camera_shake(wrap);
    EXPECT_EQ(wrap.channels[2].phase, 0);
    EXPECT_EQ(wrap.direction, vu_rotate_matrix(native_identity_matrix(), 1, NATIVE_ZERO));
}

}  // namespace
}  // namespace ostwend::data
