/*
 * Checks that switch states become keyed lists of id and word pairs in their given order, and that
 * one clump's words are gathered from them through a map of switch key to clump.
 */
#include "world/model/clump_switches.hpp"

#include "data/scene/animation_pose.hpp"

#include <gtest/gtest.h>

namespace ostwend::world {
namespace {

TEST(ClumpSwitches, OwnedStatesKeepTheirOrderAndWords) {
    const std::vector<data::MorphWeight> first{{7, {0x3F800000u}}, {9, {0x3F000000u}}};
    const std::vector<data::MorphWeight> second{{4, {0}}};
    const std::vector<data::MorphState> states{{.object = 3, .weights = first}, {.object = 5, .weights = second}};
    const std::vector<ClumpSwitch> owned = own_keyed_states(states);
    EXPECT_EQ(owned, (std::vector<ClumpSwitch>{{3, {{7, 0x3F800000u}, {9, 0x3F000000u}}}, {5, {{4, 0}}}}));
}

TEST(ClumpSwitches, SwitchedClumpsFollowThePairMap) {
    // The second case maps keys 1 and 3 to clump 8 and key 4 to clump 9, so only the words of 1
    // and 3 are joined, in switch order; key 2 has no entry and adds nothing.
    const std::vector<ClumpSwitch> switches{{1, {{20, 1}, {21, 2}}}, {2, {{30, 3}}}, {3, {{40, 4}}}, {4, {{50, 5}}}};
    const struct {
        const char* name;
        std::unordered_map<std::uint32_t, std::uint32_t> pairs;
        std::uint32_t clump;
        std::vector<draw::WordPair> expected;
    } cases[] = {
        {"empty map", {}, 8, {}},
        {"switch and word order kept", {{1, 8}, {3, 8}, {4, 9}}, 8, {{20, 1}, {21, 2}, {40, 4}}},
        {"mapped elsewhere adds nothing", {{2, 9}}, 8, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect_switched_clumps(switches, c.pairs, c.clump), c.expected);
    }
}

}  // namespace
}  // namespace ostwend::world
