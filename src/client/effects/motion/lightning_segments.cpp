#include "client/effects/motion/lightning_segments.hpp"

#include "data/effect/random_streams.hpp"
#include "data/effect/stream_draws.hpp"
#include "data/native/native_unit_batch.hpp"

#include <array>
#include <span>

namespace ostwend::client {
namespace {

using data::NativeFloat;

constexpr double LIGHTNING_WIDTH_SPREAD = 2.0;
constexpr double LIGHTNING_WIDTH_LEAST = 2.0;
constexpr double LIGHTNING_TILT_SPREAD = 0.39269909262657166;  // the single pi/8, widened
constexpr double LIGHTNING_TILT_LEAST = 1.5707963705062866;    // the single pi/2, widened
constexpr NativeFloat LIGHTNING_THICKNESS{0x3E638E39u};        // 2/9
constexpr NativeFloat LIGHTNING_STEP{0x43480000u};             // 200.0

constexpr std::size_t LIGHTNING_MAX_SEGMENTS = 256;  // a ray's count is a byte

constexpr std::size_t LIGHTNING_TURNS_AT_ONCE = 16;

// A ray's draws: its width, then a heading and a tilt for each segment.
struct LightningRayDraws {
    std::array<std::uint32_t, 1 + 2 * LIGHTNING_MAX_SEGMENTS> words;
    std::array<std::uint32_t, LIGHTNING_MAX_SEGMENTS> heading_words, tilt_words;
    std::array<NativeFloat, LIGHTNING_MAX_SEGMENTS> heading, tilt;
};

}  // namespace

bool lightning_finished(const data::LightningRays& bolt) { return bolt.step_bytes[LIGHTNING_FINISHED_BYTE] != 0; }

LightningSegments place_lightning_segments(data::LightningRays& bolt, data::Mt19937& stream) {
    LightningSegments out;
    if (lightning_finished(bolt)) return out;
    std::size_t count = 0;
    for (const data::LightningRay& ray : bolt.rays()) count += ray.segments;
    out.transforms.reserve(count);

    thread_local LightningRayDraws draws;  // every word read is written first; kept from call to call
    std::array<data::NativeVec4, LIGHTNING_TURNS_AT_ONCE> steps;
    for (const data::LightningRay& ray : bolt.rays()) {
        // The draws run in host doubles, so they come before the host unit is set for the turns.
        const std::size_t n = ray.segments;
        const std::span words = std::span{draws.words}.first(1 + 2 * n);
        data::mt19937_fill(stream, words);
        for (std::size_t i = 0; i < n; ++i) {
            draws.heading_words[i] = words[1 + 2 * i];
            draws.tilt_words[i] = words[2 + 2 * i];
        }
        const NativeFloat width = data::stream_magnitude_value(words[0], LIGHTNING_WIDTH_SPREAD, LIGHTNING_WIDTH_LEAST);
        data::stream_scaled_values(std::span{draws.heading_words}.first(n), data::STREAM_PI, draws.heading);
        data::stream_magnitude_values(std::span{draws.tilt_words}.first(n), LIGHTNING_TILT_SPREAD, LIGHTNING_TILT_LEAST,
                                      draws.tilt);
        const data::NativeHostUnit unit;
        data::NativeMat4 scale{};
        scale[0][0] = width;
        scale[1][1] = LIGHTNING_THICKNESS;
        scale[2][2] = width;
        scale[3][3] = data::NATIVE_ONE;
        // Each segment is the scale turned about x by the tilt, then about z by the heading; its step goes
        // through the two turns alone.
        const std::size_t first = out.transforms.size();
        out.transforms.resize(first + ray.segments);
        const std::span segments = std::span{out.transforms}.subspan(first);
        data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};  // the decoded ray's far end is the bolt's foot
        for (std::size_t i = 0; i < n; i += LIGHTNING_TURNS_AT_ONCE) {
            const std::size_t k = std::min(LIGHTNING_TURNS_AT_ONCE, n - i);
            data::vu_turn_diagonal_xz(unit, scale, {data::NATIVE_ZERO, LIGHTNING_STEP, data::NATIVE_ZERO, data::NATIVE_ONE},
                                      std::span{draws.tilt}.subspan(i, k), std::span{draws.heading}.subspan(i, k),
                                      segments.subspan(i, k), std::span{steps}.first(k));
            for (std::size_t j = 0; j < k; ++j) {
                segments[i + j][3] = {p[0], p[1], p[2], data::NATIVE_ONE};
                for (std::size_t c = 0; c < 3; ++c) p[c] = unit.plus(p[c], steps[j][c]);
            }
        }
    }
    std::uint8_t& calls = bolt.step_bytes[LIGHTNING_CALLS_BYTE];
    bolt.step_bytes[LIGHTNING_FINISHED_BYTE] = calls == 1 ? 1 : 0;
    calls = static_cast<std::uint8_t>(calls + 1);
    out.follow_up = LightningFollowUp{};
    return out;
}

}  // namespace ostwend::client
