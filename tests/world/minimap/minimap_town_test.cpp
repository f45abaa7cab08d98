/*
 * Checks the planning of a town minimap, from the scroll position and the blinking alpha up to the
 * finished list of draw requests. The tests build a bare town by hand, run one planning step or
 * several on it, and compare the returned layers with requests written out in full. A step also
 * writes to the town: icon pens and alphas carry over to the next step, so a test that plans
 * repeatedly must keep using the same object.
 */
#include "world/minimap/minimap_town.hpp"

#include <gtest/gtest.h>

#include "support/native_words.hpp"
#include "world/minimap/minimap_layers.hpp"
#include "world/minimap/minimap_textures.hpp"

namespace ostwend::world {
namespace {

using support::f;

// The plans and calibration of a built town, without its textures.
TownMinimap minimap_town_context(std::uint32_t kind) {
    TownMinimap town;
    town.plans = new_town_minimap_plans();
    town.town_kind = kind;
    // The base point for the expected arrow pens: x is 68 plus the projected player x, so −20
    // gives 48. The y also depends on the town kind, 80 becoming 66 for kind 1 and 84 for kind 0.
    town.arrow_centre = {f(68), f(80)};
    town.scale_x = f(1);
    town.scale_y = f(1);
    return town;
}

// The parts of an expected request that differ from quad to quad. Origins count 16 units per map
// row or column, so first row 78 is written as 78 * 16.
struct MinimapTownQuad {
    float pen_x, pen_y, w, h;
    std::uint32_t u, v;
    std::uint8_t alpha;
    std::uint32_t flags = 0;
};

// Fills in what the expected requests share. The fade of 0.5 must match the fade given to
// plan_town_minimap, and the cell size is the quad size again because every quad here is a single
// cell.
MinimapRequest minimap_town_request(std::uint8_t layer, std::uint8_t rotated, const MinimapTownQuad& q,
                                    std::array<float, 2> offset = {0, 0}, float angle = 0) {
    return MinimapRequest{.fade = f(0.5f),
                          .offset = {f(offset[0]), f(offset[1])},
                          .angle = f(angle),
                          .pen = {f(q.pen_x), f(q.pen_y)},
                          .size = {f(q.w), f(q.h)},
                          .cell_size = {static_cast<std::uint32_t>(q.w), static_cast<std::uint32_t>(q.h)},
                          .origin = {q.u, q.v},
                          .columns = 1,
                          .colour = {0x80, 0x80, 0x80, q.alpha},
                          .flags = q.flags,
                          .layer = layer,
                          .rotated = rotated};
}

// An empty request list still makes a layer, because a plan with nothing to draw keeps its place
// in the result.
MinimapLayer minimap_town_layer(std::uint8_t rotated, std::uint8_t layer, std::vector<MinimapRequest> requests = {}) {
    return MinimapRequestLayer{.rotated = rotated, .layer = layer, .requests = std::move(requests)};
}

TEST(TownMinimapScroll, RangeAndFirstRow) {
    TownMinimap town = minimap_town_context(1);
    // With 256 rows the scroll is held to 48 either way, and y keeps the rest: 100 gives scroll 48
    // and y 52. The first row is scroll + 48. A fraction within the range is cut, so 20.5 scrolls
    // by 20 and leaves y at 0. With 160 or 161 rows nothing scrolls and y is the input.
    const struct {
        std::int32_t rows;
        float py;
        float y;
        std::int32_t scroll, first_row;
    } cases[] = {
        {256, 100, 52, 48, 96}, {256, -100, -52, -48, 0}, {256, 20.5f, 0, 20, 68}, {256, 48, 0, 48, 96},
        {160, 100, 100, 0, 0},  {161, -30, -30, 0, 0},
    };
    for (const auto& c : cases) {
        town.map_rows = c.rows;
        const TownMinimapScroll s = town_minimap_scroll(town, f(c.py));
        EXPECT_EQ(s.y, f(c.y)) << c.rows << " " << c.py;
        EXPECT_EQ(s.scroll, c.scroll) << c.rows << " " << c.py;
        EXPECT_EQ(s.first_row, c.first_row) << c.rows << " " << c.py;
    }
}

// cos never reaches −1 in native arithmetic: −63.99… truncates to −63, so the lowest alpha is 17.
TEST(TownMinimapBlink, CyclesBetween17And128Every20Steps) {
    NativeFloat phase;
    std::vector<int> alphas;
    // The phase lives outside the function and is carried from call to call; 60 calls cover three
    // periods of 20.
    for (int i = 0; i < 60; ++i) alphas.push_back(advance_minimap_blink(phase));
    EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), 17);
    EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 128);
    for (std::size_t i = 0; i + 20 < alphas.size(); ++i) EXPECT_EQ(alphas[i], alphas[i + 20]) << i;
}

