/*
 * Holds the GLSL of the presentation pass as string pieces and joins them into one fragment source
 * per stage. The shared text declares the inputs and the effect functions but has no main; the
 * stage's own piece adds a main that decides how much of that text runs. In the full picture
 * stages a pixel passes through the shift and line merge, edge smoothing, bloom, ambient
 * occlusion, tone mapping and the CRT lines, in that order. The uniform block and the binding
 * numbers must agree with what present_frame writes and binds.
 */
#include "gs/present_shader.hpp"

#include <string>

namespace ostwend::gs {
namespace {

// Needs no vertex buffer: indices 0, 1, 2 give the corners (-1, -1), (3, -1), (-1, 3), a triangle
// that covers the viewport and is clipped to it. The y of the uv is flipped, so the corner (-1, 1)
// gets uv (0, 0).
constexpr const char* VERTEX_SOURCE = R"(#version 450 core
layout(location = 0) out vec2 v_uv;
out gl_PerVertex { vec4 gl_Position; };
void main() {
    int i = gl_VertexID;
    float x = float((i & 1) * 4 - 1);
    float y = float((i >> 1) * 4 - 1);
    gl_Position = vec4(x, y, 0.0, 1.0);
    v_uv = vec2((x + 1.0) / 2.0, (1.0 - y) / 2.0);
}
)";

// The block is three vec4s: crtc takes the values of shift_uniform, base and crt those of
// effects_uniform, so a reordered member needs a change on both sides. Positions shifted off the
// picture give black whatever the sampler's addressing. The occlusion test takes larger depth as
// nearer and skips depth 0; at strength 1, eight nearer neighbours scale the pixel by 1 - 8/8 *
// 0.45 = 0.55. Its radius follows the target's size, 2 texels at 1024 x 896.
constexpr const char* COMMON = R"(#version 450 core
layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D scene_depth;
layout(std140, binding = 0) uniform Present {
    vec4 crtc;
    vec4 base;
    vec4 crt;
};
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_colour;

vec3 to_linear(vec3 c) {
    return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, lessThanEqual(c, vec3(0.04045)));
}
vec3 picture(vec2 uv0) {
    vec2 uv = uv0 - crtc.xy;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return vec3(0.0);
    return texture(src, uv).rgb;
}
vec3 merged(vec2 uv) {
    vec3 current = picture(uv);
    if (crtc.z <= 0.0) return current;
    return mix(current, picture(uv - vec2(0.0, crtc.w)), crtc.z);
}
float luminance(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec3 antialias(vec2 uv, vec3 rgb) {
    if (base.x < 0.5) return rgb;
    vec2 d = 1.0 / vec2(textureSize(src, 0));
    vec3 n = merged(uv - vec2(0.0, d.y)), s = merged(uv + vec2(0.0, d.y));
    vec3 e = merged(uv + vec2(d.x, 0.0)), w = merged(uv - vec2(d.x, 0.0));
    float l0 = luminance(rgb), ln = luminance(n), ls = luminance(s), le = luminance(e), lw = luminance(w);
    float lo = min(l0, min(min(ln, ls), min(le, lw)));
    float hi = max(l0, max(max(ln, ls), max(le, lw)));
    float blend = smoothstep(0.035, 0.18, hi - lo) * 0.55;
    return mix(rgb, (n + s + e + w) / 4.0, blend);
}
vec3 bloom(vec2 uv, vec3 centre) {
    if (base.y <= 0.0) return vec3(0.0);
    vec2 d = 2.0 / vec2(textureSize(src, 0));
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            vec2 q = vec2(x, y);
            float w = 1.0 / (1.0 + dot(q, q));
            vec3 s = (x == 0 && y == 0) ? centre : merged(uv + q * d);
            float bright = max(luminance(s) - 0.62, 0.0);
            sum += s * bright * w;
            total += w;
        }
    }
    return sum / max(total, 0.001) * base.y;
}
float ambient_visibility(vec2 uv) {
    if (base.w <= 0.0) return 1.0;
    ivec2 size = textureSize(scene_depth, 0);
    ivec2 p = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
    float z = texelFetch(scene_depth, p, 0).r;
    if (z <= 0.0) return 1.0;
    ivec2 radius = max(size / ivec2(512, 448), ivec2(1));
    float bias = max(abs(z) * 0.002, 0.000002);
    float count = 0.0;
    for (int oy = -1; oy <= 1; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) {
            if (ox == 0 && oy == 0) continue;
            ivec2 q = clamp(p + ivec2(ox, oy) * radius, ivec2(0), size - 1);
            if (texelFetch(scene_depth, q, 0).r > z + bias) count += 1.0;
        }
    }
    return 1.0 - count / 8.0 * base.w * 0.45;
}
vec3 enhanced(vec2 uv) {
    vec3 centre = merged(uv);
    vec3 rgb = antialias(uv, centre);
    rgb = (rgb + bloom(uv, centre)) * ambient_visibility(uv);
    if (base.z > 0.0) {
        vec3 l = pow(max(rgb, vec3(0.0)), vec3(2.2)) * base.z;
        vec3 mapped = clamp(l * (2.51 * l + 0.03) / (l * (2.43 * l + 0.59) + 0.14), 0.0, 1.0);
        rgb = pow(mapped, vec3(1.0 / 2.2));
    }
    if (crt.x > 0.0) {
        float phase = abs(fract(uv.y * 224.0 + 0.25) - 0.5) * 2.0;
        float feather = min(fwidth(uv.y * 224.0), 0.25);
        float line = smoothstep(1.0 - crt.x - feather, 1.0 - crt.x + feather, phase);
        rgb = rgb * (1.0 - line * 0.4);
    }
    return clamp(rgb, 0.0, 1.0);
}
)";

