/*
 * Reads the word rows and the dungeon-size pairs from the program image and refuses data that does
 * not fit: each row needs a text and attributes within fixed ranges, and the pairs must equal a
 * built-in list. Both readers return the whole table or the first error, never a part of it.
 */
#include "data/tables/area_words.hpp"

#include "data/disc/program_words.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace ostwend::data {
namespace {

constexpr std::uint32_t WORD_ATTR_UNSET = 255;

constexpr DungeonSizeEntry RECOVERED_DUNGEON_SIZES[DUNGEON_SIZE_COUNT] = {
    {2, 5}, {2, 5}, {2, 7}, {3, 7}, {3, 9}, {4, 7}, {4, 9}, {4, 11}, {5, 7}, {5, 9}, {5, 11},
};

// Unsigned tests on the 32-bit word, so a negative word never passes a lower bound.
bool word_value_in(std::int32_t value, std::int32_t low, std::uint32_t span, bool unset_allowed) {
    const auto word = static_cast<std::uint32_t>(value);
    // One subtraction tests both ends. With low -10 and span 21, 10 gives 20 and passes, 11 gives
    // 21 and fails, and -11 wraps to 0xFFFFFFFF and fails; 255 passes only through the unset
    // clause.
    return word - static_cast<std::uint32_t>(low) < span || (unset_allowed && word == WORD_ATTR_UNSET);
}

}  // namespace

std::string format_word_attrs(const LathrimWordAttrs& a) {
    return fmt::format(
        "LathrimWordAttrs {{ field_type: {}, dungeon_size: {}, weather: {}, ground: {}, object: {}, area_level: {}, "
        "enemy_ofs: {}, item_ofs: {}, circle_ofs: {} }}",
        a.field_type, a.dungeon_size, a.weather, a.ground, a.object, a.area_level, a.enemy_ofs, a.item_ofs,
        a.circle_ofs);
}

bool word_attrs_valid(const LathrimWordAttrs& a) {
    // dungeon_size alone refuses 255, as 0 is its unset value; it takes 0 to 10.
    return word_value_in(a.field_type, 0, 12, true) && word_value_in(a.dungeon_size, 0, 11, false) &&
           word_value_in(a.weather, 0, 10, true) && word_value_in(a.ground, 0, 3, true) &&
           word_value_in(a.object, 0, 3, true) && word_value_in(a.area_level, 1, 5, true) &&
           word_value_in(a.enemy_ofs, -10, 21, true) && word_value_in(a.item_ofs, -10, 21, true) &&
           word_value_in(a.circle_ofs, 0, 3, true);
}

std::expected<std::vector<WordRow>, AssetError> read_word_rows(const ProgramImage& base) {
    std::vector<WordRow> rows;
    rows.reserve(WORD_ROW_COUNT);
    ProgramWords w{base};
    for (std::size_t k = 0; k < WORD_RUN_LENGTHS.size(); ++k) {
        for (std::size_t i = 0; i < WORD_RUN_LENGTHS[k]; ++i) {
            // Rows continue across the runs without a gap, so the count so far is the row number:
            // run 3 starts at n = 85, address 0x3331C0 + 48 * 85 = 0x3341B0.
            const std::size_t n = rows.size();
            const auto row = static_cast<std::uint32_t>(WORD_ROWS_ADDRESS + WORD_ROW_BYTES * n);
            WordRow out;
            const std::uint32_t text_address = w.u32(row);
            out.text = w.cstring(text_address);
            // Checked before the empty test, so that a failed read is not reported as an empty
            // text.
            if (w.error()) return w.failure();
            if (out.text.empty())
                return std::unexpected(AssetError::format(
                    fmt::format("Lathrim word row {} has an empty text at 0x{:08x}", n, text_address)));
            LathrimWordAttrs& a = out.attrs;
            std::int32_t* const fields[] = {&a.field_type, &a.dungeon_size, &a.weather,   &a.ground,    &a.object,
                                            &a.area_level, &a.enemy_ofs,    &a.item_ofs, &a.circle_ofs};
            // Nine words from byte 12 to the end of the 48-byte row; the order of fields must stay
            // the order on disc.
            for (std::uint32_t f = 0; f < 9; ++f) *fields[f] = w.i32(row + 12 + 4 * f);
            if (w.error()) return w.failure();
            if (!word_attrs_valid(a))
                return std::unexpected(AssetError::format(
                    fmt::format("Lathrim word row {} has invalid attributes {}", n, format_word_attrs(a))));
            out.id = w.u32(row + 4);
            out.priority = w.i32(row + 8);
            if (w.error()) return w.failure();
            // Run 4, for example, gives slot 1 and group 2.
            out.slot = k % 3;
            out.group = static_cast<std::uint8_t>(k / 3 + 1);
            rows.push_back(std::move(out));
        }
    }
    return rows;
}

std::expected<std::vector<DungeonSizeEntry>, AssetError> read_dungeon_size_table(const ProgramImage& base) {
    ProgramWords w{base};
    std::vector<DungeonSizeEntry> table(DUNGEON_SIZE_COUNT);
    for (std::uint32_t i = 0; i < DUNGEON_SIZE_COUNT; ++i) {
        table[i].first = w.u32(DUNGEON_SIZE_TABLE_ADDRESS + 8 * i);
        table[i].second = w.u32(DUNGEON_SIZE_TABLE_ADDRESS + 8 * i + 4);
    }
    if (w.error()) return w.failure();
    // This form of std::equal takes no end for the second range; both sides get their length from
    // DUNGEON_SIZE_COUNT.
    if (!std::equal(table.begin(), table.end(), std::begin(RECOVERED_DUNGEON_SIZES)))
        return std::unexpected(AssetError::format("Lathrim dungeon-size table does not match the recovered QUIL_01 table"));
    return table;
}

}  // namespace ostwend::data
