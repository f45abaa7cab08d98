/*
 * Supplies the GLSL program and the matching vertex input for the GS draws. The vertex stage
 * passes clip positions through untouched, and the fragment stage carries out texture lookup,
 * texture function, fog and alpha test from the bits of one params word per vertex. That word is
 * assembled on the CPU side, so a bit moved here has to move there too. The layout's locations and
 * formats must agree with the inputs of the vertex stage.
 */
#include "gs/gs_draw_shader.hpp"

#include <cstddef>
#include <string>

#include "gs/gs_types.hpp"

namespace ostwend::gs {
namespace {

// Positions arrive already in clip space, so no matrix is applied. The packed words are flat
// because blending their bits between vertices would be meaningless. Fog goes out twice: once
// linear across the screen, and once multiplied by w with perspective interpolation. Multiplying
// the second by gl_FragCoord.w, the interpolated 1 / w, gives the same screen-linear value by
// another route, which the fragment stage uses as a check and a substitute.
constexpr const char* GS_DRAW_VERTEX_SOURCE = R"(#version 450 core
layout(location = 0) in vec4 clip;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;
layout(location = 3) in uint params;
layout(location = 4) in uint fog;
layout(location = 5) in float fog_f;
layout(location = 6) in uint region;
layout(location = 7) in vec3 pattern_blend;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
layout(location = 2) flat out uint v_params;
layout(location = 3) flat out uint v_fog;
layout(location = 4) noperspective out float v_fog_f;
layout(location = 5) flat out uint v_region;
layout(location = 6) flat out vec3 v_pattern_blend;
layout(location = 7) out float v_fog_fw;

out gl_PerVertex { vec4 gl_Position; };

void main() {
    gl_Position = clip;
    v_uv = uv;
    v_colour = colour;
    v_params = params;
    v_fog = fog;
    v_fog_f = fog_f;
    v_fog_fw = fog_f * clip.w;
    v_region = region;
    v_pattern_blend = pattern_blend;
}
)";

// Kept apart from the body because GLSL wants the version directive ahead of any declaration, and
// the depth function has to be inserted between the two.
constexpr const char* GS_DRAW_FRAGMENT_VERSION = "#version 450 core\n";

// Bits 0 to 4 of params hold the function, texture alpha use, texturing and alpha test; 5 to 7 the
// method, 8 to 15 the reference, 16 and 17 the fail mode. Region repeat takes a mask from the low
// half of the region word and a value from the high half: mask 31 and value 64 turn texel 37 into
// 5 | 64 = 69. Fail modes 0 and 2 discard a failing pixel, whereas 1 and 3 let it through, so the
// draw's write masks must hold back what may not be written. Output alpha counts 128 as 1.0.
constexpr const char* GS_DRAW_FRAGMENT_SOURCE = R"(layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) flat in uint v_params;
layout(location = 3) flat in uint v_fog;
layout(location = 4) noperspective in float v_fog_f;
layout(location = 5) flat in uint v_region;
layout(location = 6) flat in vec3 v_pattern_blend;
layout(location = 7) in float v_fog_fw;

layout(location = 0) out vec4 out_colour;

bool has(uint bit) { return (v_params & bit) != 0u; }

void main() {
    vec4 t = texture(tex, v_uv);

    // The next pattern of a sprite atlas, mixed in as premultiplied colour.
    if (v_pattern_blend.z > 0.0) {
        vec4 n = textureLod(tex, v_uv + v_pattern_blend.xy, 0.0);
        float w = clamp(v_pattern_blend.z, 0.0, 1.0);
        float alpha = t.a + (n.a - t.a) * w;
        vec3 rgb = alpha > 0.0 ? ((t.rgb * t.a) + ((n.rgb * n.a) - (t.rgb * t.a)) * w) / alpha : vec3(0.0);
        t = vec4(rgb, alpha);
    }

    if (has(1u << 23) && (v_uv.x < 0.0 || v_uv.y < 0.0 || v_uv.x >= 1.0 || v_uv.y >= 1.0)) discard;

    if (has(1u << 21)) {
        ivec2 size = textureSize(tex, 0);
        ivec2 texel = ivec2(floor(v_uv * vec2(size)));
        uint mask = v_region & 0xFFFFu;
        uint value = v_region >> 16;
        uint tu = min((uint(texel.x) & mask) | value, uint(size.x - 1));
        uint tv = min((uint(texel.y) & mask) | value, uint(size.y - 1));
        t = texelFetch(tex, ivec2(tu, tv), 0);
    }

    if (has(1u << 22)) {
        // Each texel of the small copy is the frame read bilinearly at that texel's centre.
        vec2 n = vec2(float(v_region & 0xFFFFu), float(v_region >> 16));
        vec2 q = v_uv * n - 0.5;
        vec2 b = floor(q);
        vec2 f = q - b;
        vec4 s00 = textureLod(tex, (clamp(b, vec2(0.0), n - 1.0) + 0.5) / n, 0.0);
        vec4 s10 = textureLod(tex, (clamp(b + vec2(1.0, 0.0), vec2(0.0), n - 1.0) + 0.5) / n, 0.0);
        vec4 s01 = textureLod(tex, (clamp(b + vec2(0.0, 1.0), vec2(0.0), n - 1.0) + 0.5) / n, 0.0);
        vec4 s11 = textureLod(tex, (clamp(b + vec2(1.0, 1.0), vec2(0.0), n - 1.0) + 0.5) / n, 0.0);
        t = mix(mix(s00, s10, f.x), mix(s01, s11, f.x), f.y);
    }

    // The GS interpolates vertex alpha as an integer; the 1/32 keeps a constant alpha exact.
    float va = floor(v_colour.a + 0.03125);
    vec3 rgb;
    float a;
    if (!has(1u << 3)) {
        rgb = v_colour.rgb / 255.0;
        a = va;
    } else {
        // Texture alpha back in GS units: a stored 255 is 0x80.
        float ta = t.a >= 1.0 ? 128.0 : t.a * 127.5;
        bool tcc = has(1u << 2);
        uint function = v_params & 3u;
        if (function == 1u) {
            rgb = t.rgb;
            a = tcc ? ta : va;
        } else if (function == 0u) {
            rgb = t.rgb * v_colour.rgb / 128.0;
            a = tcc ? ta * va / 128.0 : va;
        } else {
            rgb = t.rgb * v_colour.rgb / 128.0 + v_colour.a / 255.0;
            a = tcc ? (function == 2u ? ta + va : ta) : va;
        }
    }
    rgb = clamp(rgb, 0.0, 1.0);

    if (has(1u << 24)) rgb = vec3(dot(rgb, vec3(0.2126, 0.7152, 0.0722)));

    if (has(1u << 18)) {
        // The GS fog stage: (Cs F + FOGCOL (256 - F)) >> 8.
        // The per-vertex coefficient steps linearly across the screen. A triangle the rasteriser clips at a side
        // of the frame and then at the top or bottom can leave that value undefined (not a number, or far off)
        // at a new corner, both ends of the edge it cuts lying on the side. Half a step or more away from the
        // same value taken from its perspective-correct product with w times the interpolated 1 / w, that one
        // is used.
        float f = float(v_fog >> 24);
        if (has(1u << 20)) {
            float rebuilt = v_fog_fw * gl_FragCoord.w;
            f = floor(abs(v_fog_f - rebuilt) < 0.5 ? v_fog_f : rebuilt);
        }
        vec3 fc = vec3(float(v_fog & 0xFFu), float((v_fog >> 8) & 0xFFu), float((v_fog >> 16) & 0xFFu));
        rgb = floor((rgb * 255.0 * f + fc * (256.0 - f)) / 256.0) / 255.0;
    }

    if (has(1u << 4)) {
        uint method = (v_params >> 5) & 7u;
        float ref = float((v_params >> 8) & 0xFFu);
        float ai = floor(min(a, 255.0));
        bool passes;
        switch (method) {
            case 0u: passes = false; break;
            case 1u: passes = true; break;
            case 2u: passes = ai < ref; break;
            case 3u: passes = ai <= ref; break;
            case 4u: passes = ai == ref; break;
            case 5u: passes = ai >= ref; break;
            case 6u: passes = ai > ref; break;
            default: passes = ai != ref; break;
        }
        uint fail = (v_params >> 16) & 3u;
        if (!passes && (fail == 0u || fail == 2u)) discard;
        if (passes && has(1u << 19)) discard;
    }

    out_colour = vec4(clamp(rgb, 0.0, 1.0), clamp(a / 128.0, 0.0, 1.0));
    // The GS keeps Z as an integer over 32 bits: surfaces less than one Z unit apart tie.
    gl_FragDepth = gs_depth_word(gl_FragCoord.z);
}
)";

}  // namespace

