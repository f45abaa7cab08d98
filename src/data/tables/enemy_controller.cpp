/*
 * Maps an enemy id to its controller group by scanning a constant table of id ranges.
 */
#include "data/tables/enemy_controller.hpp"

#include <array>

namespace ostwend::data {
namespace {

struct ControllerGroupRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t code;
};

// Both bounds are inclusive, and the ranges cover 0 to 306 without gap or overlap. An entry's
// position is its group number, so reordering changes results. Codes 0, 1 and 18 belong to two
// groups each.
constexpr std::array<ControllerGroupRange, 22> CONTROLLER_GROUPS{{
    {0, 12, 0},     {13, 21, 0},    {22, 34, 1},    {35, 47, 1},    {48, 65, 5},    {66, 78, 15},
    {79, 88, 9},    {89, 103, 6},   {104, 117, 14}, {118, 130, 11}, {131, 170, 2},  {171, 181, 10},
    {182, 187, 17}, {188, 196, 13}, {197, 221, 3},  {222, 232, 7},  {233, 242, 18}, {243, 248, 18},
    {249, 270, 4},  {271, 282, 12}, {283, 291, 8},  {292, 306, 16},
}};

}  // namespace

std::optional<ControllerFactory> enemy_controller_factory(std::uint32_t enemy_id) {
    for (std::size_t g = 0; g < CONTROLLER_GROUPS.size(); ++g) {
        const ControllerGroupRange& range = CONTROLLER_GROUPS[g];
        // Id 50 falls in 48 to 65, giving group 4, index 2 and code 5.
        if (enemy_id >= range.first && enemy_id <= range.last)
            return ControllerFactory{static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(enemy_id - range.first),
                                     range.code};
    }
    return std::nullopt;
}

}  // namespace ostwend::data