TEST(TownMinimapPlan, LayersOfOneStep) {
    TownMinimap town = minimap_town_context(1);
    // The last four fields are map x, map y, the two glyph origins and the stored alpha; the first
    // four are the pens of the last drawing, with −1 for none.
    town.icons = {
        {-1, -1, -1, -1, 100, 150, 3, 4, 60},   // visible, right half
        {-1, -1, -1, -1, 60, 170, 5, 6, 128},   // visible, left half, under the player: highlighted
        {400, 10, 415, 24, 90, 50, 7, 8, 20},   // gone above, drawn where it was
        {-1, -1, -1, -1, 90, 40, 9, 9, 50},     // gone above and never drawn
    };
    // (−2000, −3000) projects to (−20, 30): scroll 30, first row 78, the player's y 0.
    const auto layers = plan_town_minimap(town, {f(-2000), f(-3000), f(0), f(0)}, {f(0), f(0), f(1.25f), f(0)}, 0,
                                          f(0.5f));
    const MinimapRequest arrow = minimap_town_request(2, 1, {48, 66, 16, 16, 0, 0, 128}, {-8, -10}, 1.25f);
    const MinimapRequest top = minimap_town_request(0, 1, {71, 12, 24, 140, 2240, 0, 128}, {-12, -70}, -1.5707964f);
    const MinimapRequest bottom = minimap_town_request(0, 1, {71, 148, 24, 140, 2240, 0, 128}, {-12, -70}, 1.5707964f);
    const MinimapRequest map = minimap_town_request(0, 0, {0, 0, 140, 160, 0, 78 * 16, 128});
    // Two requests per drawn icon, frame then glyph. Map row 150 less first row 78 is 72, which
    // puts the frame at 49 and the glyph at 63. The glyph origin 3, 4 becomes 48, 64.
    const std::vector<MinimapRequest> icons{
        minimap_town_request(1, 0, {440, 49, 54, 59, 2624, 0, 60}),
        minimap_town_request(1, 0, {455, 63, 25, 24, 48, 64, 60}),
        minimap_town_request(1, 0, {352, 69, 54, 59, 2624, 0, 64, MINIMAP_MIRROR_FLAG}),
        minimap_town_request(1, 0, {367, 83, 25, 24, 80, 96, 64}),
        minimap_town_request(1, 0, {400, 10, 54, 59, 2624, 0, 20}),
        minimap_town_request(1, 0, {415, 24, 25, 24, 112, 128, 20}),
    };
    // Kind 1 emits the plans in the order 2, 3, 0, 1, with the rotated layer of a plan before its
    // flat one.
    const std::vector<MinimapLayer> expected{
        minimap_town_layer(1, 2, {arrow}), minimap_town_layer(0, 2), minimap_town_layer(1, 3),
        minimap_town_layer(0, 3),          minimap_town_layer(1, 0, {top, bottom}),
        minimap_town_layer(0, 0, {map}),   minimap_town_layer(1, 1), minimap_town_layer(0, 1, icons),
    };
    EXPECT_EQ(layers, expected);
    // The stored alpha moves by 4 after the request is made: the icon is drawn at 60 and left at
    // 64, while the leaving one is drawn at 20 and left at 16.
    EXPECT_EQ(town.icons[0], (TownMinimapIcon{440, 49, 455, 63, 100, 150, 3, 4, 64}));
    EXPECT_EQ(town.icons[1][8], 128);
    EXPECT_EQ(town.icons[2][8], 16);
    EXPECT_EQ(town.icons[3][8], 0);
    // The step hands its requests over and leaves the plans empty, so the next step starts from
    // nothing.
    for (const MinimapPlan& plan : town.plans) EXPECT_TRUE(plan.flat.empty() && plan.rotated.empty());
}

