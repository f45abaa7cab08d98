#pragma once

// The boss13 encounter's named bindings (expanding-effect, column and ending-effect) and global event 20 with its
// condition record and two scene requests.

#include "data/core/asset_error.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>

namespace ostwend::data {

struct ProgramImage;

inline constexpr std::uint32_t BOSS_SHARED_BINDING = 0x6C21D0;
inline constexpr std::uint32_t BOSS_ENDING_BINDING_POINTER = 0x6512AC;
inline constexpr std::uint32_t GLOBAL_EVENT_TABLE_POINTER = 0x49C320;
inline constexpr std::uint32_t EVENT20_CONDITION_ADDRESS = 0x340B60;
inline constexpr std::array<std::uint32_t, 2> EVENT20_SCENE_REQUESTS = {0x340DAA, 0x340EA0};

struct SceneRequest {
    std::uint32_t address = 0;
    std::uint16_t binding = 0;
    std::uint16_t template_number = 17;
    std::uint16_t first_value = 0;
    std::uint16_t second_value = 0;
    friend bool operator==(const SceneRequest&, const SceneRequest&) = default;
};

struct Event20Condition {
    std::string name;
    std::uint32_t event_index = 20;
    std::uint32_t condition_address = EVENT20_CONDITION_ADDRESS;
    std::uint16_t condition_value = 0;
    std::array<SceneRequest, 2> scene_requests{};
    friend bool operator==(const Event20Condition&, const Event20Condition&) = default;
};

/// One text of a group, UTF-8 or "invalid Lathrim expanding-effect binding" / "... column binding" / "...
/// ending-effect binding".
std::expected<std::string, AssetError> read_expanding_effect_binding(const ProgramImage& image, std::uint32_t address);
std::expected<std::string, AssetError> read_column_binding(const ProgramImage& image, std::uint32_t address);
std::expected<std::string, AssetError> read_ending_effect_binding(const ProgramImage& image, std::uint32_t address);

std::expected<std::array<std::string, 3>, AssetError> read_expanding_effect_bindings(const ProgramImage& image);
std::expected<std::array<std::string, 4>, AssetError> read_column_bindings(const ProgramImage& image);
/// The shared text, then the text the word at 0x6512AC points to.
std::expected<std::array<std::string, 2>, AssetError> read_ending_effect_bindings(const ProgramImage& image);

/// The request at address; "Lathrim boss13 scene request opcode changed" unless its opcode is 11, "Lathrim boss13
/// scene request binding changed" unless the binding's low five bits are 7 and the template number 17.
std::expected<SceneRequest, AssetError> read_scene_request(const ProgramImage& image, std::uint32_t address);
/// Event 20 of the global event table; "invalid Lathrim event20 name", "Lathrim boss13 global event condition
/// changed", the requests' messages.
std::expected<Event20Condition, AssetError> read_event20_condition(const ProgramImage& image);

}  // namespace ostwend::data
