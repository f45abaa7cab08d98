#include "client/effects/motion/lightning_segments.hpp"

#include "data/effect/stream_draws.hpp"

namespace ostwend::client {
namespace {

using data::NativeFloat;

constexpr double LIGHTNING_WIDTH_SPREAD = 2.0;
constexpr double LIGHTNING_WIDTH_LEAST = 2.0;
constexpr double LIGHTNING_TILT_SPREAD = 0.39269909262657166;  // the single pi/8, widened
constexpr double LIGHTNING_TILT_LEAST = 1.5707963705062866;    // the single pi/2, widened
constexpr NativeFloat LIGHTNING_THICKNESS{0x3E638E39u};        // 2/9
constexpr NativeFloat LIGHTNING_STEP{0x43480000u};             // 200.0

// m turned about x by the tilt, then about z by the heading.
data::NativeMat4 lightning_turn(const data::NativeMat4& m, NativeFloat tilt, NativeFloat heading) {
    return data::vu_rotate_matrix(data::vu_rotate_matrix(m, 0, tilt), 2, heading);
}

}  // namespace

bool lightning_finished(const data::LightningRays& bolt) { return bolt.step_bytes[LIGHTNING_FINISHED_BYTE] != 0; }

LightningSegments place_lightning_segments(data::LightningRays& bolt, data::Mt19937& stream) {
    LightningSegments out;
    if (lightning_finished(bolt)) return out;
    std::size_t count = 0;
    for (const data::LightningRay& ray : bolt.rays()) count += ray.segments;
    out.transforms.reserve(count);

    for (const data::LightningRay& ray : bolt.rays()) {
        const NativeFloat width = data::stream_magnitude_draw(stream, LIGHTNING_WIDTH_SPREAD, LIGHTNING_WIDTH_LEAST);
        data::NativeVec3 p{ray.end[0], ray.end[1], ray.end[2]};  // the decoded ray's far end is the bolt's foot
        for (std::uint8_t i = 0; i < ray.segments; ++i) {
            const NativeFloat heading = data::stream_heading_draw(stream);
            const NativeFloat tilt = data::stream_magnitude_draw(stream, LIGHTNING_TILT_SPREAD, LIGHTNING_TILT_LEAST);
            data::NativeMat4 scale{};
            scale[0][0] = width;
            scale[1][1] = LIGHTNING_THICKNESS;
            scale[2][2] = width;
            scale[3][3] = data::NATIVE_ONE;
            data::NativeMat4 segment = lightning_turn(scale, tilt, heading);
            segment[3] = {p[0], p[1], p[2], data::NATIVE_ONE};
            out.transforms.push_back(segment);

            const data::NativeVec4 step = data::native_vec4_mul_mat4(
                lightning_turn(data::native_identity_matrix(), tilt, heading),
                {data::NATIVE_ZERO, LIGHTNING_STEP, data::NATIVE_ZERO, data::NATIVE_ONE});
            for (std::size_t c = 0; c < 3; ++c) p[c] = data::native_plus(p[c], step[c]);
        }
    }
    std::uint8_t& calls = bolt.step_bytes[LIGHTNING_CALLS_BYTE];
    bolt.step_bytes[LIGHTNING_FINISHED_BYTE] = calls == 1 ? 1 : 0;
    calls = static_cast<std::uint8_t>(calls + 1);
    out.follow_up = LightningFollowUp{};
    return out;
}

}  // namespace ostwend::client
