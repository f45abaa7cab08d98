#pragma once

// The records every minimap shares: sprite-cell requests, the plans planners fill, the layers a view keeps
// between steps, other players' markers and the texture binding of a layer id.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/scene_view.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::world {

using data::NativeFloat;

/// One sprite cell to draw, in minimap units.
struct MinimapRequest {
    NativeFloat fade{0x3F800000u};                // multiplies the vertex alpha; 1.0 unfaded
    std::array<NativeFloat, 2> offset{};          // sprite corner from the pen, before rotation
    NativeFloat angle;                            // radians about the pen; rotated requests only
    std::array<NativeFloat, 2> pen{};
    std::array<NativeFloat, 2> size{};            // the drawn quad
    std::array<std::uint32_t, 2> cell_size{};     // one sheet cell, texels
    std::array<std::uint32_t, 2> origin{};        // sheet origin (u, v), sixteenths of a texel
    std::uint32_t columns = 0;                    // cells a sheet row
    std::array<std::uint8_t, 4> colour{0x80, 0x80, 0x80, 0x80};  // 0x80 full
    std::uint32_t flags = 0;                      // bit 4 drop shadow, bit 5 mirror, bit 6 flip
    std::uint8_t layer = 0;
    std::uint8_t cell = 0;                        // row-major in the sheet
    std::uint8_t rotated = 0;                     // 1: a four-corner strip turned by `angle`
    std::uint8_t spare = 0;
    friend bool operator==(const MinimapRequest&, const MinimapRequest&) = default;
};

inline constexpr std::uint32_t MINIMAP_SHADOW_FLAG = 0x10;
inline constexpr std::uint32_t MINIMAP_MIRROR_FLAG = 0x20;
inline constexpr std::uint32_t MINIMAP_FLIP_FLAG = 0x40;
inline constexpr std::uint32_t MINIMAP_REQUEST_FLAGS = MINIMAP_SHADOW_FLAG | MINIMAP_MIRROR_FLAG | MINIMAP_FLIP_FLAG;

/// A planner's two request lists and the request it is setting up; pushes copy `current` (its `cell` and
/// `rotated` are set by the push).
struct MinimapPlan {
    std::vector<MinimapRequest> flat;
    std::size_t flat_limit = 0;
    std::vector<MinimapRequest> rotated;
    std::size_t rotated_limit = 0;
    MinimapRequest current;
};

/// The requests of one plan list.
struct MinimapRequestLayer {
    std::uint8_t rotated = 0;
    std::uint8_t layer = 0;
    std::vector<MinimapRequest> requests;
    friend bool operator==(const MinimapRequestLayer&, const MinimapRequestLayer&) = default;
};

/// A text drawn at a placement that the anchor id chooses.
struct MinimapLabel {
    std::vector<std::uint8_t> text;  // the game's text encoding
    NativeFloat x;
    NativeFloat y;
    std::uint32_t rgba = 0x80808080u;  // R in the low byte
    NativeFloat fade{0x3F800000u};
    std::uint8_t anchor = 0;
    friend bool operator==(const MinimapLabel&, const MinimapLabel&) = default;
};

using MinimapLayer = std::variant<MinimapRequestLayer, MinimapLabel>;

/// What a scene keeps of its minimap between steps.
struct MinimapView {
    std::vector<MinimapLayer> layers;  // replaced on every draw
    std::uint32_t town_mode = 0;       // 1: the town draws no map
    std::uint32_t field_mode = 0;      // 0 local map, 1 whole field, 2 none
    std::uint32_t dungeon_mode = 0;    // 1: the dungeon draws no map
    NativeFloat fade{0x3F800000u};
    float scale = 1.0f;
};

/// Another player, as the scene supplies it each step.
struct MinimapMarker {
    NativeFloat x;
    NativeFloat y;
    std::array<NativeFloat, 2> unused{};
    NativeFloat heading;  // radians
    std::uint8_t highlight = 0;
    friend bool operator==(const MinimapMarker&, const MinimapMarker&) = default;
};

/// Texture and clipping of one layer id.
struct MinimapLayerBinding {
    draw::TextureRef texture;
    desktop::Scissor scissor;       // its floats: minimap units to GS 12.4
    std::int32_t texture_height = 0;  // texels, a power of two
    std::int16_t key = 0;             // the `Layers` key the cells go to
    friend bool operator==(const MinimapLayerBinding&, const MinimapLayerBinding&) = default;
};

/// Where a label goes: the `Layers` key and its clipping.
struct MinimapLabelPlacement {
    std::int16_t key = 0;
    desktop::Scissor scissor;
};

/// Marker colours (R, G, B, A).
inline constexpr std::array<std::array<std::uint8_t, 4>, 16> MINIMAP_MARKER_COLOURS{{
    {0x48, 0x48, 0x48, 0x80}, {0x14, 0x18, 0x80, 0x80}, {0x80, 0x18, 0x14, 0x80}, {0x80, 0x08, 0x80, 0x80},
    {0x10, 0x80, 0x10, 0x80}, {0x00, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x00, 0x80}, {0x80, 0x80, 0x80, 0x80},
    {0x20, 0x20, 0x20, 0x80}, {0x08, 0x08, 0x60, 0x80}, {0x60, 0x08, 0x08, 0x80}, {0x60, 0x00, 0x60, 0x80},
    {0x08, 0x60, 0x08, 0x80}, {0x00, 0x60, 0x60, 0x80}, {0x60, 0x60, 0x00, 0x80}, {0x00, 0x00, 0x00, 0x80},
}};
inline constexpr std::size_t MINIMAP_MARKER_PLAIN = 1;      // blue
inline constexpr std::size_t MINIMAP_MARKER_HIGHLIGHT = 7;  // white

}  // namespace ostwend::world
