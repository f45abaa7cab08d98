#pragma once

// The chest and trap boxes the server's outcomes open: the one shown, the ones waiting, and the trap events that
// arrived before their box.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace ostwend::fieldui {

inline constexpr std::uint16_t TRAP_EXPLOSION = 1;
inline constexpr std::uint16_t TRAP_POISON_GAS = 156;
inline constexpr std::uint16_t TRAP_CURSE = 162;

/// How a trap went off for the player: result 2 triggered, 1 with the evaded flag evaded, else hit.
struct TrapEvent {
    std::uint8_t result = 2;
    std::uint8_t evaded = 0;
    std::uint16_t value = 0;
    friend bool operator==(const TrapEvent&, const TrapEvent&) = default;
};

struct TrapBoxItem {
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    friend bool operator==(const TrapBoxItem&, const TrapBoxItem&) = default;
};

struct TrapBox {
    std::uint64_t box_id = 0;
    TrapEvent event;
    std::uint16_t trap_type = 0;
    std::uint16_t state = 1;  // 1..6
    std::uint16_t counter = 0;
    std::optional<TrapBoxItem> item_a;  // the item obtained
    std::optional<TrapBoxItem> item_b;  // the item the player cannot carry
    bool silent = false;                // ends without an item outcome
    friend bool operator==(const TrapBox&, const TrapBox&) = default;
};

struct TrapBoxes {
    std::optional<TrapBox> active;
    std::deque<TrapBox> queue;
    std::map<std::uint64_t, TrapEvent> early_events;  // by box id, for events ahead of their box
    bool outcome_given = false;                       // a finished box applied its item outcome
};

}  // namespace ostwend::fieldui
