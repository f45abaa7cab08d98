/*
 * Checks how minimap requests become draw primitives. A request names a cell of a texture sheet, a
 * place, a size and flags, while the binding gives the texture, its height and the clipping
 * window. The builder turns flat requests into two-corner sprites and rotated ones into
 * four-corner strips, with a shadow primitive ahead where a flag asks for it. A second builder
 * keeps its last result for reuse, so a long seeded run compares it with a full rebuild, bit for
 * bit. The closing tests cover tables that stop the program and two small geometry helpers.
 */
#include "world/minimap/minimap_cells.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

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
    // Cell 5 in 4 columns is column 1 of row 1, as 5 = 1 × 4 + 1, which gives the u range 16 to
    // 32.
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

// Keeps one inner list per primitive, so a shadow and its cell stay apart in a comparison, and
// drops the depth and the state. std::get throws if a command is anything but a Prim, which fails
// the test.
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
    // A sprite's two vertices are opposite corners. Mirroring swaps the u ends and also takes a
    // sixteenth off both, so 32 becomes 511/16 and 16 becomes 255/16. Flipping swaps the v ends
    // just as they are.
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
    // The offset is added to the pen, 10 − 8 = 2 and 20 − 8 = 12, and the far corner moves along
    // with it, so the drawn size stays 16.
    offset.offset = {f(-8.0f), f(-8.0f)};
    // Shadows of strips fall further away than those of sprites. Here the scale of 16 is added to
    // the corner, so 10 becomes 26 and 20 becomes 36, where a flat shadow goes from 10 to 11.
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
    // Unequal sides make the swap visible; with a square cell both steps would measure 16.
    turned.size = {f(32.0f), f(16.0f)};
    turned.angle = f(1.5707964f);
    const std::vector<MinimapRequest> requests{turned};
    const auto cmds = build_minimap_cells(requests, minimap_cells_binding());
    ASSERT_EQ(cmds.size(), 1u);
    // In strip order v[2] − v[0] is the x step and v[1] − v[0] the y step. Lengths are taken
    // without sign, so the test does not settle which way the turn goes.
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

// Every word of the primitives: the vertices' bits and the state (which holds no floats).
std::vector<std::uint32_t> minimap_cells_bits(const std::vector<draw::Prim>& prims) {
    // Comparing bits is stricter than comparing floats with ==, which takes 0 and −0 as equal. The
    // vertex count goes in first, so lists with the same vertices but other primitive boundaries
    // still differ.
    std::vector<std::uint32_t> out;
    for (const draw::Prim& p : prims) {
        out.push_back(static_cast<std::uint32_t>(p.vertices.size()));
        for (const draw::Vertex& v : p.vertices) {
            for (const float x : {v.x, v.y, v.u, v.v}) out.push_back(std::bit_cast<std::uint32_t>(x));
            out.push_back(v.z);
            out.push_back(std::bit_cast<std::uint32_t>(v.rgba));
        }
    }
    return out;
}

