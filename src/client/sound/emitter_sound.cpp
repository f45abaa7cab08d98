/*
 * Packs a view and a world point into a kind-1 request, storing the floats as raw bits that
 * SoundSystemApi::play_effect reassembles.
 */
#include "client/sound/emitter_sound.hpp"

#include <bit>

namespace ostwend::client {

SoundRequest emitter_sound_request(const data::NativeVec4& eye, const data::NativeVec4& target, std::uint32_t mode,
                                   std::int64_t effect, const std::array<float, 3>& point) {
    SoundRequest r{.kind = 1, .effect = effect};
    r.emitter_data = {eye[0].bits, eye[1].bits, eye[2].bits, mode};
    const std::uint32_t tx = target[0].bits, ty = target[1].bits;
    // Splits both words lowest byte first, the order audio_start_float reads; the target's z is
    // not carried.
    for (std::size_t i = 0; i < 4; ++i) {
        r.emitter_extra[i] = static_cast<std::uint8_t>(tx >> (8 * i));
        r.emitter_extra[4 + i] = static_cast<std::uint8_t>(ty >> (8 * i));
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const auto bits = std::bit_cast<std::uint32_t>(point[k]);
        // Coordinate k fills bytes 4k to 4k+3, leaving bytes 12 to 15 zero.
        for (std::size_t i = 0; i < 4; ++i) r.effect_params[4 * k + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return r;
}

}  // namespace ostwend::client
