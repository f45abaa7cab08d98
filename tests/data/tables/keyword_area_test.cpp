/*
 * Turns three word ids into area attributes and picks encounter windows from those attributes,
 * using small hand-made tables. Word attributes are merged by priority, and values that no word
 * sets come from a random stream seeded by the three ids. The tests replay that stream with
 * keyword_stream and compare draw by draw, so the position of each draw matters as much as its
 * value. keyword_tables holds the words, sizes, encounter lists and enemy levels that the tests
 * share.
 */
#include "data/tables/keyword_area.hpp"

#include "data/tables/offline_tables.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

WordRow keyword_word(std::uint64_t slot, std::uint32_t id, std::int32_t priority, LathrimWordAttrs attrs = {}) {
    WordRow row;
    row.text = {'w'};
    row.slot = slot;
    row.id = id;
    row.priority = priority;
    row.attrs = attrs;
    return row;
}

// Ids 1 to 3 carry attributes and ids 4 to 6 carry none, one of each per slot. Id 131 sits in row
// 6, so its row number and id differ widely, which the name lookup test uses.
OfflineTables keyword_tables() {
    OfflineTables t;
    t.words = {keyword_word(0, 1, 5, {.field_type = 3, .weather = 2}),
               keyword_word(1, 2, 1, {.field_type = 8, .ground = 1}),
               keyword_word(2, 3, 5, {.field_type = 9, .weather = 5, .object = 2}),
               keyword_word(0, 4, 0),
               keyword_word(1, 5, 0),
               keyword_word(2, 6, 0),
               keyword_word(0, 131, 0)};
    // Eleven rows, because the drawn dungeon size runs from 1 to 10 and is used directly as an
    // index.
    for (std::uint32_t k = 0; k < 11; ++k) t.dungeon_size_table.push_back({k, 100 + k});
    // Rows are stored as group * 7 + column, five groups of seven, and the window test indexes
    // them the same way. Row 1 gets three ids, just enough for one window. The largest id is at
    // most 96 + 49 = 145, so the 200 enemy levels below cover them all.
    for (std::uint32_t r = 0; r < 35; ++r) {
        EncounterRow row;
        row.group = static_cast<std::uint8_t>(r / 7);
        row.column = static_cast<std::uint8_t>(r % 7);
        for (std::uint32_t k = 0; k < (r == 1 ? 3u : 200u); ++k) row.ids.push_back(r * 1000 % 97 + k % 50);
        t.encounter_directory.push_back(row);
    }
    t.enemy_levels.resize(200);
    for (std::size_t k = 0; k < 200; ++k) t.enemy_levels[k] = static_cast<std::uint16_t>(k % 13);
    return t;
}

// Index 0 stays unused so that x[k] is the k-th draw, counting from one.
std::array<std::uint32_t, 14> keyword_stream(std::uint32_t seed) {
    std::array<std::uint32_t, 14> x{};
    LathrimRng rng{.seed = seed, .count = 0};
    for (std::size_t k = 1; k < 14; ++k) x[k] = lathrim_rng_next(rng);
    return x;
}

// Priority is settled per attribute, not per word: the slot 1 word has the lowest priority, yet
// its ground value survives because the other two words set none.
TEST(KeywordArea, HighestPriorityWinsAndTheLaterSlotBreaksTies) {
    const OfflineTables tables = keyword_tables();
    const auto area = compose_word_attrs(tables, {1, 2, 3});
    ASSERT_TRUE(area.has_value());
    // Slots 0 and 2 share priority 5: slot 2 is consulted first.
    EXPECT_EQ(area->attrs.field_type, 9);
    EXPECT_EQ(area->attrs.weather, 5);
    EXPECT_EQ(area->attrs.object, 2);
    EXPECT_EQ(area->attrs.ground, 1);
    // The ids are joined as id0 * 1000000 + id1 * 1000 + id2, so 1, 2, 3 give 1002003.
    EXPECT_EQ(area->seed_base, 1'002'003u);
    const auto x = keyword_stream(1'002'003u);
    EXPECT_EQ(area->field_seed, x[1]);
    EXPECT_EQ(area->further_values, (std::array<std::uint32_t, 3>{x[2], x[3], x[4]}));
    // The stream advances thirteen times even though words already supplied the field type and
    // weather. Skipping a draw for a value that is set would shift the later ones, such as x[10]
    // for the area level.
    EXPECT_EQ(area->rng, (LathrimRng{.seed = x[13], .count = 13}));
    EXPECT_EQ(area->attrs.area_level, static_cast<std::int32_t>(x[10] % 5 + 1));
    EXPECT_FALSE(area->first_word_flag);
    EXPECT_EQ(area->event_id, 0u);
}

TEST(KeywordArea, UnsetWordsTakeTheStreamsDefaults) {
    const OfflineTables tables = keyword_tables();
    const auto area = compose_word_attrs(tables, {4, 5, 6});
    ASSERT_TRUE(area.has_value());
    const auto x = keyword_stream(4'005'006u);
    const std::int32_t type = static_cast<std::int32_t>(x[5] % 12);
    EXPECT_EQ(area->attrs.field_type, type);
    EXPECT_EQ(area->attrs.weather, keyword_weather_for_field_type(type, static_cast<std::int32_t>(x[6] % 10)));
    EXPECT_EQ(area->attrs.dungeon_size, static_cast<std::int32_t>(x[7] % 10 + 1));
    // The remainder is cast to signed before 9 is taken off, which gives -9 to 10; in unsigned
    // arithmetic a small remainder would wrap.
    EXPECT_EQ(area->attrs.enemy_ofs, static_cast<std::int32_t>(x[11] % 20) - 9);
    EXPECT_EQ(area->attrs.circle_ofs, static_cast<std::int32_t>(x[13] % 3));
    EXPECT_EQ(area->dungeon_size_entry, tables.dungeon_size_table[area->attrs.dungeon_size]);
    EXPECT_EQ(*area, *compose_word_attrs(tables, {4, 5, 6}));
    EXPECT_TRUE(compose_word_attrs(tables, {131, 5, 6})->first_word_flag);
    // Id 7 is in no word row, so the whole area is refused rather than filled from defaults.
    EXPECT_FALSE(compose_word_attrs(tables, {4, 5, 7}).has_value());
    EXPECT_FALSE(compose_word_attrs(tables, {2, 5, 6}).has_value());  // id 2 is a slot-1 word
}

