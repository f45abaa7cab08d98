#include "client/effects/motion/lightning_segments.hpp"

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
constexpr std::size_t LIGHTNING_STEPS_AT_ONCE = 16;

// A ray's draws: its width, then a heading and a tilt for each segment.
struct LightningRayDraws {
    NativeFloat width;
    std::array<NativeFloat, LIGHTNING_MAX_SEGMENTS> heading;
    std::array<NativeFloat, LIGHTNING_MAX_SEGMENTS> tilt;
};

}  // namespace

bool lightning_finished(const data::LightningRays& bolt) { return bolt.step_bytes[LIGHTNING_FINISHED_BYTE] != 0; }

LightningSegments place_lightning_segments(data::LightningRays& bolt, data::Mt19937& stream) {
    LightningSegments out;
    if (lightning_finished(bolt)) return out;
    std::size_t count = 0;
    for (const data::LightningRay& ray : bolt.rays()) count += ray.segments;
    out.transforms.reserve(count);

    LightningRayDraws draws;
    for (const data::LightningRay& ray : bolt.rays()) {
        // The draws run in host doubles, so they come before the host unit is set for the turns.
        draws.width = data::stream_magnitude_draw(stream, LIGHTNING_WIDTH_SPREAD, LIGHTNING_WIDTH_LEAST);
        for (std::uint8_t i = 0; i < ray.segments; ++i) {
            draws.heading[i] = data::stream_heading_draw(stream);
            draws.tilt[i] = data::stream_magnitude_draw(stream, LIGHTNING_TILT_SPREAD, LIGHTNING_TILT_LEAST);
        }
        const data::NativeHostUnit unit;
        data::NativeMat4 scale{};
        scale[0][0] = draws.width;
        scale[1][1] = LIGHTNING_THICKNESS;
        scale[2][2] = draws.width;
        scale[3][3] = data::NATIVE_ONE;
        // Each segment is the scale turned about x by the tilt, then about z by the heading; its step goes
        // through the two turns alone.
        const std::size_t first = out.transforms.size();
        out.transforms.resize(first + ray.segments);
        const std::span segments = std::span{out.transforms}.subspan(first);
        data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};  // the decoded ray's far end is the bolt's foot
        for (std::size_t i = 0; i < ray.segments; i += LIGHTNING_STEPS_AT_ONCE) {
            const std::size_t n = std::min(LIGHTNING_STEPS_AT_ONCE, ray.segments - i);
            std::array<data::NativeVec4, LIGHTNING_STEPS_AT_ONCE> steps;
            data::vu_turn_part_twice(unit, scale, {data::NATIVE_ZERO, LIGHTNING_STEP, data::NATIVE_ZERO, data::NATIVE_ONE},
                                     0, std::span{draws.tilt}.subspan(i, n), 2, std::span{draws.heading}.subspan(i, n),
                                     segments.subspan(i, n), std::span{steps}.first(n));
            for (std::size_t k = 0; k < n; ++k) {
                segments[i + k][3] = {p[0], p[1], p[2], data::NATIVE_ONE};
                for (std::size_t c = 0; c < 3; ++c) p[c] = unit.plus(p[c], steps[k][c]);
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
