/*
 * Checks that validate_notification_feed accepts a list whole or not at all. A feed with the given
 * identity and revision 0 comes back only if each entry passes and the count is within
 * MAX_FEED_ENTRIES.
 */
#include "fieldui/notices/notification_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ostwend::fieldui;

// Sixteen different bytes, so a shifted or partly copied identity would fail the comparison.
constexpr CharacterIdentity FEED_CHECK_IDENTITY{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

NotificationEntry feed_check_entry(std::string name, std::uint32_t quantity,
                                   std::optional<std::uint8_t> server = std::nullopt) {
    return NotificationEntry{.name = std::move(name), .quantity = quantity, .keyword_server = server};
}

TEST(NotificationEntries, KeepsAcceptedEntriesInOrder) {
    // These entries sit on the accepted edges: 80 bytes, quantity 9999, the printable bytes from
    // blank to tilde, servers 0 and 4, and a keyword name with nothing before its blank.
    const std::vector<NotificationEntry> entries = {
        feed_check_entry(std::string(80, 'a'), 9999), feed_check_entry("~ !", 1),
        feed_check_entry("Gale keyword", 1, 4), feed_check_entry(" keyword", 2, 0)};
    const auto feed = validate_notification_feed(FEED_CHECK_IDENTITY, entries);
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(feed->entries, entries);
    EXPECT_EQ(feed->revision, 0u);
    EXPECT_TRUE(feed->has_identity);
    EXPECT_EQ(feed->identity, FEED_CHECK_IDENTITY);
    EXPECT_TRUE(validate_notification_feed(FEED_CHECK_IDENTITY, {}).has_value());
    EXPECT_TRUE(validate_notification_feed(FEED_CHECK_IDENTITY,
                                           std::vector(MAX_FEED_ENTRIES, feed_check_entry("Herb", 1)))
                    .has_value());
}

TEST(NotificationEntries, OneBadEntryRefusesTheWholeFeed) {
    // Several rows are one step past an accepted edge: 81 bytes, quantity 10000, server 5. Server
    // 0 on a plain name is refused because a server is present at all, whatever its value.
    const struct {
        const char* name;
        NotificationEntry entry;
    } cases[] = {
        {"empty name", feed_check_entry("", 1)},
        {"81-byte name", feed_check_entry(std::string(81, 'a'), 1)},
        {"colour escape", feed_check_entry("#YHerb", 1)},
        {"tab", feed_check_entry("Herb\t", 1)},
        {"DEL", feed_check_entry("Herb\x7F", 1)},
        {"byte above 0x7F", feed_check_entry("Herb\xC3\xA9", 1)},
        {"quantity 0", feed_check_entry("Herb", 0)},
        {"quantity 10000", feed_check_entry("Herb", 10000)},
        {"keyword server 5", feed_check_entry("Gale keyword", 1, 5)},
        {"server on a plain name", feed_check_entry("Gale", 1, 0)},
        {"server on a name with the word but no blank", feed_check_entry("Galekeyword", 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good entry comes first, so accepting it must not lead to a partial feed.
        const std::vector<NotificationEntry> entries = {feed_check_entry("Herb", 1), c.entry};
        EXPECT_FALSE(validate_notification_feed(FEED_CHECK_IDENTITY, entries).has_value());
    }
    EXPECT_FALSE(validate_notification_feed(FEED_CHECK_IDENTITY,
                                            std::vector(MAX_FEED_ENTRIES + 1, feed_check_entry("Herb", 1)))
                     .has_value());
}

}  // namespace
