/*
 * Reads one ambient colour and one distant light from an animation chunk and turns them into
 * vertex colours. extract_field_light yields a FieldLight, whose angles field_shading_direction
 * makes into a unit vector and whose two packed colours become per-channel factors. The ground and
 * object paths then both send their vertices through light_vertex_colour, where shading and
 * clamping happen. The ground path derives its normals from the height map and keeps float
 * channels, while the object path unpacks byte normals and packs the result back into colour
 * words.
 */
#include "data/field/field_light.hpp"

#include "data/field/field_ground_height.hpp"
#include "data/native/native_angle.hpp"
#include "data/native/native_operators.hpp"
#include "data/native/native_vec3.hpp"
#include "data/scene/wbx_types.hpp"

#include <fmt/format.h>

#include <cstring>

namespace ostwend::data {

namespace {

constexpr std::uint16_t LIGHT_SUB_AMBIENT = 0x0601;
constexpr std::uint16_t LIGHT_SUB_REFERENCE = 0x0603;
constexpr std::uint16_t LIGHT_SUB_FRAME_END = 0xFF01;
constexpr std::uint32_t LIGHT_FLAG_INTENSITY = 0x20;
constexpr NativeFloat LIGHT_CELL{0x44160000u};      // 600.0
constexpr NativeFloat LIGHT_CHANNEL_TOP{0x437F0000u};  // 255.0
constexpr NativeFloat LIGHT_GROUND_BASE{0x43000000u};  // 128.0
constexpr NativeVec4 LIGHT_DOWN{NATIVE_ZERO, NATIVE_ZERO, NATIVE_MINUS_ONE, NATIVE_ZERO};

// An index past the object table counts as no match rather than an error, so such a reference is
// skipped.
bool light_object_named(const WbxIndex& index, std::uint32_t object, Bytes name) {
    if (object >= index.objects.size()) return false;
    return index.objects[object].name == latin1_to_string(name);
}

NativeVec3 light_xyz(const NativeVec4& v) { return {v[0], v[1], v[2]}; }

// Channel k comes from bits 8k to 8k + 7, so the low byte is channel 0: 0x00FF8040 hands 64, 128
// and 255 to convert. The top byte is dropped.
NativeVec3 light_channels(std::uint32_t packed, auto convert) {
    NativeVec3 out{};
    for (std::size_t k = 0; k < 3; ++k) out[k] = convert(native_i32_to_f32(static_cast<std::int32_t>((packed >> (8 * k)) & 0xFFu)));
    return out;
}

}  // namespace

std::expected<FieldLight, AssetError> extract_field_light(const WbxIndex& container, std::span<const WbxRecord> records,
                                                          Bytes animation_name, Bytes light_name) {
    const Bytes member = container.member();
    const std::string animation = latin1_to_string(animation_name);
    const std::string light_text = latin1_to_string(light_name);
    const WbxRecord* match = nullptr;
    for (const WbxRecord& record : records) {
        // The search stops at the first frame record, so an animation that follows it is not found
        // even if its name matches.
        if (record.kind == WBX_KIND_FRAME) break;
        if (record.kind != WBX_KIND_ANIMATION) continue;
        const auto object = read_le_u32_at(member, record.start + 8);
        if (!object) return std::unexpected(object.error());
        if (light_object_named(container, *object, animation_name)) {
            match = &record;
            break;
        }
    }
    if (!match) return std::unexpected(AssetError::format(fmt::format("no Lathrim Anime chunk {}", animation)));

    const auto words = read_le_u32_at(member, match->start + 16);
    if (!words) return std::unexpected(words.error());
    // The count leaves out the 20 bytes ahead of the payload: 3 words end the chunk 32 bytes past
    // its start. It is widened first because 4 times a large 32-bit count would wrap.
    const std::uint64_t end = match->start + 20 + 4 * std::uint64_t{*words};
    FieldLight light;
    bool ambient_known = false, light_known = false;
    // An entry is a head word, a count and that many payload words. The step at the bottom is at
    // least 8 bytes, so a zero count still moves the walk on.
    for (std::uint64_t at = match->start + 20; at < end;) {
        const auto head = read_le_u32_at(member, at);
        if (!head) return std::unexpected(head.error());
        const auto count = read_le_u32_at(member, at + 4);
        if (!count) return std::unexpected(count.error());
        const std::uint16_t kind = static_cast<std::uint16_t>(*head);
        if (kind == LIGHT_SUB_AMBIENT || kind == LIGHT_SUB_REFERENCE || kind == LIGHT_SUB_FRAME_END) {
            const auto first = read_le_u32_at(member, at + 8);
            if (!first) return std::unexpected(first.error());
            if (kind == LIGHT_SUB_AMBIENT) {
                light.ambient = *first;
                ambient_known = true;
            } else if (kind == LIGHT_SUB_FRAME_END) {
                // A non-zero first word ends the walk, so entries after it cannot overwrite what
                // was read; a zero lets it continue.
                if (*first != 0) break;
            } else if (light_object_named(container, *first, light_name)) {
                std::array<std::uint32_t, 5> v{};
                for (std::size_t k = 0; k < 5; ++k) {
                    const auto word = read_le_u32_at(member, at + 12 + 4 * k);
                    if (!word) return std::unexpected(word.error());
                    v[k] = *word;
                    // Tested as soon as the flag word is read, so a light with this flag gets this
                    // error even when its other words lie past the end.
                    if (k == 0 && (v[0] & LIGHT_FLAG_INTENSITY))
                        return std::unexpected(AssetError::format(
                            fmt::format("Lathrim light {} uses an unsupported non-one intensity", light_text)));
                }
                // The angle words are taken as float bit patterns, not converted from integers.
                light.angles = {NativeFloat{v[1]}, NativeFloat{v[2]}, NativeFloat{v[3]}};
                light.colour = v[4];
                light_known = true;
            }
        }
        at += 8 + 4 * std::uint64_t{*count};
    }
    if (!ambient_known || !light_known)
        return std::unexpected(AssetError::format(
            fmt::format("Lathrim animation {} has no frame-zero ambient or distant light {}", animation, light_text)));
    // The light colour must fit 24 bits. The ambient word is not held to this; its top byte is
    // ignored by light_channels.
    if (light.colour > 0xFFFFFFu)
        return std::unexpected(AssetError::format(fmt::format("Lathrim light {} uses an unsupported HSV colour", light_text)));
    return light;
}

NativeVec3 unit_colour_by_division(const FieldLight& light) {
    using namespace native_operators;
    return light_channels(light.ambient, [](NativeFloat c) { return c / LIGHT_CHANNEL_TOP; });
}

// Multiplying by a rounded reciprocal can differ from dividing in the last bit, so this and
// unit_colour_by_division are not interchangeable: the ambient is divided, the light colour
// multiplied.
NativeVec3 unit_colour_by_reciprocal(const FieldLight& light) {
    using namespace native_operators;
    return light_channels(light.colour, [](NativeFloat c) { return c * FIELD_LIGHT_RECIPROCAL_255; });
}

// Rotations do not commute, so the order of axes 2, 1, 0 is part of the result.
NativeVec4 field_light_direction(const FieldLight& light) {
    const NativeVec3 a = native_degrees_to_radians3(light.angles);
    NativeMat4 m = native_identity_matrix();
    m = vu_rotate_matrix(m, 2, a[2]);
    m = vu_rotate_matrix(m, 1, a[1]);
    m = vu_rotate_matrix(m, 0, a[0]);
    return vu_vec4_mul_mat4(m, LIGHT_DOWN);
}

// Uses the components of the light direction as the amounts of a second rotation of the down
// vector, about axes 0, 1, 2, the reverse of the order above. Both colour paths shade with this
// vector, not with field_light_direction itself.
NativeVec4 field_shading_direction(const FieldLight& light) {
    const NativeVec4 d = field_light_direction(light);
    NativeMat4 n = native_identity_matrix();
    n = vu_rotate_matrix(n, 0, d[0]);
    n = vu_rotate_matrix(n, 1, d[1]);
    n = vu_rotate_matrix(n, 2, d[2]);
    return native_normalize3(light_xyz(vu_vec4_mul_mat4(n, LIGHT_DOWN)));
}

NativeVec3 light_vertex_colour(const NativeVec4& direction, const NativeVec4& normal, const NativeVec3& base,
                               const NativeVec3& ambient, const NativeVec3& colour) {
    using namespace native_operators;
    // The direction runs from the light towards the surface, so a lit face has a negative dot
    // product: normal (0, 0, 1) with direction (0, 0, -1) gives -1, and s becomes 1.
    const NativeFloat s = native_dot3(light_xyz(normal), light_xyz(direction)) * NATIVE_MINUS_ONE;
    // A face turned away gets the ambient part alone. The exponent test lets a negative zero
    // through unchanged.
    const NativeFloat t = (native_sign(s) && native_exponent(s) != 0) ? NATIVE_ZERO : s;
    NativeVec3 out{};
    for (std::size_t k = 0; k < 3; ++k) {
        const NativeFloat v = base[k] * (ambient[k] + t * colour[k]);
        // Positive floats sort like their bit patterns, so this integer compare means above 255.0.
        // Base 128 with ambient, t and colour all 1 gives 256, which is stored as 255.
        if (!native_sign(v) && v.bits > LIGHT_CHANNEL_TOP.bits) out[k] = LIGHT_CHANNEL_TOP;
        else if (native_sign(v) && native_exponent(v) != 0) out[k] = NATIVE_ZERO;
        else out[k] = v;
    }
    return out;
}

std::vector<NativeVec4> ground_vertex_normals(std::span<const NativeFloat> map) {
    using namespace native_operators;
    const auto point = [&](std::uint32_t i, std::uint32_t j) {
        // The height wraps but the position does not: point(80, j) has the height of row 0 yet
        // lies at x = 48000. Wrapping the position as well would stretch the last cell back across
        // the field.
        const std::size_t index = std::size_t{i % 80} * 80 + j % 80;
        const NativeFloat h = index < map.size() ? map[index] : NATIVE_ZERO;
        return NativeVec3{native_i32_to_f32(static_cast<std::int32_t>(i)) * LIGHT_CELL,
                          native_i32_to_f32(static_cast<std::int32_t>(j)) * LIGHT_CELL, h};
    };
    // All faces are computed before any vertex, because a vertex sum reaches into neighbouring
    // cells on both sides and across the wrap.
    std::vector<NativeVec4> faces_f(FIELD_HEIGHT_CELLS), faces_g(FIELD_HEIGHT_CELLS);
    for (std::uint32_t i = 0; i < 80; ++i)
        for (std::uint32_t j = 0; j < 80; ++j) {
            const NativeVec3 a = point(i, j), b = point(i + 1, j), c = point(i, j + 1), d = point(i + 1, j + 1);
            // The corner order makes level ground face up: with equal heights both cross products
            // have z = 600 × 600 = 360000 before normalising.
            faces_f[i * 80 + j] = native_normalize3(triangle_normal(c, a, d));
            faces_g[i * 80 + j] = native_normalize3(triangle_normal(b, d, c));
        }
    const auto add = [](const NativeVec4& x, const NativeVec4& y) {
        return NativeVec4{x[0] + y[0], x[1] + y[1], x[2] + y[2], x[3] + y[3]};
    };
    std::vector<NativeVec4> normals(FIELD_HEIGHT_CELLS);
    for (std::uint32_t i = 0; i < 80; ++i)
        for (std::uint32_t j = 0; j < 80; ++j) {
            // Adding 79 steps back by one modulo 80 without going below zero: 0 gives 79.
            const std::uint32_t ip = (i + 79) % 80, jp = (j + 79) % 80, in = (i + 1) % 80;
            // Float sums depend on their order, so rearranging these additions can change the low
            // bits of the normals.
            NativeVec4 sum = add(faces_f[i * 80 + j], faces_g[i * 80 + j]);
            sum = add(sum, faces_f[ip * 80 + jp]);
            sum = add(sum, faces_g[ip * 80 + jp]);
            sum = add(sum, faces_g[ip * 80 + j]);
            sum = add(sum, faces_f[in * 80 + jp]);
            // The mean of unit vectors that differ is shorter than 1, hence the second
            // normalising.
            normals[i * 80 + j] = native_normalize3(light_xyz(native_vec4_scale(sum, FIELD_NORMAL_SIXTH)));
        }
    return normals;
}

// Ground has no colour of its own, so a fixed base stands in: ambient 1.0 without direct light
// leaves a channel at 128.
GroundColours build_ground_colours(std::span<const NativeFloat> map, const FieldLight& light) {
    const NativeVec4 direction = field_shading_direction(light);
    const NativeVec3 ambient = unit_colour_by_division(light);
    const NativeVec3 colour = unit_colour_by_reciprocal(light);
    const std::vector<NativeVec4> normals = ground_vertex_normals(map);
    GroundColours out(normals.size());
    const NativeVec3 base{LIGHT_GROUND_BASE, LIGHT_GROUND_BASE, LIGHT_GROUND_BASE};
    for (std::size_t v = 0; v < normals.size(); ++v) out[v] = light_vertex_colour(direction, normals[v], base, ambient, colour);
    return out;
}

std::expected<std::vector<std::uint32_t>, AssetError> relight_object_colours(
    const FieldLight& light, std::span<const std::array<std::int8_t, 4>> normals, std::span<const std::uint32_t> colours) {
    using namespace native_operators;
    if (normals.size() != colours.size())
        return std::unexpected(AssetError::format(fmt::format(
            "Lathrim object normal/colour count mismatch: {} normals, {} colours", normals.size(), colours.size())));
    const NativeVec4 direction = field_shading_direction(light);
    const NativeVec3 ambient = unit_colour_by_division(light);
    const NativeVec3 colour = unit_colour_by_reciprocal(light);
    std::vector<std::uint32_t> out(colours.size());
    for (std::size_t v = 0; v < colours.size(); ++v) {
        NativeVec4 normal{};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int32_t b = normals[v][k];
            // Zero has to be skipped, since lowering the exponent of its all-zero word would wrap.
            if (b == 0) continue;
            // Taking 6 off the exponent divides by 64: 64.0 is 0x42800000 and becomes 0x3F800000,
            // or 1.0. The byte was widened first, so -128 negates properly and ends as -2.0.
            const NativeFloat magnitude{native_i32_to_f32(b < 0 ? -b : b).bits - (6u << 23)};
            normal[k] = b < 0 ? native_negate(magnitude) : magnitude;
        }
        const std::uint32_t packed = colours[v];
        // The vertex's own colour is the base, so a black vertex stays black under any light.
        const NativeVec3 base = light_channels(packed, [](NativeFloat c) { return c; });
        const NativeVec3 lit = light_vertex_colour(direction, normal, base, ambient, colour);
        std::uint32_t word = packed & 0xFF000000u;
        // light_vertex_colour has already clamped the channels to 0..255, so the mask cuts nothing
        // off.
        for (std::size_t k = 0; k < 3; ++k)
            word |= (static_cast<std::uint32_t>(native_f32_to_i32(lit[k])) & 0xFFu) << (8 * k);
        out[v] = word;
    }
    return out;
}

}  // namespace ostwend::data
