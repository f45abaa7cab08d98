#pragma once

// The line vertices of the defeat static: one sprite per picture row, shifted sideways by the row's noise
// value, between an optional leading and trailing piece. Plain host singles: this only lays out screen geometry.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "draw/vertex_list.hpp"

namespace ostwend::client {

/// A piece corner: x and y in screen pixels, u and v in texels.
struct StripCorner {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct DefeatStripSource {
    std::optional<std::vector<StripCorner>> leading;  // at most two corners
    std::int32_t first_row = 0;                       // rows first_row .. end_row − 1
    std::int32_t end_row = 0;
    std::optional<std::span<const std::int16_t>> noise;  // one value per row, in sixteenths of a pixel
    std::int32_t noise_first_row = 0;                   // the row number of noise[0]
    float left_x = 0.0f;  // the picture's top-left corner in GS pixels
    float left_y = 0.0f;
    float right_x = 0.0f;  // GS pixels
    std::uint16_t texture_width = 0;
    std::optional<std::vector<StripCorner>> trailing;
};

inline constexpr std::uint32_t DEFEAT_STRIP_DEPTH = 0xFFFFFFFFu;
inline constexpr std::array<std::uint8_t, 4> DEFEAT_STRIP_RGBA{0x80, 0x80, 0x80, 0x80};

/// Appends the leading piece, two vertices per row and the trailing piece. A row without its noise value is an
/// internal fault.
void draw_defeat_static(const DefeatStripSource& source, draw::VertexList& out);

}  // namespace ostwend::client