// An sRGB surface encodes what the shader writes, so the finished colour is decoded first and the
// two conversions cancel out.
constexpr const char* FS_SRGB = "void main() { out_colour = vec4(to_linear(enhanced(v_uv)), 1.0); }\n";
constexpr const char* FS_PLAIN = "void main() { out_colour = vec4(enhanced(v_uv), 1.0); }\n";
// enhanced() with every effect off: antialias gives its input, bloom adds zero, the visibility is one.
constexpr const char* FS_UNENHANCED_SRGB =
    "void main() { out_colour = vec4(to_linear(clamp(merged(v_uv), 0.0, 1.0)), 1.0); }\n";
constexpr const char* FS_UNENHANCED_PLAIN = "void main() { out_colour = vec4(clamp(merged(v_uv), 0.0, 1.0), 1.0); }\n";
// The overlay is sampled directly, so the display shift and the effects do not touch it. Alpha
// stays undecoded because the blend uses it as coverage.
constexpr const char* FS_OVERLAY_SRGB =
    "void main() { vec4 t = texture(src, v_uv); out_colour = vec4(to_linear(t.rgb), t.a); }\n";
constexpr const char* FS_OVERLAY_PLAIN = "void main() { out_colour = texture(src, v_uv); }\n";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view present_vertex_source() { return VERTEX_SOURCE; }

std::string present_fragment_source(PresentStage stage) {
    // The shared text has to come first: it opens with the #version line, which GLSL wants before
    // any other statement.
    std::string source = COMMON;
    // There is no default case: a new stage needs its own line here, or the text comes back
    // without a main and cannot link.
    switch (stage) {
        case PresentStage::Srgb: source += FS_SRGB; break;
        case PresentStage::Plain: source += FS_PLAIN; break;
        case PresentStage::OverlaySrgb: source += FS_OVERLAY_SRGB; break;
        case PresentStage::OverlayPlain: source += FS_OVERLAY_PLAIN; break;
        case PresentStage::UnenhancedSrgb: source += FS_UNENHANCED_SRGB; break;
        case PresentStage::UnenhancedPlain: source += FS_UNENHANCED_PLAIN; break;
    }
    return source;
}

}  // namespace ostwend::gs
