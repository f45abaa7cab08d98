#pragma once

// The check of a character's stored notifications before they become its notification log.

#include "fieldui/state/field_ui_types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ostwend::fieldui {

inline constexpr std::size_t MAX_FEED_ENTRIES = 200;
inline constexpr std::size_t MAX_FEED_NAME_BYTES = 80;
inline constexpr std::uint32_t MAX_FEED_QUANTITY = 9999;
inline constexpr std::uint8_t MAX_KEYWORD_SERVER = 4;

/// The feed of `identity` holding `entries` in order, at revision 0; none when there are more than 200
/// entries or any entry has a name of 0 or over 80 bytes or with a byte outside printable ASCII or a "#",
/// a quantity outside 1..9999, or a keyword server above 4 or on a name not ending in " keyword".
std::optional<NotificationFeed> validate_notification_feed(const CharacterIdentity& identity,
                                                           std::vector<NotificationEntry> entries);

}  // namespace ostwend::fieldui
