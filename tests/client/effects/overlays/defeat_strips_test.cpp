/*
 * Builds the vertex list for a picture torn into rows and checks it vertex by vertex. An optional
 * leading piece is copied first, then two vertices for each row in the range, shifted by that
 * row's noise, then an optional trailing piece. The noise values are indexed by row and must cover
 * the whole range, or the call aborts.
 */
#include "client/effects/overlays/defeat_strips.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

constexpr std::array<std::int16_t, 4> STRIPS_NOISE{16, -16, 0, 8};

// The corners are window coordinates around 2048: 2048 − 256 = 1792, 2048 − 224 = 1824 and 2048 +
// 256 = 2304, which come out as pixels 0, 0 and 512. Noise entry 0 belongs to screen row 10.
DefeatStripSource strips_source() {
    return DefeatStripSource{.leading = std::vector<StripCorner>{{1, 2, 3, 4}, {5, 6, 7, 8}},
                             .first_row = 0,
                             .end_row = 4,
                             .noise = std::span<const std::int16_t>(STRIPS_NOISE),
                             .noise_first_row = 10,
                             .left_x = 1792.0f,
                             .left_y = 1824.0f,
                             .right_x = 2304.0f,
                             .texture_width = 512,
                             .trailing = std::vector<StripCorner>{{9, 10, 11, 12}}};
}

TEST(DefeatStrips, RowsShiftBetweenThePieces) {
    draw::VertexList out;
    draw_defeat_static(strips_source(), out);
    ASSERT_EQ(out.size(), 2u + 8u + 1u);
    EXPECT_EQ(out[0], (draw::Vertex{.x = 1, .y = 2, .z = 0xFFFFFFFFu, .u = 3, .v = 4, .rgba = {128, 128, 128, 128}}));
    EXPECT_EQ(out[10], (draw::Vertex{.x = 9, .y = 10, .z = 0xFFFFFFFFu, .u = 11, .v = 12, .rgba = {128, 128, 128, 128}}));
    // 16 moves a row one pixel right, −16 one pixel left; each row samples one texel row.
    const std::array<float, 4> shifts{1.0f, -1.0f, 0.0f, 0.5f};
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const float row = 10.0f + static_cast<float>(j);
        // The 2 skips the leading corners. A row is a pair of opposite corners, one line high and
        // one texel row high, and both move by the same shift so its width stays 512.
        EXPECT_EQ(out[2 + 2 * j], (draw::Vertex{.x = shifts[j], .y = row, .z = 0xFFFFFFFFu, .u = 0, .v = row,
                                                .rgba = {128, 128, 128, 128}}));
        EXPECT_EQ(out[3 + 2 * j], (draw::Vertex{.x = 512 + shifts[j], .y = row + 1, .z = 0xFFFFFFFFu, .u = 512,
                                                .v = row + 1, .rgba = {128, 128, 128, 128}}));
    }
}

TEST(DefeatStrips, EmptyRangeOrNoNoiseWritesOnlyThePieces) {
    DefeatStripSource empty = strips_source();
    empty.first_row = 3;
    empty.end_row = 3;
    DefeatStripSource no_noise = strips_source();
    // The rows 0 to 4 are still set here; without noise they are skipped, not drawn unshifted.
    no_noise.noise.reset();
    DefeatStripSource no_pieces = strips_source();
    no_pieces.leading.reset();
    no_pieces.trailing.reset();
    no_pieces.first_row = 2;
    // Three vertices are the two leading and one trailing corners. Without pieces, rows 2 and 3
    // leave 2 × 2 = 4.
    for (const auto& [source, size] : {std::pair{empty, 3u}, {no_noise, 3u}, {no_pieces, 4u}}) {
        draw::VertexList out;
        draw_defeat_static(source, out);
        EXPECT_EQ(out.size(), size);
    }
}

TEST(DefeatStripsDeathTest, RowWithoutNoiseStops) {
    DefeatStripSource source = strips_source();
    // Four noise values cover rows 0 to 3, so row 4 has none.
    source.end_row = 5;
    draw::VertexList out;
    EXPECT_DEATH(draw_defeat_static(source, out), "defeat static row without its noise value");
}

}  // namespace
}  // namespace ostwend::client
