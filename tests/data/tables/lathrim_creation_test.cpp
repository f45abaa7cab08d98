/*
 * Covers the steps of character creation as plain functions: editing an appearance, packing it
 * into a code, working out stats from that code and the spent points, and looking up weapon and
 * clip names. The class decides how many models exist, so editing, packing and stats all depend on
 * the same per-class limit. Body row and column are folded into one body code, which the edit step
 * keeps up to date and the stats step splits again. Points travel as one 64-bit value with a byte
 * per stat.
 */
#include "data/tables/lathrim_creation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostwend::data {
namespace {

// The body code falls from 8 to 0 as row and column, each 0 to 2, rise. Row 1 and column 1 give 8
// - 3 - 1 = 4, the middle value, and row 0 with column 2 gives 6.
CreationAppearance appearance_of(std::uint64_t cls, std::uint8_t model, std::uint8_t row, std::uint8_t column,
                                 std::uint8_t edit_row = 1) {
    return CreationAppearance{.class_index = cls,
                              .model = model,
                              .body_row = row,
                              .body_column = column,
                              .body_code = static_cast<std::uint8_t>(8 - 3 * row - column),
                              .edit_row = edit_row};
}

TEST(CreationAppearanceEdit, CyclesTheRowsFieldAroundItsCount) {
    // The edit row chooses the field: 1 model, 2 colour, 3 body row, 4 body column; 0 and 5 change
    // nothing. Stepping below 0 lands on the last value, which for the model is 4 in class 3 and 9
    // in class 1. Class 6 has no models to cycle, so the step reports no change.
    const struct {
        const char* name;
        CreationAppearance before;
        std::int8_t step;
        bool changed;
        CreationAppearance after;
    } cases[] = {
        {"class 3 model down from 0", appearance_of(3, 0, 1, 1, 1), -1, true, appearance_of(3, 4, 1, 1, 1)},
        {"class 1 model down from 0", appearance_of(1, 0, 1, 1, 1), -1, true, appearance_of(1, 9, 1, 1, 1)},
        {"class 3 model up from 4", appearance_of(3, 4, 1, 1, 1), 1, true, appearance_of(3, 0, 1, 1, 1)},
        {"body row up from 2", appearance_of(0, 0, 2, 1, 3), 1, true, appearance_of(0, 0, 0, 1, 3)},
        {"body column down from 0", appearance_of(0, 0, 1, 0, 4), -1, true, appearance_of(0, 0, 1, 2, 4)},
        {"done row", appearance_of(0, 0, 1, 1, 5), 1, false, appearance_of(0, 0, 1, 1, 5)},
        {"row 0", appearance_of(0, 0, 1, 1, 0), 1, false, appearance_of(0, 0, 1, 1, 0)},
        {"model row of class 6", appearance_of(6, 0, 1, 1, 1), 1, false, appearance_of(6, 0, 1, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreationAppearance a = c.before;
        EXPECT_EQ(cycle_appearance_field(a, c.step), c.changed);
        // The expected values come from appearance_of, so a changed body row or column must also
        // refresh the body code: moving from row 2 to row 0 at column 1 takes it from 1 to 7.
        EXPECT_EQ(a, c.after);
    }
    // The colour wraps too, and a stale body code is left alone when nothing changes.
    CreationAppearance colour = appearance_of(0, 0, 1, 1, 2);
    EXPECT_TRUE(cycle_appearance_field(colour, -1));
    EXPECT_EQ(colour.colour, 5);
    CreationAppearance stale = appearance_of(0, 0, 1, 1, 5);
    // Row 1 and column 1 would give 4, so a recalculation on the unchanged path would show up
    // here.
    stale.body_code = 0;
    EXPECT_FALSE(cycle_appearance_field(stale, 1));
    EXPECT_EQ(stale.body_code, 0);
}

TEST(CreationAppearanceCode, PacksClassColourBodyAndModelAndRefusesFieldsOutOfRange) {
    CreationAppearance a = appearance_of(1, 9, 0, 2);
    a.colour = 5;
    // The order is class, colour, body code, model; the 6 comes from row 0 and column 2.
    EXPECT_EQ(pack_appearance_code(a), (AppearanceCode{1, 5, 6, 9}));

    // The model limit in the message belongs to the class, so model 5 is refused for class 3 even
    // though other classes accept it. Colour and body code are set by hand because appearance_of
    // takes no colour and cannot reach 9 from a row and column in range.
    const struct {
        const char* name;
        CreationAppearance appearance;
        std::string message;
    } cases[] = {
        {"class 6", appearance_of(6, 0, 1, 1), "Lathrim creation: class 6 is outside 0..5"},
        {"model 5 of class 3", appearance_of(3, 5, 1, 1), "Lathrim creation: model 5 is outside 0..4 of class 3"},
        {"colour 6", [] { auto x = appearance_of(0, 0, 1, 1); x.colour = 6; return x; }(),
         "Lathrim creation: colour 6 is outside 0..5"},
        {"body code 9", [] { auto x = appearance_of(0, 0, 1, 1); x.body_code = 9; return x; }(),
         "Lathrim creation: body code 9 is outside 0..8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto code = pack_appearance_code(c.appearance);
        ASSERT_FALSE(code.has_value());
        EXPECT_EQ(code.error().message, c.message);
    }
}

TEST(CreationStatsTable, BaseRowsByClassAndVariant) {
    // Each class has two variants, chosen by model, and both are listed. The second has 2 less on
    // the first gauge, 2 more on the second and 1 less on the first combat stat, with the same
    // affinities. Classes 2 and 5 switch between models 2 and 3, and class 1 between models 5 and
    // 6.
    const struct {
        std::uint8_t cls;
        std::uint8_t model;
        std::int16_t gauge_1, gauge_2;
        std::array<std::int16_t, 8> combat;
        std::array<std::int16_t, 6> affinities;
    } cases[] = {
        {0, 0, 63, 13, {15, 14, 33, 33, 14, 14, 26, 26}, {0, -6, 6, 0, 0, 0}},
        {0, 4, 61, 15, {14, 14, 33, 33, 14, 14, 26, 26}, {0, -6, 6, 0, 0, 0}},
        {1, 5, 66, 13, {15, 14, 33, 33, 14, 14, 26, 26}, {0, 6, -6, 0, 0, 0}},
        {1, 6, 64, 15, {14, 14, 33, 33, 14, 14, 26, 26}, {0, 6, -6, 0, 0, 0}},
        {2, 2, 70, 13, {16, 15, 32, 30, 13, 13, 26, 26}, {0, 0, 0, 0, 6, -6}},
        {2, 3, 68, 15, {15, 15, 32, 30, 13, 13, 26, 26}, {0, 0, 0, 0, 6, -6}},
        {3, 1, 75, 13, {18, 14, 33, 33, 14, 13, 26, 26}, {-6, 0, 0, 6, 0, 0}},
        {3, 4, 73, 15, {17, 14, 33, 33, 14, 13, 26, 26}, {-6, 0, 0, 6, 0, 0}},
        {4, 0, 70, 13, {17, 14, 33, 33, 13, 13, 26, 26}, {6, 0, 0, -6, 0, 0}},
        {4, 5, 68, 15, {16, 14, 33, 33, 13, 13, 26, 26}, {6, 0, 0, -6, 0, 0}},
        {5, 2, 55, 20, {11, 14, 30, 31, 18, 13, 32, 28}, {0, 0, 0, 0, -6, 6}},
        {5, 3, 53, 22, {10, 14, 30, 31, 18, 13, 32, 28}, {0, 0, 0, 0, -6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int{c.cls} << " model " << int{c.model});
        // Body code 4, the default, leaves the row as it stands.
        const auto stats = creation_stats({c.cls, 0, 4, c.model}, c.model, 4, 0);
        ASSERT_TRUE(stats.has_value()) << stats.error().message;
        EXPECT_EQ(*stats, (CreationStats{.combat_stats = c.combat,
                                         .affinities = c.affinities,
                                         .tolerances = {0, 0},
                                         .gauge_1 = c.gauge_1,
                                         .gauge_2 = c.gauge_2}));
    }
}

// The body code splits into k = code % 3 and q = code / 3, which are 2 minus the column and 2
// minus the row. The value 1 is neutral for both, which is why code 4 changes nothing and code 5,
// with k = 2 and q = 1, shows the effect of k alone. Going on to code 8 adds that of q, including
// the tolerances.
TEST(CreationStatsTable, BodyCodesAndPoints) {
    const struct {
        const char* name;
        std::uint8_t body_code;
        std::uint64_t points;
        std::int16_t gauge_1, gauge_2;
        std::array<std::int16_t, 8> combat;
        std::array<std::int16_t, 2> tolerances;
    } cases[] = {
        {"body code 8: k 2 and q 2", 8, 0, 59, 15, {12, 12, 38, 38, 14, 14, 26, 26}, {5, -5}},
        {"body code 0: k 0 and q 0", 0, 0, 68, 12, {18, 17, 31, 25, 14, 14, 26, 26}, {-8, 8}},
        {"body code 5: k 2 only", 5, 0, 61, 13, {13, 14, 38, 38, 14, 14, 26, 26}, {0, 0}},
        // 33 + (330 + 9) / 10 and 33 + (33 + 9) / 10; gauges never take points.
        {"ten points and one", 4, 0x010A0000, 63, 13, {15, 14, 66, 37, 14, 14, 26, 26}, {0, 0}},
        {"ten on every stat", 4, 0x0A0A0A0A0A0A0A0A, 63, 13, {30, 28, 66, 66, 28, 28, 52, 52}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stats = creation_stats({0, 0, c.body_code, 0}, 0, c.body_code, c.points);
        ASSERT_TRUE(stats.has_value()) << stats.error().message;
        EXPECT_EQ(stats->combat_stats, c.combat);
        EXPECT_EQ(stats->tolerances, c.tolerances);
        EXPECT_EQ(stats->gauge_1, c.gauge_1);
        EXPECT_EQ(stats->gauge_2, c.gauge_2);
    }
}

TEST(CreationStatsTable, RefusesFieldsOutOfRange) {
    // The class is checked before the model, because the model limit depends on it: class 255 with
    // model 200 reports the class. In the last case the top byte, 0x0B, is stat 7 and exceeds the
    // ten points a stat may take.
    const struct {
        const char* name;
        AppearanceCode code;
        std::uint8_t model, body_code;
        std::uint64_t points;
        std::string message;
    } cases[] = {
        {"class 6", {6, 0, 4, 0}, 0, 4, 0, "Lathrim creation: class 6 is outside 0..5"},
        {"class 255 before its model", {255, 0, 4, 200}, 200, 4, 0, "Lathrim creation: class 255 is outside 0..5"},
        {"model 10 of class 1", {1, 0, 4, 10}, 10, 4, 0, "Lathrim creation: model 10 is outside 0..9 of class 1"},
        {"body code 9", {0, 0, 9, 0}, 0, 9, 0, "Lathrim creation: body code 9 is outside 0..8"},
        {"eleven points", {0, 0, 4, 0}, 0, 4, 0x0B00000000000000, "Lathrim creation: 11 points on stat 7 is more than 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stats = creation_stats(c.code, c.model, c.body_code, c.points);
        ASSERT_FALSE(stats.has_value());
        EXPECT_EQ(stats.error().message, c.message);
    }
}

TEST(CreationNames, StarterWeaponsAndIdleClips) {
    // The list reaches the last model of several classes and the first one past it: class 0 has a
    // weapon for model 7 but not 8, and class 3 for model 4 but not 5. A class or model out of
    // range gives no name rather than an error.
    const struct {
        std::uint64_t cls;
        std::uint8_t model;
        std::optional<std::string_view> weapon;
    } weapons[] = {
        {0, 0, "cwdhsw02"},   {0, 7, "cwdhkn02_6"}, {0, 8, std::nullopt}, {1, 9, "cw1hsw03_4"},
        {2, 5, "cw2hsw04_4"}, {3, 4, "cw2hax04"},   {3, 5, std::nullopt}, {4, 5, "cw2hpw00_4"},
        {5, 0, "cw1hst00_2"}, {5, 5, "cw1hst02_4"}, {6, 0, std::nullopt},
    };
    for (const auto& w : weapons) {
        SCOPED_TRACE(testing::Message() << "class " << w.cls << " model " << int{w.model});
        EXPECT_EQ(starter_weapon_name(w.cls, w.model), w.weapon);
    }
    // The part before the first underscore has to end in b, which is replaced by "nut2" behind an
    // "ANM_" prefix. In "cta9e_rdb" the b comes after the underscore, so there is no clip.
    EXPECT_EQ(creation_idle_clip_name("cta9eb_rd"), "ANM_cta9enut2");
    EXPECT_EQ(creation_idle_clip_name("cwa1ab"), "ANM_cwa1anut2");
    EXPECT_EQ(creation_idle_clip_name("cta9e_rdb"), std::nullopt);  // only the first stem counts
    EXPECT_EQ(creation_idle_clip_name(""), std::nullopt);
    // The first stat goes into the lowest byte and the eighth into the highest, the layout
    // creation_stats unpacks.
    EXPECT_EQ(pack_creation_points({1, 2, 3, 4, 0, 0, 0, 10}), 0x0A00000004030201u);
}

}  // namespace
}  // namespace ostwend::data
