/*
 * Turns the rows of the defeat static into two-corner sprites, one pixel high, in a single vertex
 * list. Row positions arrive in GS pixels and are moved to screen pixels here, while the leading
 * and trailing pieces are already in screen pixels and are copied through.
 */
#include "client/effects/overlays/defeat_strips.hpp"

#include "data/core/invariant.hpp"

namespace ostwend::client {
namespace {

// GS pixel (1792, 1824) is the frame's top-left pixel.
constexpr float STRIP_GS_LEFT = 1792.0f;
constexpr float STRIP_GS_TOP = 1824.0f;

void strip_piece(const std::optional<std::vector<StripCorner>>& piece, draw::VertexList& out) {
    if (!piece) return;
    for (const StripCorner& c : *piece)
        out.push_back({.x = c.x, .y = c.y, .z = DEFEAT_STRIP_DEPTH, .u = c.u, .v = c.v, .rgba = DEFEAT_STRIP_RGBA});
}

}  // namespace

void draw_defeat_static(const DefeatStripSource& source, draw::VertexList& out) {
    strip_piece(source.leading, out);
    if (source.noise && source.first_row < source.end_row) {
        const std::span<const std::int16_t> noise = *source.noise;
        const float w = static_cast<float>(source.texture_width);
        // The right-hand u is the width times width / 512: a 512-texel texture ends at u 512, a
        // 256-texel one at 128.
        const float u1 = w * w * 0.001953125f;
        for (std::int32_t j = source.first_row; j < source.end_row; ++j) {
            if (j < 0 || static_cast<std::size_t>(j) >= noise.size())
                data::invariant_failure("defeat static row without its noise value");
            const float d = static_cast<float>(noise[static_cast<std::size_t>(j)]) * 0.0625f;
            // The index j counts from noise[0]: j 10 with noise_first_row 100 is picture row 110,
            // which sets both the screen line and v.
            const float y = static_cast<float>(j + source.noise_first_row);
            const float top = source.left_y - STRIP_GS_TOP + y;
            out.push_back({.x = source.left_x - STRIP_GS_LEFT + d, .y = top, .z = DEFEAT_STRIP_DEPTH, .u = 0.0f,
                           .v = y, .rgba = DEFEAT_STRIP_RGBA});
            // Both corners carry the same d, so a noise value of 40 slides the row by 2.5 pixels
            // without stretching it.
            out.push_back({.x = source.right_x - STRIP_GS_LEFT + d, .y = top + 1.0f, .z = DEFEAT_STRIP_DEPTH,
                           .u = u1, .v = y + 1.0f, .rgba = DEFEAT_STRIP_RGBA});
        }
    }
    strip_piece(source.trailing, out);
}

}  // namespace ostwend::client