TEST(TownMinimapPlan, KindZeroOrderScrollEndsAndTheSpecialIcon) {
    TownMinimap town = minimap_town_context(0);
    town.icons = {{-1, -1, -1, -1, 10, 200, 0, 0, 0}};
    // Scrolled to the top: the top indicator fades by the first row.
    auto layers = plan_town_minimap(town, {f(0), f(4800), f(0), f(0)}, {}, 0, f(0.5f));
    ASSERT_EQ(layers.size(), 6u);  // plans 2, 0, 1
    EXPECT_EQ(std::get<MinimapRequestLayer>(layers[0]).requests[0].pen, (std::array{f(68), f(84)}));
    const auto& ends = std::get<MinimapRequestLayer>(layers[2]).requests;
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].colour[3], 0);    // first row 0
    EXPECT_EQ(ends[1].colour[3], 128);  // scroll −48
    layers = plan_town_minimap(town, {f(0), f(-4800), f(0), f(0)}, {}, 0, f(0.5f));
    const auto& bottom_end = std::get<MinimapRequestLayer>(layers[2]).requests;
    EXPECT_EQ(bottom_end[0].colour[3], 128);
    EXPECT_EQ(bottom_end[1].colour[3], 0);  // (48 − 48) × 128 / 10

    TownMinimap second = minimap_town_context(2);
    // Three equal icons, so any difference between their requests comes from their index alone.
    // Requests 4 and 5 are the frame and glyph of the third.
    second.icons = std::vector<TownMinimapIcon>(3, {-1, -1, -1, -1, 10, 200, 0, 0, 128});
    layers = plan_town_minimap(second, {f(0), f(0), f(0), f(0)}, {}, 0, f(0.5f));
    const auto& icons = std::get<MinimapRequestLayer>(layers.back()).requests;
    ASSERT_EQ(icons.size(), 6u);
    EXPECT_EQ(icons[0].flags, MINIMAP_MIRROR_FLAG);
    EXPECT_EQ(icons[4].flags, MINIMAP_MIRROR_FLAG | MINIMAP_FLIP_FLAG);  // the third icon of town kind 2
    EXPECT_EQ(icons[5].pen[1], data::native_plus(icons[1].pen[1], f(6)));
}

TEST(TownMinimapPlan, LeavingIconFadesOutOver32Steps) {
    TownMinimap town = minimap_town_context(1);
    town.icons = {{400, 10, 415, 24, 90, 50, 7, 8, 128}};
    int drawn = 0;
    // The alpha falls from 128 by 4 a step, so the icon is drawn at 128, 124 and so on down to 4,
    // which is 32 times; the last 8 steps draw nothing. Halving the request count turns frame and
    // glyph into one icon.
    for (int step = 0; step < 40; ++step) {
        const auto layers = plan_town_minimap(town, {f(-2000), f(-3000), f(0), f(0)}, {}, 0, f(1));
        drawn += static_cast<int>(std::get<MinimapRequestLayer>(layers.back()).requests.size() / 2);
    }
    EXPECT_EQ(drawn, 32);
    EXPECT_EQ(town.icons[0][8], 0);
}

TEST(TownMinimapPlan, TownModeOneDrawsNothing) {
    TownMinimap town = minimap_town_context(1);
    EXPECT_TRUE(plan_town_minimap(town, {}, {}, 1, f(1)).empty());
    // The early return comes before the blink advances, so the phase stays where it was.
    EXPECT_EQ(town.blink_phase, NativeFloat{});
}

}  // namespace
}  // namespace ostwend::world
