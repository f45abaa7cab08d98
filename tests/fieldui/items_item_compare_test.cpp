/*
 * Checks the window that compares a selected piece of equipment with the worn one, without looking
 * at pixels. One test covers the table that places the cursor. The others draw through a fixture
 * that passes record_compare_skills as the skills drawer, then read from the recorded calls which
 * stats, skill colours and areas the window chose. The cursor trail kept in the FieldUi tells
 * whether and where the cursor was drawn.
 */
#include "fieldui/items/item_compare.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// The rows from 6 down lie 17 apart: row 6 is at 245, and row 9 at 245 + 3 * 17 = 296. Columns lie
// 126 apart there, so column -1 is at 40 - 126 = -86 and column 2 at 40 + 252 = 292, but column 3
// breaks the pattern at 382. In column 0, row 1 sits at 156 when equipped and at 90 otherwise.
TEST(CompareCursor, PlacesTheCursorByTheTable) {
    const struct {
        GridCursor cell;
        bool equipped;
        CompareCursorPlace place;
    } cases[] = {
        {{0, 0}, true, {40, 90, 10}},
        {{0, 1}, true, {40, 156, 10}},
        {{0, 1}, false, {40, 90, 10}},
        {{0, 3}, true, {40, 90, 10}},
        {{0, 6}, true, {40, 245, 6}},
        {{-1, 7}, false, {-86, 262, 6}},
        {{1, 0}, false, {221, 90, 7}},
        {{1, 4}, false, {221, 189, 7}},
        {{2, 5}, false, {347, 206, 7}},
        {{1, 8}, false, {166, 279, 6}},
        {{2, 7}, false, {292, 262, 4}},
        {{3, 9}, false, {382, 296, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.cell.column << ", " << c.cell.row << ")");
        EXPECT_EQ(compare_cursor_place(c.cell, c.equipped), c.place);
    }
}

// Holds copies, because the span and the pointer passed to the drawer need not stay valid after
// the draw. An empty compared stands for a null pointer, which means that no second piece was
// given.
struct CompareSkillsCall {
    EquipmentStats main;
    std::vector<RowSkill> skills;
    std::optional<EquipmentStats> compared;
    EquipmentSkillAreas areas{};
};
// Shared by the whole test program, because a plain function such as the recorder has no object to
// keep its calls in. SetUp empties it, or calls from an earlier test would be counted.
std::vector<CompareSkillsCall>& compare_skills_calls() {
    static std::vector<CompareSkillsCall> calls;
    return calls;
}
void record_compare_skills(const WindowSkins&, desktop::Layers&, const data::Catalog&, std::uint8_t,
                           const EquipmentStats& main,
                   std::span<const RowSkill> skills, const EquipmentStats* compared, const EquipmentSkillAreas& areas) {
    compare_skills_calls().push_back({main, {skills.begin(), skills.end()},
                              compared ? std::optional<EquipmentStats>(*compared) : std::nullopt, areas});
}

// Sets the first of seven skills and leaves the other six at -1, so two pieces differ in one
// attack value and one skill.
EquipmentStats compare_stats(std::int16_t attack, std::int16_t skill) {
    EquipmentStats s;
    s.combat_stats[0] = attack;
    s.skill_ids = {skill, -1, -1, -1, -1, -1, -1};
    return s;
}

class CompareWindow : public testing::Test {
protected:
    WindowSkins skins;
    FieldUi ui;
    InventoryRow worn_blade;
    InventoryRow carried_blade;

    void SetUp() override {
        compare_skills_calls().clear();
        skins.small_font = support::synthetic_font_bundle();
        skins.name_substitution = desktop::default_name_substitution();
        ui.class_index = 0;
        // Both blades have category 0 but different attack and skill values, so the recorded stats
        // tell which one was used. Slot 4 belongs to the worn blade alone.
        worn_blade = {.name = "Old blade", .kind = InventoryRowKind::Worn, .slot = 4, .stats = compare_stats(10, 5),
                      .id = 1, .category = 0};
        carried_blade = {.name = "New blade", .kind = InventoryRowKind::BagEquipment, .stats = compare_stats(20, 6),
                         .quantity = 1, .id = 4, .category = 0};
        ui.inventory = InventoryLists{.equipment_rows = {worn_blade, carried_blade}};
        ui.item_window_layout = {.frame_x = 24, .frame_y = 56, .frame_width = 20, .body_rows = 10,
                                 .row_bar = {30, 80, 12}, .dividers = {{{30, 120, 10}, {30, 200, 10}}}, .name_x = 70,
                                 .section_divider_x = 30, .section_divider_width = 10};
    }

    // Each call draws into new layers and returns how many were made. Changes to ui, such as the
    // cursor trail, last from one draw to the next.
    std::size_t draw(const InventoryRow* selected, EquipmentSkillsDrawer drawer = record_compare_skills) {
        desktop::Layers layers;
        draw_item_compare_window(ui, skins, layers, 128, inventory_catalog(), selected, drawer);
        return layers.layers.size();
    }
};

TEST_F(CompareWindow, ComparesTheCandidateWithTheWornPiece) {
    ui.windows.equipment_detail_cursor = {2, 7};
    draw(&carried_blade);
    ASSERT_EQ(compare_skills_calls().size(), 1u);
    const CompareSkillsCall& call = compare_skills_calls()[0];
    EXPECT_EQ(call.main, *carried_blade.stats);
    EXPECT_EQ(call.compared, worn_blade.stats);
    EXPECT_EQ(call.skills.size(), 7u);
    // The candidate has skill 6 and the worn blade has 5, so 6 counts as gained. The seven entries
    // include the unused ones.
    EXPECT_EQ(call.skills[0], (RowSkill{6, SKILL_GAINED_COLOUR}));
    EXPECT_EQ(call.areas, (EquipmentSkillAreas{230, 72, 230, 153, 40, 227}));
    // The trail stores 10 * column + row + 200, here 227 for cell (2, 7).
    EXPECT_EQ(ui.compare_cursor_trail.last_row, 10 * 2 + 7 + 200);
}

TEST_F(CompareWindow, ShowsTheEquippedPieceAlone) {
    // With this flag the worn blade becomes the main piece even though the carried one is
    // selected. Nothing is compared, so its skill 5 gets the kept colour.
    ui.show_equipped = 1;
    draw(&carried_blade);
    ASSERT_EQ(compare_skills_calls().size(), 1u);
    EXPECT_EQ(compare_skills_calls()[0].main, *worn_blade.stats);
    EXPECT_FALSE(compare_skills_calls()[0].compared.has_value());
    EXPECT_EQ(compare_skills_calls()[0].skills[0], (RowSkill{5, SKILL_KEPT_COLOUR}));
}

TEST_F(CompareWindow, DrawsNoComparisonOrCursorWithoutASelectedPiece) {
    // A known starting value lets the check below prove that a null selection leaves the trail
    // untouched.
    ui.compare_cursor_trail = CursorTrail{};
    EXPECT_GT(draw(nullptr), 0u);  // the caption still shows
    EXPECT_TRUE(compare_skills_calls().empty());
    EXPECT_EQ(ui.compare_cursor_trail, CursorTrail{});

    InventoryRow tonic{.name = "Tonic", .kind = InventoryRowKind::Item, .quantity = 3, .id = 2, .category = 10};
    draw(&tonic);
    EXPECT_TRUE(compare_skills_calls().empty());  // an item has no stats
    // A selected item still gets a cursor, at cell (0, 0): 10 * 0 + 0 + 200.
    EXPECT_EQ(ui.compare_cursor_trail.last_row, 200);
}

}  // namespace
}  // namespace ostwend::fieldui
