#pragma once

// The controller factory of an enemy id: the game's enemy ids 0..306 fall into 22 consecutive groups.

#include <cstdint>
#include <optional>

namespace ostwend::data {

inline constexpr std::uint32_t ENEMY_ID_COUNT = 307;

struct ControllerFactory {
    std::uint8_t group = 0;  // 0..21
    std::uint8_t index = 0;  // the id minus the group's first id
    std::uint8_t code = 0;   // the group's code; it also names the enemy's sound table
    friend bool operator==(const ControllerFactory&, const ControllerFactory&) = default;
};

/// The id's group, its place in the group and the group's code; none above 306.
std::optional<ControllerFactory> enemy_controller_factory(std::uint32_t enemy_id);

}  // namespace ostwend::data