platform::ProgramDesc gs_draw_program() {
    // Joined once, on the first call, and kept until the program ends. The order is fixed:
    // version, then gs_depth_word, then the body that calls it in its last statement.
    static const std::string fragment = std::string{GS_DRAW_FRAGMENT_VERSION} + std::string{GS_DEPTH_WORD_GLSL} + GS_DRAW_FRAGMENT_SOURCE;
    return {GS_DRAW_VERTEX_SOURCE, fragment};
}

platform::VertexLayout gs_vertex_layout() {
    using platform::VertexFormat;
    // Offsets are taken from GpuVertex itself, so reordering its fields needs no change here. A
    // new field does need an entry, a higher attribute count and an input in the vertex stage.
    // Locations 3, 4 and 6 are integer formats because the shader tests their bits, which a
    // conversion to float could alter.
    return platform::VertexLayout{
        .stride = sizeof(GpuVertex),
        .attributes = {{{0, VertexFormat::Float32x4, offsetof(GpuVertex, clip)},
                        {1, VertexFormat::Float32x2, offsetof(GpuVertex, uv)},
                        {2, VertexFormat::Float32x4, offsetof(GpuVertex, colour)},
                        {3, VertexFormat::Uint32, offsetof(GpuVertex, params)},
                        {4, VertexFormat::Uint32, offsetof(GpuVertex, fog)},
                        {5, VertexFormat::Float32, offsetof(GpuVertex, fog_f)},
                        {6, VertexFormat::Uint32, offsetof(GpuVertex, region)},
                        {7, VertexFormat::Float32x3, offsetof(GpuVertex, pattern_blend)}}},
        .attribute_count = 8,
    };
}

}  // namespace ostwend::gs
