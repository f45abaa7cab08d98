/*
 * Checks the numbers behind the status and equipment pages: what worn pieces add to a character,
 * which colour a compared value gets, and how far a skill's colour index may go. Rows made by
 * worn() are put into a FieldUi, and worn_status_totals reads them from there together with the
 * character's status. The skill test needs more around it, namely window skins from a scanned
 * archive and a catalog that is built once and then shared.
 */
#include "fieldui/menu/personal_page.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "desktop/layers.hpp"
#include "fieldui/menu/equipment_page.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/catalog_builder.hpp"
#include "support/font_bundle.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ostwend::fieldui {
namespace {

// One piece pushes both ways: attack lands in total 0 and its negative in total 13, so two large
// pieces reach the upper and the lower limit in one call. The tolerance of 1 shows up in total 15.
InventoryRow worn(std::uint8_t slot, std::int16_t attack, std::array<std::int16_t, 5> effects,
                  InventoryRowKind kind = InventoryRowKind::Worn) {
    EquipmentStats stats;
    stats.combat_stats[0] = attack;
    stats.affinities[5] = -attack;
    stats.tolerances[1] = 1;
    stats.battle_effects = effects;
    return {.name = "Piece", .kind = kind, .slot = slot, .stats = stats, .category = 6};
}

TEST(StatusPage, WornBonusesSaturateAndBonusEffectsKeepTheLargest) {
    FieldUi ui;
    ui.inventory = InventoryLists{};
    ui.inventory->equipment_rows = {worn(0, 30000, {3, 0, 0, 0, 0}), worn(1, 10000, {5, 0, 0, 2, 0}),
                                    worn(2, 5, {9, 9, 9, 9, 9}, InventoryRowKind::BagEquipment)};
    const CharacterStatus status{.parameters = {40, 1, 2, 3, 4, 5, 6, 7}, .further_parameters = {0, 0, 0, 0, 0, -32760, 0, 9}};
    const EffectRecord totals = worn_status_totals(status, ui, false);
    EXPECT_EQ(totals.parameters[0], 32767);   // 40 + 30000 + 10000, held at the limit
    EXPECT_EQ(totals.parameters[13], -32768);  // -32760 - 30000 - 10000
    // Further parameters follow the first eight, so index 7 there is total 15: 9 + 1 + 1. Counting
    // the bag piece would give 12.
    EXPECT_EQ(totals.parameters[15], 11);
    EXPECT_EQ(totals.parameters[1], 1);
    EXPECT_EQ(totals.effects, (std::array<std::int16_t, 5>{5, 0, 0, 2, 0}));  // the bag piece does not count

    // The inspected member's lists stand in for the player's; none gives the record's own values.
    ui.inspected_inventory = InventoryLists{};
    ui.inspected_inventory->equipment_rows = {worn(4, 7, {0, 0, 0, 0, 1})};
    const EffectRecord inspected = worn_status_totals(status, ui, true);
    EXPECT_EQ(inspected.parameters[0], 47);
    EXPECT_EQ(inspected.effects, (std::array<std::int16_t, 5>{0, 0, 0, 0, 1}));
    ui.inventory.reset();
    EXPECT_EQ(worn_status_totals(status, ui, false).parameters[0], 40);
}

TEST(EquipmentCompare, ValuesAreCappedBeforeTheyAreCompared) {
    // The last two full-size pairs bracket the cap: 1200 against 995 counts as equal, so it is at
    // most 995, while 989 against 1200 is still a loss, so it is above 989.
    const struct {
        std::int16_t shown;
        std::optional<std::int16_t> other;
        std::uint32_t colour;
    } cases[] = {
        {5, std::nullopt, COLOUR_UNCHANGED}, {6, 5, COLOUR_GAIN},      {4, 5, COLOUR_LOSS},
        {1200, 995, COLOUR_UNCHANGED},       {-12, -12, COLOUR_UNCHANGED}, {989, 1200, COLOUR_LOSS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(parameter_colour(c.shown, c.other), c.colour);
    }
}

const data::Catalog& skills_catalog() {
    // Built on the first call only; a failed build throws, so the test reports the catalog's own
    // error text.
    static const data::Catalog catalog = [] {
        auto built = data::build_catalog(support::catalog_document({support::skill_row("normal", 7).text()}).text());
        if (!built) throw std::runtime_error(built.error().debug_text());
        return std::move(*built);
    }();
    return catalog;
}

TEST(EquipmentCompareDeathTest, ASkillColourPastTheTableStops) {
    const auto archive = support::scanned_archive("fieldui-personal-page", support::window_skin_members());
    auto skins = load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    ASSERT_TRUE(skins.has_value()) << skins.error();
    desktop::Layers layers;
    const std::array<std::int16_t, 2> ids{-1, 7};
    // 23 is accepted and 24 stops. The two calls differ in this one value, so the death can't come
    // from the skins or the catalog.
    const std::array<std::uint8_t, 2> fine{0, 23};
    draw_equipment_skills(*skins, layers, skills_catalog(), 128, EffectRecord{}, ids, fine, std::nullopt, true, {});
    const std::array<std::uint8_t, 2> past{0, 24};
    EXPECT_DEATH(draw_equipment_skills(*skins, layers, skills_catalog(), 128, EffectRecord{}, ids, past, std::nullopt,
                                       true, {}),
                 "validated Lathrim equipment skill colour");
}

}  // namespace
}  // namespace ostwend::fieldui
