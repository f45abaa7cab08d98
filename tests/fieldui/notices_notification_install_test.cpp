/*
 * Covers what happens to a loaded notification log: install_notification_log takes it only if its
 * identity agrees with the held one, and resolve_keyword_notices tags each keyword entry that
 * belongs to exactly one server. Installing does the tagging as well when ui.area_word_table and
 * ui.offline_tables are set; without them the log goes in untagged.
 */
#include "fieldui/notices/notification_install.hpp"

#include "data/tables/offline_tables.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace ostwend::fieldui {
namespace {

// The owner number fills the whole identity, so two logs belong to the same character exactly when
// their numbers agree.
NotificationLog install_log(std::optional<std::uint8_t> owner, std::string first) {
    NotificationLog log;
    log.entries = {{.name = std::move(first), .quantity = 1}};
    if (owner) {
        log.has_identity = true;
        log.identity.fill(*owner);
    }
    return log;
}

TEST(NotificationInstall, TheLogIsTakenOnlyForItsOwnCharacter) {
    const struct {
        const char* name;
        std::optional<std::uint8_t> held;
        std::optional<std::uint8_t> loaded;
        bool taken;
    } cases[] = {
        {"neither has an identity", std::nullopt, std::nullopt, true},
        {"the same character", 7, 7, true},
        {"another character", 7, 8, false},
        {"a log without identity for a character", 7, std::nullopt, false},
        {"a character's log before any identity", std::nullopt, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui;
        // The menu is opened and the cursor moved first, so that the reset is visible in the
        // refused cases too.
        ui.notification_feed = install_log(c.held, "Held");
        ui.notification_menu_open = true;
        ui.notification_cursor = 3;
        const NotificationLog loaded = install_log(c.loaded, "Loaded");
        install_notification_log(ui, loaded);
        // A refused log must leave the held one whole, entries and identity alike, so it is
        // compared with a newly built copy.
        EXPECT_EQ(ui.notification_feed, c.taken ? loaded : install_log(c.held, "Held"));
        EXPECT_FALSE(ui.notification_menu_open);  // either way
        EXPECT_EQ(ui.notification_cursor, 0u);
    }
}

// Server 0 holds "Mist" (part A) and "Dew" (part C), server 2 "Dew" (part B) and "Haze" only in a short list.
struct KeywordTables {
    AreaWordTable table;
    std::vector<data::WordRow> words;
    KeywordTables() {
        // The first index is the server and the second the part. A word is found by slot and id
        // together: id 8 in part 0 means "Mist" in slot 0, not "Fog" in slot 1, which has the same
        // id.
        table.lists[0][0] = {8};
        table.lists[0][2] = {3};
        table.lists[2][1] = {5};
        table.lists[2][4] = {9};
        words = {{.text = {'M', 'i', 's', 't'}, .slot = 0, .id = 8},
                 {.text = {'D', 'e', 'w'}, .slot = 2, .id = 3},
                 {.text = {'D', 'e', 'w'}, .slot = 1, .id = 5},
                 {.text = {'H', 'a', 'z', 'e'}, .slot = 0, .id = 9},
                 {.text = {'F', 'o', 'g'}, .slot = 1, .id = 8}};  // id 8 of part B is no server's
    }
};

TEST(NotificationInstall, KeywordEntriesAreTaggedOnlyWithTheirOneServer) {
    const KeywordTables tables;
    NotificationLog log;
    log.entries = {{.name = "Mist keyword", .quantity = 1},
                   {.name = "Dew keyword", .quantity = 1},   // two servers: left alone
                   {.name = "Haze keyword", .quantity = 1},  // a short list is no keyword part
                   {.name = "Fog keyword", .quantity = 1},
                   {.name = "Mist", .quantity = 1},
                   {.name = "Mist keyword", .quantity = 1, .keyword_server = 4}};  // already tagged
    resolve_keyword_notices(log, tables.table, tables.words);
    EXPECT_EQ(log.entries[0].keyword_server, std::optional<std::uint8_t>(0));
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(log.entries[i].keyword_server, std::nullopt) << i;
    EXPECT_EQ(log.entries[5].keyword_server, std::optional<std::uint8_t>(4));
    // One entry was tagged in this call and the revision went from 0 to 1. A call that tags
    // nothing must leave it there, so a new revision means that the entries changed.
    EXPECT_EQ(log.revision, 1u);
    resolve_keyword_notices(log, tables.table, tables.words);  // nothing left to tag: no change
    EXPECT_EQ(log.revision, 1u);
}

TEST(NotificationInstall, AnInstalledLogIsTaggedWhileTheWordTablesAreLoaded) {
    auto tables = std::make_shared<KeywordTables>();
    FieldUi ui;
    install_notification_log(ui, install_log(std::nullopt, "Mist keyword"));
    EXPECT_EQ(ui.notification_feed.entries[0].keyword_server, std::nullopt);  // no tables yet

    ui.area_word_table = std::make_shared<AreaWordTable>(tables->table);
    // Both tables are needed: one says which word ids a server has, the other gives the text for
    // those ids.
    auto offline = std::make_shared<data::OfflineTables>();
    offline->words = tables->words;
    ui.offline_tables = offline;
    // A fresh untagged log is installed, because setting the tables does nothing to the feed
    // already held.
    install_notification_log(ui, install_log(std::nullopt, "Mist keyword"));
    EXPECT_EQ(ui.notification_feed.entries[0].keyword_server, std::optional<std::uint8_t>(0));
}

}  // namespace
}  // namespace ostwend::fieldui
