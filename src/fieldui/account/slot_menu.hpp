#pragma once

// The input state machine of the character selection screen: three slots, the yes/no questions for creating,
// starting, deleting and leaving, and a ten-second countdown before a deletion can be confirmed.

#include "fieldui/core/pad_bits.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::fieldui {

using SlotClock = std::chrono::steady_clock;

enum class SlotState : std::uint8_t {
    Choosing = 0,
    CreateQuestion = 1,
    StartOrDelete = 2,
    StartQuestion = 3,
    DeleteQuestion = 4,
    DeleteCountdown = 5,
    DeleteAccepted = 6,
    StartChosen = 7,
    DeleteRequested = 8,
    LeaveQuestion = 9,
};

enum class SlotReport : std::uint8_t { Leave = 0, Start = 1, Delete = 2, Create = 3, None = 255 };

inline constexpr std::uint32_t PAD_CONFIRM = 0x20;
inline constexpr std::uint32_t PAD_CANCEL = 0x40;

inline constexpr std::uint32_t CUE_MOVE = 17;
inline constexpr std::uint32_t CUE_CONFIRM = 18;
inline constexpr std::uint32_t CUE_CANCEL = 19;

inline constexpr std::chrono::seconds DELETE_COUNTDOWN{10};

struct SlotMenu {
    SlotState state = SlotState::Choosing;
    std::uint8_t slot = 1;
    bool answer = true;   // false yes, true no
    bool option = false;  // false start, true delete
    std::optional<SlotClock::time_point> deadline;
    std::uint32_t held_direction = 0;
    std::uint8_t repeat_count = 0;
    std::vector<std::uint32_t> cues;
    std::string text;
};

struct SlotStep {
    SlotReport report = SlotReport::None;
    std::uint8_t slot = 0;
    friend bool operator==(const SlotStep&, const SlotStep&) = default;
};

/// One front-end step: held and newly pressed pad masks, whether the selected slot holds a character and
/// whether its preview is ready, at the monotonic time `now`.
SlotStep step_slot_menu(SlotMenu& menu, std::uint32_t held, std::uint32_t pressed, bool slot_occupied,
                        bool preview_ready, SlotClock::time_point now);

/// Whether the up/down pair moves this frame (auto-repeat), pushing the move cue when it does.
bool repeat_up_down(SlotMenu& menu, std::uint32_t held, std::uint32_t pressed);

void reset_slot_menu(SlotMenu& menu);

/// The whole seconds left of the countdown, rounded up, at most 10; 0 without one.
std::uint32_t countdown_seconds(const SlotMenu& menu, SlotClock::time_point now);

}  // namespace ostwend::fieldui
