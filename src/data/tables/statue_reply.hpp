#pragma once

// The game's statue (idol) reply routine as a state machine: one call is one step of the routine.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {

inline constexpr std::uint32_t STATUE_NO_ITEM = 0xFFFFFFFF;
inline constexpr std::uint16_t STATUE_REPLY_LIMIT = 10000;

struct StatueReplyState {
    std::uint32_t target = 0;
    std::array<std::uint32_t, 3> items{};
    std::uint32_t item_count = 0;
    std::uint16_t state = 0;  // 0 start, 1 wait, 2 items, 10 reply
    std::uint16_t wait = 0;   // steps spent in state 1, counted as a signed 16-bit value
    std::uint16_t opening_value = 0;
    std::uint16_t replies = 0;
    std::uint8_t started = 0;
    std::uint8_t finished = 0;
    friend bool operator==(const StatueReplyState&, const StatueReplyState&) = default;
};

struct StatueReplyInput {
    std::uint8_t opened = 0;
    std::uint32_t target = 0;
    std::uint16_t opening_value = 0;
    std::array<std::uint32_t, 3> items{STATUE_NO_ITEM, STATUE_NO_ITEM, STATUE_NO_ITEM};
    std::uint16_t prompt_suppressed = 0;
    std::uint16_t reply = 0;
};

/// One action of a step. Kind 0 carries `bytes`, kind 1 `value`, kind 8 `items`; the other kinds carry nothing.
struct StatueAction {
    std::uint8_t kind = 0;
    std::array<std::uint8_t, 2> bytes{};
    std::uint16_t value = 0;
    std::array<std::uint32_t, 3> items{};
    friend bool operator==(const StatueAction&, const StatueAction&) = default;
};

/// Advances the machine by one step and returns the step's actions in order; "native statue reply requires three
/// items" in state 2 when an item is missing, with the state left unchanged.
std::expected<std::vector<StatueAction>, std::string> step_statue_reply(StatueReplyState& state,
                                                                      const StatueReplyInput& input);

}  // namespace ostwend::data
