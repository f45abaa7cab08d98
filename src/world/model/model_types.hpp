#pragma once

// Records shared by the posing, lighting and clump-drawing modules. Matrices are host singles in rows; a point
// is a row multiplied from the left, so row 3 is the translation and A x B applies A first.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "draw/draw_types.hpp"

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::world {

using draw::Matrix4;

inline constexpr Matrix4 IDENTITY_MATRIX{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

/// The animation time of one clip in 24.8 fixed point: 256 units are one frame.
struct ClipCursor {
    std::uint64_t clip = 0;          // index into the scene's clips
    std::uint32_t frame = 0;         // where the next advance starts
    std::uint32_t sample_frame = 0;  // where poses are sampled
    std::uint32_t step = 256;        // units per advance
    friend bool operator==(const ClipCursor&, const ClipCursor&) = default;
};

struct PosedObject {
    Matrix4 world{};
    std::uint32_t track_object_id = 0;  // the id whose track was sampled and whose parent is looked up
    std::uint32_t object_id = 0;        // the id the pose is reported under
    float scalar = 1.0f;
    friend bool operator==(const PosedObject&, const PosedObject&) = default;
};

using ObjectTransformMap = std::unordered_map<std::uint32_t, Matrix4>;
/// Material id -> texture offset: V bits 4..11 in the high byte, U bits 4..11 in the low byte.
using UvOffsetMap = std::unordered_map<std::uint32_t, std::uint16_t>;

/// One light of a rig; kind 1 directional, 2 cylinder, 4 point, any other kind directional.
struct LightEntry {
    float radial_start = 0.0f;
    float radial_range = 0.0f;
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
    std::array<float, 3> colour{};
    float intensity = 0.0f;
    float range_start = 0.0f;
    float range = 0.0f;  // 0: unlimited
    std::int16_t kind = 1;
    std::int8_t priority = 0;
    friend bool operator==(const LightEntry&, const LightEntry&) = default;
};

/// Depth fog in GS form.
struct GsFog {
    float slope = 0.0f;
    float offset = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    std::array<std::uint8_t, 3> colour{};  // R, G, B
    friend bool operator==(const GsFog&, const GsFog&) = default;
};

struct LightRig {
    std::vector<LightEntry> lights;
    std::optional<GsFog> gs_fog;
    std::array<float, 3> ambient{};
    friend bool operator==(const LightRig&, const LightRig&) = default;
};

/// The three lights (slot 2 filled first) and the ambient colour that light one placement.
using LightSet = draw::LightBlock;

inline constexpr std::uint8_t SHADING_NONE = 0;
inline constexpr std::uint8_t SHADING_COLOUR = 1;
inline constexpr std::uint8_t SHADING_FOG = 2;

/// The optional shading of a clump draw: tag 1 a colour, tag 2 depth fog, anything else none.
struct ClumpShading {
    std::uint8_t tag = SHADING_NONE;
    std::array<std::uint8_t, 4> colour{};
    float slope = 0.0f;
    float offset = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
    std::uint32_t fog_colour = 0;  // R | G << 8 | B << 16
    friend bool operator==(const ClumpShading&, const ClumpShading&) = default;
};

using TextureOverrides = std::unordered_map<std::uint32_t, std::uint16_t>;

/// One clump to draw; push_clump_draw consumes it.
struct ClumpDraw {
    Matrix4 world = IDENTITY_MATRIX;
    std::span<const Matrix4> objects{};  // one world matrix per model object; empty for rigid clumps
    const data::SceneResource* scene = nullptr;
    const TextureOverrides* texture_overrides = nullptr;  // none: no overrides
    std::optional<LightSet> lights{};
    std::vector<draw::WordPair> extra_bound_clumps{};  // (clump id, word): their boxes count for visibility
    std::vector<draw::WordPair> palette_bindings{};    // (texture, palette)
    std::uint32_t clump_id = 0;
    float opacity = 1.0f;
};

/// The extent and screen flags gathered over clump boxes.
struct ClumpBounds {
    Matrix4 projection = IDENTITY_MATRIX;  // world to GS screen pixels times w
    float margin = 0.0f;                   // horizontal slack in GS pixels on each side
    std::array<float, 3> min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()};
    std::array<float, 3> max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    std::uint32_t track_world = 0;  // non-zero: collect min and max and check world corners
    std::array<float, 4> circle{};  // centre x, centre y, unused, radius
    bool left = true;               // every projected corner beyond the edge so far
    bool right = true;
    bool top = true;
    bool bottom = true;
    bool behind = true;
    bool projected = false;
    bool invalid = false;
    friend bool operator==(const ClumpBounds&, const ClumpBounds&) = default;
};

}  // namespace ostwend::world