TEST(KeywordArea, WeatherRule) {
    // Some types replace a weather they do not accept: type 5 turns 8 into 4 but 6 into 0, and
    // type 6 turns 9 into 5. Types outside the field range, 12 and -1, pass the weather through
    // unchanged.
    const struct {
        std::int32_t type, weather, result;
    } cases[] = {{0, 3, 3}, {4, 4, 0},  {11, 9, 0}, {5, 8, 4}, {6, 9, 5}, {5, 6, 0},
                 {6, 2, 2}, {7, 7, 7},  {10, 8, 0}, {12, 9, 9}, {-1, 9, 9}};
    for (const auto& c : cases) EXPECT_EQ(keyword_weather_for_field_type(c.type, c.weather), c.result) << c.type << "/" << c.weather;
}

TEST(KeywordArea, EncounterWindows) {
    const OfflineTables tables = keyword_tables();
    KeywordArea area;
    // With mode 0 the starts follow 25 * area_level - 15 + enemy_ofs, so level 5 with offset 9
    // gives 125 - 15 + 9 = 119. The result is then held to the last place where three ids still
    // fit: 197 in a list of 200, 0 in a list of three. In mode 1 a bonus of 4 adds 5, while a
    // bonus near the top of the 32-bit range adds nothing.
    const struct {
        std::int32_t type, weather, level, enemy_ofs;
        std::uint64_t group;
        std::int32_t mode;
        std::uint32_t bonus;
        std::optional<std::pair<std::uint64_t, std::uint8_t>> start_and_column;
    } cases[] = {
        {0, 0, 1, -9, 0, 0, 0, {{1, 2}}},
        {0, 0, 1, -10, 0, 0, 0, {{0, 2}}},
        {9, 5, 1, -9, 0, 0, 0, {{0, 1}}},       // column 1 holds exactly three ids
        {9, 5, 5, 9, 0, 0, 0, {{0, 1}}},
        {4, 7, 2, 0, 1, 1, 4, {{40, 4}}},       // 50 - 15 = 35, then + 5
        {4, 7, 2, 0, 1, 1, 0xFFFFFFF0u, {{35, 4}}},
        {10, 9, 5, 9, 4, 0, 0, {{119, 4}}},
        {10, 9, 5, 9, 5, 0, 0, std::nullopt},   // group above 4
        {12, 0, 1, 0, 0, 0, 0, std::nullopt},   // no column
        {8, 5, 100, 0, 0, 0, 0, {{197, 5}}},    // clamped to the list
    };
    for (const auto& c : cases) {
        area.attrs = {.field_type = c.type, .weather = c.weather, .area_level = c.level, .enemy_ofs = c.enemy_ofs};
        const auto window = area_encounter_window(tables, area, c.group, c.mode, c.bonus);
        ASSERT_EQ(window.has_value(), c.start_and_column.has_value()) << c.type << "/" << c.group;
        // Both sides were just found to agree, so from here on the expected pair holds a value.
        if (!window) continue;
        EXPECT_EQ(window->start_index, c.start_and_column->first);
        EXPECT_EQ(window->column, c.start_and_column->second);
        const auto& ids = tables.encounter_directory[c.group * 7 + window->column].ids;
        std::int16_t top = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(window->enemy_ids[k], ids[window->start_index + k]);
            top = std::max<std::int16_t>(top, static_cast<std::int16_t>(tables.enemy_levels[ids[window->start_index + k]]));
        }
        EXPECT_EQ(window->top_level, top);
    }
    // An id without a level gives no window.
    OfflineTables short_levels = keyword_tables();
    // Id 0 alone keeps a level. The window starts at 25 - 15 = 10 in column 2, whose ids there are
    // 60 + 10 = 70, 71 and 72.
    short_levels.enemy_levels.resize(1);
    area.attrs = {.field_type = 0, .weather = 0, .area_level = 1, .enemy_ofs = 0};
    EXPECT_FALSE(area_encounter_window(short_levels, area, 0, 0, 0).has_value());
}

TEST(KeywordArea, EnglishNamesByWordRow) {
    // Names are matched by the word's row, not by its id: id 3 is row 2 and so gets "Giant". The
    // slot has to match too, which is why slot 1 finds nothing for the same id.
    const OfflineTables tables = keyword_tables();
    const std::vector<std::string> names = {"Azure", "Stone", "Giant", "Wide", "Old", "Lost"};
    EXPECT_EQ(word_english_name(tables, names, 2, 3), "Giant");
    EXPECT_EQ(word_english_name(tables, names, 1, 3), std::nullopt);
    EXPECT_EQ(word_english_name(tables, names, 0, 131), std::nullopt);  // row 6 has no name given
}

}  // namespace
}  // namespace ostwend::data
