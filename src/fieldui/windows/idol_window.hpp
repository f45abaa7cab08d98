#pragma once

// The Hald Statue window: the exchange with the statue stepped once a frame, waiting for the server's answer,
// ending in the reward, a party notice, a refusal notice or the receipt dialog of the items obtained.

#include "data/tables/statue_reply.hpp"
#include "desktop/message.hpp"
#include "fieldui/notices/item_receipts.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace ostwend::data {
struct Catalog;
}
namespace ostwend::desktop {
struct Layers;
}
namespace ostwend::protocol {
struct ServerOutcome;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The server's answer about the statue as the window reads it.
struct StatueOutcome {
    std::uint64_t value = 0;
    std::uint16_t kind = 0xFFFF;  // none yet
    std::uint16_t item_id = 0;
    std::uint8_t category = 0;
    std::uint8_t extra = 0;
    std::uint8_t inventory_full = 0;
    std::uint8_t party_flags = 0;  // bit 0: the reward is a party member's
    std::array<std::uint8_t, 16> member{};
    std::uint8_t party_absent = 0;
    friend bool operator==(const StatueOutcome&, const StatueOutcome&) = default;
};

inline constexpr std::uint16_t STATUE_WAITING = 1;
inline constexpr std::uint16_t STATUE_ANSWERED = 0;
inline constexpr std::uint16_t STATUE_ITEMS = 2;

/// The open statue window; `FieldUi::idol_state` is none while it is closed.
struct IdolWindow {
    std::optional<ItemReceiptState> idol_receipt;
    desktop::MessageWindow idol_message;
    StatueOutcome statue_outcome;
    data::StatueReplyState statue_step;
    std::uint64_t statue_object = 0;
    std::array<std::uint32_t, 3> statue_items{data::STATUE_NO_ITEM, data::STATUE_NO_ITEM, data::STATUE_NO_ITEM};
    std::uint16_t reply_state = STATUE_WAITING;
    std::uint8_t takes_input = 1;
};

/// Opens the window for a statue object; false, changing nothing, for object 0 or while another window is up.
bool open_idol_window(FieldUi& ui, std::uint64_t statue_object);

/// Stores the server's answer while the window waits and the statue has been asked: an outcome of kind 0, 1 or
/// 22 for the statue, or kind 21 with its three items; whether the window took it.
bool store_statue_outcome(FieldUi& ui, const StatueOutcome& outcome, std::uint64_t second_value,
                          const std::array<std::uint32_t, 3>& items);

/// The statue's view of a decoded outcome: codes 0 and 1 give the claim id, the item, the first flag as the full
/// inventory, the player id as the party member's reward and the second flag as the party's absence; code 21
/// gives its statue id.
StatueOutcome statue_outcome_of(const protocol::ServerOutcome& outcome);

/// Offers a decoded outcome to the statue window (`store_statue_outcome` with code 21's statue id and its three
/// items, the third last); whether it took it, in which case it goes nowhere else.
bool take_statue_outcome(FieldUi& ui, const protocol::ServerOutcome& outcome);

/// One frame of the window; whether it holds the pad. False while closed.
bool claim_idol_reward(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeating, const data::Catalog* catalog);

/// The receipt dialog's window while one is shown; whether it drew.
bool draw_idol_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
