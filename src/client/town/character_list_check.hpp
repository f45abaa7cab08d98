#pragma once

// Whether a character list received from the account session replaces the one the front end shows: only while
// the list screen shows a list (or waits for one and allows it), and never an older list than the one shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::client {

/// The notice the front end shows, for 120 steps, when a received list is refused.
inline constexpr std::string_view STALE_CHARACTER_LIST_NOTICE = "Stale character list rejected.";
inline constexpr std::uint32_t STALE_CHARACTER_LIST_STEPS = 120;

inline constexpr std::uint8_t CHARACTER_LIST_WAITING = 3;
inline constexpr std::uint8_t CHARACTER_LIST_SHOWN = 4;

/// A character list as the front end keeps it: its three buffers (absent or owned) with the count that goes
/// with them, the list's sequence number and the list screen's state.
struct CharacterListRecord {
    std::array<std::optional<std::vector<std::uint8_t>>, 3> buffers{};
    std::uint32_t count = 0;
    std::uint64_t sequence = 0;
    std::uint8_t allow_replacement = 0;  // lets a list replace the stored one while waiting (state 3)
    std::uint8_t sub_state = 0;
    std::uint8_t screen_state = 0;
};

/// Moves the received list in when the screen allows it and its sequence number is at least the stored one;
/// true when it was stored. A refused list is dropped.
bool accept_character_list(CharacterListRecord& stored, CharacterListRecord received);

}  // namespace ostwend::client
