#include "world/minimap/minimap_cells.hpp"

#include <gtest/gtest.h>

#include "support/native_words.hpp"

namespace ostwend::world {
namespace {

using support::f;

// Minimap units are desktop pixels: 16 GS units each, (0, 0) at the frame's top-left GS pixel.
MinimapLayerBinding minimap_cells_binding(std::int32_t texture_height = 64) {
    return MinimapLayerBinding{.texture = draw::GeneratedTexture{3},
                               .scissor = {.gs_register = 0x00C0004000A00010ull,
                                           .scale_x = f(16.0f),
                                           .scale_y = f(16.0f),
                                           .origin_x = f(28672.0f),
                                           .origin_y = f(29184.0f)},
                               .texture_height = texture_height,
                               .key = 40};
}

// Cell 5 of a 4-column sheet of 16 × 16 texels, drawn 16 × 16 at (10, 20).
MinimapRequest minimap_cells_request(std::uint32_t flags = 0, std::uint8_t rotated = 0) {
    return MinimapRequest{.pen = {f(10.0f), f(20.0f)},
                          .size = {f(16.0f), f(16.0f)},
                          .cell_size = {16, 16},
                          .columns = 4,
                          .colour = {0x40, 0x50, 0x60, 0x80},
                          .flags = flags,
                          .cell = 5,
                          .rotated = rotated};
}

// x, y, u, v and the colour of one vertex.
struct MinimapCellsVertex {
    float x, y, u, v;
    std::array<std::uint8_t, 4> rgba;
    friend bool operator==(const MinimapCellsVertex&, const MinimapCellsVertex&) = default;
};

std::vector<std::vector<MinimapCellsVertex>> minimap_cells_vertices(const std::vector<draw::Cmd>& cmds) {
    std::vector<std::vector<MinimapCellsVertex>> out;
    for (const draw::Cmd& cmd : cmds) {
        const auto& p = std::get<draw::Prim>(cmd);
        auto& prim = out.emplace_back();
        for (const draw::Vertex& v : p.vertices) prim.push_back({v.x, v.y, v.u, v.v, v.rgba});
    }
    return out;
}

constexpr std::array<std::uint8_t, 4> MINIMAP_CELLS_COLOUR{0x40, 0x50, 0x60, 0x80};
constexpr std::array<std::uint8_t, 4> MINIMAP_CELLS_SHADOW{16, 16, 16, 0x80};
// Cell 5: texels 16..32 across; v from 767/16 (top) to 32 (bottom) of the 64-texel sheet.
constexpr float MINIMAP_CELLS_TOP = 767.0f / 16.0f;

TEST(MinimapCells, FlatRequestsAreSprites) {
    MinimapRequest faded = minimap_cells_request();
    faded.fade = f(0.5f);
    MinimapRequest left = minimap_cells_request();
    left.pen = {f(-17.0f), f(20.0f)};  // right edge a pixel left of the frame
    const struct {
        const char* name;
        MinimapRequest request;
        std::vector<std::vector<MinimapCellsVertex>> expected;
    } cases[] = {
        {"plain", minimap_cells_request(),
         {{{10, 20, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR}, {26, 36, 32, 32, MINIMAP_CELLS_COLOUR}}}},
        {"mirrored", minimap_cells_request(MINIMAP_MIRROR_FLAG),
         {{{10, 20, 511.0f / 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {26, 36, 255.0f / 16, 32, MINIMAP_CELLS_COLOUR}}}},
        {"flipped", minimap_cells_request(MINIMAP_FLIP_FLAG),
         {{{10, 20, 16, 32, MINIMAP_CELLS_COLOUR}, {26, 36, 32, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR}}}},
        {"a drop shadow first, one GS unit on each axis",
         minimap_cells_request(MINIMAP_SHADOW_FLAG),
         {{{11, 21, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_SHADOW}, {27, 37, 32, 32, MINIMAP_CELLS_SHADOW}},
          {{10, 20, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR}, {26, 36, 32, 32, MINIMAP_CELLS_COLOUR}}}},
        {"the fade halves the alpha", faded,
         {{{10, 20, 16, MINIMAP_CELLS_TOP, {0x40, 0x50, 0x60, 0x40}}, {26, 36, 32, 32, {0x40, 0x50, 0x60, 0x40}}}}},
        {"left of the frame", left, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MinimapRequest> requests{c.request};
        const auto cmds = build_minimap_cells(requests, minimap_cells_binding());
        EXPECT_EQ(minimap_cells_vertices(cmds), c.expected);
        for (const draw::Cmd& cmd : cmds) {
            const auto& p = std::get<draw::Prim>(cmd);
            EXPECT_EQ(p.kind, draw::PrimKind::Sprites);
            EXPECT_EQ(p.state.texture, std::optional<draw::TextureRef>(draw::GeneratedTexture{3}));
            EXPECT_EQ(p.state.scissor, 0x00C0004000A00010ull);
            EXPECT_EQ(p.state.blend, draw::Blend::ALPHA);
        }
    }
}

TEST(MinimapCells, RotatedRequestsAreStrips) {
    MinimapRequest offset = minimap_cells_request(0, 1);
    offset.offset = {f(-8.0f), f(-8.0f)};
    const struct {
        const char* name;
        MinimapRequest request;
        std::vector<std::vector<MinimapCellsVertex>> expected;
    } cases[] = {
        // Top-left, bottom-left, top-right, bottom-right.
        {"unturned", minimap_cells_request(0, 1),
         {{{10, 20, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {10, 36, 16, 32, MINIMAP_CELLS_COLOUR},
           {26, 20, 32, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {26, 36, 32, 32, MINIMAP_CELLS_COLOUR}}}},
        {"the offset moves the corner", offset,
         {{{2, 12, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {2, 28, 16, 32, MINIMAP_CELLS_COLOUR},
           {18, 12, 32, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {18, 28, 32, 32, MINIMAP_CELLS_COLOUR}}}},
        // The shadow's corner moves by the scales in minimap units, before the view.
        {"a drop shadow", minimap_cells_request(MINIMAP_SHADOW_FLAG, 1),
         {{{26, 36, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_SHADOW},
           {26, 52, 16, 32, MINIMAP_CELLS_SHADOW},
           {42, 36, 32, MINIMAP_CELLS_TOP, MINIMAP_CELLS_SHADOW},
           {42, 52, 32, 32, MINIMAP_CELLS_SHADOW}},
          {{10, 20, 16, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {10, 36, 16, 32, MINIMAP_CELLS_COLOUR},
           {26, 20, 32, MINIMAP_CELLS_TOP, MINIMAP_CELLS_COLOUR},
           {26, 36, 32, 32, MINIMAP_CELLS_COLOUR}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<MinimapRequest> requests{c.request};
        const auto cmds = build_minimap_cells(requests, minimap_cells_binding());
        EXPECT_EQ(minimap_cells_vertices(cmds), c.expected);
        for (const draw::Cmd& cmd : cmds) EXPECT_EQ(std::get<draw::Prim>(cmd).kind, draw::PrimKind::TriangleStrip);
    }
}

TEST(MinimapCells, AQuarterTurnSwapsTheSteps) {
    MinimapRequest turned = minimap_cells_request(0, 1);
    turned.pen = {f(100.0f), f(100.0f)};
    turned.size = {f(32.0f), f(16.0f)};
    turned.angle = f(1.5707964f);
    const std::vector<MinimapRequest> requests{turned};
    const auto cmds = build_minimap_cells(requests, minimap_cells_binding());
    ASSERT_EQ(cmds.size(), 1u);
    const auto& v = std::get<draw::Prim>(cmds[0]).vertices;
    ASSERT_EQ(v.size(), 4u);
    // Turned by a quarter, the 32-unit x step runs along y and the 16-unit y step along x.
    EXPECT_NEAR(std::abs(v[2].y - v[0].y), 32.0f, 0.1f);
    EXPECT_NEAR(std::abs(v[2].x - v[0].x), 0.0f, 0.1f);
    EXPECT_NEAR(std::abs(v[1].x - v[0].x), 16.0f, 0.1f);
    EXPECT_NEAR(std::abs(v[1].y - v[0].y), 0.0f, 0.1f);
}

TEST(MinimapCells, RequestsKeepTheirOrderAndTheSheetHeightSetsV) {
    MinimapRequest other = minimap_cells_request();
    other.cell = 0;
    const std::vector<MinimapRequest> requests{minimap_cells_request(), other};
    const auto cmds = build_minimap_cells(requests, minimap_cells_binding(128));
    const auto got = minimap_cells_vertices(cmds);
    ASSERT_EQ(got.size(), 2u);
    // A 128-texel sheet: cell 5 tops at 2047/16 − 16, cell 0 at 2047/16.
    EXPECT_EQ(got[0][0].v, (2048.0f - 256.0f - 1.0f) / 16.0f);
    EXPECT_EQ(got[1][0].v, 2047.0f / 16.0f);
    EXPECT_EQ(got[1][0].u, 0.0f);
}

TEST(MinimapCellsDeath, BrokenTablesStop) {
    const std::vector<MinimapRequest> requests{minimap_cells_request()};
    for (const std::int32_t height : {0, 48, -64})
        EXPECT_DEATH((void)build_minimap_cells(requests, minimap_cells_binding(height)),
                     "invalid Lathrim minimap texture height");
    MinimapRequest no_columns = minimap_cells_request();
    no_columns.columns = 0;
    const std::vector<MinimapRequest> broken{no_columns};
    EXPECT_DEATH((void)build_minimap_cells(broken, minimap_cells_binding()),
                 "validated Lathrim minimap cell: Lathrim sprite zero column divisor");
}

TEST(MinimapGeometry, ScaledTriangleAndPlayerCell) {
    const std::vector<std::array<std::int16_t, 3>> table{{1, 2, 3}, {-4, 5, -6}, {100, 0, -100}};
    const auto corners = scaled_triangle({2, 0, 1}, table, 0.5f);
    EXPECT_EQ(corners, (std::array<std::array<float, 3>, 3>{{{50, 0, -50}, {0.5f, 1, 1.5f}, {-2, 2.5f, -3}}}));
    EXPECT_DEATH((void)scaled_triangle({0, 3, 1}, table, 1.0f), "index out of bounds");

    const struct {
        float x, y;
        std::pair<std::int32_t, std::int32_t> cell;
    } cases[] = {
        {0.0f, 0.0f, {0, 0}}, {299.9f, 300.0f, {0, 1}}, {47999.0f, 600.5f, {159, 2}}, {-301.0f, -1.0f, {-1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(player_cell_300(f(c.x), f(c.y)), c.cell) << c.x << ", " << c.y;
}

}  // namespace
}  // namespace ostwend::world
