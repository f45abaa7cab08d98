#pragma once

// The short notices the menu message window shows one at a time: item receipts, loot rules, full inventories,
// party and gate refusals, new member addresses.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::fieldui {

struct FieldUi;

enum class NoticeKind : std::uint8_t {
    ItemObtained = 0,
    MemberReceived = 1,
    LootRuleChanged = 2,
    PartyLootRule = 3,
    InventoryFull = 4,
    CarryLimit = 5,
    MemberInventoryFull = 6,
    GatherAtChest = 7,
    TradeUnavailable = 8,
    MemberAddressAdded = 9,
    AddressAlreadyAccepted = 10,
    AlreadyInParty = 11,
    NotAtDeparture = 12,
    LeaderOnlyGate = 13,
    InBattle = 14,
    None = 255,  // consumed without a window
};

/// The kind of a notice byte; none for 15..254.
std::optional<NoticeKind> notice_kind(std::uint8_t byte);

struct FieldNotice {
    NoticeKind kind = NoticeKind::None;
    std::uint8_t rule = 0;  // the loot rule of kinds 2 and 3: 0 Round Robin, 1 Random, 2 Each Take
    std::optional<std::string> first;
    std::optional<std::string> second;
    friend bool operator==(const FieldNotice&, const FieldNotice&) = default;
};

/// The notices waiting, oldest first, and whether one is up in the menu message window.
struct FieldNotices {
    std::deque<FieldNotice> queue;
    bool showing = false;
};

/// Outside text (a name a server sent) made safe for game text: each '#' doubled, so that it draws itself and
/// starts no colour or name escape.
std::string escape_outside_text(std::string_view text);

/// A text's bytes, as the message window's lines hold them.
std::vector<std::uint8_t> message_bytes(std::string_view text);

/// The notice's one or two lines; the second is empty for single-line kinds.
std::pair<std::string, std::string> notice_lines(const FieldNotice& notice);

/// Shows the oldest waiting notice in the menu message window while the menu is hidden and the window at rest;
/// whether a notice was shown or the window is still busy.
bool show_next_notice(FieldUi& ui);

}  // namespace ostwend::fieldui
