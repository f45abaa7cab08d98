/*
 * Turns three keyword ids into an area and picks the enemies met there. The words' attributes are
 * merged by priority, and a generator seeded from the ids fills whatever no word sets, so the same
 * ids and tables give the same area. The merged field type and weather then choose an encounter
 * list, and the level and enemy offset choose a position in it. Unknown words, field types or
 * enemy ids give no result.
 */
#include "data/tables/keyword_area.hpp"

#include "data/tables/offline_tables.hpp"

#include <algorithm>

namespace ostwend::data {

namespace {

const WordRow* keyword_find_word(const OfflineTables& tables, std::uint64_t slot, std::uint32_t id) {
    for (const WordRow& row : tables.words)
        if (row.slot == slot && row.id == id) return &row;
    return nullptr;
}

// unset is the value that marks an attribute a word leaves open. The highest-priority word that
// sets the attribute wins, and the fallback counts when none does.
std::int32_t keyword_pick(std::int32_t high, std::int32_t mid, std::int32_t low, std::int32_t fallback,
                          std::int32_t unset) {
    if (high != unset) return high;
    if (mid != unset) return mid;
    if (low != unset) return low;
    return fallback;
}

std::int32_t keyword_mod(std::uint32_t r, std::uint32_t n) { return static_cast<std::int32_t>(r % n); }

// Gives the column within an encounter group. Types 9 and 10 differ just for weather 4 and 5,
// where they use columns 1 and 5.
std::optional<std::uint8_t> keyword_encounter_column(std::int32_t f, std::int32_t w) {
    switch (f) {
        case 0: case 1: case 2: case 3: return 2;
        case 4: return w < 6 ? 3 : 4;
        case 5: case 6: return 1;
        case 7: return 0;
        case 8: return w < 6 ? 5 : 4;
        case 9: return w < 4 ? 3 : (w == 4 || w == 5) ? 1 : 4;
        case 10: return w < 4 ? 3 : (w == 4 || w == 5) ? 5 : 4;
        case 11: return 4;
        default: return std::nullopt;
    }
}

}  // namespace

// Folds a weather value into those the field type accepts. Types 0 to 4 and 11 keep 0 to 3, types
// 7 to 10 keep 0 to 7, and the rest becomes 0. Types 5 and 6 keep 0 to 3, map 8 to 4 and 9 to 5,
// and turn 4 to 7 into 0.
std::int32_t keyword_weather_for_field_type(std::int32_t f, std::int32_t w) {
    if ((f >= 0 && f <= 4) || f == 11) return (w >= 0 && w <= 3) ? w : 0;
    if (f == 5 || f == 6) {
        if (w == 8) return 4;
        if (w == 9) return 5;
        if (w >= 4 && w <= 7) return 0;
        return w;
    }
    if (f >= 7 && f <= 10) return (w >= 0 && w <= 7) ? w : 0;
    return w;
}

std::optional<KeywordArea> compose_word_attrs(const OfflineTables& tables, const std::array<std::uint32_t, 3>& ids) {
    std::array<const WordRow*, 3> rows{};
    for (std::uint64_t slot = 0; slot < 3; ++slot) {
        rows[slot] = keyword_find_word(tables, slot, ids[slot]);
        if (!rows[slot]) return std::nullopt;
    }
    // Ascending order puts the strongest word last. The sort must be stable: with equal priorities
    // the slot order survives, so the later slot wins.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WordRow* a, const WordRow* b) { return a->priority < b->priority; });
    const LathrimWordAttrs& low = rows[0]->attrs;
    const LathrimWordAttrs& mid = rows[1]->attrs;
    const LathrimWordAttrs& high = rows[2]->attrs;

    KeywordArea area;
    area.word_ids = ids;
    // Ids 12, 34 and 56 give 12034056. The arithmetic is unsigned, so large ids wrap.
    area.seed_base = ids[0] * 1'000'000u + ids[1] * 1'000u + ids[2];
    LathrimRng rng{.seed = area.seed_base, .count = 0};
    std::array<std::uint32_t, 14> x{};
    // The 13 values are drawn whether or not they are needed. Skipping or reordering a draw would
    // shift the later ones and change the area made from the same ids; x[0] stays unused.
    for (std::size_t k = 1; k <= 13; ++k) x[k] = lathrim_rng_next(rng);

    const std::int32_t field_type = keyword_mod(x[5], 12);
    // Ranges: size 1 to 10, level 1 to 5, both offsets -9 to 10. The weather is already folded for
    // the fallback field type.
    LathrimWordAttrs fallback{
        .field_type = field_type,
        .dungeon_size = keyword_mod(x[7], 10) + 1,
        .weather = keyword_weather_for_field_type(field_type, keyword_mod(x[6], 10)),
        .ground = keyword_mod(x[8], 3),
        .object = keyword_mod(x[9], 3),
        .area_level = keyword_mod(x[10], 5) + 1,
        .enemy_ofs = keyword_mod(x[11], 20) - 9,
        .item_ofs = keyword_mod(x[12], 20) - 9,
        .circle_ofs = keyword_mod(x[13], 3),
    };
    LathrimWordAttrs& a = area.attrs;
    a.field_type = keyword_pick(high.field_type, mid.field_type, low.field_type, fallback.field_type, 255);
    // Size marks an open value with 0, unlike the other attributes, which use 255.
    a.dungeon_size = keyword_pick(high.dungeon_size, mid.dungeon_size, low.dungeon_size, fallback.dungeon_size, 0);
    a.weather = keyword_pick(high.weather, mid.weather, low.weather, fallback.weather, 255);
    a.ground = keyword_pick(high.ground, mid.ground, low.ground, fallback.ground, 255);
    a.object = keyword_pick(high.object, mid.object, low.object, fallback.object, 255);
    a.area_level = keyword_pick(high.area_level, mid.area_level, low.area_level, fallback.area_level, 255);
    a.enemy_ofs = keyword_pick(high.enemy_ofs, mid.enemy_ofs, low.enemy_ofs, fallback.enemy_ofs, 255);
    a.item_ofs = keyword_pick(high.item_ofs, mid.item_ofs, low.item_ofs, fallback.item_ofs, 255);
    a.circle_ofs = keyword_pick(high.circle_ofs, mid.circle_ofs, low.circle_ofs, fallback.circle_ofs, 255);
    // Fold again, since type and weather may come from different words: type 7 from one and
    // weather 9 from another gives 0.
    a.weather = keyword_weather_for_field_type(a.field_type, a.weather);
    if (a.dungeon_size >= 11) a.dungeon_size = 1;

    const std::size_t size_index = static_cast<std::size_t>(std::max(a.dungeon_size, 0));
    // A size beyond the table leaves the entry at its default instead of failing.
    if (size_index < tables.dungeon_size_table.size()) area.dungeon_size_entry = tables.dungeon_size_table[size_index];
    area.field_seed = x[1];
    area.further_values = {x[2], x[3], x[4]};
    area.event_id = 0;
    // The generator is stored after its 13 draws, so further draws continue the sequence.
    area.rng = rng;
    area.first_word_flag = ids[0] == KEYWORD_FIRST_WORD_FLAG_ID;
    return area;
}

std::optional<std::string> word_english_name(const OfflineTables& tables, std::span<const std::string> english_names,
                                             std::uint64_t slot, std::uint32_t id) {
    for (std::size_t n = 0; n < tables.words.size(); ++n) {
        const WordRow& row = tables.words[n];
        if (row.slot != slot || row.id != id) continue;
        // Names run parallel to the word rows, so the row's position is the name's index. The
        // first matching row decides, even when it has no name.
        if (n < WORD_ROW_COUNT && n < english_names.size()) return english_names[n];
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AreaEncounterWindow> area_encounter_window(const OfflineTables& tables, const KeywordArea& area,
                                                         std::uint64_t group, std::int32_t bonus_mode,
                                                         std::uint32_t bonus_value) {
    const auto column = keyword_encounter_column(area.attrs.field_type, area.attrs.weather);
    if (!column || group > 4) return std::nullopt;
    // Seven directory rows per group: group 2 with column 3 is row 17.
    const std::uint64_t row_index = group * 7 + *column;
    if (row_index >= tables.encounter_directory.size()) return std::nullopt;
    const std::vector<std::uint32_t>& list = tables.encounter_directory[row_index].ids;
    if (list.size() < 3) return std::nullopt;

    // Level 3 with offset 4 gives 75 + 4 - 15 = 64. Low results are raised to 0 before any bonus
    // is added.
    std::int64_t p = std::int64_t{area.attrs.area_level} * 25 + area.attrs.enemy_ofs - 15;
    if (p <= 0) p = 0;
    // The bonus is read as signed and adds one more than its value: 5 adds 6, while 0xFFFFFFFF is
    // -1 and adds 0. The 64-bit sum keeps the + 1 from overflowing.
    if (bonus_mode == 1) p += std::max<std::int64_t>(std::int64_t{static_cast<std::int32_t>(bonus_value)} + 1, 0);
    // Leaves room for three ids: in a list of 10 the start is at most 7. raw_position keeps p from
    // before this limit.
    const std::uint64_t start = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(p, 0)),
                                                        list.size() - 3);
    AreaEncounterWindow window;
    window.start_index = start;
    window.raw_position = static_cast<std::int32_t>(p);
    std::int32_t top = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t id = list[start + k];
        if (id >= tables.enemy_levels.size()) return std::nullopt;
        window.enemy_ids[k] = id;
        // Levels are taken as signed 16-bit values and the maximum starts at 0, so negative levels
        // cannot bring the result below 0.
        top = std::max<std::int32_t>(top, static_cast<std::int16_t>(tables.enemy_levels[id]));
    }
    window.top_level = static_cast<std::int16_t>(top);
    window.group = static_cast<std::uint8_t>(group);
    window.column = *column;
    return window;
}

std::optional<std::int16_t> area_battle_level(const OfflineTables& tables, const KeywordArea& area, std::uint64_t table) {
    // Mode 0 leaves out the bonus, so this is the level of the plain window.
    const auto window = area_encounter_window(tables, area, table, 0, 0);
    if (!window) return std::nullopt;
    return window->top_level;
}

}  // namespace ostwend::data