// A scene reuses what it built last step: over seeded steps that keep, change, recolour, insert, drop, reorder
// and replace requests (edge words among everyday ones) and change the binding, the kept build gives each step
// what a fresh build of the same requests gives.
TEST(MinimapCells, AKeptBuildGivesEachStepWhatAFreshBuildGives) {
    const std::vector<std::uint32_t> edges{0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x7F7FFFFF,
                                           0xFF7FFFFF, 0x7F800000, 0xFFFFFFFF, 0x7F000000, 0x3F800000, 0xBF800000,
                                           0x3FC90FDB, 0xC0490FDB, 0x4B000001, 0x33800000};
    const std::vector<data::NativeFloat> wide = support::native_words(62, 2048, 0, 255);
    std::mt19937 rng(62);
    // One draw in eight takes an edge word and one in eight a word from the wide list. The other
    // six give a half step between −50 and 149.5, so ordinary geometry stays the common case.
    const auto word = [&]() -> std::uint32_t {
        const std::uint32_t pick = rng() % 8;
        if (pick == 0) return edges[rng() % edges.size()];
        if (pick == 1) return wide[rng() % wide.size()].bits;
        return std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<int>(rng() % 400) - 100) * 0.5f);
    };
    const auto request = [&]() {
        // Columns run from 1 to 8 and never reach 0, because a zero column count stops the
        // program. Alpha runs from 0 to 128.
        MinimapRequest r;
        r.fade = rng() % 4 == 0 ? data::NativeFloat{word()} : f(1.0f);
        r.offset = {f(static_cast<float>(rng() % 17) - 8.0f), f(static_cast<float>(rng() % 17) - 8.0f)};
        r.angle = data::NativeFloat{word()};
        r.pen = {f(static_cast<float>(rng() % 200)), f(static_cast<float>(rng() % 200))};
        r.size = {f(static_cast<float>(1 + rng() % 32)), f(static_cast<float>(1 + rng() % 32))};
        r.cell_size = {static_cast<std::uint32_t>(1 + rng() % 32), static_cast<std::uint32_t>(1 + rng() % 32)};
        r.origin = {static_cast<std::uint32_t>(rng() % 1024), static_cast<std::uint32_t>(rng() % 1024)};
        r.columns = 1 + rng() % 8;
        r.colour = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                    static_cast<std::uint8_t>(rng() % 129)};
        r.flags = rng() & MINIMAP_REQUEST_FLAGS;
        r.cell = static_cast<std::uint8_t>(rng() % 12);
        r.rotated = static_cast<std::uint8_t>(rng() % 2);
        return r;
    };
    // One of the request's sixteen words set to another value (the last holds the layer, cell, rotated and spare
    // bytes); a sheet keeps at least one column.
    const auto change_word = [&](MinimapRequest& r) {
        // Sixteen words of four bytes cover the whole struct. If its size changes, this stops the
        // build until the range of k and the word numbers below are adjusted.
        static_assert(sizeof(MinimapRequest) == 64);
        const std::size_t k = rng() % 16;
        std::uint32_t v = word();
        // Read as an integer, a float's bits make a huge number: 1.0 is 0x3F800000, over a
        // billion. Half of the changes here therefore use 0 to 63 instead.
        if (k >= 8 && k <= 12 && rng() % 2 == 0) v = rng() % 64;  // the integer words: everyday values too
        if (k == 12 && v == 0) v = 1;
        std::memcpy(reinterpret_cast<unsigned char*>(&r) + 4 * k, &v, 4);
    };
    MinimapLayerBinding binding = minimap_cells_binding();
    const auto change_binding = [&]() {
        switch (rng() % 4) {
            case 0: binding.texture = draw::GeneratedTexture{static_cast<std::uint32_t>(rng() % 3)}; break;
            case 1: binding.texture = draw::DiscTexture{.member = rng() % 2 ? "room01" : "xallow0"}; break;
            // Shifts of 0 to 9 give heights from 1 to 512, all powers of two; the death test below
            // shows a height of 48 stopping the program.
            case 2: binding.texture_height = 1 << (rng() % 10); break;
            default:
                binding.scissor.scale_x = rng() % 2 ? f(16.0f) : f(18.666666f);
                // Flips any one of the 64 bits, so the kept build must notice a change anywhere in
                // the register. The 1 is made 64 bits wide because a plain int could not be
                // shifted that far.
                binding.scissor.gs_register ^= std::uint64_t{1} << (rng() % 64);
                break;
        }
    };

    std::vector<MinimapRequest> requests;
    for (int i = 0; i < 30; ++i) requests.push_back(request());
    // Lives across all the steps, so each kept build starts from what the last one left. Made
    // inside the loop, it would have nothing to reuse.
    MinimapKeptCells kept;
    std::vector<draw::Prim> fresh;
    std::size_t drawn = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Only actions 1 to 10 can change anything. With 0, 11 and 12 the inputs repeat, the case
        // where everything can be reused.
        const std::uint32_t action = rng() % 13;
        if (action == 1 && !requests.empty()) change_word(requests[rng() % requests.size()]);
        if (action == 2) requests.insert(requests.begin() + static_cast<std::ptrdiff_t>(rng() % (requests.size() + 1)), request());
        if (action == 3 && !requests.empty()) requests.erase(requests.begin() + static_cast<std::ptrdiff_t>(rng() % requests.size()));
        if (action == 4 && requests.size() > 1) std::swap(requests[rng() % requests.size()], requests[rng() % requests.size()]);
        if (action == 5) change_binding();
        // Growing fills the new places with copies of one request, so runs of equal neighbours
        // occur; shrinking can go down to nothing.
        if (action == 6) requests.resize(rng() % 40 == 0 ? 0 : rng() % 40, request());
        if (action == 7)
            for (std::uint32_t n = rng() % 6; n > 0 && !requests.empty(); --n) change_word(requests[rng() % requests.size()]);
        // The argument refers into the vector that grows. push_back has to cope with that, even
        // when it moves to new storage.
        if (action == 8 && !requests.empty()) requests.push_back(requests[rng() % requests.size()]);
        if (action == 9 || action == 10) {  // a blink: new alphas (and at times fades or colours) for many requests
            const auto alpha = static_cast<std::uint8_t>(rng() % 129);
            for (MinimapRequest& r : requests) {
                // About a third of the requests stay as they are, so one step mixes untouched
                // requests with recoloured ones.
                if (rng() % 3 == 0) continue;
                r.colour[3] = alpha;
                if (rng() % 4 == 0) r.colour[rng() % 3] = static_cast<std::uint8_t>(rng());
                if (rng() % 6 == 0) r.fade = data::NativeFloat{word()};
                // A shadow adds a second primitive for its request, so switching it shifts the
                // places of the primitives that follow.
                if (action == 10 && rng() % 5 == 0) r.flags ^= MINIMAP_SHADOW_FLAG;
            }
        }
        build_minimap_cells_kept(requests, binding, kept);
        build_minimap_cells_into(requests, binding, fresh);
        ASSERT_EQ(kept.prims, fresh);
        ASSERT_EQ(minimap_cells_bits(kept.prims), minimap_cells_bits(fresh));
        drawn += fresh.size();
    }
    // Two empty lists are equal too, so the comparison alone would pass if nothing were drawn.
    // This asks for more than three primitives a step on average.
    EXPECT_GT(drawn, 10'000u);  // the steps draw
}

TEST(MinimapCellsDeath, BrokenTablesStop) {
    // EXPECT_DEATH runs each call in a child process, so a stop there does not end the test run.
    // Of the heights tried, 48 is positive but no power of two.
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
    // The indices pick table rows in the given order and each coordinate is halved: row 2, (100,
    // 0, −100), becomes (50, 0, −50). Index 3 below is one past the end of the three rows.
    const auto corners = scaled_triangle({2, 0, 1}, table, 0.5f);
    EXPECT_EQ(corners, (std::array<std::array<float, 3>, 3>{{{50, 0, -50}, {0.5f, 1, 1.5f}, {-2, 2.5f, -3}}}));
    EXPECT_DEATH((void)scaled_triangle({0, 3, 1}, table, 1.0f), "index out of bounds");

    // Dividing by 300 drops the fraction toward zero and does not round down: −301 gives −1, not
    // −2, and −1 gives 0. Near the far edge 47999 / 300 is just under 160, so the cell is 159.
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
