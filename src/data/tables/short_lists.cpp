/*
 * Reads two kinds of tables out of program images. The short lists come in two stages, since the
 * parameters read first decide how many entries each list gets. The pointer rows are reached
 * through a table of addresses, and a failure in one table ends the read of all of them. Read
 * errors are tested after a group of reads, before the group's values are relied on.
 */
#include "data/tables/short_lists.hpp"

#include "data/disc/program_words.hpp"

#include <algorithm>

namespace ostwend::data {

std::expected<ShortListTable, AssetError> read_short_list_table(const ProgramImage& base) {
    ShortListTable table;
    ProgramWords w{base};
    for (std::uint32_t i = 0; i < table.parameters.size(); ++i)
        table.parameters[i] = w.i16(SHORT_LIST_PARAMETERS_ADDRESS + 2 * i);
    if (w.error()) return w.failure();
    const auto& q = table.parameters;
    // The end of each range is exclusive, so this covers Q10..Q14. With 2, 5, 1, 0, 3 there, the
    // maximum is 5 and a list gets six entries.
    const std::int32_t common_n = *std::max_element(q.begin() + 10, q.begin() + 15);
    const std::int32_t l2_n = *std::max_element(q.begin() + 15, q.begin() + 20);
    for (std::uint32_t j = 0; j < table.lists.size(); ++j) {
        const std::int32_t n = j == 2 ? l2_n : common_n;
        const std::uint32_t list = w.u32(SHORT_LIST_ADDRESSES_ADDRESS + 4 * j);
        // k is signed like n: compared with an unsigned k, an n of -1 would convert to a huge
        // bound instead of giving an empty list.
        for (std::int32_t k = 0; k <= n; ++k) table.lists[j].push_back(w.i16(list + 2 * static_cast<std::uint32_t>(k)));
        if (w.error()) return w.failure();
    }
    return table;
}

std::expected<std::vector<PointerRow>, AssetError> read_pointer_row_table(const ProgramImage& overlay, std::uint32_t base,
                                                                          std::uint32_t rows) {
    std::vector<PointerRow> table;
    ProgramWords w{overlay};
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t row_address = w.u32(base + 4 * r);
        PointerRow row{};
        for (std::uint32_t k = 0; k < POINTER_ROW_WORDS; ++k) row[k] = w.u32(row_address + 4 * k);
        if (w.error()) return w.failure();
        table.push_back(row);
    }
    return table;
}

std::expected<std::vector<std::vector<PointerRow>>, AssetError> read_pointer_row_tables(const ProgramImage& overlay) {
    std::vector<std::vector<PointerRow>> tables;
    for (const PointerRowTableSource& source : POINTER_ROW_TABLES) {
        auto table = read_pointer_row_table(overlay, source.base, source.rows);
        if (!table) return std::unexpected(std::move(table.error()));
        tables.push_back(std::move(*table));
    }
    return tables;
}

}  // namespace ostwend::data
