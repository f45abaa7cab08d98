/*
 * Decodes a light sub-record into curves and evaluates them at a 24.8 time. The sub-record kind
 * picks a layout, which decides the channels present and the light type that sampling later
 * branches on. Colour takes its own path: it is kept as packed words, either one constant or a
 * list of timed spans, and is unpacked to red, green and blue only when sampled.
 */
#include "data/scene/animation_lighting.hpp"

#include "data/scene/animation.hpp"
#include "data/scene/animation_curve.hpp"
#include "data/core/invariant.hpp"
#include "data/scene/light_channels.hpp"
#include "data/native/native_angle.hpp"

namespace ostwend::data {
namespace {

constexpr NativeFloat LIGHT_BYTE_UNIT{0x3B808081};  // 1 / 255
constexpr NativeFloat BYTE_MAX{0x437F0000};   // 255.0
constexpr NativeFloat EIGHTH_BIT{0x3B800000};  // 1 / 256

struct KindLayout {
    std::uint16_t light_type;
    bool position;
    bool rotation;
    std::uint32_t extras;
};

// Gives the light type, whether position and rotation channels are stored, and how many extra
// scalar channels follow. A kind that is_light_channel_kind rejects ends in invariant_failure, so
// callers must test the kind first.
KindLayout layout_of(std::uint16_t kind) {
    switch (kind) {
        case 0x0603: return {1, false, true, 0};
        case 0x0605: return {2, true, true, 4};
        case 0x0607: return {3, true, true, 4};
        case 0x0609: return {4, true, false, 2};
        default: invariant_failure("light channel of an unknown kind");
    }
}

NativeFloat byte_word(std::uint32_t word, unsigned shift) {
    return native_i32_to_f32(static_cast<std::int32_t>((word >> shift) & 0xFFu));
}

/// Degrees to radians, halved by lowering the exponent; exponents below 2 give a signed zero.
NativeFloat half_radians(NativeFloat degrees) {
    // Only the first component carries the angle. Subtracting one from the exponent field divides
    // by two without rounding; with a field of zero the subtraction would borrow into the sign
    // bit, hence the cut-off above.
    const NativeFloat r = native_degrees_to_radians3({degrees, NATIVE_ZERO, NATIVE_ZERO})[0];
    if (native_exponent(r) < 2) return {r.bits & NATIVE_SIGN_BIT};
    return {r.bits - (1u << 23)};
}

}  // namespace

bool is_light_channel_kind(std::uint16_t kind) {
    return kind == 0x0603 || kind == 0x0605 || kind == 0x0607 || kind == 0x0609;
}

std::expected<LightChannel, AssetError> decode_light_channel(std::uint16_t kind, Bytes payload,
                                                             std::uint32_t frame_count, std::uint64_t object_count) {
    const KindLayout layout = layout_of(kind);
    // The readers advance this view, so the reads must stay in stored order: object, mode,
    // position, rotation, colour, intensity, extras.
    Bytes p = payload;
    auto object = read_object_index(p, object_count);
    if (!object) return std::unexpected(object.error());
    // The mode word holds a three-bit form for each channel: position in bits 0 to 2, rotation 3
    // to 5, colour 6 to 8, intensity 9 to 11, extras from bit 12. The places are fixed, so a kind
    // without position still has its rotation form at bit 3.
    auto mode = read_word(p);
    if (!mode) return std::unexpected(mode.error());
    Vec3Channel position, rotation;
    if (layout.position) {
        auto read = read_vec3_channel(p, *mode & 7);
        if (!read) return std::unexpected(read.error());
        position = std::move(*read);
    }
    if (layout.rotation) {
        auto read = read_vec3_channel(p, (*mode >> 3) & 7);
        if (!read) return std::unexpected(read.error());
        rotation = std::move(*read);
    }
    auto colour = read_scalar_channel(p, (*mode >> 6) & 7);
    if (!colour) return std::unexpected(colour.error());
    auto intensity = read_scalar_channel(p, (*mode >> 9) & 7);
    if (!intensity) return std::unexpected(intensity.error());
    std::array<ScalarChannel, 4> extras{};
    for (std::uint32_t j = 0; j < layout.extras; ++j) {
        // Extra j has its form at bit 12 + 3j, so the fourth one uses bits 21 to 23.
        auto read = read_scalar_channel(p, (*mode >> (12 + 3 * j)) & 7);
        if (!read) return std::unexpected(read.error());
        extras[j] = std::move(*read);
    }
    LightChannel light;
    light.object = *object;
    light.light_type = layout.light_type;
    light.position = vec3_channel_curve(position, frame_count);
    auto rotation_curve = rotation_channel_curve(rotation, frame_count);
    if (!rotation_curve) return std::unexpected(rotation_curve.error());
    light.rotation = std::move(*rotation_curve);
    switch (colour->kind) {
        case CurveKind::Absent:
            return std::unexpected(
                AssetError::format("Lathrim scene lighting: colour requires caller scratch; no implicit colour fallback"));
        case CurveKind::Constant: light.colour_word = colour->constant.bits; break;
        case CurveKind::Keyed: {
            const auto& keys = colour->keys;
            light.colour_spans.reserve(keys.size() + 1);
            // The spans cover the clip from frame 0 to frame_count, with equal end colours where
            // the colour is held. Keys at frames 2 and 5 in a 10-frame clip give lengths 512
            // (hold), 768 (blend) and 1280 (hold), together 2560. This relies on a keyed channel
            // having at least one key.
            if (keys[0].frame != 0)
                light.colour_spans.push_back({keys[0].frame * 256u, keys[0].value.bits, keys[0].value.bits});
            for (std::size_t i = 1; i < keys.size(); ++i)
                light.colour_spans.push_back(
                    {keys[i].frame * 256u - keys[i - 1].frame * 256u, keys[i - 1].value.bits, keys[i].value.bits});
            light.colour_spans.push_back(
                {frame_count * 256u - keys.back().frame * 256u, keys.back().value.bits, keys.back().value.bits});
            break;
        }
    }
    light.intensity = scalar_channel_curve(*intensity, frame_count);
    for (std::size_t j = 0; j < 4; ++j) light.extras[j] = scalar_channel_curve(extras[j], frame_count);
    // Bytes left over after the last channel fail the whole light, even though its curves were
    // already built.
    if (auto done = expect_consumed(p); !done) return std::unexpected(done.error());
    return light;
}

LightSample sample_light_channel(const LightChannel& light, std::uint32_t time) {
    LightSample out;
    out.light_type = light.light_type;
    out.matrix = sample_rotation_curve(light.rotation, time);
    NativeVec3 p{NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO};
    switch (light.position.kind) {
        case CurveKind::Absent: break;
        case CurveKind::Constant: p = light.position.constant; break;
        case CurveKind::Keyed: p = sample_vec3_curve(light.position.keyed, time); break;
    }
    // Row 3 is the translation row. Type 1 is left out because its layout stores no position.
    if (light.light_type >= 2 && light.light_type <= 4)
        for (std::size_t c = 0; c < 3; ++c) out.matrix[3][c] = native_plus(out.matrix[3][c], p[c]);
    out.extras = sample_light_channels(light.extras[0], light.extras[1], light.extras[2], light.extras[3], time);
    // For this type the last two extras are angles in degrees, and the sample carries half of each
    // in radians: 90 degrees becomes about 0.785.
    if (light.light_type == 3) {
        out.extras[2] = half_radians(out.extras[2]);
        out.extras[3] = half_radians(out.extras[3]);
    }
    if (light.colour_word) {
        out.colour = light_colour(*light.colour_word, NATIVE_ONE);
    } else if (!light.colour_spans.empty()) {
        std::uint32_t r = time;
        std::size_t i = 0;
        const std::size_t last = light.colour_spans.size() - 1;
        // The strict comparison leaves a time on a boundary in the earlier span with a blend
        // factor of 1. With lengths 512 and 768, time 512 stays in the first span, while time 600
        // enters the second with 88 left over. The last span is never stepped past, which keeps
        // the index valid.
        while (i < last && light.colour_spans[i].length < r) {
            r -= light.colour_spans[i].length;
            ++i;
        }
        const ColourSpan& span = light.colour_spans[i];
        const NativeFloat s = native_div(curve_time_to_float(r), curve_time_to_float(span.length));
        // Each end is unpacked with its weight as the scale and the results are summed, so HSV
        // words blend as red, green and blue rather than through the hues between them.
        const NativeVec3 from = light_colour(span.from, native_minus(NATIVE_ONE, s));
        const NativeVec3 to = light_colour(span.to, s);
        for (std::size_t c = 0; c < 3; ++c) out.colour[c] = native_plus(from[c], to[c]);
    }
    switch (light.intensity.kind) {
        case CurveKind::Absent: out.intensity = NATIVE_ONE; break;
        case CurveKind::Constant: out.intensity = light.intensity.constant; break;
        case CurveKind::Keyed: out.intensity = sample_scalar_curve(light.intensity.keyed, time); break;
    }
    return out;
}

NativeVec3 light_colour(std::uint32_t word, NativeFloat scale) {
    // Red is the lowest byte: 0x000080FF at scale one gives about (1, 0.502, 0).
    if (word <= 0x00FFFFFFu) {
        const NativeFloat m = scale == NATIVE_ONE ? LIGHT_BYTE_UNIT : native_div(scale, BYTE_MAX);
        return {native_mul(byte_word(word, 0), m), native_mul(byte_word(word, 8), m), native_mul(byte_word(word, 16), m)};
    }
    // In the HSV form hue is the lowest byte, then saturation, then value. The scale goes into the
    // value alone, which is enough because each output component is a multiple of it.
    const std::uint32_t h = word & 0xFFu;
    const NativeFloat s = native_mul(byte_word(word, 8), LIGHT_BYTE_UNIT);
    const NativeFloat v = native_mul(byte_word(word, 16), native_div(scale, BYTE_MAX));
    // Hue runs over 256 steps in six sectors. Hue 100 gives 600, so sector 2 with fraction 88/256,
    // about 0.344. The largest hue, 255, gives sector 5, which the default case handles.
    const std::uint32_t sector = (h * 6) >> 8;
    const NativeFloat f = native_mul(native_i32_to_f32(static_cast<std::int32_t>((h * 6) & 0xFFu)), EIGHTH_BIT);
    const NativeFloat sf = native_mul(s, f);
    const NativeFloat p = native_mul(v, native_minus(NATIVE_ONE, s));
    const NativeFloat q = native_mul(v, native_minus(NATIVE_ONE, sf));
    const NativeFloat t = native_mul(v, native_minus(native_plus(NATIVE_ONE, sf), s));
    switch (sector) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

}  // namespace ostwend::data
