/*
 * Checks that clear_entry_indices, given entries and a pointer to their flag member, returns the
 * positions of the entries whose flag is zero.
 */
#include "data/core/collection_helpers.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

struct FlaggedEntry {
    std::uint32_t id = 0;
    std::uint8_t selected = 0;
};

TEST(ClearEntryIndices, ListsTheEntriesWithoutTheFlag) {
    // Results are zero-based positions, not ids, and a nonzero flag counts as set whatever its
    // value: 255 and 2 as well as 1.
    const struct {
        const char* name;
        std::vector<FlaggedEntry> entries;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {"mixed", {{1, 0}, {2, 1}, {3, 0}, {4, 255}}, {0, 2}},
        {"all flagged", {{1, 1}, {2, 2}}, {}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clear_entry_indices(std::span<const FlaggedEntry>{c.entries}, &FlaggedEntry::selected), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
