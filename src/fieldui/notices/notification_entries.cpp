/*
 * Takes a character's stored notification entries whole or not at all: one entry that fails the
 * check discards the list, and nothing is trimmed or repaired.
 */
#include "fieldui/notices/notification_entries.hpp"

#include <algorithm>
#include <string_view>

namespace ostwend::fieldui {

namespace {

bool feed_entry_acceptable(const NotificationEntry& entry) {
    const std::string_view name = entry.name;
    if (name.empty() || name.size() > MAX_FEED_NAME_BYTES) return false;
    // "#" starts the game's colour escapes, which a stored name must not smuggle into the log.
    if (!std::ranges::all_of(name, [](char c) { return c >= 0x20 && c <= 0x7E && c != '#'; })) return false;
    if (entry.quantity < 1 || entry.quantity > MAX_FEED_QUANTITY) return false;
    // A tag is accepted only on a name with the suffix. The reverse is not required: an untagged
    // "Dark keyword" passes, and resolve_keyword_notices leaves such an entry untagged or gives it
    // a server later.
    if (entry.keyword_server && (*entry.keyword_server > MAX_KEYWORD_SERVER || !name.ends_with(" keyword")))
        return false;
    return true;
}

}  // namespace

std::optional<NotificationFeed> validate_notification_feed(const CharacterIdentity& identity,
                                                           std::vector<NotificationEntry> entries) {
    if (entries.size() > MAX_FEED_ENTRIES) return std::nullopt;
    if (!std::ranges::all_of(entries, feed_entry_acceptable)) return std::nullopt;
    NotificationFeed feed;
    feed.entries = std::move(entries);
    feed.has_identity = true;
    feed.identity = identity;
    return feed;
}

}  // namespace ostwend::fieldui
