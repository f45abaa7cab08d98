#include "client/effects/motion/lightning_segments.hpp"

#include "data/effect/random_streams.hpp"
#include "data/effect/stream_draws.hpp"
#include "data/native/native_lanes.hpp"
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

// A bolt's draws: a ray's words (its width, then a heading and a tilt for each segment), and each ray's width,
// headings and tilts.
struct LightningBoltDraws {
    std::array<std::uint32_t, 1 + 2 * LIGHTNING_MAX_SEGMENTS> words;
    std::array<std::uint32_t, LIGHTNING_MAX_SEGMENTS> heading_words, tilt_words;
    std::array<NativeFloat, data::LIGHTNING_MAX_RAYS> width;
    std::array<std::array<NativeFloat, LIGHTNING_MAX_SEGMENTS>, data::LIGHTNING_MAX_RAYS> heading, tilt;
};

#if defined(__x86_64__)
// The foot carried along k steps in one register on the caller's unit (AVX2): each segment's place is written,
// then the step added. Gives how many steps it made, stopping before one whose x, y or z sum is not an
// ordinary word (the word rules make that one), p the place before it.
__attribute__((target("avx2,fma"))) std::size_t lightning_walk(data::NativeVec3& p, const data::NativeVec4* steps, std::size_t k,
                                                               data::NativeMat4* segments) {
    __m128 at = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(p[0].bits), static_cast<int>(p[1].bits),
                                                static_cast<int>(p[2].bits), static_cast<int>(data::NATIVE_ONE.bits)));
    std::size_t j = 0;
    for (; j < k; ++j) {
        _mm_storeu_ps(reinterpret_cast<float*>(segments[j][3].data()), at);
        const __m128 next = data::unit_lanes::add(at, _mm_loadu_ps(reinterpret_cast<const float*>(steps[j].data())));
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(next), _mm_set1_epi32(0x7FFFFFFF));
        if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F7FFFFE)))) & 7) != 0) break;
        at = _mm_blend_ps(next, at, 8);  // w stays 1.0
    }
    alignas(16) std::array<std::uint32_t, 4> words;
    _mm_store_si128(reinterpret_cast<__m128i*>(words.data()), _mm_castps_si128(at));
    p = {NativeFloat{words[0]}, NativeFloat{words[1]}, NativeFloat{words[2]}};
    return j;
}
#endif

}  // namespace

bool lightning_finished(const data::LightningRays& bolt) { return bolt.step_bytes[LIGHTNING_FINISHED_BYTE] != 0; }

LightningSegments place_lightning_segments(data::LightningRays& bolt, data::Mt19937& stream) {
    LightningSegments out;
    if (lightning_finished(bolt)) return out;
    std::size_t count = 0;
    for (const data::LightningRay& ray : bolt.rays()) count += ray.segments;

    thread_local LightningBoltDraws draws;  // every word read is written first; kept from call to call
    const std::span<const data::LightningRay> rays = bolt.rays();
    // The draws run in host doubles, so they come before the host unit is set for the turns.
    for (std::size_t r = 0; r < rays.size(); ++r) {
        const std::size_t n = rays[r].segments;
        const std::span words = std::span{draws.words}.first(1 + 2 * n);
        data::mt19937_fill(stream, words);
        for (std::size_t i = 0; i < n; ++i) {
            draws.heading_words[i] = words[1 + 2 * i];
            draws.tilt_words[i] = words[2 + 2 * i];
        }
        draws.width[r] = data::stream_magnitude_value(words[0], LIGHTNING_WIDTH_SPREAD, LIGHTNING_WIDTH_LEAST);
        data::stream_scaled_values(std::span{draws.heading_words}.first(n), data::STREAM_PI, draws.heading[r]);
        data::stream_magnitude_values(std::span{draws.tilt_words}.first(n), LIGHTNING_TILT_SPREAD, LIGHTNING_TILT_LEAST,
                                      draws.tilt[r]);
    }
    out.transforms.resize(count);
    std::array<data::NativeVec4, LIGHTNING_TURNS_AT_ONCE> steps;
    {
        const data::NativeHostUnit unit;  // one switch for the bolt's turns and steps
        std::size_t first = 0;
        for (std::size_t r = 0; r < rays.size(); ++r) {
            const data::LightningRay& ray = rays[r];
            const std::size_t n = ray.segments;
            data::NativeMat4 scale{};
            scale[0][0] = draws.width[r];
            scale[1][1] = LIGHTNING_THICKNESS;
            scale[2][2] = draws.width[r];
            scale[3][3] = data::NATIVE_ONE;
            // Each segment is the scale turned about x by the tilt, then about z by the heading; its step goes
            // through the two turns alone.
            const std::span segments = std::span{out.transforms}.subspan(first, n);
            first += n;
            data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};  // the decoded ray's far end is the bolt's foot
            for (std::size_t i = 0; i < n; i += LIGHTNING_TURNS_AT_ONCE) {
                const std::size_t k = std::min(LIGHTNING_TURNS_AT_ONCE, n - i);
                data::vu_turn_diagonal_xz(unit, scale, {data::NATIVE_ZERO, LIGHTNING_STEP, data::NATIVE_ZERO, data::NATIVE_ONE},
                                          std::span{draws.tilt[r]}.subspan(i, k), std::span{draws.heading[r]}.subspan(i, k),
                                          segments.subspan(i, k), std::span{steps}.first(k));
                std::size_t j = 0;
#if defined(__x86_64__)
                if (data::native_detail::host_eight_lanes) [[likely]]
                    j = lightning_walk(p, steps.data(), k, &segments[i]);
#endif
                for (; j < k; ++j) {
                    segments[i + j][3] = {p[0], p[1], p[2], data::NATIVE_ONE};
                    for (std::size_t c = 0; c < 3; ++c) p[c] = unit.plus(p[c], steps[j][c]);
                }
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
