#pragma once

// The notification log behind the personal menu's notification page: entries newest first, at most 200, laid
// out into paged rows of at most 24 bytes with the item icons.

#include "fieldui/state/field_ui_types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostwend::data {
struct Catalog;
}

namespace ostwend::fieldui {

/// The log is the record the notification feed file stores: its entries newest first and a change counter.
using NotificationLog = NotificationFeed;

inline constexpr std::size_t NOTIFICATION_LOG_ENTRIES = 200;
inline constexpr std::size_t NOTIFICATION_ROWS_PER_PAGE = 10;
inline constexpr std::size_t NOTIFICATION_ROW_BYTES = 24;

/// One text row of the notification page; blank filler rows hold nothing.
struct NotificationRow {
    std::string text;
    std::optional<std::uint8_t> icon;            // first row of an entry only
    std::optional<std::uint8_t> keyword_server;  // first row of an entry only
    bool is_keyword = false;

    bool operator==(const NotificationRow&) const = default;
};

/// The icon of every catalogue name (none for a row the icon sheet has no picture for); items before equipment.
struct ItemIconIndex {
    std::unordered_map<std::string_view, std::optional<std::uint8_t>> by_name;
};
/// The index borrows the catalogue's names: it must not outlive the catalogue.
ItemIconIndex build_item_icon_index(const data::Catalog& catalog);

/// The icon of an item or equipment category (below 15), Items of category 14 with ids 26..41 apart.
std::optional<std::uint8_t> item_category_icon(bool is_item, std::uint8_t category, std::uint16_t entry_id);

/// Pushes a received item at the front; quantity 0 does nothing.
void push_notice(NotificationLog& log, std::string name, std::uint32_t quantity);
/// Pushes "{word} keyword" for a learned word with its server value.
void push_keyword_notice(NotificationLog& log, std::string_view word, std::uint8_t server);

/// Drops every entry whose text ends in " keyword".
void remove_keyword_notices(NotificationLog& log);

/// The pieces of a text cut to rows of at most 24 bytes, at the last space where one fits.
std::vector<std::string> wrap_notification_text(std::string_view text);

/// The page rows of every entry in log order; an entry that would cross a page starts the next one.
std::vector<NotificationRow> layout_notification_log(const NotificationLog& log, const ItemIconIndex& icons);
/// The pages the rows fill, at least one.
std::size_t notification_page_count(const NotificationLog& log, const ItemIconIndex& icons);
/// The pages `rows` laid-out rows fill, at least one.
std::size_t notification_pages_of(std::size_t rows);

}  // namespace ostwend::fieldui
