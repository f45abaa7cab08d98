/*
 * Checks the menu cursor, whose trail of fading row bars, gliding hand and marker is kept in a
 * CursorTrail between calls. Each call updates the trail and pushes its cells into a batch, so the
 * order and number of calls on one trail decide the result. A long run is compared with recorded
 * model values, and short runs check positions, colours and item counts. The interaction cursor is
 * tested as a menu that owns such a trail.
 */
#include "fieldui/cells/cursor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "data/native/host_single.hpp"
#include "fieldui/cells/interaction_cursor.hpp"

namespace ostwend::fieldui {
namespace {

using data::host_single;
using data::native_word;

// The row and the alpha limit are inputs of one call; the current ghost and the twelve lives are
// what the trail must hold after it.
struct ModelCall {
    std::int32_t row;
    std::int32_t max_alpha;
    std::array<int, 1> current;
    std::array<int, 12> lives;
};
struct ModelScript {
    const char* name;
    std::int32_t rate;
    std::vector<ModelCall> calls;
};

// The expectations of the independent model in cursor_model.py.
const std::vector<ModelScript> MODEL_SCRIPTS = {
#include "fieldui/cursor_lives.inc"
};

TEST(Cursor, GhostLivesFollowTheModelOverLongScripts) {
    for (const ModelScript& script : MODEL_SCRIPTS) {
        SCOPED_TRACE(script.name);
        // Lives for the whole script because the ghosts carry over from call to call, while the
        // batch is made anew so its item count belongs to one call.
        CursorTrail trail;
        for (std::size_t n = 0; n < script.calls.size(); ++n) {
            const ModelCall& c = script.calls[n];
            CellBatch batch = new_cell_batch(0, 0, 64);
            draw_cursor(trail, batch, native_word(40.0f), native_word(100.0f + 20.0f * static_cast<float>(c.row)), 6,
                        c.row, c.max_alpha, CURSOR_HAND | CURSOR_BARS | CURSOR_MARKER, script.rate, 0x808080);
            std::array<int, 12> lives{};
            for (std::size_t i = 0; i < 12; ++i) lives[i] = trail.ghosts[i].life;
            // Stops at the first mismatch, since each later call would build on the wrong trail.
            ASSERT_EQ(lives, c.lives) << "call " << n;
            // An invisible call is not held to the model's current ghost, only to its lives.
            if (c.max_alpha >= 1) {
                ASSERT_EQ(trail.current_ghost, c.current[0]) << "call " << n;
            }
            // Three bar pieces per live ghost, six hands and the marker; nothing while invisible.
            const auto live = static_cast<std::size_t>(std::count_if(lives.begin(), lives.end(), [](int l) { return l != 0; }));
            // With four live ghosts, for example, 3 x 4 + 7 = 19 items.
            ASSERT_EQ(batch.items.size(), c.max_alpha < 1 ? 0u : 3 * live + 7) << "call " << n;
        }
    }
}

TEST(Cursor, FirstCallPlacesTheGhostAndStartsTheHandAboveLeft) {
    CursorTrail trail;
    CellBatch batch = new_cell_batch(0, 0, 64);
    draw_cursor(trail, batch, native_word(39.0f), native_word(189.0f), 1, 0, 128, CURSOR_BARS, 1, 0);
    EXPECT_EQ(trail.last_row, 0);
    // The ghost sits 6 right of and 1 above the given point (39, 189). The six hand positions all
    // start together at 16 left and 18 above it.
    EXPECT_EQ(host_single(trail.ghosts[0].x), 45.0f);
    EXPECT_EQ(host_single(trail.ghosts[0].y), 188.0f);
    EXPECT_EQ(host_single(trail.ghosts[0].width), 0.0f);
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(host_single(trail.spring_x[k]), 23.0f);
        EXPECT_EQ(host_single(trail.spring_y[k]), 171.0f);
    }
    // A row one cell wide: two 16-unit caps around an empty middle.
    ASSERT_EQ(batch.items.size(), 3u);
    EXPECT_EQ(host_single(batch.items[1].cell_width), 0.0f);
    EXPECT_EQ(host_single(batch.items[2].pen_x) + 16.0f - host_single(batch.items[0].pen_x), 32.0f);
    EXPECT_EQ(batch.items[0].alpha, 125);
}

TEST(Cursor, TheHandGlidesToItsTargetWithoutOvershooting) {
    for (const std::int32_t rate : {1, 2}) {
        SCOPED_TRACE(rate);
        CursorTrail trail;
        float last_x = 0.0f;
        for (int n = 0; n < 200; ++n) {
            CellBatch batch = new_cell_batch(0, 0, 64);
            draw_cursor(trail, batch, native_word(100.0f), native_word(200.0f), 4, 0, 128, CURSOR_HAND, rate, 0x102030);
            const CellItem& hand = batch.items.back();
            // The packed colour 0x102030 is unpacked from its low byte, so red is 0x30 and blue
            // 0x10.
            EXPECT_EQ(hand.base_colour, (CellRgb{0x30, 0x20, 0x10}));
            EXPECT_EQ(hand.alpha, 128);
            const float x = host_single(hand.pen_x);
            // The target moves with the bob, between 84 - 4 and 84 + 128 / 10 - 4 ... but never past it.
            EXPECT_LE(x, 100.0f - 16.0f + 12.8f);
            // Only the first few frames must move strictly right; later the bob may carry the hand
            // back.
            if (n > 0 && n < 4) {
                EXPECT_GT(x, last_x);
            }
            last_x = x;
            // Five faint copies come first, from alpha 8 up to 40, and the hand itself is last, so
            // it is drawn after them.
            ASSERT_EQ(batch.items.size(), 6u);
            EXPECT_EQ(batch.items[0].base_colour, (CellRgb{88, 88, 88}));
            EXPECT_EQ(batch.items[0].alpha, 8);
            EXPECT_EQ(batch.items[4].alpha, 40);
        }
    }
}

TEST(Cursor, TheMarkerGrowsWithTheLifeAndResetsTheOffset) {
    CursorTrail trail;
    CellBatch batch = new_cell_batch(0, 0, 64);
    batch.base_colour = {1, 2, 3};
    draw_cursor(trail, batch, native_word(50.0f), native_word(60.0f), 3, 4, 100, CURSOR_MARKER, 1, 0);
    const CellItem& marker = batch.items.back();
    EXPECT_EQ(marker.cell_index, 26);
    EXPECT_EQ(host_single(marker.pen_x), 40.0f);
    EXPECT_EQ(host_single(marker.pen_y), 68.0f);
    // The life is held at 100: k = 1 + 100 / 96.
    const float k = host_single(data::native_plus(data::NATIVE_ONE, data::native_div(native_word(100.0f), native_word(96.0f))));
    EXPECT_FLOAT_EQ(host_single(marker.cell_width), 14.0f * k);
    // The offset is minus half the width of 14 x k, which keeps the marker centred while it grows;
    // here k is about 2.04.
    EXPECT_FLOAT_EQ(host_single(marker.offset_x), -7.0f * k);
    // The marker takes the colour of the batch, not the colour argument, which is 0 here.
    EXPECT_EQ(marker.base_colour, (CellRgb{1, 2, 3}));
    EXPECT_EQ(marker.alpha, 100);
    // The offset must be cleared again, or cells pushed later into the same batch would be shifted
    // too.
    EXPECT_EQ(host_single(batch.offset_x), 0.0f);
    EXPECT_EQ(host_single(batch.offset_y), 0.0f);
}

TEST(Cursor, AFrameRateOtherThanOneOrTwoIsOurOwnFault) {
    CursorTrail trail;
    CellBatch batch = new_cell_batch(0, 0, 64);
    EXPECT_DEATH(draw_cursor(trail, batch, native_word(0.0f), native_word(0.0f), 1, 0, 128, 7, 3, 0),
                 "Lathrim cursor requires frame rate1 or2");
}

TEST(InteractionCursor, InvisibleMenusLeaveTheTrailAndVisibleOnesStartAboveTheRow) {
    InteractionCursor menu;
    menu.row = 2;
    EXPECT_TRUE(draw_interaction_cursor(menu).empty());
    // The trail must stay untouched while invisible, so that the first visible call still counts
    // as the first and places the ghost afresh.
    EXPECT_EQ(menu.trail, CursorTrail{});
    menu.alpha = 128;
    const std::vector<CellItem> items = draw_interaction_cursor(menu);
    EXPECT_EQ(host_single(menu.trail.ghosts[0].x), 45.0f);
    EXPECT_EQ(host_single(menu.trail.ghosts[0].y), 208.0f);
    EXPECT_EQ(host_single(menu.trail.ghosts[0].width), 112.0f);
    // Bars, five copies and the hand; no marker.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items.back().cell_index, 10);
    EXPECT_EQ(items.back().sheet_kind, 0);
}

}  // namespace
}  // namespace ostwend::fieldui
