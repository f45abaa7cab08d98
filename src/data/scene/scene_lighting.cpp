/*
 * Decodes a lighting animation record into its lights and ambient colour. The shared envelope
 * reader yields the body and frame count, and the body is then consumed one sub-record at a time.
 * Light channels are appended in record order, an ambient word replaces the one before it, and the
 * first error ends the decode.
 */
#include "data/scene/scene_lighting.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/animation_lighting.hpp"

#include <string>

namespace ostwend::data {
namespace {

AssetError lighting_error(const char* reason) {
    return AssetError::format(std::string{"Lathrim scene lighting: "} + reason);
}

}  // namespace

// Works from the lowest byte up, so the word 0x000080FF has the bytes 255, 128 and 0 for red,
// green and blue. The top byte is ignored.
NativeVec3 rgb_word_to_colour(std::uint32_t word) {
    constexpr NativeFloat BYTE_UNIT{0x3B808081};
    NativeVec3 out{};
    for (unsigned i = 0; i < 3; ++i)
        out[i] = native_mul(native_i32_to_f32(static_cast<std::int32_t>((word >> (8 * i)) & 0xFFu)), BYTE_UNIT);
    return out;
}

std::expected<LightingAnimation, AssetError> decode_lighting_animation(const WbxIndex& index, std::uint64_t offset) {
    static constexpr AnimationEnvelopeTexts TEXTS{lighting_error, "animation outside asset",
                                                  "expected animation record", "animation body length mismatch"};
    const std::uint64_t object_count = index.objects.size();
    auto envelope = read_animation_envelope(index.member(), offset, object_count, TEXTS);
    if (!envelope) return std::unexpected(envelope.error());
    const std::uint32_t frame_count = envelope->frame_count;
    LightingAnimation out;
    Bytes body = envelope->body;
    // The loop relies on read_sub_record shortening body. Sub-records of other kinds are skipped
    // without error.
    while (!body.empty()) {
        auto sub = read_sub_record(body);
        if (!sub) return std::unexpected(sub.error());
        if (is_light_channel_kind(sub->kind)) {
            auto light = decode_light_channel(sub->kind, sub->payload, frame_count, object_count);
            if (!light) return std::unexpected(light.error());
            out.lights.push_back(std::move(*light));
        } else if (sub->kind == ANIMATION_SUB_AMBIENT) {
            Bytes p = sub->payload;
            auto word = read_word(p);
            if (!word) return std::unexpected(word.error());
            // The ambient payload must be exactly one word, so leftover bytes are an error.
            if (auto done = expect_consumed(p); !done) return std::unexpected(done.error());
            out.ambient = rgb_word_to_colour(*word);
        }
    }
    return out;
}

}  // namespace ostwend::data
