/*
 * Decodes one animation record of a scene member into its light channels and an ambient colour.
 * The record's head is read first, then its body is taken apart one sub-record at a time, and the
 * first failure ends decoding with an error and no partial result. The head's frame count and the
 * index's object count are handed on to the decoder of each light channel.
 */
#include "data/scene_lighting.hpp"

#include "data/animation.hpp"
#include "data/animation_lighting.hpp"

#include <string>

namespace ostwend::data {
namespace {

AssetError lighting_error(const char* reason) {
    return AssetError::format(std::string{"Lathrim scene lighting: "} + reason);
}

}  // namespace

NativeVec3 rgb_word_to_colour(std::uint32_t word) {
    constexpr NativeFloat BYTE_UNIT{0x3B808081};
    NativeVec3 out{};
    // The lowest byte becomes component 0 and the top byte is ignored: 0x00FF8000 gives 0, 128 and
    // 255 before scaling.
    for (unsigned i = 0; i < 3; ++i)
        out[i] = native_mul(native_i32_to_f32(static_cast<std::int32_t>((word >> (8 * i)) & 0xFFu)), BYTE_UNIT);
    return out;
}

std::expected<LightingAnimation, AssetError> decode_lighting_animation(const WbxIndex& index, std::uint64_t offset) {
    const Bytes member = index.member();
    if (offset > member.size()) return std::unexpected(lighting_error("animation outside asset"));
    Bytes rest = member.subspan(static_cast<std::size_t>(offset));
    auto envelope = read_sub_record(rest);
    if (!envelope) return std::unexpected(envelope.error());
    if (envelope->kind != WBX_KIND_ANIMATION) return std::unexpected(lighting_error("expected animation record"));
    Bytes payload = envelope->payload;
    const std::uint64_t object_count = index.objects.size();
    auto object = read_object_index(payload, object_count);
    if (!object) return std::unexpected(object.error());
    auto frames = read_word(payload);
    if (!frames) return std::unexpected(frames.error());
    auto body_words = read_word(payload);
    if (!body_words) return std::unexpected(body_words.error());
    // The body must fill the rest of the payload exactly: three body words need 12 bytes, no more
    // and no fewer.
    if (payload.size() != std::uint64_t{*body_words} * 4)
        return std::unexpected(lighting_error("animation body length mismatch"));
    LightingAnimation out;
    Bytes body = payload;
    // Sub-records of other kinds are skipped, and a later ambient one replaces an earlier.
    while (!body.empty()) {
        auto sub = read_sub_record(body);
        if (!sub) return std::unexpected(sub.error());
        if (is_light_channel_kind(sub->kind)) {
            auto light = decode_light_channel(sub->kind, sub->payload, *frames, object_count);
            if (!light) return std::unexpected(light.error());
            out.lights.push_back(std::move(*light));
        } else if (sub->kind == ANIMATION_SUB_AMBIENT) {
            Bytes p = sub->payload;
            auto word = read_word(p);
            if (!word) return std::unexpected(word.error());
            if (auto done = expect_consumed(p); !done) return std::unexpected(done.error());
            out.ambient = rgb_word_to_colour(*word);
        }
    }
    return out;
}

}  // namespace ostwend::data
