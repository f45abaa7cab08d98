#include "client/effects/motion/lightning_segments.hpp"

#include "data/effect/stream_draws.hpp"
#include "data/native/native_unit_batch.hpp"
#include "data/native/native_unit_matrix.hpp"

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
        data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};  // the decoded ray's far end is the bolt's foot
        // Each segment is turned about x by the tilt, then about z by the heading; turning the identity gives
        // the turn itself, so each is worked out once for the segment and for its step, the series of two
        // segments' turns side by side.
        std::array<data::NativeMat4, 4> turns;
        for (std::uint8_t i = 0; i < ray.segments; ++i) {
            if (i % 2 == 0) {
                const std::size_t n = std::min<std::size_t>(4, 2 * static_cast<std::size_t>(ray.segments - i));
                const std::array<std::uint32_t, 4> axes{0, 2, 0, 2};
                const bool pair = i + 1 < ray.segments;  // an odd last segment turns alone
                const std::array<NativeFloat, 4> angles{draws.tilt[i], draws.heading[i],
                                                        pair ? draws.tilt[i + 1] : draws.tilt[i],
                                                        pair ? draws.heading[i + 1] : draws.heading[i]};
                data::vu_rotation_matrices(unit, std::span{axes}.first(n), std::span{angles}.first(n), turns);
            }
            const data::NativeMat4& tilt = turns[2 * (i % 2)];
            const data::NativeMat4& heading = turns[2 * (i % 2) + 1];
            data::NativeMat4 segment = data::vu_mat4_mul(unit, heading, data::vu_mat4_mul(unit, tilt, scale));
            segment[3] = {p[0], p[1], p[2], data::NATIVE_ONE};
            out.transforms.push_back(segment);

            const data::NativeVec4 step =
                data::native_vec4_mul_mat4(unit, data::vu_mat4_mul(unit, heading, tilt),
                                           {data::NATIVE_ZERO, LIGHTNING_STEP, data::NATIVE_ZERO, data::NATIVE_ONE});
            for (std::size_t c = 0; c < 3; ++c) p[c] = unit.plus(p[c], step[c]);
        }
    }
    std::uint8_t& calls = bolt.step_bytes[LIGHTNING_CALLS_BYTE];
    bolt.step_bytes[LIGHTNING_FINISHED_BYTE] = calls == 1 ? 1 : 0;
    calls = static_cast<std::uint8_t>(calls + 1);
    out.follow_up = LightningFollowUp{};
    return out;
}

}  // namespace ostwend::client
