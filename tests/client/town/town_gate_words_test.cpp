/*
 * Runs one town step with the gate word view open and compares its rolled values with those of a
 * direct roll on a second field UI, set up the same way and started from a copy of the stream
 * state. The stream must also end in the same state, so an extra or missing draw shows.
 */
#include "client/field/field_context.hpp"
#include "client/town/lathrim_town.hpp"

#include "data/tables/offline_tables.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

TEST(TownGateWords, TheTownFrameRollsTheValuesWithItsOwnStream) {
    auto tables = std::make_shared<data::OfflineTables>();
    data::LathrimWordAttrs attrs;
    attrs.weather = 2, attrs.item_ofs = 1;
    tables->words = {{.slot = 1, .id = 6, .attrs = attrs}};
    auto town = std::make_unique<TownMode>();
    town->motion.clock.state = 2;
    town->town_id = TownId{2};
    const auto word_list_up = [&](fieldui::FieldUi& ui) {
        ui.offline_tables = tables;
        ui.selected_gate_word_ids[1] = 6u;
        ui.gate_word_state = 1;
        ui.gate_word_mode = 1;
    };
    fieldui::FieldUi& ui = town->ui.field_ui;
    word_list_up(ui);
    town->pcg_state = 99;

    // The same roll on a field UI of its own from the same stream state.
    fieldui::FieldUi expected_ui;
    word_list_up(expected_ui);
    std::uint64_t expected_state = town->pcg_state;
    roll_gate_word_values(expected_ui, expected_state);
    town_mode_step(*town);
    EXPECT_EQ(ui.gate_word_values, expected_ui.gate_word_values);
    // Equality alone would also hold if neither side had rolled anything.
    EXPECT_NE(ui.gate_word_values[1][2], 0);
    EXPECT_EQ(town->pcg_state, expected_state);

    // With the view closed the frame leaves them.
    ui.gate_word_state = 0;
    // The rolled values stay in place, so a further roll would show.
    const auto kept = ui.gate_word_values;
    town_mode_step(*town);
    EXPECT_EQ(ui.gate_word_values, kept);
    EXPECT_EQ(town->pcg_state, expected_state);
}

}  // namespace
}  // namespace ostwend::client
