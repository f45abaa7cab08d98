/*
 * Checks which actions the field UI asks an evaluator about, and how the answers become usable
 * flags and target rows. The tests put item rows and palette entries into a FieldUi, and a
 * counting evaluator records each question and returns prepared outcomes. Rows and shortcuts are
 * first turned into ActionKeys through the catalogue, so several items can share one question.
 * set_action_targets then carries the chosen target over to a new list. The last test runs the
 * same refresh through update_field_ui, once for each step.
 */
#include "fieldui/targeting/action_availability.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "fieldui/menu/input_driver.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/action_fakes.hpp"
#include "support/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ostwend::fieldui {
namespace {

// Skills 10 and 150; items 10:1 and 10:2 (both using skill 10), 10:3 (skill 150), 10:18, 10:20 and 10:23 (used
// directly) and 12:0 (the trap item); 11:9 is not in it.
const data::Catalog& availability_catalog() {
    // The catalogue is built on first use and then shared by all the tests, so it has to stay
    // constant. A build failure throws, which makes the calling test fail with the parser's text.
    static const data::Catalog catalog = [] {
        std::vector<std::string> rows;
        for (const std::uint16_t id : {10, 150}) rows.push_back(support::skill_row("normal", id).text());
        rows.push_back(support::item_row(10, 1, 10).text());
        rows.push_back(support::item_row(10, 2, 10).text());
        rows.push_back(support::item_row(10, 3, 150).text());
        rows.push_back(support::item_row(10, 18).text());
        rows.push_back(support::item_row(10, 20).text());
        rows.push_back(support::item_row(10, 23, 150).text());
        rows.push_back(support::item_row(12, 0).text());
        auto built = data::build_catalog(support::catalog_document(rows).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

constexpr ActionKey SKILL_10{ACTION_SKILL, 10};
constexpr ActionKey SKILL_150{ACTION_SKILL, 150};
// Direct items all share this key with id 0, and so are asked about once however many are shown; a
// skill's key carries its id, so skills 10 and 150 stay apart.
constexpr ActionKey DIRECT{ACTION_DIRECT_ITEM, 0};
constexpr ActionKey TRAP{ACTION_TRAP_ITEM, 0};

// A field UI on the Items page over the given item rows, the cursor on row `cursor`.
FieldUi items_page(std::vector<InventoryRow> rows, std::uint64_t cursor = 0) {
    // In the field, with page 3 open, both the list rows and the palette are asked about. Tests
    // that need a town or a closed page change these fields afterwards.
    FieldUi ui;
    ui.in_field = 1;
    ui.personal_page = 3;
    ui.inventory = InventoryLists{};
    ui.inventory->item_rows = std::move(rows);
    ui.list_cursor.index = cursor;
    return ui;
}

// Rows 1 to 8 give skill 10 twice, direct three times, no key, trap, then skill 10 again, which
// leaves three distinct keys. Palette page 1 starts at entry 4, whose skill 150 is the fourth. Row
// 0 also uses skill 150, so if it were asked about, that key would come first.
TEST(ActionAvailability, EachDistinctKeyIsAskedOnceInTheOrderShown) {
    // Row 0 is scrolled away; rows 1..8 are shown and row 9 is below the window.
    FieldUi ui = items_page({support::item_list_row(10, 3), support::item_list_row(10, 1), support::item_list_row(10, 2),
                             support::item_list_row(10, 18), support::item_list_row(10, 20), support::item_list_row(10, 23),
                             support::item_list_row(11, 9), support::item_list_row(12, 0), support::item_list_row(10, 1),
                             support::item_list_row(10, 3)},
                            2);
    ui.list_cursor.top = 1;
    ui.shortcut_palette.page = 1;
    ui.shortcut_palette.entries[4] = {.type = 2, .id = 150};
    ui.shortcut_palette.entries[5] = {.type = 3, .id = 18, .category = 10};
    ui.shortcut_palette.entries[6] = {.type = 1, .id = 1};
    ui.shortcut_palette.entries[0] = {.type = 4, .id = 10};  // another page's
    support::CountingEvaluator evaluator;
    refresh_action_availability(ui, availability_catalog(), &evaluator);
    // 10:23 is a direct item though it names a skill; 11:9, not in the catalogue, has no key; the cursor's row (10:2) was asked already.
    EXPECT_EQ(evaluator.asked, (std::vector<ActionKey>{SKILL_10, DIRECT, TRAP, SKILL_150}));
    EXPECT_EQ(ui.action_availability.keys.size(), 4u);
    EXPECT_EQ(action_usable_flag(ui.action_availability, SKILL_150), 1);
    // A key that was not asked about has no flag at all, which is different from a flag of 0 for
    // an action that cannot be used.
    EXPECT_FALSE(action_usable_flag(ui.action_availability, ActionKey{ACTION_SKILL, 77}).has_value());

    // A selection outside the shown rows is asked last; in a town the palette is not asked about.
    ui.action = {.kind = 1, .shortcut_value = 150};
    ui.in_field = 0;
    evaluator.asked.clear();
    refresh_action_availability(ui, availability_catalog(), &evaluator);
    EXPECT_EQ(evaluator.asked, (std::vector<ActionKey>{SKILL_10, DIRECT, TRAP, SKILL_150}));
}

// The flag needs a usable outcome and, besides that, either a target or an open list page with the
// palette closed. The outcome alone is not enough: with the palette open and no targets, usable 1
// still gives flag 0.
TEST(ActionAvailability, UsableWithoutTargetsOnlyOnAnOpenListPage) {
    const struct {
        const char* name;
        bool palette_open;
        std::uint8_t page;
        std::uint8_t usable;
        bool targets;
        std::uint8_t flag;
    } cases[] = {
        {"list page, no targets", false, 3, 1, false, 1},
        {"palette open, no targets", true, 3, 1, false, 0},
        {"no page, no targets", false, 255, 1, false, 0},
        {"palette open with a target", true, 3, 1, true, 1},
        {"not usable", false, 3, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cursor 5 lies past the single row, so there is no selection and the flag comes from the
        // shown keys alone.
        FieldUi ui = items_page({support::item_list_row(10, 1)}, 5);
        ui.personal_page = c.page;
        ui.shortcut_palette.open = c.palette_open;
        // The palette entry names the same item as the row, so skill 10 is still asked about when
        // no page is open, and just once when both show it.
        ui.shortcut_palette.entries[0] = {.type = 3, .id = 1, .category = 10};
        support::CountingEvaluator evaluator;
        ActionOutcome outcome{.usable = c.usable};
        if (c.targets) outcome.targets = {{"Ash", 0, 11, 0}};
        evaluator.answer(SKILL_10, outcome);
        refresh_action_availability(ui, availability_catalog(), &evaluator);
        EXPECT_EQ(evaluator.asked.size(), 1u);
        EXPECT_EQ(action_usable_flag(ui.action_availability, SKILL_10), c.flag);
    }
}

TEST(ActionAvailability, TheSelectionsTargetsAreInstalledAndItsFlagSet) {
    // The cursor is on 10:18, a direct item, so the targets installed are those of the direct key
    // and not those of skill 10 in row 0.
    FieldUi ui = items_page({support::item_list_row(10, 1), support::item_list_row(10, 18)}, 1);
    support::CountingEvaluator evaluator;
    std::vector<ActionTarget> eleven;
    // Eleven targets exceed the eight rows kept; the first eight stay in order, which makes T7 the
    // last.
    for (std::int32_t i = 0; i < 11; ++i) eleven.push_back({"T" + std::to_string(i), 0, i, 0});
    evaluator.answer(DIRECT, {.targets = eleven, .usable = 1});
    evaluator.answer(SKILL_10, {.targets = {}, .usable = 0});
    refresh_action_availability(ui, availability_catalog(), &evaluator);
    ASSERT_EQ(ui.target_rows.size(), 8u);
    EXPECT_EQ(ui.target_rows.back().name, "T7");
    EXPECT_EQ(action_usable_flag(ui.action_availability, DIRECT), 1);
    EXPECT_EQ(action_usable_flag(ui.action_availability, SKILL_10), 0);

    // No selection (the cursor past the rows): the list empties; no evaluator: nothing changes.
    ui.list_cursor.index = 9;
    refresh_action_availability(ui, availability_catalog(), &evaluator);
    EXPECT_TRUE(ui.target_rows.empty());
    ui.list_cursor.index = 1;
    // The list is filled again before the copy is taken; with an empty one, the comparison after
    // the call without an evaluator could not show that the rows were kept.
    refresh_action_availability(ui, availability_catalog(), &evaluator);
    const FieldUi before = ui;
    refresh_action_availability(ui, availability_catalog(), nullptr);
    EXPECT_EQ(ui.target_rows, before.target_rows);
    EXPECT_EQ(ui.action_availability, before.action_availability);
}

// While an action is pending, the old target is looked up in the new list. Rows whose second field
// is 0 match by the third field, so Birch is found by 12 although its last field changed. Rows
// with 1 or 2 match by the last field, so Wolf 77 is found at a new index but Wolf 78 is not the
// same target. When nothing matches or no action is pending, the index is held to the last row, or
// to 0 for an empty list.
TEST(ActionTargets, TheSelectionFollowsItsTargetOrIsClamped) {
    const std::vector<ActionTarget> three{{"Ash", 0, 11, 5}, {"Birch", 0, 12, 6}, {"Wolf", 1, 0, 77}};
    const struct {
        const char* name;
        std::vector<ActionTarget> old;
        bool pending;
        std::uint64_t index;
        std::vector<ActionTarget> fresh;
        std::uint64_t after;
    } cases[] = {
        {"an actor target moved", three, true, 2, {{"Ash", 0, 11, 5}, {"Bear", 1, 1, 8}, {"Wolf", 1, 99, 77}}, 2},
        {"known by actor, not by index", three, true, 2, {{"Wolf", 1, 0, 78}, {"Ash", 0, 11, 5}}, 1},
        {"an index target moved", three, true, 1, {{"Birch", 0, 12, 0}, {"Ash", 0, 11, 5}}, 0},
        {"gone: clamped to the last", three, true, 2, {{"Ash", 0, 11, 5}}, 0},
        {"no action pending: clamped", three, false, 2, {{"Wolf", 1, 0, 77}, {"Ash", 0, 11, 5}, {"Elk", 1, 0, 3}}, 2},
        {"empty list", three, true, 1, {}, 0},
        {"a trap target by its actor", {{"Chest", 2, 0, 1}}, true, 0, {{"Chest", 2, 4, 9}, {"Chest", 2, 0, 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = items_page({support::item_list_row(10, 1)});
        ui.target_rows = c.old;
        // The pending item 10:1 and the row under the cursor both lead to skill 10, so the flag
        // can be read from the same key in either case.
        if (c.pending) ui.action = {.kind = 0, .shortcut_value = 1, .shortcut_item = 10};
        ui.action.target_index = c.index;
        set_action_targets(ui, availability_catalog(), c.fresh);
        EXPECT_EQ(ui.target_rows, c.fresh);
        EXPECT_EQ(ui.action.target_index, c.after);
        EXPECT_EQ(action_usable_flag(ui.action_availability, SKILL_10), c.fresh.empty() ? 0 : 1);
    }
}

// Two equal steps ask twice, so answers are not carried from one step to the next. The third step
// has no evaluator and adds no question.
TEST(ActionAvailability, TheDriverRefreshesEveryStepWithTheFieldsEvaluator) {
    FieldUi ui = items_page({support::item_list_row(10, 1)});
    ui.local_identity = std::array<std::uint8_t, 16>{};
    support::CountingEvaluator evaluator;
    const UiStepContext field{.catalog = &availability_catalog(), .evaluator = &evaluator};
    update_field_ui(ui, FrameInput{}, field);
    update_field_ui(ui, FrameInput{}, field);
    EXPECT_EQ(evaluator.asked, (std::vector<ActionKey>{SKILL_10, SKILL_10}));
    update_field_ui(ui, FrameInput{}, UiStepContext{.catalog = &availability_catalog()});
    EXPECT_EQ(evaluator.asked.size(), 2u);
}

}  // namespace
}  // namespace ostwend::fieldui
