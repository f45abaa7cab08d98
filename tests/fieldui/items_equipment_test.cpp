/*
 * Checks the arithmetic of the equipment page: which row the tab, focus and cursor select, which
 * worn piece it is compared with, and what the worn set adds up to with and without a candidate.
 * The tab ties these together, since it names the slot whose worn piece a candidate replaces, both
 * in equipment_totals and in compare_equipment, which pairs two such totals. Skill lists have two
 * columns, starting at index 0 and index 32, and are filled in the same slot order in which the
 * stats are added. Rows are built by hand, so only the counterpart test needs the catalogue.
 */
#include "fieldui/items/equipment.hpp"

#include "fieldui/state/field_ui.hpp"
#include "support/inventory_catalog.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::fieldui {
namespace {

using support::inventory_catalog;

// All seven skill places default to -1, so a piece built for its attack alone adds nothing to the
// skill lists.
EquipmentStats attack_stats(std::int16_t attack, std::array<std::int16_t, 7> skills = {-1, -1, -1, -1, -1, -1, -1}) {
    EquipmentStats s;
    s.combat_stats[0] = attack;
    s.skill_ids = skills;
    return s;
}

// stats is optional because a row may carry none, and a worn row without them cannot serve as a
// counterpart.
InventoryRow worn_piece(std::uint8_t category, std::uint16_t id, std::uint8_t slot, std::optional<EquipmentStats> stats) {
    InventoryRow r;
    r.kind = InventoryRowKind::Worn;
    r.category = category;
    r.id = id;
    r.slot = slot;
    r.stats = stats;
    return r;
}

InventoryRow bag_piece(std::uint8_t category, std::uint16_t id, std::optional<EquipmentStats> stats = EquipmentStats{}) {
    InventoryRow r;
    r.kind = InventoryRowKind::BagEquipment;
    r.category = category;
    r.id = id;
    // Set even for a piece the class cannot wear, so this flag does not explain a refusal: the
    // counterpart test gives class 0 a 1:4 with equipable 1 and still expects nullptr.
    r.equipable = 1;
    r.quantity = 1;
    r.stats = stats;
    return r;
}

// Class 0 wears weapon 0:1 and helm 6:2; the bag holds a second weapon, a weapon of class 1 and armour.
FieldUi equipped_class0_ui() {
    FieldUi ui;
    ui.class_index = 0;
    InventoryLists lists;
    // The tests name these rows by index: 0 and 1 are worn, 2 is the carried weapon of class 0, 3
    // the weapon of class 1, 4 and 5 carried armour. A row put in between would shift the expected
    // numbers.
    lists.equipment_rows = {worn_piece(0, 1, 4, attack_stats(10)), worn_piece(6, 2, 0, attack_stats(5)), bag_piece(0, 4), bag_piece(1, 4),
                            bag_piece(6, 3), bag_piece(9, 7)};
    ui.inventory = lists;
    return ui;
}

// Tab 0 is the weapon in slot 4, and tabs 1 to 4 are slots 0 to 3, one less than the tab. A larger
// tab is held to the last armour slot, so 7 gives 3 just as 4 does.
TEST(Equipment, TabsStandForTheWeaponThenTheArmourSlots) {
    const std::vector<std::uint8_t> got{equipment_slot_of_tab(0), equipment_slot_of_tab(1), equipment_slot_of_tab(2),
                                        equipment_slot_of_tab(3), equipment_slot_of_tab(4), equipment_slot_of_tab(7)};
    EXPECT_EQ(got, (std::vector<std::uint8_t>{4, 0, 1, 2, 3, 3}));
}

// Focus 0 ignores the cursor and gives the worn piece. Focus 1 takes the row under the cursor, but
// gives nullptr when that is the worn row. Focus 2 depends on equipment_from_list: when set, the
// row under the cursor stays selected; when clear, the worn piece is.
TEST(Equipment, SelectedRowFollowsTheFocusAndTheCursor) {
    const FieldUi base = equipped_class0_ui();
    const InventoryLists& lists = *base.inventory;
    const struct {
        const char* name;
        std::uint64_t tab;
        std::uint8_t focus;
        std::uint8_t from_list;
        std::uint64_t cursor;
        std::optional<std::size_t> row;  // index into the equipment rows
    } cases[] = {
        {"unfocused: the worn weapon", 0, 0, 0, 1, 0},
        {"focused on the worn row", 0, 1, 0, 0, std::nullopt},
        {"focused on the carried weapon", 0, 1, 0, 1, 2},
        {"past the list", 0, 1, 0, 2, std::nullopt},
        {"grid entered from the list", 0, 2, 1, 1, 2},
        {"grid entered from the worn row", 0, 2, 0, 1, 0},
        {"head tab", 1, 0, 0, 0, 1},
        {"tab 7 is the feet slot, nothing worn", 7, 0, 0, 0, std::nullopt},
        {"tab 7 focused on the carried greave", 7, 1, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = base;
        ui.list_tab = c.tab;
        ui.windows.equipment_focus = c.focus;
        ui.windows.equipment_from_list = c.from_list;
        // The weapon tab lists rows 0 and 2, as row 3 belongs to another class, so cursor 1 means
        // row 2 and cursor 2 is past the end. With nothing worn on the feet, the list of tab 7
        // starts with the carried piece, and cursor 0 means row 5.
        ui.list_cursor.index = c.cursor;
        const InventoryRow* got = selected_equipment_row(ui);
        if (!c.row) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, ui.inventory->equipment_rows[*c.row]);
        }
    }
    // A state without any inventory must give nullptr as well.
    FieldUi empty;
    EXPECT_EQ(selected_equipment_row(empty), nullptr);
    EXPECT_EQ(lists.equipment_rows.size(), 6u);
}

