#include "data/effect/cinematic_commands.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

TEST(CinematicCommands, ValuesArePairedBetweenTheFixedCommands) {
    const std::vector<CinematicCommand> leading{{1, 10}, {2, 20}}, trailing{{9, 90}};
    const struct {
        const char* name;
        std::vector<CinematicCommand> leading;
        std::vector<std::uint64_t> values;
        std::vector<CinematicCommand> trailing;
        std::vector<CinematicCommand> expected;
    } cases[] = {
        {"two values",
         leading,
         {0xFFFFFFFF00000001ull, 5},
         trailing,
         {{1, 10}, {2, 20}, {6, 0xFFFFFFFF00000001ull}, {7, 0xFFFFFFFF00000001ull}, {6, 5}, {7, 5}, {9, 90}}},
        {"no values", leading, {}, trailing, {{1, 10}, {2, 20}, {9, 90}}},
        {"only values", {}, {3}, {}, {{6, 3}, {7, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lay_out_cinematic_commands(c.leading, c.values, c.trailing), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::data
