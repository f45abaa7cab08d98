#pragma once

#include <cstddef>
#include <cstdint>

namespace ostwend::gs {

/// One GS vertex as the draw shader reads it: 68 bytes, packed in this order. It has no member initialisers so
/// that vertex lists can be sized without zeroing what the conversion writes anyway: write GpuVertex{} for zeros.
struct GpuVertex {
    float clip[4];
    float uv[2];
    float colour[4];  // GS scale: 128 is unit intensity and opaque alpha
    std::uint32_t params;
    std::uint32_t fog;  // fog colour R, G, B in bits 0..23, constant coefficient F in bits 24..31
    float fog_f;
    std::uint32_t region;
    float pattern_blend[3];
    bool operator==(const GpuVertex&) const = default;
};
static_assert(sizeof(GpuVertex) == 68);

/// Bits of the params word.
namespace params {
inline constexpr std::uint32_t FUNCTION_MASK = 3;
inline constexpr std::uint32_t FUNCTION_MODULATE = 0;
inline constexpr std::uint32_t FUNCTION_DECAL = 1;
inline constexpr std::uint32_t FUNCTION_HIGHLIGHT = 2;
inline constexpr std::uint32_t FUNCTION_HIGHLIGHT2 = 3;
inline constexpr std::uint32_t TCC = 1u << 2;
inline constexpr std::uint32_t TEXTURED = 1u << 3;
inline constexpr std::uint32_t ALPHA_TEST = 1u << 4;
inline constexpr std::uint32_t ALPHA_METHOD_SHIFT = 5;
inline constexpr std::uint32_t ALPHA_REFERENCE_SHIFT = 8;
inline constexpr std::uint32_t ALPHA_FAIL_SHIFT = 16;
inline constexpr std::uint32_t FOG = 1u << 18;
inline constexpr std::uint32_t FAILED_PIXELS_ONLY = 1u << 19;
inline constexpr std::uint32_t VERTEX_FOG = 1u << 20;
inline constexpr std::uint32_t REGION_REPEAT = 1u << 21;
inline constexpr std::uint32_t DOWNSCALED_FRAME = 1u << 22;
inline constexpr std::uint32_t CAPTURE_CLIP = 1u << 23;
inline constexpr std::uint32_t GREYSCALE = 1u << 24;
inline constexpr std::uint32_t FLOAT_UV_OVERRIDES = 1u << 25;
}  // namespace params

enum class AlphaMethod : std::uint8_t { Never, Always, Less, LessEqual, Equal, GreaterEqual, Greater, NotEqual };
enum class AlphaFail : std::uint8_t { Keep, FrameBufferOnly, DepthBufferOnly, RgbOnly };

/// The GS states a pipeline fixes. The blend inputs count only while blending is on (blend_a != 255).
struct DrawStateKey {
    std::uint8_t lines = 0;              // 1: line list, 0: triangle list
    std::uint8_t alpha_not_written = 0;  // 1: red, green and blue only
    std::uint8_t depth_write = 0;
    std::uint8_t blend_a = 255;  // 0 Cs, 1 Cd, 2 zero; 255 blending off
    std::uint8_t blend_b = 0;    // 0 Cs, 1 Cd, 2 zero
    std::uint8_t blend_c = 0;    // 0 As, 1 Ad, 2 FIX
    std::uint8_t blend_d = 0;    // 0 Cs, 1 Cd, 2 zero
    std::uint8_t depth_test = 1; // GS ZTST: 0 never, 1 always, 2 greater or equal, 3 greater

    bool operator==(const DrawStateKey& other) const;
};

struct DrawStateKeyHash {
    std::size_t operator()(const DrawStateKey& key) const;
};

}  // namespace ostwend::gs