// Entry 3 has level 1, entry 4 level 2 and entry 5 level 3. Class 0 may wear level 2 but not 3,
// and class 5 level 1 but not 2. Passing that is not enough: the slot must also hold a worn piece
// other than the row itself.
TEST(Equipment, CounterpartNeedsAWearablePieceAndAnotherWornOne) {
    // Armour of the synthetic catalogue has level 1 + entry % 3.
    const struct {
        const char* name;
        std::uint8_t class_index;
        InventoryRow row;
        std::optional<std::size_t> counterpart;
    } cases[] = {
        {"own weapon", 0, bag_piece(0, 4), 0},
        {"level 2 helm for class 0", 0, bag_piece(6, 4), 1},
        {"another class's weapon", 0, bag_piece(1, 4), std::nullopt},
        {"level 3 helm for class 0", 0, bag_piece(6, 5), std::nullopt},
        {"level 3 helm for class 4", 4, bag_piece(6, 5), std::nullopt},
        {"level 2 helm for class 5", 5, bag_piece(6, 4), std::nullopt},
        {"level 1 helm for class 5", 5, bag_piece(6, 3), 1},
        {"the worn weapon itself", 0, worn_piece(0, 1, 4, attack_stats(10)), std::nullopt},
        {"nothing worn in the feet slot", 0, bag_piece(9, 3), std::nullopt},
        {"not in the catalogue", 0, bag_piece(0, 50), std::nullopt},
        {"no class", 255, bag_piece(6, 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = equipped_class0_ui();
        ui.class_index = c.class_index;
        const InventoryRow* got = equipped_counterpart(ui, inventory_catalog(), &c.row);
        if (!c.counterpart) {
            EXPECT_EQ(got, nullptr);
        } else {
            // Compared by address: the result points into the inventory held by ui and is no copy,
            // so it is good only while that vector is left alone.
            EXPECT_EQ(got, &ui.inventory->equipment_rows[*c.counterpart]);
        }
    }
    FieldUi ui = equipped_class0_ui();
    EXPECT_EQ(equipped_counterpart(ui, inventory_catalog(), nullptr), nullptr);
    ui.inventory->equipment_rows[1].stats.reset();
    const InventoryRow helm = bag_piece(6, 3);
    EXPECT_EQ(equipped_counterpart(ui, inventory_catalog(), &helm), nullptr);  // the worn helm has no stats
}

// Puts one piece in each slot, so that a row's index equals its slot: rows[0] is the helm and
// rows[4] the weapon. Slots 0 to 3 take categories 6 to 9, and slot 4 takes weapon category 0.
FieldUi worn_attack_ui(std::array<std::int16_t, 5> by_slot) {
    FieldUi ui;
    ui.class_index = 0;
    InventoryLists lists;
    const std::array<std::uint8_t, 5> categories{6, 7, 8, 9, 0};
    for (std::uint8_t slot = 0; slot < 5; ++slot) {
        lists.equipment_rows.push_back(worn_piece(categories[slot], slot, slot, attack_stats(by_slot[slot])));
    }
    ui.inventory = lists;
    return ui;
}

// After each piece the sum is cut to 16 bits and then held to -999..999. In the third case slot 3
// gives -999, and adding -32000 makes -32999, which wraps to 32537 and is held to 999. In the last
// case 900 + 900 is held to 999 before -500 makes it 499; one clamp at the end would turn 1300
// into 999.
TEST(Equipment, TotalsWrapInSixteenBitsAndClampAfterEveryAdd) {
    const struct {
        const char* name;
        std::array<std::int16_t, 5> by_slot;  // slots 0..4, visited 0, 1, 3, 2, 4
        std::int16_t attack;
    } cases[] = {
        {"five pieces of 300", {300, 300, 300, 300, 300}, 999},
        {"five pieces of -300", {-300, -300, -300, -300, -300}, -999},
        {"slot 3 before slot 2: -999 then -32000 wraps to 999", {0, 0, -32000, -999, 0}, 999},
        {"slot 2 last of the two clamps low", {0, 0, -999, -32000, 0}, -999},
        {"back down after the clamp", {900, 900, -500, 0, 0}, 499},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equipment_totals(worn_attack_ui(c.by_slot), nullptr).stats.combat_stats[0], c.attack);
    }
}

TEST(Equipment, TotalsTakeTheCandidateInTheTabSlotAndTheBaseValues) {
    // Powers of two show which pieces were added: with the candidate the sum is 129, and only the
    // 2 of slot 1 is gone from it.
    FieldUi ui = worn_attack_ui({1, 2, 4, 8, 16});
    EquipmentStats candidate_stats = attack_stats(100);
    candidate_stats.aura = 3;
    candidate_stats.battle_effects = {0, 2, 0, 0, 0};
    ui.inventory->equipment_rows[0].stats->battle_effects = {1, 5, 0, 0, 0};
    const InventoryRow candidate = bag_piece(7, 9, candidate_stats);

    ui.list_tab = 2;  // slot 1
    EquipmentTotals totals = equipment_totals(ui, &candidate);
    EXPECT_EQ(totals.stats.combat_stats[0], 1 + 100 + 4 + 8 + 16);
    EXPECT_EQ(totals.stats.aura, 3);
    // Effects do not add up: 5 on the head piece and 2 on the candidate give 5, not 7.
    EXPECT_EQ(totals.stats.battle_effects, (std::array<std::int16_t, 5>{1, 5, 0, 0, 0}));
    EXPECT_EQ(totals.present, 0);
    EXPECT_EQ(equipment_totals(ui, nullptr).stats.aura, 0);

    // A candidate without stats is ignored, so the piece worn in its slot still counts instead of
    // being taken out.
    const InventoryRow no_stats = bag_piece(7, 9, std::nullopt);
    EXPECT_EQ(equipment_totals(ui, &no_stats), equipment_totals(ui, nullptr));

    // Values in the record are little-endian: E8 03 is 1000, and FB FF is -5 as a signed 16-bit
    // number. The base of 1000 with the 31 worn is held to 999, so the limit covers the base
    // values too.
    std::array<std::uint8_t, 56> record{};
    record[0] = 0xE8, record[1] = 0x03;    // attack 1000
    record[36] = 0xFB, record[37] = 0xFF;  // Earth -5
    record[50] = 7;                        // the second tolerance
    ui.admission_record = record;
    totals = equipment_totals(ui, nullptr);
    EXPECT_EQ(totals.stats.combat_stats[0], 999);
    EXPECT_EQ(totals.stats.affinities[0], -5);
    EXPECT_EQ(totals.stats.tolerances[1], 7);

    // With no inventory the candidate is the only piece, and a tab past the slots is accepted, so
    // its attack of 100 is the whole total.
    FieldUi bare;
    bare.list_tab = 9;
    EXPECT_EQ(equipment_totals(bare, &candidate).stats.combat_stats[0], 100);
}

// Ids from 304 to 339 go to the second column, at index 32 and on, while 340 is back in the first.
// A repeat is dropped within a piece, like 12, and across pieces, like 7. A -1 does not end a
// piece, as the 13 behind four of them shows.
TEST(Equipment, SkillsFillTwoColumnsOnceEach) {
    FieldUi ui = worn_attack_ui({0, 0, 0, 0, 0});
    auto& rows = ui.inventory->equipment_rows;
    rows[0].stats->skill_ids = {304, 12, 340, 339, -1, 12, 7};
    rows[1].stats->skill_ids = {7, 305, -1, -1, -1, -1, 13};
    const EquipmentTotals totals = equipment_totals(ui, nullptr);
    EXPECT_EQ(std::vector<std::int16_t>(totals.skill_ids.begin(), totals.skill_ids.begin() + 5),
              (std::vector<std::int16_t>{12, 340, 7, 13, -1}));
    EXPECT_EQ(std::vector<std::int16_t>(totals.skill_ids.begin() + 32, totals.skill_ids.begin() + 36),
              (std::vector<std::int16_t>{304, 339, 305, -1}));
    // Without a comparison the whole array has the kept colour, unused places included.
    for (const std::uint8_t colour : totals.colours) EXPECT_EQ(colour, SKILL_KEPT_COLOUR);
}

// The worn skills are placed first, then those only the candidate brings. Skill 1 leaves with the
// helm and 3 comes with the candidate. Skill 2 stays, since the weapon and the candidate both have
// it.
TEST(Equipment, ComparisonColoursKeptGainedAndLostSkills) {
    FieldUi ui = worn_attack_ui({0, 0, 0, 0, 0});
    auto& rows = ui.inventory->equipment_rows;
    rows[0].stats->skill_ids = {1, 2, 304, -1, -1, -1, -1};  // the worn helm
    rows[4].stats->skill_ids = {2, -1, -1, -1, -1, -1, -1};  // the weapon
    ui.list_tab = 1;                                        // the helm slot
    const InventoryRow candidate = bag_piece(6, 9, attack_stats(0, {3, 2, 305, -1, -1, -1, -1}));
    const EquipmentComparison c = compare_equipment(ui, &candidate);
    EXPECT_EQ(std::vector<std::int16_t>(c.skill_ids.begin(), c.skill_ids.begin() + 4),
              (std::vector<std::int16_t>{1, 2, 3, -1}));
    EXPECT_EQ(std::vector<std::uint8_t>(c.colours.begin(), c.colours.begin() + 3),
              (std::vector<std::uint8_t>{SKILL_LOST_COLOUR, SKILL_KEPT_COLOUR, SKILL_GAINED_COLOUR}));
    EXPECT_EQ(std::vector<std::int16_t>(c.skill_ids.begin() + 32, c.skill_ids.begin() + 35),
              (std::vector<std::int16_t>{304, 305, -1}));
    EXPECT_EQ(c.colours[32], SKILL_LOST_COLOUR);
    EXPECT_EQ(c.colours[33], SKILL_GAINED_COLOUR);
    EXPECT_EQ(c.current_present, 1);
    // Both halves must equal the plain totals, so a change to equipment_totals has to reach the
    // comparison too.
    EXPECT_EQ(c.current, equipment_totals(ui, nullptr).stats);
    EXPECT_EQ(c.candidate, equipment_totals(ui, &candidate).stats);
}

TEST(Equipment, ComparisonChainStopsAtFortySkills) {
    // 35 skills worn_piece, 10 more from the candidate: 40 are placed, in groups of 16.
    FieldUi ui;
    ui.class_index = 0;
    InventoryLists lists;
    std::int16_t next = 0;
    for (std::uint8_t slot = 0; slot < 5; ++slot) {
        EquipmentStats s;
        // Each slot gets seven ids in a row, so an id tells its slot: 0..6 belong to slot 0,
        // 14..20 to slot 2 and 28..34 to the weapon.
        for (std::int16_t& id : s.skill_ids) id = next++;
        lists.equipment_rows.push_back(worn_piece(static_cast<std::uint8_t>(slot == 4 ? 0 : 6 + slot), slot, slot, s));
    }
    ui.inventory = lists;
    ui.list_tab = 0;  // the weapon, skills 28..34
    EquipmentStats s;
    for (std::int16_t& id : s.skill_ids) id = next++;  // 35..41
    const InventoryRow candidate = bag_piece(0, 5, s);
    const EquipmentComparison c = compare_equipment(ui, &candidate);
    // The worn skills in the slot order 0, 1, 3, 2, 4, then 35..41: the first 40 of that chain are placed.
    EXPECT_EQ(c.skill_ids[13], 13);
    // Slot 3 is read before slot 2, so places 14..20 hold 21..27 and places 21..27 hold 14..20.
    // Place 16 is therefore 21 + 2 = 23.
    EXPECT_EQ(c.skill_ids[14], 21);
    EXPECT_EQ(c.skill_ids[16], 23);
    EXPECT_EQ(c.skill_ids[21], 14);
    EXPECT_EQ(c.skill_ids[31], 31);
    // Column one holds 32 at most: 32..39 are skipped there.
    EXPECT_EQ(c.skill_ids[32], -1);
    EXPECT_EQ(c.colours[28], SKILL_LOST_COLOUR);  // the weapon's own skills go
}

// Skill 5 is not in the compared stats and counts as gained, while 6 is in both and counts as
// kept. With nothing to compare against, the row's skills take the kept colour, and a row without
// stats starts with NO_SKILL.
TEST(Equipment, RowSkillsAreColouredAgainstTheComparedRow) {
    const InventoryRow row = bag_piece(0, 4, attack_stats(0, {5, 6, -1, -1, -1, -1, -1}));
    const EquipmentStats compared = attack_stats(0, {6, -1, -1, -1, -1, -1, -1});
    const auto against = collect_row_skills(row, &compared);
    EXPECT_EQ(against[0], (RowSkill{5, SKILL_GAINED_COLOUR}));
    EXPECT_EQ(against[1], (RowSkill{6, SKILL_KEPT_COLOUR}));
    EXPECT_EQ(against[2].id, NO_SKILL);
    EXPECT_EQ(collect_row_skills(row, nullptr)[0], (RowSkill{5, SKILL_KEPT_COLOUR}));
    EXPECT_EQ(collect_row_skills(bag_piece(0, 4, std::nullopt), nullptr)[0].id, NO_SKILL);
}

}  // namespace
}  // namespace ostwend::fieldui
